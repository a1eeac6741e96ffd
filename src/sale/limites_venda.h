// The bounds of what a sale line may hold: quantities, prices and totals are checked here, before
// the database, so that a mistyped or misread number ("999999999*...") is refused with the
// operator's words instead of an engine overflow.
//
// Invariants:
// - The line bounds are the capacities of the line's columns (quantity and unit value 15,6; total and
//   discount 15,4); the sale's bound is its products total (15,6), which the totals rewrite on every change.
// - A refusal is a Portuguese sentence naming the bound; an empty text means the values fit.
#pragma once

#include <QString>

namespace kv::sale {

constexpr double kQuantidadeMaximaItem = 999999999.999999;  // units or kilograms on one line
constexpr double kValorUnitarioMaximo = 999999999.999999;
constexpr double kValorTotalMaximo = 99999999999.9999;      // a line's total and its discount
constexpr double kValorTotalVendaMaximo = 999999999.99;     // the sale's products, summed over its lines

// The refusal of a line with `quantidade` at `unitario` making `totalItem`, in a sale whose other lines
// make `totalOutros`; empty when it fits. Negative values are refused too.
QString RecusaLimitesItem(double quantidade, double unitario, double totalItem, double totalOutros = 0);

// "999.999.999,999999" / "R$ 999.999.999,99": the bounds as the messages show them.
QString TextoLimiteQuantidade();
QString TextoLimiteValor(double limite);

}  // namespace kv::sale
