/*
 * Keeps the keypad's value as one raw string and works out everything else from it when asked.
 * Abrir comes first: it stores the format that typing, display and confirmation switch on, and
 * reduces the control's text to a starting value. Digitar, Apagar and Limpar then change that
 * string, while Exibicao, Completo and TextoConfirmado read it without altering it, so mask
 * punctuation never enters the stored value. The keyboard check at the end is independent of the
 * model and remembers its device scan for the life of the process.
 */
#include "shell/teclado_model.h"

#include <QDate>
#include <algorithm>
#include <QFile>
#include <QRegularExpression>

namespace kv::shell {

namespace {
QString Digitos(const QString& s) {
  QString out;
  for (QChar c : s)
    if (c.isDigit()) out += c;
  return out;
}

// Fills the underscores from left to right and leaves the rest standing: "123" in "__.___-___"
// gives "12.3__-___". Digits beyond the last underscore are not shown, so callers must choose a
// pattern long enough.
QString AplicarMascara(const QString& pattern, const QString& digits) {
  QString out = pattern;
  int d = 0;
  for (int i = 0; i < out.size() && d < digits.size(); ++i)
    if (out[i] == QLatin1Char('_')) out[i] = digits[d++];
  return out;
}

// An empty string counts as all equal; the loop does not run, so s[0] is not read.
bool TodosIguais(const QString& s) {
  for (QChar c : s)
    if (c != s[0]) return false;
  return true;
}
}  // namespace

QString TTecModel::Titulo(TTecTypeFormat f) {
  switch (f) {
    case TTecTypeFormat::ttFloat: return QStringLiteral("VALOR REAL");
    case TTecTypeFormat::ttInteger: return QStringLiteral("VALOR INTEIRO");
    case TTecTypeFormat::ttCPF: return QStringLiteral("CPF");
    case TTecTypeFormat::ttCNPJ: return QStringLiteral("CNPJ");
    case TTecTypeFormat::ttCelular: return QStringLiteral("CELULAR");
    case TTecTypeFormat::ttTelefone: return QStringLiteral("TELEFONE");
    case TTecTypeFormat::ttData: return QStringLiteral("DATA");
    case TTecTypeFormat::ttCEP: return QStringLiteral("CEP");
  }
  return {};
}

QString TTecModel::TeclaExtra(TTecTypeFormat f) {
  switch (f) {
    case TTecTypeFormat::ttFloat: return QStringLiteral(",");
    case TTecTypeFormat::ttCNPJ:
    case TTecTypeFormat::ttCEP: return QStringLiteral("000");
    default: return QStringLiteral("00");
  }
}

int TTecModel::FonteValor(TTecTypeFormat f) {
  switch (f) {
    case TTecTypeFormat::ttCPF:
    case TTecTypeFormat::ttCNPJ: return 28;
    case TTecTypeFormat::ttData:
    case TTecTypeFormat::ttCEP: return 42;
    default: return 36;
  }
}

bool TTecModel::FormatoDocumento(TTecTypeFormat f) {
  return f != TTecTypeFormat::ttFloat && f != TTecTypeFormat::ttInteger;
}

// Accepts plain digits or dot groups of exactly three, so "1.234,50" reads as 1234.5 while "1.23"
// is refused. On failure *value keeps what it had, and a null pointer merely tests the text.
bool TTecModel::LerNumeroPtBr(const QString& text, double* value) {
  static const QRegularExpression re(QStringLiteral("^\\s*-?(\\d+|\\d{1,3}(\\.\\d{3})+)?(,\\d*)?\\s*$"));
  const QString t = text.trimmed();
  // Every part of the pattern is optional, so a lone "-" or "," matches it; the digit test refuses
  // those.
  if (t.isEmpty() || !re.match(t).hasMatch() || Digitos(t).isEmpty()) return false;
  QString c = t;
  // Grouping dots must go before the comma becomes a dot, or the decimal point would be removed
  // with them.
  c.remove(QLatin1Char('.'));
  c.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = c.toDouble(&ok);
  if (ok && value) *value = v;
  return ok;
}

// Drops currency and grouping, then puts the comma back by counting the characters after it: "R$
// 1.234,50" gives digits "123450", a tail of two, and so "1234,50".
QString TTecModel::ValorInicial(const QString& controlText) {
  const QString digits = Digitos(controlText);
  QString start;
  const int comma = controlText.lastIndexOf(QLatin1Char(','));
  if (comma < 0) {
    start = digits;
  } else {
    const int n = std::min<int>(controlText.size() - comma - 1, digits.size());
    const QString tail = digits.right(n);
    // An empty tail also counts as zeros, so "12," starts as "12" without a dangling comma.
    const bool zeros = std::all_of(tail.begin(), tail.end(), [](QChar c) { return c == QLatin1Char('0'); });
    start = zeros ? digits.left(digits.size() - n) : digits.left(digits.size() - n) + QLatin1Char(',') + tail;
  }
  double v = 0;
  if (!LerNumeroPtBr(start, &v) || v == 0) return {};
  return start;
}

// Each check digit is the weighted sum times 10, modulo 11, with 10 written as 0. For 12345678909
// the first nine digits, weighted 10 down to 2, sum to 210; 2100 % 11 is 10, hence 0. The next
// pass, weighted 11 down to 2, sums to 255; 2550 % 11 is 9.
bool TTecModel::CpfValido(const QString& d) {
  // Repeated digits such as 11111111111 satisfy the check arithmetic, so they need their own
  // refusal.
  if (d.size() != 11 || Digitos(d) != d || TodosIguais(d)) return false;
  for (int pos : {9, 10}) {
    int sum = 0;
    for (int i = 0; i < pos; ++i) sum += d[i].digitValue() * (pos + 1 - i);
    int dv = (sum * 10) % 11;
    if (dv == 10) dv = 0;
    if (dv != d[pos].digitValue()) return false;
  }
  return true;
}

// The second check digit covers the first as well, hence thirteen weights. For 11222333000181 the
// first sum is 102, remainder 3, digit 8; the second is 120, remainder 10, digit 1.
bool TTecModel::CnpjValido(const QString& d) {
  if (d.size() != 14 || Digitos(d) != d || TodosIguais(d)) return false;
  static const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  auto dv = [&](int len, const int* w) {
    int sum = 0;
    for (int i = 0; i < len; ++i) sum += d[i].digitValue() * w[i];
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
  };
  return dv(12, w1) == d[12].digitValue() && dv(13, w2) == d[13].digitValue();
}

// The format is stored before the value is built because MaxDigitos reads it, and FTexto is
// cleared so that an earlier opening on letters does not affect this one. The decimal count is
// only kept here; it does not limit typing.
void TTecModel::Abrir(TTecTypeFormat format, const QString& controlText, int casasDecimais) {
  FFormat = format;
  FOriginal = controlText;
  FCasasDecimais = casasDecimais;
  FTexto = false;
  switch (format) {
    case TTecTypeFormat::ttFloat:
      if (TemLetras(controlText)) {
        // A document with letters (an alphanumeric CNPJ): its digits alone would be another document,
        // written back by a tap on "Confirmar". The value starts from its letters and digits instead.
        FTexto = true;
        FValue.clear();
        for (QChar c : controlText)
          if (c.isLetterOrNumber()) FValue += c;
        // TextoConfirmado compares against this snapshot to tell whether the value changed; typing
        // back the same characters counts as unchanged.
        FInicio = FValue;
        break;
      }
      FValue = ValorInicial(controlText);
      break;
    case TTecTypeFormat::ttInteger: {
      const QString d = Digitos(controlText);
      // Zero opens as empty so that the first key does not follow a leading zero: "0" and then 7
      // gives "7".
      FValue = (d.isEmpty() || d.toLongLong() == 0) ? QString() : d;
      break;
    }
    default: FValue = Digitos(controlText).left(MaxDigitos()); break;
  }
}

bool TTecModel::TemLetras(const QString& controlText) {
  QString t = controlText;
  t.remove(QStringLiteral("R$"));  // an amount shown with its currency is still a number
  return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); });
}

int TTecModel::MaxDigitos() const {
  switch (FFormat) {
    // Fault mended: a digit past these patterns would not show, yet would be written to the control; the
    // telephone and the date show extra digits as typed, so they take them like every other format.
    case TTecTypeFormat::ttCPF: return 11;
    case TTecTypeFormat::ttCNPJ: return 14;
    case TTecTypeFormat::ttCelular: return 11;
    case TTecTypeFormat::ttCEP: return 8;
    default: return 30;
  }
}

// Stops at the first character it cannot take and keeps those before it. With seven CEP digits
// entered, the key "000" adds one zero and reaches the limit of eight.
void TTecModel::Digitar(const QString& keyText) {
  if (FFormat == TTecTypeFormat::ttFloat) {
    // Every key is appended as typed: a document of any length stays whole and a third decimal or a
    // second comma is kept. Whether the value fits where it goes is checked where it is read or stored.
    for (QChar c : keyText) {
      if (c != QLatin1Char(',') && !c.isDigit()) break;
      FValue += c;
    }
    return;
  }
  for (QChar c : keyText) {
    if (!c.isDigit() || FValue.size() >= MaxDigitos()) break;
    FValue += c;
  }
}

// Removes a character of the raw value, not of the display: a CEP shown as "12.34_-___" becomes
// "12.3__-___".
void TTecModel::Apagar() {
  if (!FValue.isEmpty()) FValue.chop(1);
}

// FTexto and FInicio stay set, so a lettered document that is cleared confirms as "0".
void TTecModel::Limpar() { FValue.clear(); }

QString TTecModel::Exibicao() const {
  switch (FFormat) {
    case TTecTypeFormat::ttFloat:
    case TTecTypeFormat::ttInteger: return FValue;
    case TTecTypeFormat::ttCPF: return AplicarMascara(QStringLiteral("___.___.___-__"), FValue);
    case TTecTypeFormat::ttCNPJ: return AplicarMascara(QStringLiteral("__.___.___/____-__"), FValue);
    case TTecTypeFormat::ttCelular:
      // The fifth underscore before the dash appears only at the eleventh digit, so the grouping
      // shifts at that key.
      return AplicarMascara(FValue.size() >= 11 ? QStringLiteral("(__) _____-____") : QStringLiteral("(__) ____-____"),
                            FValue);
    case TTecTypeFormat::ttTelefone:
      return FValue.size() > 10 ? FValue : AplicarMascara(QStringLiteral("(__) ____-____"), FValue);
    case TTecTypeFormat::ttData:
      // The year widens at the seventh digit: "010120" shows as 01/01/20 and "0101202" as
      // 01/01/202_.
      if (FValue.size() <= 6) return AplicarMascara(QStringLiteral("__/__/__"), FValue);
      if (FValue.size() <= 8) return AplicarMascara(QStringLiteral("__/__/____"), FValue);
      return FValue;
    case TTecTypeFormat::ttCEP: return AplicarMascara(QStringLiteral("__.___-___"), FValue);
  }
  return FValue;
}

bool TTecModel::Completo() const {
  switch (FFormat) {
    case TTecTypeFormat::ttCPF: return CpfValido(FValue);
    case TTecTypeFormat::ttCNPJ: return CnpjValido(FValue);
    case TTecTypeFormat::ttCelular: return FValue.size() == 10 || FValue.size() == 11;
    case TTecTypeFormat::ttTelefone: return FValue.size() == 10;
    case TTecTypeFormat::ttCEP: return FValue.size() == 8;
    case TTecTypeFormat::ttData: {
      // The length is settled first so that day, month and year are whole fields. Two-digit years
      // fall in 2000-2099: "290224" passes as a leap day and "290223" fails.
      if (FValue.size() != 6 && FValue.size() != 8) return false;
      const int day = FValue.mid(0, 2).toInt(), month = FValue.mid(2, 2).toInt();
      int year = FValue.mid(4).toInt();
      if (FValue.size() == 6) year += 2000;
      return QDate(year, month, day).isValid();
    }
    default: return true;
  }
}

// A complete document is written with its punctuation and an incomplete one as bare digits, so
// underscores never reach the control: CEP "12345678" gives "12.345-678", "1234" stays "1234".
QString TTecModel::TextoConfirmado() const {
  switch (FFormat) {
    case TTecTypeFormat::ttFloat: {
      if (FTexto) {
        if (FValue.isEmpty()) return QStringLiteral("0");
        return FValue == FInicio ? FOriginal : FValue;  // untouched: the document as it was shown
      }
      double v = 0;
      // The number is parsed only as a test; the typed text is returned, so "15,50" keeps its last
      // zero and "1,2,3" becomes "0".
      if (!LerNumeroPtBr(FValue, &v) || v == 0) return QStringLiteral("0");
      return FValue;
    }
    case TTecTypeFormat::ttInteger: return FValue.isEmpty() ? QStringLiteral("0") : FValue;
    default: return Completo() ? Exibicao() : FValue;
  }
}

bool ExisteTecladoFisico() {
  const QByteArray forcado = qgetenv("KORVESSA_TECLADO_FISICO").trimmed().toUpper();
  if (forcado == "S") return true;
  if (forcado == "N") return false;
  static const bool existe = [] {
    // /proc/bus/input/devices: one block per device; "H: Handlers=... kbd ..." and "B: EV=<hex>" with
    // the auto-repeat bit (EV_REP, 0x14) set for keyboards.
    QFile f(QStringLiteral("/proc/bus/input/devices"));
    if (!f.open(QIODevice::ReadOnly)) return true;  // unknown: as a desktop
    bool kbd = false, repete = false;
    for (const QByteArray& bruta : f.readAll().split('\n')) {
      const QByteArray l = bruta.trimmed();
      // A blank line ends a device's block. Both flags must come from the same device, so they are
      // reset here.
      if (l.isEmpty()) {
        if (kbd && repete) return true;
        kbd = repete = false;
      } else if (l.startsWith("H: Handlers=")) {
        // The first handler is glued to the equals sign ("Handlers=kbd"), so splitting on spaces
        // finds "kbd" only in later positions.
        kbd = l.split(' ').contains("kbd") || l.contains("=kbd");
      } else if (l.startsWith("B: EV=")) {
        bool ok = false;
        // The mask is hexadecimal: 120013 has bit 20 (0x100000) set and counts, while 3 does not.
        const qulonglong ev = l.mid(6).toULongLong(&ok, 16);
        repete = ok && (ev & (1ull << 0x14));
      }
    }
    // Decides the last block when the text ends without a blank line.
    return kbd && repete;
  }();
  return existe;
}

}  // namespace kv::shell
