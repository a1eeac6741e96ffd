// The payment screen of the current sale ("ROUTE/VENDAPAGAMENTO"): the customer and seller boxes
// and "Voltar", the totaliser (products, freight, insurance, other expenses, the sale discount in
// R$ or %, the total), the "Pagar" field with what is still due or the change, the payment-form
// tiles, the strip of payment lines and the two ways out, "Finalizar Venda" and "Finalizar e
// Emitir NFC-e".
//
// Invariants:
// - The screen only shows and drives TPagamentoVenda; every rule, write and refusal is there.
// - A line card is shown exactly while its line is on the sale.
// - While an overlay of the screen is open (instalment plan, voucher picker, default account,
//   a question) its shortcuts do nothing.
// - The finish buttons show only when the sale is fully paid and no integrated charge is pending;
//   the handlers check again, because the shortcuts reach them too.
// - Buttons whose screens are not part of this build show disabled with their reason as a hint.
#pragma once

#include <QElapsedTimer>
#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <functional>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/conta_padrao.h"
#include "sale/pagamento_venda.h"
#include "sale/screens/cobrancas_integradas.h"
#include "shell/screens/frm_pai.h"
#include "shell/screens/util_telas.h"

class QSpacerItem;

class QAction;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kv::sale {

class TFrmVendaParcelasGerar;
class TFrmValeCreditoSelecionar;
class TFrmContaPadraoConfigurar;
class TFrmCobrancaDadosManual;

// What the screen needs of the program besides the sale.
struct TAmbienteVendaPagamento {
  ContextoVenda* Contexto = nullptr;
  TVenda* Venda = nullptr;
  TCaixa* Caixa = nullptr;
  std::function<kv::core::TConfiguracoes()> Configuracoes;
  std::function<kv::core::TPermissoesUsuario()> Permissoes;
  kv::core::TAtalhosVenda Atalhos;
  kv::core::TAtalhosGerais AtalhosGerais;
  // Opens the cash drawer through the receipt printer.
  std::function<void()> AbrirGaveta;
  // The open company's configuration read again (after a default account changed).
  std::function<void()> RecarregarConfiguracoes;
  // Signs a card machine in to the card-machine service; true when it worked.
  std::function<void(const TMaquininhaOpcao&)> PreencherMaquininha;
  std::function<bool()> AutenticarMaquininha;
  // Clears the card machine's sign-in data of the open company.
  std::function<void()> LimparMaquininha;
  // Runs on every entry into the screen, first.
  std::function<void()> AoEntrar;
  // A card or PIX movement typed in by hand goes up at once when the server answers: its server id,
  // or "" when it was not taken.
  std::function<bool()> ServidorOnline;
  std::function<QString(const QString& idpk, const QString& tipo)> EnviarCobranca;
  // Whether the internet answers, asked on a worker before a line is charged (unset: it is not asked).
  std::function<bool()> TemInternet;
};

// The TEF charge of a payment line, installed by the program's composition: opens the TEF charge
// overlay over the screen for the line and answers it (null when none opened); `fechou` runs once on the
// main thread with the result (paid, the movement's id and kind, the account posted to).
using TFechouCobrancaTef =
    std::function<void(bool paga, const QString& idpk, const QString& tipo, const QString& contaIdpk)>;
using TAbrirCobrancaTef = std::function<QWidget*(QWidget* tela, const TLinhaPagamento& linha, const QString& vendaIdpk,
                                                 double valor, TFechouCobrancaTef fechou)>;
TAbrirCobrancaTef& CobrancaTefPagamento();

// A tile of the payment-form grid.
class TFrmCardFormaPagamento : public QFrame {
  Q_OBJECT
 public:
  TFrmCardFormaPagamento(const TFormaPagamento& forma, QWidget* parent);
  TFormaPagamento Forma;
  void FormaPgtoSelecionada(bool selecionada);
  bool Selecionada() const { return FSelecionada; }
  std::function<void()> AoClicar;
  QLabel* txtNome;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The chosen tile's dark border is drawn over it, not restyled: restyling a tile runs its style
  // sheet again at every move of the choice.
  void paintEvent(QPaintEvent* e) override;

 private:
  bool FSelecionada = false;
};

// A payment line of the sale.
class TFrmCardFormaPgtoVenda : public QFrame {
  Q_OBJECT
 public:
  TFrmCardFormaPgtoVenda(const TLinhaPagamento& linha, QWidget* parent);
  // A card made ahead, hidden and without a line, for the next line the operator adds.
  explicit TFrmCardFormaPgtoVenda(QWidget* parent);
  TLinhaPagamento Linha;
  // The line's classification and its anticipated card and PIX charges (empty: none).
  int FFormaPgtoClassificacao() const { return Linha.Classificacao; }
  const QString& FCartaoIdpk() const { return Linha.CartaoIdpk; }
  const QString& FPixIdpk() const { return Linha.PixIdpk; }
  // Shows `linha` on the card.
  void Preencher(const TLinhaPagamento& linha);
  void AjustarCard();
  // The card's width: icon, header (payment name + 15), body (value + 10, and the charge button + 10
  // while a charge button shows, else + 8) and the remove icon + 10, or + 20 without it.
  QSize sizeHint() const override;
  QLabel* imgFormaPgto = nullptr;
  QWidget* lyCabecalho;
  QLabel* txtFormaPgto;
  QLabel* txtQtdeParcelas;
  QLabel* txtValor;
  QString txtValorInicial;  // never shown: the amount the line was made with
  QPushButton* btnCobrar;
  // "VER COBRANÇA": the charge of a card or PIX line, shown by the sale view only (hidden here).
  QPushButton* btnVerCobranca;
  QToolButton* svgRemover;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  static int LarguraTexto(const QLabel* rotulo, const QString& texto);
  int LarguraCabecalho() const;
  int LarguraValor() const;
  // The visible charge button's width, or -1 when neither shows.
  int LarguraBotaoCorpo() const;
  bool SemFormaPgto() const;
  void AplicarLarguras();
  QSpacerItem* FColunaIcone;
  QSpacerItem* FSobraCorpo;
  QSpacerItem* FFimCard;
};

class TFrmVendaPagamento : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVendaPagamento(TAmbienteVendaPagamento ambiente, QWidget* parent = nullptr);
  ~TFrmVendaPagamento() override;

  // Route hooks.
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  // "Pagar" while a payment is missing; the finish button (or the screen itself, its shortcuts) once the
  // sale is paid.
  QWidget* PrimeiroCampo() override;

  // Operations.
  // The totals recomputed and stored.
  void AtualizarTotais();
  void AtualizarFaltaTroco();
  void ExibirFormasDePagamento();
  // Made ahead and still hidden: the captions given their key names, the entry's statements compiled,
  // the payment forms' tiles listed and the amount-due box given its look before the host draws the
  // screen off screen, so that their statements are compiled and their look resolved before the first
  // entry (each entry lists the tiles again from there on).
  void PrepararAntesDeExibir() override;
  void PreencherFormasPagamentoVenda();
  void SelecionarForma(TFrmCardFormaPagamento* card);
  void AdicionarFormaPgtoVenda();
  // Stores the line of `forma` for the amount read (after the question, when one was asked).
  void GravarFormaPgtoVenda(const TFormaPagamento& forma, double valor);
  void ExcluirFormaPagamento(TFrmCardFormaPgtoVenda* card);
  bool btnAplicarTotalizadorClick();
  // The stored sale discount in the discount field, in the unit shown; nothing pending.
  void ExibirDescontoEmVigor();
  void MudarTipoDesconto();
  void btnFinalizarVendaClick();
  void btnEmitirNfceClick();
  void btnVoltarClick();
  void rcClienteClick();
  void AbrirClienteVenda();
  void IrParaGrade();
  // The red box beside the customer: removes the sale's customer unless a voucher, a paid charge or an
  // instalment plan holds it (each refusal says why).
  void rcApagarClienteVendaClick();
  // The warning beside "Finalizar e Emitir NFC-e" from the company's certificate and CSC.
  void AtualizarAvisoCertificado();
  // The on-screen keypad on "Pagar", the discount and the other values, for a tap.
  void InstalarTeclados();
  void rcVendedorClick();
  bool OverlayAberto() const;

  // Read by tests and screenshots.
  TPagamentoVenda& Pagamento() { return pagamento_; }
  QLineEdit* CampoPagar() const { return edtValorFormaPgto; }
  QLineEdit* CampoDesconto() const { return edtDescAcresc; }
  QLineEdit* CampoFrete() const { return edtValorFrete; }
  QLineEdit* CampoSeguro() const { return edtValorSeguro; }
  QLineEdit* CampoOutras() const { return edtValorOutrasDespesas; }
  QString TextoFaltaSobra() const;
  QString TextoValorFaltaSobra() const;
  QString TextoTotal() const;
  QString TextoTotalProdutos() const;
  QString TextoAviso() const;
  bool DescontoEmPercentual() const { return FPercentual; }
  std::vector<TFrmCardFormaPagamento*> CardsFormas() const;
  std::vector<TFrmCardFormaPgtoVenda*> CardsLinhas() const;
  TFrmCardFormaPagamento* CardForma(int classificacao) const;
  // Tiles a row of the payment-form grid, from the width it has.
  int ColunasFormas() const;
  QPushButton* BotaoFinalizar() const { return btnFinalizarVenda; }
  QPushButton* BotaoEmitirNfce() const { return btnEmitirNfce; }
  QPushButton* BotaoVoltar() const { return btnVoltar; }
  QPushButton* BotaoCliente() const { return rcCliente; }
  QToolButton* BotaoApagarCliente() const { return rcApagarClienteVenda; }
  QToolButton* AvisoCertificado() const { return imgAviso; }
  QPushButton* BotaoVendedor() const { return rcVendedor; }
  // The captions as shown: name (cut at 17 characters) and shortcut text.
  QString TextoCliente() const;
  QString TextoVendedor() const;
  QPushButton* BotaoTipoDesconto() const { return lyTipoDesconto; }
  QToolButton* BotaoAplicar() const { return btnAplicarTotalizador; }
  QWidget* Rodape() const { return lyRodape; }
  QList<QAction*> Atalhos() const { return FAtalhos; }
  TFrmVendaParcelasGerar* Parcelas() const;
  TFrmValeCreditoSelecionar* SelecaoVale() const;
  TFrmContaPadraoConfigurar* ContaPadrao() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CriarTela();
  void CriarAtalhos();
  void DesabilitarAcoes();
  void HabilitarAcoes();
  void ExibirAvisoPagamento(bool pago);
  void AtualizarBotaoAplicar();
  void AtualizarCabecalho();
  void AdicionarCard(const TLinhaPagamento& linha);
  void RolarFim();
  void DisporFormas(bool sempre);
  // The totals box and the payment area fitted to the body's width.
  void AjustarLargurasCorpo();
  void FocarValorFormaPgto();
  // The sale paid: the button the next Enter finishes with ("Finalizar Venda", else "Finalizar e Emitir
  // NFC-e"), or the screen itself while neither may finish.
  QWidget* AlvoFinalizacao();
  void FocarFinalizacao();
  void FocarValorDesconto();
  void FocarValorFrete();
  void FocarValorSeguro();
  void FocarValorOutras();
  // Focuses a value field and selects its whole text `ms` later, after the current tap or key.
  void FocarCampo(QLineEdit* campo, int ms);
  // Enter or Tab in the discount: applies what is pending, else goes on to "Pagar".
  void DescontoEnter();
  void Aviso(const QString& texto, const char* tipo, int segundos);
  void VendaSumiu();
  void AplicarDescontoConfirmado();
  // Overlays.
  void GerarCrediario(TFrmCardFormaPgtoVenda* card);
  void AbrirCrediario(TFrmCardFormaPgtoVenda* card);
  void FecharFrameGerarCrediario();
  void InformarDadosManuais(TFrmCardFormaPgtoVenda* card, double aplicado);
  void FecharFCobrancaDadosManual();
  // A card or PIX-by-terminal line charged through the TEF client.
  bool CobrancaTefDisponivel(int classificacao) const;
  void CobrarTef(TFrmCardFormaPgtoVenda* card, double aplicado);
  void SelecionarValeCredito(const TFormaPagamento& forma);
  void FecharFSelecaoValeCredito();
  void ConfigurarContaPadrao(const QString& tipo);
  void FecharFrameContaPadrao();
  void PerguntarDadosManuais(TFrmCardFormaPgtoVenda* card, double aplicado);
  // The up-front checks of a line's charge, for "COBRAR" and for a new integrated line: without
  // internet nothing is charged (TEF included); a line no device takes is refused; then the line is
  // charged (`nova`: where a new line goes, asking the operator when the shop has two devices).
  void GerarCobrancaAntecipada(TFrmCardFormaPgtoVenda* card, double aplicado, bool nova);
  bool LinhaIntegrada(const TFrmCardFormaPgtoVenda* card) const;
  bool FVerificandoInternet = false;
  // The line's integrated charge (PIX QR, card machine, TEF) and its "COBRAR" button.
  // Charges the line with `abrir` (null: the opener of its kind).
  void Cobrar(TFrmCardFormaPgtoVenda* card, const TAbrirCobranca* abrir = nullptr);
  // Charges a new integrated line where the shop's devices say, asking the operator when it has two.
  void CobrarIntegrada(TFrmCardFormaPgtoVenda* card, double aplicado);
  // The choice dialog through the program's hook; 0 when it is not there or closed unanswered.
  int Escolher(const char* texto, const char* opcao1, const char* opcao2);
  void PermitirCobrar(TFrmCardFormaPgtoVenda* card);
  TContasPagamento ContasAtuais() const;
  bool RotaDisponivel(const char* rota) const;

  TAmbienteVendaPagamento amb_;
  ContextoVenda& ctx_;
  TVenda& venda_;
  TPagamentoVenda pagamento_;
  QString FModo, FAcao;
 public:
  // Date and time of the first opening in the run.
  QDateTime DataHoraAberto;

 private:
  bool FPrimeiraVez = true;
  bool FPercentual = false;
  // When "Pagar" last had a refused amount replaced by what is due (see SelecionarForma).
  QElapsedTimer FPagarSubstituido;
  bool DescontoPendente = false;
  bool OutrosValoresPendentes = false;
  bool AtualizandoOutrosValores = false;
  bool FPerguntaAberta = false;
  bool FCobrancaAberta = false;  // an integrated charge's overlay is open
  bool FEmitindoNfce = false;  // the certificate set-up or the emission panel is open
  int FColunas = 4;
  QPointer<TFrmCardFormaPagamento> FCardFormaPgtoSelecionada;
  QPointer<TFrmCardFormaPgtoVenda> FCardFormaPgtoAdicionadaVenda;
  // The card the next payment line takes, made and styled while the operator reads the screen.
  QPointer<TFrmCardFormaPgtoVenda> FCardReserva;
  void PrepararCardReserva();
  void DesenharValoresAntes();
  // The key names appended to the captions of the footer's buttons and of the discount, once.
  void LegendasComAtalhos();
  QPointer<TFrmVendaParcelasGerar> FParcelasGerar;
  QPointer<TFrmValeCreditoSelecionar> FSelecionarValeCredito;
  QPointer<TFrmCobrancaDadosManual> FCobrancaDadosManual;
  // The TEF charge overlay while a TEF charge of the screen is open.
  QPointer<QWidget> FCobrancaTef;
  QPointer<TFrmContaPadraoConfigurar> FConfiguraContaPadrao;

  // Header.
  QPushButton* rcCliente = nullptr;
  QToolButton* rcApagarClienteVenda = nullptr;
  QToolButton* imgAviso = nullptr;
  bool FRemovendoCliente = false;
  QPushButton* rcVendedor = nullptr;
  QLabel* imgCliente = nullptr;
  QLabel* txtCliente = nullptr;
  QLabel* txtAtalhoCliente = nullptr;
  QLabel* imgSetaCliente = nullptr;
  QLabel* imgVendedor = nullptr;
  QLabel* txtVendedor = nullptr;
  QLabel* txtAtalhoVendedor = nullptr;
  QLabel* imgSetaVendedor = nullptr;
  // The customer and seller buttons as wide as their parts: icon, caption, shortcut text, the remove
  // box (customer, while shown) and the arrow, + 10 (customer) or + 5 (seller).
  void AjustarLarguraCaixas();
  QPushButton* btnVoltar = nullptr;
  QWidget* lyCorpo = nullptr;
  // Totaliser.
  QFrame* rcCorpoTotais = nullptr;
  QLabel* txtValorTotalProdutos = nullptr;
  QWidget* lyOutrosValores = nullptr;
  QLineEdit* edtValorFrete = nullptr;
  QLineEdit* edtValorSeguro = nullptr;
  QLineEdit* edtValorOutrasDespesas = nullptr;
  QFrame* rcDesconto = nullptr;
  QLabel* lblDescAcresc = nullptr;
  QLineEdit* edtDescAcresc = nullptr;
  QPushButton* lyTipoDesconto = nullptr;
  QToolButton* btnAplicarTotalizador = nullptr;
  QLabel* txtValorTotal = nullptr;
  // Payment area.
  QFrame* lyFormaPgto = nullptr;
  QLabel* txtTituloPagamento = nullptr;
  QFrame* rcPagamento = nullptr;
  QWidget* rcValorFormaPgto = nullptr;
  QLineEdit* edtValorFormaPgto = nullptr;
  QFrame* rcFaltaSobra = nullptr;
  QLabel* txtFaltaSobra = nullptr;
  QLabel* txtValorFaltaSobra = nullptr;
  QScrollArea* lbFormasPgto = nullptr;
  QGridLayout* FGrade = nullptr;
  QFrame* lyAvisoFormasPgto = nullptr;
  QLabel* svgAviso = nullptr;
  QLabel* txtAvisoFormaPgto = nullptr;
  // Lines.
  QScrollArea* hsScrollFormaPagamento = nullptr;
  QHBoxLayout* FLinhas = nullptr;
  QLabel* txtNenhumaLinha = nullptr;
  // Footer.
  QWidget* lyRodape = nullptr;
  QPushButton* btnEmitirNfce = nullptr;
  QSpacerItem* FEspacoRodape = nullptr;  // between the two finish buttons
  QPushButton* btnFinalizarVenda = nullptr;

  QList<QAction*> FAtalhos;
  QAction* ActInformarCliente = nullptr;
  QAction* ActVoltar = nullptr;
  QAction* ActInformarVendedor = nullptr;
  QAction* ActFinalizarVenda = nullptr;
  QAction* ActEmitirNfce = nullptr;
  QAction* ActDesconto = nullptr;
  QAction* ActMudarTipoDesconto = nullptr;
};

}  // namespace kv::sale
