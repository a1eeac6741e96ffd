// The item dialog over the sale screen: one line of the current sale set by hand ("Inserção de item"
// / "Edição de item"): the package options, quantity with − / +, unit price, discount in R$ or %,
// total and the item's details. The rules live in TItemVendaDialogo; this is the form over them.
//
// Invariants:
// - `OnClose` runs exactly once, shortly after a cancel or a successful save; nothing is written on
//   a cancel or a refusal.
// - Each field is read back from its text when it is left; the derived fields follow at once.
// - The unit price is reached only through the supervisor gate when the shop asks for it.
#pragma once

#include <functional>
#include <memory>

#include "core/classe_empresa.h"
#include "sale/item_venda_dialogo.h"
#include "sale/screens/sobreposicao_venda.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QShortcut;

namespace kv::sale {

class TFrmVendaProdutoInserirEditar : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmVendaProdutoInserirEditar(QWidget* anchor, ContextoVenda& ctx, TVenda& venda,
                                const kv::core::TAtalhosAlteraProdutoVenda& atalhos = {},
                                const kv::core::TAtalhosGerais& gerais = {});
  ~TFrmVendaProdutoInserirEditar() override;

  void AbrirInsercaoProduto(const QString& produto, const QString& pacote, double qtde, double valorTotal);
  void AbrirEdicaoProduto(const QString& produto, const QString& item, double valorUnitarioAnterior, double desconto);

  std::function<void()> OnClose;
  bool canceladoProcesso = false;
  bool FFechando = false;
  QString VendaItemIdpk() const;
  TItemVendaDialogo& Modelo() { return *modelo_; }

  // Commands (also the dialog's shortcuts).
  void btnConfirmarClick();
  void btnCancelarClick();
  void AlternarTipoDesconto();
  void Mais();
  void Menos();
  void EscolherPacote(const QString& idpk);
  // Field exits.
  bool SairQtde();
  bool SairPreco();
  bool SairDesconto();
  bool SairTotal();
  // The way into the unit price: through the supervisor's password when the shop asks for it (a
  // click, a tap, Enter or Tab from the quantity, Shift+Tab, the confirm's refusals), then the field
  // focused with its text selected (and the keypad for a tap).
  void FocarCampoPreco(bool teclado = false);

  QLabel* txtTitulo;
  QPushButton* btnCancelar;
  QWidget* lyPacoteBarra;
  QWidget* txtItemUtilizado;
  QLabel* txtNomeProduto;
  QLabel* txtCodigo;
  QLabel* txtCodBarra;
  QLabel* txtSku;
  QLabel* txtUnidade;
  QLineEdit* edtDetalhesProduto;
  QToolButton* rctSub;
  QLineEdit* edtQtde;
  QToolButton* rctAdd;
  QLabel* txtAvisoPreco;
  QLabel* txtValorUnitarioAnterior;
  QLineEdit* edtValorUnitario;
  QLineEdit* edtDescontoProduto;
  QToolButton* SvgTipoDesconto;
  QLineEdit* edtValorTotal;
  QPushButton* btnConfirmar;
  std::vector<QPushButton*> OpcoesPacote;

 private:
  void Abrir();
  void CarregarPacotes();
  void Exibir();
  // A tap on a numeric field: the on-screen keypad for it; an emptied field gets its default back.
  void AbrirTeclado(QLineEdit* campo);
  // The fields into the item; false (said to the operator) when a money field cannot be read. The
  // Sair* steps return the same, so Enter stays on a field the operator must mend.
  bool LerCampos(bool focarRecusado = false);
  void Focar(TCampoItem campo);
  void Fechar();
  bool eventFilter(QObject* o, QEvent* e) override;
  bool PrecoPedeSenha() const;
  bool PrecoBloqueado() const { return PrecoPedeSenha() && !precoLiberado_; }
  void HabilitarAtalhos(bool sim);

  ContextoVenda& ctx_;
  TVenda& venda_;
  kv::core::TAtalhosAlteraProdutoVenda atalhos_;
  kv::core::TAtalhosGerais gerais_;
  std::unique_ptr<TItemVendaDialogo> modelo_;
  QGridLayout* glPacoteBarra;
  QLabel* txtAtalhoTipoDesconto;
  QLabel* txtAtalhoAumentar;
  QLabel* txtAtalhoDiminuir;
  std::vector<QShortcut*> atalhosTeclas_;
  // The supervisor let the operator into the unit price; cleared when another field is entered.
  bool precoLiberado_ = false;
  bool tecladoAoLiberar_ = false;
  // The unit price the item may keep without the password: the loaded or re-priced one, or one
  // typed while the field was let in.
  double precoConferido_ = 0;
};

}  // namespace kv::sale
