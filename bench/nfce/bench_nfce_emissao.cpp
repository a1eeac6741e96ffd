// The emission panel's issue of an NFC-e against the fiscal data module's own build and send, both on
// the sample shop to tools/fake-sefaz in the same run (budget: at most 1.2 times). The rows of a
// ten-line sale are made outside the timing for both; the module builds, signs, saves and sends; the
// panel's course adds what keeps an issue safe (the signed file kept beside the row, the row marked
// before the send) and stores the authorisation. Each iteration issues a new number, so the
// authority judges both alike. Prints wall-clock and processor-time ratios.
// Run: build/bin/bench_nfce_emissao (needs build/test-certs and build/schemas/NFe).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "componente_fixture.h"
#include "core/classe_empresa.h"
#include "core/db/engine.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "loja_nfce_carga.h"
#include "sample_shop.h"
#include "../support/pasta_bench.h"

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace fs = std::filesystem;

namespace {

void Exec(const std::string& sql) {
  kv::db::Query q(kv::core::DM().conexaoEscrita);
  q.ExecSQL(sql);
}

double Processador() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

struct Medida {
  double parede = 0, processador = 0;
  long long n = 0;
};

struct Ambiente {
  std::unique_ptr<FakeSefazProcesso> sefaz;
  Medida modulo, painel;

  Ambiente() {
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    const std::string t = kv::bench::PastaTemporaria("kvbench-emissao");
    setenv("KORVESSA_HOME", t.c_str(), 1);
    kv::db::PrepareEngine(t);
    kv::core::DM().SetDataFolder(t);
    kv::core::DM().CreateDB();
    fs::create_directory_symlink(Schemas(), t + "/Schemas");
    kv::nfce::test::CarregarLoja(kv::sandbox::SampleShop());
    Exec("update empresa set emp_certificado = 'c', emp_certificado_atual = 'c', emp_certificado_atual_caminho = '" +
         Certs("empresa.pfx") + "', emp_certificado_senha = '" + kSenha + "', emp_certificado_csc = '" + kCSC +
         "', emp_certificado_csc_id = '1' where emp_idpk = 1");
    sefaz = std::make_unique<FakeSefazProcesso>();
    GravarTexto(t + "/ZAZaZOzAvodozav.ini", sefaz->Controle("GET", "/_control/ini"));
    kv::nfce::test::AbrirLoja(t);
    auto& c = kv::nfce::DmFiscal().KrvNfce();
    c.Configuracoes().Arquivos().SetIniServicos(t + "/ZAZaZOzAvodozav.ini");
    c.Configuracoes().WebServices().Params.clear();
    kv::nfce::LigarOperacoesNfce();
    // A sale of ten lines of the sample catalogue, paid in cash.
    Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_numero, ven_tipo, ven_status, ven_valor_total, "
         "ven_produtos_valor, ven_data) values (1, 1, 'V1', 'venda', 'Finalizada', 100, 100, current_date)");
    for (int i = 0; i < 10; ++i)
      Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_produto_unidade, "
           "vei_quantidade, vei_valor_unitario, vei_valor_total, vei_desconto_tipo, vei_desconto_valor, situacao) values (" +
           std::to_string(100 + i) + ", 1, " + std::to_string(1126 + i % 3) + ", 'Item', 'UN', 2, 5, 10, '$', 0, 'A')");
    Exec("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
         "vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, vfp_classificacao, situacao) values (1, 1, 1, "
         "100, 100, 1, 'A')");
  }
  std::string Linhas() { return kv::nfce::DmFiscal().GerarNfce("1"); }
};

Ambiente& A() {
  static Ambiente a;
  return a;
}

template <class F>
void Medir(Medida& m, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  const double p0 = Processador();
  f();
  m.processador += Processador() - p0;
  m.parede += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  ++m.n;
}

void ModuloConstruirEEnviar(benchmark::State& state) {
  auto& a = A();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = a.Linhas();
    state.ResumeTiming();
    Medir(a.modulo, [&] {
      std::unique_lock trava(kv::nfce::DmFiscal().Trava());
      kv::nfce::DmFiscal().GerarXmlNfce(id);
      kv::nfce::DmFiscal().KrvNfce().Enviar(int64_t{1});
      if (kv::nfce::DmFiscal().KrvNfce().NotasFiscais()[0].cStat() != 100) state.SkipWithError("não autorizada");
    });
  }
}
BENCHMARK(ModuloConstruirEEnviar)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void PainelEmissao(benchmark::State& state) {
  auto& a = A();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = a.Linhas();
    state.ResumeTiming();
    Medir(a.painel, [&] {
      const auto r = kv::nfce::TEmissaoNfce("1", id, false).EmitirExistente("1");
      if (!r.emitida) state.SkipWithError(r.erro.c_str());
    });
  }
}
BENCHMARK(PainelEmissao)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& a = A();
  if (a.modulo.n && a.painel.n) {
    const double mp = a.modulo.parede / a.modulo.n, pp = a.painel.parede / a.painel.n;
    const double mc = a.modulo.processador / a.modulo.n, pc = a.painel.processador / a.painel.n;
    std::printf("modulo %.2f ms (processador %.2f ms), painel %.2f ms (processador %.2f ms)\n", mp / 1e6, mc / 1e6,
                pp / 1e6, pc / 1e6);
    std::printf("painel / modulo: %.2fx tempo de parede, %.2fx processador (meta 1,2x)\n", pp / mp, pc / mc);
  }
  kv::core::TMyThread::Aguardar(10000);
  return 0;
}
