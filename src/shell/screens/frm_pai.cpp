#include "shell/screens/frm_pai.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/screens/util_telas.h"
#include "shell/shell_services.h"

namespace kv::shell {

namespace {
void Log(const char* tag, const char* what) {
  if (ShellServices().RegistrarExcecao)
    ShellServices().RegistrarExcecao(QString::fromLatin1(tag), QString(), QString::fromUtf8(what));
}
// The screen's scroll box: fills its screen whatever the screen's own resize handling does (it follows
// the screen's resizes through a filter, which a screen's override cannot skip).
class TScrollFundoTela : public QScrollArea {
 public:
  explicit TScrollFundoTela(QWidget* tela) : QScrollArea(tela) {
    setGeometry(tela->rect());
    tela->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
};
}  // namespace

TFrmPai::TFrmPai(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("rcFundo"));
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 10);
  vsScroll = new TScrollFundoTela(this);
  vsScroll->setObjectName(QStringLiteral("vsScroll"));
  vsScroll->setFrameShape(QFrame::NoFrame);
  vsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vsScroll->setFocusPolicy(Qt::NoFocus);
  vsScroll->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  vsScroll->viewport()->setAutoFillBackground(false);
  vsScroll->setStyleSheet(QStringLiteral("background: transparent;"));
  vsScroll->lower();
  rcFundoMargem = new QFrame(this);
  rcFundoMargem->setObjectName(QStringLiteral("rcFundoMargem"));
  // Its ground is painted by the screen (paintEvent); its 1 px line keeps the content off the edge.
  rcFundoMargem->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(rcFundoMargem);
  FConteudo = new QVBoxLayout(rcFundoMargem);
  FConteudo->setContentsMargins(24, 20, 24, 20);
  FConteudo->setSpacing(12);
}

void TFrmPai::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (vsScroll) vsScroll->setGeometry(rect());
}

void TFrmPai::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!rcFundoMargem || !rcFundoMargem->isVisible() || !isAncestorOf(rcFundoMargem)) return;
  const QRect c(rcFundoMargem->mapTo(this, QPoint(0, 0)), rcFundoMargem->size());
  QPainter p(this);
  // The rings show only around the card: inside, away from its rounded corners, the card's opaque
  // ground covers them, so a repaint lying there (a change inside the card) draws none.
  if (!event->region().subtracted(QRegion(c.adjusted(12, 2, -12, -2)).united(c.adjusted(2, 12, -2, -12))).isEmpty())
    seSombra(p, c);
  // The card's white ground and its grey line (the painter keeps to the region being repainted).
  PintarFundoCartao(p, c, 5, Qt::white, QColor(0xE5, 0xE7, 0xEB));
}

void TFrmPai::seSombra(QPainter& p, const QRect& c) {
  // Darkest next to the card, fading out 4 px away, 1 px down-right.
  PintarSombraCartao(p, QRectF(c).translated(1, 1), kSombraTela, c);
}

void TFrmPai::FocarControle(QWidget* control) {
  QWidget* active = QApplication::activeWindow();
  if (!active) return;
  if (control)
    control->setFocus(Qt::OtherFocusReason);
  else if (QWidget* f = active->focusWidget())
    f->clearFocus();
}

void ClearComboBox(QComboBox* combo) {
  if (!combo || combo->count() == 0) return;
  try {
    combo->setUpdatesEnabled(false);
    for (int i = combo->count() - 1; i >= 0; --i) {
      if (auto* obj = combo->itemData(i).value<QObject*>()) delete obj;
      combo->removeItem(i);
    }
    combo->setUpdatesEnabled(true);
  } catch (const std::exception& e) {
    combo->setUpdatesEnabled(true);
    Log("ClearComboBox", e.what());
  }
}

void ClearChildrens(QWidget* control) {
  if (!control) return;
  const auto quadroOuTexto = [](QObject* o) {
    auto* w = qobject_cast<QWidget*>(o);
    return w && (qobject_cast<QFrame*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<TFrmPai*>(w)) ? w : nullptr;
  };
  control->setUpdatesEnabled(false);
  // First the control's own children, from the last to the first.
  try {
    const auto children = control->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (QWidget* w = quadroOuTexto(*it)) {
        w->setParent(nullptr);
        delete w;
      }
  } catch (const std::exception& e) {
    Log("ClearChildrens1", e.what());
  }
  // Then what the control holds deeper down (inside its layouts' containers), from the last to the
  // first; one freed with its holder is skipped.
  try {
    QList<QPointer<QWidget>> resto;
    for (QObject* o : control->findChildren<QObject*>())
      if (QWidget* w = quadroOuTexto(o)) resto.push_back(w);
    for (auto it = resto.rbegin(); it != resto.rend(); ++it)
      if (QWidget* w = it->data()) {
        w->setParent(nullptr);
        delete w;
      }
  } catch (const std::exception& e) {
    Log("ClearChildrens2", e.what());
  }
  control->setUpdatesEnabled(true);
}

namespace {
void LimparScrollBox(QScrollArea* box, int index, const char* tag) {
  if (!box || !box->widget()) return;
  try {
    QWidget* content = box->widget();
    // The index counts every child control of the content; only a frame is freed.
    QList<QWidget*> filhos;
    for (QObject* o : content->children())
      if (auto* w = qobject_cast<QWidget*>(o)) filhos.push_back(w);
    const auto quadro = [](QWidget* w) { return qobject_cast<QFrame*>(w) || qobject_cast<TFrmPai*>(w); };
    if (index < 0) {
      for (auto it = filhos.rbegin(); it != filhos.rend(); ++it)
        if (quadro(*it)) delete *it;
    } else if (index < filhos.size() && quadro(filhos[index])) {
      delete filhos[index];
    }
  } catch (const std::exception& e) {
    Log(tag, e.what());
  }
}

}  // namespace

void ClearVertScrollBox(QScrollArea* box, int index) { LimparScrollBox(box, index, "ClearVertScrollBox"); }
void ClearHorzScrollBox(QScrollArea* box, int index) { LimparScrollBox(box, index, "ClearHorzScrollBox"); }

}  // namespace kv::shell
