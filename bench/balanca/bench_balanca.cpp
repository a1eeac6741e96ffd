// The checkout scale: a single-read weighing (Toledo) over a pseudo-terminal against the fake scale,
// less its fixed pauses (the 200 ms after the request and the quiet time that ends a packet), against
// writing ENQ and reading the same answer on the same terminal; and each model's parser over 10,000
// answers against std::from_chars of the same weight fields.
#include <benchmark/benchmark.h>

#include <charconv>

#include <chrono>
#include <string>
#include <vector>

#include "balanca_falsa.h"
#include "core/porta_serial.h"
#include "scales/krv_bal.h"
#include "support/razoes_bench.h"

namespace {

using Relogio = std::chrono::steady_clock;

// Each pass times one weighing by hand, because the fixed pauses happen inside LePeso and have to
// be taken out of the elapsed time afterwards.
void BM_PesagemPty(benchmark::State& state) {
  kv::scaledev::TBalancaFalsa f(2, 1.235);
  kv::scales::TKrvBAL bal;
  bal.SetModelo(kv::scales::TKrvBALModelo::balToledo);
  bal.SetPorta(f.Caminho());
  bal.Ativar();
  auto& bal_ = bal.BAL();
  auto& serial = bal.Device().Serial();
  for (auto _ : state) {
    // Both counters keep growing from one weighing to the next, so this weighing's pauses are the
    // difference between the sum before and the sum after.
    const auto pausas0 = bal_.TempoEmPausas + serial.TempoFimPacote;
    const auto t0 = Relogio::now();
    const double p = bal.LePeso(1000);
    const auto pausas = bal_.TempoEmPausas + serial.TempoFimPacote - pausas0;
    const double s = std::chrono::duration<double>(Relogio::now() - t0 - pausas).count();
    if (p != 1.235) state.SkipWithError("peso errado");
    // If the pauses account for the whole elapsed time, the result could be zero or negative; 1e-9
    // keeps the reported time positive.
    state.SetIterationTime(s > 0 ? s : 1e-9);
  }
}

void BM_EnqRespostaPty(benchmark::State& state) {
  kv::scaledev::TBalancaFalsa f(2, 1.235);
  kv::core::TPortaSerial porta;
  porta.Abrir(f.Caminho(), kv::core::TConfigSerial{});
  // The expected answer is built once, outside the timing, and its length also tells Ler how many
  // bytes to ask for.
  const std::string resposta = *kv::scaledev::RespostaModelo(2, 1.235, kv::scaledev::TEstado::Estavel);
  for (auto _ : state) {
    const auto t0 = Relogio::now();
    porta.Enviar(std::string(1, '\x05'));
    const std::string r = porta.Ler(static_cast<int>(resposta.size()), 1000);
    state.SetIterationTime(std::chrono::duration<double>(Relogio::now() - t0).count());
    if (r != resposta) state.SkipWithError("resposta errada");
  }
}

// 10,000 answers of a model, weights from 0,001 to 10,000 kg.
std::vector<std::string> Respostas(int modelo) {
  std::vector<std::string> r;
  for (int i = 1; i <= 10000; ++i)
    r.push_back(*kv::scaledev::RespostaModelo(modelo, i / 1000.0, kv::scaledev::TEstado::Estavel));
  return r;
}

void BM_Parser(benchmark::State& state) {
  const int modelo = static_cast<int>(state.range(0));
  const auto respostas = Respostas(modelo);
  kv::scales::TKrvBAL bal;
  bal.SetModeloValor(modelo);
  // Models 16 and 32 are given start and end positions 2 and 5 before parsing; the others run with
  // the component's defaults.
  if (modelo == 16 || modelo == 32) {
    bal.SetPosIni(2);
    bal.SetPosFim(5);
  }
  for (auto _ : state) {
    double soma = 0;
    for (const auto& r : respostas) soma += bal.InterpretarRepostaPeso(r);
    benchmark::DoNotOptimize(soma);
  }
}

void BM_FromChars(benchmark::State& state) {
  std::vector<std::string> campos;
  for (int i = 1; i <= 10000; ++i) {
    char b[16];
    // The whole kilos and the grams are printed apart: i = 1235 gives "01.235" and i = 10000 gives
    // "10.000".
    std::snprintf(b, sizeof b, "%02d.%03d", i / 1000, i % 1000);
    campos.emplace_back(b);
  }
  for (auto _ : state) {
    double soma = 0;
    for (const auto& c : campos) {
      double v = 0;
      std::from_chars(c.data(), c.data() + c.size(), v);
      soma += v;
    }
    benchmark::DoNotOptimize(soma);
  }
}

}  // namespace

// The iteration count is fixed because manual time leaves out the pauses: left to reach a minimum
// time, the library would run many more weighings, each with its real waiting.
BENCHMARK(BM_PesagemPty)->UseManualTime()->Iterations(30);
BENCHMARK(BM_EnqRespostaPty)->UseManualTime()->Iterations(200);
BENCHMARK(BM_Parser)->DenseRange(1, 39);
BENCHMARK(BM_FromChars);

int main(int argc, char** argv) {
  // Iterations and UseManualTime add suffixes to the registered names, so changing the 30 or the
  // 200 above changes these strings too.
  std::vector<kv::bench::TRazao> razoes = {{"BM_PesagemPty/iterations:30/manual_time", "BM_EnqRespostaPty/iterations:200/manual_time", 2.0}};
  // One pass of either side handles 10,000 weights, so the two times compare directly without
  // scaling.
  for (int m = 1; m <= 39; ++m) razoes.push_back({"BM_Parser/" + std::to_string(m), "BM_FromChars", 20.0});
  return kv::bench::RodarComRazoes(argc, argv, razoes);
}
