// The bounds of what a sale line may hold: quantities, prices and totals are checked here, before
// the database, so that a mistyped or misread number ("999999999*...") is refused with the
// operator's words instead of an engine overflow.
//
// Invariants:
// - The bounds keep every stored column and every sum the program makes over them in range, and fit
//   the fiscal documents' fields.
// - A refusal is a Portuguese sentence naming the bound; an empty text means the values fit.
#pragma once

#include <QString>

namespace kv::sale {

constexpr double kQuantidadeMaximaItem = 999999.0;        // 999.999 units or kilograms on one line
constexpr double kValorUnitarioMaximo = 9999999.99;       // R$ 9.999.999,99
constexpr double kValorTotalMaximo = 99999999.99;         // R$ 99.999.999,99 per line and per sale

// The refusal of a line with `quantidade` at `unitario` making `totalItem`, in a sale whose other lines
// make `totalOutros`; empty when it fits. Negative values are refused too.
QString RecusaLimitesItem(double quantidade, double unitario, double totalItem, double totalOutros = 0);

// "999.999" / "R$ 9.999.999,99": the bounds as the messages show them.
QString TextoLimiteQuantidade();
QString TextoLimiteValor(double limite);

}  // namespace kv::sale
