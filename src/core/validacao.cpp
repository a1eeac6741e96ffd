/*
 * Validates identification numbers, telephones and codes by length, kind of character and, for CPF
 * and CNPJ, check digits. Those two are cleaned by LimparCpfCnpj first, and the digits computed
 * from weighted sums are compared with the typed ones. The telephone checks test one character of
 * the text as typed and count its digits separately. The remaining checks take the text exactly as
 * given, without trimming.
 */
#include "core/validacao.h"

#include <QString>
#include <stdexcept>

#include "core/formatacao.h"

namespace kv::core {

namespace {

bool Blank(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().isEmpty(); }

bool AllSame(const std::string& s) { return !s.empty() && s.find_first_not_of(s[0]) == std::string::npos; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The weights fall by one per position, and results of 10 or 11 become 0. For "123456789" with
// firstWeight 10 the sum is 210, 210 % 11 is 1, 11 - 1 is 10, so the digit is 0. The caller must
// have made sure that `d` holds digits only.
int CheckDigitCpf(const std::string& d, int count, int firstWeight) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += (d[static_cast<std::size_t>(i)] - '0') * (firstWeight - i);
  const int dv = 11 - sum % 11;
  return dv >= 10 ? 0 : dv;
}

// `count` also selects the weights: 12 for the first check digit, 13 for the second, which covers
// the first. Remainders 0 and 1 give 0; a remainder of 3 gives 8.
int CheckDigitCnpj(const std::string& c, int count) {
  static const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  const int* w = count == 12 ? w1 : w2;
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += ValorCaractereCnpj(c[static_cast<std::size_t>(i)]) * w[i];
  const int r = sum % 11;
  return r < 2 ? 0 : 11 - r;
}

// The character `fromEnd` places from the end (1 = last), or the first when the text is shorter.
char NthFromEnd(const std::string& s, std::size_t fromEnd) {
  // Reads s[0] for a short text, so callers rule out blank text first.
  return s.size() < fromEnd ? s[0] : s[s.size() - fromEnd];
}

}  // namespace

int ValorCaractereCnpj(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c - 48;
  throw std::invalid_argument("Caractere inválido no CNPJ.");
}

bool ValidarCpf(const std::string& text) {
  if (Blank(text)) return false;
  const std::string d = LimparCpfCnpj(text);
  if (d.size() != 11) return false;
  for (char c : d)
    if (!IsDigit(c)) return false;
  if (AllSame(d)) return false;
  const int dv1 = CheckDigitCpf(d, 9, 10);
  const std::string withDv1 = d.substr(0, 9) + static_cast<char>('0' + dv1);
  // The second digit is computed over the first nine digits plus the calculated first one, not the
  // typed one.
  const int dv2 = CheckDigitCpf(withDv1, 10, 11);
  return d[9] - '0' == dv1 && d[10] - '0' == dv2;
}

bool ValidarCnpj(const std::string& text) {
  if (Blank(text)) return false;
  std::string c = LimparCpfCnpj(text);
  for (auto& ch : c)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (c.size() != 14) return false;
  try {
    if (AllSame(c) && IsDigit(c[0])) return false;
    const int dv1 = CheckDigitCnpj(c, 12);
    const int dv2 = CheckDigitCnpj(c, 13);
    // '0' + dv is a digit in both places, so letters can only pass in the first twelve characters.
    return c[12] == '0' + dv1 && c[13] == '0' + dv2;
  } catch (...) {
    return false;
  }
}

bool ValidarCpfCnpj(const std::string& text) {
  const std::string c = LimparCpfCnpj(text);
  if (c.size() == 11) return ValidarCpf(c);
  if (c.size() == 14) return ValidarCnpj(c);
  return false;
}

bool ValidarCelular(const std::string& text) {
  if (Blank(text)) return false;
  const char c = NthFromEnd(text, 9);
  // A character that is not a digit counts as 0 and so fails the range test below.
  const int v = IsDigit(c) ? c - '0' : 0;
  if (v < 6 || v > 9) return false;
  const std::size_t n = ExtrairDigitos(text).size();
  return n >= 8 && n <= 13;
}

bool ValidarTelefoneFixo(const std::string& text) {
  if (Blank(text)) return false;
  const char c = NthFromEnd(text, 8);
  const int v = IsDigit(c) ? c - '0' : 0;
  if (v < 2 || v > 5) return false;
  const std::size_t n = ExtrairDigitos(text).size();
  return n >= 8 && n <= 12;
}

bool ValidarNumeroDecimal(const std::string& text) {
  if (text.empty()) return false;
  // A comma may lead but not end the text: ",5" passes, "5," and "," do not.
  if (!IsDigit(text.front()) && text.front() != ',') return false;
  if (!IsDigit(text.back())) return false;
  int commas = 0;
  for (char c : text) {
    if (c == ',') ++commas;
    else if (!IsDigit(c)) return false;
  }
  return commas <= 1;
}

// True for an empty text; the NCM and CEST checks exclude that by testing the length first.
bool ContemSomenteDigitos(const std::string& text) {
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

bool ValidarNcm(const std::string& text) { return text.size() == 8 && ContemSomenteDigitos(text); }

bool ValidarCest(const std::string& text) { return text.size() == 7 && ContemSomenteDigitos(text); }

}  // namespace kv::core
