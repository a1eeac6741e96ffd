// Running a benchmark binary and printing, after the usual table, each measured case as a ratio
// against its reference of the same run ("BM_A / BM_B = 1.84 (aim: at most 3.00)"), so the budget an
// issue sets reads off the output directly.
//
// Invariants: a ratio whose two cases did not both run (filtered out, skipped with an error) is
// printed as not measured; the times compared are real time per iteration.
#pragma once

#include <string>
#include <vector>

namespace kv::bench {

struct TRazao {
  std::string medido;      // benchmark name, as registered
  std::string referencia;  // the bare reference it is compared with
  double meta = 3.0;       // the budget: at most this many times the reference; 0: printed for information
};

// Initialises Google Benchmark with the command line, runs the selected benchmarks and prints the
// ratios. Returns the process exit code.
int RodarComRazoes(int argc, char** argv, const std::vector<TRazao>& razoes);

}  // namespace kv::bench
