// Locale-free number text, date-times, accent removal and character references.
#include <gtest/gtest.h>

#include <cstdlib>

#include <clocale>
#include <locale>

#include "fiscal/model/KrvUtil.h"

using namespace kv::fiscal;

// FloatToString is expected to round the shortest decimal text of the double, half away from zero.
// 1.005 is stored slightly below 1.005, so rounding the binary value would give 1.00, while
// rounding its text gives 1.01. A result that rounds to zero drops its sign, as -0.001 does.
TEST(Util, DecimalTextIsLocaleFreeAndRoundsTheShortestForm) {
  struct {
    double v;
    int casas;
    char sep;
    const char* texto;
  } casos[] = {{12.3456, 2, '.', "12.35"}, {12.3456, 2, ',', "12,35"}, {0.125, 2, '.', "0.13"},
               {1.005, 2, '.', "1.01"},    {2.675, 2, '.', "2.68"},     {-0.125, 2, '.', "-0.13"},
               {-0.001, 2, '.', "0.00"},   {999.995, 2, '.', "1000.00"}, {10, 4, '.', "10.0000"},
               {1e-7, 10, '.', "0.0000001000"}, {123456789.5, 0, '.', "123456790"}};
  for (auto& c : casos) EXPECT_EQ(FloatToString(c.v, c.sep, c.casas), c.texto) << c.v;
  // Under a comma locale (the C++ one always, the C one where pt_BR is installed) nothing changes.
  struct Virgula : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
  };
  // The locale owns the facet and deletes it, so nothing here frees it. A locale built this way
  // has no name, so the C library's LC_NUMERIC is switched by a call of its own.
  const std::locale anterior = std::locale::global(std::locale(std::locale::classic(), new Virgula));
  // Holds the name just set, or null when pt_BR is not installed; in that case LC_NUMERIC did not
  // change and needs no reset.
  const char* antes = std::setlocale(LC_NUMERIC, "pt_BR.UTF-8");
  EXPECT_EQ(FloatToString(10.5, '.', 2), "10.50");
  double v = 0;
  EXPECT_TRUE(TryStringToFloat("10.50", v));
  EXPECT_DOUBLE_EQ(v, 10.5);
  if (antes) std::setlocale(LC_NUMERIC, "C");
  std::locale::global(anterior);
  // The separator furthest to the right is the decimal one and the other is dropped, so both
  // 1.234,56 and 1,234.56 read as 1234.56.
  for (auto [t, e] : {std::pair{"1.234,56", 1234.56}, {"1,234.56", 1234.56}, {"-3,5", -3.5}, {"7", 7.0}}) {
    ASSERT_TRUE(TryStringToFloat(t, v)) << t;
    EXPECT_DOUBLE_EQ(v, e) << t;
  }
  EXPECT_FALSE(TryStringToFloat("", v));
  EXPECT_FALSE(TryStringToFloat("x", v));
}

TEST(Util, DatesAndTimes) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_DOUBLE_EQ(EncodeDate(2024, 5, 10), 45422);
  auto p = DecodeDateTime(EncodeDateTime(2024, 5, 10, 14, 30, 59));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 5);
  EXPECT_EQ(p.day, 10);
  EXPECT_EQ(p.hour, 14);
  EXPECT_EQ(p.min, 30);
  EXPECT_EQ(p.sec, 59);
  EXPECT_THROW(EncodeDate(2025, 2, 29), EConvertError);
  // Minutes are nn, because mm already means the month.
  EXPECT_EQ(FormatDateTime("yyyy-mm-ddThh:nn:ss", EncodeDateTime(2024, 5, 10, 4, 5, 6)), "2024-05-10T04:05:06");
  const TDateTime esperado = EncodeDateTime(2024, 5, 10, 14, 30, 0);
  // The offset is read past, not applied: -03:00 and Z give the same wall time.
  EXPECT_DOUBLE_EQ(StringToDateTime("2024-05-10T14:30:00-03:00", "YYYY/MM/DD"), esperado);
  EXPECT_DOUBLE_EQ(StringToDateTime("2024-05-10T14:30:00Z", "YYYY/MM/DD"), esperado);
  EXPECT_DOUBLE_EQ(StringToDateTime("10/05/2024 14:30:00", "DD/MM/YYYY"), esperado);
  EXPECT_DOUBLE_EQ(StringToDateTime("20240510", "YYYY/MM/DD"), EncodeDate(2024, 5, 10));
  // An all-zero date counts as no date and gives 0, as empty text does, while month 13 throws.
  EXPECT_DOUBLE_EQ(StringToDateTime("0000-00-00", "YYYY/MM/DD"), 0);
  EXPECT_DOUBLE_EQ(StringToDateTime("", "YYYY/MM/DD"), 0);
  EXPECT_THROW(StringToDateTime("2024-13-01", "YYYY/MM/DD"), EConvertError);
  EXPECT_EQ(DateTimeTodh(esperado, {tzManual, "-04:00"}, "SP"), "2024-05-10T14:30:00-04:00");
  EXPECT_EQ(DateTimeTodh(esperado, {tzSistema, ""}, "SP"), "2024-05-10T14:30:00-03:00");
  EXPECT_EQ(DateTimeTodh(esperado, {tzPCN, ""}, "AC"), "2024-05-10T14:30:00-05:00");
  // The machine's zone gives the offset in force at the note's own moment: a note dated in a summer
  // time (São Paulo, January 2018) keeps it whatever the offset is today.
  const char* antes = getenv("TZ");
  // A copy, because setenv may invalidate what getenv returned; from here on antes serves just to
  // tell whether TZ was set at all.
  const std::string tzAntes = antes ? antes : "";
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  EXPECT_EQ(DateTimeTodh(EncodeDateTime(2018, 1, 15, 10, 0, 0), {tzSistema, ""}, "SP"), "2018-01-15T10:00:00-02:00");
  EXPECT_EQ(DateTimeTodh(EncodeDateTime(2018, 5, 15, 10, 0, 0), {tzSistema, ""}, "SP"), "2018-05-15T10:00:00-03:00");
  if (antes) setenv("TZ", tzAntes.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(Util, TextCleaning) {
  EXPECT_EQ(TiraAcentos("Ação é ÓTIMA ç ñ ß Ø ÷ ×"), "Acao e OTIMA c n B 0 / x");
  // Characters outside Windows-1252 become "?", a backspace is dropped, the other controls but
  // CR/LF become blanks (TAB too), and so do code-page characters without a replacement.
  EXPECT_EQ(TiraAcentos("a\x01" "b\x08" "c\td\r\ne€f日"), "a bc d\r\ne f?");
  // Here the controls are removed instead of becoming blanks, and TAB stays.
  EXPECT_EQ(RemoverControlesC0("a\x01\x1f\tb\n"), "a\tb\n");
  EXPECT_EQ(EscapeXml("<a & 'b' \"c\">"), "&lt;a &amp; &#39;b&#39; &quot;c&quot;&gt;");
  EXPECT_EQ(DecodificarReferencias("A&amp;B &#65;&#x42;&Ccedil;&atilde; &bogus; & x"), "A&B ABÇã &bogus; & x");
  EXPECT_EQ(ParseText(" &lt;x&gt; &#x41; "), "<x> A");
  // Inside CDATA the outer blanks go, but references are left undecoded.
  EXPECT_EQ(ParseText("<![CDATA[ a&amp;b ]]>"), "a&amp;b");
  EXPECT_EQ(EncodeBase64(Sha1("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  // A number wider than the field loses its last digits, not its first ones.
  EXPECT_EQ(IntToStrZero(1234567890, 9), "123456789");
  EXPECT_EQ(IntToStrZero(7, 3), "007");
}
