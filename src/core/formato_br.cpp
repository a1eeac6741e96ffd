/*
 * Formats and parses numbers, dates and times in the Brazilian notation without consulting the
 * system locale. FormatFloat splits its pattern into sections, parses each one used, and renders
 * the value from decimal digit strings, so rounding is done on digits and not on the binary
 * double. The date writers build on the pattern interpreter FormatDateTimeBR. The TryStr parsers
 * trim first, return false on bad input, and write to their output argument only on success.
 */
#include "core/formato_br.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kv::core {

namespace {

// Strips control characters as well as blanks. The unsigned cast matters: where char is signed,
// UTF-8 bytes would be negative and count as blank.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The value to 15 significant digits, as integer and fraction digit strings (no sign).
void FifteenDigits(double magnitude, std::string& integer, std::string& fraction) {
  char buf[64];
  // Scientific form with 14 decimals gives one digit before the point and 14 after, 15 in all:
  // 1234.5 becomes "1.23450000000000e+03".
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  std::string text(buf, res.ptr);
  const auto e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  if (exponent >= 0) {
    // The exponent is one less than the number of integer digits: exponent 3 puts the first 4
    // digits, "1234", in the integer part.
    const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
      // Beyond 15 digits the value is filled with zeros instead of showing binary noise.
      integer = digits + std::string(intLen - digits.size(), '0');
      fraction.clear();
    } else {
      integer = digits.substr(0, intLen);
      fraction = digits.substr(intLen);
    }
  } else {
    integer = "0";
    // 0.05 has exponent -2, so one zero goes in front of its digits and the fraction starts "05".
    fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
}

// Rounds the decimal digits to `places` fraction digits, half away from zero.
void RoundDigits(std::string& integer, std::string& fraction, std::size_t places) {
  if (fraction.size() <= places) {
    fraction.resize(places, '0');
    return;
  }
  // One digit is enough to decide, because the value was already rounded to 15 digits. 1.005 is
  // stored slightly below that, yet arrives here as "1" and "00500...", so two places give 1.01.
  const bool up = fraction[places] >= '5';
  fraction.resize(places);
  if (!up) return;
  // The carry runs leftwards through the nines. 9.96 to one place turns the fraction "9" into "0",
  // then the integer "9" into "0", and the insertion at the end makes it "10".
  for (std::size_t i = fraction.size(); i-- > 0;) {
    if (fraction[i] != '9') {
      ++fraction[i];
      return;
    }
    fraction[i] = '0';
  }
  for (std::size_t i = integer.size(); i-- > 0;) {
    if (integer[i] != '9') {
      ++integer[i];
      return;
    }
    integer[i] = '0';
  }
  integer.insert(integer.begin(), '1');
}

// One parsed section of a number pattern: the literals around the digits and the limits on how
// many digits are written.
struct NumberSection {
  std::string prefix, suffix;
  int intMin = 0;     // integer digits always written
  int fracMin = 0;    // fraction digits always written
  int fracMax = 0;    // fraction digits at most
  bool thousands = false;
  // False for a section of literals only, such as a plain word for zero; the zero and negative
  // sections then print without a number.
  bool hasDigits = false;
};

// Cuts the pattern at semicolons outside quotes. The quotes stay in the pieces because
// ParseSection needs them to recognise literals. At least one section is returned, so sections[0]
// exists.
std::vector<std::string> SplitSections(const std::string& pattern) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : pattern) {
    if (quote) {
      if (c == quote) quote = 0;
      out.back() += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out.back() += c;
    } else if (c == ';') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Reads one section from left to right. "R$ ###,###,###,##0.00" gives the prefix "R$ ", thousands
// on, intMin 1, and fracMin and fracMax 2.
NumberSection ParseSection(const std::string& s) {
  NumberSection sec;
  enum { Prefix, Digits, Suffix } stage = Prefix;
  bool inFraction = false;
  bool seenZero = false;
  char quote = 0;
  std::string pendingLiteral;  // literals met inside the digits; kept only if no digit follows
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      else (stage == Prefix ? sec.prefix : pendingLiteral) += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    const bool placeholder = c == '0' || c == '#' || c == '.' || c == ',';
    if (!placeholder) {
      (stage == Prefix ? sec.prefix : pendingLiteral) += c;
      continue;
    }
    if (stage == Prefix) stage = Digits;
    pendingLiteral.clear();
    sec.hasDigits = true;
    if (c == '.') {
      inFraction = true;
    } else if (c == ',') {
      if (!inFraction) sec.thousands = true;
    } else if (!inFraction) {
      if (c == '0') seenZero = true;
      // From the first 0 on, every integer placeholder counts, even a #: "0##" writes at least
      // three digits.
      if (seenZero) ++sec.intMin;
    } else {
      ++sec.fracMax;
      // The last 0 sets the minimum, so "0.0##" writes one to three fraction digits.
      if (c == '0') sec.fracMin = sec.fracMax;
    }
  }
  sec.suffix = pendingLiteral;
  return sec;
}

std::string GroupThousands(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A dot goes in wherever the number of digits still to write is a multiple of three: "1234567"
    // gives "1.234.567".
    if (i > 0 && (n - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

std::string FormatMagnitude(const NumberSection& sec, double magnitude, bool& isZero) {
  std::string integer, fraction;
  FifteenDigits(magnitude, integer, fraction);
  RoundDigits(integer, fraction, static_cast<std::size_t>(sec.fracMax));
  // Zeros beyond the required minimum are removed, so "0.0##" writes 1.5 as "1,5".
  while (static_cast<int>(fraction.size()) > sec.fracMin && !fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  std::size_t firstNonZero = integer.find_first_not_of('0');
  // The integer part may end up empty: 0.5 under "#.0" is written ",5".
  integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
  // Zero is judged after rounding, so 0.001 with two places counts as zero.
  isZero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
  // Padding comes before grouping so that the added zeros are grouped too.
  if (static_cast<int>(integer.size()) < sec.intMin)
    integer.insert(0, static_cast<std::size_t>(sec.intMin) - integer.size(), '0');
  std::string out = sec.thousands ? GroupThousands(integer) : integer;
  if (!fraction.empty()) out += "," + fraction;
  return out;
}

}  // namespace

std::string FloatToStrBR(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Negative zero compares equal to 0 as well, so it never prints as "-0".
  if (value == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string text(buf, res.ptr);
  std::string out;
  const auto e = text.find('e');
  for (std::size_t i = 0; i < (e == std::string::npos ? text.size() : e); ++i)
    out += text[i] == '.' ? ',' : text[i];
  // atoi drops the plus sign and leading zeros of the exponent: "1e+20" becomes "1E20" and "1e-05"
  // becomes "1E-5".
  if (e != std::string::npos) out += "E" + std::to_string(std::atoi(text.c_str() + e + 1));
  return out;
}

std::string FormatFloat(const std::string& pattern, double value) {
  if (pattern.empty() || !std::isfinite(value)) return FloatToStrBR(value);
  const auto sections = SplitSections(pattern);
  const NumberSection positive = ParseSection(sections[0]);
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);

  bool isZero = false;
  std::string body = FormatMagnitude(positive, magnitude, isZero);
  // Tested before the negative section, so -0.001 under a two-place pattern with three sections
  // uses the zero section. A missing or empty section falls back to the first.
  if (isZero && sections.size() >= 3 && !sections[2].empty()) {
    NumberSection zero = ParseSection(sections[2]);
    bool z = false;
    return zero.prefix + (zero.hasDigits ? FormatMagnitude(zero, 0.0, z) : "") + zero.suffix;
  }
  if (negative && sections.size() >= 2 && !sections[1].empty()) {
    NumberSection neg = ParseSection(sections[1]);
    bool z = false;
    // No minus is added here; the section's own literals must show the sign. "0.00;(0.00)" writes
    // -5 as "(5,00)".
    return neg.prefix + (neg.hasDigits ? FormatMagnitude(neg, magnitude, z) : "") + neg.suffix;
  }
  // The minus stands before the prefix (-5 as money is "-R$ 5,00") and is left out when the value
  // rounds to zero.
  return std::string(negative && !isZero ? "-" : "") + positive.prefix + body + positive.suffix;
}

std::string FormatarMoedaBR(double value) { return FormatFloat("R$ ###,###,###,##0.00", value); }

bool TryStrToInt64(const std::string& text, long long& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars does not accept a leading plus, so it is skipped by hand.
  if (*b == '+') ++b;
  long long v = 0;
  auto res = std::from_chars(b, e, v);
  // Rejects overflow and trailing characters alike: "12a" fails instead of giving 12.
  if (res.ec != std::errc() || res.ptr != e) return false;
  out = v;
  return true;
}

bool TryStrToInt(const std::string& text, int& out) {
  long long v = 0;
  // The range is checked in 64 bits, before the narrowing cast could change the value.
  if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Day 0 of the serial day numbers that DateTimeToDouble and DoubleToDateTime exchange.
QDate DataZero() { return QDate(1899, 12, 30); }
QDateTime DataHoraZero() { return QDateTime(DataZero(), QTime(0, 0)); }

namespace {

const char* const kDiasCurtos[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
const char* const kDiasLongos[] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira",
                                   "quinta-feira", "sexta-feira", "sábado"};
const char* const kMesesCurtos[] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                    "jul", "ago", "set", "out", "nov", "dez"};
const char* const kMesesLongos[] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho",
                                    "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};

std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

// Walks the pattern one run of equal letters at a time, in either case; the length of the run
// picks the form. Quoted text and unknown characters are copied. The month names index with
// month() - 1, so "mmm" and "mmmm" need a valid date.
std::string FormatDateTimeBR(const std::string& pattern, const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time().isValid() ? value.time() : QTime(0, 0);
  std::string out;
  bool afterHour = false;
  std::size_t i = 0;
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < pattern.size() && (pattern[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < pattern.size()) {
    const char raw = pattern[i];
    const char c = static_cast<char>(raw | 0x20);
    if (raw == '\'' || raw == '"') {
      const std::size_t end = pattern.find(raw, i + 1);
      // An unclosed quote takes the rest of the pattern as literal text.
      out += pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? pattern.size() : end + 1;
      continue;
    }
    std::size_t n;
    switch (c) {
      case 'd':
        n = run('d');
        if (n == 1) out += std::to_string(d.day());
        else if (n == 2) out += Pad(d.day(), 2);
        else if (n == 3) out += kDiasCurtos[d.dayOfWeek() % 7];
        else out += kDiasLongos[d.dayOfWeek() % 7];
        i += n;
        afterHour = false;
        continue;
      case 'm':
        n = run('m');
        // After an hour, "m" or "mm" means minutes. The flag survives separators but is cleared by
        // the next date, minute or second field, so in "hh:mm dd/mm" the first "mm" is minutes and
        // the second the month.
        if (afterHour && n <= 2) {
          out += n == 1 ? std::to_string(t.minute()) : Pad(t.minute(), 2);
        } else if (n == 1) out += std::to_string(d.month());
        else if (n == 2) out += Pad(d.month(), 2);
        else if (n == 3) out += kMesesCurtos[d.month() - 1];
        else out += kMesesLongos[d.month() - 1];
        i += n;
        afterHour = false;
        continue;
      case 'y':
        n = run('y');
        out += n <= 2 ? Pad(d.year() % 100, 2) : Pad(d.year(), 4);
        i += n;
        afterHour = false;
        continue;
      case 'h':
        n = run('h');
        out += n == 1 ? std::to_string(t.hour()) : Pad(t.hour(), 2);
        i += n;
        afterHour = true;
        continue;
      case 'n':
        n = run('n');
        out += n == 1 ? std::to_string(t.minute()) : Pad(t.minute(), 2);
        i += n;
        afterHour = false;
        continue;
      case 's':
        n = run('s');
        out += n == 1 ? std::to_string(t.second()) : Pad(t.second(), 2);
        i += n;
        afterHour = false;
        continue;
      case 'z':
        n = run('z');
        out += n >= 3 ? Pad(t.msec(), 3) : std::to_string(t.msec());
        i += n;
        continue;
      default:
        out += raw;
        ++i;
    }
  }
  return out;
}

std::string DateToStrBR(const QDate& d) {
  if (!d.isValid()) return {};
  return FormatDateTimeBR("dd/mm/yyyy", QDateTime(d, QTime(0, 0)));
}

std::string TimeToStrBR(const QTime& t) {
  return FormatDateTimeBR("hh:nn:ss", QDateTime(DataZero(), t));
}

std::string DateTimeToStrBR(const QDateTime& dt) {
  if (!dt.isValid()) return {};
  const QTime t = dt.time();
  // At exactly midnight only the date is written, so a moment at 00:00:00 looks the same as a date
  // without time.
  if (t == QTime(0, 0)) return DateToStrBR(dt.date());
  return FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", dt);
}

namespace {

// Splits "a<sep>b<sep>c" into decimal numbers; false on anything else.
bool SplitNumbers(const std::string& s, char sep, std::vector<int>& parts) {
  parts.clear();
  std::string cur;
  // The loop runs one step past the end so that the last part is closed by the same branch as the
  // others.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      // Empty parts fail, as in "1//2", and the limit of four digits keeps atoi within range.
      if (cur.empty() || cur.size() > 4) return false;
      parts.push_back(std::atoi(cur.c_str()));
      cur.clear();
    } else if (s[i] >= '0' && s[i] <= '9') {
      cur += s[i];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TryStrToDateBR(const std::string& text, QDate& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  std::vector<int> p;
  for (char sep : {'/', '-', '.'}) {
    if (t.find(sep) == std::string::npos || !SplitNumbers(t, sep, p)) continue;
    QDate d;
    // A first dash at index 4 means the year leads: "2025-03-05" is ISO, "05-03-2025" is day
    // first.
    if (p.size() == 3 && sep == '-' && t.find('-') == 4) {
      d = QDate(p[0], p[1], p[2]);  // ISO year-month-day
    } else if (p.size() == 3) {
      int year = p[2];
      const std::size_t yearLen = t.size() - t.rfind(sep) - 1;
      // The century depends on the digits typed, not on the value: "05/03/25" is 2025 and
      // "05/03/50" is 1950, while "05/03/0025" stays in year 25.
      if (yearLen <= 2) year += year < 50 ? 2000 : 1900;
      d = QDate(year, p[1], p[0]);
    } else if (p.size() == 2) {
      // Day and month alone take the current year.
      d = QDate(QDate::currentDate().year(), p[1], p[0]);
    }
    if (d.isValid()) {
      out = d;
      return true;
    }
    // An impossible date such as 31/02/2025 fails here.
    return false;
  }
  return false;
}

bool TryStrToTimeBR(const std::string& text, QTime& out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  int msec = 0;
  const auto dot = t.find('.');
  if (dot != std::string::npos) {
    std::string z = t.substr(dot + 1);
    // Time-zone suffixes of ISO texts are ignored; the time is taken as local.
    const auto tz = z.find_first_not_of("0123456789");
    if (tz != std::string::npos) z.resize(tz);
    if (z.empty()) return false;
    while (z.size() < 3) z += '0';
    // The fraction is padded and then cut to three digits: ".5" is 500 ms and ".1234" is 123 ms.
    msec = std::atoi(z.substr(0, 3).c_str());
    t.resize(dot);
  } else {
    const auto tz = t.find_first_of("Z+", 0);
    if (tz != std::string::npos) t.resize(tz);
  }
  std::vector<int> p;
  if (!SplitNumbers(t, ':', p) || p.size() < 2 || p.size() > 3) return false;
  QTime r(p[0], p[1], p.size() == 3 ? p[2] : 0, msec);
  if (!r.isValid()) return false;
  out = r;
  return true;
}

bool TryStrToDateTimeBR(const std::string& text, QDateTime& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  std::size_t split = t.find(' ');
  // Without a blank, an ISO "T" at index 10 separates date and time; the size test keeps both
  // index reads in range.
  if (split == std::string::npos && t.size() > 10 && t[4] == '-' && (t[10] == 'T' || t[10] == 't')) split = 10;
  QDate d;
  if (split == std::string::npos) {
    if (!TryStrToDateBR(t, d)) return false;
    out = QDateTime(d, QTime(0, 0));
    return true;
  }
  QTime tm;
  // The time part is trimmed again by its parser, so several blanks between the two are accepted.
  if (!TryStrToDateBR(t.substr(0, split), d) || !TryStrToTimeBR(t.substr(split + 1), tm)) return false;
  out = QDateTime(d, tm);
  return true;
}

double DateTimeToDouble(const QDateTime& dt) {
  if (!dt.isValid()) return 0;
  const double days = static_cast<double>(DataZero().daysTo(dt.date()));
  const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
  // Before day zero the time is subtracted, so the fraction keeps its size: 29/12/1899 06:00 is
  // -1.25, not -0.75.
  return days >= 0 ? days + frac : days - frac;
}

QDateTime DoubleToDateTime(double days) {
  // The reverse of DateTimeToDouble: trunc cuts towards zero and fabs restores the time, so -1.25
  // gives day -1 and 06:00.
  const double whole = std::trunc(days);
  const double frac = std::fabs(days - whole);
  const QDate d = DataZero().addDays(static_cast<qint64>(whole));
  // Rounding can reach 86400000 ms, which is no valid QTime; the remainder turns it into 0.
  return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(frac * 86400000.0)) % 86400000));
}

}  // namespace kv::core
