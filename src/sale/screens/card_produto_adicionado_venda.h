// One item card of the sale screen's list: number and name, unit, the quantity box (− field +),
// unit price, line total, the discount line, kit parts or add-ons, and the edit, cancel and
// return icons. The screen binds the card's controls to its own handlers.
//
// Invariants: a cancelled card shows only its struck-through name and the return icon; the
// quantity row (save / discard) is open only while a typed quantity is being edited.
#pragma once

#include <array>
#include <functional>

#include "sale/item_venda_card.h"
#include "shell/screens/card_pai.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kv::sale {

class TFrmCardProdutoAdicionadoVenda : public kv::shell::TfrmCardPai {
  Q_OBJECT
 public:
  explicit TFrmCardProdutoAdicionadoVenda(QWidget* parent = nullptr);

  // Widths of the columns right of the name, shared with the list's header; the name takes the rest.
  static constexpr int kLarguraUnidade = 28;
  static constexpr int kLarguraCampoQtde = 84;
  static constexpr int kLarguraQuantidade = kLarguraUnidade + 6 + 44 + kLarguraCampoQtde + 44 + 4;
  static constexpr int kLarguraUnitario = 84;
  static constexpr int kLarguraTotal = 92;
  static constexpr int kLarguraIcones = 44 + 6 + 44;

  ItemVendaCard Dados;
  void Preencher(const ItemVendaCard& dados);
  void MontaNomeProduto();
  void AtualizarParaProdutoExcluido();
  void AtualizarRetornoProduto();
  // Opens or closes the save / discard row under the quantity.
  void ExibirBotoesQtde(bool visivel);
  bool AlterandoQtde() const;
  // Shows a quantity as plain number text (decimal comma).
  void ExibirQuantidade(double q);
  // Leaving the quantity field blank gives back the stored quantity, or 1 when there is none.
  void edtQtdeExit();

  // The line as the screen shows it (for tests and the description line).
  QString TextoNome() const;
  QString TextoTotal() const;
  QString TextoUnitario() const;
  QString TextoDescontoLinha() const;
  QString TextoAdicional() const;

  // Bound by the screen.
  std::function<void()> OnMais, OnMenos, OnEditarQtde, OnSalvarQtde, OnDescartarQtde, OnAlterar, OnExcluir, OnRetornar;
  // Enter or Esc in the quantity field (the key); unset, Enter saves and Esc discards.
  std::function<void(int)> OnTeclaQtde;

  QLabel* txtNomeProduto;
  QLabel* txtUnidade;
  QToolButton* rctSub;
  QLineEdit* edtQtde;
  QToolButton* rctAdd;
  QLabel* txtPrecoVenda;
  QLabel* txtValorTotal;
  QToolButton* svgEditarProduto;
  QToolButton* svgExcluiProduto;
  // Made when first shown (null until then): the discount and add-on lines, the return icon of a
  // cancelled item and the quantity row.
  QLabel* txtDesconto = nullptr;
  QLabel* txtDescricaoAdicional = nullptr;
  QToolButton* svgRetornarProduto = nullptr;
  QWidget* lyBotoes = nullptr;
  QPushButton* btnSalvarQtde = nullptr;
  QPushButton* btnDescartarQtde = nullptr;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CriarRetorno();
  void CriarBotoesQtde();
  void ExibirDesconto(const QString& texto);
  void ExibirAdicional(const QString& texto);
  // Unit, quantity box, unit price and total: hidden together on a cancelled item.
  std::array<QWidget*, 4> Figuras() const;
  QFrame* FQuantidade = nullptr;
  QHBoxLayout* FLinha = nullptr;
  QVBoxLayout* FColuna = nullptr;
};

}  // namespace kv::sale
