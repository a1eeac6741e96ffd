/*
 * Reads numbers, points, booleans and lines from loose text without throwing on malformed input;
 * what cannot be read becomes the caller's default, or 0 for a coordinate. LerInteiro does the
 * parsing behind NumeroOu, which LerPonto calls for each coordinate, and both numbers and booleans
 * go through Aparar first.
 */
#include "printing/krv_pos_texto.h"

#include "printing/krv_tag_processor.h"

namespace kv::printing::texto {

namespace {

int64_t LerInteiro(const std::string& s0, bool& ok) {
  std::string s = Aparar(s0);
  ok = false;
  if (s.empty()) return 0;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return 0;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + (s[i] - '0');
    // Stops long before the 64-bit total could overflow. 2147483648 itself passes so that
    // -2147483648 can be read; the check after the sign rejects it when positive.
    if (v > 2147483648LL) return 0;
  }
  v = neg ? -v : v;
  if (v > 2147483647LL) return 0;
  ok = true;
  return v;
}

}  // namespace

std::string Aparar(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

int32_t NumeroOu(const std::string& s, int32_t padrao) {
  bool ok;
  int64_t v = LerInteiro(s, ok);
  return ok ? static_cast<int32_t>(v) : padrao;
}

TKrvPoint LerPonto(const std::string& s) {
  TKrvPoint p;
  const size_t virgula = s.find(',');
  if (virgula == std::string::npos) {
    p.X = NumeroOu(s, 0);
  } else {
    p.X = NumeroOu(s.substr(0, virgula), 0);
    // Only the first comma splits, so "10,20,30" gives X 10 and Y 0, because "20,30" is not a
    // number.
    p.Y = NumeroOu(s.substr(virgula + 1), 0);
  }
  return p;
}

bool LogicoOu(const std::string& s0, bool padrao) {
  std::string s = MinusculasAscii(Aparar(s0));
  if (s == "1" || s == "true") return true;
  if (s == "0" || s == "false") return false;
  return padrao;
}

std::vector<std::string> DividirLinhas(const std::string& s) {
  std::vector<std::string> r;
  std::string atual;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r' || c == '\n') {
      r.push_back(atual);
      atual.clear();
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      atual.push_back(c);
    }
  }
  if (!atual.empty()) r.push_back(atual);
  return r;
}

}  // namespace kv::printing::texto
