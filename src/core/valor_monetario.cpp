/*
 * Turns typed money text into whole cents, or into a refusal with its message. The text is
 * stripped of blanks, sign and currency mark, then its characters, comma and points are checked,
 * and only then are the digits added up. The sum is kept in integers and becomes a double at the
 * very end, so no rounding enters the reading. The order matters: the summing loops rely on the
 * earlier checks having left only digits and well-placed points.
 */
#include "core/valor_monetario.h"

#include <cmath>

#include "core/arredondamento.h"

namespace kv::core {

namespace {

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool Digito(char c) { return c >= '0' && c <= '9'; }

std::string Aparar(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && Branco(s[a])) ++a;
  while (b > a && Branco(s[b - 1])) --b;
  return s.substr(a, b - a);
}

TValorDigitado Recusa(const char* mensagem) {
  TValorDigitado r;
  r.Mensagem = mensagem;
  return r;
}

// Takes an "R$" prefix (and the blanks after it) off `t`.
void TirarMoeda(std::string& t) {
  if (t.rfind("R$", 0) == 0) t = Aparar(t.substr(2));
}

// True when the integer part's points (if any) split it into whole groups of three.
bool GruposValidos(const std::string& inteira) {
  std::size_t inicio = 0, grupos = 0;
  while (true) {
    const std::size_t ponto = inteira.find('.', inicio);
    const std::size_t fim = ponto == std::string::npos ? inteira.size() : ponto;
    const std::size_t n = fim - inicio;
    // The first group may have one to three digits, later ones exactly three: "1.000" passes,
    // "1000.000" fails with n = 4 and "1..000" with n = 0.
    if (grupos == 0 ? (n < 1 || n > 3) : n != 3) return false;
    ++grupos;
    if (ponto == std::string::npos) return true;
    inicio = ponto + 1;
  }
}

}  // namespace

TValorDigitado LerValorMonetario(const std::string& texto, bool permitirNegativo) {
  std::string t = Aparar(texto);
  if (t.empty()) return Recusa("Informe o valor.");
  bool negativo = false;
  if (t[0] == '-') {
    negativo = true;
    t = Aparar(t.substr(1));
  }
  TirarMoeda(t);
  // The minus may stand on either side of the currency mark, as in "-R$ 5,00" or "R$ -5,00". With
  // both present the second stays in the text and the character check refuses it.
  if (!negativo && !t.empty() && t[0] == '-') {
    negativo = true;
    t = Aparar(t.substr(1));
  }
  if (t.empty()) return Recusa("Valor inválido.");
  for (char c : t)
    if (!Digito(c) && c != ',' && c != '.') return Recusa("Valor inválido: use apenas números e uma vírgula.");

  const std::size_t virgula = t.find(',');
  if (virgula != std::string::npos && t.find(',', virgula + 1) != std::string::npos)
    return Recusa("Valor inválido: use uma só vírgula, antes dos centavos.");
  const std::string inteira = virgula == std::string::npos ? t : t.substr(0, virgula);
  const std::string decimais = virgula == std::string::npos ? std::string() : t.substr(virgula + 1);
  if (decimais.find('.') != std::string::npos) return Recusa("Valor inválido: o ponto não vai depois da vírgula.");
  if (decimais.size() > 2) return Recusa("Valor inválido: informe no máximo dois dígitos de centavos.");
  if (inteira.empty() && decimais.empty()) return Recusa("Valor inválido.");
  if (inteira.find('.') != std::string::npos) {
    if (virgula == std::string::npos)
      return Recusa("Valor ambíguo: use a vírgula para os centavos (por exemplo 1.000,00).");
    if (!GruposValidos(inteira)) return Recusa("Valor inválido: separe os milhares em grupos de três dígitos.");
  }

  long long reais = 0;
  int digitos = 0;
  for (char c : inteira) {
    if (c == '.') continue;
    // Leading zeros are not counted, so "0000000000005" is still 5. Stopping at 12 significant
    // digits keeps `reais * 100` far from overflowing before the maximum is compared.
    if (digitos > 0 || c != '0') ++digitos;
    if (digitos > 12) return Recusa("Valor acima do máximo permitido (R$ 999.999.999,99).");
    reais = reais * 10 + (c - '0');
  }
  long long centavos = 0;
  // Missing decimals count as zero: "10,5" gives 10 reais and 50 centavos, a total of 1050.
  for (std::size_t i = 0; i < 2; ++i) centavos = centavos * 10 + (i < decimais.size() ? decimais[i] - '0' : 0);
  const long long total = reais * 100 + centavos;
  if (total > kValorMaximoCentavos) return Recusa("Valor acima do máximo permitido (R$ 999.999.999,99).");
  // A zero with a minus, such as "-0,00", is accepted even where negatives are not.
  if (negativo && total != 0 && !permitirNegativo) return Recusa("O valor não pode ser negativo.");

  TValorDigitado r;
  r.Valido = true;
  r.Centavos = negativo ? -total : total;
  r.Valor = DeCentavos(r.Centavos);
  return r;
}

long long ParaCentavos(double valor) {
  if (!std::isfinite(valor)) return 0;
  constexpr double kLimite = 9e15;  // beyond it a double holds no cents at all
  if (std::fabs(valor) > kLimite) return valor > 0 ? static_cast<long long>(kLimite) : -static_cast<long long>(kLimite);
  // The product may land just off a whole number: 1.15 * 100 is 114.99999999999999 in a double,
  // which llround takes to 115 and a plain cast would cut to 114.
  return std::llround(ArredondarABNT(valor, 2) * 100.0);
}

}  // namespace kv::core
