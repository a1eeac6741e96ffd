// The add-on dialog over the sale screen: the product block, one card per add-on group with one
// card per add-on (a quantity stepper, a check box or a radio button by the group's selection
// type), a comment, the item quantity and the total with add-ons. Confirming writes the item and its
// add-ons (GravarItemComAdicionais); the choice rules are TVendaAdicionalController's.
//
// Invariants:
// - The cards and the controller are kept in step: a card shows chosen exactly when the controller
//   holds the add-on (a refused change puts the card back).
// - The confirm button is enabled only while every mandatory group has a choice, every stepper or
//   check-box group lies within its minimum and maximum, and the unit price is not negative.
// - `OnClose` runs once, 50 ms after a cancel or a written confirm; nothing is written on a cancel.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/classe_venda.h"
#include "sale/venda_adicionais_dados.h"
#include "sale/venda_adicional_controller.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kv::sale {

class TFrmCardGrupoAdicional : public QFrame {
  Q_OBJECT
 public:
  explicit TFrmCardGrupoAdicional(const TGrupoAdicionalTela& grupo, QWidget* parent);
  QString PraIdpk;
  QLabel* TxtNome;
  QLabel* TxtDescricao;
  QLabel* TxtQtdeAdicional;
  QLabel* LyObrigatorio;
};

class TFrmCardAdicional : public QFrame {
  Q_OBJECT
 public:
  TFrmCardAdicional(const TAdicionalTela& adicional, TSeletorAdicional seletor, QWidget* parent);
  QString PaiIdpk, PaiProdutoAdicionalIdpk, ItaIdpk;
  double PaiValorUnitario = 0;
  bool JaAdicionadoVenda = false;
  TSeletorAdicional Seletor;

  QLabel* TxtNome;
  QLabel* TxtObservacao;
  QLabel* TxtValor;
  QLabel* ImgAdicional;
  QToolButton* ImgSub;
  QLabel* TxtQtdeAdicional;
  QToolButton* ImgAdd;
  QToolButton* RcSelecaoMultipla;
  QToolButton* RrSelecaoUnica;

  // The card's own selection state.
  double Quantidade() const;
  void MostrarQuantidade(double q);
  bool Marcado() const;
  void Marcar(bool marcado);
};

class TFrmVendaProdutoAdicional : public QWidget {
  Q_OBJECT
 public:
  TFrmVendaProdutoAdicional(QWidget* anchor, ContextoVenda& ctx, TVenda& venda,
                            const kv::core::TAtalhosAlteraProdutoVenda& atalhos = {},
                            const kv::core::TAtalhosGerais& gerais = {});
  ~TFrmVendaProdutoAdicional() override;

  // Fills the dialog: mode "insercao" (a new item, empty item id) or "edicao" (the item's id).
  void AbrirAdicionais(const QString& AProdutoIdpk, const QString& AVendaItemIdpk, const QString& AAcao);

  QString Acao, ProdutoIdpk, VendaItemIdpk;
  double ValorProduto = 0;
  double ValorTotal = 0;
  bool Fechando = false;
  bool CanceladoProcesso = false;
  std::function<void()> OnClose;

  // Commands (also the keyboard actions).
  void btnAdicionarClick();
  void btnCancelarClick();
  void imgAddClick();
  void imgSubClick();
  void AdicionalAdicaoTap(TFrmCardAdicional* card);
  void AdicionalSubtracaoTap(TFrmCardAdicional* card);
  void AdicionalSelecaoMultiplaTap(TFrmCardAdicional* card);
  void AdicionalSelecaoUnicaTap(TFrmCardAdicional* card);

  // State the rules read.
  double QuantidadeItem() const;
  double ObterQuantidadeTotalGrupo(const QString& AGrupoIdpk) const;
  bool ValidarQuantidadeGrupo(const QString& AGrupoIdpk, int AMinimo, int AMaximo) const;
  TVendaAdicionalController& Controller() { return *FAdicionalController; }
  const std::vector<TFrmCardAdicional*>& CardsAdicionais() const { return cards_; }
  const std::vector<TFrmCardGrupoAdicional*>& CardsGrupos() const { return grupos_; }
  TFrmCardAdicional* CardDe(const QString& APaiIdpk) const;

  QLabel* txtTitulo;
  QPushButton* btnCancelar;
  QScrollArea* vertScroll;
  QLabel* imgProduto;
  QLabel* txtNomeProduto;
  QLabel* txtCodigoProduto;
  QLabel* txtUnidadeProduto;
  QLabel* txtPrecoProduto;
  QLabel* txtDescricaoProduto;
  QPlainTextEdit* mmComentario;
  QToolButton* imgSub;
  QLabel* txtAtalhoDiminuirQtde;
  QLabel* txtQtdeProduto;
  QToolButton* imgAdd;
  QLabel* txtAtalhoAumentarQtde;
  QPushButton* btnAdicionar;
  QLabel* TxtBtnAdicionar;
  QLabel* TxtValorTotal;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CarregarDadosProduto();
  void ListarAdicionais();
  TGrupoAdicionalInfo ObterGrupoInfo(const QString& AGrupoIdpk) const;
  void AtualizarTextoQuantidadeGrupo(const QString& AGrupoIdpk);
  void AtualizarTotalProduto();
  void AtualizarEstadoBotaoAdicionar();
  void FecharFrameAdicional();
  void Fechar();
  void Avisar(const QString& texto);
  void LimparCards();

  ContextoVenda& ctx_;
  TVenda& venda_;
  QPointer<QWidget> anchor_;
  kv::core::TAtalhosAlteraProdutoVenda atalhos_;
  kv::core::TAtalhosGerais gerais_;
  QWidget* painel_;
  QVBoxLayout* lista_;
  QWidget* blocoComentario_;
  std::unique_ptr<TVendaAdicionalController> FAdicionalController;
  std::vector<TGrupoAdicionalInfo> FGruposAdicionais;
  std::vector<TFrmCardAdicional*> cards_;
  std::vector<TFrmCardGrupoAdicional*> grupos_;
};

}  // namespace kv::sale
