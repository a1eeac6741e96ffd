/*
 * Gives the TEF module its windows: a yes/no question, a message that can close by itself, a typed
 * field, a menu and an account picker for an acquirer. InstalarDialogosTef stores four of them as
 * callbacks; each call builds a dialog on the stack, sets it up, blocks in exec and copies the
 * answer out. The fifth is opened by the menu, when the acquirer chosen has no account linked.
 * Values set on a dialog have to be in place before exec, because the showEvent methods read them
 * to size the window, start the countdown or adjust the limits.
 */
#include "payment/screens/frm_tef_dialogos.h"

#include <algorithm>
#include <cstdlib>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "sale/contexto_venda.h"
#include "sale/screens/frm_cobranca_pai.h"

namespace kv::payment {

namespace {

const char* kBotaoPrincipal =
    "QPushButton{background:#00ACFA;color:#FFFFFF;border:none;border-radius:8px;font-weight:bold;font-size:14pt;"
    "min-height:35px;max-height:35px;padding:0 14px;}QPushButton:disabled{background:#9CA3AF;}";
const char* kBotaoCinza =
    "QPushButton{background:#E5E7EB;color:#1F2937;border:none;border-radius:8px;font-weight:bold;font-size:14pt;"
    "min-height:35px;max-height:35px;padding:0 14px;}";
// The style book's btnVoltar: white, with a grey border.
const char* kBotaoVoltar =
    "QPushButton{background:#FFFFFF;color:#374151;border:1px solid #D1D5DB;border-radius:8px;font-weight:bold;"
    "font-size:14pt;min-height:35px;max-height:35px;padding:0 14px;}QPushButton:hover{background:#F0F9FF;}";
const char* kBotaoVermelho =
    "QPushButton{background:#EF4444;color:#FFFFFF;border:none;border-radius:8px;font-weight:bold;font-size:14pt;"
    "min-height:35px;max-height:35px;padding:0 14px;}";
const char* kBotaoConfirmar =
    "QPushButton{background:#10B981;color:#FFFFFF;border:none;border-radius:8px;font-weight:bold;font-size:14pt;"
    "min-height:35px;max-height:35px;padding:0 14px;}";

QPushButton* Botao(QWidget* pai, const char* nome, const QString& texto, const char* estilo) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setStyleSheet(QString::fromLatin1(estilo));
  // Without this, Enter would click an auto-default button of the dialog; here it is left to the
  // shortcuts and key handlers each window sets up.
  b->setAutoDefault(false);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

void Configurar(QDialog* d, const char* nome, const QString& titulo) {
  d->setObjectName(QString::fromLatin1(nome));
  d->setWindowTitle(titulo);
  d->setModal(true);
  d->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The object name doubles as the style selector, which keeps the white background on the dialog
  // and off its child widgets.
  d->setStyleSheet(QStringLiteral("QDialog#%1{background:#FFFFFF;}").arg(QString::fromLatin1(nome)));
  // Painted white also without a window frame around it.
  d->setAutoFillBackground(true);
  QPalette pal = d->palette();
  pal.setColor(QPalette::Window, Qt::white);
  d->setPalette(pal);
}

}  // namespace

namespace {

// On the main window's middle.
void Centralizar(QDialog* d) {
  // Uses the dialog's present size, so callers have to resize first. Without a parent the dialog
  // is only raised.
  if (QWidget* p = d->parentWidget()) d->move(p->window()->geometry().center() - QPoint(d->width() / 2, d->height() / 2));
  d->raise();
  d->activateWindow();
}

// The window context makes the key work whichever child has the focus. Qt tells the main Return
// from the keypad Enter, which is why the dialogs register both.
QAction* Atalho(QDialog* d, Qt::Key tecla, std::function<void()> f) {
  auto* a = new QAction(d);
  a->setShortcut(QKeySequence(tecla));
  a->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(a, &QAction::triggered, d, [f] { f(); });
  d->addAction(a);
  return a;
}

// The footer of the field and account windows: cancel on the left, confirm on the right.
std::pair<QPushButton*, QPushButton*> ConfirmarCancelar(QWidget* pai, QVBoxLayout* l) {
  auto* rodape = new QHBoxLayout;
  auto* ok = Botao(pai, "BtnOk", QStringLiteral("Confirmar (Enter)"), kBotaoConfirmar);
  auto* cancelar = Botao(pai, "BtnCancelar", QStringLiteral("Cancelar (Esc)"), kBotaoVermelho);
  rodape->addWidget(cancelar);
  rodape->addStretch();
  rodape->addWidget(ok);
  l->addLayout(rodape);
  // Returned as confirm, then cancel, the reverse of their places on screen; callers unpack the
  // pair in this order.
  return {ok, cancelar};
}

// Swallows the mouse wheel over a combo box.
class TSemRoda : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Returning true ends the event here, so the widget the filter is installed on never sees the
    // wheel. Other events go through.
    return e->type() == QEvent::Wheel ? true : QObject::eventFilter(o, e);
  }
};

QLabel* Rotulo(QWidget* pai, const char* nome, int pt) {
  auto* l = new QLabel(pai);
  l->setObjectName(QString::fromLatin1(nome));
  // A wrapped label's height depends on its width, which is why the dialogs ask the layout for a
  // height at their fixed width.
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("font-size:%1pt;font-weight:bold;color:#1F2937;").arg(pt));
  return l;
}

}  // namespace

// ---- question

TFrmPergunta::TFrmPergunta(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  Configurar(this, "FrmPergunta", QStringLiteral("Pergunta"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(20, 20, 20, 16);
  TxtMensagem = Rotulo(this, "TxtMensagem", 16);
  l->addWidget(TxtMensagem, 1);
  auto* rodape = new QHBoxLayout;
  BtnSim = Botao(this, "BtnSim", QStringLiteral("Sim (Enter)"), kBotaoPrincipal);
  BtnNao = Botao(this, "BtnNao", QStringLiteral("Não (Esc)"), kBotaoCinza);
  BtnSim->setMinimumWidth(130);
  BtnNao->setMinimumWidth(130);
  rodape->addWidget(BtnSim);
  rodape->addStretch();
  rodape->addWidget(BtnNao);
  l->addLayout(rodape);
  // Yes is 6 and no is 7, both as the dialog's result and in FResult, the value ShowMessageDialog
  // returns.
  auto sim = [this] { FResult = 6; done(6); };
  auto nao = [this] { FResult = 7; done(7); };
  connect(BtnSim, &QPushButton::clicked, this, sim);
  connect(BtnNao, &QPushButton::clicked, this, nao);
  Atalho(this, Qt::Key_Return, sim);
  Atalho(this, Qt::Key_Enter, sim);
  Atalho(this, Qt::Key_Escape, nao);
  // 417 wide; 245 high at the least, growing down for a long question: the pending-transaction
  // question carries the library's error text, which at 16 pt cut at 245 would lose its "Confirmar?".
  setFixedWidth(417);
  setMinimumHeight(245);
}

int TFrmPergunta::ShowMessageDialog(const QString& mensagem) {
  TxtMensagem->setText(mensagem);
  // Cleared before each showing, so a window closed without either button answers 0 and not the
  // previous reply.
  FResult = 0;
  exec();
  return FResult;
}

void TFrmPergunta::showEvent(QShowEvent* e) {
  // As tall as the wrapped question needs at 417 wide.
  const int altura = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(417) : sizeHint().height();
  // A question needing 310 gets 310, one needing 180 gets 245. The resize comes before
  // Centralizar, which computes the position from the size.
  resize(417, std::max(245, altura));
  Centralizar(this);
  QDialog::showEvent(e);
}

// ---- timed message

TFrmExibeMensagem::TFrmExibeMensagem(QWidget* owner) : QDialog(owner, Qt::Dialog) {
  Configurar(this, "FrmExibeMensagem", QStringLiteral("Mensagem"));
  // The title bar has no close button, so the normal ways out are OK, Enter and the end of the
  // countdown.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(20, 16, 20, 12);
  TxtMensagem = Rotulo(this, "TxtMensagem", 18);
  TxtMensagem->setText(QStringLiteral("Mensagem ao Operador"));
  TxtMensagem->installEventFilter(this);
  l->addWidget(TxtMensagem, 1);
  auto* linha = new QFrame(this);
  linha->setFrameShape(QFrame::HLine);
  l->addWidget(linha);
  BtnOk = Botao(this, "BtnOk", QStringLiteral("OK (Enter)"), kBotaoPrincipal);
  // 122 wide at the least; the countdown's "OK (9) - (Enter)" at 14 pt needs more, and the button
  // grows to it rather than cutting the text.
  BtnOk->setMinimumWidth(122);
  // With the focus on the button, keys such as Space are used up by it and never reach the
  // dialog's keyPressEvent; the filter sees them first and can stop the countdown.
  BtnOk->installEventFilter(this);
  l->addWidget(BtnOk, 0, Qt::AlignHCenter);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  Atalho(this, Qt::Key_Return, [this] { accept(); });
  Atalho(this, Qt::Key_Enter, [this] { accept(); });
  TmEspera = new QTimer(this);
  TmEspera->setInterval(1000);
  connect(TmEspera, &QTimer::timeout, this, &TFrmExibeMensagem::Tick);
  // 527 x 136, taller when the message needs it: a long message wraps and would otherwise be cut.
  setFixedWidth(527);
  setMinimumHeight(136);
  resize(527, 136);
}

QString TFrmExibeMensagem::Mensagem() const { return TxtMensagem->text(); }
void TFrmExibeMensagem::SetMensagem(const QString& m) { TxtMensagem->setText(m); }

void TFrmExibeMensagem::showEvent(QShowEvent* e) {
  // TempoEspera is in milliseconds and is read only here, so it has to be set before exec. Below 1
  // there is no countdown and the message waits for the operator.
  if (TempoEspera < 1) {
    Limite = QDateTime();
    TmEspera->stop();
  } else {
    Limite = QDateTime::currentDateTime().addMSecs(TempoEspera);
    TmEspera->start();
  }
  // The height the wrapped message needs at the fixed width.
  resize(width(), std::max(minimumHeight(), layout()->totalHeightForWidth(width())));
  Centralizar(this);
  QDialog::showEvent(e);
}

void TFrmExibeMensagem::Tick() {
  // The distance to the deadline either way: a tick that comes over a second late counts up from there.
  const qint64 seg = std::abs(QDateTime::currentDateTime().msecsTo(Limite)) / 1000;
  // Seconds are cut to whole numbers: 3999 ms from the deadline shows 3, and anything under 1000
  // ms gives 0 and closes the window.
  if (seg > 0)
    BtnOk->setText(QStringLiteral("OK (%1) - (Enter)").arg(seg));
  else {
    TmEspera->stop();
    // The end of the countdown gives the same result as OK, so the caller cannot tell them apart.
    accept();
  }
}

// Any sign that the operator is reading ends the countdown for good: the timer stops, the plain
// caption returns and the window waits for OK. Only another showing starts the timer again.
void TFrmExibeMensagem::AbortarTempoEspera() {
  TmEspera->stop();
  BtnOk->setText(QStringLiteral("OK (Enter)"));
}

void TFrmExibeMensagem::keyPressEvent(QKeyEvent* e) {
  // Return and Enter are left out because they close the window anyway.
  if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) AbortarTempoEspera();
  // Esc does not close it: the window stays until OK or Enter.
  if (e->key() == Qt::Key_Escape) {
    // QDialog's own handler rejects the dialog on Escape, so the key has to end here.
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TFrmExibeMensagem::eventFilter(QObject* o, QEvent* e) {
  if (o == TxtMensagem && e->type() == QEvent::MouseButtonPress) AbortarTempoEspera();
  if (o == BtnOk && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) AbortarTempoEspera();
  }
  // The filter only watches; the click or key goes on to its widget as usual.
  return QDialog::eventFilter(o, e);
}

// ---- typed field

TFrmObtemCampo::TFrmObtemCampo(QWidget* owner) : QDialog(owner, Qt::Dialog) {
  Configurar(this, "FrmObtemCampo", QStringLiteral("Informe"));
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(16, 12, 16, 12);
  TxtTitulo = Rotulo(this, "TxtTitulo", 18);
  l->addWidget(TxtTitulo);
  auto* linha = new QFrame(this);
  linha->setFrameShape(QFrame::HLine);
  l->addWidget(linha);
  EdtResposta = new QLineEdit(this);
  EdtResposta->setObjectName(QStringLiteral("EdtResposta"));
  EdtResposta->setMinimumHeight(44);
  EdtResposta->setStyleSheet(QStringLiteral(
      "QLineEdit{font-size:16pt;background:#FFFFFF;border:1px solid #9CA3AF;border-radius:4px;padding:4px 8px;}"));
  // Lets the filter judge each typed character before the field takes it in.
  EdtResposta->installEventFilter(this);
  auto* caixa = new QHBoxLayout;
  caixa->setContentsMargins(30, 15, 30, 15);
  caixa->addWidget(EdtResposta);
  l->addLayout(caixa);
  // Can be replaced, for instance by something that does not block; Confirmar also keeps the text
  // in UltimaRecusa.
  AvisarRecusa = [this](const QString& m) { QMessageBox::warning(this, QStringLiteral("Aviso"), m); };
  std::tie(BtnOk, BtnCancelar) = ConfirmarCancelar(this, l);
  connect(BtnOk, &QPushButton::clicked, this, &TFrmObtemCampo::Confirmar);
  connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  Atalho(this, Qt::Key_Return, [this] { Confirmar(); });
  Atalho(this, Qt::Key_Enter, [this] { Confirmar(); });
  Atalho(this, Qt::Key_Escape, [this] { reject(); });
  // textEdited is used and not textChanged because setText does not emit it, so the text AoEditar
  // writes back does not count as a new edit.
  connect(EdtResposta, &QLineEdit::textEdited, this, &TFrmObtemCampo::AoEditar);
  setMinimumSize(437, 185);
}

// Has to run before each showing: showEvent works on the type, mask and limits stored here, and it
// changes the limits.
void TFrmObtemCampo::Preencher(const TCampoTef& c) {
  TxtTitulo->setText(c.Titulo);
  TamanhoMinimo = c.TamanhoMinimo;
  TamanhoMaximo = c.TamanhoMaximo;
  EdtResposta->setText(c.Resposta);
  EdtResposta->setEchoMode(c.Ocultar ? QLineEdit::Password : QLineEdit::Normal);
  Mascara = NormalizarMascara(c.Mascara);
  TipoCampo = c.TipoCampo;
  EdtResposta->setReadOnly(c.SomenteLeitura);
}

void TFrmObtemCampo::showEvent(QShowEvent* e) {
  if (CampoValor(TipoCampo)) {
    // A value field opens with what TextoValorDigitado makes of an empty string, in place of the
    // text set by Preencher.
    EdtResposta->setText(TextoValorDigitado(QString(), TipoCampo));
    EdtResposta->setCursorPosition(EdtResposta->text().size());
    // The limit grows by one at each showing, for example from 12 to 13, and Preencher sets it
    // back. Zero means no limit and stays zero.
    if (TamanhoMaximo > 0) ++TamanhoMaximo;
  } else if (!Mascara.isEmpty()) {
    // Each asterisk of the mask stands for one typed character. With eleven of them and both
    // limits at 0, the answer must have exactly 11 characters; a limit that was given is kept.
    const int n = static_cast<int>(Mascara.count(QLatin1Char('*')));
    if (TamanhoMaximo == 0) TamanhoMaximo = n;
    if (TamanhoMinimo == 0) TamanhoMinimo = n;
  }
  EdtResposta->setFocus();
  adjustSize();
  Centralizar(this);
  QDialog::showEvent(e);
}

void TFrmObtemCampo::AoEditar(const QString& t) {
  // Guards against a nested call while the text is being rewritten below.
  if (editando_) return;
  editando_ = true;
  if (CampoValor(TipoCampo))
    EdtResposta->setText(TextoValorDigitado(t, TipoCampo));
  else if (!Mascara.isEmpty())
    EdtResposta->setText(AplicarMascara(RemoverMascara(t, Mascara), Mascara));
  EdtResposta->setCursorPosition(EdtResposta->text().size());
  editando_ = false;
}

// Vets keys before the field handles them. Returning true drops the key, returning false lets the
// field process it, and a character the filter changes is inserted by hand.
bool TFrmObtemCampo::eventFilter(QObject* o, QEvent* e) {
  if (o == EdtResposta && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Confirmar();
      // The key is consumed, so it does not travel on and confirm a second time.
      return true;
    }
    // Backspace, Delete and Escape carry a control character as their text, so they are named
    // here; otherwise the length test below would block Backspace in a full field. Keys without
    // text, such as Shift, pass as well.
    if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Escape || k->key() == Qt::Key_Left ||
        k->key() == Qt::Key_Right || k->key() == Qt::Key_Delete || k->text().isEmpty())
      return false;
    const QString txt = k->text();
    auto aceito = FiltrarCaractere(txt[0], TipoCampo);
    // An empty result from FiltrarCaractere means the character is not accepted for this type of
    // field, and the key is swallowed.
    if (!aceito) return true;
    // The length is measured on Resposta, not on the displayed text, so the separators of a mask
    // do not use up the limit.
    if (TamanhoMaximo > 0 && Resposta().size() >= TamanhoMaximo) return true;
    // The filter may answer with a different character. The key event would insert the original
    // one, so the replacement is inserted here, the text formatted, and the event dropped.
    if (*aceito != txt[0]) {
      EdtResposta->insert(QString(*aceito));
      AoEditar(EdtResposta->text());
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// The length test while typing, the check in Confirmar and the value handed to the module all read
// the answer through here, so they agree on what was typed.
QString TFrmObtemCampo::Resposta() const { return RespostaCampo(EdtResposta->text(), TipoCampo, Mascara); }

// A length outside the limits keeps the window open with the focus back in the field; the dialog
// is accepted only after UltimaRecusa has been cleared.
void TFrmObtemCampo::Confirmar() {
  const QString r = Resposta();
  if (auto recusa = VerificarTamanho(r, TamanhoMinimo, TamanhoMaximo)) {
    UltimaRecusa = *recusa;
    if (AvisarRecusa) AvisarRecusa(*recusa);
    EdtResposta->setFocus();
    return;
  }
  UltimaRecusa.clear();
  accept();
}

// ---- acquirer account

TFrmSelecaoContaAdquirente::TFrmSelecaoContaAdquirente(sale::ContextoVenda& ctx, QWidget* owner)
    : QDialog(owner, Qt::Dialog), ctx_(ctx) {
  // The accounts are read during construction, while NomeAdquirente is set by the caller
  // afterwards. It must be there before exec: the title shows it and Confirmar uses it as the key
  // of the stored link.
  Configurar(this, "FrmSelecaoContaAdquirente", QStringLiteral("Selecione a conta para a adquirente"));
  auto* l = new QVBoxLayout(this);
  TxtTitulo = Rotulo(this, "TxtTitulo", 18);
  l->addWidget(TxtTitulo);
  CbContasFinanceiras = new QComboBox(this);
  CbContasFinanceiras->setObjectName(QStringLiteral("CbContasFinanceiras"));
  CbContasFinanceiras->installEventFilter(new TSemRoda(CbContasFinanceiras));  // the wheel does not change the account
  CbContasFinanceiras->setMinimumWidth(281);
  CbContasFinanceiras->setFixedHeight(37);
  l->addWidget(CbContasFinanceiras, 0, Qt::AlignHCenter);
  std::tie(BtnOk, BtnCancelar) = ConfirmarCancelar(this, l);
  auto cancelar = [this] {
    // Emptied before closing, because the caller reads this field and does not look at the
    // dialog's result.
    IdpkContaFinanceira.clear();
    reject();
  };
  // The button closes also with nothing chosen (no account); Enter then does nothing.
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    Confirmar();
    // A successful Confirmar has already hidden the window, so this applies only when there was no
    // account to take.
    if (isVisible() && IdpkContaFinanceira.isEmpty()) accept();
  });
  connect(BtnCancelar, &QPushButton::clicked, this, cancelar);
  Atalho(this, Qt::Key_Return, [this] { Confirmar(); });
  Atalho(this, Qt::Key_Enter, [this] { Confirmar(); });
  Atalho(this, Qt::Key_Escape, cancelar);
  auto q = ctx_.Ler(
      "select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) and (fco_tipo = 'B') "
      "order by fco_descricao",
      {{"empresa", sale::IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next())
    CbContasFinanceiras->addItem(sale::Texto(*q, "fco_descricao"), sale::Texto(*q, "fco_idpk"));
  setMinimumSize(431, 168);
}

void TFrmSelecaoContaAdquirente::showEvent(QShowEvent* e) {
  TxtTitulo->setText(QStringLiteral("Selecione uma conta para a adquirente: ") + NomeAdquirente);
  Centralizar(this);
  QDialog::showEvent(e);
}

// Stores the link between acquirer and account in the parameters first and only then publishes the
// id and closes, so a choice the caller sees has already been through the parameters.
void TFrmSelecaoContaAdquirente::Confirmar() {
  const QString idpk = CbContasFinanceiras->currentData().toString();
  // An empty list has no current data and gives an empty text; the window stays open and no link
  // is touched.
  if (idpk.isEmpty()) return;
  auto& p = core::Parametros();
  const std::string nome = NomeAdquirente.toStdString();
  // Shared by two cases: an acquirer with no link so far, and one whose stored entry could not be
  // updated.
  const auto criar = [&] {
    p.CriarPropriedadeAdquirente(nome, idpk.toStdString(),
                                 core::TEmpresa::GetDispositivoIdpk(core::Empresa().DadosEmpresa().Idpk));
  };
  if (!p.GetValueByProperty(nome).empty()) {
    p.UpdateJsonValue(nome, idpk.toStdString());
    p.SetValueByProperty(nome, idpk.toStdString());
    // Mends: kept only in memory, the account chosen here is lost at the next start (the old link comes
    // back and the operator is asked again); stored in one write, the entry keeps its place.
    if (!p.AtualizarPropriedadeAdquirente(nome, idpk.toStdString())) criar();
  } else {
    criar();
  }
  IdpkContaFinanceira = idpk;
  accept();
}

// ---- menu

TFrmMenuTef::TFrmMenuTef(sale::ContextoVenda& ctx, QWidget* owner) : QDialog(owner, Qt::Dialog), ctx_(ctx) {
  Configurar(this, "FrmMenuTef", QStringLiteral("Opções"));
  auto* l = new QVBoxLayout(this);
  TxtTitulo = Rotulo(this, "TxtTitulo", 18);
  l->addWidget(TxtTitulo);
  auto* linha = new QFrame(this);
  linha->setFrameShape(QFrame::HLine);
  l->addWidget(linha);
  LbOpcoes = new QListWidget(this);
  LbOpcoes->setObjectName(QStringLiteral("LbOpcoes"));
  LbOpcoes->setStyleSheet(QStringLiteral(
      "QListWidget{border:none;background:transparent;font-size:18pt;font-weight:bold;font-family:'Segoeu UI';}"
      "QListWidget::item{min-height:44px;border-bottom:1px solid #E5E7EB;}"
      "QListWidget::item:selected{background:#00ACFA;color:#FFFFFF;}"));
  LbOpcoes->installEventFilter(this);
  l->addWidget(LbOpcoes, 1);
  auto* rodape = new QHBoxLayout;
  BtnVoltar = Botao(this, "BtnVoltar", QStringLiteral("Voltar"), kBotaoVoltar);
  BtnOk = Botao(this, "BtnOk", QStringLiteral("Confirmar (Enter)"), kBotaoConfirmar);
  BtnCancelar = Botao(this, "BtnCancelar", QStringLiteral("Cancelar (Esc)"), kBotaoVermelho);
  rodape->addWidget(BtnVoltar);
  rodape->addStretch();
  rodape->addWidget(BtnCancelar);
  rodape->addWidget(BtnOk);
  l->addLayout(rodape);
  // The result tells the buttons apart: 1 confirms, 2 cancels and 4 goes back.
  connect(BtnVoltar, &QPushButton::clicked, this, [this] { done(4); });
  connect(BtnOk, &QPushButton::clicked, this, &TFrmMenuTef::Confirmar);
  connect(BtnCancelar, &QPushButton::clicked, this, [this] { done(2); });
  connect(LbOpcoes, &QListWidget::itemDoubleClicked, this, [this] { Confirmar(); });
  Atalho(this, Qt::Key_Return, [this] { Confirmar(); });
  Atalho(this, Qt::Key_Enter, [this] { Confirmar(); });
  Atalho(this, Qt::Key_Escape, [this] { done(2); });
  // Opens the account window over the menu and answers the id, or empty when none was chosen.
  // Being a member function object, it can be replaced.
  SelecionarConta = [this](const QString& adquirente) {
    TFrmSelecaoContaAdquirente f(ctx_, this);
    f.NomeAdquirente = adquirente;
    f.exec();
    return f.IdpkContaFinanceira;
  };
  resize(500, 400);
}

QString TFrmMenuTef::Titulo() const { return TxtTitulo->text(); }
void TFrmMenuTef::SetTitulo(const QString& t) {
  TxtTitulo->setText(t);
  // A blank title takes its label out of the layout, leaving the room to the list.
  TxtTitulo->setVisible(!t.trimmed().isEmpty());
}

// Takes the part between the first and the second " - ". For "1 - Alfa - Conta" the separators are
// at 1 and 8, so 4 characters from position 4 give "Alfa"; "1 - Alfa" gives "Alfa" too, and a text
// without a separator is returned whole.
QString TFrmMenuTef::NomeOpcao(const QString& opcao) {
  const int p = static_cast<int>(opcao.indexOf(QStringLiteral(" - ")));
  if (p < 0) return opcao;
  const int q = static_cast<int>(opcao.indexOf(QStringLiteral(" - "), p + 3));
  return (q < 0 ? opcao.mid(p + 3) : opcao.mid(p + 3, q - p - 3)).trimmed();
}

void TFrmMenuTef::SetOpcoes(const QStringList& opcoes) {
  // The rows get an account name appended below, so the texts as received are kept for finding the
  // option's name later.
  originais_ = opcoes;
  LbOpcoes->clear();
  SelecaoDeAdquirente = false;
  // A single option that names a known acquirer turns the whole menu into an acquirer choice, and
  // then each row needs an account.
  for (const QString& o : opcoes)
    if (TDmTef::Adquirentes().contains(NomeOpcao(o))) SelecaoDeAdquirente = true;
  for (const QString& o : opcoes) {
    auto* it = new QListWidgetItem(o, LbOpcoes);
    if (!SelecaoDeAdquirente) continue;
    const std::string v = core::Parametros().GetValueByProperty(NomeOpcao(o).toStdString());
    if (!v.empty()) {
      auto q = ctx_.Ler("select fco_descricao, fco_idpk from financeiro_conta where fco_idpk = :id",
                        {{"id", sale::IdOuNulo(QString::fromStdString(v))}});
      if (!q->Eof()) {
        it->setText(o + QStringLiteral(" - ") + sale::Texto(*q, "fco_descricao"));
        // The account id travels with the row. Its presence is what lets Confirmar accept the row
        // without asking.
        it->setData(Qt::UserRole, sale::Texto(*q, "fco_idpk"));
      } else {
        // The link points to an account that was not found: the stored id is shown and the row
        // gets no data, so Confirmar asks for an account.
        it->setText(o + QStringLiteral(" - ") + QString::fromStdString(v));
      }
    } else {
      it->setText(o + QStringLiteral(" - SEM CONTA VINCULADA"));
      it->setForeground(QColor(0xFF, 0, 0));
      // Confirmar tests this flag: if such a row is the current one, it opens the account window
      // instead of accepting it.
      it->setFlags(it->flags() & ~Qt::ItemIsEnabled);
    }
  }
}

// Not a plain getter: it also refreshes NomeItemSelecionado, which is empty when no row is
// current. Call it before reading that name.
int TFrmMenuTef::ItemSelecionado() {
  const int i = LbOpcoes->currentRow();
  NomeItemSelecionado = i >= 0 && i < originais_.size() ? NomeOpcao(originais_[i]) : QString();
  return i;
}
void TFrmMenuTef::SetItemSelecionado(int i) { LbOpcoes->setCurrentRow(i); }

void TFrmMenuTef::showEvent(QShowEvent* e) {
  LbOpcoes->setFocus();
  if (LbOpcoes->count() > 0) LbOpcoes->setCurrentRow(0);
  Centralizar(this);
  QDialog::showEvent(e);
}

// An ordinary menu closes with 1 straight away. An acquirer menu closes only once there is an
// account, either the one linked to the row or the one picked in the account window; otherwise it
// warns and stays open.
void TFrmMenuTef::Confirmar() {
  if (!SelecaoDeAdquirente) {
    done(1);
    return;
  }
  const int i = LbOpcoes->currentRow();
  if (i < 0) return;
  QListWidgetItem* it = LbOpcoes->item(i);
  const QString tag = it->data(Qt::UserRole).toString();
  if ((it->flags() & Qt::ItemIsEnabled) && !tag.isEmpty()) {
    ContaFinanceiraAdquirente = tag;
  } else {
    // The name comes from the texts as received, not from the row, whose text also carries the
    // account or the missing-account note.
    const QString conta = SelecionarConta ? SelecionarConta(NomeOpcao(originais_.value(i))) : QString();
    if (!conta.isEmpty()) {
      ContaFinanceiraAdquirente = conta;
    } else {
      ctx_.Aviso(QStringLiteral("Não é possível usar uma adquirente sem informar a conta para movimentação financeira!"),
                 "aviso", 5);
    }
  }
  if (!ContaFinanceiraAdquirente.isEmpty()) done(1);
}

bool TFrmMenuTef::eventFilter(QObject* o, QEvent* e) {
  if (o == LbOpcoes && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Confirmar();
      return true;
    }
    const QString t = k->text();
    // A printable key moves to the first row whose text starts with it, so 3 goes to "3 - ...". It
    // selects without confirming, and it is consumed so that the list's own keyboard search does
    // not act as well.
    if (!t.isEmpty() && t[0].isPrint()) {
      for (int i = 0; i < LbOpcoes->count(); ++i)
        if (LbOpcoes->item(i)->text().startsWith(t, Qt::CaseInsensitive)) {
          LbOpcoes->setCurrentRow(i);
          break;
        }
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// ---- the module's dialogs

void InstalarDialogosTef(TDmTef& dm, std::function<QWidget*()> janela, sale::ContextoVenda& ctx) {
  // The window function is copied and asked at each call, so a dialog is placed over whatever
  // window it returns then. The context is held by reference in the menu callback and has to
  // outlive it.
  auto& d = dm.Dialogos;
  d.Pergunta = [janela](const QString& m) {
    TFrmPergunta f(janela());
    return f.ShowMessageDialog(m);
  };
  d.ExibeMensagem = [janela](const QString& m, int espera) {
    TFrmExibeMensagem f(janela());
    f.SetMensagem(m);
    f.TempoEspera = espera;
    f.exec();
  };
  d.ObtemCampo = [janela](TCampoTef& c) {
    TFrmObtemCampo f(janela());
    f.Preencher(c);
    const bool ok = f.exec() == QDialog::Accepted;
    // The text is copied back also after a cancel, so the caller has to go by the returned bool.
    c.Resposta = f.Resposta();
    return ok;
  };
  d.MenuTef = [janela, &ctx](TMenuTef& m) {
    TFrmMenuTef f(ctx, janela());
    f.SetTitulo(m.Titulo);
    f.SetOpcoes(m.Opcoes);
    f.UsaTeclasDeAtalho = m.UsaTeclasDeAtalho;
    f.SetItemSelecionado(m.ItemSelecionado);
    const int r = f.exec();
    // The module's menu record changes only on a confirm; after a cancel or a return it keeps its
    // values and the code alone tells what happened.
    if (r == 1) {
      // Comes first on purpose: this call fills the name that the next line copies.
      m.ItemSelecionado = f.ItemSelecionado();
      m.NomeItemSelecionado = f.NomeItemSelecionado;
      m.SelecaoDeAdquirente = f.SelecaoDeAdquirente;
      m.ContaFinanceiraAdquirente = f.ContaFinanceiraAdquirente;
    }
    return r;
  };
}

}  // namespace kv::payment
