/*
 * Checks number and date conversion in both directions under fixed pt-BR conventions: comma for
 * decimals, dot for thousands, day before month. Formatting is driven by pattern strings, while
 * parsing reports success through its return value and hands the result back through a reference.
 * The tables pair each input with its expected outcome, so a new case is one more row. One test
 * changes the process locale and puts "C" back at its end, because that setting is shared by the
 * whole process.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/formato_br.h"

using namespace kv::core;

namespace {

struct FloatCase {
  const char* pattern;
  double value;
  const char* expected;
};

// In these patterns 0 forces a digit and # drops an unneeded one: 12.3 under "000000.00" gives
// "000012,30", and 0.5 under "#.##" gives ",5". Semicolons separate the positive, negative and
// zero sections; a negative section supplies its own sign, so -5 under "0.00;(0.00)" has no minus.
// An empty pattern gives the general form.
const FloatCase kFloatCases[] = {
    {"###,###,###,##0.00", 1234.5, "1.234,50"},
    {"###,###,###,##0.00", 0, "0,00"},
    {"###,###,###,##0.00", 1234567890.126, "1.234.567.890,13"},
    {"###,###,###,##0.00", -1234.5, "-1.234,50"},
    {"###,###,###,##0.00", -0.001, "0,00"},           // no "-0,00"
    {"###,###,###,##0.00", 1.005, "1,01"},            // 15 digits first, then half away from zero
    {"###,###,###,##0.00", 0.1 + 0.2, "0,30"},
    {"###,###,###,##0.####", 2.5, "2,5"},
    {"###,###,###,##0.####", 3, "3"},
    {"###,###,###,##0.####", 1.23456, "1,2346"},
    {"###,###,###,##0.##", 1000, "1.000"},
    {"0.00", 1234.5, "1234,50"},
    {"#0.00", 0.5, "0,50"},
    {"##0.000", 12.3456, "12,346"},
    {"000000.00", 12.3, "000012,30"},
    {"#.##", 0.5, ",5"},
    {"R$###,###,###,##0.00##", 7, "R$7,00"},
    {"R$###,###,###,##0.00##", 3.14159, "R$3,1416"},
    {"R$ ###,###,###,##0.00", 1234.56, "R$ 1.234,56"},
    {"0.00;(0.00)", -5, "(5,00)"},
    {"0.00;-0.00;'zero'", 0, "zero"},
    {"", 0.1 + 0.2, "0,3"},
};

}  // namespace

TEST(FormatFloat, Patterns) {
  for (const auto& c : kFloatCases) EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

TEST(FormatFloat, MoneyAndGeneralForm) {
  EXPECT_EQ(FormatarMoedaBR(1234.56), "R$ 1.234,56");
  EXPECT_EQ(FormatarMoedaBR(-5), "-R$ 5,00");
  EXPECT_EQ(FloatToStrBR(12.5), "12,5");
  EXPECT_EQ(FloatToStrBR(100), "100");
  // Large values switch to exponent form, without a plus sign or padding in the exponent.
  EXPECT_EQ(FloatToStrBR(1e20), "1E20");
}

TEST(FormatFloat, SystemLocaleHasNoInfluence) {
  // Whatever locale the process runs under, the program's conventions stay pt-BR.
  for (const char* loc : {"de_DE.UTF-8", "pt_BR.UTF-8", "en_US.UTF-8", "C.UTF-8"}) {
    // setlocale returns null when the machine lacks that locale, so the round is skipped instead
    // of failing.
    if (!std::setlocale(LC_ALL, loc)) continue;
    EXPECT_EQ(FormatFloat("###,###,###,##0.00", 1234.5), "1.234,50") << loc;
    double v = 0;
    EXPECT_TRUE(TryStrToFloatBR("1234,5", v));
    EXPECT_DOUBLE_EQ(v, 1234.5);
  }
  std::setlocale(LC_ALL, "C");
}

// A dot is refused even as a thousands separator, so text produced by the money pattern, such as
// "1.234,56", does not parse back here. Blanks around the number are accepted.
TEST(StrToFloatBR, AcceptsCommaDecimalOnly) {
  struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"12,5", true, 12.5},   {" -3 ", true, -3},     {"1,5E2", true, 150},  {",5", true, 0.5},
               {"12.5", false, 0},     {"1.234,56", false, 0}, {"", false, 0},        {"abc", false, 0},
               {"1,2,3", false, 0},    {"12,5x", false, 0}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(TryStrToFloatBR(c.text, v), c.ok) << c.text;
    if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  EXPECT_EQ(StrToFloatDefBR("x", 7), 7);
}

TEST(DatasBR, FormatAndParse) {
  const QDateTime dt(QDate(2025, 3, 5), QTime(14, 30, 5));
  EXPECT_EQ(FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", dt), "05/03/2025 14:30:05");
  // Pattern letters work in either case, and fields may touch without separators.
  EXPECT_EQ(FormatDateTimeBR("DDMMYYHHNNSS", dt), "050325143005");
  EXPECT_EQ(FormatDateTimeBR("hh:mm", dt), "14:30");  // m after an hour is minutes
  EXPECT_EQ(FormatDateTimeBR("dd-mm-yyyy", dt), "05-03-2025");
  EXPECT_EQ(DateTimeToStrBR(dt), "05/03/2025 14:30:05");
  // A time of exactly midnight is left out, so the text holds the date alone.
  EXPECT_EQ(DateTimeToStrBR(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05/03/2024");
  EXPECT_EQ(DateToStrBR(DataZero()), "30/12/1899");

  struct {
    const char* text;
    bool ok;
    QDate date;
  } dates[] = {{"01/02/2024", true, QDate(2024, 2, 1)}, {"1/2/24", true, QDate(2024, 2, 1)},
               {"2024-02-01", true, QDate(2024, 2, 1)}, {"00/00/0000", false, {}},
               {"31/02/2024", false, {}},               {"", false, {}},
               {"hoje", false, {}}};
  // The date is compared only for accepted text, so these cases set no rule for the output after a
  // refusal.
  for (const auto& c : dates) {
    QDate d;
    EXPECT_EQ(TryStrToDateBR(c.text, d), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(d, c.date) << c.text;
  }
  QDateTime parsed;
  ASSERT_TRUE(TryStrToDateTimeBR("05/03/2024 10:20:30", parsed));
  EXPECT_EQ(parsed, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
  ASSERT_TRUE(TryStrToDateTimeBR("2024-03-05T10:20:30.250", parsed));
  EXPECT_EQ(parsed, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 250)));
  EXPECT_FALSE(TryStrToDateTimeBR("05/03/2024 25:00", parsed));
}

// Days count from 30/12/1899 as day 0, which makes 1 January 1900 day 2, and the fraction is the
// part of the day: noon adds 0.5.
TEST(DatasBR, DaysSinceZeroDate) {
  const QDateTime noon(QDate(1900, 1, 1), QTime(12, 0));
  EXPECT_DOUBLE_EQ(DateTimeToDouble(noon), 2.5);
  EXPECT_EQ(DoubleToDateTime(2.5), noon);
}
