// What the charge screens' tests share: waiting on the event loop, and a notifier that keeps what
// the screens said and logged.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <functional>

#include "sale/notificador.h"

namespace kv::payment::test {

inline bool Aguardar(const std::function<bool()>& ok, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!ok()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

class Notas : public sale::INotificador {
 public:
  void ExibirMensagemAviso(const QString& texto, const QString&, const QString&, int) override { avisos << texto; }
  void RegistrarExcecao(const std::exception& e, const QString& f, const QString&) override {
    erros << f + ": " + QString::fromUtf8(e.what());
  }
  void RegistrarExcecaoComObjeto(const std::exception& e, const QString& f, const QString& u,
                                 const std::string& objeto) override {
    RegistrarExcecao(e, f, u);
    objetos << QString::fromStdString(objeto);
  }
  QStringList avisos, erros, objetos;
};

}  // namespace kv::payment::test
