// Saving one sale item together with the add-ons chosen for it: the item row priced with its
// add-ons, one item_adicional row per chosen add-on, and the retirement of the rows no longer
// chosen.
//
// Invariants:
// - The item row and its add-on rows are written in one transaction: either both are stored or
//   neither changes.
// - The item's unit price is its total / quantity (6 decimals); its total is (product price +
//   add-on total, at least 0) × quantity, not rounded; each add-on row holds the add-on's quantity
//   for one unit of the item and quantity × unit price as its total.
// - A stored add-on still chosen keeps its row id (metodo 2); a stored add-on no longer chosen is
//   deleted when the server never saw it (metodo 1) and otherwise stays cancelled ("C").
// - The stock check counts the item's stored quantity as already taken when the item is edited.
#pragma once

#include <QString>
#include <vector>

#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "sale/venda_adicional_controller.h"

namespace kv::sale {

struct TItemComAdicionais {
  QString ProdutoIdpk;
  QString VendaItemIdpk;  // empty for a new item
  double Quantidade = 1;
  double ValorTotal = 0;  // ValorTotalItemAdicionais of the screen's figures
  QString Detalhes;       // the comment, at most 200 characters
  std::vector<TAdicionalSelecionado> Selecionados;
};

enum class TFalhaItemAdicionais { Nenhuma, SemEstoque, GravacaoItem, GravacaoAdicionais };

struct TResultadoItemAdicionais {
  TFalhaItemAdicionais Falha = TFalhaItemAdicionais::Nenhuma;
  QString VendaItemIdpk;  // the written item's id (new for an insertion)
  QString Erro;           // the failed write's message
  bool Ok() const { return Falha == TFalhaItemAdicionais::Nenhuma; }
};

// (product price + add-on total, at least 0) × quantity.
double ValorTotalItemAdicionais(double valorProduto, double totalAdicionais, double quantidade);
// The unit price stored with the item: total / quantity, rounded to 6 decimals.
double ValorUnitarioItemAdicionais(double valorTotal, double quantidade);

// Writes the item and its add-ons for the current sale of `venda`, recomputes the sale's totals, and
// answers the written item's id. Refusals and failures are shown through the context's notifier
// (the stock text; "Não foi possíve inserir ..." with the error) and logged; nothing is then written.
TResultadoItemAdicionais GravarItemComAdicionais(TVenda& venda, ContextoVenda& ctx, const TItemComAdicionais& item);

}  // namespace kv::sale
