/*
 * Turns stored text, numbers and dates into the forms shown on screen, and cleans typed text back
 * into plain values. The functions keep no changing state. Those that count or replace characters
 * convert UTF-8 to QString through Q and back through S, while those that look only for ASCII
 * characters work on the bytes directly. Number parsing and date patterns are left to formato_br.
 */
#include "core/formatacao.h"

#include <algorithm>

#include <QRegularExpression>
#include <QString>

#include "core/formato_br.h"

namespace kv::core {

namespace {

// The explicit size keeps text after an embedded NUL byte, which a conversion from a C string
// would cut off.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

// Sunday comes first because the index is dayOfWeek() % 7: Qt numbers Monday 1 to Sunday 7, and 7
// % 7 is 0.
const char* const kDiasSemana[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
const char* const kMeses[] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho",
                              "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};

}  // namespace

std::string FormatarDataHoraHoje(const QDateTime& when) {
  if (when.date() == QDate::currentDate()) return "Hoje às " + FormatDateTimeBR("hh:nn:ss", when);
  return FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", when);
}

std::string FormatarDataPorExtenso(const QDate& date) {
  // DateToStrBR gives empty text for an invalid date, so that is the result here; leaving early
  // also keeps month() - 1 from indexing before the table.
  if (!date.isValid()) return DateToStrBR(date);
  std::string year = std::to_string(date.year());
  while (year.size() < 4) year.insert(year.begin(), '0');
  std::string day = std::to_string(date.day());
  if (day.size() < 2) day.insert(day.begin(), '0');
  return std::string(kDiasSemana[date.dayOfWeek() % 7]) + ", " + day + " de " + kMeses[date.month() - 1] +
         " de " + year;
}

std::string LimparCpfCnpj(const std::string& text) {
  const QString t = Q(text).trimmed().toUpper();
  QString out;
  for (QChar c : t)
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) out += c;
  // The original text is returned, not the cleaned one, so a partly typed number keeps its
  // punctuation and blanks. "123.456.789-09" cleans to 11 characters and passes.
  if (out.size() != 11 && out.size() != 14) return text;
  return S(out);
}

std::string FormatarCpfCnpj(const std::string& text) {
  // Plain ASCII (a document as stored) is formatted without converting it: lists format one per row.
  if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    // These are the ASCII characters that QString::trimmed removes, so both branches trim alike.
    const auto espaco = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
    size_t de = 0, ate = text.size();
    while (de < ate && espaco(text[de])) ++de;
    while (ate > de && espaco(text[ate - 1])) --ate;
    if (de == ate) return {};
    std::string limpo;
    for (size_t i = de; i < ate; ++i) {
      char ch = text[i];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) limpo += ch;
    }
    // As LimparCpfCnpj: what is not 11 or 14 characters once cleaned stays as written (trimmed).
    const std::string c = limpo.size() == 11 || limpo.size() == 14 ? limpo : text.substr(de, ate - de);
    if (c.size() == 11) return c.substr(0, 3) + "." + c.substr(3, 3) + "." + c.substr(6, 3) + "-" + c.substr(9, 2);
    if (c.size() == 14)
      return c.substr(0, 2) + "." + c.substr(2, 3) + "." + c.substr(5, 3) + "/" + c.substr(8, 4) + "-" + c.substr(12, 2);
    return {};
  }
  // Text with any non-ASCII byte takes this slower path, where trimming and upper-casing follow
  // Unicode rules.
  if (Q(text).trimmed().isEmpty()) return {};
  const QString c = Q(LimparCpfCnpj(text)).trimmed();
  if (c.size() == 11)
    return S(c.mid(0, 3) + "." + c.mid(3, 3) + "." + c.mid(6, 3) + "-" + c.mid(9, 2));
  if (c.size() == 14)
    return S(c.mid(0, 2) + "." + c.mid(2, 3) + "." + c.mid(5, 3) + "/" + c.mid(8, 4) + "-" + c.mid(12, 2));
  return {};
}

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so none can be mistaken for a
// digit.
std::string ExtrairDigitos(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string ExtrairNumeros(const std::string& text) { return ExtrairDigitos(text); }

// Nothing is stripped except outer blanks, so the argument should already be digits only. mid()
// tolerates positions past the end: short input gives shorter groups, not an error.
std::string FormatarTelefone(const std::string& digits) {
  const QString t = Q(digits).trimmed();
  if (t.isEmpty()) return {};
  if (Q(digits).size() > 10)
    return S("(" + t.mid(0, 2) + ") " + t.mid(2, 1) + " " + t.mid(3, 4) + "-" + t.mid(7, 4));
  return S("(" + t.mid(0, 2) + ") " + t.mid(2, 4) + "-" + t.mid(6, 4));
}

std::string FormatarCep(const std::string& text) {
  const std::string d = ExtrairDigitos(text);
  // The early return also protects substr(5), which throws when the text has fewer than 5
  // characters.
  if (d.size() <= 4) return d;
  // Digits after the eighth are dropped, and with exactly five the last group is empty: "01310"
  // gives "01.310-".
  return d.substr(0, 2) + "." + d.substr(2, 3) + "-" + d.substr(5, std::min<std::size_t>(3, d.size() - 5));
}

std::string AplicarMascaraTelefone(const std::string& text) {
  std::string d = ExtrairDigitos(text);
  if (d.empty()) return {};
  bool leadingZero = false;
  // Only one zero is set aside, and the mask is chosen by what remains: "01187654321" leaves 10
  // digits and gives "0(11) 8765-4321".
  if (d[0] == '0') {
    d.erase(0, 1);
    leadingZero = true;
  }
  const char* mask = nullptr;
  switch (d.size()) {
    case 8: mask = "9999-9999"; break;
    case 9: mask = "9 9999-9999"; break;
    case 10: mask = "(99) 9999-9999"; break;
    case 11: mask = "(99) 9 9999-9999"; break;
    case 12: mask = "99(99)9999-9999"; break;
    case 13: mask = "99(99)9 9999-9999"; break;
    default: return text;
  }
  std::string out;
  std::size_t k = 0;
  // Each 9 in the mask consumes one digit. A mask must hold exactly as many 9s as its case number,
  // or d would be read past its end or digits would be lost.
  for (const char* m = mask; *m; ++m) out += *m == '9' ? d[k++] : *m;
  return leadingZero ? "0" + out : out;
}

double ConverterMoedaParaFloat(const std::string& text) {
  QString t = Q(text);
  t.remove(QStringLiteral("R$"));
  // A dot is taken as a thousands mark wherever it stands, so "1.234,56" becomes "1234,56" but
  // "12.5" becomes "125".
  t.remove(u'.');
  static const QRegularExpression ws(QStringLiteral("\\s"));
  t.remove(ws);
  return StrToFloatDefBR(S(t), 0.0);
}

std::string FormatarEntreParenteses(const std::string& text) {
  const QString t = Q(text).trimmed();
  if (t.isEmpty()) return {};
  return S(" (" + t + ")");
}

std::string FormatarNumeroVenda(const std::string& numero) {
  long long n = 0;
  // Only negative numbers are rewritten, which drops blanks and extra zeros (" -07 " gives "-7");
  // a positive one keeps its stored zeros.
  if (TryStrToInt64(numero, n) && n < 0) return std::to_string(n);
  return numero;
}

std::string FormatarNumeroCaixa(long long numero) {
  // Padding a negative number would put zeros before its sign: -1 would become "0000-1".
  return numero < 0 ? std::to_string(numero) : CompletarZerosEsquerdaInteiro(numero, 6);
}

std::string SubstituirCaracteresAcentuados(const std::string& text) {
  // The two strings are read by the same index, so a letter added to one needs its partner at the
  // same position in the other.
  static const QString from = QStringLiteral("áàãâäÁÀÃÂÄéèêÉÈÊíìÍÌóòöõôÓÒÖÕÔúùüÚÙÜçÇñÑ");
  static const QString to = QStringLiteral("aaaaaAAAAAeeeEEEiiIIoooooOOOOOuuuUUUcCnN");
  QString t = Q(text);
  for (auto& c : t) {
    const qsizetype i = from.indexOf(c);
    if (i >= 0) c = to[i];
  }
  return S(t);
}

std::string RemoverAcentos(const std::string& text) {
  static const QString from = QStringLiteral("áàâãäéèêëíìîïóòôõöúçÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÇ");
  static const QString to = QStringLiteral("aaaaaeeeeiiiioooooucAAAAAEEEEIIIIOOOOOUC");
  QString t = Q(text);
  for (auto& c : t) {
    const qsizetype i = from.indexOf(c);
    if (i >= 0) c = to[i];
  }
  return S(t);
}

std::string CompletarTexto(const std::string& text, int length, const std::string& mode,
                           const std::string& filler) {
  QString t = Q(text);
  if (length < 0) length = 0;
  // Cutting happens whatever the mode, even an unknown one.
  if (t.size() >= length) return S(t.left(length));
  const QString f = Q(filler);
  if (mode != "E" && mode != "D" && mode != "M") return text;
  const qsizetype missing = length - t.size();
  qsizetype count = t.size();
  for (qsizetype i = 0; i < missing; ++i, ++count) {
    // "M" adds on the left while the current count is odd, on the right while it is even: "ab"
    // filled to 5 with "-" goes "ab-", "-ab-", "-ab--". The filler is added once per missing
    // character, so only a one-character filler gives exactly the requested length.
    if (mode == "E" || (mode == "M" && count % 2 != 0)) t = f + t;
    else t += f;
  }
  return S(t);
}

std::string CompletarZerosEsquerda(const std::string& text, int length) {
  QString t = Q(text);
  while (t.size() < length) t.prepend(u'0');
  return S(t);
}

std::string CompletarZerosEsquerdaInteiro(long long value, int length) {
  return CompletarZerosEsquerda(std::to_string(value), length);
}

std::string RemoverZerosEsquerda(const std::string& text) {
  const auto p = text.find_first_not_of('0');
  // npos covers both empty text and text made only of zeros.
  return p == std::string::npos ? "0" : text.substr(p);
}

std::string ConverterInteiroParaTexto(long long value, const std::string& fallback) {
  try {
    return std::to_string(value);
  } catch (...) {
    return fallback;
  }
}

std::string RemoverCaracteresNulos(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\0') out += c;
  return out;
}

// Comparing with 0 also holds for negatives, where an odd value leaves -1.
bool EhPar(long long value) { return value % 2 == 0; }

}  // namespace kv::core
