/*
 * Rewrites pt-BR number text with a decimal point and lets std::from_chars convert it, so the
 * process locale has no influence.
 */
#include "core/numero_br.h"

#include <charconv>
#include <cmath>

namespace kv::core {

bool TryStrToFloatBR(const std::string& text, double& out) {
  // Blanks and control characters around the number are ignored.
  std::size_t ini = 0, fim = text.size();
  while (ini < fim && static_cast<unsigned char>(text[ini]) <= ' ') ++ini;
  while (fim > ini && static_cast<unsigned char>(text[fim - 1]) <= ' ') --fim;
  if (ini == fim) return false;
  const std::string t = text.substr(ini, fim - ini);
  std::string c;
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') c += t[i++];
  bool digits = false, comma = false;
  for (; i < t.size(); ++i) {
    const char ch = t[i];
    if (ch >= '0' && ch <= '9') {
      digits = true;
      c += ch;
    } else if (ch == ',' && !comma) {
      // A second comma, or a point as in "1.234,56", ends the loop and is refused below because it
      // is not an exponent. "-12,5e2" becomes "-12.5e2", which is -1250.
      comma = true;
      c += '.';
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return false;
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    bool expDigits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      expDigits = true;
      c += t[i];
    }
    if (!expDigits || i != t.size()) return false;
  }
  const char* b = c.data();
  // std::from_chars takes a leading minus but not a plus.
  if (*b == '+') ++b;
  double v = 0;
  auto res = std::from_chars(b, c.data() + c.size(), v);
  // The whole text must be consumed and the value finite: "1e999" fails. `out` is written only on
  // success.
  if (res.ec != std::errc() || res.ptr != c.data() + c.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

double StrToFloatDefBR(const std::string& text, double fallback) {
  double v = 0;
  return TryStrToFloatBR(text, v) ? v : fallback;
}

}  // namespace kv::core
