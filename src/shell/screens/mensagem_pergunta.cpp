/*
 * Shows a modal-looking card over the window, either a question with yes and no or a notice with
 * one close button, and runs the caller's closures when it is answered. MyShowMessage finds the
 * main window's single overlay and hands it the message; Pergunta or Aviso store the closures,
 * size the card and call Mostrar. Buttons and keys meet in ActSim, ActNao and Fechar. One set of
 * slots serves whichever message is open, so a new message replaces the previous one, and the
 * counter FGeracao tells late steps that this happened.
 */
#include "shell/screens/mensagem_pergunta.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/transferencias.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/icons.h"

namespace kv::shell {

namespace {
constexpr int kLarguraCartao = 430;
constexpr int kCabecalho = 50;
constexpr int kBotoes = 35;

// A push button drawn at a chosen opacity. Not a QGraphicsOpacityEffect: the card it sits on already
// carries the shadow effect, and an effect inside an effect drew nothing, so the yes button was
// invisible while Enter still pressed it.
class TBotaoOpaco : public QPushButton {
 public:
  using QPushButton::QPushButton;
  void SetOpacidade(qreal o) {
    // Both opacities used here, 0.8 and 1.0, are far from zero, where qFuzzyCompare would not be
    // dependable.
    if (qFuzzyCompare(o, FOpacidade)) return;
    FOpacidade = o;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    // Set before drawControl, so that frame, caption and focus mark all fade together.
    p.setOpacity(FOpacidade);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    p.drawControl(QStyle::CE_PushButton, opt);
  }

 private:
  qreal FOpacidade = 1.0;
};

// The black backdrop at alpha A0 over the whole frame.
class TFundoPergunta : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PreencherTranslucido(p, rect(), QColor(0, 0, 0, 0xA0));
  }
};
}  // namespace

TFrmMensagemPergunta::TFrmMensagemPergunta(QWidget* layer) : QWidget(layer) {
  setObjectName(QStringLiteral("frmMensagemPergunta"));
  rctBackground = new TFundoPergunta(this);
  rctBackground->setObjectName(QStringLiteral("rctBackground"));
  // The backdrop only paints; mouse events pass through it to the overlay behind.
  rctBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
  rctMsg = new QFrame(this);
  rctMsg->setObjectName(QStringLiteral("rctMsg"));
  auto* shadow = new QGraphicsDropShadowEffect(rctMsg);
  shadow->setBlurRadius(30);
  shadow->setOffset(0, 6);
  shadow->setColor(QColor(0, 0, 0, 90));
  rctMsg->setGraphicsEffect(shadow);

  auto* v = new QVBoxLayout(rctMsg);
  v->setContentsMargins(24, 12, 24, 16);
  v->setSpacing(8);
  // The three kind icons share one place in the header; one is shown at a time.
  rcCabecalho = new QWidget(rctMsg);
  rcCabecalho->setObjectName(QStringLiteral("rcCabecalho"));
  rcCabecalho->setFixedHeight(kCabecalho);
  auto* hcab = new QHBoxLayout(rcCabecalho);
  hcab->setContentsMargins(0, 0, 0, 0);
  svgTipoPergunta = new QLabel(rcCabecalho);
  svgTipoAfirmativo = new QLabel(rcCabecalho);
  svgTipoErro = new QLabel(rcCabecalho);
  svgTipoPergunta->setObjectName(QStringLiteral("svgTipoPergunta"));
  svgTipoAfirmativo->setObjectName(QStringLiteral("svgTipoAfirmativo"));
  svgTipoErro->setObjectName(QStringLiteral("svgTipoErro"));
  for (QLabel* icone : {svgTipoPergunta, svgTipoAfirmativo, svgTipoErro}) {
    icone->setAlignment(Qt::AlignCenter);
    icone->hide();
    hcab->addWidget(icone);
  }
  v->addWidget(rcCabecalho);
  txtMensagem = new QLabel(rctMsg);
  txtMensagem->setObjectName(QStringLiteral("txtMensagemPergunta"));
  txtMensagem->setWordWrap(true);
  txtMensagem->setAlignment(Qt::AlignCenter);
  v->addWidget(txtMensagem, 1);

  rctFundoBotoes = new QWidget(rctMsg);
  rctFundoBotoes->setObjectName(QStringLiteral("rctFundoBotoes"));
  rctFundoBotoes->setFixedHeight(50);
  auto* vb = new QVBoxLayout(rctFundoBotoes);
  vb->setContentsMargins(0, 0, 0, 0);
  lySimples = new QWidget(rctFundoBotoes);
  auto* hs = new QHBoxLayout(lySimples);
  hs->setContentsMargins(0, 0, 0, 0);
  btnFechar = new QPushButton(QStringLiteral("Fechar"), lySimples);
  btnFechar->setObjectName(QStringLiteral("btnPrimario"));
  btnFechar->setFixedSize(130, 35);
  hs->addStretch();
  hs->addWidget(btnFechar);
  hs->addStretch();
  lyComposto = new QWidget(rctFundoBotoes);
  auto* hc = new QHBoxLayout(lyComposto);
  hc->setContentsMargins(0, 0, 0, 0);
  // Must be a TBotaoOpaco: eventFilter casts btnSim to that type without a check.
  btnSim = new TBotaoOpaco(QStringLiteral("Sim"), lyComposto);
  btnSim->setObjectName(QStringLiteral("btnPrimario"));
  btnNao = new QPushButton(QStringLiteral("Não"), lyComposto);
  btnNao->setObjectName(QStringLiteral("btnCancelar"));
  for (auto* b : {btnSim, btnNao}) b->setFixedSize(130, 35);
  hc->addWidget(btnSim);
  hc->addWidget(btnNao);
  lySimples->setObjectName(QStringLiteral("lySimples"));
  lyComposto->setObjectName(QStringLiteral("lyComposto"));
  vb->addWidget(lySimples);
  vb->addWidget(lyComposto);
  v->addWidget(rctFundoBotoes);
  for (auto* b : {btnFechar, btnSim, btnNao}) {
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("botaoPergunta", true);
  }
  // The yes button fades a little under the pointer.
  btnSim->installEventFilter(this);

  // The actions hang on a plain object rather than on a widget; Tecla triggers them for the
  // matching keys.
  actAtalhosPergunta = new QObject(this);
  actAtalhosPergunta->setObjectName(QStringLiteral("actAtalhosPergunta"));
  FActSim = new QAction(actAtalhosPergunta);
  FActSim->setObjectName(QStringLiteral("ActSim"));
  FActSim->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  FActNao = new QAction(actAtalhosPergunta);
  FActNao->setObjectName(QStringLiteral("ActNao"));
  FActNao->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(FActSim, &QAction::triggered, this, [this] { ActSim(); });
  connect(FActNao, &QAction::triggered, this, [this] { ActNao(); });
  connect(btnSim, &QPushButton::clicked, this, [this] { ActSim(); });
  connect(btnNao, &QPushButton::clicked, this, [this] { ActNao(); });
  connect(btnFechar, &QPushButton::clicked, this, [this] { Fechar(); });
  // A child is not told when its parent is resized, so the overlay watches the layer to keep
  // covering it.
  if (layer) layer->installEventFilter(this);
  hide();
}

QString TFrmMensagemPergunta::Mensagem() const { return txtMensagem->text(); }
QString TFrmMensagemPergunta::CaptionSim() const { return btnSim->text(); }
QString TFrmMensagemPergunta::CaptionNao() const { return btnNao->text(); }
QString TFrmMensagemPergunta::CaptionFechar() const { return btnFechar->text(); }
int TFrmMensagemPergunta::AlturaCartao() const { return rctMsg->height(); }

// Sizes the card for the text, and must run before Mostrar, which centres the card by that size.
// The text wraps at 382 px (430 less the 24 px margins on both sides) and 135 px are added for
// header, buttons and spacing. A text 100 px high would need 235 and gets the minimum of 250; one
// 200 px high gets 335.
void TFrmMensagemPergunta::Preparar(const QString& msg) {
  txtMensagem->setText(msg);
  const QFontMetrics fm(txtMensagem->font());
  const int medida = fm.boundingRect(QRect(0, 0, kLarguraCartao - 48, 50000), Qt::TextWordWrap, msg).height();
  const int altura = std::max(250, medida + kBotoes + kCabecalho + 50);
  rctMsg->setFixedSize(kLarguraCartao, altura);
}

// Starts a new generation, fits the overlay to its parent and centres the card: in a 1024 by 768
// parent, a 430 by 250 card lands at (297, 259).
void TFrmMensagemPergunta::Mostrar() {
  ++FGeracao;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  rctMsg->move((width() - rctMsg->width()) / 2, (height() - rctMsg->height()) / 2);
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  // 150 ms later the backdrop is drawn again over whatever the window drew meanwhile. A main-thread
  // timer does what a worker that sleeps and then hands the step to the main thread would do.
  QTimer::singleShot(150, this, [this, geracao = FGeracao] {
    // Only the latest message's timer acts. If a second message opens 100 ms after the first, the
    // first timer finds a newer generation and leaves, and the second redraws at 250 ms.
    if (geracao != FGeracao || !isVisible()) return;
    ++FRedesenhosFundo;
    rctBackground->update();
  });
}

// Replaces all three closures, so those of a message still open are dropped without being called.
// An empty closure is allowed: the button then simply closes the card. FIcone is set before
// MostrarIcone, which reads it to choose the picture.
void TFrmMensagemPergunta::Pergunta(const QString& msg, TProc sim, TProc nao, TProc fechar, const QString& captionSim,
                                    const QString& captionNao) {
  FFechar = std::move(fechar);
  FSim = std::move(sim);
  FNao = std::move(nao);
  FPergunta = true;
  Preparar(msg);
  FIcone = QStringLiteral("pergunta");
  MostrarIcone(svgTipoPergunta, kCorDestaque);
  btnSim->setText(captionSim + QStringLiteral(" (Enter)"));
  btnNao->setText(captionNao + QStringLiteral(" (Esc)"));
  lySimples->hide();
  lyComposto->show();
  Mostrar();
}

void TFrmMensagemPergunta::Aviso(const QString& msg, TProc fechar, const QString& caption, const QString& tipo) {
  // Cleared so that closures of an earlier question, and whatever they captured, are not kept
  // while the notice is open.
  FSim = nullptr;
  FNao = nullptr;
  FFechar = std::move(fechar);
  FPergunta = false;
  Preparar(msg);
  if (tipo == QLatin1String("informacao")) {
    FIcone = QStringLiteral("sucesso");
    MostrarIcone(svgTipoAfirmativo, QColor(0x16, 0xA3, 0x4A));
  } else if (tipo == QLatin1String("erro")) {
    FIcone = QStringLiteral("erro");
    MostrarIcone(svgTipoErro, QColor(0xDC, 0x26, 0x26));
  } else {
    // Any other kind, an unknown one included, gets the question icon.
    FIcone = QStringLiteral("pergunta");
    MostrarIcone(svgTipoPergunta, kCorDestaque);
  }
  btnFechar->setText(caption + QStringLiteral(" (Enter)"));
  lyComposto->hide();
  lySimples->show();
  Mostrar();
}

// The label passed must be one of the three in the header, since only those are shown or hidden
// here; the picture itself comes from FIcone.
void TFrmMensagemPergunta::MostrarIcone(QLabel* icone, const QColor& cor) {
  for (QLabel* l : {svgTipoPergunta, svgTipoAfirmativo, svgTipoErro}) l->setVisible(l == icone);
  icone->setPixmap(IconePixmap(FIcone, 40, cor, devicePixelRatioF()));
}

// Runs the answer first and the close closure after it, so a caller that gave both gets both
// calls. With generation 4 on entry, an answer that opens another message leaves it at 5 and the
// close is skipped. If the answer called Fechar itself, the generation is still 4, but the second
// Fechar finds the slot empty and runs nothing twice.
void TFrmMensagemPergunta::Responder(TProc& slot) {
  const unsigned geracao = FGeracao;
  if (slot) {
    TProc fn = slot;  // the closure may replace the slots by opening another message
    fn();
  }
  // A message opened by the answer owns the overlay now: the close of this one is skipped (closing
  // would hide the new question unanswered and run its close closure as if it had been answered).
  if (geracao == FGeracao) Fechar();
}

void TFrmMensagemPergunta::ActSim() {
  // A key or click arriving after the card was hidden must not run the stored answer again,
  // because FSim keeps its closure after use.
  if (!isVisible()) return;
  if (FPergunta)
    Responder(FSim);
  else
    Fechar();
}

void TFrmMensagemPergunta::ActNao() {
  // A notice has no negative answer, so Escape leaves it open.
  if (!isVisible() || !FPergunta) return;
  Responder(FNao);
}

// Hides before calling the closure: if the closure opens another message, hiding afterwards would
// take that one off the screen.
void TFrmMensagemPergunta::Fechar() {
  hide();
  if (FFechar) {
    TProc fn = std::move(FFechar);
    // Emptied before the call, so closing again does not repeat it, and a close closure stored by
    // a message opened inside fn is not wiped.
    FFechar = nullptr;
    fn();
  }
}

// Returns true when the key was meant for the card, so the caller can stop handling it. Escape on
// a notice also returns true although nothing closes, which keeps the key from acting on the
// screen beneath.
bool TFrmMensagemPergunta::Tecla(int key) {
  if (!isVisible()) return false;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    FActSim->trigger();
    return true;
  }
  if (key == Qt::Key_Escape) {
    FActNao->trigger();
    return true;
  }
  return false;
}

bool TFrmMensagemPergunta::eventFilter(QObject* o, QEvent* e) {
  if (o == btnSim && (e->type() == QEvent::Enter || e->type() == QEvent::Leave)) {
    static_cast<TBotaoOpaco*>(btnSim)->SetOpacidade(e->type() == QEvent::Enter ? 0.8 : 1.0);
    // The filter only observes: false lets the button and the layer go on handling their own
    // events.
    return false;
  }
  // A hidden overlay is left at its old size, since Mostrar fits it again before showing it.
  if (o == parentWidget() && e->type() == QEvent::Resize && isVisible()) {
    setGeometry(parentWidget()->rect());
    rctMsg->move((width() - rctMsg->width()) / 2, (height() - rctMsg->height()) / 2);
  }
  return false;
}

void TFrmMensagemPergunta::resizeEvent(QResizeEvent*) {
  rctBackground->setGeometry(rect());
  // Keeps the backdrop at the bottom of the stack, so the card stays drawn above it.
  rctBackground->lower();
}

void MyShowMessage(const QString& msg, TProc sim, TProc nao, TProc fechar, const QString& captionSim,
                   const QString& captionNao) {
  // Once the close has begun, a question from a worker finishing late must not hold the shutdown.
  if (kv::core::TransferenciasEncerradas()) return;
  TFrmBackGround* w = TFrmBackGround::Instance();
  if (w && w->Fechando()) return;
  // Without a main window or a current route there is no overlay to use, so a standard box shows
  // the text alone. In this branch none of the three closures is called and the captions are not
  // used.
  if (!w || !w->Route()) {
    QMessageBox::information(nullptr, QStringLiteral("Korvessa Local"), msg);
    return;
  }
  w->MensagemPergunta()->Pergunta(msg, std::move(sim), std::move(nao), std::move(fechar), captionSim, captionNao);
}

void MyShowMessage(const QString& msg, TProc fechar, const QString& caption, const QString& tipo) {
  // The same gates as for a question, in the same order: a message during shutdown is dropped and
  // its close closure is not called.
  if (kv::core::TransferenciasEncerradas()) return;
  TFrmBackGround* w = TFrmBackGround::Instance();
  if (w && w->Fechando()) return;
  if (!w || !w->Route()) {
    QMessageBox::information(nullptr, QStringLiteral("Korvessa Local"), msg);
    return;
  }
  w->MensagemPergunta()->Aviso(msg, std::move(fechar), caption, tipo);
}

bool ExisteMensagemPerguntaAberta() {
  TFrmBackGround* w = TFrmBackGround::Instance();
  // Evaluated left to right: the overlay is asked for only once the window is known to have one,
  // so a check before the first message gives false.
  return w && w->MensagemPerguntaExiste() && w->MensagemPergunta()->isVisible();
}

}  // namespace kv::shell
