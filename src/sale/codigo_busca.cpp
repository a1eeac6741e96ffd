/*
 * Turns the search text into a catalogue term plus a quantity or a price by narrowing one working
 * string in a fixed order: the quantity before a star, then the shop's own 13-digit codes, then
 * scale labels. Later steps see what the earlier ones left, so a barcode after "3*" is still
 * recognised. An own code shrinks to at most nine characters and therefore cannot be taken for a
 * label.
 */
#include "sale/codigo_busca.h"

#include "core/formato_br.h"

namespace kv::sale {

namespace {

QString SemZerosEsquerda(const QString& t) {
  int i = 0;
  while (i < t.size() && t[i] == QLatin1Char('0')) ++i;
  const QString r = t.mid(i);
  return r.isEmpty() ? QStringLiteral("0") : r;
}

bool SoDigitos(const QString& t) {
  if (t.isEmpty()) return false;
  for (const QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Positions below are 1-based, as the label layouts are written.
QString Trecho(const QString& s, int de, int ate) { return s.mid(de - 1, ate - de + 1); }

}  // namespace

CodigoLido LerCodigoBusca(const QString& texto, double pesoLido, const ConfigCodigoBusca& config) {
  CodigoLido r;
  QString s = texto;

  if (pesoLido > 0) {
    r.Quantidade = pesoLido;
  } else {
    const int estrela = s.indexOf(QLatin1Char('*'));
    if (estrela >= 0) {
      r.ComMultiplicador = true;
      double q = 0;
      // When this fails, the text keeps its star and is looked up whole. Only the first star
      // splits; later ones stay in the term.
      if (kv::core::TryStrToFloatBR(s.left(estrela).toStdString(), q)) {
        r.Quantidade = q;
        s = s.mid(estrela + 1);
      }
    }
  }

  // The shop's own barcodes carrying an internal code.
  if (s.size() == 13) {
    // The longer prefix goes first because 299 matches it too: 2999900012345 gives 1234 here, but
    // would give 990001234 in the branch below.
    if (s.startsWith(QLatin1String("29999")))
      s = SemZerosEsquerda(Trecho(s, 6, 12));
    else if (s.startsWith(QLatin1String("299")) || s.startsWith(QLatin1String("288")))
      s = SemZerosEsquerda(Trecho(s, 4, 12));
  }

  // Scale labels: "2", the product code, the weight or price, the check digit.
  if (s.startsWith(QLatin1Char('2')) && s.size() > 12) {
    bool ok = false;
    int w = config.TamanhoCodigoBalanca.trimmed().toInt(&ok);
    if (!ok) w = 5;
    QString campo;
    if (w == 4) campo = Trecho(s, 6, 12);
    else if (w == 5) campo = Trecho(s, 7, 12);
    else if (w == 6) campo = Trecho(s, 8, 12);
    if (!campo.isEmpty()) {
      if (!SoDigitos(campo)) {
        r.Falha = true;
        return r;
      }
      // With w = 5, 2001230015005 holds code 00123 and value 001500: a weight of 1.5, which
      // replaces any earlier quantity, or a price of 15.00.
      const double valor = campo.toDouble();
      if (config.ModeloCodBarrasBalanca.trimmed() == QLatin1String("2"))
        r.Quantidade = valor / 1000.0;
      else
        r.ValorTotal = valor / 100.0;
    }
    QString codigo = SemZerosEsquerda(Trecho(s, 2, w + 1));
    if (codigo == QLatin1String("0")) codigo = QStringLiteral("1");
    s = codigo;
    r.EtiquetaBalanca = true;
  }

  r.Termo = s;
  return r;
}

}  // namespace kv::sale
