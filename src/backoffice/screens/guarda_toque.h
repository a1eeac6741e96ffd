// The double-tap guard of a box: once changed it ignores touches, keys and the wheel for a moment,
// so that a second touch cannot change it again before the first change was taken. A button's guard
// refuses the second tap instead (`ComponentClick`); a box's change has already happened when the
// guard hears of it.
//
// Invariants:
// - The box is never disabled by the guard: its focus and its enabled state stay the screen's.
// - The pause ends by itself after `ms`; a box gone meanwhile takes its guard with it.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace kv::backoffice {

class TGuardaToque : public QObject {
 public:
  TGuardaToque(QWidget* controle, int ms) : QObject(controle) {
    setObjectName(QStringLiteral("kvGuardaToque"));
    controle->installEventFilter(this);
    QTimer::singleShot(ms, this, [this] { deleteLater(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        // Tab still leaves the box: only changing it waits.
        const int k = static_cast<QKeyEvent*>(e)->key();
        return k != Qt::Key_Tab && k != Qt::Key_Backtab;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }
};

// Starts the pause unless one is running.
inline void DesligarPorUmInstante(QWidget* controle, int ms = 100) {
  if (!controle || controle->findChild<QObject*>(QStringLiteral("kvGuardaToque"), Qt::FindDirectChildrenOnly)) return;
  new TGuardaToque(controle, ms);
}

}  // namespace kv::backoffice
