#include "app/sonda_inicio.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <ctime>

#include "core/resource_thread.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"

namespace kv::app {

namespace {

long long AgoraMonotonico() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

kv::sale::TFrmVendaPdv* BalcaoLivre(kv::shell::TFrmBackGround& janela) {
  if (!janela.Route() || janela.Route()->ActiveRoute() != "ROUTE/VENDAPDV") return nullptr;
  auto f = janela.Route()->ActiveFrame();
  auto* pdv = f ? dynamic_cast<kv::sale::TFrmVendaPdv*>(f->getReference()) : nullptr;
  if (!pdv || !pdv->isVisible() || janela.Aguardando()->isVisible()) return nullptr;
  QLineEdit* campo = pdv->CampoBusca();
  return campo && campo->isEnabled() && campo->hasFocus() ? pdv : nullptr;
}

}  // namespace

bool LigarSondaInicio(kv::shell::TFrmBackGround& janela) {
  const QString codigo = qEnvironmentVariable("KORVESSA_SONDA_INICIO").trimmed();
  if (codigo.isEmpty()) return false;
  // Looked at every few milliseconds: the probe's own wait adds at most that to the figure.
  auto* relogio = new QTimer(&janela);
  relogio->setInterval(2);
  auto lido = std::make_shared<bool>(false);
  const long long limite = AgoraMonotonico() + 300LL * 1000000000LL;
  QObject::connect(relogio, &QTimer::timeout, &janela, [&janela, relogio, codigo, lido, limite] {
    if (AgoraMonotonico() > limite) {  // never reached the counter: the caller is told so
      relogio->stop();
      std::printf("sonda-inicio -1\n");
      std::fflush(stdout);
      janela.DestruirComponentesEFechar();
      return;
    }
    kv::sale::TFrmVendaPdv* pdv = BalcaoLivre(janela);
    if (!pdv) return;
    if (!*lido) {
      if (!pdv->Cards().empty()) return;  // a sale left open: not a first scan
      *lido = true;
      QLineEdit* campo = pdv->CampoBusca();
      for (QChar c : codigo) {
        QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c)));
      }
      QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
      QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
      return;
    }
    if (pdv->Cards().empty()) return;
    relogio->stop();
    std::printf("sonda-inicio %lld\n", AgoraMonotonico());
    std::fflush(stdout);
    janela.DestruirComponentesEFechar();
  });
  relogio->start();
  return true;
}

}  // namespace kv::app
