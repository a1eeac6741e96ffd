// What one card of the sale screen's item list shows, read from the sale's item rows: the line's
// number and name, code, unit, quantity, unit price, total, discount, kit parts or chosen add-ons,
// and the product rules the item actions need.
//
// Invariants:
// - Only top-level lines have cards; a cancelled line keeps its card (struck through, no number)
//   unless its total is 0 or less.
// - Cards come in the order the lines were added: by falling line id in a sale made on the device
//   (negative id), by rising line id in a sale the server numbered.
// - Numbers count only active lines and run 1, 2, 3 without gaps.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/db/connection.h"

namespace kv::sale {

struct ItemVendaCard {
  QString VendaItemIdpk;
  QString ProdutoIdpk;
  QString NomeProduto;
  QString DetalheProduto;
  QString CodigoInterno;
  QString CodBarra;
  QString Unidade;          // at most two characters
  QString TipoProduto;      // "K" for a kit
  QString FotoPath;
  double Quantidade = 0;    // vei_quantidade (QtdeAnterior)
  double ValorUnitario = 0; // vei_valor_unitario as stored
  double ValorTotal = 0;
  QString TipoDesconto = QStringLiteral("$");
  double DescontoProduto = 0;             // discount in money
  double DescontoPorcentagemProduto = 0;  // discount as a percentage
  double PrecoVendaMinimo = 0;
  double MultiplicadorQtde = 1;
  bool PermiteAlterarPreco = true;
  bool ControlaEstoque = true;
  bool PermiteEstoqueNegativo = true;
  bool TemAdicional = false;
  bool Excluido = false;    // situacao 'C'
  int OrdemItem = 0;
  QString DescricaoAdicional;  // kit parts or add-ons, one per line; empty when none
};

// "3 - ARROZ 5KG  (120)": number, name, the item's comment (not for items with add-ons, whose
// comment goes under the add-ons) and internal code, upper-cased.
QString MontaNomeProduto(const ItemVendaCard& c);
// "DESCONTO DE 10% = R$ 3,00", or empty without discount.
QString TextoDesconto(const ItemVendaCard& c);
// The description line of a newly added item: "7891 ARROZ (2x3,5=R$7,00)"; the bracket only when
// quantity and total are above 0.
QString TextoDescricaoVenda(const QString& descricao, double quantidade, double unitario, double total);

// Every card of a sale, numbered. `leitura` is the read connection.
std::vector<ItemVendaCard> CarregarItensVenda(db::Connection& leitura, const QString& empresaIdpk,
                                              const QString& vendaIdpk);
// One top-level line (none when it is gone), not numbered.
std::optional<ItemVendaCard> CarregarItemVenda(db::Connection& leitura, const QString& empresaIdpk,
                                               const QString& vendaIdpk, const QString& itemIdpk);

}  // namespace kv::sale
