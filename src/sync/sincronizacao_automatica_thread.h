// The automatic synchronisation thread: one silent incremental receive of the open company as soon
// as it starts, then one after each interval, for as long as the program runs. Before each cycle it
// takes a snapshot of the program's state and skips the cycle while the operator is on a screen
// that must not be disturbed, while automatic synchronisation is not allowed, or without an open
// company. It only receives.
//
// Invariants:
// - Cycles never overlap: the next one starts an interval after the previous one (run or skipped)
//   ended.
// - Terminate only marks and wakes the pause; a running cycle goes to its end, then the thread ends
//   without another pause.
// - Errors of the snapshot and of a cycle are logged ("TSincronizacaoAutomaticaThread.Execute1" /
//   "Execute2") and never end the thread.
// - Parar (the owners' stop sequence) forbids new cycles, terminates and waits for the thread while
//   serving the main-thread steps a running cycle hands over, so stopping never deadlocks.
#pragma once

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kv::sync {

class TSincronizacaoServiceAutomatica;

// What the thread reads of the program before each cycle.
struct TFotografiaSincronizacao {
  std::string rotaAtual;
  bool permitirSincronizacaoAutomatica = false;
  std::string empresaIdpk;
};

// True when no cycle may start on the screen of `rota`.
bool RotaBloqueiaSincronizacao(const std::string& rota);

// The interval setting (whole minutes; 2 when it is not a whole number) in milliseconds, 32 bits.
uint32_t IntervaloSincronizacaoAutomatica(const std::string& valor);

class TSincronizacaoAutomaticaThread {
 public:
  // The snapshot runs on the main thread; the pause waits `intervalo` or until Terminate, and
  // answers true when the thread was terminated. Both may be replaced (tests drive the pause).
  using TFotografar = std::function<TFotografiaSincronizacao()>;
  using TPausa = std::function<bool(std::chrono::milliseconds intervalo)>;
  // A cycle for a company; the default runs TSincronizacaoServiceAutomatica.
  using TCiclo = std::function<void(const std::string& empresaIdpk)>;

  // Creates the service (its connection error reaches the caller). Does not start.
  TSincronizacaoAutomaticaThread(uint32_t intervaloMs, TFotografar fotografar);
  ~TSincronizacaoAutomaticaThread();
  TSincronizacaoAutomaticaThread(const TSincronizacaoAutomaticaThread&) = delete;
  TSincronizacaoAutomaticaThread& operator=(const TSincronizacaoAutomaticaThread&) = delete;

  void SetPausa(TPausa p) { FPausa = std::move(p); }
  void SetCiclo(TCiclo c) { FCiclo = std::move(c); }

  void Start();
  // The service the cycles run, made by whoever starts the thread (its connection opened there).
  void UsarServico(std::unique_ptr<TSincronizacaoServiceAutomatica> servico);
  void Terminate();
  bool Terminated() const { return FTerminado; }
  bool Finished() const { return FFinalizado; }
  // Waits for the thread to end; on the main thread it keeps serving main-thread steps meanwhile.
  void WaitFor();
  uint32_t Intervalo() const { return FIntervalo.load(); }
  // The settings screen's save: the next pause waits the new interval.
  void SetIntervalo(uint32_t intervaloMs) { FIntervalo = intervaloMs; }
  // Made by the first cycle that runs (null before it); read it only once the thread has ended.
  TSincronizacaoServiceAutomatica* Servico() const { return FSincronizacaoServiceAutomatica.get(); }

  // Cycles run (not skipped) since the start.
  int CiclosExecutados() const { return FCiclos; }

 private:
  void Execute();
  bool PausaPadrao(std::chrono::milliseconds intervalo);

  std::atomic<uint32_t> FIntervalo;
  TFotografar FFotografar;
  TPausa FPausa;
  TCiclo FCiclo;
  std::unique_ptr<TSincronizacaoServiceAutomatica> FSincronizacaoServiceAutomatica;
  std::atomic<bool> FTerminado{false};
  std::atomic<bool> FFinalizado{false};
  std::atomic<int> FCiclos{0};
  std::mutex FMutex;
  std::condition_variable FParaThread;
  std::thread FThread;
};

// The process-wide thread. Iniciar makes and starts it once (later calls do nothing while it
// exists); Parar runs the stop sequence and frees it. The snapshot source is set once by the shell.
void DefinirFotografiaSincronizacao(TSincronizacaoAutomaticaThread::TFotografar f);
bool IniciarSincronizacaoAutomatica(uint32_t intervaloMs);
void PararSincronizacaoAutomatica();
TSincronizacaoAutomaticaThread* ThreadSincronizacaoAutomatica();

}  // namespace kv::sync
