// The correction of a rejected NFC-e, without its screen: reading the stored failure text into the
// blocks that name items, the items of the document as the correction screen lists them, and the
// recomputation of the approximate-tax (IBPT) values before the NFC-e is sent again.
//
// Invariants:
// - Only the NFC-e's own rows (nfce, nfce_item) are written; product and customer rows never are,
//   and no write sets a synchronisation mark.
// - A block names an item by the alert line "TAG: <det nItem="N">" (with the "CAMPO:" lines after it)
//   or by the authority's own form "[nItem:N]" inside a line; a block without a readable number names
//   no item.
// - A kit whose components were stored as rows of their own is neither listed nor recomputed: its
//   components are.
// - Each IBPT write (one per item, one for the document) is its own transaction; a failure keeps the
//   writes made before it and is reported to the caller.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::nfce {

// One listed item of the NFC-e under correction.
struct TItemRejeitado {
  int OrdemItem = 0;
  QString ProdutoIdpk, NfceProdutoIdpk, NomeProduto, DetalheProduto, CodigoInterno;
  double Quantidade = 0, ValorTotal = 0;
  QString MensagemRejeicao;  // the blocks naming this item joined by CR LF; empty when none

  bool Rejeitado() const { return !MensagemRejeicao.isEmpty(); }
  // "2 - Arroz 5kg Tipo 1 (120)"
  QString Titulo() const;
  QString TextoQuantidade() const;  // unformatted, decimal comma
  QString TextoTotal() const;       // "27,90"
};

class TAjusteNfce {
 public:
  // Splits the failure text into blocks (see the invariants); in the order found.
  static QStringList ExtractRejeicoesComMensagem(const QString& texto);
  // The item a block names, or -1.
  static int ExtrairNumeroItem(const QString& bloco);
  // The blocks grouped by item number, keeping their order.
  static std::map<int, QStringList> RejeicoesPorItem(const QString& texto);

  explicit TAjusteNfce(sale::ContextoVenda& ctx) : ctx_(ctx) {}

  // nof_erro of the NFC-e (empty when the row is gone).
  QString LerErro(const QString& nfceIdpk);
  // The items in document order, marked from `erro`.
  std::vector<TItemRejeitado> CarregarItensRejeitados(const QString& nfceIdpk, const QString& erro);
  // The same with the blocks already grouped by item (RejeicoesPorItem); raises on a database error.
  std::vector<TItemRejeitado> CarregarItensRejeitados(const QString& nfceIdpk, const std::map<int, QStringList>& rejeicoes);
  // Recomputes the item and document IBPT values; `ufEmpresa` serves when the recipient has no state.
  // Raises on a database error (after the writes already made).
  void AtualizarDadosIbpt(const QString& nfceIdpk, const QString& ufEmpresa);

 private:
  sale::ContextoVenda& ctx_;
};

}  // namespace kv::nfce
