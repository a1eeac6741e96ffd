// The rules behind the item dialog: one line of the current sale set by hand (quantity, unit price,
// discount in R$ or %, total, details, and which of the product's packages is sold), checked and
// written to venda_itens.
//
// Invariants:
// - A unit price comes from the package rule and the sale's price table; a price-label total gives
//   the quantity it buys only when the price is above 0.
// - A save is refused, with the message and the field to go to, when the unit price is 0 or less,
//   the quantity is 0 or too long, the stock is short, the price is below the table's, the net unit
//   price (after the discount) is below the minimum price, or the net total is 0 or less.
// - The line and its kit parts are written in one transaction; nothing is written on a refusal,
//   a cancel or a failed save.
#pragma once

#include <QString>
#include <vector>

#include "sale/classe_venda.h"

namespace kv::sale {

struct OpcaoPacote {
  QString Idpk;             // empty for "PRINCIPAL", the product itself
  QString Descricao;
  double Multiplicador = 1;
  bool Selecionado = false;
  bool Utilizado = false;   // the sale already holds this option as an active line
};

enum class TCampoItem { Nenhum, Quantidade, Preco, Desconto, Total, Detalhes };

struct RecusaItem {
  QString Mensagem;         // empty: accepted
  int Segundos = 3;
  TCampoItem Foco = TCampoItem::Nenhum;
  bool Aceito() const { return Mensagem.isEmpty(); }
};

class TItemVendaDialogo {
 public:
  TItemVendaDialogo(ContextoVenda& ctx, TVenda& venda) : ctx_(ctx), venda_(venda) {}

  // Opening.
  void CarregarInsercao(const QString& produtoIdpk, const QString& pacoteIdpk, double quantidade, double valorTotal);
  void CarregarEdicao(const QString& produtoIdpk, const QString& vendaItemIdpk, double valorUnitarioAnterior,
                      double descontoReais);
  // Package options ("PRINCIPAL" first); empty when the product has none or packages are off.
  const std::vector<OpcaoPacote>& Pacotes() const { return pacotes_; }
  bool AlgumPacoteUtilizado() const;
  // Picks another option and re-prices the unit price; false when it was already the chosen one.
  bool EscolherPacote(const QString& idpk);

  // Field values (the dialog writes what the operator typed, then asks for the derived ones).
  double Quantidade = 1;
  double ValorUnitario = 0;
  double Desconto = 0;          // R$ or % by DescontoPercentual
  bool DescontoPercentual = false;
  double ValorTotal = 0;
  QString Detalhes;

  double DescontoReais() const;
  // Total := unit × quantity − discount, to the cent; a total may be typed only without discount.
  void RecalcularValorTotal();
  bool TotalEditavel() const { return !(DescontoReais() > 0); }
  // Quantity := total / unit, to 3 decimals (only without discount and with a price).
  void CalcularQuantidadePeloValorTotal();
  // Toggles R$ / %, keeping the number (10 R$ becomes 10 %).
  void AlternarTipoDesconto();

  // The checks of a save, in order. `senhaDesconto` tells whether the discount needs the supervisor.
  RecusaItem Validar(const QString& textoQuantidade) const;
  bool DescontoPedeSenha() const;
  // Writes the line (insert or update) with its kit parts and refreshes the sale's totals; on a
  // failure shows the error and returns false.
  bool Salvar();

  // Read-only state.
  bool Insercao = true;
  QString ProdutoIdpk, VendaItemIdpk, PacoteIdpk;
  QString Nome, Codigo, CodBarra, Sku, Unidade;
  bool PermiteMudarPreco = true;
  double PrecoVendaMinimo = 0;
  double DescontoAnterior = 0;
  double QtdeAnterior = 0;
  double ValorTotalAnterior = 0;  // the line's stored total when editing; 0 when inserting
  double ValorUnitarioAnterior = 0;
  double MultiplicadorQtde = 1;
  double ValorTabelaPreco = 0;
  bool ExibirValorAnterior = false;  // edit mode with a previous price handed in
  // The unit price is below the sale's price table.
  bool AbaixoDaTabela() const;
  // "Valor pela tabela de preço: 11,00" or "Produto não permite alteração de preço!"; empty when none.
  QString AvisoPreco() const;

 private:
  // Reads the product (and package) row with the price-table columns; false when not found.
  // Labels and price of the product (or the chosen package). escolha: the price of a package
  // picked in the dialog, where an unknown package price type sells at the package's base price;
  // on opening it falls back to the product's own price.
  bool LerProduto(double* precoSemTabela, bool escolha = false);
  void CarregarPacotes();

  ContextoVenda& ctx_;
  TVenda& venda_;
  std::vector<OpcaoPacote> pacotes_;
};

}  // namespace kv::sale
