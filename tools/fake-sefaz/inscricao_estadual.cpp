#include "inscricao_estadual.h"

#include <functional>
#include <map>
#include <vector>

namespace kv::fakesefaz {

namespace {

using Pesos = std::vector<int>;

int D(const std::string& s, size_t i) { return s[i] - '0'; }

// The weighted sum of the first pesos.size() digits of `s`.
int Soma(const std::string& s, const Pesos& pesos) {
  int soma = 0;
  for (size_t i = 0; i < pesos.size(); ++i) soma += D(s, i) * pesos[i];
  return soma;
}

// Weights n, n-1, ..., 2 for a body of n-1 digits.
Pesos Decrescentes(int de) {
  Pesos p;
  for (int w = de; w >= 2; --w) p.push_back(w);
  return p;
}

// The common modulo-11 digit: a remainder 0 or 1 gives 0, any other 11 - remainder.
int Mod11(int soma) {
  const int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

// 11 - remainder, where 10 and 11 become 0 (the same digit as Mod11 but for remainder 1 -> 10 -> 0).
int Mod11Complemento(int soma) {
  const int d = 11 - soma % 11;
  return d >= 10 ? 0 : d;
}

// 11 - remainder, where 10 and 11 become 0 and 1 (the last digit of the complement).
int Mod11Subtrai10(int soma) {
  const int d = 11 - soma % 11;
  return d >= 10 ? d - 10 : d;
}

bool Prefixo(const std::string& ie, std::initializer_list<const char*> prefixos) {
  for (const char* p : prefixos)
    if (ie.rfind(p, 0) == 0) return true;
  return false;
}

// One check digit over the first pesos.size() digits, compared with the digit that follows them.
bool Digito(const std::string& ie, const Pesos& pesos, const std::function<int(int)>& regra) {
  return regra(Soma(ie, pesos)) == D(ie, pesos.size());
}

// The nine-digit form shared by several states: weights 9 to 2 over eight digits.
bool NoveDigitos(const std::string& ie, const std::function<int(int)>& regra) {
  return ie.size() == 9 && Digito(ie, Decrescentes(9), regra);
}

// Acre and the Federal District: thirteen digits with two check digits.
bool DoisDigitos13(const std::string& ie) {
  return ie.size() == 13 && Digito(ie, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, Mod11Complemento) &&
         Digito(ie, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, Mod11Complemento);
}

bool AL(const std::string& ie) {
  // "24", then the kind of company (0 normal, 3 rural producer, 5 substitute, 7 street seller, 8 micro).
  if (ie.size() != 9 || !Prefixo(ie, {"240", "243", "245", "247", "248"})) return false;
  const int d = Soma(ie, Decrescentes(9)) * 10 % 11;
  return (d == 10 ? 0 : d) == D(ie, 8);
}

bool AP(const std::string& ie) {
  if (ie.size() != 9 || !Prefixo(ie, {"03"})) return false;
  const long corpo = std::stol(ie.substr(0, 8));
  int p = 0, d = 0;
  if (corpo <= 3017000) p = 5, d = 0;
  else if (corpo <= 3019022) p = 9, d = 1;
  int dv = 11 - (p + Soma(ie, Decrescentes(9))) % 11;
  if (dv == 10) dv = 0;
  else if (dv == 11) dv = d;
  return dv == D(ie, 8);
}

bool AM(const std::string& ie) {
  if (ie.size() != 9) return false;
  const int soma = Soma(ie, Decrescentes(9));
  return (soma < 11 ? 11 - soma : Mod11(soma)) == D(ie, 8);
}

// Bahia: eight or nine digits; the last digit is computed first, then the one before it over the body
// followed by the last. The modulus is 10 or 11 by the body's first digit (the second, for nine digits).
bool BA(const std::string& ie) {
  if (ie.size() != 8 && ie.size() != 9) return false;
  const size_t n = ie.size() - 2;  // body length
  const int chave = D(ie, ie.size() == 8 ? 0 : 1);
  const bool mod10 = chave <= 5 || chave == 8;
  const auto regra = [&](int soma) {
    if (mod10) return soma % 10 == 0 ? 0 : 10 - soma % 10;
    return Mod11(soma);
  };
  const int segundo = regra(Soma(ie, Decrescentes(static_cast<int>(n) + 1)));
  if (segundo != D(ie, n + 1)) return false;
  const std::string comSegundo = ie.substr(0, n) + ie[n + 1];
  return regra(Soma(comSegundo, Decrescentes(static_cast<int>(n) + 2))) == D(ie, n);
}

bool GO(const std::string& ie) {
  if (ie.size() != 9 || !Prefixo(ie, {"10", "11", "15", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29"}))
    return false;
  const long corpo = std::stol(ie.substr(0, 8));
  const int r = Soma(ie, Decrescentes(9)) % 11;
  int dv = 11 - r;
  if (r == 0) dv = 0;
  else if (r == 1) dv = (corpo >= 10103105 && corpo <= 10119997) ? 1 : 0;
  return dv == D(ie, 8);
}

bool MT(const std::string& ie) {
  return ie.size() == 11 && Digito(ie, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, Mod11);
}

bool MS(const std::string& ie) {
  if (!Prefixo(ie, {"28", "50"})) return false;
  return NoveDigitos(ie, [](int soma) {
    const int r = soma % 11;
    return r == 0 || 11 - r > 9 ? 0 : 11 - r;
  });
}

// Minas Gerais: the first digit over the number with a 0 after the municipality's three digits,
// weights 1 and 2 alternating and the products' digits added; the second by modulo 11.
bool MG(const std::string& ie) {
  if (ie.size() != 13) return false;
  const std::string corpo = ie.substr(0, 3) + "0" + ie.substr(3, 8);
  int soma = 0;
  for (size_t i = 0; i < corpo.size(); ++i) {
    const int p = D(corpo, i) * (i % 2 == 0 ? 1 : 2);
    soma += p / 10 + p % 10;
  }
  if ((10 - soma % 10) % 10 != D(ie, 11)) return false;
  return Digito(ie, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}, Mod11);
}

bool PR(const std::string& ie) {
  return ie.size() == 10 && Digito(ie, {3, 2, 7, 6, 5, 4, 3, 2}, Mod11) &&
         Digito(ie, {4, 3, 2, 7, 6, 5, 4, 3, 2}, Mod11);
}

// Pernambuco: nine digits (two check digits); the fourteen-digit form of the old register is still valid.
bool PE(const std::string& ie) {
  if (ie.size() == 9) return Digito(ie, Decrescentes(8), Mod11) && Digito(ie, Decrescentes(9), Mod11);
  return ie.size() == 14 && Digito(ie, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}, Mod11Subtrai10);
}

bool RN(const std::string& ie) {
  if ((ie.size() != 9 && ie.size() != 10) || !Prefixo(ie, {"20"})) return false;
  const int d = Soma(ie, Decrescentes(static_cast<int>(ie.size()))) * 10 % 11;
  return (d == 10 ? 0 : d) == D(ie, ie.size() - 1);
}

bool RS(const std::string& ie) { return ie.size() == 10 && Digito(ie, {2, 9, 8, 7, 6, 5, 4, 3, 2}, Mod11Complemento); }

bool RO(const std::string& ie) {
  return ie.size() == 14 && Digito(ie, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, Mod11Subtrai10);
}

bool RR(const std::string& ie) {
  return ie.size() == 9 && Prefixo(ie, {"24"}) && Soma(ie, {1, 2, 3, 4, 5, 6, 7, 8}) % 9 == D(ie, 8);
}

bool RJ(const std::string& ie) { return ie.size() == 8 && Digito(ie, {2, 7, 6, 5, 4, 3, 2}, Mod11); }

// São Paulo (trade and industry): twelve digits, the ninth and the twelfth are check digits, each the
// last digit of the remainder.
bool SP(const std::string& ie) {
  const auto resto = [](int soma) { return soma % 11 % 10; };
  return ie.size() == 12 && Digito(ie, {1, 3, 4, 5, 6, 7, 8, 10}, resto) &&
         Digito(ie, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}, resto);
}

// Tocantins: nine digits; the older eleven-digit form carries the kind of company (01, 02, 03, 99) in
// its third and fourth digits, which the check digit leaves out.
bool TO(const std::string& ie) {
  if (ie.size() == 11) {
    const std::string tipo = ie.substr(2, 2);
    if (tipo != "01" && tipo != "02" && tipo != "03" && tipo != "99") return false;
    return NoveDigitos(ie.substr(0, 2) + ie.substr(4), Mod11);
  }
  return NoveDigitos(ie, Mod11);
}

}  // namespace

bool InscricaoEstadualValida(const std::string& ie, const std::string& uf) {
  if (ie.empty() || ie.find_first_not_of("0123456789") != std::string::npos) return false;
  static const std::map<std::string, std::function<bool(const std::string&)>> regras = {
      {"AC", [](const std::string& s) { return Prefixo(s, {"01"}) && DoisDigitos13(s); }},
      {"AL", AL},
      {"AP", AP},
      {"AM", AM},
      {"BA", BA},
      {"CE", [](const std::string& s) { return NoveDigitos(s, Mod11Complemento); }},
      {"DF", [](const std::string& s) { return Prefixo(s, {"07"}) && DoisDigitos13(s); }},
      {"ES", [](const std::string& s) { return NoveDigitos(s, Mod11); }},
      {"GO", GO},
      {"MA", [](const std::string& s) { return Prefixo(s, {"12"}) && NoveDigitos(s, Mod11); }},
      {"MT", MT},
      {"MS", MS},
      {"MG", MG},
      {"PA", [](const std::string& s) { return Prefixo(s, {"15"}) && NoveDigitos(s, Mod11); }},
      {"PB", [](const std::string& s) { return NoveDigitos(s, Mod11Complemento); }},
      {"PR", PR},
      {"PE", PE},
      {"PI", [](const std::string& s) { return NoveDigitos(s, Mod11Complemento); }},
      {"RJ", RJ},
      {"RN", RN},
      {"RS", RS},
      {"RO", RO},
      {"RR", RR},
      {"SC", [](const std::string& s) { return NoveDigitos(s, Mod11); }},
      {"SP", SP},
      {"SE", [](const std::string& s) { return NoveDigitos(s, Mod11Complemento); }},
      {"TO", TO},
  };
  const auto it = regras.find(uf);
  return it != regras.end() && it->second(ie);
}

}  // namespace kv::fakesefaz
