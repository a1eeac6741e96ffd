// Receiving a 50,000-product catalogue from the sandbox server (over loopback, in this process) into
// an empty database, against the rate at which the database layer alone writes the same rows: one
// prepared UPDATE OR INSERT executed per row in transactions of 2,000 rows, values bound in advance.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "cadastros_routes.h"
#include "core/dataset_json.h"
#include "core/db/engine.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "sample_shop.h"
#include "sandbox_server.h"
#include "sandbox_store.h"
#include "sync/api_config.h"
#include "sync/sincronizacao_parent.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kProdutos = 50000;

Json Produto(int i) {
  return {{"pro_idpk", i},
          {"pro_empresa_idpk", 1},
          {"pro_descricao", "Produto de catálogo número " + std::to_string(i)},
          {"pro_codigo_interno", i},
          {"pro_tipo", "S"},
          {"pro_cod_barra", std::to_string(7891000000000LL + i)},
          {"pro_preco_custo", 3.1 + (i % 100) * 0.1},
          {"pro_preco_venda", 4.99 + (i % 250) * 0.2},
          {"pro_usa_balanca", 0},
          {"pro_ncm", "22021000"},
          {"pro_produto_tipo_codigo", "00"},
          {"pro_produto_categoria_idpk", 1 + i % 15},
          {"pro_data_cadastro", "05/03/2024"},
          {"pro_icmsstret_base", 0},
          {"pro_icmsstret_aliquota", 0},
          {"pro_icmsstret_valor", 0},
          {"pro_icmsstret_substituto", 0},
          {"pro_icmsstret_fcp_aliquota", 0},
          {"pro_fiscal_qtrib", 1},
          {"pro_ultima_alteracao", "05/03/2024 10:00:00"}};
}

struct Ambiente {
  kv::sandbox::Store store;
  std::unique_ptr<kv::sandbox::SandboxServer> server;
  std::thread thread;
  std::unique_ptr<kv::sync::TSincronizacao> engine;
  Json produtos = Json::array();

  Ambiente() {
    std::string t = (fs::temp_directory_path() / "kvbench-sync-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    setenv("KORVESSA_HOME", t.c_str(), 1);
    kv::db::PrepareEngine(t);
    kv::core::DM().CreateDB();

    store.ResetToSample();
    std::vector<Json> linhas;
    for (int i = 1; i <= kProdutos; ++i) linhas.push_back(Produto(i));
    for (const Json& p : linhas) produtos.push_back(p);
    store.PutRows("produto", linhas, 1704067200);
    server = kv::sandbox::MakeSandbox(store, 3600);
    const int port = server->Bind(0);
    thread = std::thread([this] { server->Run(); });
    while (!server->IsRunning()) std::this_thread::yield();
    kv::sync::SetApiOverrideUrl("http://127.0.0.1:" + std::to_string(port));

    engine = std::make_unique<kv::sync::TSincronizacao>("P");
    Json login = {{"email", kv::sandbox::kOperatorEmail}, {"senha", kv::sandbox::kOperatorPassword}};
    if (!engine->Autenticar(&login, true)) std::abort();
    engine->SetEmpresaIdpk("1");
    // The products belong to the company, which comes down first.
    if (!engine->Empresa().get()) std::abort();
  }
  ~Ambiente() {
    engine.reset();
    server->Stop();
    thread.join();
  }
  void Limpar() {
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    q.ExecSQL("delete from produto");
  }
};

Ambiente& Env() {
  static Ambiente e;
  return e;
}

void BM_ReceberProdutos(benchmark::State& state) {
  auto& e = Env();
  for (auto _ : state) {
    state.PauseTiming();
    e.Limpar();
    state.ResumeTiming();
    if (!e.engine->Produto().Get()) state.SkipWithError("download falhou");
  }
  state.counters["rows/s"] = benchmark::Counter(double(kProdutos) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceberProdutos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same rows through the database layer alone: values converted and bound before the clock runs.
void BM_InserirDireto(benchmark::State& state) {
  auto& e = Env();
  auto& conexao = kv::core::DM().conexaoEscrita;
  kv::db::Query q(conexao);
  kv::core::MontarUpdateOrInsert(&q, "produto", "pro_idpk");
  constexpr int kLote = 2000;
  // One array of parameters per batch of 2,000 rows, filled once.
  std::vector<std::vector<std::vector<kv::db::Value>>> lotes;
  for (int inicio = 0; inicio < kProdutos; inicio += kLote) {
    q.SetArraySize(kLote);
    const int n = std::min(kLote, kProdutos - inicio);
    for (int i = 0; i < n; ++i) kv::core::PreencherParametrosComJson(&q, &e.produtos[inicio + i], i);
    std::vector<std::vector<kv::db::Value>> lote(q.Params().size());
    for (size_t p = 0; p < q.Params().size(); ++p)
      for (int i = 0; i < n; ++i) lote[p].push_back(q.Params()[p].GetValue(i));
    lotes.push_back(std::move(lote));
  }
  for (auto _ : state) {
    state.PauseTiming();
    e.Limpar();
    state.ResumeTiming();
    for (const auto& lote : lotes) {
      const int n = static_cast<int>(lote[0].size());
      kv::db::ExecInTransaction(conexao.DefaultTransaction(), [&] {
        for (size_t p = 0; p < lote.size(); ++p)
          for (int i = 0; i < n; ++i) q.Params()[p].SetValue(i, lote[p][i]);
        q.Execute(n);
      });
    }
  }
  state.counters["rows/s"] = benchmark::Counter(double(kProdutos) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InserirDireto)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
