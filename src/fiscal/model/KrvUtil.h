// Small utility routines of the fiscal side: the base exception, text helpers, the fixed-point
// Currency type, date-times as days since 30/12/1899, locale-free number text in both directions,
// XML escaping, SHA-1 and Base64, and the UTC-offset text of a time-zone setting.
// Invariants: nothing here reads the process locale; every text is UTF-8; every function is pure
// except the clock readers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fiscal {

// Base exception of the fiscal utility routines (raised, for example, by the array converters).
class EKrvException : public std::runtime_error {
 public:
  explicit EKrvException(const std::string& msg) : std::runtime_error(msg) {}
};

// A text that should have been a number or a date was not one.
class EConvertError : public EKrvException {
 public:
  explicit EConvertError(const std::string& msg) : EKrvException(msg) {}
};

// The fiscal component's exception.
class EKrvDFeException : public EKrvException {
 public:
  explicit EKrvDFeException(const std::string& msg) : EKrvException(msg) {}
};

// Fixed-point decimal with exactly four places: the value times 10,000 held as an integer.
// A double becomes Currency by rounding to the nearest ten-thousandth, ties to even.
class Currency {
 public:
  Currency() = default;
  Currency(double v);  // NOLINT(google-explicit-constructor): fields are assigned from doubles
  operator double() const { return static_cast<double>(raw_) / 10000.0; }  // NOLINT
  static Currency FromRaw(int64_t raw) {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  int64_t Raw() const { return raw_; }

 private:
  int64_t raw_ = 0;
};

// Days since 30 December 1899, the time of day as the fraction; 0 means "not set".
using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);          // throws EConvertError when impossible
TDateTime EncodeTime(int hour, int min, int sec, int ms = 0);  // throws EConvertError when impossible
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
struct TDateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, min = 0, sec = 0, ms = 0;
};
TDateTimeParts DecodeDateTime(TDateTime dt);
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
TDateTime NowLocal();
// Formats with the tokens yyyy, yy, mm, dd, hh, nn, ss; other characters are copied.
std::string FormatDateTime(std::string_view pattern, TDateTime dt);
// Seconds since the Unix epoch <-> date-time (no zone conversion).
TDateTime UnixToDateTime(int64_t secs);
int64_t DateTimeToUnix(TDateTime dt);

// The date parser of the readers: a pattern ordering day, month and year ("YYYY/MM/DD",
// "DD/MM/YYYY", "MM/DD/YYYY"); see the readers for the accepted forms. Empty or year 0000 gives 0.
TDateTime StringToDateTime(std::string_view text, std::string_view pattern);

// Time-zone setting, passed by value wherever an offset is needed.
enum TTimeZoneModoDeteccao : uint8_t { tzSistema, tzPCN, tzManual };
struct TKrvTimeZoneConf {
  TTimeZoneModoDeteccao ModoDeteccao = tzSistema;
  std::string TimeZoneStr;  // "-03:00" for tzManual
};
using TTimeZoneConf = TKrvTimeZoneConf;
// Offset in minutes of the zone at the given local moment: the machine's zone, the state's official
// zone, or the manual text. An unknown state or an unreadable manual text falls back to -03:00.
int UTCOffsetMinutes(TDateTime local, const TKrvTimeZoneConf& tz, std::string_view uf);
// "-03:00" form of an offset in minutes.
std::string OffsetToStr(int minutes);
// The date-time as YYYY-MM-DDThh:nn:ss followed by the offset of the zone for that state.
std::string DateTimeTodh(TDateTime dt, const TKrvTimeZoneConf& tz, std::string_view uf);

// Text helpers.
std::string OnlyNumber(std::string_view s);
std::string OnlyAlphaNum(std::string_view s);
bool StrIsNumber(std::string_view s);  // not empty and all 0-9
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive
// Left (or right) filling to len with ch; a longer text is cut to its first len characters.
std::string PadLeft(std::string_view s, size_t len, char ch = ' ');
std::string PadRight(std::string_view s, size_t len, char ch = ' ');
// Zero-padded decimal text of a number, cut to its first len characters when longer.
std::string IntToStrZero(int64_t n, size_t len);
// Position (1-based) of sub in s at or after from; 0 when absent.
size_t PosAPartirDe(std::string_view sub, std::string_view s, size_t from = 1);
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);
// The text between the first `ini` and the following `fim`; empty when either is missing.
std::string RetornarConteudoEntre(std::string_view s, std::string_view ini, std::string_view fim);
// Integer of a text; the default when it is not one.
int64_t StrToInt64Def(std::string_view s, int64_t def);
int StrToIntDef(std::string_view s, int def);
int StrToIntStrict(std::string_view s);  // throws EConvertError
// The whole number the digits of a text spell, negative when the text starts with a minus;
// 0 when there are no digits or they do not fit (the readers' lenient integer).
int64_t InteiroDosDigitos(std::string_view s, bool limite32 = true);

// Locale-free number text. The decimal character is chosen; the value is rounded to `decimals`
// places, halves away from zero, from its shortest decimal form (so 0.125 gives 0.13).
std::string FloatToString(double v, char decimalChar = '.', int decimals = 2);
// Shortest decimal text of a double that reads back to it ("0.1", "12.5", "3").
std::string ShortestDecimal(double v);
// Reads a decimal in which both "." and "," count as separators and the last one is the decimal
// point; false when the text is not a number.
bool TryStringToFloat(std::string_view s, double& out);

// UTF-8 helpers: code points of a text (invalid bytes become U+FFFD) and back.
std::u32string Utf8Decode(std::string_view s);
std::string Utf8Encode(std::u32string_view s);
void Utf8Append(std::string& out, char32_t cp);

// Accent removal over the Windows-1252 repertoire: accented letters become their plain letter,
// characters the code page lacks become "?", then every character other than TAB, LF, CR and
// printable ASCII becomes a blank; other C0 controls are dropped.
std::string TiraAcentos(std::string_view s);
// Drops the C0 control characters that XML 1.0 forbids (all but TAB, LF and CR).
std::string RemoverControlesC0(std::string_view s);
// The last steps of cleaning a text for XML: runs of blanks folded into one (when asked), every
// line break (CR LF, CR or LF) turned into the marker (when asked and the text is not blank),
// then trimmed.
std::string AjustarEspacosEQuebras(std::string s, bool removerEspacosDuplos, bool substituirQuebrasLinha,
                                   const std::string& quebraDeLinha);

// XML escaping of text and attribute values: & < > " and the apostrophe.
std::string EscapeXml(std::string_view s);
// Decoding of character references (&#nn; &#xhh; and the named ones of HTML accented letters).
std::string DecodificarReferencias(std::string_view s);
// The pack's XML text decoder: unless CDATA, the five basic references and &#x..; become their
// characters; a CDATA value loses its markers; trimmed.
std::string ParseText(std::string_view s);

// SHA-1 digest (20 bytes) and standard Base64 with "=" fill.
std::string Sha1(std::string_view data);
std::string EncodeBase64(std::string_view data);
// UTF-8 text to Windows-1252 bytes ("?" for characters the code page lacks).
std::string Utf8ToCp1252(std::string_view s);

}  // namespace kv::fiscal
