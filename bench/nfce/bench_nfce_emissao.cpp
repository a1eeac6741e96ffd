// The emission panel's issue against the module's own build and send, both to tools/fake-sefaz in
// the same run (budget: at most 1.2 times). The panel's course adds what keeps an issue safe: the
// signed file kept beside the row, the row marked before the send, the answer stored after it.
// Each iteration issues a new number, so the authority judges both alike.
// Run: build/bin/bench_nfce_emissao (needs build/test-certs and build/schemas/NFe).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "componente_fixture.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "support/db_template.h"

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace {

struct Ambiente {
  Ambiente() {
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    pasta = kv::test::OpenFreshDatabase(kv::core::DM());
    setenv("KORVESSA_HOME", pasta.c_str(), 1);
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk, emp_cnpj_cpf) values (1, 1, '11222333000181')");
    c = ComponenteNFCe();
    sefaz.Apontar(*c);
    c->Configuracoes().Arquivos().SetPathSalvar(pasta + "/XML");
    auto& o = kv::nfce::OperacoesNfce();
    o.Componente = [this] { return c.get(); };
    o.GerarNfce = [](const std::string&) { return std::string(); };
    o.GerarXmlNfce = [this](const std::string&) { Construir(); };
    o.AtualizarNfceProximoNumero = [](const std::string&) {};
    o.SerieFiscal = [] { return 1; };
  }
  void Exec(const std::string& sql) {
    auto& dm = kv::core::DM();
    dm.ExecInTransaction(dm.transacaoEscrita, [&] { kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, sql); });
  }
  // The module's own build: the document of the current number, signed, in the component.
  void Construir() {
    c->NotasFiscais().Clear();
    NotaFiscal& n = c->NotasFiscais().Add();
    n.NFe() = NFCeMinima();
    n.NFe().Ide.nNF = numero;
    n.NFe().Ide.cNF = 10000000 + numero;
    n.GerarXML();
    c->NotasFiscais().Assinar();
  }
  std::string NovaLinha() {
    ++numero;
    const std::string id = std::to_string(-numero);
    Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_idempotente, nof_status, nof_serie, nof_numero, nof_origem, "
         "nof_tipo, nof_data_emissao, sincronizacao) values (" + id + ", 1, 'B" + std::to_string(numero) + "', 1, 1, " +
         std::to_string(numero) + ", 5, 2, current_date, 1)");
    return id;
  }
  std::string pasta;
  FakeSefazProcesso sefaz;
  std::unique_ptr<TKrvNFe> c;
  int numero = 1000;
};

Ambiente& A() {
  static Ambiente a;
  return a;
}

void ModuloConstruirEEnviar(benchmark::State& state) {
  auto& a = A();
  for (auto _ : state) {
    state.PauseTiming();
    a.NovaLinha();
    state.ResumeTiming();
    a.Construir();
    a.c->Enviar(int64_t{1});
  }
}
BENCHMARK(ModuloConstruirEEnviar)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void PainelEmissao(benchmark::State& state) {
  auto& a = A();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = a.NovaLinha();
    state.ResumeTiming();
    const auto r = kv::nfce::TEmissaoNfce("", id, true).EmitirExistente("1");
    if (!r.emitida) state.SkipWithError(r.erro.c_str());
  }
}
BENCHMARK(PainelEmissao)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
