// What the benchmarks measure with: processor time, medians and percentiles of a run's samples,
// waiting on the event loop, and the catalogue sizes a run takes.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace kv::bench {

// Processor seconds of the whole process (the embedded engine works in it too): unlike wall time,
// hardly changed by other programs' load on the machine.
inline double Processador() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The kernel's account of the calling thread: seconds it ran and seconds it stood ready in the run
// queue while other programs had the processors. Wall time minus both is time the thread was
// blocked: waiting for a disk write, another thread or a timer. (The run-queue figure is exact when
// read by the running thread itself; its running time there lags by up to a tick, so that comes
// from the thread's processor clock.)
struct TContasFio {
  double executando = 0, naFila = 0;
};
inline TContasFio ContasFio() {
  TContasFio r;
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  r.executando = t.tv_sec + t.tv_nsec / 1e9;
  if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long exec = 0, fila = 0;
    if (std::fscanf(f, "%llu %llu", &exec, &fila) == 2) r.naFila = fila / 1e9;
    std::fclose(f);
  }
  return r;
}

// Write calls the process has made so far (each synchronous page write of the database is one).
inline long EscritasSistema() {
  long n = -1;
  if (FILE* f = std::fopen("/proc/self/io", "r")) {
    char linha[128];
    while (std::fgets(linha, sizeof linha, f))
      if (std::sscanf(linha, "syscw: %ld", &n) == 1) break;
    std::fclose(f);
  }
  return n;
}

// A timed stretch of the main thread: its wall time, the process's processor time (all threads), and
// how the main thread spent the wall time (running, ready in the run queue, blocked), with the write
// calls made meanwhile. All in milliseconds.
struct TTrecho {
  double wall = 0, processador = 0, executando = 0, naFila = 0, bloqueado = 0;
  long escritas = 0;
};
class TCronometro {
 public:
  TCronometro() : fio_(ContasFio()), cpu_(Processador()), escritas_(EscritasSistema()) { t_.start(); }
  TTrecho Parar() const {
    TTrecho r;
    r.wall = t_.nsecsElapsed() / 1e6;
    const TContasFio f = ContasFio();
    r.processador = (Processador() - cpu_) * 1000;
    r.executando = (f.executando - fio_.executando) * 1000;
    r.naFila = (f.naFila - fio_.naFila) * 1000;
    r.bloqueado = std::max(0.0, r.wall - r.executando - r.naFila);
    r.escritas = EscritasSistema() - escritas_;
    return r;
  }

 private:
  TContasFio fio_;
  double cpu_;
  long escritas_;
  QElapsedTimer t_;
};

inline double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

inline double Percentil(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * v.size()))];
}

// Runs the event loop until `cond` holds or `ms` pass; whether it holds. The thread sleeps between
// events as the program's own loop does: the condition is looked at each time the loop runs out of
// work, and every few milliseconds for what changes without an event. (A loop of processEvents
// calls would keep a core busy, counted as the program's processor time.)
template <typename F>
bool Aguardar(F cond, int ms = 20000) {
  if (cond()) return true;
  QEventLoop laco;
  const auto olhar = [&] {
    if (cond()) laco.quit();
  };
  const QMetaObject::Connection ocioso =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &laco, olhar);
  QTimer vez, limite;
  vez.setTimerType(Qt::PreciseTimer);
  QObject::connect(&vez, &QTimer::timeout, &laco, olhar);
  QObject::connect(&limite, &QTimer::timeout, &laco, &QEventLoop::quit);
  vez.start(5);
  limite.setSingleShot(true);
  limite.start(ms);
  laco.exec();
  QObject::disconnect(ocioso);
  return cond();
}

// Runs the event loop for `ms`, asleep between events (timers and queued calls of the screens settle).
inline void Esperar(int ms) {
  QEventLoop laco;
  QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
  laco.exec();
}

// The catalogue sizes of a growth run: `padrao`, or those KV_BENCH_TAMANHOS lists (e.g. "5000,50000").
inline std::vector<int> Tamanhos(std::vector<int> padrao) {
  if (const char* t = std::getenv("KV_BENCH_TAMANHOS"); t && *t) {
    padrao.clear();
    for (const QString& x : QString::fromLatin1(t).split(QLatin1Char(','), Qt::SkipEmptyParts)) padrao.push_back(x.toInt());
  }
  return padrao;
}

}  // namespace kv::bench
