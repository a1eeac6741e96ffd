// The sale's hot paths against a large catalogue: inserting a product into the current sale (price
// rule, stock check, line insert, totals) and re-pricing a sale of 50 lines when its price table
// changes. The database holds 20,000 products with stock and a price table with exceptions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "support/base_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

// Seeded ids run from 1 to this value, and the random draw uses the same bounds, so each drawn id
// has a product row. The repricing benchmark asks for ids up to 50 * 97 = 4850, so a smaller
// catalogue must still reach that.
constexpr int kProdutos = 20000;

// ctx is declared after the connections it is built from, so it is destroyed before them. Keep
// that order.
struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-sale");
    db::Transaction& tx = escrita.DefaultTransaction();
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    q.ExecSQL("insert into tabela_preco (tap_idpk, tap_empresa_idpk, tap_descricao, tap_tipo_variacao, "
              "tap_percentual) values (3, 1, 'Atacado', 2, 5)");
    // One transaction spans all 42,000 inserts of the loop: 20,000 products, 20,000 stock rows and
    // 2,000 price exceptions. It is committed before the context is connected.
    tx.StartTransaction();
    db::Query p(escrita, &tx);
    p.SetSQL("insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
             "pro_preco_venda, pro_preco_custo, pro_custo_medio, pro_inativo, pro_controlar_estoque, "
             "pro_permite_estoque_negativo, pro_tipo) values (:id, 1, :nome, :id, :barra, :preco, 1, 1, 1, 1, 0, 'S')");
    db::Query e(escrita, &tx);
    e.SetSQL("insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, "
             "pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) values (:id, 1, :id, 0, 1e6, 0, 1e6)");
    db::Query x(escrita, &tx);
    x.SetSQL("insert into tabela_preco_excecao (tpe_idpk, tpe_empresa_idpk, tpe_tabela_preco_idpk, tpe_produto_idpk, "
             "tpe_tipo_preco, tpe_preco) values (:id, 1, 3, :id, 3, 2)");
    for (int i = 1; i <= kProdutos; ++i) {
      p.ParamByName("id").SetValue(i);
      p.ParamByName("nome").SetValue("Produto " + std::to_string(i));
      p.ParamByName("barra").SetValue("789" + std::to_string(1000000 + i));
      // Prices cycle every 500 products: id 1 gets 1.37, id 499 gets 185.63 and id 500 drops back
      // to 1.00.
      p.ParamByName("preco").SetValue(1.0 + (i % 500) * 0.37);
      p.ExecSQL();
      e.ParamByName("id").SetValue(i);
      e.ExecSQL();
      if (i % 10 == 0) {
        x.ParamByName("id").SetValue(i);
        x.ExecSQL();
      }
    }
    tx.Commit();
    ctx = bench::ConectarContexto(escrita, leitura, path, false);
  }
};

// Built on the first call and then shared by both benchmarks. Each one calls it before its timed
// loop, so seeding is not measured.
Base& B() {
  static Base b;
  return b;
}

void BM_InsereProdutoVenda(benchmark::State& state) {
  sale::TVenda venda(*B().ctx);
  // The fixed seed repeats the same product sequence on each entry to this function, keeping runs
  // comparable.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> produto(1, kProdutos);
  int linhas = 0;
  for (auto _ : state) {
    // Sales are capped at 50 lines, so insert cost does not drift with an ever-growing sale.
    // Opening the next one happens with the timer paused.
    if (venda.VendaIdpk.isEmpty() || linhas == 50) {
      state.PauseTiming();
      venda.IniciarNovaVenda();
      linhas = 0;
      state.ResumeTiming();
    }
    const QString id = venda.InsereProdutoVenda(1, 0, QString::number(produto(rng)), "");
    if (id.isEmpty()) state.SkipWithError("insert refused");
    ++linhas;
  }
}
BENCHMARK(BM_InsereProdutoVenda)->Unit(benchmark::kMillisecond);

void BM_RepricarVenda50Linhas(benchmark::State& state) {
  sale::TVenda venda(*B().ctx);
  venda.IniciarNovaVenda();
  // Picks 50 distinct products, 97 to 4850. Five of them (970, 1940, 2910, 3880, 4850) are
  // multiples of ten and so have an exception row.
  for (int i = 1; i <= 50; ++i) venda.InsereProdutoVenda(1, 0, QString::number(i * 97), "");
  bool comTabela = false;
  for (auto _ : state) {
    // Flipping before the call makes the first pass send table 3 and the next an empty id, so
    // consecutive calls never repeat the same table. The reported time averages both directions.
    comTabela = !comTabela;
    venda.PreencherTabelaPrecoVenda(comTabela ? "3" : "", false, false);
  }
}
BENCHMARK(BM_RepricarVenda50Linhas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
