#include "shell/screens/card_pai.h"

#include <QMouseEvent>

namespace kv::shell {

TfrmCardPai::TfrmCardPai(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("cardPai"));
  setMinimumHeight(64);
  setCursor(Qt::PointingHandCursor);
}

void TfrmCardPai::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && FClick) FClick();
  QFrame::mouseReleaseEvent(e);
}

}  // namespace kv::shell
