/*
 * Draws the on-screen numeric keypad and carries a value from a field to the keypad and back. Open
 * loads the field's text into FModel; keys change the model, and Atualizar redraws the value from
 * it, so the labels are never read back as data. Confirmar writes the result into the field,
 * Voltar leaves the field alone, and both end in Close, which runs the after closure. The Owner
 * part swallows the screen's keys while the keypad is open. InstalarTecladoNaTela attaches an
 * event filter that opens the keypad when its field is tapped.
 */
#include "shell/screens/teclado.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::shell {

void TTecFormParent::Active(bool on) { FAtivo = on; }

// While the keypad is open the key is accepted and true is returned, which tells the caller that
// the key is used up. When closed, or with a null event, the event is left untouched and false
// lets the screen handle it.
bool TTecFormParent::FormKeyDown(QKeyEvent* e) const {
  if (!FAtivo || !e) return false;
  e->accept();
  return true;
}

bool TTecFormParent::FormKeyUp(QKeyEvent* e) const {
  if (!FAtivo || !e) return false;
  e->accept();
  return true;
}

void TTecFormParent::FormResize(QWidget* fundo) const {
  // The screen's own resize handling stays off while open; the cover itself follows the host, as a
  // child widget does not by itself (without it a window grown under the keypad would show the screen).
  if (FAtivo && fundo && FOwner) fundo->setGeometry(FOwner->rect());
}

TTeclado::TTeclado(QWidget* hostWindow) : QWidget(hostWindow), Owner(hostWindow) {
  setObjectName(QStringLiteral("tecladoFundo"));
  setAttribute(Qt::WA_StyledBackground, true);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  auto* top = Top = new QWidget(this);
  top->setObjectName(QStringLiteral("tecladoTopo"));
  top->setAttribute(Qt::WA_StyledBackground, true);
  top->setFixedHeight(100);
  auto* tv = new QVBoxLayout(top);
  tv->setContentsMargins(0, 4, 0, 4);
  tv->setSpacing(4);
  // The title pill with its shadow.
  auto* tFundoDescricao = new QWidget(top);
  tFundoDescricao->setObjectName(QStringLiteral("tFundoDescricao"));
  tFundoDescricao->setFixedHeight(24);
  auto* tfSombra = new QGraphicsDropShadowEffect(tFundoDescricao);
  tfSombra->setObjectName(QStringLiteral("tfSombra"));
  tfSombra->setOffset(1, 1);
  tfSombra->setBlurRadius(4);
  tfSombra->setColor(QColor(0, 0, 0, 230));
  tFundoDescricao->setGraphicsEffect(tfSombra);
  auto* td = new QVBoxLayout(tFundoDescricao);
  td->setContentsMargins(0, 0, 0, 0);
  tfDescricao = new QLabel(tFundoDescricao);
  tfDescricao->setObjectName(QStringLiteral("tecladoTitulo"));
  tfDescricao->setAlignment(Qt::AlignCenter);
  tfDescricao->setFixedHeight(24);
  td->addWidget(tfDescricao);
  tValue = new QLabel(top);
  tValue->setObjectName(QStringLiteral("tecladoValor"));
  tValue->setAlignment(Qt::AlignCenter);
  // The pill keeps 60 at either side; the value 4 at the left.
  auto* linhaTitulo = new QHBoxLayout;
  linhaTitulo->setContentsMargins(60, 0, 60, 0);
  linhaTitulo->addWidget(tFundoDescricao);
  auto* linhaValor = new QHBoxLayout;
  linhaValor->setContentsMargins(4, 0, 0, 0);
  linhaValor->addWidget(tValue);
  tv->addLayout(linhaTitulo);
  tv->addLayout(linhaValor, 1);
  // The validity badge straddling the lower edge of the top bar (document formats only).
  Valid = new QWidget(this);
  Valid->setObjectName(QStringLiteral("Valid"));
  // Placed by hand, outside the layouts, since it overlaps two of their areas: the top bar is 100
  // high and the badge runs from 91 to 109, so its middle lies on the bar's lower edge.
  Valid->setGeometry(4, 91, 60, 18);
  auto* vSombra = new QGraphicsDropShadowEffect(Valid);
  vSombra->setObjectName(QStringLiteral("vSombra"));
  vSombra->setOffset(1, 1);
  vSombra->setBlurRadius(4);
  vSombra->setColor(QColor(0, 0, 0, 140));
  Valid->setGraphicsEffect(vSombra);
  auto* vv = new QVBoxLayout(Valid);
  vv->setContentsMargins(0, 0, 0, 0);
  vDescricao = new QLabel(Valid);
  vDescricao->setObjectName(QStringLiteral("tecladoValidade"));
  vDescricao->setAlignment(Qt::AlignCenter);
  vv->addWidget(vDescricao);
  Valid->hide();
  v->addWidget(top);

  // Four key rows stacked from the bottom: cLay1 is the lowest (extra key, 0, delete).
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  auto* linhas = new QVBoxLayout(client);
  linhas->setContentsMargins(20, 20, 20, 20);
  linhas->setSpacing(2);
  QWidget* cLay[5] = {};
  QHBoxLayout* cLayH[5] = {};
  // Counts down because the layout fills from the top: cLay4 is added first and becomes the
  // highest row. Index 0 of both arrays stays unused, so that the numbers match the names.
  for (int n = 4; n >= 1; --n) {
    cLay[n] = new QWidget(client);
    cLay[n]->setObjectName(QStringLiteral("cLay%1").arg(n));
    cLayH[n] = new QHBoxLayout(cLay[n]);
    cLayH[n]->setContentsMargins(1, 1, 1, 1);
    cLayH[n]->setSpacing(2);
    linhas->addWidget(cLay[n], 1);
  }
  const char* rows[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
  // The first line of the table goes to the highest row: r = 0 puts 7, 8 and 9 in cLay4, and r = 2
  // puts 1, 2 and 3 in cLay2. cLay1 is filled separately below.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) cLayH[4 - r]->addWidget(NovaTecla(QString::fromLatin1(rows[r][c]), cLay[4 - r]));
  cBtnCom = NovaTecla(QStringLiteral(","), cLay[1]);
  // Replaces the name NovaTecla made from the comma, since this key's text changes with the format
  // in Open.
  cBtnCom->setObjectName(QStringLiteral("cBtnCom"));
  cLayH[1]->addWidget(cBtnCom);
  cLayH[1]->addWidget(NovaTecla(QStringLiteral("0"), cLay[1]));
  // Built by hand and not by NovaTecla, whose click would type the tag. This key acts on press and
  // release instead, to tell a short press from a long one.
  cBtnDel = new QPushButton(cLay[1]);
  cBtnDel->setObjectName(QStringLiteral("cBtnDel"));
  cBtnDel->setProperty("teclaTeclado", true);
  cBtnDel->setProperty("tag", QStringLiteral("-"));
  cBtnDel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  cBtnDel->setAccessibleName(QStringLiteral("-"));
  // The delete key's picture, 38 x 38 in its centre.
  auto* clbIco = new QLabel(cBtnDel);
  clbIco->setObjectName(QStringLiteral("clbIco"));
  // Without this the picture would take the presses at the key's centre and the button would miss
  // them.
  clbIco->setAttribute(Qt::WA_TransparentForMouseEvents);
  clbIco->setPixmap(Icone(QStringLiteral("apagar")).pixmap(38, 38));
  clbIco->setAlignment(Qt::AlignCenter);
  auto* delLay = new QHBoxLayout(cBtnDel);
  delLay->setContentsMargins(0, 0, 0, 0);
  delLay->addWidget(clbIco, 0, Qt::AlignCenter);
  cLayH[1]->addWidget(cBtnDel);
  v->addWidget(client, 1);

  auto* bottom = Bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("tecladoRodape"));
  bottom->setAttribute(Qt::WA_StyledBackground, true);
  bottom->setFixedHeight(50);
  auto* bh0 = new QHBoxLayout(bottom);
  bh0->setContentsMargins(0, 0, 0, 0);
  // The centred 315-wide holder of the two buttons.
  auto* bFundo = new QWidget(bottom);
  bFundo->setObjectName(QStringLiteral("bFundo"));
  // The buttons take 130 and 150 of the 315, which leaves a gap of 35 between them.
  bFundo->setFixedWidth(315);
  bh0->addStretch();
  bh0->addWidget(bFundo);
  bh0->addStretch();
  auto* bh = new QHBoxLayout(bFundo);
  bh->setContentsMargins(0, 4, 0, 4);
  auto* bCancel = new QPushButton(QStringLiteral("Voltar"), bFundo);
  bCancel->setObjectName(QStringLiteral("tecladoVoltar"));
  bCancel->setFixedWidth(130);
  auto* bOk = new QPushButton(QStringLiteral("Confirmar"), bFundo);
  bOk->setObjectName(QStringLiteral("tecladoConfirmar"));
  bOk->setFixedWidth(150);
  // The captions (bcDesc, boDesc) are the buttons' own texts.
  bCancel->setProperty("rotulo", QStringLiteral("bcDesc"));
  bOk->setProperty("rotulo", QStringLiteral("boDesc"));
  bh->addWidget(bCancel);
  bh->addStretch();
  bh->addWidget(bOk);
  v->addWidget(bottom);

  // Under the pointer the two buttons go half transparent.
  for (QPushButton* b : {bCancel, bOk}) {
    auto* efeito = new QGraphicsOpacityEffect(b);
    efeito->setOpacity(1.0);
    b->setGraphicsEffect(efeito);
    b->installEventFilter(this);
  }
  connect(bCancel, &QPushButton::clicked, this, [this] { Voltar(); });
  connect(bOk, &QPushButton::clicked, this, [this] { Confirmar(); });
  // Pressing delete starts a 600 ms timer. Let go after 200 ms, the timer is stopped and one
  // character is removed; held for 700 ms, the whole value is cleared at 600 and the flag keeps
  // the release from deleting again.
  FLongPress.setSingleShot(true);
  FLongPress.setInterval(600);
  connect(&FLongPress, &QTimer::timeout, this, [this] {
    FLongPressDone = true;
    LimparValor();
  });
  connect(cBtnDel, &QPushButton::pressed, this, [this] {
    FLongPressDone = false;
    FLongPress.start();
  });
  connect(cBtnDel, &QPushButton::released, this, [this] {
    FLongPress.stop();
    if (!FLongPressDone) Apagar();
  });
  // The host's resize events arrive through this filter, so the cover can follow its size.
  if (hostWindow) hostWindow->installEventFilter(this);
  hide();
}

QPushButton* TTeclado::NovaTecla(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QStringLiteral("cBtn") + text);
  b->setProperty("teclaTeclado", true);
  b->setProperty("tag", text);  // what the key types
  // The key's label (clb0..clb9, clbCom) is the button's own text; the property keeps its name.
  if (text.size() == 1 && text[0].isDigit()) b->setProperty("rotulo", QStringLiteral("clb") + text);
  else if (text == QStringLiteral(",")) b->setProperty("rotulo", QStringLiteral("clbCom"));
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  b->setMinimumHeight(56);
  // Keys take no focus, so it stays on the keypad while the operator types by touch.
  b->setFocusPolicy(Qt::NoFocus);
  // The tag is read at the moment of the click, not captured, because Open gives the extra key
  // another tag for each format.
  connect(b, &QPushButton::clicked, this, [this, b] { Tecla(b->property("tag").toString()); });
  return b;
}

QString TTeclado::Titulo() const { return tfDescricao->text(); }
QString TTeclado::ValorExibido() const { return tValue->text(); }

// Prepares the keypad for one field. The before closure runs first, while the focus is still where
// it was; then the focus is cleared and the screen's keys are blocked. The model must be loaded
// before the extra key's font and Atualizar, which read from it. The keypad covers the host, is
// raised above its siblings and takes the focus last, once it is visible.
void TTeclado::Open(QWidget* component, TTecTypeFormat format, const QString& description,
                    std::function<void()> before, std::function<void()> after) {
  if (before) before();
  if (QWidget* f = window()->focusWidget()) f->clearFocus();
  Owner.Active(true);
  FComponent = component;
  AfterExecute = std::move(after);
  // A component of another kind, or a null one, starts the keypad with an empty text.
  QString texto;
  if (auto* l = qobject_cast<QLabel*>(component)) texto = l->text();
  else if (auto* e = qobject_cast<QLineEdit*>(component)) texto = e->text();
  else if (auto* b = qobject_cast<QAbstractButton*>(component)) texto = b->text();
  FModel.Abrir(format, texto, FCasasDecimais);
  // A blank description falls back to the format's own title.
  FTitulo = description.trimmed().isEmpty() ? TTecModel::Titulo(format) : description;
  tfDescricao->setText(FTitulo);
  cBtnCom->setText(TTecModel::TeclaExtra(format));
  // The tag follows the caption, so the key types exactly what it shows.
  cBtnCom->setProperty("tag", cBtnCom->text());
  // Polished first: the style sheet's first polish (at the first show) would put the keys' size back.
  cBtnCom->ensurePolished();
  QFont f = cBtnCom->font();
  f.setPointSize(format == TTecTypeFormat::ttFloat ? FModel.FonteTeclaExtra() : 32);
  cBtnCom->setFont(f);
  if (parentWidget()) setGeometry(parentWidget()->rect());
  Atualizar();
  show();
  raise();
  setFocus();
}

// Redraws everything that depends on the model, and so has to follow each change to it. The font
// is set again each time because its size depends on the format.
void TTeclado::Atualizar() {
  // The style sheet's first polish (at the first show) would reset the size set here to the default.
  tValue->ensurePolished();
  QFont f = tValue->font();
  f.setPointSize(TTecModel::FonteValor(FModel.Formato()));
  tValue->setFont(f);
  tValue->setText(FModel.Exibicao());
  if (TTecModel::FormatoDocumento(FModel.Formato())) {
    const bool ok = FModel.Completo();
    vDescricao->setText(ok ? QStringLiteral("VÁLIDO") : QStringLiteral("INVÁLIDO"));
    // A stylesheet rule on a property is not evaluated again when the property changes; unpolish
    // and polish make the label take the look of its new state.
    vDescricao->setProperty("valido", ok);
    vDescricao->style()->unpolish(vDescricao);
    vDescricao->style()->polish(vDescricao);
    Valid->show();
    // The badge overlaps the top bar and the key area, so it has to lie above both.
    Valid->raise();
  } else {
    Valid->hide();
  }
}

void TTeclado::Tecla(const QString& text) {
  FModel.Digitar(text);
  Atualizar();
}

void TTeclado::Apagar() {
  FModel.Apagar();
  Atualizar();
}

void TTeclado::LimparValor() {
  FModel.Limpar();
  Atualizar();
}

// Writes the model's final text into the field and closes. The length is checked before anything
// is written: a field limited to 14 characters takes a value of 14, while one of 15 brings the
// notice and returns without Close, so the after closure does not run either.
void TTeclado::Confirmar() {
  const QString valor = FModel.TextoConfirmado();
  // An edit field cuts a longer text at its length without a word (a document losing its last digit):
  // the keypad says so and stays open with every key typed, for the operator to correct.
  if (auto* e = qobject_cast<QLineEdit*>(FComponent.data()); e && valor.size() > e->maxLength()) {
    if (auto* j = TFrmBackGround::Instance())
      j->ExibirMensagemAviso(QStringLiteral("O campo aceita no máximo %1 caracteres.").arg(e->maxLength()),
                             QStringLiteral("aviso"), QStringLiteral("TopCentro"), 3);
    return;
  }
  // The field may have gone while the keypad was open; the value is then dropped and the keypad
  // still closes.
  if (QWidget* c = FComponent.data()) {
    if (auto* l = qobject_cast<QLabel*>(c)) l->setText(valor);
    else if (auto* e = qobject_cast<QLineEdit*>(c)) e->setText(valor);
    else if (auto* b = qobject_cast<QAbstractButton*>(c)) b->setText(valor);
  }
  Close();
}

// Leaves the field's text as it was, but the after closure still runs, so that closure cannot take
// its call as proof of a confirmed value.
void TTeclado::Voltar() { Close(); }

void TTeclado::Close() {
  // Read before hide, which would make it false. A Close on a keypad that is not showing still
  // releases the keys, but does not run the after closure or move the focus.
  const bool wasOpen = isVisible();
  Owner.Active(false);
  hide();
  lower();
  if (!wasOpen) return;
  if (AfterExecute) {
    // Called through a copy: the closure may open the keypad again, and Open assigns AfterExecute,
    // which would destroy the function while it is running.
    auto after = AfterExecute;
    after();
  }
  // The after closure may have given the keyboard to a field; if not, the screen takes it back.
  if (auto* j = TFrmBackGround::Instance()) j->AgendarFocoTela();
}

// Decides whether a left click should bring up the keypad. A touch does, recognised by a mouse
// event synthesized from it or by a touch screen or touch pad as its device. A click from an
// ordinary mouse does so only when there is no physical keyboard; null and other buttons do not.
bool TTeclado::PedidoDeTeclado(const QMouseEvent* e) {
  if (!e || e->button() != Qt::LeftButton) return false;
  const QPointingDevice* d = e->pointingDevice();
  const bool toque = e->source() != Qt::MouseEventNotSynthesized ||
                     (d && (d->type() == QInputDevice::DeviceType::TouchScreen ||
                            d->type() == QInputDevice::DeviceType::TouchPad));
  return toque || !ExisteTecladoFisico();
}

namespace {

// Opens the keypad for its field on a tap.
class TAbridorTeclado : public QObject {
 public:
  // The filter is a child of its field and is deleted with it, so FCampo stays valid for as long
  // as the filter can be called.
  TAbridorTeclado(QLineEdit* campo, TTecTypeFormat formato, std::function<QString()> titulo, std::function<void()> depois)
      : QObject(campo), FCampo(campo), FFormato(formato), FTitulo(std::move(titulo)), FDepois(std::move(depois)) {
    campo->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != FCampo || e->type() != QEvent::MouseButtonRelease) return false;
    if (!TTeclado::PedidoDeTeclado(static_cast<QMouseEvent*>(e))) return false;
    auto* janela = TFrmBackGround::Instance();
    // A field that cannot be edited by hand must not be changed through the keypad either, so
    // disabled and read-only fields are passed over.
    if (!janela || !FCampo->isEnabled() || FCampo->isReadOnly() || !FCampo->isVisible()) return false;
    if (janela->Teclado() && janela->Teclado()->Aberto()) {
      // With the keypad already open, a tap on another field only leaves the field it landed on.
      FCampo->clearFocus();
      return false;
    }
    // The closure given to the keypad runs much later, when it closes. It holds its own copy of
    // the action and a QPointer to the field instead of this filter, which may be gone by then.
    auto depois = FDepois;
    QPointer<QLineEdit> campo(FCampo);
    janela->KeyboardOpen(FCampo, FFormato, FTitulo ? FTitulo() : QString(), nullptr, [campo, depois] {
      if (campo && depois) depois();
    });
    // The release still reaches the field, so it ends its own click handling and is not left as if
    // the button were down.
    return false;
  }

 private:
  QLineEdit* FCampo;
  TTecTypeFormat FFormato;
  std::function<QString()> FTitulo;
  std::function<void()> FDepois;
};

}  // namespace

// Wraps the fixed text in a function and hands over to the other overload; naming the
// std::function type is what selects it.
void InstalarTecladoNaTela(QLineEdit* campo, TTecTypeFormat formato, const QString& titulo,
                           std::function<void()> depois) {
  InstalarTecladoNaTela(campo, formato, std::function<QString()>([titulo] { return titulo; }), std::move(depois));
}

// The title is a function because it is asked for at each opening, so it may change with the state
// of the screen. A null field is ignored.
void InstalarTecladoNaTela(QLineEdit* campo, TTecTypeFormat formato, std::function<QString()> titulo,
                           std::function<void()> depois) {
  if (campo) new TAbridorTeclado(campo, formato, std::move(titulo), std::move(depois));
}

bool TTeclado::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
    if (auto* b = qobject_cast<QPushButton*>(o))
      if (auto* efeito = qobject_cast<QGraphicsOpacityEffect*>(b->graphicsEffect()))
        efeito->setOpacity(e->type() == QEvent::Enter ? 0.5 : 1.0);
  // Events of the host and of the two bottom buttons share this filter. A hidden keypad ignores
  // the host's resizes, because Open takes the size anew.
  if (o == parentWidget() && e->type() == QEvent::Resize && isVisible()) Owner.FormResize(this);
  return false;
}

}  // namespace kv::shell
