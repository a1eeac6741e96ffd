// The read-only card of one item of a sale or an order, as the order and sale lists show it: picture,
// number and name with a grey second line (add-ons or kit contents), quantity, unit value, discount and
// total, and at the right end the delete icon (active item) or the return icon (cancelled item). The
// list fills the texts and binds the two icons to its own actions.
//
// Invariants: only the visible icon answers a tap; a cancelled item whose return is not allowed shows a
// disabled return icon; the discount column stays immediately left of the total whenever it shows.
#pragma once

#include <QString>
#include <functional>

#include "shell/screens/card_pai.h"

class QLabel;
class QToolButton;
class QWidget;

namespace kv::sale {

class TFrmCardProdutoVisualizacao : public kv::shell::TfrmCardPai {
  Q_OBJECT
 public:
  explicit TFrmCardProdutoVisualizacao(QWidget* parent = nullptr);

  // Carried for the list that filled the card.
  QString FVendaIdpk, FVendaItemIdpk, FVendaProdutodpk, FProdutoIdpk, FTipoProduto;
  int FOrdemProduto = 0;
  bool FTemAdicional = false;

  void AtualizarRetornoProduto();
  void AtualizarParaProdutoExcluido(bool permiteVoltar);
  // Fills the visible texts (the list formats the numbers).
  void Preencher(const QString& nome, const QString& adicionais, const QString& quantidade, const QString& valor,
                 const QString& desconto, const QString& total);

  std::function<void()> OnExcluir, OnRetornar;

  QWidget* rcImagem;
  QLabel* ImgProduto;
  QLabel* TxtNomeProduto;
  QLabel* TxtAdicionais;
  QLabel* txtQuantidade;
  QLabel* txtValor;
  QLabel* txtDesconto;
  QLabel* txtTotal;
  QToolButton* svgExcluiProduto;
  QToolButton* svgRetornarProduto;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Cor(const QString& cor, bool riscado);
  QWidget* sepDesconto_ = nullptr;
};

}  // namespace kv::sale
