// What the benchmarks measure with: processor time, medians and percentiles of a run's samples,
// waiting on the event loop, and the catalogue sizes a run takes.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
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

inline double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

inline double Percentil(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * v.size()))];
}

// Runs the event loop until `cond` holds or `ms` pass; whether it holds.
template <typename F>
bool Aguardar(F cond, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return cond();
}

// Runs the event loop for `ms` (timers and queued calls of the screens settle).
inline void Esperar(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
