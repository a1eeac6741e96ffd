// The counter's pickers against a large shop: the product picker's first page for a one-word search
// over 50,000 products (with package barcodes), and the customer picker's first page for a CPF over
// 20,000 customers, each against the bare SELECT of the same page in the same run (aim: within 3x).
// The ratios are printed as counters of the picker benchmarks ("x_bare").
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/cliente_venda.h"
#include "sale/contexto_venda.h"
#include "sale/seletor_produtos.h"
#include "support/base_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

// Ids run from 1 to these counts with no gaps. The customer search looks up Cpf(777), so kClientes
// must stay at 777 or more.
constexpr int kProdutos = 50000;
constexpr int kClientes = 20000;
// Indexed by i % 8, so each word falls on 6,250 of the 50,000 products. "Cerveja" is index 2 and
// is the word both product searches use; renaming it here alone would leave them with nothing to
// find.
const char* const kPalavras[] = {"Arroz", "Feijao", "Cerveja", "Sabao", "Biscoito", "Leite", "Cafe", "Oleo"};

// Gives a distinct 11-digit text per customer, a plain sequence with no check digits worked out:
// Cpf(777) = 10000000000 + 777 * 7919 = 10006153063. Up to kClientes the sum keeps 11 digits, so
// substr returns it whole.
std::string Cpf(int i) {
  std::string s = std::to_string(10000000000LL + static_cast<long long>(i) * 7919);
  return s.substr(s.size() - 11);
}

// Holds the seeded database and its two connections. The context is declared after the connections
// and so is destroyed before them.
struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-pickers");
    db::Transaction& tx = escrita.DefaultTransaction();
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    q.ExecSQL("insert into cidade (cid_idpk, cid_cidade, cid_uf, cid_ibge, cid_pais_idpk) values (1, 'Curitiba', 'PR', '4106902', 1058)");
    // One transaction covers the 170,000 rows below, instead of a commit per row.
    tx.StartTransaction();
    db::Query p(escrita, &tx);
    // The active value 1 and a price above zero are what the bare page filters on, so no seeded
    // product is left out by them.
    p.SetSQL("insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
             "pro_preco_venda, pro_inativo, pro_tipo) values (:id, 1, :nome, :id, :barra, :preco, 1, 'S')");
    db::Query e(escrita, &tx);
    // One stock row per product, under the product's own id, so the bare page's join to stock does
    // not multiply rows.
    e.SetSQL("insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, "
             "pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) values (:id, 1, :id, 0, 100, 0, 100)");
    db::Query b(escrita, &tx);
    b.SetSQL("insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, pcb_produto_unidade_idpk, "
             "pcb_multiplicador, pcb_tipo_preco, pcb_valor, pcb_descricao, pcb_cod_barra, pcb_volume_qtde, pcb_peso_liquido, "
             "pcb_peso_bruto) values (:id, 1, :id, 1, 12, 1, 0, 'CX 12', :barra, 1, 0, 0)");
    // For i = 10 the product is "Cerveja Marca 10 10", with barcode 7891000010, price 1.00 + 10 *
    // 0.37 = 4.70 and package barcode 17891000010. The closing number makes every description
    // different.
    for (int i = 1; i <= kProdutos; ++i) {
      p.ParamByName("id").SetValue(i);
      p.ParamByName("nome").SetValue(std::string(kPalavras[i % 8]) + " Marca " + std::to_string(i % 997) + " " +
                                     std::to_string(i));
      p.ParamByName("barra").SetValue("789" + std::to_string(1000000 + i));
      p.ParamByName("preco").SetValue(1.0 + (i % 500) * 0.37);
      p.ExecSQL();
      e.ParamByName("id").SetValue(i);
      e.ExecSQL();
      // Every fifth product gets a package, 10,000 in all. The package reuses the product's id, so
      // package ids have gaps.
      if (i % 5 == 0) {
        b.ParamByName("id").SetValue(i);
        b.ParamByName("barra").SetValue("1789" + std::to_string(1000000 + i));
        b.ExecSQL();
      }
    }
    // Person, customer and address share the same id, which is how the three inserts refer to each
    // other without reading any key back.
    db::Query pe(escrita, &tx);
    pe.SetSQL("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf, pes_tipo_pessoa) "
              "values (:id, 1, :nome, :doc, 'F')");
    db::Query cl(escrita, &tx);
    cl.SetSQL("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (:id, 1, :id)");
    db::Query en(escrita, &tx);
    en.SetSQL("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cidade_idpk, "
              "end_principal) values (:id, 1, :id, 'Rua XV de Novembro', 1, 1)");
    for (int i = 1; i <= kClientes; ++i) {
      pe.ParamByName("id").SetValue(i);
      pe.ParamByName("nome").SetValue("Cliente " + std::to_string(i));
      pe.ParamByName("doc").SetValue(Cpf(i));
      pe.ExecSQL();
      cl.ParamByName("id").SetValue(i);
      cl.ExecSQL();
      en.ParamByName("id").SetValue(i);
      en.ExecSQL();
    }
    // The reading connection sees only committed rows, so this must come before any search.
    tx.Commit();
    ctx = bench::ConectarContexto(escrita, leitura, path, false);
  }
};

Base& B() {
  static Base b;
  return b;
}

// Returns the mean milliseconds per call. The first call is left outside the clock, so one-time
// costs such as a cold cache do not count. vezes is the divisor and must be above zero.
template <typename F>
double Medir(F f, int vezes = 20) {
  f();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < vezes; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / vezes;
}

// The bare first page of a one-word product search: the same rows, one SELECT, no price rules.
void PaginaProdutosNua() {
  db::Query q(B().leitura);
  // The pattern starts with a wildcard, so an index on the description cannot narrow the match.
  // The id as last sort key fixes the order of equal descriptions.
  q.SetSQL("select first 30 pro.pro_idpk, pro.pro_descricao, pro.pro_preco_venda, pre.pre_estoque_disponivel "
           "from produto pro left join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk "
           "where pro.pro_empresa_idpk = 1 and pro.pro_inativo = 1 and pro.pro_preco_venda > 0 and "
           "lower(pro.pro_descricao collate unicode_ci_ai) like '%cerveja%' order by pro.pro_descricao, pro.pro_idpk");
  q.Run();
  benchmark::DoNotOptimize(q.RecordCount());
}

// Must keep the same company, word and page size as the bare SELECT above, or the ratio would
// compare different work.
void PaginaProdutosSeletor() {
  sale::TConfigSeletorProduto c;
  c.EmpresaIdpk = "1";
  c.PacoteBarra = "1";
  benchmark::DoNotOptimize(sale::BuscarProdutosSeletor(B().leitura, c, "cerveja", 0, 30).size());
}

void PaginaClientesNua() {
  db::Query q(B().leitura);
  // The prefix is a whole CPF, all are 11 digits long and none repeats, so exactly one customer
  // matches.
  q.SetSQL("select first 30 cli.cli_idpk, pes.pes_nome_razaosocial, pes.pes_cnpj_cpf from cliente cli "
           "join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk where cli.cli_empresa_idpk = 1 and "
           "pes.pes_cnpj_cpf starting with '" + Cpf(777) + "' order by pes.pes_nome_razaosocial, cli.cli_idpk");
  q.Run();
  benchmark::DoNotOptimize(q.RecordCount());
}

void PaginaClientesSeletor() {
  sale::TBuscaClientes busca(*B().ctx, core::tpLiberado);
  const auto r = busca.Pagina(QString::fromStdString(Cpf(777)), 0, 30);
  if (r.size() != 1) std::abort();  // the bench measures a search that finds its customer
  benchmark::DoNotOptimize(r.size());
}

void BM_ProdutosPaginaNua(benchmark::State& state) {
  for (auto _ : state) PaginaProdutosNua();
}
BENCHMARK(BM_ProdutosPaginaNua)->Unit(benchmark::kMillisecond);

void BM_ProdutosSeletor(benchmark::State& state) {
  for (auto _ : state) PaginaProdutosSeletor();
  // Taken after the timed loop, so it does not add to the benchmark's own time. Both sides are
  // measured here, so the ratio holds even when a filter skips the bare benchmark. For example, 6
  // ms against 3 ms gives 2.
  state.counters["x_bare"] = Medir(PaginaProdutosSeletor) / Medir(PaginaProdutosNua);
}
BENCHMARK(BM_ProdutosSeletor)->Unit(benchmark::kMillisecond);

void BM_ClientesPaginaNua(benchmark::State& state) {
  for (auto _ : state) PaginaClientesNua();
}
BENCHMARK(BM_ClientesPaginaNua)->Unit(benchmark::kMillisecond);

void BM_ClientesSeletor(benchmark::State& state) {
  for (auto _ : state) PaginaClientesSeletor();
  state.counters["x_bare"] = Medir(PaginaClientesSeletor) / Medir(PaginaClientesNua);
}
BENCHMARK(BM_ClientesSeletor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
