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
#include "shell/screens/util_telas.h"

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
  // True while the card shows the cancelled look.
  bool ProdutoExcluido() const;
  // Fills the visible texts (the list formats the numbers); the name goes after `FOrdemProduto` + "- ".
  void Preencher(const QString& nome, const QString& adicionais, const QString& quantidade, const QString& valor,
                 const QString& desconto, const QString& total);
  // The product's main photo from the picture cache (downloaded first when not cached yet); the
  // built-in no-photo picture stays until it arrives. `produtoIdpk` becomes the picture's tag.
  void CarregarFoto(const QString& url, const QString& produtoIdpk);

  std::function<void()> OnExcluir, OnRetornar;
  // Run once, after the card's first paint (the list's next page).
  std::function<void()> AoPintar;
  // Run after each width-dependent layout (a list's header follows the discount column).
  std::function<void()> AoRedimensionar;
  // Set by a list that measures its own item area: the card then leaves its photo and discount
  // columns to the list's `MostrarColunas` instead of deciding them on its own width.
  bool ColunasPelaLista = false;
  void MostrarColunas(bool foto, bool desconto);

  QWidget* rcImagem;
  QLabel* ImgProduto;
  QLabel* TxtNomeProduto;
  kv::shell::TRotuloReticencias* TxtAdicionais;
  QLabel* txtQuantidade;
  QLabel* txtValor;
  QLabel* txtDesconto;
  QLabel* txtTotal;
  QToolButton* svgExcluiProduto;
  QToolButton* svgRetornarProduto;
  QWidget* lyExcluir;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Cor(const QString& cor, bool riscado);
  QWidget* sepDesconto_ = nullptr;
};

}  // namespace kv::sale
