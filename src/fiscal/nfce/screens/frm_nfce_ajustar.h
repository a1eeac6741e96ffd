// The correction screen of a rejected NFC-e ("Ajuste de dados para emissão da NFC-e"): it opens over
// the emission panel for one NFC-e, shows the stored rejection, lists the items with those the
// rejection names marked, lets the operator fix each item's fiscal data and the recipient's data in the
// NFC-e's own rows, and on "Emitir NFC-e" recomputes the IBPT values and hands the NFC-e back to the
// panel to be built and sent again.
//
// Invariants:
// - Only the nfce and nfce_item rows of this NFC-e are written, and only by "Salvar Item", "Salvar
//   cliente" and the IBPT recomputation of "Emitir NFC-e"; the product and customer rows never are.
// - The screen closes once, through OnClose as its last action, with EmitirNfce true only after
//   "Emitir NFC-e". The owner frees it (AbrirAjusteNfce in registro_nfce.h does all of this).
// - A card's marker turns green only when its item was saved; its rejection text stays.
// - While the NCM picker is open the screen's keys (Esc, F1, F3, F12) do nothing.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "fiscal/nfce/ajuste_nfce.h"
#include "fiscal/nfce/destinatario_nfce.h"
#include "fiscal/nfce/item_rejeitado.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kv::nfce {

class TFrmNcmSelecionar;

// What the screen needs of the open company.
struct TAmbienteAjusteNfce {
  sale::ContextoVenda* Contexto = nullptr;
  bool RegimeNormal = false;  // CRT "3": CST instead of CSOSN
  QString UfEmpresa;
  // Key names of the shortcuts, shown in the captions.
  QString AtalhoVoltar = QStringLiteral("Esc"), AtalhoEmitirNfce = QStringLiteral("F3"),
          AtalhoVerRejeicao = QStringLiteral("F12"), AtalhoSalvarItem = QStringLiteral("F1");
};

class TFrmCardProdutoRejeitado : public QFrame {
  Q_OBJECT
 public:
  TFrmCardProdutoRejeitado(const TItemRejeitado& item, QWidget* parent);
  TItemRejeitado Item;
  QLabel *SvgRejeitado, *SvgCorreto, *TxtTitulo, *TxtQuantidade, *TxtTotal;
  bool Corrigido() const { return corrigido_; }
  void MarcarCorrigido();
  void Selecionar(bool s);
  std::function<void()> AoClicar;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Marcar(bool rejeitado);
  bool corrigido_ = false;
};

class TFrmNfceAjustar : public QFrame {
  Q_OBJECT
 public:
  TFrmNfceAjustar(TAmbienteAjusteNfce ambiente, QWidget* parent);
  ~TFrmNfceAjustar() override;

  void AjustarNfce(const QString& nfceIdpk);
  QString NfceIdpk, ClienteIdpk;
  bool EmitirNfce = false;
  std::function<void(TFrmNfceAjustar*)> OnClose;

  // Header, tabs and the rejection overlay.
  QPushButton *btnVoltar, *btnEmitirNfce, *btnVerRejeicao, *RcBtnProduto, *rcBtnCliente;
  QStackedWidget* tcPrincipal;
  QWidget* rcFundoErro;
  QLabel* TxtMensagemErro;
  QPushButton* BtnOkErro;
  // Items and the item editor.
  QList<TFrmCardProdutoRejeitado*> Cards() const;
  TFrmCardProdutoRejeitado* Selecionado() const { return FCardProdutoRejeitadoSelecionado; }
  QLineEdit *edtCodigoInterno, *edtCodBarras, *edtNcm, *edtCest;
  QComboBox *cbbUnidade, *cbbOrigem, *cbbCsosnCst, *cbbCfop;
  QLabel *TxtStatusNcm, *TxtCsosnCst, *txtMsgRejeicaoItem;
  QWidget* rcRejeicaoItem;
  QPushButton *btnBuscarNcm, *BtnSalvarItem;
  TFrmNcmSelecionar* NcmSelecionar() const { return FNcmSelecionar; }
  // Recipient.
  QLabel *rcTagClienteSemCad, *rcTagClienteCad;
  QLineEdit *edtNome, *edtDocumento, *edtLogradouro, *edtNumero, *edtComplemento, *edtCep, *edtCidade, *edtUf,
      *edtBairro, *edtEmail, *edtFone;
  QPushButton *btnBuscarCNPJ, *btnBuscarCep, *btnSalvarCliente;
  QString CidadeIdpk;

  // Commands, as the buttons and keys run them.
  void btnVoltarTap();
  void btnEmitirNfceTap();
  void btnVerRejeicaoTap();
  void BtnSalvarItemTap();
  void btnBuscarNcmTap();
  void btnSalvarClienteTap();
  void btnBuscarCepTap();
  void btnBuscarCNPJTap();
  void SelecionarAba(int aba);  // 0 "Produtos", 1 "Cliente"
  void CardProdutoRejeitadoClick(TFrmCardProdutoRejeitado* card);
  QList<QAction*> Acoes() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* CriarAbaProdutos();
  QWidget* CriarEditorItem(QWidget* pai);
  QWidget* CriarAbaCliente();
  QWidget* CriarSobreposicaoErro();
  void CarregarListas();
  void CarregarItensRejeitados();
  void CarregarItemSelecionado();
  void CarregarDadosCliente();
  void ExibirStatusNcm();
  void FecharSelecaoNcm(TFrmNcmSelecionar* picker);
  void HabilitarAcoes(bool sim);
  TItemFiscal ItemDaTela() const;
  TDestinatarioNfce DestinatarioDaTela() const;
  void FecharAjuste();
  bool Guardar(QPushButton* b);
  void AbrirTeclado(QLineEdit* campo, const QString& titulo);

  TAmbienteAjusteNfce amb_;
  sale::ContextoVenda& ctx_;
  QList<QAction*> acoes_;
  QVBoxLayout* listaItens_ = nullptr;
  QScrollArea* rolagemEditor_ = nullptr;
  QPointer<TFrmCardProdutoRejeitado> FCardProdutoRejeitadoSelecionado;
  QPointer<TFrmNcmSelecionar> FNcmSelecionar;
  bool fechado_ = false;
  bool emitindo_ = false;  // "Emitir NFC-e" is recomputing: the screen closes when it ends
};

}  // namespace kv::nfce
