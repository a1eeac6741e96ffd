/*
 * Applies the sale tolerance to the core ABNT rounding and compares amounts as whole cents.
 */
#include "sale/arredondamento.h"

#include <cmath>

#include "core/arredondamento.h"

namespace kv::sale {

double Arredondar(double valor, int casas) {
  return kv::core::ArredondarABNT(valor, static_cast<std::int8_t>(casas), kTolerancia);
}

// 10.004 and 10.0 both become 1000, so they match.
bool MesmoCentavo(double a, double b) { return std::llround(a * 100) == std::llround(b * 100); }

}  // namespace kv::sale
