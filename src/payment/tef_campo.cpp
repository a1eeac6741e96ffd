/*
 * Converts field text between its typed, shown and answered forms, using free functions that keep
 * no state. The kind from TipoCampoDaMascara steers filtering, display and answer. Amounts are
 * reduced to their digits by Centavos for both display and answer, so separators carry no meaning;
 * other answers lose their mask, if there is one.
 */
#include "payment/tef_campo.h"

#include "core/formato_br.h"
#include "payment/krv_tef_api.h"

namespace kv::payment {

QString NormalizarMascara(const QString& mascara) {
  QString m = mascara;
  m.replace(QLatin1Char('@'), QLatin1Char('*'));
  return m;
}

// Compares by position: a fixed character is dropped only where the text matches it, and text
// beyond the mask's end is cut.
QString RemoverMascara(const QString& texto, const QString& mascara) {
  const QString m = NormalizarMascara(mascara);
  QString r;
  const int n = std::min(m.size(), texto.size());
  for (int i = 0; i < n; ++i)
    if (m[i] == QLatin1Char('*') || texto[i] != m[i]) r += texto[i];
  return r;
}

QString AplicarMascara(const QString& bruto, const QString& mascara) {
  const QString m = NormalizarMascara(mascara), t = bruto.trimmed();
  QString r;
  int j = 0;
  // Stops when the typed text runs out, so no trailing fixed part is added: with "@@/@@", "12"
  // stays "12" and "123" becomes "12/3".
  for (int i = 0; i < m.size() && j < t.size(); ++i) {
    if (m[i] == QLatin1Char('*'))
      r += t[j++];
    else
      r += m[i];
  }
  return r;
}

namespace {
long long Centavos(const QString& texto) {
  QString d;
  for (QChar c : texto)
    if (c.isDigit()) d += c;
  // Fifteen digits always fit a long long; later ones are dropped.
  return d.isEmpty() ? 0 : d.left(15).toLongLong();
}
}  // namespace

// Reformatting after each key shifts the digits left: "0,12" plus "3" reads as 123 cents, giving
// 1.23.
QString TextoValorDigitado(const QString& texto, TTipoCampo tipo) {
  const double v = Centavos(texto) / 100.0;
  if (tipo == TTipoCampo::tcoCurrency) return QString::fromStdString(core::FormatFloat("\"R$ \"#,##0.00", v));
  return QString::fromStdString(core::FormatFloat("0.00", v));
}

QString RespostaCampo(const QString& texto, TTipoCampo tipo, const QString& mascara) {
  if (CampoValor(tipo)) {
    const long long c = Centavos(texto);
    // Integer arithmetic avoids rounding, and the padding keeps 5 cents as "0.05" rather than
    // "0.5".
    return QString::number(c / 100) + QLatin1Char('.') + QString::number(c % 100).rightJustified(2, QLatin1Char('0'));
  }
  if (!mascara.isEmpty()) return RemoverMascara(texto, mascara);
  return texto;
}

std::optional<QChar> FiltrarCaractere(QChar c, TTipoCampo tipo) {
  const bool digito = c >= QLatin1Char('0') && c <= QLatin1Char('9');
  QChar u = c;
  // Only a to z are upper-cased, so the letter kinds refuse accented letters.
  if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) u = c.toUpper();
  const bool letra = u >= QLatin1Char('A') && u <= QLatin1Char('Z');
  switch (tipo) {
    case TTipoCampo::tcoNumeric:
    case TTipoCampo::tcoCurrency:
    case TTipoCampo::tcoDecimal: return digito ? std::optional<QChar>(c) : std::nullopt;
    case TTipoCampo::tcoAlfa: return letra ? std::optional<QChar>(u) : std::nullopt;
    case TTipoCampo::tcoAlfaNum: return digito ? std::optional<QChar>(c) : letra ? std::optional<QChar>(u) : std::nullopt;
    case TTipoCampo::tcoString: return c;
  }
  return c;
}

std::optional<QString> VerificarTamanho(const QString& resposta, int minimo, int maximo) {
  if (minimo > 0 && resposta.size() < minimo)
    return QStringLiteral("O Tamanho Mínimo para este campo e: ") + QString::number(minimo);
  if (maximo > 0 && resposta.size() > maximo)
    return QStringLiteral("O Tamanho Maximo para este campo e: ") + QString::number(maximo);
  return std::nullopt;
}

TTipoCampo TipoCampoDaMascara(const QString& mascara, int tipoDeEntrada) {
  // Tested before the input type because "@.@@@,@@" also contains the decimal pattern "@,@@". The
  // mask must still have its "@", so pass it before NormalizarMascara.
  if (mascara.contains(QStringLiteral("R$")) || mascara.contains(QStringLiteral("@.@@@,@@")) ||
      mascara.contains(QStringLiteral("@@@@@@,@@")))
    return TTipoCampo::tcoCurrency;
  switch (static_cast<TKrvTEFAPITiposEntrada>(tipoDeEntrada)) {
    case TKrvTEFAPITiposEntrada::tedNumerico:
      return mascara.contains(QStringLiteral("@,@@")) ? TTipoCampo::tcoDecimal : TTipoCampo::tcoNumeric;
    case TKrvTEFAPITiposEntrada::tedAlfabetico: return TTipoCampo::tcoAlfa;
    case TKrvTEFAPITiposEntrada::tedAlfaNum: return TTipoCampo::tcoAlfaNum;
    default: return TTipoCampo::tcoString;
  }
}

}  // namespace kv::payment
