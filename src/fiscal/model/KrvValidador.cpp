/*
 * Validates the numbers of Brazilian documents (CNPJ, CPF, state registrations) and GTIN product
 * codes by recomputing their check digits. A state registration is cleaned, proved numeric and
 * then handed by state code to one of the IE_ routines, which test length and prefix before they
 * compare digits. Those routines share the weighted sum Soma and the remainder rules Dv11 and
 * Dv11r, and rely on the caller for the numeric test. TKrvValidador::Validar picks the check by
 * document type and leaves the outcome in MsgErro; the free functions keep no state between calls.
 */
#include "fiscal/model/KrvValidador.h"

#include <vector>

#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

// Weights run from the last character leftwards, rising from m1 to m2 and then starting again at
// m1. With weights 2 to 9, "123" gives 3*2 + 2*3 + 1*4 = 16, remainder 5, digit 6. Remainders 0
// and 1 give 0, so the result stays one digit.
int Modulo11(std::string_view s, int m1, int m2) {
  int soma = 0, peso = m1;
  for (size_t i = s.size(); i-- > 0;) {
    soma += (static_cast<unsigned char>(s[i]) - 48) * peso;
    peso = peso >= m2 ? m1 : peso + 1;
  }
  int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

namespace {

// Drops these four characters and nothing else; other strays stay in the text, so the callers'
// length and digit tests still refuse them.
std::string SemPontuacao(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != '.' && c != '/' && c != '-' && c != ' ') r += c;
  return r;
}

// An empty text counts as all equal, since s[0] is read inside the loop alone.
bool TodosIguais(std::string_view s) {
  for (char c : s)
    if (c != s[0]) return false;
  return true;
}

// Meaningful for '0' to '9'; callers check for digits first, as another character would give a
// value outside 0 to 9.
int D(char c) { return c - '0'; }

// Weighted sum of the digits of s with the given weights (same length).
int Soma(std::string_view s, const std::vector<int>& pesos) {
  int soma = 0;
  // The shorter of the two ends the sum, so a weight list of the wrong length changes the result
  // without any error.
  for (size_t i = 0; i < s.size() && i < pesos.size(); ++i) soma += D(s[i]) * pesos[i];
  return soma;
}

// 11 - (sum mod 11), with 10 and 11 becoming 0.
int Dv11(int soma) {
  int dv = 11 - soma % 11;
  return dv >= 10 ? 0 : dv;
}
// sum mod 11 of 0 or 1 gives 0, else 11 - r.
int Dv11r(int soma) {
  // For sums of zero or more this agrees with Dv11: remainder 1 gives 10 there and remainder 0
  // gives 11, and both fold to 0.
  int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

// Both ends are included: (9, 2) gives the eight weights 9, 8, 7, 6, 5, 4, 3, 2, to match an
// eight-digit body.
std::vector<int> Decrescente(int de, int ate) {
  std::vector<int> p;
  for (int i = de; i >= ate; --i) p.push_back(i);
  return p;
}

// The second check digit is summed over the first twelve digits, so it also covers the first check
// digit.
bool IE_AC(const std::string& ie) {
  if (ie.size() != 13 || ie.substr(0, 2) != "01") return false;
  int d1 = Dv11(Soma(ie.substr(0, 11), {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
  if (d1 != D(ie[11])) return false;
  return Dv11(Soma(ie.substr(0, 12), {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == D(ie[12]);
}

bool IE_AL(const std::string& ie) {
  if (ie.size() != 9 || ie.substr(0, 2) != "24") return false;
  // Multiplying by 10 before the modulo equals 11 minus the remainder, as 10 is -1 modulo 11: a
  // sum of 14 leaves 3, and 140 % 11 = 8 = 11 - 3. A result of 10 becomes 0.
  int dv = Soma(ie.substr(0, 8), Decrescente(9, 2)) * 10 % 11;
  if (dv == 10) dv = 0;
  return dv == D(ie[8]);
}

bool IE_AP(const std::string& ie) {
  if (ie.size() != 9 || ie.substr(0, 2) != "03") return false;
  long n = std::stol(ie.substr(0, 8));
  // Two number ranges add a constant p to the sum and name the digit d to use when the result is
  // 11. For the body 03000001, the sum 26 plus 5 is 31, remainder 9, digit 2.
  int p = 0, d = 0;
  if (n >= 3000001 && n <= 3017000) {
    p = 5;
    d = 0;
  } else if (n >= 3017001 && n <= 3019022) {
    p = 9;
    d = 1;
  }
  int dv = 11 - (p + Soma(ie.substr(0, 8), Decrescente(9, 2))) % 11;
  if (dv == 10) dv = 0;
  if (dv == 11) dv = d;
  return dv == D(ie[8]);
}

bool IE_AM(const std::string& ie) {
  if (ie.size() != 9) return false;
  int soma = Soma(ie.substr(0, 8), Decrescente(9, 2));
  // A sum below 11 is its own remainder; a sum of 0 gives 11 here, which the next line folds to 0.
  int dv = soma < 11 ? 11 - soma : Dv11r(soma);
  if (dv >= 10) dv = 0;
  return dv == D(ie[8]);
}

bool IE_BA(const std::string& ie) {
  if (ie.size() != 8 && ie.size() != 9) return false;
  const size_t n = ie.size();
  // The deciding digit is the first of eight or the second of nine; 6, 7 and 9 select modulo 11,
  // the others modulo 10, for both check digits.
  const char teste = n == 8 ? ie[0] : ie[1];
  const bool mod10 = teste == '0' || teste == '1' || teste == '2' || teste == '3' || teste == '4' ||
                     teste == '5' || teste == '8';
  auto dv = [&](int soma) {
    if (mod10) {
      int r = soma % 10;
      return r == 0 ? 0 : 10 - r;
    }
    return Dv11r(soma);
  };
  // The last digit first, over the body; then the second-last, over the body and the last digit.
  std::string corpo = ie.substr(0, n - 2);
  int d2 = dv(Soma(corpo, Decrescente(static_cast<int>(n) - 1, 2)));
  if (d2 != D(ie[n - 1])) return false;
  // The sum takes the body followed by the last digit, skipping the second-last, which is the one
  // being checked; n - 1 digits meet the weights n down to 2.
  int d1 = dv(Soma(corpo + ie[n - 1], Decrescente(static_cast<int>(n), 2)));
  return d1 == D(ie[n - 2]);
}

// States whose registration is nine digits with one modulo-11 digit over weights 9..2.
bool IE_9Digitos(const std::string& ie, bool dv11r) {
  if (ie.size() != 9) return false;
  int soma = Soma(ie.substr(0, 8), Decrescente(9, 2));
  // Both branches yield the same digit for these non-negative sums.
  int dv = dv11r ? Dv11r(soma) : Dv11(soma);
  return dv == D(ie[8]);
}

bool IE_DF(const std::string& ie) {
  if (ie.size() != 13 || (ie.substr(0, 2) != "07" && ie.substr(0, 2) != "08")) return false;
  int d1 = Dv11(Soma(ie.substr(0, 11), {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
  if (d1 != D(ie[11])) return false;
  return Dv11(Soma(ie.substr(0, 12), {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == D(ie[12]);
}

bool IE_GO(const std::string& ie) {
  if (ie.size() != 9) return false;
  int pre = std::stoi(ie.substr(0, 2));
  if (!(pre == 10 || pre == 11 || pre == 15 || (pre >= 20 && pre <= 29))) return false;
  // This one body is accepted with either check digit, so it must be settled before the normal
  // calculation.
  if (ie.substr(0, 8) == "11094402") return ie[8] == '0' || ie[8] == '1';
  int r = Soma(ie.substr(0, 8), Decrescente(9, 2)) % 11;
  long n = std::stol(ie.substr(0, 8));
  int dv;
  // Remainder 1 would give 10, which is no single digit; it becomes 1 for bodies within the range
  // below and 0 outside it.
  if (r == 0)
    dv = 0;
  else if (r == 1)
    dv = (n >= 10103105 && n <= 10119997) ? 1 : 0;
  else
    dv = 11 - r;
  return dv == D(ie[8]);
}

bool IE_MA(const std::string& ie) { return ie.size() == 9 && ie.substr(0, 2) == "12" && IE_9Digitos(ie, true); }

// Taken by value because it is padded here: shorter numbers are filled with zeros on the left,
// which add nothing to the sum but line the digits up with their weights.
bool IE_MT(std::string ie) {
  if (ie.size() > 11) return false;
  ie = PadLeft(ie, 11, '0');
  return Dv11r(Soma(ie.substr(0, 10), {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == D(ie[10]);
}

bool IE_MS(const std::string& ie) {
  if (ie.size() != 9 || (ie.substr(0, 2) != "28" && ie.substr(0, 2) != "50")) return false;
  int r = Soma(ie.substr(0, 8), Decrescente(9, 2)) % 11;
  // Remainder 1 gives 10, which the next line turns into 0.
  int dv = r == 0 ? 0 : 11 - r;
  if (dv > 9) dv = 0;
  return dv == D(ie[8]);
}

bool IE_MG(const std::string& ie) {
  if (ie.size() != 13) return false;
  // First digit: a 0 goes in after the municipality code; weights 1,2,1,2...; digits of products.
  std::string base = ie.substr(0, 3) + "0" + ie.substr(3, 8);
  int soma = 0;
  for (size_t i = 0; i < base.size(); ++i) {
    int p = D(base[i]) * (i % 2 == 0 ? 1 : 2);
    // A two-digit product counts as the sum of its digits: 8 * 2 = 16 adds 1 + 6 = 7.
    soma += p / 10 + p % 10;
  }
  // The outer modulo turns 10 into 0 when the sum is a multiple of ten.
  int d1 = (10 - soma % 10) % 10;
  if (d1 != D(ie[11])) return false;
  // Works on the registration as given, without the inserted zero, and includes the first check
  // digit.
  int d2 = Dv11r(Soma(ie.substr(0, 12), {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  return d2 == D(ie[12]);
}

bool IE_PA(const std::string& ie) {
  if (ie.size() != 9) return false;
  std::string pre = ie.substr(0, 2);
  if (pre != "15" && pre != "75" && pre != "76" && pre != "77" && pre != "79") return false;
  return IE_9Digitos(ie, true);
}

bool IE_PR(const std::string& ie) {
  if (ie.size() != 10) return false;
  if (Dv11r(Soma(ie.substr(0, 8), {3, 2, 7, 6, 5, 4, 3, 2})) != D(ie[8])) return false;
  return Dv11r(Soma(ie.substr(0, 9), {4, 3, 2, 7, 6, 5, 4, 3, 2})) == D(ie[9]);
}

bool IE_PE(const std::string& ie) {
  if (ie.size() == 9) {
    if (Dv11r(Soma(ie.substr(0, 7), Decrescente(8, 2))) != D(ie[7])) return false;
    return Dv11r(Soma(ie.substr(0, 8), Decrescente(9, 2))) == D(ie[8]);
  }
  if (ie.size() == 14) {
    int dv = 11 - Soma(ie.substr(0, 13), {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    // Here 10 becomes 0 but 11 becomes 1, so Dv11r, which gives 0 for both, cannot replace it.
    if (dv > 9) dv -= 10;
    return dv == D(ie[13]);
  }
  return false;
}

bool IE_RJ(const std::string& ie) {
  if (ie.size() != 8) return false;
  return Dv11r(Soma(ie.substr(0, 7), {2, 7, 6, 5, 4, 3, 2})) == D(ie[7]);
}

bool IE_RN(const std::string& ie) {
  if ((ie.size() != 9 && ie.size() != 10) || ie.substr(0, 2) != "20") return false;
  const int n = static_cast<int>(ie.size());
  // The first weight equals the length, so a ten-digit number starts at 10 and a nine-digit one at
  // 9.
  int dv = Soma(ie.substr(0, n - 1), Decrescente(n, 2)) * 10 % 11;
  if (dv == 10) dv = 0;
  return dv == D(ie[n - 1]);
}

bool IE_RS(const std::string& ie) {
  if (ie.size() != 10) return false;
  return Dv11(Soma(ie.substr(0, 9), {2, 9, 8, 7, 6, 5, 4, 3, 2})) == D(ie[9]);
}

bool IE_RO(const std::string& ie) {
  if (ie.size() == 14) {
    int dv = 11 - Soma(ie.substr(0, 13), {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    // Turns 10 into 0 and 11 into 1, unlike Dv11r.
    if (dv >= 10) dv -= 10;
    return dv == D(ie[13]);
  }
  if (ie.size() == 9) {  // older form: municipality code, then five digits and the check digit
    // The three leading digits take no part in the sum, so an error in them goes unnoticed here.
    int dv = 11 - Soma(ie.substr(3, 5), {6, 5, 4, 3, 2}) % 11;
    if (dv >= 10) dv -= 10;
    return dv == D(ie[8]);
  }
  return false;
}

bool IE_RR(const std::string& ie) {
  if (ie.size() != 9 || ie.substr(0, 2) != "24") return false;
  // Weights rise from left to right and the remainder itself is the digit; modulo 9 never yields
  // 9, so a number ending in 9 is refused.
  return Soma(ie.substr(0, 8), {1, 2, 3, 4, 5, 6, 7, 8}) % 9 == D(ie[8]);
}

bool IE_SP(const std::string& ie) {
  if (!ie.empty() && (ie[0] == 'P' || ie[0] == 'p')) {  // rural producer: P + 8 digits + digit + 3 digits
    if (ie.size() != 13 || !StrIsNumber(ie.substr(1))) return false;
    // The second modulo turns remainder 10 into 0. The last three digits need only be numeric; no
    // check digit covers them.
    return Soma(ie.substr(1, 8), {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10 == D(ie[9]);
  }
  if (ie.size() != 12) return false;
  if (Soma(ie.substr(0, 8), {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10 != D(ie[8])) return false;
  // The twelfth digit covers the first eleven, including the check digit in ninth place.
  return Soma(ie.substr(0, 11), {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11 % 10 == D(ie[11]);
}

bool IE_TO(const std::string& ie) {
  std::string base;
  if (ie.size() == 11) {
    std::string tipo = ie.substr(2, 2);
    if (tipo != "01" && tipo != "02" && tipo != "03" && tipo != "99") return false;
    // Cutting out the two type digits leaves nine, so both lengths share one calculation; the type
    // is tested against the list above but not covered by the check digit.
    base = ie.substr(0, 2) + ie.substr(4);
  } else if (ie.size() == 9) {
    base = ie;
  } else {
    return false;
  }
  return Dv11r(Soma(base.substr(0, 8), Decrescente(9, 2))) == D(base[8]);
}

}  // namespace

bool ValidarCNPJDocto(std::string_view cnpjIn) {
  std::string c = UpperCase(SemPontuacao(cnpjIn));
  if (c.size() != 14) return false;
  for (size_t i = 0; i < 12; ++i)
    if (!((c[i] >= '0' && c[i] <= '9') || (c[i] >= 'A' && c[i] <= 'Z'))) return false;
  // The two check digits must be numeric even though the twelve characters before them may be
  // letters.
  if (!StrIsNumber(c.substr(12))) return false;
  // Repeated digits can satisfy the arithmetic, as fourteen zeros do with sums of 0, so they are
  // refused separately.
  if (TodosIguais(c)) return false;
  // Each character counts its code minus 48, so letters count 17 (A) to 42 (Z).
  auto soma = [&](size_t n, const std::vector<int>& pesos) {
    int s = 0;
    for (size_t i = 0; i < n; ++i) s += (c[i] - 48) * pesos[i];
    return s;
  };
  int d1 = Dv11r(soma(12, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
  if (d1 != D(c[12])) return false;
  int d2 = Dv11r(soma(13, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
  return d2 == D(c[13]);
}

bool ValidarCPFDocto(std::string_view cpfIn) {
  std::string c = SemPontuacao(cpfIn);
  // The repeated-digit test is needed: eleven ones give sums 54 and 65, both with remainder 10 and
  // digit 1, and would pass.
  if (c.size() != 11 || !StrIsNumber(c) || TodosIguais(c)) return false;
  if (Dv11r(Soma(c.substr(0, 9), Decrescente(10, 2))) != D(c[9])) return false;
  return Dv11r(Soma(c.substr(0, 10), Decrescente(11, 2))) == D(c[10]);
}

bool ValidarIEDocto(std::string_view ieIn, std::string_view ufIn) {
  std::string ie = Trim(ieIn);
  // The exemption word is accepted whatever the state, even an unknown one.
  if (SameText(ie, "ISENTO")) return true;
  ie = SemPontuacao(ie);
  const std::string uf = UpperCase(Trim(ufIn));
  if (ie.empty()) return false;
  // The P form holds a letter, so it has to branch off before the digits-only test; IE_SP tests
  // its remaining characters itself.
  if (uf == "SP" && (ie[0] == 'P' || ie[0] == 'p')) return IE_SP(ie);
  // The state routines convert characters and substrings to numbers without checking them, so this
  // test must stay ahead of them.
  if (!StrIsNumber(ie)) return false;
  if (uf == "AC") return IE_AC(ie);
  if (uf == "AL") return IE_AL(ie);
  if (uf == "AP") return IE_AP(ie);
  if (uf == "AM") return IE_AM(ie);
  if (uf == "BA") return IE_BA(ie);
  if (uf == "CE" || uf == "PB" || uf == "SE") return IE_9Digitos(ie, false);
  if (uf == "DF") return IE_DF(ie);
  if (uf == "ES" || uf == "PI" || uf == "SC") return IE_9Digitos(ie, true);
  if (uf == "GO") return IE_GO(ie);
  if (uf == "MA") return IE_MA(ie);
  if (uf == "MT") return IE_MT(ie);
  if (uf == "MS") return IE_MS(ie);
  if (uf == "MG") return IE_MG(ie);
  if (uf == "PA") return IE_PA(ie);
  if (uf == "PR") return IE_PR(ie);
  if (uf == "PE") return IE_PE(ie);
  if (uf == "RJ") return IE_RJ(ie);
  if (uf == "RN") return IE_RN(ie);
  if (uf == "RS") return IE_RS(ie);
  if (uf == "RO") return IE_RO(ie);
  if (uf == "RR") return IE_RR(ie);
  if (uf == "SP") return IE_SP(ie);
  if (uf == "TO") return IE_TO(ie);
  return false;
}

// Returns the reason for refusal, or an empty text when the code is valid. An empty input fails
// the digit test, so the later steps have at least eight digits to work on.
std::string ErroGTINDocto(std::string_view gtinIn) {
  std::string g = Trim(gtinIn);
  if (!StrIsNumber(g)) return "GTIN deve conter somente dígitos";
  if (g.size() != 8 && g.size() != 12 && g.size() != 13 && g.size() != 14)
    return "GTIN deve ter 8, 12, 13 ou 14 dígitos";
  int soma = 0;
  bool tres = true;  // weights 3,1,3,... from the digit before the check digit leftwards
  // The decrement in the condition makes the first digit read the one before the check digit. For
  // 12345670 the sum is 21+6+15+4+9+2+3 = 60, so the check digit is 0.
  for (size_t i = g.size() - 1; i-- > 0;) {
    soma += D(g[i]) * (tres ? 3 : 1);
    tres = !tres;
  }
  int dv = (10 - soma % 10) % 10;
  if (dv != D(g.back())) return "Dígito verificador do GTIN inválido";
  return {};
}

bool ValidarGTINDocto(std::string_view gtinIn) { return ErroGTINDocto(gtinIn).empty(); }

// Looks at length and prefix alone; the check digit is left to ValidarGTINDocto.
bool ValidarPrefixoGTINDocto(std::string_view gtinIn) {
  std::string g = Trim(gtinIn);
  if (!StrIsNumber(g)) return false;
  int prefixo;
  if (g.size() == 8) {
    prefixo = std::stoi(g.substr(0, 3));
  } else if (g.size() == 12 || g.size() == 13 || g.size() == 14) {
    // Brings the longer codes to thirteen digits: fourteen lose their first digit, twelve gain a
    // leading zero. A twelve-digit code starting with 30 thus has prefix 030, read as 30 and
    // accepted.
    std::string g13 = g.size() == 14 ? g.substr(1) : PadLeft(g, 13, '0');
    prefixo = std::stoi(g13.substr(0, 3));
  } else {
    return false;
  }
  // GS1 prefixes assigned to member organisations, plus ISSN/ISBN; restricted-circulation,
  // coupon and unassigned ranges are refused.
  static const int faixas[][2] = {
      {0, 19},    {30, 39},   {60, 139},  {300, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 390},
      {400, 440}, {450, 459}, {460, 471}, {474, 499}, {500, 509}, {520, 521}, {528, 531}, {535, 535},
      {539, 549}, {560, 560}, {569, 579}, {590, 590}, {594, 594}, {599, 601}, {603, 604}, {608, 609},
      {611, 611}, {613, 613}, {615, 616}, {618, 629}, {640, 649}, {680, 681}, {690, 709}, {729, 746},
      {750, 750}, {754, 755}, {759, 771}, {773, 773}, {775, 775}, {777, 780}, {784, 784}, {786, 786},
      {789, 790}, {800, 850}, {858, 860}, {865, 865}, {867, 880}, {883, 885}, {888, 888}, {890, 890},
      {893, 893}, {896, 896}, {899, 919}, {930, 949}, {950, 951}, {955, 955}, {958, 958}, {960, 969},
      {977, 979}};
  // Both ends of a range belong to it: 139 is accepted and 140 refused.
  for (auto& f : faixas)
    if (prefixo >= f[0] && prefixo <= f[1]) return true;
  return false;
}

bool TKrvValidador::Validar() {
  bool ok = false;
  switch (TipoDocto) {
    case TKrvValTipoDocto::docCNPJ: ok = ValidarCNPJDocto(Documento); break;
    case TKrvValTipoDocto::docCPF: ok = ValidarCPFDocto(Documento); break;
    case TKrvValTipoDocto::docInscEst: ok = ValidarIEDocto(Documento, Complemento); break;
    case TKrvValTipoDocto::docGTIN: {
      // The GTIN check supplies its own specific message, so it returns before the general one
      // below would overwrite it.
      MsgErro = ErroGTINDocto(Documento);
      return MsgErro.empty();
    }
    case TKrvValTipoDocto::docPrefixoGTIN: ok = ValidarPrefixoGTINDocto(Documento); break;
  }
  // Success clears MsgErro, so no message from an earlier call remains.
  MsgErro = ok ? "" : "Documento inválido";
  return ok;
}

}  // namespace kv::fiscal
