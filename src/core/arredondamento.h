// Money rounding: the one rounding rule of the program (ABNT NBR 5891, round half to even on the
// last kept digit, with a tolerance for floating-point residue beyond an exact half).
//
// Invariants:
// - The half is decided on the value's shortest round-trip decimal digits, so an amount typed or
//   received as 337522.855 rounds as the decimal 337522.855 does, whatever its binary residue.
// - The result is composed as (tens × 10) + kept / 10^digits, and the sign is applied last (so -0.004
//   gives negative zero).
// - The caller's floating-point rounding mode is in force again when the routine returns.
// - Non-finite values and magnitudes beyond the 64-bit integer range come back unchanged.
#pragma once

#include <cstdint>

namespace kv::core {

// Rounds `value` to |digits| decimal places. `tolerance` is the largest remainder beyond an exact
// half (in units of the first discarded digit's place) that still counts as an exact half; every
// caller passes 0.00001.
double ArredondarABNT(double value, std::int8_t digits = 2, double tolerance = 0.00001);

// Rounds `x` to a multiple of 10^exponent, half away from zero.
double ArredondarSimples(double x, std::int8_t exponent);

}  // namespace kv::core
