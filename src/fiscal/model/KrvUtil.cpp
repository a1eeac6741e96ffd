/*
 * Converts the values of a fiscal document between their in-memory form and text: date-times, UTC
 * offsets, numbers, character sets, XML text, SHA-1 and Base64. A date-time is a double counting
 * days from 1899-12-30, with the clock time as its fraction. Formatting and splitting go through
 * DecodeDateTime, building goes through the range checks of EncodeDate and EncodeTime. Character
 * work decodes UTF-8 to code points first, while case changes and trimming act on ASCII bytes
 * only. Depending on the function, bad input raises EConvertError, returns false, or gives a
 * default. The functions share only constant tables.
 */
#include "fiscal/model/KrvUtil.h"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>

namespace kv::fiscal {

// ---------------------------------------------------------------------------------------- Currency

Currency::Currency(double v) {
  // NaN and the infinities have no int64_t value, and casting them would be undefined behaviour,
  // so they become zero here.
  if (!std::isfinite(v)) {
    raw_ = 0;
    return;
  }
  // raw_ counts ten-thousandths. Exact halves go to the even neighbour: 0.03125 gives 312.5 and is
  // stored as 312, while 0.09375 gives 937.5 and is stored as 938.
  raw_ = static_cast<int64_t>(std::nearbyint(v * 10000.0));  // default rounding mode: ties to even
}

// -------------------------------------------------------------------------------------- date-times

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so that a leap day falls last in
  // its year and the month formula below needs no leap case.
  y -= m <= 2;
  // The 399 makes the division round down for negative years too, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080. 4 * 146097 + 135080
  // is 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, on the same years that begin in March. Day 0 gives era 4, yoe 369,
// doy 306 and mp 10, which is day 1, month 1, and the year 1969 moved on to 1970.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days gone by, so that dividing by 365 does not spill into
  // the next year on the last day of a leap cycle.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569;  // days from 1899-12-30 to 1970-01-01

// The month must already be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int y, int m) {
  static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return dm[m - 1];
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // The order matters: the month is proved valid before DaysInMonth uses it as an index. On false,
  // out is left untouched.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  // A whole number, meaning midnight. 2000-01-01 is 10957 days after 1970-01-01, so it becomes
  // 36526.
  out = static_cast<double>(DaysFromCivil(year, month, day) + kEpochOffset);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Data inválida");
  return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int ms) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || ms < 0 || ms > 999)
    throw EConvertError("Hora inválida");
  // The result is a fraction of a day from 0 up to, but not including, 1, so adding it to a date
  // never changes the day: 18:00 gives 0.75.
  return (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + ms) / 86400000.0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec) {
  return EncodeDate(year, month, day) + EncodeTime(hour, min, sec);
}

TDateTimeParts DecodeDateTime(TDateTime dt) {
  TDateTimeParts p;
  // A NaN or infinite date-time returns the parts as TDateTimeParts initialises them.
  if (!std::isfinite(dt)) return p;
  // Rounding to whole milliseconds comes before the split, so a value a hair under midnight
  // carries into the next day as a whole instead of showing a wrong second, minute or hour.
  int64_t totalMs = static_cast<int64_t>(std::llround(dt * 86400000.0));
  int64_t days = totalMs / 86400000;
  int64_t msOfDay = totalMs % 86400000;
  // C++ division truncates towards zero, so the remainder may be negative. For -0.25 the quotient
  // is 0 and the remainder -21600000; the correction gives day -1 and 64800000, which is
  // 1899-12-29 at 18:00.
  if (msOfDay < 0) {  // before 1899-12-30: the fraction still counts forwards from midnight
    msOfDay += 86400000;
    days -= 1;
  }
  CivilFromDays(days - kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(msOfDay / 3600000);
  p.min = static_cast<int>(msOfDay / 60000 % 60);
  p.sec = static_cast<int>(msOfDay / 1000 % 60);
  p.ms = static_cast<int>(msOfDay % 1000);
  return p;
}

// The small margin, under a tenth of a millisecond, keeps a whole day that floating-point
// arithmetic left slightly low from falling to the day before.
TDateTime DateOf(TDateTime dt) { return std::floor(dt + 1e-9); }
TDateTime TimeOf(TDateTime dt) {
  auto p = DecodeDateTime(dt);
  return EncodeTime(p.hour, p.min, p.sec, p.ms);
}

// No time zone is applied in either direction: UTC seconds give a UTC date-time, and a local
// date-time would give seconds that are off by its offset.
TDateTime UnixToDateTime(int64_t secs) { return static_cast<double>(secs) / 86400.0 + kEpochOffset; }
int64_t DateTimeToUnix(TDateTime dt) { return std::llround((dt - kEpochOffset) * 86400.0); }

TDateTime NowLocal() {
  // The clock is read once, so the milliseconds belong to the same second as the calendar fields.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  time_t t = ts.tv_sec;
  // The reentrant form writes to our own tm, not to the buffer that localtime shares between
  // threads.
  localtime_r(&t, &lt);
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

// Patterns are lower case, and minutes are "nn" because "mm" is always the month. Whatever matches
// no code is copied as it stands, so "dd/mm/yy" turns 5 March 2024 into "05/03/24".
std::string FormatDateTime(std::string_view pat, TDateTime dt) {
  auto p = DecodeDateTime(dt);
  std::string out;
  auto two = [&](int v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
  };
  for (size_t i = 0; i < pat.size();) {
    auto rest = pat.substr(i);
    // Must be tested before "yy", which would otherwise match the first half and print the
    // two-digit year twice.
    if (rest.starts_with("yyyy")) {
      out += IntToStrZero(p.year, 4);
      i += 4;
    } else if (rest.starts_with("yy")) {
      two(p.year % 100);
      i += 2;
    } else if (rest.starts_with("mm")) {
      two(p.month);
      i += 2;
    } else if (rest.starts_with("dd")) {
      two(p.day);
      i += 2;
    } else if (rest.starts_with("hh")) {
      two(p.hour);
      i += 2;
    } else if (rest.starts_with("nn")) {
      two(p.min);
      i += 2;
    } else if (rest.starts_with("ss")) {
      two(p.sec);
      i += 2;
    } else {
      out += pat[i++];
    }
  }
  return out;
}

namespace {

// Accepts digits alone: a sign, a blank or an empty piece raises EConvertError. Callers therefore
// trim first wherever blanks are allowed.
int ReqInt(std::string_view s) {
  if (s.empty()) throw EConvertError("'' não é um número válido");
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw EConvertError("'" + std::string(s) + "' não é um número válido");
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

// The pattern only tells the order of year, month and day; the separators are found in the text
// itself. Blank text gives 0, and text that cannot be read raises EConvertError.
TDateTime StringToDateTime(std::string_view text, std::string_view pattern) {
  std::string s = UpperCase(Trim(text));
  if (s.empty()) return 0;
  // Split the date from the clock time at "T", or else at the first blank.
  std::string datePart = s, timePart;
  // The text is already in upper case, so a small "t" separates as well.
  // "2024-03-05T10:20:30-03:00" splits into "2024-03-05" and "10:20:30-03:00".
  size_t t = s.find('T');
  if (t == std::string::npos) t = s.find(' ');
  if (t != std::string::npos) {
    datePart = s.substr(0, t);
    timePart = Trim(s.substr(t + 1));
  }
  const bool yearFirst = UpperCase(pattern).starts_with("YYYY");
  const bool monthFirst = UpperCase(pattern).starts_with("MM");
  int y = 0, m = 0, d = 0;
  if (datePart.find_first_of("-/") == std::string::npos) {
    // Without separators only year-first text can be read: eight digits are a full date, and six
    // are a year and month, taken as the first day of that month.
    if (yearFirst && datePart.size() == 8) {
      y = ReqInt(datePart.substr(0, 4));
      m = ReqInt(datePart.substr(4, 2));
      d = ReqInt(datePart.substr(6, 2));
    } else if (yearFirst && datePart.size() == 6) {
      y = ReqInt(datePart.substr(0, 4));
      m = ReqInt(datePart.substr(4, 2));
      d = 1;
    } else {
      throw EConvertError("'" + std::string(text) + "' não é uma data válida");
    }
  } else {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : datePart) {
      if (c == '-' || c == '/') {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    parts.push_back(cur);
    if (parts.size() != 3) throw EConvertError("'" + std::string(text) + "' não é uma data válida");
    std::string sy, sm, sd;
    if (yearFirst) {
      sy = parts[0], sm = parts[1], sd = parts[2];
    } else if (monthFirst) {
      sm = parts[0], sd = parts[1], sy = parts[2];
    } else {
      sd = parts[0], sm = parts[1], sy = parts[2];
    }
    y = ReqInt(sy);
    // A year of one or two digits belongs to this century: "24" becomes 2024 and "99" becomes
    // 2099.
    if (sy.size() <= 2) y += 2000;
    m = ReqInt(sm);
    d = ReqInt(sd);
  }
  // A zero year stands for no date, and the month and day are not checked: "00/00/0000" gives 0. A
  // year written "00" has already become 2000 and does not stop here.
  if (y == 0) return 0;
  TDateTime result = EncodeDate(y, m, d);
  if (!timePart.empty()) {
    // Drop a final Z, an offset and fractional seconds: the clock time is taken as written.
    std::string tp = timePart;
    // The date was split off before, so a hyphen found here can only begin an offset.
    // "10:20:30-03:00" is cut to "10:20:30", and the hour is not shifted.
    size_t cut = tp.find_first_of("Z+-");
    if (cut != std::string::npos) tp = tp.substr(0, cut);
    size_t dot = tp.find('.');
    if (dot != std::string::npos) tp = tp.substr(0, dot);
    std::vector<std::string> hms;
    std::string cur;
    for (char c : tp) {
      if (c == ':') {
        hms.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    hms.push_back(cur);
    // The split always yields at least one piece, so the hour can be read directly. Missing
    // minutes or seconds count as zero, an empty hour raises, and pieces after the third are
    // ignored.
    int hh = ReqInt(Trim(hms[0]));
    int nn = hms.size() > 1 ? ReqInt(Trim(hms[1])) : 0;
    int ss = hms.size() > 2 ? ReqInt(Trim(hms[2])) : 0;
    result += EncodeTime(hh, nn, ss);
  }
  return result;
}

// ------------------------------------------------------------------------------------- time zones

namespace {

int StateOffsetMinutes(std::string_view uf) {
  const std::string u = UpperCase(uf);
  if (u == "AC") return -300;
  if (u == "AM" || u == "RO" || u == "RR" || u == "MT" || u == "MS") return -240;
  // Any other state, and also an empty or unknown code, gets -03:00.
  return -180;
}

bool ParseOffset(std::string_view s, int& minutes) {
  std::string t = Trim(s);
  // The exact length is tested first, which makes the fixed positions below valid. On false,
  // minutes keeps its earlier value.
  if (t.size() != 6 || (t[0] != '+' && t[0] != '-') || t[3] != ':') return false;
  if (!StrIsNumber(t.substr(1, 2)) || !StrIsNumber(t.substr(4, 2))) return false;
  int h = std::stoi(t.substr(1, 2)), m = std::stoi(t.substr(4, 2));
  if (h > 14 || m > 59) return false;
  // The sign covers hours and minutes together: "-03:30" gives -(3 * 60 + 30), that is -210.
  minutes = (h * 60 + m) * (t[0] == '-' ? -1 : 1);
  return true;
}

}  // namespace

// Returns minutes to the east of UTC, negative to the west. The local moment matters only in the
// system mode; uf matters only in tzPCN.
int UTCOffsetMinutes(TDateTime local, const TKrvTimeZoneConf& tz, std::string_view uf) {
  switch (tz.ModoDeteccao) {
    case tzPCN:
      return StateOffsetMinutes(uf);
    case tzManual: {
      int m = 0;
      // A manual offset that cannot be read falls back to -03:00 without an error.
      return ParseOffset(tz.TimeZoneStr, m) ? m : -180;
    }
    case tzSistema:
    default: {
      // The machine's zone at that local moment: today's offset would date a note of another summer
      // time an hour off.
      auto p = DecodeDateTime(local);
      tm lt{};
      lt.tm_year = p.year - 1900;
      lt.tm_mon = p.month - 1;
      lt.tm_mday = p.day;
      lt.tm_hour = p.hour;
      lt.tm_min = p.min;
      lt.tm_sec = p.sec;
      // A negative value asks mktime to work out whether summer time applied at that moment; 0
      // would force standard time.
      lt.tm_isdst = -1;
      time_t t = mktime(&lt);
      tm out{};
      localtime_r(&t, &out);
      return static_cast<int>(out.tm_gmtoff / 60);
    }
  }
}

std::string OffsetToStr(int minutes) {
  std::string s = minutes < 0 ? "-" : "+";
  // The sign is already written, so the digits come from the absolute value: -30 must give
  // "-00:30", whose hour part alone could not show the minus. A negative number would also get its
  // zeros padded in front of the minus.
  int a = std::abs(minutes);
  return s + IntToStrZero(a / 60, 2) + ":" + IntToStrZero(a % 60, 2);
}

// dt is taken as local time at the place of issue and is printed unchanged; the offset is only
// appended, never added to the clock.
std::string DateTimeTodh(TDateTime dt, const TKrvTimeZoneConf& tz, std::string_view uf) {
  return FormatDateTime("yyyy-mm-ddThh:nn:ss", dt) + OffsetToStr(UTCOffsetMinutes(dt, tz, uf));
}

// -------------------------------------------------------------------------------------------- text

std::string OnlyNumber(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c >= '0' && c <= '9') r += c;
  return r;
}

std::string OnlyAlphaNum(std::string_view s) {
  std::string r;
  for (char c : s)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) r += c;
  return r;
}

bool StrIsNumber(std::string_view s) {
  // Empty text is not a number, so callers may convert the digits after a true result without a
  // separate check.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}
std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}
std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

// Only a to z change. The bytes of accented UTF-8 letters stay as they are, so the length is kept
// and no sequence is broken, but "é" does not become "É".
std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}
std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}
// Ignores case for ASCII letters only, without building copies; accented letters must match byte
// for byte.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The result has exactly len bytes: longer text is cut to its first len bytes. Lengths count
// bytes, so an accented UTF-8 letter takes two places.
std::string PadLeft(std::string_view s, size_t len, char ch) {
  if (s.size() >= len) return std::string(s.substr(0, len));
  return std::string(len - s.size(), ch) + std::string(s);
}
std::string PadRight(std::string_view s, size_t len, char ch) {
  if (s.size() >= len) return std::string(s.substr(0, len));
  return std::string(s) + std::string(len - s.size(), ch);
}
std::string IntToStrZero(int64_t n, size_t len) { return PadLeft(std::to_string(n), len, '0'); }

// Positions count from 1, and 0 means not found. Looking for "b" in "abcb" from position 3 gives
// 4.
size_t PosAPartirDe(std::string_view sub, std::string_view s, size_t from) {
  if (from < 1) from = 1;
  if (sub.empty() || from > s.size()) return 0;
  size_t p = s.find(sub, from - 1);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // An empty search text matches at every position, so the loop below would never end.
  if (from.empty()) return s;
  size_t p = 0;
  while ((p = s.find(from, p)) != std::string::npos) {
    s.replace(p, from.size(), to);
    // Steps over the inserted text, so a replacement that contains the search text is not replaced
    // again without end.
    p += to.size();
  }
  return s;
}

std::string RetornarConteudoEntre(std::string_view s, std::string_view ini, std::string_view fim) {
  size_t a = s.find(ini);
  if (a == std::string_view::npos) return {};
  // The closing mark is sought only after the opening one, so an earlier occurrence is ignored. If
  // either is missing the result is empty, which looks the same as empty content.
  a += ini.size();
  size_t b = s.find(fim, a);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(a, b - a));
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
  std::string t = Trim(s);
  if (t.empty()) return def;
  int64_t v = 0;
  const char* b = t.data();
  // std::from_chars refuses a leading plus, so it is skipped by hand.
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
  // The whole text must be consumed: "12a" gives the default, as does a number too large for 64
  // bits.
  if (ec != std::errc() || p != t.data() + t.size()) return def;
  return v;
}
int StrToIntDef(std::string_view s, int def) {
  int64_t v = StrToInt64Def(s, static_cast<int64_t>(def));
  if (v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}
int StrToIntStrict(std::string_view s) {
  std::string t = Trim(s);
  // INT64_MIN can serve as the failure mark because it lies outside the 32-bit range, so no
  // acceptable value is mistaken for an error.
  int64_t v = StrToInt64Def(t, INT64_MIN);
  if (v == INT64_MIN || v < INT32_MIN || v > INT32_MAX)
    throw EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
  return static_cast<int>(v);
}

// Reads every digit and skips what stands between them: "12.345" gives 12345. No digits, or too
// many for 64 bits, gives 0; with limite32 a value above the 32-bit maximum also gives 0.
int64_t InteiroDosDigitos(std::string_view s, bool limite32) {
  const std::string t = Trim(s);
  int64_t v = StrToInt64Def(OnlyNumber(t), 0);
  if (limite32 && v > INT32_MAX) v = 0;
  // The minus sign is kept: read without it, -15 would come back as 15, a plainly wrong number.
  return !t.empty() && t[0] == '-' ? -v : v;
}

// ------------------------------------------------------------------------------------------ numbers

std::string ShortestDecimal(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double, so
  // 1.005 comes out as "1.005" and not as its longer binary expansion. FloatToString relies on
  // this when it rounds.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

// Works on text so that rounding follows the digits a person sees. 1.005 with two decimals has
// digits "100" and a next digit 5, so it becomes "1.01", although the double itself lies slightly
// below 1.005.
std::string FloatToString(double v, char decimalChar, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string s = ShortestDecimal(v);
  bool neg = false;
  if (!s.empty() && s[0] == '-') {
    neg = true;
    s.erase(0, 1);
  }
  std::string ip = s, fp;
  if (size_t dot = s.find('.'); dot != std::string::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  // Round half away from zero on the decimal digits themselves.
  bool up = fp.size() > static_cast<size_t>(decimals) && fp[decimals] >= '5';
  // The digit that decides the rounding was read above, before this cut removes it. Shorter
  // fractions are then filled with zeros.
  fp = fp.substr(0, std::min(fp.size(), static_cast<size_t>(decimals)));
  fp.append(decimals - fp.size(), '0');
  std::string digits = ip + fp;
  // The carry runs leftwards through nines, across the decimal point. 9.996 with two decimals
  // turns "999" into "000", and the extra 1 in front gives "1000", which is split into "10.00".
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0) {
      if (digits[i] == '9') {
        digits[i] = '0';
        --i;
      } else {
        ++digits[i];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  std::string ipart = digits.substr(0, digits.size() - decimals);
  std::string fpart = digits.substr(digits.size() - decimals);
  size_t nz = ipart.find_first_not_of('0');
  ipart = nz == std::string::npos ? "0" : ipart.substr(nz);
  // A value that rounds to zero loses its minus: -0.004 with two decimals gives "0.00".
  bool zero = ipart == "0" && fpart.find_first_not_of('0') == std::string::npos;
  std::string out = (neg && !zero) ? "-" : "";
  out += ipart;
  if (decimals > 0) {
    out += decimalChar;
    out += fpart;
  }
  return out;
}

bool TryStringToFloat(std::string_view s, double& out) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  // The last point or comma is the decimal mark and earlier ones are dropped, so "1.234,56" and
  // "1,234.56" both give 1234.56. A lone separator is always decimal: "1.234" is not 1234.
  size_t last = t.find_last_of(".,");
  std::string norm;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' || c == ',') {
      if (i == last) norm += '.';
      continue;
    }
    norm += c;
  }
  const char* b = norm.data();
  if (*b == '+') ++b;
  double v = 0;
  auto [p, ec] = std::from_chars(b, norm.data() + norm.size(), v, std::chars_format::fixed);
  // Trailing characters are refused. Since the fixed format takes no exponent, "1e5" fails, and
  // out keeps its value on any failure.
  if (ec != std::errc() || p != norm.data() + norm.size()) return false;
  out = v;
  return true;
}

// ------------------------------------------------------------------------------------------- UTF-8

std::u32string Utf8Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      // A byte that cannot start a sequence costs one replacement character and one step forward,
      // so malformed input never stops the decoding.
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    if (i + n > s.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits. For "é", bytes C3 A9, the lead gives 3, and 3 * 64 +
      // 0x29 is 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += U'\uFFFD';
      // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: C3
      // followed by "A" gives a replacement character and then "A".
      ++i;
      continue;
    }
    out += cp;
    i += n;
  }
  return out;
}

// The size of the code point decides between one and four bytes. U+20AC takes three: E2, 82, AC.
void Utf8Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8Encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) Utf8Append(out, c);
  return out;
}

namespace {

// The characters of Windows-1252 at bytes 0x80-0x9F.
const char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Byte of a code point in Windows-1252; -1 when the code page lacks it.
int Cp1252Byte(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // From 0xA0 on, the code page matches Unicode. Code points 0x80 to 0x9F do not match, as those
  // bytes hold the characters of the table: U+2026 is at index 5, so its byte is 0x85.
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

// Each replacement is a single ASCII character, so a replaced letter keeps its place in the count
// of characters. Null means there is no replacement, and the caller decides.
const char* AccentReplacement(char32_t c) {
  switch (c) {
    case U'À': case U'Á': case U'Â': case U'Ã': case U'Ä': case U'Å': case U'Æ': return "A";
    case U'Ç': return "C";
    case U'È': case U'É': case U'Ê': case U'Ë': return "E";
    case U'Ì': case U'Í': case U'Î': case U'Ï': return "I";
    case U'Ð': return "D";
    case U'Ñ': return "N";
    case U'Ò': case U'Ó': case U'Ô': case U'Õ': case U'Ö': return "O";
    case U'×': return "x";
    case U'Ø': case U'ø': return "0";
    case U'Ù': case U'Ú': case U'Û': case U'Ü': return "U";
    case U'Ý': return "Y";
    case U'Þ': case U'þ': return "b";
    case U'ß': return "B";
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'æ': return "a";
    case U'ç': return "c";
    case U'è': case U'é': case U'ê': case U'ë': return "e";
    case U'ì': case U'í': case U'î': case U'ï': return "i";
    case U'ð': case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': return "o";
    case U'÷': return "/";
    case U'ñ': return "n";
    case U'ù': case U'ú': case U'û': case U'ü': return "u";
    case U'ý': case U'ÿ': return "y";
    default: return nullptr;
  }
}

}  // namespace

std::string TiraAcentos(std::string_view s) {
  std::string out;
  for (char32_t c : Utf8Decode(s)) {
    // A backspace kept as it is has no place in an XML 1.0 document: the note would be refused as
    // malformed, so it is dropped. Every other control becomes a blank below.
    if (c == 0x08) continue;
    // Tested before the accents: a character outside Windows-1252, including the mark for
    // malformed UTF-8, shows as "?". One that the code page has but that is neither ASCII nor in
    // the accent table, such as the euro sign, becomes a blank at the end.
    if (Cp1252Byte(c) < 0) {
      out += '?';
      continue;
    }
    if (const char* r = AccentReplacement(c)) {
      out += r;
      continue;
    }
    if (c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E))
      out += static_cast<char>(c);
    else
      out += ' ';
  }
  return out;
}

// XML 1.0 has no place for a C0 control other than tab, LF and CR, even escaped: kept, it makes the
// document malformed (refused by the authority, and a stored file no reader can load again).
std::string RemoverControlesC0(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Where char is signed, the bytes of accented letters are negative and would pass for
    // controls, so the comparison is done unsigned.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    out += c;
  }
  return out;
}

std::string AjustarEspacosEQuebras(std::string s, bool removerEspacosDuplos, bool substituirQuebrasLinha,
                                   const std::string& quebraDeLinha) {
  if (removerEspacosDuplos) {
    std::string o;
    for (char c : s)
      if (!(c == ' ' && !o.empty() && o.back() == ' ')) o += c;
    s = o;
  }
  // Text made only of blanks and breaks is left out, otherwise its breaks would become visible
  // marks that the final trim could not remove.
  if (substituirQuebrasLinha && !Trim(s).empty()) {
    // The pair goes first so that CR LF counts as one break: with ";" as the mark, "a\r\nb" gives
    // "a;b" and not "a;;b".
    s = ReplaceAll(s, "\r\n", "\n");
    s = ReplaceAll(s, "\r", "\n");
    if (quebraDeLinha != "\n") s = ReplaceAll(s, "\n", quebraDeLinha);
  }
  return Trim(s);
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  for (char32_t c : Utf8Decode(s)) {
    // Each code point yields exactly one byte, with "?" for those the code page lacks and for
    // malformed UTF-8.
    int b = Cp1252Byte(c);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

// --------------------------------------------------------------------------------------- XML text

std::string EscapeXml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // One pass over the input, so the ampersands just written are not escaped again. Text that
  // arrives already escaped is escaped once more: "&amp;" becomes "&amp;amp;".
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Built on the first call and constant from then on. Names are case-sensitive, since "Ccedil" and
// "ccedil" are different letters.
const std::map<std::string, char32_t>& NamedReferences() {
  static const std::map<std::string, char32_t> m = [] {
    std::map<std::string, char32_t> r = {
        {"nbsp", U' '}, {"amp", U'&'},   {"lt", U'<'},     {"gt", U'>'},    {"quot", U'"'},
        {"cent", 0xA2}, {"pound", 0xA3}, {"yen", 0xA5},    {"euro", 0x20AC}, {"copy", 0xA9},
        {"reg", 0xAE},  {"Ccedil", 0xC7}, {"ccedil", 0xE7},
    };
    // Grave, acute, circumflex, tilde and umlaut of the vowels in both cases (the ones Latin-1 has).
    struct V {
      const char* name;
      char32_t cp;
    };
    static const V vs[] = {
        {"Agrave", 0xC0}, {"Aacute", 0xC1}, {"Acirc", 0xC2},  {"Atilde", 0xC3}, {"Auml", 0xC4},
        {"Egrave", 0xC8}, {"Eacute", 0xC9}, {"Ecirc", 0xCA},  {"Euml", 0xCB},   {"Igrave", 0xCC},
        {"Iacute", 0xCD}, {"Icirc", 0xCE},  {"Iuml", 0xCF},   {"Ograve", 0xD2}, {"Oacute", 0xD3},
        {"Ocirc", 0xD4},  {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"Ugrave", 0xD9}, {"Uacute", 0xDA},
        {"Ucirc", 0xDB},  {"Uuml", 0xDC},   {"agrave", 0xE0}, {"aacute", 0xE1}, {"acirc", 0xE2},
        {"atilde", 0xE3}, {"auml", 0xE4},   {"egrave", 0xE8}, {"eacute", 0xE9}, {"ecirc", 0xEA},
        {"euml", 0xEB},   {"igrave", 0xEC}, {"iacute", 0xED}, {"icirc", 0xEE},  {"iuml", 0xEF},
        {"ograve", 0xF2}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"otilde", 0xF5}, {"ouml", 0xF6},
        {"ugrave", 0xF9}, {"uacute", 0xFA}, {"ucirc", 0xFB},  {"uuml", 0xFC},
    };
    for (auto& v : vs) r[v.name] = v.cp;
    return r;
  }();
  return m;
}

bool ParseNumericRef(std::string_view body, char32_t& cp) {
  // body is what stands between "&#" and ";"
  if (body.empty()) return false;
  int base = 10;
  if (body[0] == 'x' || body[0] == 'X') {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.empty()) return false;
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v, base);
  // The number must fill the whole body and lie between 1 and 0x10FFFF: "x41" gives 0x41 and "65"
  // gives the same character. On failure cp is not written.
  if (ec != std::errc() || p != body.data() + body.size() || v == 0 || v > 0x10FFFF) return false;
  cp = v;
  return true;
}

}  // namespace

std::string DecodificarReferencias(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    size_t semi = s.find(';', i + 1);
    // With no semicolon left, no later reference can be complete either, so the rest is copied as
    // it stands.
    if (semi == std::string_view::npos) {
      out += s.substr(i);
      break;
    }
    std::string_view body = s.substr(i + 1, semi - i - 1);
    char32_t cp = 0;
    bool ok = false;
    if (!body.empty() && body[0] == '#') {
      ok = ParseNumericRef(body.substr(1), cp);
    } else {
      auto& m = NamedReferences();
      auto it = m.find(std::string(body));
      if (it != m.end()) {
        cp = it->second;
        ok = true;
      }
    }
    if (ok) {
      // The decoded character goes straight to the output and is not scanned again, so "&amp;lt;"
      // gives the text "&lt;" and not "<".
      Utf8Append(out, cp);
      i = semi + 1;
    } else {
      // Only the ampersand is copied and the scan resumes right after it, so a loose one does not
      // hide a later reference: "a & b &lt; c" gives "a & b < c".
      out += '&';
      ++i;
    }
  }
  return out;
}

std::string ParseText(std::string_view s) {
  std::string t(s);
  // Inside CDATA an ampersand is plain text, so only the markers are removed and no reference is
  // decoded.
  if (t.find("<![CDATA[") != std::string::npos) {
    t = ReplaceAll(t, "<![CDATA[", "");
    t = ReplaceAll(t, "]]>", "");
    return Trim(t);
  }
  t = ReplaceAll(t, "&amp;", "&");
  t = ReplaceAll(t, "&lt;", "<");
  t = ReplaceAll(t, "&gt;", ">");
  t = ReplaceAll(t, "&quot;", "\"");
  t = ReplaceAll(t, "&#39;", "'");
  // Hexadecimal character references.
  std::string out;
  size_t i = 0;
  while (i < t.size()) {
    if (t.compare(i, 3, "&#x") == 0) {
      size_t semi = t.find(';', i + 3);
      char32_t cp;
      // The slice starts at the "x", which ParseNumericRef needs to choose base 16: "&#x41;"
      // passes "x41". A reference that is refused stays in the text as written.
      if (semi != std::string::npos && ParseNumericRef(std::string_view(t).substr(i + 2, semi - i - 2), cp)) {
        Utf8Append(out, cp);
        i = semi + 1;
        continue;
      }
    }
    out += t[i++];
  }
  return Trim(out);
}

// ------------------------------------------------------------------------------- hashes and Base64

std::string Sha1(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
  // The digest is returned as 20 raw bytes, which may include zeros, and not as hexadecimal text.
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string EncodeBase64(std::string_view data) {
  // Four characters for every three bytes begun, plus one for the terminating zero that
  // EVP_EncodeBlock writes. Five bytes need 8 + 1, and the resize below drops the zero.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(n);
  return out;
}

}  // namespace kv::fiscal
