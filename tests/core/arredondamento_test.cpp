/*
 * Tests that ArredondarABNT rounds a double to a number of decimals with exact halves going to the
 * even digit, and that a remainder barely above the half still counts as a half. Fixed cases come
 * first: a table, the sign of zero, the caller's rounding mode and non-finite input. The last test
 * draws random values and compares the results, as text, with a reference that rounds on decimal
 * digits instead of binary arithmetic. Values the reference cannot decide are skipped, and a
 * minimum count keeps the comparison meaningful.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "core/arredondamento.h"

using kv::core::ArredondarABNT;

namespace {

struct Row {
  double value;
  int digits;
  double expected;
};

// The rule's reference table, plus the magnitudes where binary residue used to decide the half.
const Row kRows[] = {
    {1.125, 2, 1.12},        {1.135, 2, 1.14},        {2.665, 2, 2.66},         {2.675, 2, 2.68},
    {0.005, 2, 0.00},        {0.015, 2, 0.02},        {0.045, 2, 0.04},         {0.055, 2, 0.06},
    {1.005, 2, 1.00},        {0.285, 2, 0.28},        {2.6651, 2, 2.67},        {2.665001, 2, 2.67},
    {2.66500001, 2, 2.66},   {99.995, 2, 100.00},     {-2.675, 2, -2.68},       {-2.665, 2, -2.66},
    {123.455, 2, 123.46},    {1234567.125, 2, 1234567.12},
    {2.5, 0, 2},             {3.5, 0, 4},             {1.2345, 3, 1.234},       {1.2355, 3, 1.236},
    {0.12345, 4, 0.1234},    {1.0000015, 6, 1.000002}, {1.0000005, 6, 1.000000},
    {337522.855, 2, 337522.86}, {18902.8975, 3, 18902.898}, {40000.125, 2, 40000.12},
    {40000.135, 2, 40000.14},   {2.675, -2, 2.68},
};

}  // namespace

TEST(ArredondarABNT, ReferenceTable) {
  for (const auto& r : kRows) {
    // With tolerance 0.00001, 2.66500001 leaves 0.500001 of the last kept place and still goes to
    // the even 2.66, while 2.665001 leaves 0.5001 and goes up to 2.67.
    const double got = ArredondarABNT(r.value, static_cast<std::int8_t>(r.digits), 0.00001);
    EXPECT_NEAR(got, r.expected, 1e-9) << r.value << " to " << r.digits << " decimals";
  }
}

TEST(ArredondarABNT, NegativeZeroAndComposition) {
  const double z = ArredondarABNT(-0.004, 2, 0.00001);
  EXPECT_EQ(z, 0.0);
  // -0.0 compares equal to 0.0, so the check above cannot see the sign that signbit tests.
  EXPECT_TRUE(std::signbit(z));
  // Composed as tens plus kept digits over the scale, as stored amounts always were.
  EXPECT_EQ(ArredondarABNT(19.99, 2, 0.00001), 10.0 + 999.0 / 100.0);
}

TEST(ArredondarABNT, RestoresCallersRoundingMode) {
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const double got = ArredondarABNT(2.675, 2, 0.00001);
    EXPECT_EQ(std::fegetround(), mode);
    // Restored before the comparison, so a directed mode affects neither it nor the tests that run
    // afterwards.
    std::fesetround(FE_TONEAREST);
    EXPECT_NEAR(got, 2.68, 1e-9) << "mode " << mode;
  }
}

TEST(ArredondarABNT, NonFiniteValuesComeBackUnchanged) {
  EXPECT_TRUE(std::isnan(ArredondarABNT(NAN, 2, 0.00001)));
  EXPECT_EQ(ArredondarABNT(INFINITY, 2, 0.00001), INFINITY);
}

namespace {

// Round half to even on the shortest decimal form; "" when the remainder lies inside the tolerance
// band (an exact half plus at most the tolerance, or a residue cleaned up to the half).
std::string Oracle(double v, int digits) {
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
  std::string s(buf, r.ptr);
  auto dot = s.find('.');
  std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
  std::string fp = dot == std::string::npos ? "" : s.substr(dot + 1);
  // Padding to digits + 1 leaves at least one digit in rest: 2.5 at two digits gives fp "500",
  // kept "250" and rest "0".
  fp.resize(std::max<std::size_t>(fp.size(), digits + 1), '0');
  std::string kept = ip + fp.substr(0, digits);
  std::string rest = fp.substr(digits);
  // rest as a fraction of the last kept place
  const std::string restText = "0." + rest;
  double restValue = 0;
  std::from_chars(restText.data(), restText.data() + restText.size(), restValue);
  if (restValue >= 0.4999999995 && restValue <= 0.5 + 0.00001 / 10 + 1e-12 && restValue != 0.5) return "";
  // A tie goes up only from an odd digit: 2.675 keeps "267" and becomes 2.68, while 2.665 keeps
  // "266" and stays.
  bool up = restValue > 0.5 || (restValue == 0.5 && (kept.back() - '0') % 2 == 1);
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    // Reached when all kept digits were nines: 99.995 keeps "9999", which turns to "0000" and then
    // "10000", read back as 100.00.
    if (i < 0) kept.insert(kept.begin(), '1');
    else ++kept[i];
  }
  std::string out = kept.substr(0, kept.size() - digits);
  if (digits > 0) out += "." + kept.substr(kept.size() - digits);
  return out;
}

// Drops the sign, as Oracle does, so the random comparison covers magnitudes only.
std::string Fixed(double v, int digits) {
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, digits);
  return std::string(buf, r.ptr);
}

}  // namespace

TEST(ArredondarABNT, AgreesWithDecimalHalfEvenOracle) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<long long> intPart(0, 999999999);
  std::uniform_int_distribution<int> magnitude(0, 9);
  std::uniform_real_distribution<double> any(0.0, 1e9);
  const int kDigits[] = {2, 2, 2, 2, 3, 4, 6};
  int mismatches = 0, checked = 0;
  for (int n = 0; n < 1000000; ++n) {
    const int digits = kDigits[n % 7];
    double v;
    if (n % 2 == 0) {
      // Decimal amounts with one or two digits beyond the kept ones, many of them exact halves.
      long long ip = intPart(rng);
      // Dividing by ten up to nine times spreads the integer part over all magnitudes, not mostly
      // nine-digit numbers.
      for (int m = magnitude(rng); m > 0; --m) ip /= 10;
      const int extra = 1 + static_cast<int>(rng() % 2);
      std::string frac;
      for (int i = 0; i < digits + extra; ++i) frac += static_cast<char>('0' + rng() % 10);
      if (rng() % 2) frac.back() = '5';
      // An ending of "50" is also an exact half, now written with two extra digits.
      if (extra == 2 && rng() % 2) frac[frac.size() - 2] = '5', frac.back() = '0';
      const std::string text = std::to_string(ip) + "." + frac;
      std::from_chars(text.data(), text.data() + text.size(), v);
      if (std::to_string(ip).size() + frac.size() > 15) continue;  // not representable as typed
    } else {
      v = any(rng);
    }
    if (rng() % 2) v = -v;
    const std::string want = Oracle(v, digits);
    if (want.empty()) continue;
    ++checked;
    const std::string got = Fixed(ArredondarABNT(v, static_cast<std::int8_t>(digits), 0.00001), digits);
    // mismatches grows only when the texts differ; every difference is counted, but just the first
    // ten are printed.
    if (got != want && ++mismatches <= 10) ADD_FAILURE() << v << " to " << digits << ": got " << got << " want " << want;
  }
  EXPECT_EQ(mismatches, 0);
  // Guards against a run that passes because the skips above left little to compare.
  EXPECT_GT(checked, 900000);
}
