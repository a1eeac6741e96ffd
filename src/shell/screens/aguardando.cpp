/*
 * Covers a parent widget with one of two wait panels and paints the veil behind them.
 * ExibirAguardando picks the panel, fits the overlay to the parent and starts that panel's
 * indicator; an event filter on the parent then keeps the size in step until another parent takes
 * over. FListagem records the mode, and the getters and the painting read it. The cancel offer
 * runs beside this with its own timer and callback, so FecharAguardando leaves it pending and
 * RetirarCancelar ends it.
 */
#include "shell/screens/aguardando.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::shell {

TSpinner::TSpinner(QWidget* parent, int size) : QWidget(parent) {
  setFixedSize(size, size);
  FTimer.setInterval(16);
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
    // 6 degrees per 16 ms tick takes 60 ticks, so a full turn lasts about one second; the modulo
    // keeps the angle in 0..354.
    FAngle = (FAngle + 6) % 360;
    update();
  });
}

void TSpinner::setRunning(bool on) {
  setVisible(on);
  if (on)
    FTimer.start();
  else
    FTimer.stop();
}

void TSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the size but is at least 4 px: size 56 gives 5, size 40 gives 4. The
  // inset below keeps the stroke, centred on its outline, from being clipped.
  const int pen = std::max(4, width() / 10);
  const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  p.setPen(QPen(QColor(0xE5, 0xE7, 0xEB), pen));
  p.drawEllipse(r);
  p.setPen(QPen(kCorDestaque, pen, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start makes
  // the 100-degree arc turn clockwise.
  p.drawArc(r, -FAngle * 16, 100 * 16);
}

TFrmAguardando::TFrmAguardando(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmAguardando"));
  auto* grid = new QGridLayout(this);

  rcFundoSincronizacao = new QFrame(this);
  rcFundoSincronizacao->setObjectName(QStringLiteral("rcFundoSincronizacao"));
  rcFundoSincronizacao->setFixedWidth(320);
  rcFundoSincronizacao->setMinimumHeight(220);
  // Its shadow is painted by the overlay (paintEvent): a graphics effect on the card would render the
  // whole card again, with its layout and texts, at each frame of the turning indicator.
  auto* v = new QVBoxLayout(rcFundoSincronizacao);
  v->setContentsMargins(20, 24, 20, 16);
  lyLoading = new TSpinner(rcFundoSincronizacao, 56);
  txtMensagem = new QLabel(QStringLiteral("Aguarde..."), rcFundoSincronizacao);
  txtMensagem->setObjectName(QStringLiteral("txtMensagemAguardando"));
  txtMensagem->setAlignment(Qt::AlignCenter);
  txtMensagem->setWordWrap(true);
  auto* aviso = new QLabel(QStringLiteral("(Não feche o Korvessa)"), rcFundoSincronizacao);
  aviso->setObjectName(QStringLiteral("txtNaoFeche"));
  aviso->setAlignment(Qt::AlignCenter);
  v->addWidget(lyLoading, 0, Qt::AlignHCenter);
  v->addWidget(txtMensagem, 1);
  v->addWidget(aviso);
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), rcFundoSincronizacao);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  btnCancelar->setMinimumHeight(44);
  btnCancelar->setCursor(Qt::PointingHandCursor);
  btnCancelar->hide();
  v->addSpacing(8);
  v->addWidget(btnCancelar);
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
  FTimerCancelar.setSingleShot(true);
  connect(&FTimerCancelar, &QTimer::timeout, this, [this] {
    // The callback may be empty or already used when the delay ends; the button then stays hidden.
    if (FAoCancelar) btnCancelar->show();
  });
  grid->addWidget(rcFundoSincronizacao, 0, 0, Qt::AlignCenter);

  lyFundoCarregamento = new QWidget(this);
  lyFundoCarregamento->setFixedSize(300, 120);
  auto* v2 = new QVBoxLayout(lyFundoCarregamento);
  lyLoading2 = new TSpinner(lyFundoCarregamento, 40);
  txtMensagemCarregamento = new QLabel(QStringLiteral("Aguarde..."), lyFundoCarregamento);
  txtMensagemCarregamento->setObjectName(QStringLiteral("txtMensagemCarregamento"));
  txtMensagemCarregamento->setAlignment(Qt::AlignCenter);
  txtMensagemCarregamento->setWordWrap(true);
  v2->addWidget(lyLoading2, 0, Qt::AlignHCenter);
  v2->addWidget(txtMensagemCarregamento);
  // Both panels share grid cell 0,0, so ExibirAguardando must hide one whenever it shows the
  // other.
  grid->addWidget(lyFundoCarregamento, 0, 0, Qt::AlignCenter);
  hide();
}

QString TFrmAguardando::Mensagem() const { return FListagem ? txtMensagemCarregamento->text() : txtMensagem->text(); }
bool TFrmAguardando::Animando() const { return FListagem ? lyLoading2->running() : lyLoading->running(); }

void TFrmAguardando::ExibirAguardando(const QString& msg, QWidget* parent, bool listagem, bool exibirLoading) {
  // A null parent keeps the current one. On a change the filter leaves the old parent first, or
  // its resizes would still reach this overlay. Installing the filter again on the same parent
  // does not double it.
  if (parent && parentWidget() != parent) {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    setParent(parent);
    parent->installEventFilter(this);
  } else if (parentWidget()) {
    parentWidget()->installEventFilter(this);
  }
  FListagem = listagem;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  if (listagem) {
    txtMensagemCarregamento->setText(msg);
    rcFundoSincronizacao->hide();
    lyLoading->setRunning(false);
    lyFundoCarregamento->show();
    lyLoading2->setRunning(exibirLoading);
  } else {
    txtMensagem->setText(msg);
    lyFundoCarregamento->hide();
    lyLoading2->setRunning(false);
    rcFundoSincronizacao->show();
    lyLoading->setRunning(exibirLoading);
  }
  FExibindoAguardando = true;
  // Needed even when the overlay was already visible, because setParent hides a widget.
  show();
  raise();
  update();
}

void TFrmAguardando::Desenhar() {
  if (!isVisible()) return;
  // Layout requests normally wait for the event loop; activating the layouts here gives the new
  // text its place before repaint, which paints synchronously.
  if (layout()) layout()->activate();
  for (QLayout* l : findChildren<QLayout*>()) l->activate();
  repaint();
}

void TFrmAguardando::FecharAguardando() {
  FExibindoAguardando = false;
  lyLoading->setRunning(false);
  lyLoading2->setRunning(false);
  hide();
}

void TFrmAguardando::OferecerCancelar(std::function<void()> aoCancelar, int aposMs) {
  FAoCancelar = std::move(aoCancelar);
  // Cancelar leaves the button disabled, so a new offer must enable it again. A second offer
  // replaces the callback and restarts the delay; a negative delay counts as 0.
  btnCancelar->setEnabled(true);
  btnCancelar->hide();
  FTimerCancelar.start(std::max(0, aposMs));
}

void TFrmAguardando::RetirarCancelar() {
  FTimerCancelar.stop();
  FAoCancelar = nullptr;
  btnCancelar->hide();
}

// Tests the button's own hidden flag, not isVisible, so the answer stays true while the overlay or
// the card around the button is hidden.
bool TFrmAguardando::CancelarVisivel() const { return !btnCancelar->isHidden(); }

void TFrmAguardando::Cancelar() {
  if (!FAoCancelar) return;
  // The callback is moved out and the member cleared before the call, so a repeated tap finds
  // nothing to run, and the routine may itself call RetirarCancelar or OferecerCancelar without
  // destroying the function being executed.
  auto f = std::move(FAoCancelar);
  FAoCancelar = nullptr;
  btnCancelar->setEnabled(false);
  txtMensagem->setText(QStringLiteral("Cancelando..."));
  f();
}

bool TFrmAguardando::eventFilter(QObject* o, QEvent* e) {
  if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // False lets the parent still handle its own event.
  return false;
}

void TFrmAguardando::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  PreencherTranslucido(p, rect(), FListagem ? QColor(255, 255, 255, 0xA0) : QColor(0, 0, 0, 0xA0));
  // Only where the shadow shows: not for the turning indicator's frames, drawn inside the card.
  const QRect card = rcFundoSincronizacao->geometry();
  // The outer margin reaches 14 px below but 12 px elsewhere because the shadow sits 2 px lower.
  // An update wholly within the card shrunk by 14 px, such as the indicator's, skips the shadow.
  if (FListagem || !rcFundoSincronizacao->isVisible() || !e->rect().intersects(card.adjusted(-12, -12, 12, 14)) ||
      card.adjusted(14, 14, -14, -14).contains(e->rect()))
    return;
  // A soft shadow under the card, a little lower than it.
  PintarSombraCartao(p, QRectF(card).translated(0, 2), kSombraAguardando);
}

}  // namespace kv::shell
