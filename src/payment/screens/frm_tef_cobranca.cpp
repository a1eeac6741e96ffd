/*
 * Drives one terminal charge from the operator's questions to the closing of the overlay.
 * GerarCobrancaTef fills the charge fields, asks what the payment kind needs and either starts the
 * transaction at once or leaves the instalment panel waiting for ConfirmarParcelamento.
 * IniciarTransacao then runs Transacionar on a worker, which lends the TEF module a copy of the
 * fields and the callbacks for messages and questions, and Fechar follows when it is done. A
 * cancel only marks the module's shared status; the overlay stays until the worker returns.
 */
#include "payment/screens/frm_tef_cobranca.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "core/classe_empresa.h"
#include "core/formato_br.h"
#include "core/resource_thread.h"
#include "payment/screens/frm_opcoes.h"
#include "payment/screens/frm_seleciona_conta.h"
#include "shell/screens/util_telas.h"

namespace kv::payment {

namespace {

constexpr const char* kUnidadeFrmTefCobranca = "frame.tef.cobranca";
// The overlay of the charge in progress, set by GerarCobrancaTef and released by Fechar. As a
// QPointer it also becomes null by itself when the overlay is destroyed first.
QPointer<TFrmTefCobranca> gAberta;

QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("\"R$ \"###,###,###,##0.00", v)); }

QLabel* Texto(QWidget* pai, const char* nome, int pt, bool negrito = true) {
  auto* l = new QLabel(pai);
  l->setObjectName(QString::fromLatin1(nome));
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("font-size:%1pt;%2color:#1F2937;").arg(pt).arg(negrito ? "font-weight:bold;" : ""));
  return l;
}

}  // namespace

TFrmTefCobranca* TFrmTefCobranca::Aberta() { return gAberta.data(); }

TFrmTefCobranca* TFrmTefCobranca::DaTelaPagamento(const std::string& rotaAtiva, const QWidget* telaAtiva) {
  TFrmTefCobranca* o = gAberta.data();
  // The overlay lives in the window's overlay layer: it is the screen's when opened over it.
  const QWidget* ancora = o ? o->FAncora.data() : nullptr;
  // The anchor is held by a QPointer, so a screen that has been destroyed counts as no anchor and
  // the message finds no overlay.
  if (!ancora || !telaAtiva || rotaAtiva != "ROUTE/VENDAPAGAMENTO") return nullptr;
  // isAncestorOf is false for a widget and itself, hence the separate comparison: the anchor may
  // be the screen or anything inside it.
  if (ancora != telaAtiva && !telaAtiva->isAncestorOf(ancora)) return nullptr;
  return o;
}

// Construction only builds and wires the widgets. No charge exists until GerarCobrancaTef, and the
// question callbacks assigned at the end can be replaced before that call.
TFrmTefCobranca::TFrmTefCobranca(sale::ContextoVenda& ctx, QWidget* anchor, TDmTef& dm)
    : TFrmCobrancaPai(anchor, 500, 400), ctx_(ctx), dm_(dm), FAncora(anchor) {
  setObjectName(QStringLiteral("FrmTefCobranca"));
  QVBoxLayout* l = Corpo();
  txtTitulo = Texto(Cartao(), "txtTitulo", 18);
  txtValor = Texto(Cartao(), "txtValor", 24);
  l->addWidget(txtTitulo);
  l->addWidget(txtValor);

  lyParcelas = new QWidget(Cartao());
  lyParcelas->setObjectName(QStringLiteral("lyParcelas"));
  auto* lp = new QVBoxLayout(lyParcelas);
  lp->addWidget(Texto(lyParcelas, "txtInformeParcelamento", 14, false));
  // The label just added is item 0 of the layout, and the cast holds only while it stays the first
  // thing added.
  static_cast<QLabel*>(lp->itemAt(0)->widget())->setText(QStringLiteral("Informe o parcelamento da cobrança"));
  auto* linhaQtde = new QHBoxLayout;
  // Drawn only: the boxes carry no action.
  auto* menos = Texto(lyParcelas, "imgMenos", 20);
  menos->setPixmap(QIcon(QStringLiteral(":/icons/pg-menos.svg")).pixmap(32, 32));
  auto* mais = Texto(lyParcelas, "imgMais", 20);
  mais->setPixmap(QIcon(QStringLiteral(":/icons/pg-mais.svg")).pixmap(32, 32));
  edtQtdeParcelas = new QLineEdit(QStringLiteral("1"), lyParcelas);
  edtQtdeParcelas->setObjectName(QStringLiteral("edtQtdeParcelas"));
  edtQtdeParcelas->setAlignment(Qt::AlignCenter);
  edtQtdeParcelas->setFixedSize(120, 48);
  edtQtdeParcelas->setStyleSheet(QStringLiteral("font-size:20pt;"));
  linhaQtde->addStretch();
  linhaQtde->addWidget(menos);
  linhaQtde->addWidget(edtQtdeParcelas);
  linhaQtde->addWidget(mais);
  linhaQtde->addStretch();
  lp->addLayout(linhaQtde);
  txtValorParcelas = Texto(lyParcelas, "txtValorParcelas", 18);
  lp->addWidget(txtValorParcelas);
  txtNota = Texto(lyParcelas, "txtNota", 11, false);
  txtNota->setText(QStringLiteral("O valor calculado não contempla eventuais taxas bancárias."));
  lp->addWidget(txtNota);
  l->addWidget(lyParcelas);

  lyDadosCobranca = new QWidget(Cartao());
  lyDadosCobranca->setObjectName(QStringLiteral("lyDadosCobranca"));
  auto* ld = new QVBoxLayout(lyDadosCobranca);
  txtMensagemCliente = Texto(lyDadosCobranca, "txtMensagemCliente", 20);
  txtMensagemCliente->setMinimumHeight(120);
  ld->addWidget(txtMensagemCliente);
  l->addWidget(lyDadosCobranca, 1);

  btnConfirmarParcelas = new QPushButton(QStringLiteral("Confirmar parcelamento"), Cartao());
  btnConfirmarParcelas->setObjectName(QStringLiteral("btnConfirmarParcelas"));
  btnConfirmarParcelas->setMinimumHeight(48);
  btnConfirmarParcelas->setProperty("estilo", QStringLiteral("btnConfirmar"));
  btnConfirmarParcelas->setStyleSheet(QStringLiteral(
      "QPushButton{background:#10B981;color:#FFFFFF;border:none;border-radius:8px;font-weight:bold;font-size:13pt;}"));
  l->addWidget(btnConfirmarParcelas);
  lyBotoes = new QWidget(Cartao());
  lyBotoes->setObjectName(QStringLiteral("lyBotoes"));
  auto* lb = new QHBoxLayout(lyBotoes);
  lb->setContentsMargins(0, 0, 0, 0);
  btnCancelarCobranca = new QPushButton(QStringLiteral("Cancelar Cobrança"), lyBotoes);
  btnCancelarCobranca->setObjectName(QStringLiteral("btnCancelarCobranca"));
  btnCancelarCobranca->setMinimumHeight(48);
  btnCancelarCobranca->setStyleSheet(QStringLiteral(
      "QPushButton{background:#EF4444;color:#FFFFFF;border:none;border-radius:8px;font-weight:bold;font-size:13pt;}"
      "QPushButton:disabled{background:#FCA5A5;}"));
  lb->addWidget(btnCancelarCobranca);
  l->addWidget(lyBotoes);

  // textChanged also fires for changes made by code, and the preview divides whatever amount
  // FCampos holds at that moment.
  connect(edtQtdeParcelas, &QLineEdit::textChanged, this,
          [this](const QString& t) { txtValorParcelas->setText(TextoPreviaParcelas(t, FCampos.ValorCobranca)); });
  connect(btnConfirmarParcelas, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnConfirmarParcelas, 100)) ConfirmarParcelamento();
  });
  connect(btnCancelarCobranca, &QPushButton::clicked, this, [this] { CancelarCobranca(); });
  connect(edtQtdeParcelas, &QLineEdit::returnPressed, this, [this] {
    // TagConfirmar is 0 while the instalments are being asked and 1 once a transaction starts, so
    // a later Enter in the field does not confirm again.
    if (TagConfirmar == 0) ConfirmarParcelamento();
  });
  // The inherited back and confirm actions lead to the same methods as the buttons, so the guards
  // inside those methods cover the keyboard as well.
  AcaoVoltar = [this] { CancelarCobranca(); };
  AcaoConfirmar = [this] { ConfirmarParcelamento(); };
  // Both start hidden; GerarCobrancaTef shows them only for a credit payment in instalments.
  lyParcelas->hide();
  btnConfirmarParcelas->hide();

  // window() is evaluated when the question is asked, not here, so the dialog gets the window the
  // overlay is in by then.
  Perguntar = [this](const QString& texto, const QString& a, const QString& b) {
    return TFrmOpcoes::Perguntar(window(), texto, a, b);
  };
  SelecionarConta = [this](const QString& msg, bool voltar) {
    return TFrmSelecionaConta::Selecionar(ctx_, window(), msg, TFrmSelecionaConta::FiltroContasBanco(), voltar);
  };
  // Only the first option, answer 1, means another attempt; Escape or any other answer counts as
  // giving up.
  TentarNovamente = [this](const QString& msg) {
    return TFrmOpcoes::Perguntar(window(), msg, QStringLiteral("Tentar novamente"), QStringLiteral("Desistir"),
                                 QString(), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Escape)) == 1;
  };
}

TFrmTefCobranca::~TFrmTefCobranca() = default;

// Messages come from the worker, while widgets may be touched only on the main thread. The text is
// captured by value and the overlay through a QPointer that is tested on arrival, since it may
// have been destroyed in between.
void TFrmTefCobranca::ExibirMensagem(const QString& m) {
  QPointer<TFrmTefCobranca> eu(this);
  core::RunOnMainThread(
      [eu, m] {
        if (eu) eu->txtMensagemCliente->setText(m);
      },
      false);
}

void TFrmTefCobranca::LimparMensagemTef() { txtMensagemCliente->clear(); }

// There are three ways out: a PIX charge left without an account closes the overlay, a credit in
// instalments returns with the panel waiting for ConfirmarParcelamento, and the rest start the
// transaction before returning. It opens dialogs and changes widgets, so it belongs on the main
// thread.
void TFrmTefCobranca::GerarCobrancaTef(const QString& AOrigemIdpk, const QString& AOrigem,
                                       const QString& AFormaPgtoIdpk, const QString& AVendaFormaPgtoIdpk,
                                       const QString& AFinanceiroContaIdpk, double AValorCobranca,
                                       int AFormaPgtoClassificacao) {
  TCamposCobranca c;
  c.Origem = AOrigem;
  c.OrigemIdpk = AOrigemIdpk;
  c.FormaPgtoIdpk = AFormaPgtoIdpk;
  c.VendaFormaPgtoIdpk = AVendaFormaPgtoIdpk;
  c.FinanceiroContaIdpk = AFinanceiroContaIdpk;
  c.ValorCobranca = AValorCobranca;
  c.FormaPgtoClassificacao = AFormaPgtoClassificacao;
  c.DescricaoCobranca = QStringLiteral("COBRANÇA TEF - ") +
                        QString::fromStdString(core::FormatDateTimeBR("yyyymmddhhnnss", QDateTime::currentDateTime()));
  // A single payment is the starting point; only the credit questions and ConfirmarParcelamento
  // change it.
  c.ParceladoVezes = 1;
  c.Parcelado = false;
  // From here on the work is done on FCampos; a change to the local c would no longer have any
  // effect.
  IniciarCobranca(c);
  FEmpresaPagaJuros = FClientePagaJuros = false;
  gAberta = this;  // the PIN-pad's customer messages land here while this is the sale's payment screen's
  LimparMensagemTef();
  const auto& at = core::Empresa().AtalhosGerais();
  btnCancelarCobranca->setText(QStringLiteral("Cancelar Cobrança"));
  btnConfirmarParcelas->setText(QStringLiteral("Confirmar parcelamento"));
  AnexarAtalho(btnCancelarCobranca, at.AtalhoVoltar);
  AnexarAtalho(btnConfirmarParcelas, at.AtalhoConfirmar);

  // PIX through the terminal needs its account first; a card without one is asked for it once approved.
  if (FCampos.FinanceiroContaIdpk.trimmed().isEmpty() && FCampos.FormaPgtoClassificacao == 7) {
    ctx_.Aviso(QStringLiteral("Não é possível gerar cobrança PIX pelo TEF sem vincular uma conta financeira a forma de "
                              "pagamento, selecione uma conta!"),
               "aviso", 6);
    FCampos.FinanceiroContaIdpk = SelecionarConta(
        QStringLiteral("É necessário informar a conta bancaria para lançar o financeiro.\r\nCaso não for informado, não "
                       "será gerada a cobrança!\r\nPara não solicitar uma conta bancaria em todas cobranças, definir "
                       "uma conta bancária no cadastro da forma de pagamento."),
        true);
    // The picker answers empty when it is cancelled. No request has been sent at this point, so
    // closing is enough.
    if (FCampos.FinanceiroContaIdpk.trimmed().isEmpty()) {
      ctx_.Aviso(QStringLiteral("Não é possível gerar cobrança PIX pelo TEF sem vincular uma conta financeira, a "
                                "operação será cancelada!"),
                 "aviso", 6);
      Fechar();
      return;
    }
  }
  // The card is out of sight while the questions are on screen and comes back once they are
  // answered.
  Cartao()->hide();
  txtValor->setText(Moeda(FCampos.ValorCobranca));
  txtTitulo->setText(QStringLiteral("OPERAÇÃO TEF"));
  if (FCampos.FormaPgtoClassificacao == 3) {
    const int tipo = Perguntar(QStringLiteral("Qual o tipo do pagamento?"), QStringLiteral("A VISTA"),
                               QStringLiteral("PARCELADO"));
    // Only answer 2 means instalments; a question left without a choice goes on as a single
    // payment.
    FCampos.Parcelado = tipo == 2;
    if (FCampos.Parcelado) {
      const int juros = Perguntar(QStringLiteral("Pagamento dos juros?"), QStringLiteral("EMPRESA PAGA JUROS"),
                                  QStringLiteral("CLIENTE PAGA JUROS"));
      // An answer other than 1 or 2 leaves both flags false. With answer 2 only FClientePagaJuros
      // becomes true.
      FEmpresaPagaJuros = juros == 1;
      FClientePagaJuros = juros == 2;
    }
  }
  Cartao()->show();
  setFocus();
  if (FCampos.Parcelado) {
    lyDadosCobranca->hide();
    lyParcelas->show();
    // Nothing has been sent to the terminal yet: 0 lets Enter in the field confirm, and
    // IniciarTransacao waits for that.
    TagConfirmar = 0;
    lyBotoes->hide();
    btnConfirmarParcelas->show();
    // The field may still hold the text it had, in which case textChanged does not fire, so the
    // preview for the new amount is written here.
    txtValorParcelas->setText(TextoPreviaParcelas(edtQtdeParcelas->text(), FCampos.ValorCobranca));
    edtQtdeParcelas->selectAll();
    edtQtdeParcelas->setFocus();
    return;
  }
  lyParcelas->hide();
  TagConfirmar = 1;
  lyDadosCobranca->show();
  btnConfirmarParcelas->hide();
  lyBotoes->show();
  IniciarTransacao();
}

void TFrmTefCobranca::ConfirmarParcelamento() {
  // Shortcut, button and Enter all arrive here. Once the panel is hidden a repeated call stops at
  // this line and cannot start a second transaction.
  if (!lyParcelas->isVisible()) return;
  const auto n = LerQtdeParcelas(edtQtdeParcelas->text());
  // A refused count leaves the panel open and FCampos as it was, with the text selected so that
  // the next digit replaces it.
  if (!n) {
    ctx_.Aviso(QStringLiteral("Não é possível gerar a cobrança com esse parcelamento!"), "aviso", 3);
    edtQtdeParcelas->selectAll();
    edtQtdeParcelas->setFocus();
    return;
  }
  FCampos.ParceladoVezes = *n;
  // The panel is hidden before the transaction starts because its visibility is what the guard at
  // the top tests.
  lyParcelas->hide();
  TagConfirmar = 1;
  btnConfirmarParcelas->hide();
  lyDadosCobranca->show();
  lyBotoes->show();
  txtValor->setText(TextoCabecalhoParcelado(FCampos.ValorCobranca, *n));
  IniciarTransacao();
}

void TFrmTefCobranca::IniciarTransacao() {
  txtMensagemCliente->setText(QStringLiteral("AGUARDE, GERANDO TRANSAÇÃO..."));
  QPointer<TFrmTefCobranca> eu(this);
  // The first function is the work, the second the ending. The ending closes the overlay without
  // looking at a result, so approved, refused and cancelled charges all leave through Fechar. Both
  // hold a QPointer and do nothing if the overlay is gone.
  core::TMyThread::Anonymous([eu] { if (eu) eu->Transacionar(); },
                             [eu] { if (eu) eu->Fechar(); });
}

// Runs on the worker. ExibirMensagem passes its text to the main thread by itself, but the two
// question callbacks are handed over as they are; they open windows, so whoever invokes them must
// do it on the main thread.
void TFrmTefCobranca::Transacionar() {
  TDmTef::TInteracaoCobranca ui;
  ui.mensagem = [this](const QString& m) { ExibirMensagem(m); };
  ui.selecionarConta = SelecionarConta;
  ui.tentarNovamente = TentarNovamente;
  // The module works on a copy and FCampos takes the result only after it returns; an exception on
  // the way leaves FCampos with the values of the request.
  TCamposCobranca campos = FCampos;
  dm_.ExecutarCobrancaTef(campos, FEmpresaPagaJuros, FClientePagaJuros, ui);
  FCampos = campos;
}

// Asks for the cancel rather than carrying it out: the status and the operator flag are set on the
// module, the worker is still inside ExecutarCobrancaTef, and the overlay closes when that call
// ends.
void TFrmTefCobranca::CancelarCobranca() {
  if (!btnCancelarCobranca->isEnabled() || !lyBotoes->isVisible()) return;
  if (!kv::shell::ComponentClick(btnCancelarCobranca, 100, [this] { return dm_.StatusTransacao != TStatusTrasacao::sttCancelada; })) return;
  // Only a transaction in the payment stage can be cancelled; in any other status the request is
  // dropped and the screen stays as it is.
  if (dm_.StatusTransacao != TStatusTrasacao::sttEmPagamento) return;
  // Disabling the row disables the button in it, so the isEnabled test at the top turns away a
  // second cancel.
  lyBotoes->setEnabled(false);
  txtMensagemCliente->setText(QStringLiteral("CANCELANDO OPERAÇÃO. AGUARDE!"));
  dm_.StatusTransacao = TStatusTrasacao::sttCancelada;
  dm_.CanceladoPeloOperador = true;
}

void TFrmTefCobranca::Fechar() {
  // The pointer is released only if it is still this overlay's, so that a charge opened since then
  // keeps receiving its messages.
  if (gAberta == this) gAberta = nullptr;
  ChamarOnCloseDepois(50);
}

}  // namespace kv::payment
