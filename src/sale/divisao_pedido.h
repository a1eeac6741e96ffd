// Splitting an open order into a partial sale, and undoing a partial sale: the writes behind the
// order split screen and the sale screen's "Desfazer".
//
// Invariants:
// - A split moves the chosen quantities, writes the new lines of the partial sale and stores the
//   totals of both sales in one transaction; a failure leaves both sales exactly as they were.
// - An undo gives every taken quantity back to the order, deletes the partial sale and stores the
//   order's totals in one transaction; a failure leaves both as they were.
// - After any split or undo, for each order line its quantity on the order (active or cancelled)
//   plus the quantities its partial sales took (`origem_quantidade`) equals the quantity it had
//   before the first split: nothing is in both sales, nothing in neither.
// - Every write works from the rows as they are in the database inside the transaction, never
//   from the copy a screen listed: a line changed meanwhile (by a receive, say) is taken as it is
//   now, and a choice above what is left on it is refused.
// - A money discount is divided to the cent: the partial line takes its share rounded, the line
//   left on the order keeps the rest, and taking the whole line takes all that is left.
// - Kit parts follow their kit line's quantity on both sides; add-ons are copied with the line.
#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sale/classe_venda.h"
#include "sale/classe_venda_divisao_controller.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

// A split or undo that was refused or failed; the message is shown to the operator.
class EDivisaoPedido : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDivisaoPedido {
 public:
  TDivisaoPedido(ContextoVenda& ctx, TVenda& venda) : ctx_(ctx), venda_(venda) {}

  // Makes the current sale a partial sale of `APedidoIdpk` (a new one, unless the current sale
  // already is a partial sale of that order left by a failed attempt). False when it could not be
  // started (logged by the sale).
  bool IniciarVendaParcial(const QString& APedidoIdpk);

  // Moves the chosen quantities of `linhas` (entries with QuantidadeDividida 0 are skipped) from the
  // order into the current partial sale, in one transaction with the totals of both. Raises
  // EDivisaoPedido (or the database's error) with nothing written. The sale object ends with the
  // partial sale's totals.
  void InserirProdutosVendaParcial(const QString& APedidoIdpk, const std::vector<TProdutosVenda>& linhas);

  // Gives the current partial sale's taken quantities back to its order and deletes the partial
  // sale, in one transaction with the order's totals; items added during the partial sale go with
  // it. Raises with nothing written. Returns the order's id; the caller clears the sale.
  QString DesfazerVendaParcial();

 private:
  ContextoVenda& ctx_;
  TVenda& venda_;
};

// One line of the order as the split screen lists it.
struct TLinhaDivisao {
  TProdutosVenda Produto;
  QString Nome, Detalhe, CodigoInterno, Unidade;
  QString TipoDesconto;      // "$", or the line's type when it has a discount
  QString Informacoes;       // discount, add-ons and comment, as the card shows them
  int CasasDecimais = 0;     // decimals a chosen quantity may have
};
// The order's active top-level lines by their id: falling for an order made here (its lines -1, -2, ...),
// rising otherwise.
std::vector<TLinhaDivisao> ListarLinhasDivisao(ContextoVenda& ctx, const QString& APedidoIdpk);

// The active add-ons of a sale's items, read in one statement: for each item that has any, each
// add-on group on its line ("Group: 1x Name, 2x Other"), groups and names in alphabetical order.
class TAdicionaisVenda {
 public:
  TAdicionaisVenda(ContextoVenda& ctx, const QString& AVendaIdpk);
  // The item's add-on text followed by its comment ("Comentário: ..."); empty without active add-ons.
  QString TextoItem(const QString& AItemIdpk, const QString& ADetalhes) const;

 private:
  QHash<qint64, QString> FGrupos;
};

// How many decimals a quantity of the unit may have: weighed and measured units take 3, counted
// units whole numbers (unless the line already holds a fraction, which then allows 3).
int CasasDecimaisUnidade(const QString& unidade, double quantidadeLinha);

// The split screen's reading of a typed quantity, as money text (thousands points ignored; a text
// that is no number reads 0); a negative reads as 0.
double LerQuantidadeDivisao(const QString& texto);

}  // namespace kv::sale
