/*
 * Loops on a worker thread: fetch a snapshot through the main thread, decide whether a cycle may
 * run, run it, then pause on a condition variable. One flag asks the loop to stop and another,
 * raised as its last act, tells WaitFor that it has. The free functions keep the single instance
 * behind g_mutex; the snapshot source must be set before the start, which takes its own copy.
 */
#include "sync/sincronizacao_automatica_thread.h"

#include <QCoreApplication>

#include <array>

#include "core/classe_parametros.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_thread.h"
#include "sync/classe_sincronizacao_automatica.h"

namespace kv::sync {

namespace {

const std::array<const char*, 12> kRotasBloqueadas = {
    "ROUTE/VENDAPAGAMENTO", "ROUTE/VENDAFINALIZADA",   "ROUTE/PEDIDOS",   "ROUTE/RECEBERCONTA",
    "ROUTE/CONTARECEBERFINALIZADA", "ROUTE/DEVOLUCAOCADASTRO", "ROUTE/SIGNIN", "ROUTE/AUTENTICAR",
    "ROUTE/CONTROLEUSUARIO", "ROUTE/SPLASH", "ROUTE/SINCRONIZAR_RECEBIMENTO", "ROUTE/HOME",
};

std::mutex g_mutex;
std::unique_ptr<TSincronizacaoAutomaticaThread> g_thread;
TSincronizacaoAutomaticaThread::TFotografar g_fotografar;

}  // namespace

bool RotaBloqueiaSincronizacao(const std::string& rota) {
  // The match is exact, case included, so an empty route blocks nothing.
  for (const char* r : kRotasBloqueadas)
    if (rota == r) return true;
  return false;
}

uint32_t IntervaloSincronizacaoAutomatica(const std::string& valor) { return core::IntervaloSincronizacaoAutomaticaMs(valor); }

TSincronizacaoAutomaticaThread::TSincronizacaoAutomaticaThread(uint32_t intervaloMs, TFotografar fotografar)
    : FIntervalo(intervaloMs), FFotografar(std::move(fotografar)) {
  // The service is normally handed over by the start (UsarServico); a thread made without one makes
  // it on its first cycle.
  FCiclo = [this](const std::string& empresa) {
    if (!FSincronizacaoServiceAutomatica) FSincronizacaoServiceAutomatica = std::make_unique<TSincronizacaoServiceAutomatica>();
    FSincronizacaoServiceAutomatica->BuscarAlteracoesAutomatico(empresa);
  };
  FPausa = [this](std::chrono::milliseconds i) { return PausaPadrao(i); };
  core::DM().StatusSincronizacaoAutomatica = core::stsParado;
}

TSincronizacaoAutomaticaThread::~TSincronizacaoAutomaticaThread() {
  // After WaitFor the thread is already joined and nothing is left to wait for. Without it, this
  // plain join serves no main-thread steps.
  Terminate();
  if (FThread.joinable()) FThread.join();
}

void TSincronizacaoAutomaticaThread::UsarServico(std::unique_ptr<TSincronizacaoServiceAutomatica> servico) {
  FSincronizacaoServiceAutomatica = std::move(servico);
}

void TSincronizacaoAutomaticaThread::Start() {
  // A second call must do nothing: assigning over a joinable std::thread ends the program.
  if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TSincronizacaoAutomaticaThread::Terminate() {
  {
    // Set under the mutex so that the wake-up cannot fall between the pause's test of the flag and
    // its sleep.
    std::lock_guard lock(FMutex);
    FTerminado = true;
  }
  FParaThread.notify_all();
}

bool TSincronizacaoAutomaticaThread::PausaPadrao(std::chrono::milliseconds intervalo) {
  std::unique_lock lock(FMutex);
  // Gives the flag's value: false when the interval ran out, true at once if already terminated.
  return FParaThread.wait_for(lock, intervalo, [this] { return FTerminado.load(); });
}

void TSincronizacaoAutomaticaThread::WaitFor() {
  if (!FThread.joinable()) return;
  const bool principal = core::IsMainThread() && QCoreApplication::instance();
  // Steps of 1 s. On the main thread the steps a cycle hands over are served as they come within the
  // second; elsewhere the step is ended at once by the thread's end.
  while (!FFinalizado) {
    if (!principal) {
      std::unique_lock lock(FMutex);
      FParaThread.wait_for(lock, std::chrono::milliseconds(1000), [this] { return FFinalizado.load(); });
      continue;
    }
    const auto fimPasso = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < fimPasso) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::unique_lock lock(FMutex);
      // The predicate never holds, so this is a plain 5 ms rest between rounds of events; the end
      // is noticed when the current step runs out.
      FParaThread.wait_for(lock, std::chrono::milliseconds(5), [] { return false; });
    }
  }
  FThread.join();
}

void TSincronizacaoAutomaticaThread::Execute() {
  while (!FTerminado) {
    TFotografiaSincronizacao foto;
    try {
      if (FFotografar) core::RunOnMainThread([&] { foto = FFotografar(); }, true);
    } catch (const std::exception& e) {
      // The cleared snapshot forbids synchronisation, so this round goes straight to the pause.
      foto = {};
      core::DM().RegistrarExcecao(e, "TSincronizacaoAutomaticaThread.Execute1", "TSincronizacaoAutomaticaThread");
    }
    // The stop flag is tested again because Terminate may have come while the snapshot was being
    // taken.
    if (!RotaBloqueiaSincronizacao(foto.rotaAtual) && !FTerminado && foto.permitirSincronizacaoAutomatica &&
        !foto.empresaIdpk.empty() && FCiclo) {
      try {
        // Counted before it runs, so a cycle that throws counts too.
        ++FCiclos;
        FCiclo(foto.empresaIdpk);
      } catch (const std::exception& e) {
        core::DM().RegistrarExcecao(e, "TSincronizacaoAutomaticaThread.Execute2", "TSincronizacaoAutomaticaThread");
      }
    }
    if (FTerminado) break;
    if (FPausa(std::chrono::milliseconds(FIntervalo.load()))) break;
  }
  // The end is not announced while the shared status still says a synchronisation is running.
  while (core::DM().StatusSincronizacaoAutomatica == core::stsEmAndamento)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(FMutex);
    FFinalizado = true;
  }
  FParaThread.notify_all();
}

void DefinirFotografiaSincronizacao(TSincronizacaoAutomaticaThread::TFotografar f) {
  std::lock_guard lock(g_mutex);
  g_fotografar = std::move(f);
}

bool IniciarSincronizacaoAutomatica(uint32_t intervaloMs) {
  std::lock_guard lock(g_mutex);
  if (g_thread) return false;
  auto f = g_fotografar;
  if (!f) {
    // This fallback leaves the company empty, so the thread runs but skips its cycles.
    f = [] {
      TFotografiaSincronizacao foto;
      foto.permitirSincronizacaoAutomatica = core::DM().PermitirSincronizacaoAutomatica;
      return foto;
    };
  }
  // The service first: when its connection cannot be made there is no thread at all, and the error
  // goes to the caller (the next company load tries again).
  auto servico = std::make_unique<TSincronizacaoServiceAutomatica>();
  g_thread = std::make_unique<TSincronizacaoAutomaticaThread>(intervaloMs, f);
  // Handed over before Start, as the first cycle may begin at once and would make a service of its
  // own.
  g_thread->UsarServico(std::move(servico));
  g_thread->Start();
  return true;
}

void PararSincronizacaoAutomatica() {
  std::unique_ptr<TSincronizacaoAutomaticaThread> t;
  {
    std::lock_guard lock(g_mutex);
    // Taken out under the lock but waited for outside it: events served during the wait may call
    // these functions, which would block on g_mutex.
    t = std::move(g_thread);
  }
  core::DM().PermitirSincronizacaoAutomatica = false;
  if (!t) return;
  t->Terminate();
  t->WaitFor();
}

TSincronizacaoAutomaticaThread* ThreadSincronizacaoAutomatica() {
  std::lock_guard lock(g_mutex);
  // The lock covers only this read; the pointer dies when PararSincronizacaoAutomatica frees the
  // thread.
  return g_thread.get();
}

}  // namespace kv::sync
