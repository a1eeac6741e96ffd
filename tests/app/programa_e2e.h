// The whole program put together as the executable does it, on an empty data folder, against a
// sandbox server process that serves the sample shop and the update repository: the fixture of the
// end-to-end tests, with the operator's road to the counter and the synchronisation button.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/composicao.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/login_widgets.h"
#include "shell/screens/frm_splash.h"
#include "shell/screens/programa.h"
#include "shell/shell_services.h"
#include "support/test_env.h"
#include "support/zip_util.h"
#include "sync/sandbox_fixture.h"
#include "sync/screens/frame_sincronizar_geral.h"
#include "sync/sincronizacao_automatica_thread.h"
#include "sync/sincronizacao_global.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/screens/mensagem_aviso.h"

template <typename F>
bool WaitFor(F cond, int ms) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}

inline long long Contar(const std::string& sql) {
  kv::db::Query q(kv::core::DM().conexaoLeitura);
  q.Open(sql);
  return q.FieldByName("n").AsLargeInt();
}

// The update repository as the maker publishes it (this version, the schema package) and the image store.
inline void PublicarRepositorio(kv::test::SandboxProcess& sandbox) {
  const std::string tmp = kv::test::NewTempDir("repo");
  const std::string versao = std::string("{\"versao\": \"") + KV_VERSION + "\", \"versao_minima\": \"0\"}";
  ASSERT_EQ(sandbox.Request("PUT", "/korvessaLocal/versao.json", versao).first, 200);
  kv::test::WriteZip(tmp + "/s.zip", {{"Schemas/NFe/leiaute.txt", "schemas"}});
  ASSERT_EQ(sandbox.Request("PUT", "/korvessaLocal/Schemas.zip", kv::test::ReadAll(tmp + "/s.zip")).first, 200);
  // The image store holds the program's icon set.
  int icones = 0;
  for (const QString& f : QDir(QStringLiteral(":/icons")).entryList(QDir::Files)) {
    QFile arq(QStringLiteral(":/icons/") + f);
    ASSERT_TRUE(arq.open(QIODevice::ReadOnly));
    ASSERT_EQ(sandbox.Request("PUT", "/svg/" + f.toStdString(), arq.readAll().toStdString()).first, 200);
    ++icones;
  }
  ASSERT_GT(icones, 0);
}

class PrimeiroUso : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox = std::make_unique<kv::test::SandboxProcess>("", argumentosSandbox);
    PublicarRepositorio(*sandbox);
    if (HasFatalFailure()) return;
    // The program reads its addresses from the environment, as run.sh sets them.
    setenv("KORVESSA_API_URL", sandbox->BaseUrl().c_str(), 1);
    setenv("KORVESSA_REPO_URL", sandbox->BaseUrl().c_str(), 1);
    setenv("KORVESSA_PROBE_URL", (sandbox->BaseUrl() + "/api/v1/Interno/Test").c_str(), 1);
    setenv("KV_SVG_BASE_URL", (sandbox->BaseUrl() + "/svg/").c_str(), 1);
    home = QString::fromStdString(kv::core::PegarDiretorioAplicacao());
    // An empty data folder, as run.sh makes it.
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir(home).isEmpty()) << home.toStdString();
    kv::shell::TFrmSplash::EsperaEntradaMs = 0;
    kv::shell::TFrmSplash::EsperaInicialMs = 0;
    kv::shell::AplicarEstiloPrograma(*qApp);

    kv::app::PrepararPrograma();
    kv::core::DM().DataModuleCreate();
    ASSERT_TRUE(kv::core::DM().ErroConexao().empty()) << kv::core::DM().ErroConexao();
    janela = std::make_unique<kv::shell::TFrmBackGround>();
    kv::app::LigarPrograma(*janela);
    janela->resize(1366, 768);
    janela->show();
  }
  void TearDown() override { FecharPrograma(); }

  // The program closed as its exit closes it: the window, the work still running, the synchronisation
  // engine and the database.
  void FecharPrograma() {
    if (janela) janela->DestruirComponentesEFechar();
    janela.reset();
    kv::core::TMyThread::Aguardar(20000);
    kv::sync::LiberarSincronizacao();
    kv::core::DM().DataModuleDestroy();
  }

  std::string Rota() const { return janela->Route() ? janela->Route()->ActiveRoute() : std::string(); }
  kv::shell::IRouteFrame* Tela(const char* r) const {
    auto f = janela->Route()->ActiveFrame();
    return f && f->getRoute() == r ? f->getReference() : nullptr;
  }
  QString Mensagem() const {
    return janela->Aguardando()->isVisible() ? janela->Aguardando()->Mensagem() : QString();
  }

  template <typename T>
  T* Aberta(const char* rota, int ms = 10000) {
    T* t = nullptr;
    WaitFor([&] { return Rota() == rota && (t = dynamic_cast<T*>(Tela(rota))) && t->isVisible(); }, ms);
    return t;
  }
  std::string Aviso() const { return janela->MensagemAviso()->Mensagem().toStdString(); }

  // From sign-in to the items of `barras` sold at the counter in the first payment form, on a register
  // opened now, the line `removida` (1-based; 0: none) removed again before paying, and back at a quiet
  // counter: the sale's id, as the sale screen had it, in `venda`.
  void VenderNoBalcao(std::string& venda, std::initializer_list<const char*> barras = {"7891000000083"},
                    int removida = 0) {
    auto* pdv = NoBalcao();
    ASSERT_NE(pdv, nullptr) << Rota();
    ASSERT_TRUE(kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime()));
    for (const char* codigo : barras) {
      const size_t antes = pdv->Cards().size();
      QTest::keyClicks(pdv->CampoBusca(), codigo);
      QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
      ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == antes + 1; }, 10000)) << codigo;
    }
    if (removida > 0) pdv->RemoverItemVenda(removida);
    QTest::mouseClick(pdv->BotaoPagamento(), Qt::LeftButton);
    auto* pagamento = Aberta<kv::sale::TFrmVendaPagamento>("ROUTE/VENDAPAGAMENTO");
    ASSERT_NE(pagamento, nullptr) << Rota();
    QTest::mouseClick(pagamento->CardForma(1), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return pagamento->BotaoFinalizar()->isVisible(); }, 5000)) << Aviso();
    QTest::mouseClick(pagamento->BotaoFinalizar(), Qt::LeftButton);
    auto* vendida = Aberta<kv::sale::TFrmVendaFinalizada>("ROUTE/VENDAFINALIZADA");
    ASSERT_NE(vendida, nullptr) << Rota() << " / " << Aviso();
    venda = kv::sale::VendaDoPrograma().VendaIdpk.toStdString();
    QTest::mouseClick(vendida->BotaoProximaVenda(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV" && Ocioso(); }, 30000)) << Rota();
  }

  // Welcome, sign-in with the sample operator, up to the first synchronisation screen.
  kv::sync::TFrmSincronizacaoGeral* Entrar() {
    if (!WaitFor([&] { return Rota() == "ROUTE/HOME"; }, 30000)) return nullptr;
    QTest::mouseClick(dynamic_cast<kv::shell::TFrmInicial*>(Tela("ROUTE/HOME"))->btnIniciar, Qt::LeftButton);
    if (!WaitFor([&] { return Rota() == "ROUTE/SIGNIN"; }, 5000)) return nullptr;
    auto* login = dynamic_cast<kv::shell::TFrmLogin*>(Tela("ROUTE/SIGNIN"));
    QTest::keyClicks(login->edtEmail, "operador@mercadoexemplo.com.br");
    QTest::keyClicks(login->edtSenha, "operador123");
    QTest::keyClick(login->edtSenha, Qt::Key_Return);
    if (!WaitFor([&] { return Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO"; }, 15000)) return nullptr;
    return dynamic_cast<kv::sync::TFrmSincronizacaoGeral*>(Tela("ROUTE/SINCRONIZAR_RECEBIMENTO"));
  }
  // Signed in and the first synchronisation received: the counter, with the start-up work done; null
  // when it was not reached.
  kv::sale::TFrmVendaPdv* NoBalcao() {
    auto* sinc = Entrar();
    if (!sinc) return nullptr;
    QTest::mouseClick(sinc->btnReceber, Qt::LeftButton);
    if (!WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; }, 120000)) return nullptr;
    // The automatic synchronisation starts with the counter and runs its first cycle at once, a moment
    // later: the counter is quiet only once that cycle has begun and ended.
    WaitFor([&] {
      auto* automatica = kv::sync::ThreadSincronizacaoAutomatica();
      return automatica && automatica->CiclosExecutados() > 0;
    }, 15000);
    if (!WaitFor([&] { return Ocioso(); }, 30000)) return nullptr;
    QTest::qWait(200);
    if (!WaitFor([&] { return Ocioso(); }, 30000)) return nullptr;
    return dynamic_cast<kv::sale::TFrmVendaPdv*>(Tela("ROUTE/VENDAPDV"));
  }
  // The start-up work done: no worker running, no wait overlay, no synchronisation cycle going on.
  bool Ocioso() const {
    return kv::core::TMyThread::EmAndamento() == 0 && !janela->Aguardando()->isVisible() &&
           !(kv::shell::ShellServices().SincronizacaoEmAndamento && kv::shell::ShellServices().SincronizacaoEmAndamento());
  }

  // The synchronisation button until `feito` holds: pressed again when a cycle that started on its
  // own refused it, or took the lock first so that the manual run ended without doing anything.
  // `ateOFim` false: true as soon as `feito` holds, the run still going (a send the server never answers).
  bool Sincronizar(const std::function<bool()>& feito, bool ateOFim = true) {
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
      if (!WaitFor([&] { return Ocioso(); }, 20000)) return false;
      janela->btnSincronizarClick();
      WaitFor([&] { return feito() || Ocioso(); }, 20000);
      // The server may hold the rows before the run has written its answers: the run ends first.
      if (feito()) return !ateOFim || WaitFor([&] { return Ocioso(); }, 20000);
    }
    return false;
  }

  std::string argumentosSandbox;  // further arguments of the sandbox, set before SetUp
  std::unique_ptr<kv::test::SandboxProcess> sandbox;
  std::unique_ptr<kv::shell::TFrmBackGround> janela;
  QString home;
};
