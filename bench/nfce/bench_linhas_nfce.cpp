// The NFC-e rows of a 50-item sale on a 10,000-product catalogue (the sample shop's catalogue made
// larger), against writing the same rows with prepared statements in one transaction: the header, the
// items, the payments and the instalments, every value bound in advance. Prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "core/db/engine.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "loja_nfce_carga.h"
#include "sample_shop.h"
#include "../support/pasta_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kProdutos = 10000;
// Used in the printed text alone. The sale's real size comes from "select first 50" in the
// constructor, so the two must change together.
constexpr int kItens = 50;

void Exec(const std::string& sql) {
  kv::db::Query q(kv::core::DM().conexaoEscrita);
  q.ExecSQL(sql);
}

// The folder, database and sale that both benchmarks share, with the mean time each leaves for the
// ratio. The constructor's order matters: the engine is prepared before the database is created,
// and the catalogue is enlarged before it is loaded.
struct Ambiente {
  int venda = 1;
  std::string modelo;  // an NFC-e made once, whose rows the direct writing copies
  double nsGerar = 0, nsDireto = 0;

  Ambiente() {
    const std::string t = kv::bench::PastaTemporaria("kvbench-nfce");
    // The last argument makes this replace a value already in the environment, so the run uses the
    // temporary folder.
    setenv("KORVESSA_HOME", t.c_str(), 1);
    kv::db::PrepareEngine(t);
    kv::core::DM().SetDataFolder(t);
    kv::core::DM().CreateDB();
    auto loja = kv::sandbox::SampleShop();
    kv::sandbox::GenerateCatalogue(loja, kProdutos);
    kv::nfce::test::CarregarLoja(loja);
    kv::nfce::test::AbrirLoja(t);
    // A sale of 50 lines spread over the catalogue, paid in cash and by card in three instalments.
    Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_numero, ven_tipo, ven_valor_total, ven_produtos_valor, ven_data) "
         "values (1, 1, 'V1', 'venda', 500, 500, current_date)");
    kv::db::Query ids(kv::core::DM().conexaoEscrita);
    // Multiplying by 7919 modulo 10007 scatters neighbouring keys in a fixed order: 1 gives 7919,
    // 2 gives 5831 and 3 gives 3743. The lines are thus spread over the catalogue and are the same
    // in each run on the same data.
    ids.Open("select first 50 pro_idpk from produto where pro_tipo = 'S' order by mod(pro_idpk * 7919, 10007)");
    int n = 0;
    // Line n gets key 100 + n, and every fifth one, from the first, has a discount of 1. Fifty
    // lines of 2 at 5 make the sale's 500.
    for (ids.First(); !ids.Eof(); ids.Next(), ++n)
      Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_produto_unidade, "
           "vei_quantidade, vei_valor_unitario, vei_desconto_tipo, vei_desconto_valor, situacao) values (" +
           std::to_string(100 + n) + ", 1, " + ids.Fields(0).AsString() + ", 'Item', 'UN', 2, 5, '$', " +
           (n % 5 == 0 ? "1" : "0") + ", 'A')");
    Exec("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
         "vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, vfp_classificacao, situacao) values (1, 1, 1, "
         "200, 200, 1, 'A')");
    // The two payments, 200 and 300, add up to the sale's 500. The three instalments of 100 below
    // point to this one by its key 2.
    Exec("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
         "vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, vfp_classificacao, vfp_forma_pagamento_parcelas, "
         "situacao) values (2, 1, 3, 300, 300, 3, 3, 'A')");
    for (int k = 1; k <= 3; ++k)
      Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, vpp_parcela, vpp_valor, "
           "situacao) values (" + std::to_string(k) + ", 2, " + std::to_string(k) + ", 100, 'A')");
    modelo = kv::nfce::DmFiscal().GerarNfce("1");
  }
};

// Built on the first call, which the benchmarks make before their loops, so the set-up stays out
// of the measured time.
Ambiente& Amb() {
  static Ambiente a;
  return a;
}

void BM_GerarNfce(benchmark::State& state) {
  auto& a = Amb();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(kv::nfce::DmFiscal().GerarNfce("1"));
    a.nsGerar += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  // Turns the sum into a mean in place, so 40 ms over 20 iterations becomes 2 ms. This holds for
  // one run of the function: another would add to the mean, and the fixed iteration count spares
  // the library's trial runs.
  a.nsGerar /= double(state.iterations());
}
BENCHMARK(BM_GerarNfce)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// One table's rows of the model NFC-e, as (columns, rows of values).
struct Linhas {
  std::vector<std::string> colunas;
  std::vector<std::vector<kv::db::Value>> valores;
};
// Reads the rows into memory, with values in the order of the column names. Names are lowered to
// match the lower-case keys given to the binder, and "ultima_alteracao" columns are left out, so
// the inserts don't name them.
Linhas Ler(const std::string& sql) {
  kv::db::Query q(kv::core::DM().conexaoEscrita);
  q.Open(sql);
  Linhas l;
  for (int i = 0; i < q.FieldCount(); ++i) {
    std::string nome = q.Fields(i).Name();
    for (char& ch : nome) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (nome.find("ultima_alteracao") == std::string::npos) l.colunas.push_back(nome);
  }
  for (q.First(); !q.Eof(); q.Next()) {
    std::vector<kv::db::Value> v;
    for (const auto& c : l.colunas) v.push_back(q.FieldByName(c).GetValue());
    l.valores.push_back(std::move(v));
  }
  return l;
}

void BM_InserirDireto(benchmark::State& state) {
  auto& a = Amb();
  const std::string m = a.modelo;
  Linhas cab = Ler("select * from nfce where nof_idpk = " + m);
  Linhas itens = Ler("select * from nfce_item where nfi_nfce_idpk = " + m + " order by nfi_item");
  Linhas pag = Ler("select * from nfce_forma_pagamento where nfp_nfce_idpk = " + m);
  Linhas par = Ler("select * from nfce_forma_pagamento_parcela where npp_nfce_forma_pagamento_idpk in (select nfp_idpk "
                   "from nfce_forma_pagamento where nfp_nfce_idpk = " + m + ")");
  auto& dm = kv::core::DM();
  // Each parameter is named after its column, as in "insert into nfce (nof_idpk, nof_numero)
  // values (:nof_idpk, :nof_numero)". The text is set once and the query reused by every
  // iteration.
  auto preparar = [&](const std::string& tabela, const Linhas& l) {
    std::string c, v;
    for (const auto& n : l.colunas) {
      c += (c.empty() ? "" : ", ") + n;
      v += (v.empty() ? ":" : ", :") + n;
    }
    auto q = std::make_unique<kv::db::Query>(dm.conexaoEscrita, &dm.transacaoEscrita);
    q->SetSQL("insert into " + tabela + " (" + c + ") values (" + v + ")");
    return q;
  };
  auto qc = preparar("nfce", cab), qi = preparar("nfce_item", itens), qp = preparar("nfce_forma_pagamento", pag),
       qq = preparar("nfce_forma_pagamento_parcela", par);
  // One counter feeds all four tables, so no key repeats among the copies. The first header gets
  // 1000001 and its items follow from 1000002.
  long long proximo = 1000000;
  for (auto _ : state) {
    // New keys for this copy, bound in advance with every other value.
    auto ligar = [&](kv::db::Query& q, const Linhas& l, size_t linha, std::map<std::string, long long> ids) {
      for (size_t i = 0; i < l.colunas.size(); ++i) {
        auto it = ids.find(l.colunas[i]);
        // A key found in the map replaces the model's value; every other column is copied
        // unchanged.
        q.ParamByName(l.colunas[i]).SetValue(it != ids.end() ? kv::db::Value(it->second) : l.valores[linha][i]);
      }
    };
    // The clock covers binding, inserts and the whole transaction call, but not the reading of the
    // model or the building of the statements.
    const auto t0 = std::chrono::steady_clock::now();
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      const long long nfce = ++proximo;
      ligar(*qc, cab, 0, {{"nof_idpk", nfce}, {"nof_numero", nfce}});
      qc->ExecSQL();
      for (size_t i = 0; i < itens.valores.size(); ++i) {
        ligar(*qi, itens, i, {{"nfi_idpk", ++proximo}, {"nfi_nfce_idpk", nfce}, {"nfi_item_pai_idpk", 0}});
        // The map holds only integers, so the null is bound afterwards and replaces the 0. The
        // copied item then doesn't point to a parent row of the model.
        qi->ParamByName("nfi_item_pai_idpk").SetValue(kv::db::Value());
        qi->ExecSQL();
      }
      for (size_t i = 0; i < pag.valores.size(); ++i) {
        const long long fp = ++proximo;
        ligar(*qp, pag, i, {{"nfp_idpk", fp}, {"nfp_nfce_idpk", nfce}});
        qp->ExecSQL();
        // All the instalments go under the first payment copied. Without this test, two payments
        // would write the three instalments twice.
        if (i == 0)
          for (size_t k = 0; k < par.valores.size(); ++k) {
            ligar(*qq, par, k, {{"npp_idpk", ++proximo}, {"npp_nfce_forma_pagamento_idpk", fp}});
            qq->ExecSQL();
          }
      }
      // Writes the sequence row without changing its number, so the cost of that update is counted
      // too.
      Exec("update sequencia_fiscal set sef_numero_nf = sef_numero_nf where sef_idpk = 1");
    });
    a.nsDireto += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  a.nsDireto /= double(state.iterations());
}
BENCHMARK(BM_InserirDireto)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& a = Amb();
  // A benchmark left out by a command-line filter leaves its mean at zero, and then no ratio is
  // printed.
  if (a.nsGerar > 0 && a.nsDireto > 0)
    std::printf("NFC-e rows of a %d-item sale (%d products): %.2f ms; the same rows written directly: %.2f ms; "
                "ratio %.2f (aim: at most 3)\n",
                kItens, kProdutos, a.nsGerar / 1e6, a.nsDireto / 1e6, a.nsGerar / a.nsDireto);
  benchmark::Shutdown();
  return 0;
}
