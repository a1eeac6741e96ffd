/*
 * Strips currency sign, blanks and thousands points, then checks the shape before converting.
 */
#include "sale/numero_br.h"

#include <QRegularExpression>

namespace kv::sale {

std::optional<double> LerNumeroBr(const QString& texto) {
  QString t = texto;
  t.remove(QStringLiteral("R$"));
  static const QRegularExpression espacos(QStringLiteral("\\s"));
  t.remove(espacos);
  // Must come before the comma is replaced: "1.250,50" becomes "1250.50", and "1.5" reads as 15.
  t.remove(QLatin1Char('.'));
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  static const QRegularExpression formato(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
  if (!formato.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace kv::sale
