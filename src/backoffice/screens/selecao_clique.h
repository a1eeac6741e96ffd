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
#include <functional>
#include <utility>

namespace kv::backoffice {

// Focuses the field and selects its whole text after `atrasoMs`.
inline void SelecionarTudoApos(QLineEdit* campo, int atrasoMs) {
  QPointer<QLineEdit> alvo(campo);
  QTimer::singleShot(atrasoMs, campo, [alvo] {
    if (!alvo || !alvo->isEnabled()) return;
    alvo->setFocus(Qt::MouseFocusReason);
    alvo->selectAll();
  });
}

class TSelecaoAoClicar : public QObject {
 public:
  // `aoClicar`, when given, is the screen's click handler and does the selection itself.
  TSelecaoAoClicar(QLineEdit* campo, int atrasoMs, std::function<void()> aoClicar = {})
      : QObject(campo), FAtraso(atrasoMs), FAoClicar(std::move(aoClicar)) {
    campo->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      if (FAoClicar)
        FAoClicar();
      else if (auto* campo = qobject_cast<QLineEdit*>(o))
        SelecionarTudoApos(campo, FAtraso);
    }
    return false;
  }

 private:
  int FAtraso;
  std::function<void()> FAoClicar;
};

inline void SelecionarTudoAoClicar(QLineEdit* campo, int atrasoMs = 10) {
  if (campo) new TSelecaoAoClicar(campo, atrasoMs);
}

}  // namespace kv::backoffice
