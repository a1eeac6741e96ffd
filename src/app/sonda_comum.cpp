/*
 * Both probes poll from a timer: BalcaoLivre says whether the counter can take a scan,
 * DigitarComoLeitor queues the code on its search field, and the clock bounds and times the waits.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <ctime>

#include "app/sonda_comum.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"

namespace kv::app {

long long AgoraMonotonico() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The cast keeps the product in 64 bits: 3 s and 5 ns give 3000000005.
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

kv::sale::TFrmVendaPdv* BalcaoLivre(kv::shell::TFrmBackGround& janela) {
  if (!janela.Route() || janela.Route()->ActiveRoute() != "ROUTE/VENDAPDV") return nullptr;
  auto f = janela.Route()->ActiveFrame();
  auto* pdv = f ? dynamic_cast<kv::sale::TFrmVendaPdv*>(f->getReference()) : nullptr;
  // Null just means busy; callers try again on a later tick.
  if (!pdv || !pdv->isVisible() || janela.Aguardando()->isVisible()) return nullptr;
  QLineEdit* campo = pdv->CampoBusca();
  return campo && campo->isEnabled() && campo->hasFocus() ? pdv : nullptr;
}

void DigitarComoLeitor(QObject* campo, const QString& codigo) {
  for (QChar c : codigo) {
    // The queue owns each posted event and deletes it after delivery, so nothing is freed here.
    QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c)));
    QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c)));
  }
  // Posted last at equal priority, Return arrives after the whole code.
  QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
  QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
}

}  // namespace kv::app
