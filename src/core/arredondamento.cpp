/*
 * Rounds numbers in two independent ways. ArredondarABNT drops the sign, splits the value into
 * decimal digit strings, lets the first discarded digits decide on integers, and puts the parts
 * together again. ArredondarSimples stays in binary arithmetic and uses neither the digit strings
 * nor the rounding-mode guard.
 */
#include "core/arredondamento.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kv::core {

namespace {

// Restores the calling thread's rounding mode on every way out.
class RoundingModeGuard {
 public:
  RoundingModeGuard() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~RoundingModeGuard() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }
  RoundingModeGuard(const RoundingModeGuard&) = delete;
  RoundingModeGuard& operator=(const RoundingModeGuard&) = delete;

 private:
  int saved_;
};

// The value's shortest round-trip decimal form split at the decimal point.
struct DecimalDigits {
  std::string integer;   // at least one digit
  std::string fraction;  // possibly empty
};

// Scientific form gives the digits and the point's place separately: 337522.855 is 3.37522855e+05,
// so six digits go to the integer; 0.05 is 5e-02, so one zero precedes the 5 in the fraction.
DecimalDigits ToDecimalDigits(double magnitude) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string text(buf, res.ptr);
  const auto e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  DecimalDigits out;
  if (exponent >= 0) {
    const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
      out.integer = digits + std::string(intLen - digits.size(), '0');
    } else {
      out.integer = digits.substr(0, intLen);
      out.fraction = digits.substr(intLen);
    }
  } else {
    out.integer = "0";
    out.fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return out;
}

// Adds one unit in the last place of integer+fraction (decimal strings), carrying as needed.
void IncrementLastPlace(DecimalDigits& d) {
  for (std::size_t i = d.fraction.size(); i-- > 0;) {
    if (d.fraction[i] != '9') {
      ++d.fraction[i];
      return;
    }
    d.fraction[i] = '0';
  }
  for (std::size_t i = d.integer.size(); i-- > 0;) {
    if (d.integer[i] != '9') {
      ++d.integer[i];
      return;
    }
    d.integer[i] = '0';
  }
  // Reached only when every digit was 9: 9.99 has become 0.00 and turns into 10.00.
  d.integer.insert(d.integer.begin(), '1');
}

}  // namespace

// Shifts by half a unit away from zero, then truncates: 1234 with exponent 2 gives 12.84, then
// 1200; -150 gives -2, then -200.
double ArredondarSimples(double x, std::int8_t exponent) {
  const int e = exponent;
  const double p = e < 0 ? 1.0 / std::pow(10.0, -e) : std::pow(10.0, e);
  if (x < 0) return std::trunc(x / p - 0.5) * p;
  return std::trunc(x / p + 0.5) * p;
}

double ArredondarABNT(double value, std::int8_t digits, double tolerance) {
  RoundingModeGuard guard;
  const int places = digits < 0 ? -static_cast<int>(digits) : digits;
  // These limits keep tens * 10 and kept, at most 16 digits before rounding, inside 64 bits.
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18 || places > 15) return value;

  const bool negative = value < 0;
  DecimalDigits dec = ToDecimalDigits(std::fabs(value));

  // Residue below 10^-9 of the last kept place is cleaned away, half away from zero.
  const std::size_t cleanLen = static_cast<std::size_t>(places) + 9;
  if (dec.fraction.size() > cleanLen) {
    // With two places, 1.01499999999999 becomes 1.01500000000 here and rounds to 1.02; uncleaned,
    // its 49 would round down.
    const bool up = dec.fraction[cleanLen] >= '5';
    dec.fraction.resize(cleanLen);
    if (up) IncrementLastPlace(dec);
  }
  dec.fraction.resize(std::max(dec.fraction.size(), cleanLen), '0');

  // Only the last integer digit joins kept, which also gives zero places a parity to test. For
  // 337522.855, tens is 33752, kept is 285 and firstTwo is 50, so kept becomes 286 and the result
  // 337522.86.
  const std::int64_t tens =
      dec.integer.size() > 1 ? std::stoll(dec.integer.substr(0, dec.integer.size() - 1)) : 0;
  std::int64_t kept = dec.integer.back() - '0';
  for (int i = 0; i < places; ++i) kept = kept * 10 + (dec.fraction[static_cast<std::size_t>(i)] - '0');
  const int firstTwo = (dec.fraction[static_cast<std::size_t>(places)] - '0') * 10 +
                       (dec.fraction[static_cast<std::size_t>(places) + 1] - '0');

  if (firstTwo > 50) {
    ++kept;
  } else if (firstTwo == 50) {
    if (kept % 2 != 0) {
      ++kept;
    } else {
      // An even digit goes up only if the rest exceeds the tolerance: 2.345 stays 2.34, but
      // 2.34501 leaves 0.01 and gives 2.35.
      const std::string rest = "0." + dec.fraction.substr(static_cast<std::size_t>(places) + 1);
      double beyond = 0;
      std::from_chars(rest.data(), rest.data() + rest.size(), beyond);
      if (beyond > tolerance) ++kept;
    }
  }

  const double scale = static_cast<double>(std::pow(10.0f, static_cast<float>(places)));
  double result = static_cast<double>(tens * 10) + static_cast<double>(kept) / scale;
  if (negative) result = -result;
  return result;
}

}  // namespace kv::core
