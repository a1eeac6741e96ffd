// The automatic synchronisation: the silent cycle of one company against the sandbox, and the thread
// that repeats it (pauses driven by the test).
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "sync/api_config.h"
#include <filesystem>
#include "sync/classe_sincronizacao.h"
#include "sync/classe_sincronizacao_automatica.h"
#include "sync/servico_fixture.h"
#include "sync/sincronizacao_automatica_thread.h"
#include "sync/sincronizacao_ui.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

using namespace std::chrono_literals;

// Tests cond before looking at the clock, so a condition that already holds returns true without
// sleeping, and one that never holds returns false once limite has passed.
template <class F>
bool Esperar(F cond, std::chrono::milliseconds limite = 10s) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class CicloAutomatico : public ServicoTest {};

TEST_F(CicloAutomatico, ReceivesStoresTheMarkAndShowsTheIndicatorForTheCycle) {
  Inserir("produto", {{"pro_idpk", 7}, {"pro_empresa_idpk", 1}});
  // The server reports product 7 as deleted and the same product is in the local table, so its
  // disappearance shows that the cycle fetched the deletion and applied it.
  sandbox->AddDeletions(Json::array({{{"exc_tabela", "produto"}, {"exc_chave", "7"}, {"exc_empresa_idpk", 1}}}));
  sync::TSincronizacaoServiceAutomatica ciclo;
  // Read before the cycle so that the stored mark can be bracketed. If the server clock shows
  // 10:00:00 here and 10:00:02 afterwards, the mark must lie between 09:59:15 and 09:59:17, which
  // is 45 seconds behind the clock.
  const QDateTime antes = RelogioServidor();
  // The service's city is the manual runs' business: a cycle neither sets nor clears it.
  sync::SincronizacaoService().CidadeIdpk = "4321";
  ASSERT_TRUE(ciclo.BuscarAlteracoesAutomatico("1"));
  EXPECT_EQ(sync::SincronizacaoService().CidadeIdpk, "4321");
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 7"), 0);
  EXPECT_GE(Marca(1), antes.addSecs(-45));
  EXPECT_LE(Marca(1), RelogioServidor().addSecs(-45));
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
  EXPECT_EQ(core::DM().StatusSincronizacaoAutomatica, core::stsParado);
  std::lock_guard l(mu);
  EXPECT_EQ(indicador, (std::vector<bool>{true, false}));
  EXPECT_TRUE(aguardando.empty());  // silent: no overlay
  EXPECT_TRUE(toastsServico.empty());
  // An assertion that ends the test, because marcas[0] is read next and an empty vector has no
  // such element.
  ASSERT_EQ(marcas.size(), 1u);
  EXPECT_FALSE(marcas[0].second);  // the company had no mark: the label stays empty
}

TEST_F(CicloAutomatico, FailuresKeepTheMarkAndOnlyARefusalForgetsThePassword) {
  const QDateTime velha(QDate(2026, 1, 2), QTime(3, 4, 5));
  // A mark far in the past, so that one rewritten by a failing cycle could not be mistaken for it.
  DefinirMarca(1, velha);
  sandbox->AddDeletions(Json::array({{{"exc_tabela", "produto"}, {"exc_chave", "7"}, {"exc_empresa_idpk", 1}}}));
  sync::TSincronizacaoServiceAutomatica ciclo;

  // The query for deletions is cut off. The mark must stay at velha, or the deletion still waiting
  // on the server would fall before the next cycle's starting point.
  sandbox->AddFault({{"path", "/api/v1/Exclusao/Consultar"}, {"kind", "drop"}});
  EXPECT_FALSE(ciclo.BuscarAlteracoesAutomatico("1"));
  EXPECT_EQ(Marca(1), velha);

  // Without a cached login the next cycle has to call Login/Logar, which is where the dropped
  // connection waits for it.
  kv::test::ApagarLoginsCache();
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "drop"}});
  EXPECT_FALSE(ciclo.BuscarAlteracoesAutomatico("1"));
  // A lost connection says nothing about the password, so the stored one survives. The wrong
  // password signed in below is answered by a refusal, and that outcome blanks it.
  EXPECT_EQ(core::Usuario().DadosUsuario().Senha, kSenhaOperador);

  Assinar("senha-errada");
  EXPECT_FALSE(ciclo.BuscarAlteracoesAutomatico("1"));
  EXPECT_EQ(core::Usuario().DadosUsuario().Senha, "");
  EXPECT_EQ(Marca(1), velha);
  std::lock_guard l(mu);
  EXPECT_TRUE(rotas.empty());  // the cycle never opens the re-login
  // Three cycles, each switching the indicator on and off: 3 x 2 = 6 entries, although all three
  // failed.
  EXPECT_EQ(indicador.size(), 6u);
  EXPECT_EQ(core::DM().StatusSincronizacaoAutomatica, core::stsParado);
}

// The changes came in but their mark could not be stored: logged, and the label still shows the
// new mark (the next cycle asks for the same changes again).
TEST_F(CicloAutomatico, AMarkThatCannotBeStoredIsLoggedAndStillShown) {
  const QDateTime velha(QDate(2026, 1, 2), QTime(3, 4, 5));
  DefinirMarca(1, velha);
  // The cast fails on every update of config, so the old mark has to be set before the trigger
  // exists and the trigger dropped before config can be written again.
  Exec("create trigger teste_marca_falha for config before update as begin "
       "new.data_ultima_sincronizacao = cast('não é data' as timestamp); end");
  const QDateTime antes = RelogioServidor();
  {
    sync::TSincronizacaoServiceAutomatica ciclo;
    EXPECT_FALSE(ciclo.BuscarAlteracoesAutomatico("1"));
  }
  Exec("drop trigger teste_marca_falha");
  EXPECT_EQ(Marca(1), velha);
  // Polled, so the error row may reach the table after the cycle has returned.
  EXPECT_TRUE(Esperar([&] {
    return Count("select count(*) from erro where err_conteudo containing 'BuscarAlteracoesAutomatico3'") == 1;
  }));
  std::lock_guard l(mu);
  ASSERT_EQ(marcas.size(), 1u);
  EXPECT_GE(marcas[0].first, antes.addSecs(-45));
  // True because the company already had a mark before this cycle; in the first test, with no
  // earlier mark, the same member is false.
  EXPECT_TRUE(marcas[0].second);
}

TEST_F(CicloAutomatico, LostAccessStopsSilentlyWithoutMark) {
  Inserir("empresa", {{"emp_idpk", 99}});
  // With a config row for company 99, an invalid Marca(99) means that no mark was stored, not that
  // there was no row to hold one.
  Inserir("config", {{"codigo", 2}, {"empresa_idpk", 99}});
  sync::TSincronizacaoServiceAutomatica ciclo;
  EXPECT_FALSE(ciclo.BuscarAlteracoesAutomatico("99"));
  EXPECT_FALSE(Marca(99).isValid());
  std::lock_guard l(mu);
  EXPECT_TRUE(perguntas.empty());
}

TEST_F(CicloAutomatico, SkippedWhileAManualRunHoldsTheLock) {
  sync::TSincronizacaoServiceAutomatica ciclo;
  // The other thread keeps the lock until after the cycle has returned, so the cycle's wait has to
  // be bounded or the test would hang.
  ciclo.EsperaManual = 50ms;
  std::atomic<bool> segurando{false}, soltar{false};
  std::thread manual([&] {
    // The lock is taken and the flag raised before segurando is set, so once the test sees
    // segurando both are in place.
    std::lock_guard trava(sync::TravaSincronizacao());
    core::DM().StatusSincronizacao = core::stsEmAndamento;
    segurando = true;
    while (!soltar) std::this_thread::sleep_for(2ms);
    core::DM().StatusSincronizacao = core::stsParado;
  });
  ASSERT_TRUE(Esperar([&] { return segurando.load(); }));
  EXPECT_FALSE(ciclo.BuscarAlteracoesAutomatico("1"));
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsEmAndamento);  // the manual run's flag untouched
  EXPECT_EQ(core::DM().StatusSincronizacaoAutomatica, core::stsParado);
  soltar = true;
  manual.join();
  // No login was requested: the cycle gave up before it spoke to the server.
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Login/Logar").empty());
  std::lock_guard l(mu);
  EXPECT_TRUE(indicador.empty());
}

// ---- the thread ----

// A pause the test releases one step at a time.
struct Pausas {
  std::mutex m;
  std::condition_variable cv;
  // Pause number n ends once liberadas reaches n. A release given before its pause begins is not
  // lost, because the counts are compared rather than a signal awaited. Both are guarded by m.
  int liberadas = 0, pedidas = 0;
  // Not owned. Criar sets it before the thread starts, since the pause dereferences it.
  sync::TSincronizacaoAutomaticaThread* t = nullptr;
  // Runs on the automatic thread in place of the timed pause and ignores the length asked for. It
  // announces the pause, then blocks until it is released or the thread is terminated, and returns
  // true in the second case.
  bool operator()(std::chrono::milliseconds) {
    std::unique_lock l(m);
    ++pedidas;
    cv.notify_all();
    cv.wait(l, [&] { return liberadas >= pedidas || t->Terminated(); });
    return t->Terminated();
  }
  void Liberar() {
    std::lock_guard l(m);
    ++liberadas;
    cv.notify_all();
  }
  // Once pause n has begun, the work before it is over, so the cycle count can be read without
  // racing the thread. The wait ends after 10 seconds, leaving the assertions that follow to show
  // the failure.
  void AguardarPausa(int n) {
    std::unique_lock l(m);
    cv.wait_for(l, 10s, [&] { return pedidas >= n; });
  }
};

class ThreadAutomatica : public ServicoTest {
 protected:
  sync::TFotografiaSincronizacao foto{"ROUTE/VENDAPDV", true, "1"};
  // Guards foto and empresas, which the test and the automatic thread both use.
  std::mutex fotoMu;
  std::vector<std::string> empresas;
  // Returns the thread wired but not started. It keeps a reference to p, so p must outlive it; the
  // tests declare p first, which destroys it last.
  std::unique_ptr<sync::TSincronizacaoAutomaticaThread> Criar(Pausas& p) {
    auto t = std::make_unique<sync::TSincronizacaoAutomaticaThread>(60000, [this] {
      std::lock_guard l(fotoMu);
      return foto;
    });
    p.t = t.get();
    // Wrapped in a lambda because Pausas holds a mutex and cannot be copied into the callback.
    t->SetPausa([&p](std::chrono::milliseconds i) { return p(i); });
    t->SetCiclo([this](const std::string& e) {
      std::lock_guard l(fotoMu);
      empresas.push_back(e);
    });
    return t;
  }
};

TEST_F(ThreadAutomatica, OneCycleAtStartThenOnePerInterval) {
  Pausas p;
  auto t = Criar(p);
  t->Start();
  p.AguardarPausa(1);
  EXPECT_EQ(t->CiclosExecutados(), 1);
  p.Liberar();
  p.AguardarPausa(2);
  EXPECT_EQ(t->CiclosExecutados(), 2);
  {
    std::lock_guard l(fotoMu);
    EXPECT_EQ(empresas, (std::vector<std::string>{"1", "1"}));
  }
  // Terminate during a pause: no further cycle.
  t->Terminate();
  // The release wakes the waiting pause, which then returns true because Terminated() already
  // holds.
  p.Liberar();
  t->WaitFor();
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(t->CiclosExecutados(), 2);
}

TEST_F(ThreadAutomatica, SkippedOnGatedScreensWithoutPermissionAndWithoutCompany) {
  const std::vector<std::string> bloqueadas = {
      "ROUTE/VENDAPAGAMENTO", "ROUTE/VENDAFINALIZADA", "ROUTE/PEDIDOS", "ROUTE/RECEBERCONTA",
      "ROUTE/CONTARECEBERFINALIZADA", "ROUTE/DEVOLUCAOCADASTRO", "ROUTE/SIGNIN", "ROUTE/AUTENTICAR",
      "ROUTE/CONTROLEUSUARIO", "ROUTE/SPLASH", "ROUTE/SINCRONIZAR_RECEBIMENTO", "ROUTE/HOME"};
  std::vector<sync::TFotografiaSincronizacao> casos;
  for (const auto& r : bloqueadas) casos.push_back({r, true, "1"});
  casos.push_back({"ROUTE/VENDAPDV", false, "1"});
  casos.push_back({"ROUTE/VENDAPDV", true, ""});
  for (const auto& c : casos) {
    // Fresh counters for each case, since a new thread starts again at pause 1.
    Pausas p;
    {
      std::lock_guard l(fotoMu);
      foto = c;
    }
    auto t = Criar(p);
    t->Start();
    p.AguardarPausa(1);
    // The thread pauses even when the gate is shut, so pause 1 is reached with no cycle run.
    EXPECT_EQ(t->CiclosExecutados(), 0) << c.rotaAtual << c.permitirSincronizacaoAutomatica << c.empresaIdpk;
    // The first cycle after the gate opens runs.
    {
      std::lock_guard l(fotoMu);
      foto = {"ROUTE/VENDAPDV", true, "1"};
    }
    p.Liberar();
    p.AguardarPausa(2);
    EXPECT_EQ(t->CiclosExecutados(), 1) << c.rotaAtual;
    t->Terminate();
    p.Liberar();
    t->WaitFor();
  }
  EXPECT_FALSE(sync::RotaBloqueiaSincronizacao("ROUTE/ERROS"));
  // The comparison is case-sensitive: ROUTE/HOME blocks the cycle, route/home does not.
  EXPECT_FALSE(sync::RotaBloqueiaSincronizacao("route/home"));
}

TEST_F(ThreadAutomatica, TerminateDuringACycleLetsItFinishAndEndsWithoutPause) {
  std::atomic<bool> emCiclo{false}, soltar{false};
  std::atomic<int> pausas{0};
  sync::TSincronizacaoAutomaticaThread t(60000, [] { return sync::TFotografiaSincronizacao{"", true, "1"}; });
  t.SetCiclo([&](const std::string&) {
    emCiclo = true;
    while (!soltar) std::this_thread::sleep_for(2ms);
  });
  // Would end the thread if it were called; the count shows that it never was.
  t.SetPausa([&](std::chrono::milliseconds) { return ++pausas, true; });
  t.Start();
  ASSERT_TRUE(Esperar([&] { return emCiclo.load(); }));
  t.Terminate();
  EXPECT_FALSE(t.Finished());
  soltar = true;
  t.WaitFor();
  EXPECT_EQ(t.CiclosExecutados(), 1);
  EXPECT_EQ(pausas, 0);
}

TEST_F(ThreadAutomatica, ARealPauseEndsAtOnceOnTerminate) {
  sync::TSincronizacaoAutomaticaThread t(3600000, [] { return sync::TFotografiaSincronizacao{}; });
  t.Start();
  // Gives the thread time to reach its one-hour pause. Ending within 2 seconds then shows that
  // Terminate wakes it.
  std::this_thread::sleep_for(20ms);
  const auto inicio = std::chrono::steady_clock::now();
  t.Terminate();
  t.WaitFor();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
}

TEST_F(ThreadAutomatica, ACycleErrorIsLoggedAndTheThreadGoesOn) {
  Pausas p;
  auto t = Criar(p);
  t->SetCiclo([](const std::string&) { throw std::runtime_error("falha no ciclo"); });
  t->Start();
  p.AguardarPausa(1);
  p.Liberar();
  p.AguardarPausa(2);
  // A cycle that throws still counts, and the pause after it still comes.
  EXPECT_EQ(t->CiclosExecutados(), 2);
  t->Terminate();
  p.Liberar();
  t->WaitFor();
  EXPECT_TRUE(Esperar([&] {
    return Count("select count(*) from erro where err_conteudo containing 'TSincronizacaoAutomaticaThread.Execute2'") >= 2;
  }));
}

// A negative or huge setting wraps round in 32 bits as the interval always has, never clamping to a
// 0 ms pause that would run the cycles back to back against the server.
TEST(IntervaloAutomatico, WholeMinutesWithTwoForAnythingElseIn32UnsignedBits) {
  // "-1" gives -60000, which is 4294967296 - 60000 = 4294907296 in 32 unsigned bits. 71583 x 60000
  // = 4294980000 passes 2^32 by 12704. The eleven-digit value is not taken as a number of minutes
  // and falls back to two, as "1,5" does, while blanks around a number are accepted.
  const std::vector<std::pair<std::string, uint32_t>> casos = {
      {"2", 120000},        {"5", 300000},          {"0", 0},           {"abc", 120000},
      {"", 120000},         {"1,5", 120000},        {" 3 ", 180000},    {"-1", 4294907296u},
      {"71583", 12704},     {"99999999999", 120000}};
  for (const auto& [v, ms] : casos) EXPECT_EQ(sync::IntervaloSincronizacaoAutomatica(v), ms) << v;
}

}  // namespace
}  // namespace kv::test
