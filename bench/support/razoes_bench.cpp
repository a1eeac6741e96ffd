/*
 * Runs the selected benchmarks through a console reporter that also keeps the times by case name,
 * then divides the two times each ratio asks for. The lookup needs the full reported name,
 * suffixes included, as in "BM_A/iterations:2/real_time".
 */
#include "support/razoes_bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace kv::bench {

namespace {

// The console table as usual, and each case's real time per iteration kept by name.
class TRelatorio : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The adjusted time is in the case's own time unit, so both cases of a ratio must be
    // registered with the same one. Under repetitions the last run stays.
    for (const auto& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tempos;
};

}  // namespace

int RodarComRazoes(int argc, char** argv, const std::vector<TRazao>& razoes) {
  benchmark::Initialize(&argc, argv);
  TRelatorio relatorio;
  benchmark::RunSpecifiedBenchmarks(&relatorio);
  benchmark::Shutdown();
  std::printf("\n");
  for (const auto& r : razoes) {
    const auto m = relatorio.tempos.find(r.medido);
    const auto ref = relatorio.tempos.find(r.referencia);
    if (m == relatorio.tempos.end() || ref == relatorio.tempos.end() || ref->second <= 0) {
      std::printf("%s / %s: not measured\n", r.medido.c_str(), r.referencia.c_str());
      continue;
    }
    const double razao = m->second / ref->second;
    if (r.meta <= 0) {
      std::printf("%s / %s = %.2f (for information)\n", r.medido.c_str(), r.referencia.c_str(), razao);
      continue;
    }
    // The aim is inclusive: 6 ms against 2 ms gives 3.00, still ok at 3.0.
    std::printf("%s / %s = %.2f (aim: at most %.2f) %s\n", r.medido.c_str(), r.referencia.c_str(), razao, r.meta,
                razao <= r.meta ? "ok" : "OVER");
  }
  return 0;
}

}  // namespace kv::bench
