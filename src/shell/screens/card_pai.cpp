#include "shell/screens/card_pai.h"

#include <QMouseEvent>

#include <algorithm>

namespace kv::shell {

TfrmCardPai::TfrmCardPai(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("cardPai"));
  setMinimumHeight(64);
  setCursor(Qt::PointingHandCursor);
  ln1 = new QFrame(this);
  ln1->setObjectName(QStringLiteral("ln1"));
  ln1->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  ln1->setAttribute(Qt::WA_StyledBackground, true);
  // A list that names its card styles it itself: the base's line goes with the base's name.
  connect(this, &QObject::objectNameChanged, this, [this] { PosicionarLinha(); });
  PosicionarLinha();
}

void TfrmCardPai::PosicionarLinha() {
  if (!ln1) return;
  // Over the straight part of the bottom edge, clear of the rounded corners.
  const int raio = 5;
  ln1->setGeometry(raio, height() - 1, std::max(0, width() - 2 * raio), 1);
  ln1->setVisible(objectName() == QLatin1String("cardPai"));
  ln1->raise();
}

void TfrmCardPai::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  PosicionarLinha();
}

void TfrmCardPai::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && FClick) FClick();
  QFrame::mouseReleaseEvent(e);
}

}  // namespace kv::shell
