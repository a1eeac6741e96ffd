// A finger on a touch screen, offscreen: a touch press and release on a widget, which the widget (not
// taking touch events itself) receives as the mouse events Qt makes of them.
#pragma once

#include <QPointingDevice>
#include <QTest>
#include <QWidget>

namespace kv::test {

inline QPointingDevice* TelaDeToque() {
  static QPointingDevice* d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

// Taps `w` at `p` (its centre by default).
inline void Tocar(QWidget* w, QPoint p = {}) {
  if (p.isNull()) p = w->rect().center();
  QWidget* janela = w->window();
  const QPoint naJanela = w->mapTo(janela, p);
  QTest::touchEvent(janela, TelaDeToque()).press(0, naJanela, janela);
  QTest::touchEvent(janela, TelaDeToque()).release(0, naJanela, janela);
  QCoreApplication::processEvents();
}

}  // namespace kv::test
