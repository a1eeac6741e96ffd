// Splitting a sale amount over lines, to the cent: a kit's value, discount and charges over its
// parts by their percentages, and a sale's freight, insurance and other expenses over its lines by
// their gross value.
//
// Invariants: every share has 2 decimals and the shares add up to the amount (the last line takes
// the remainder), whatever the percentages or weights add up to.
#pragma once

#include <vector>

namespace kv::sale {

// Shares of `valor` by percentages: every share but the last is round2(valor × pct ÷ 100); the last
// is round2(valor − the others). An empty list gives an empty result.
std::vector<double> RatearPorPercentual(double valor, const std::vector<double>& percentuais);

// Shares of `valor` in proportion to `pesos` (the lines' unit price × quantity): every share but the
// last is round2(valor × peso ÷ sum of weights); the last takes the remainder. A non-positive
// amount gives zeros; when the weights add up to nothing the last line takes the whole amount.
std::vector<double> RatearProporcional(double valor, const std::vector<double>& pesos);

// A line's discount in money: "%" a percentage of the gross value, "$" an amount, anything else 0.
double ValorDescontoLinha(double bruto, const char* tipo, double desconto);

}  // namespace kv::sale
