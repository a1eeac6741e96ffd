// The papers of a return: the receipt of the goods returned (sale, customer, items with their
// discount, totals and how the money goes back) and the credit voucher the shop then owes, with its
// available balance and its code as a barcode (Code 128 on the page, Interleaved 2 of 5 or Code 128
// through the receipt printer's barcode tags).
//
// Invariants:
// - Ids reach the statements as bound parameters; an id without a row gives no text.
// - The voucher's barcode carries no reader-initialisation character: it reads back as `vac_codigo`.
// - A returned item's total is quantity x unit value minus its discount (a percentage of that
//   product, or the item's whole discount value), rounded as the ABNT rule says.
// - Every stored value placed in the tag text goes through EscaparTags; the text carries no accents.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "printing/impressao_pdf.h"

namespace kv::printing {

// The Code 128 picture of a text (no reader-initialisation character), the bars scaled to fill
// `largura` x `altura` pixels with the text under them; null for an empty text. Raises EImpressao when
// the text cannot be encoded.
QImage CodigoBarras128(const std::string& texto, int largura, int altura);

class TFrmImpressaoValeCredito : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  void GerarPdf(const std::string& ValeIdpk);
  // The bottom of the end mark, where the printed matter ends: the height the filled layout takes.
  double TxtFimImpressao() const { return Pagina.Altura(); }
  std::string CodigoVale;
  QImage CodigoBarras;

 private:
  // Draws the barcode of CodigoVale into CodigoBarras (nothing for an empty code); raises when the
  // code cannot be encoded.
  void GerarCodigoBarras();
  // Writes the tag text into `MmTexto` from the fields the page showed; `GerarPdf` calls it last.
  void GerarImpressaoTexto();
  std::string usuario_, datas_, descricao_, disponivel_, logo_;
};

namespace detalhe_devolucao {
// One returned item as its row shows it.
struct ItemDevolvido {
  std::string codigo, descricao, quantidade, unitario, total;
};
}  // namespace detalhe_devolucao

class TFrmImpressaoDevolucao : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  void GerarPdf(const std::string& DevolucaoIdpk);
  // The bottom of the end mark, where the printed matter ends: the height the filled layout takes.
  double TxtFimImpressao() const { return Pagina.Altura(); }

 private:
  // Adds the tag text to `MmTexto` from the page's texts and the returned items; `GerarPdf` calls it last.
  void GerarImpressaoTexto(const std::vector<detalhe_devolucao::ItemDevolvido>& qrItens);
  struct Campos {
    std::string vendaDevolvida, cliente, documento, vendedor, motivo, dataVenda, dataDevolucao, totalProdutos,
        acrescimo, desconto, totalDevolvido, formaPgto, usuario, impressao;
  } texto_;
};

// A returned item's total: quantity x unit value minus the discount.
double TotalItemDevolvido(double quantidade, double valorUnitario, const std::string& descontoTipo, double descontoValor);

}  // namespace kv::printing
