// Receiving the catalogue from the sandbox server (over loopback, in this process) into an empty
// database, as the sample shop has it: each product with its unit nested (8 units shared by the whole
// catalogue) and a photo. The rate is set beside the database layer alone writing the same product
// rows in the same run (one prepared UPDATE OR INSERT executed per row in transactions of 2,000 rows,
// values bound in advance), at 5,000, 50,000 and 200,000 products, with the growth against 5,000.
// KV_BENCH_TAMANHOS (e.g. "5000,50000") picks the sizes.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cadastros_routes.h"
#include "core/dataset_json.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "support/medidas_bench.h"
#include "support/sandbox_bench.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr int kUnidades = 8;

// A product as the sample shop has it: its unit nested, its fiscal fields filled.
Json Produto(int i) {
  Json p = kv::bench::ProdutoSandbox(i);
  p["pro_usa_balanca"] = 0;
  p["pro_produto_tipo_codigo"] = "00";
  p["pro_produto_unidade_idpk"] = 1 + i % kUnidades;
  p["pro_icmsstret_base"] = 0;
  p["pro_icmsstret_aliquota"] = 0;
  p["pro_icmsstret_valor"] = 0;
  p["pro_icmsstret_substituto"] = 0;
  p["pro_icmsstret_fcp_aliquota"] = 0;
  p["pro_fiscal_qtrib"] = 1;
  return p;
}

Json Foto(int i) {
  return {{"prf_idpk", i},
          {"prf_empresa_idpk", 1},
          {"prf_produto_idpk", i},
          {"prf_foto_principal", 1},
          {"prf_foto_path", "/arquivos/produto_fotos/produto_" + std::to_string(i) + ".png"}};
}

double Segundos(std::chrono::steady_clock::time_point desde) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

// Wall and processor seconds of one run (the processor time of the receive includes the in-process
// server's work of answering the pages).
struct Tempo {
  double parede = 1e30, processador = 0;
  void Melhor(std::chrono::steady_clock::time_point t, double cpu) {
    const double p = Segundos(t);
    if (p < parede) parede = p, processador = kv::bench::Processador() - cpu;
  }
};

struct Ambiente : kv::bench::TSandboxBench {
  int publicados = 0;

  Ambiente() : TSandboxBench("kvbench-sync") {
    std::vector<Json> unidades;
    for (int u = 1; u <= kUnidades; ++u)
      unidades.push_back({{"pru_idpk", u}, {"pru_sigla", "U" + std::to_string(u)}, {"pru_descricao", "Unidade " + std::to_string(u)}});
    store.PutRows("produto_unidade", unidades, 1704067200);
    Iniciar();
  }
  // The server's catalogue grows to `n` products (the sizes go up).
  void Publicar(int n) {
    std::vector<Json> produtos, fotos;
    for (int i = publicados + 1; i <= n; ++i) {
      produtos.push_back(Produto(i));
      fotos.push_back(Foto(i));
    }
    store.PutRows("produto_foto", fotos, 1704067200);
    store.PutRows("produto", produtos, 1704067200);
    publicados = std::max(publicados, n);
  }
  void Limpar() {
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    q.ExecSQL("delete from produto_foto");
    q.ExecSQL("delete from produto");
    q.ExecSQL("delete from produto_unidade");
  }
};

// The receive (the best of `vezes`).
Tempo Receber(Ambiente& e, int vezes) {
  Tempo melhor;
  for (int k = 0; k < vezes; ++k) {
    e.Limpar();
    const auto t = std::chrono::steady_clock::now();
    const double cpu = kv::bench::Processador();
    if (!e.engine->Produto().Get()) std::fprintf(stderr, "download falhou\n");
    melhor.Melhor(t, cpu);
  }
  return melhor;
}

// The same product rows through the database layer alone (the best of `vezes`).
Tempo Direto(Ambiente& e, int n, int vezes) {
  auto& conexao = kv::core::DM().conexaoEscrita;
  kv::db::Query q(conexao);
  kv::core::MontarUpdateOrInsert(&q, "produto", "pro_idpk");
  constexpr int kLote = 2000;
  std::vector<std::vector<std::vector<kv::db::Value>>> lotes;
  for (int inicio = 0; inicio < n; inicio += kLote) {
    const int m = std::min(kLote, n - inicio);
    q.SetArraySize(m);
    for (int i = 0; i < m; ++i) {
      const Json p = Produto(inicio + i + 1);
      kv::core::PreencherParametrosComJson(&q, &p, i);
    }
    std::vector<std::vector<kv::db::Value>> lote(q.Params().size());
    for (size_t p = 0; p < q.Params().size(); ++p)
      for (int i = 0; i < m; ++i) lote[p].push_back(q.Params()[p].GetValue(i));
    lotes.push_back(std::move(lote));
  }
  Tempo melhor;
  for (int k = 0; k < vezes; ++k) {
    e.Limpar();
    const auto t = std::chrono::steady_clock::now();
    const double cpu = kv::bench::Processador();
    for (const auto& lote : lotes) {
      const int m = static_cast<int>(lote[0].size());
      kv::db::ExecInTransaction(conexao.DefaultTransaction(), [&] {
        for (size_t p = 0; p < lote.size(); ++p)
          for (int i = 0; i < m; ++i) q.Params()[p].SetValue(i, lote[p][i]);
        q.Execute(m);
      });
    }
    melhor.Melhor(t, cpu);
  }
  return melhor;
}

}  // namespace

int main() {
  std::vector<int> tamanhos = kv::bench::Tamanhos({5000, 50000, 200000});
  std::sort(tamanhos.begin(), tamanhos.end());
  Ambiente e;
  struct Linha {
    int n;
    double receber, direto;
  };
  std::vector<Linha> linhas;
  for (int n : tamanhos) {
    e.Publicar(n);
    const int vezes = n <= 50000 ? 3 : 1;
    const Tempo direto = Direto(e, n, vezes);
    const Tempo receber = Receber(e, vezes);
    linhas.push_back({n, receber.parede, direto.parede});
    std::printf("%7d products with units and photos: receive %.2f s (%.0f rows/s, processor %.2f s); database layer "
                "alone %.2f s (%.0f rows/s, processor %.2f s); receive at %.0f %% of the layer (aim: at least 50 %%)\n",
                n, receber.parede, n / receber.parede, receber.processador, direto.parede, n / direto.parede,
                direto.processador, 100 * direto.parede / receber.parede);
    std::fflush(stdout);
  }
  for (const Linha& l : linhas)
    std::printf("growth %d -> %d products: receive time per product x%.2f, layer x%.2f\n", linhas[0].n, l.n,
                (l.receber / l.n) / (linhas[0].receber / linhas[0].n), (l.direto / l.n) / (linhas[0].direto / linhas[0].n));
  return 0;
}
