// A click in a field focuses it and selects its whole text a moment later (after the click's own
// cursor placement), so that what is typed next replaces the value shown.
//
// Invariants:
// - The selection follows every click, focused or not; a field gone before the delay does nothing.
// - The filter belongs to the field: it goes with it.
#pragma once

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace kv::backoffice {

class TSelecaoAoClicar : public QObject {
 public:
  TSelecaoAoClicar(QLineEdit* campo, int atrasoMs) : QObject(campo), FAtraso(atrasoMs) { campo->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      QPointer<QLineEdit> campo(qobject_cast<QLineEdit*>(o));
      QTimer::singleShot(FAtraso, this, [campo] {
        if (!campo || !campo->isEnabled()) return;
        campo->setFocus(Qt::MouseFocusReason);
        campo->selectAll();
      });
    }
    return false;
  }

 private:
  int FAtraso;
};

inline void SelecionarTudoAoClicar(QLineEdit* campo, int atrasoMs = 10) {
  if (campo) new TSelecaoAoClicar(campo, atrasoMs);
}

}  // namespace kv::backoffice
