// The changes the sale screen makes to one line of the current sale from its card: a new quantity
// (with + / − or typed), cancelling the line and bringing it back.
//
// Invariants:
// - While money is taken on the sale (prepayment, instalments, credit voucher) no line changes.
// - A new quantity is priced at the unit price the card shows (two places), which the line then
//   keeps; a money discount stays the same money, a percentage scales with the quantity; a money discount
//   that would leave the line at 0 or less is refused.
// - The caller shows the new values only when the database took them (the result says so).
// - Cancelling or returning a kit line moves its part lines with it, in one transaction.
#pragma once

#include <QString>

#include "sale/classe_venda.h"
#include "sale/item_venda_card.h"

namespace kv::sale {

enum class TResultadoAlteracao { Alterado, Bloqueado, QuantidadeInvalida, SemEstoque, DescontoMaior, Falha };

// Where the quantity the card asks for comes from.
enum class TOrigemQuantidade { Digitada, Mais, Menos };

// The quantity a card asks for: the number typed (1 when not a number), plus or minus one, never
// below 1. None when the typed text is no number at all and it was typed (not + / −).
std::optional<double> QuantidadePedida(const QString& texto, TOrigemQuantidade origem);

// Writes the new quantity of the card's line and refreshes the sale's totals; on success the card's
// quantity, totals and discount are updated. Toasts for refusals go through the sale's context.
TResultadoAlteracao AlterarQuantidadeItem(ContextoVenda& ctx, TVenda& venda, ItemVendaCard& card, double quantidade);

// Cancels (situacao 'C') or returns ('A') a line and, for a kit, its parts; then refreshes the
// totals. False when the lock refused it or the write failed (logged).
bool MudarSituacaoItem(ContextoVenda& ctx, TVenda& venda, const ItemVendaCard& card, bool cancelar,
                       bool verificarBloqueio = true);

}  // namespace kv::sale
