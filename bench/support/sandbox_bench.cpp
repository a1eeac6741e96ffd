/*
 * Sets up a shop in two steps, so that a benchmark can add rows to the store in between. The
 * constructor makes the folder, the database and the sample store; Iniciar then serves that store
 * from a thread and signs the engine in over HTTP.
 */
#include "support/sandbox_bench.h"

#include <cstdlib>
#include <filesystem>

#include "core/db/engine.h"
#include "core/dm.h"
#include "sample_shop.h"
#include "sync/api_config.h"
#include "pasta_bench.h"

namespace fs = std::filesystem;

namespace kv::bench {

// The row depends on `i` alone: 16 gives barcode 7891000000016, category 2, cost 4.70 and price
// 8.19.
nlohmann::ordered_json ProdutoSandbox(int i) {
  return {{"pro_idpk", i},
          {"pro_empresa_idpk", 1},
          {"pro_descricao", "Produto de catálogo número " + std::to_string(i)},
          {"pro_codigo_interno", i},
          {"pro_tipo", "S"},
          {"pro_cod_barra", std::to_string(7891000000000LL + i)},
          {"pro_preco_custo", 3.1 + (i % 100) * 0.1},
          {"pro_preco_venda", 4.99 + (i % 250) * 0.2},
          {"pro_ncm", "22021000"},
          {"pro_produto_categoria_idpk", 1 + i % 15},
          {"pro_data_cadastro", "05/03/2024"},
          {"pro_ultima_alteracao", "05/03/2024 10:00:00"}};
}

TSandboxBench::TSandboxBench(const std::string& prefixo) {
  const std::string t = kv::bench::PastaTemporaria(prefixo);
  setenv("KORVESSA_HOME", t.c_str(), 1);
  db::PrepareEngine(t);
  core::DM().CreateDB();
  store.ResetToSample();
}

// Call it once: a second call would assign over a joinable thread, which terminates the process.
void TSandboxBench::Iniciar() {
  server = sandbox::MakeSandbox(store, 3600);
  const int port = server->Bind(0);
  thread = std::thread([this] { server->Run(); });
  while (!server->IsRunning()) std::this_thread::yield();
  sync::SetApiOverrideUrl("http://127.0.0.1:" + std::to_string(port));

  engine = std::make_unique<sync::TSincronizacao>("P");
  nlohmann::ordered_json login = {{"email", sandbox::kOperatorEmail}, {"senha", sandbox::kOperatorPassword}};
  if (!engine->Autenticar(&login, true)) std::abort();
  engine->SetEmpresaIdpk("1");
  // The catalogue belongs to the company, which comes down first.
  if (!engine->Empresa().get()) std::abort();
}

// The engine goes while the server still runs. The join is needed because destroying a joinable
// thread terminates the process; without Iniciar there is neither server nor thread.
TSandboxBench::~TSandboxBench() {
  engine.reset();
  if (server) {
    server->Stop();
    thread.join();
  }
}

}  // namespace kv::bench
