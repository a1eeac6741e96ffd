// Orders with 10,000 orders of 30 lines each (every tenth line a kit of two parts, every fifth an
// add-on): the open-orders list's first page and one order's details (its first page of items with
// kit parts and add-ons, and its payment lines), each against
// the bare SELECTs of the same rows in the same run; and the split of a 200-line order into a
// partial sale against one bare transaction writing the same rows. The ratios are printed at the
// end (aim: within 3x).
#include <benchmark/benchmark.h>

#include <QDate>
#include <cstdio>
#include <map>
#include <string>

#include "backoffice/pedidos_abertos.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "sale/divisao_pedido.h"
#include "support/base_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

// With 30 lines, three of them kits of two parts, an order takes 36 item rows: 360,000 in the
// whole base, plus six add-ons per order, 60,000 in all.
constexpr int kPedidos = 10000;
constexpr int kLinhas = 30;
constexpr int kLinhasDivisao = 200;
// A fixed day, used by both the fill and the filters, so the same orders fall in the period
// whenever the benchmark runs.
const QDate kHoje(2026, 3, 20);

// The context is declared after the two connections it is made from, so it is destroyed before
// them.
struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-pedidos");
    db::Transaction& tx = escrita.DefaultTransaction();
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    // One transaction holds the whole fill, which spares a commit per row; the four statements
    // below are set once and only their parameters change.
    tx.StartTransaction();
    db::Query v(escrita, &tx);
    v.SetSQL("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
             "sincronizacao, ven_cliente_nome, ven_valor_total) values (:id, :id, 1, 'pedido', 'Pendente', :data, "
             "'10:00:00', 0, :cliente, 300)");
    db::Query i(escrita, &tx);
    i.SetSQL("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, "
             "vei_valor_unitario, vei_valor_total, vei_desconto_tipo, vei_desconto_valor, situacao) values (:id, :venda, "
             ":produto, :nome, 2, 5, 10, '$', 0, 'A')");
    db::Query k(escrita, &tx);
    k.SetSQL("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_item_pai_idpk, vei_produto_idpk, vei_produto_nome, "
             "vei_quantidade, vei_composicao_quantidade, vei_valor_unitario, vei_valor_total, situacao) values (:id, :venda, "
             ":pai, :produto, :nome, 2, 1, 0, 0, 'A')");
    db::Query a(escrita, &tx);
    a.SetSQL("insert into item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
             "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_quantidade) values (:id, 1, "
             "current_timestamp, 'G1', 'I1', :venda, :item, 1)");
    // Runs on across orders and is shared by lines and kit parts, so ids never repeat: order p
    // owns 36 * (p - 1) + 1 to 36 * p, which for order 5000 is 179965 to 180000.
    int item = 0;
    for (int p = 1; p <= kPedidos; ++p) {
      v.ParamByName("id").SetValue(p);
      // Spreads the orders over 25 days, 400 on each. Since time and sync state are equal for all,
      // date and then id decide the list: the first page is 10000, 9975, 9950 and so on down to
      // 9525.
      v.ParamByName("data").SetValue(db::Value(kHoje.addDays(-(p % 25))));
      v.ParamByName("cliente").SetValue("Cliente " + std::to_string(p));
      v.ExecSQL();
      for (int l = 0; l < kLinhas; ++l) {
        ++item;
        i.ParamByName("id").SetValue(item);
        i.ParamByName("venda").SetValue(p);
        i.ParamByName("produto").SetValue(1 + l);
        i.ParamByName("nome").SetValue("Produto " + std::to_string(1 + l));
        i.ExecSQL();
        if (l % 10 == 3) {
          // Keeps the kit's id, because item moves on for the parts. In order 1 the fourth line is
          // item 4 and its parts are 5 and 6.
          const int kit = item;
          db::Query t(escrita, &tx);
          // The insert for lines has no type column, so the kit is marked afterwards.
          t.SetSQL("update venda_itens set vei_produto_tipo = 'K' where vei_idpk = :id");
          t.ParamByName("id").SetValue(kit);
          t.ExecSQL();
          for (int parte = 0; parte < 2; ++parte) {
            ++item;
            k.ParamByName("id").SetValue(item);
            k.ParamByName("venda").SetValue(p);
            k.ParamByName("pai").SetValue(kit);
            k.ParamByName("produto").SetValue(100 + parte);
            k.ParamByName("nome").SetValue("Parte " + std::to_string(parte + 1));
            k.ExecSQL();
          }
        }
        // Here item is still the line's own id: a kit has l % 10 == 3, which is never a multiple
        // of 5. If the two conditions could meet, the add-on would hang on the kit's last part.
        if (l % 5 == 0) {
          a.ParamByName("id").SetValue("A" + std::to_string(item));
          a.ParamByName("venda").SetValue(p);
          a.ParamByName("item").SetValue(item);
          a.ExecSQL();
        }
      }
    }
    db::Query x(escrita, &tx);
    x.ExecSQL("insert into produto_adicional (pra_idpk, pra_empresa_idpk, pra_data_insercao, pra_nome) values ('G1', 1, "
              "current_timestamp, 'Molhos')");
    x.ExecSQL("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, pai_produto_idpk, pai_nome) "
              "values ('I1', 1, current_timestamp, 1, 'Alho')");
    // Committed before the context connects, so that the reading connection can see the rows.
    tx.Commit();
    // The program's connections keep their prepared statements (as the bare references do theirs).
    ctx = bench::ConectarContexto(escrita, leitura, path, true);
  }
};

Base& B() {
  // Built on the first call and shared by the benchmarks, so the first caller pays for the fill.
  // In a full run that is BM_PaginaPedidosBare, which calls it ahead of its timed loop.
  static Base b;
  return b;
}

backoffice::TConsultaPedidos Consulta() {
  backoffice::TConsultaPedidos c;
  c.EmpresaIdpk = "1";
  c.Filtro = backoffice::FiltroPedidoPadrao(kHoje);
  return c;
}

// The reference: the same first page of orders, bare.
void BM_PaginaPedidosBare(benchmark::State& state) {
  db::Query q(B().leitura);
  q.SetSQL("SELECT FIRST 20 SKIP 0 ven.ven_idpk, ven.ven_numero, ven.ven_status, ven.ven_valor_total, ven.ven_desconto_valor, "
           "ven.ven_total_frete, ven.ven_total_despesas_acessorias, ven.ven_total_seguro, ven.ven_data, ven.ven_cliente_nome, "
           "ven.ven_cliente_responsavel, ven.erro_sincronizacao, ven.sincronizacao, ven.ven_sistema_integrado_idpk, "
           "ven.ven_catalogo_forma_recebimento, ven.ven_catalogo_pagar_entrega, ven.ven_origem_id, ven.ven_separacao_idpk "
           "from venda ven where (ven.ven_empresa_idpk = 1) and (ven.ven_tipo = 'pedido') and (ven_data between :de and :ate) "
           "order by ven.sincronizacao desc, ven.ven_data desc, ven.ven_hora desc, ven.ven_idpk desc");
  for (auto _ : state) {
    // The period runs from 20 February to 20 March. The oldest order is 24 days back, on 24
    // February, so all 10,000 filled orders qualify and the engine has to pick 20 of them.
    q.ParamByName("de").SetValue(db::Value(kHoje.addMonths(-1)));
    q.ParamByName("ate").SetValue(db::Value(kHoje));
    q.Open();
    benchmark::DoNotOptimize(q.RecordCount());
  }
}
BENCHMARK(BM_PaginaPedidosBare)->Unit(benchmark::kMillisecond);

void BM_PrimeiraPaginaPedidos(benchmark::State& state) {
  // Built outside the loop; what is timed is the search and the building of its result.
  const auto c = Consulta();
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::BuscarPedido(*B().ctx, c).size());
}
BENCHMARK(BM_PrimeiraPaginaPedidos)->Unit(benchmark::kMillisecond);

// The reference: the same items, the kits' parts, the add-ons and the payment lines, bare.
void BM_DetalhesPedidoBare(benchmark::State& state) {
  db::Query i(B().leitura), k(B().leitura), a(B().leitura), f(B().leitura);
  // Leaving out rows with a parent gives the order's own lines; kit parts come from the second
  // query. The 15 rows from 0 match the page that BM_DetalhesPedido asks for.
  i.SetSQL("SELECT FIRST 15 SKIP 0 prf.prf_foto_path, vei.* from venda_itens vei left outer join produto_foto prf on "
           "prf.prf_produto_idpk = vei.vei_produto_idpk and prf.prf_foto_principal = 1 where (vei.vei_item_pai_idpk is null) "
           "and (vei.vei_venda_idpk = :pedido) order by vei_idpk asc");
  k.SetSQL("select vei_item_pai_idpk, vei_composicao_quantidade, vei_produto_nome from venda_itens where vei_venda_idpk = "
           ":pedido and vei_item_pai_idpk is not null");
  a.SetSQL("select ita_venda_itens_idpk, ita_quantidade from item_adicional where ita_venda_idpk = :pedido and situacao = 'A'");
  // The fill writes no payment lines, so for order 5000 this measures the cost of a lookup.
  f.SetSQL("select vfp_idpk from venda_forma_pagamento where situacao = 'A' and vfp_venda_idpk = :pedido");
  for (auto _ : state) {
    for (db::Query* q : {&i, &k, &a, &f}) {
      q->ParamByName("pedido").SetValue(5000);
      q->Open();
      benchmark::DoNotOptimize(q->RecordCount());
    }
  }
}
BENCHMARK(BM_DetalhesPedidoBare)->Unit(benchmark::kMillisecond);

void BM_DetalhesPedido(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(backoffice::BuscarProdutosPedido(*B().ctx, "5000", 0, 15).size());
    benchmark::DoNotOptimize(backoffice::ListarFormasPagamentoPedido(*B().ctx, "5000").size());
  }
}
BENCHMARK(BM_DetalhesPedido)->Unit(benchmark::kMillisecond);

// A fresh local order of 200 lines of 2 units (outside the timing).
int NovoPedido200() {
  // Negative ids can't meet those of the fill, and each order reserves 1000 of them. The first is
  // -1000000 with lines -1000001 to -1000200; the next starts at -1001000.
  static int proximo = -1000000;
  const int pedido = proximo;
  proximo -= 1000;
  // Starts and commits the write connection's default transaction itself, so it must be called
  // while that one is not open; the bare reference starts it again afterwards.
  db::Transaction& tx = B().escrita.DefaultTransaction();
  tx.StartTransaction();
  db::Query v(B().escrita, &tx);
  v.SetSQL("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, sincronizacao, "
           "ven_valor_total) values (:id, :id, 1, 'pedido', 'Pendente', current_date, 1, 2000)");
  v.ParamByName("id").SetValue(pedido);
  v.ExecSQL();
  db::Query i(B().escrita, &tx);
  // Two units at 5 less a discount of 1 give the line total of 9.
  i.SetSQL("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, "
           "vei_valor_unitario, vei_valor_total, vei_desconto_tipo, vei_desconto_valor, situacao) values (:id, :venda, 1, "
           "'Produto', 2, 5, 9, '$', 1, 'A')");
  for (int l = 1; l <= kLinhasDivisao; ++l) {
    i.ParamByName("id").SetValue(pedido - l);
    i.ParamByName("venda").SetValue(pedido);
    i.ExecSQL();
  }
  tx.Commit();
  return pedido;
}

// The reference: one transaction inserting 200 lines and updating 200 lines, bare.
void BM_Divisao200Bare(benchmark::State& state) {
  for (auto _ : state) {
    // An order can be split just once from its initial state, so each iteration gets a new one,
    // created with the clock stopped.
    state.PauseTiming();
    const int pedido = NovoPedido200();
    state.ResumeTiming();
    db::Transaction& tx = B().escrita.DefaultTransaction();
    tx.StartTransaction();
    db::Query ins(B().escrita, &tx), upd(B().escrita, &tx);
    // Half of each line moves: one unit at 5 with half the discount, 0.5, makes 4.5. The update
    // leaves the same figures on the original, so the two halves add up to the 9 of NovoPedido200.
    ins.SetSQL("insert into venda_itens (vei_idpk, vei_venda_idpk, origem_idpk, origem_quantidade, vei_produto_idpk, "
               "vei_produto_nome, vei_quantidade, vei_valor_unitario, vei_valor_total, vei_desconto_valor, situacao) values "
               "(:id, :venda, :origem, 1, 1, 'Produto', 1, 5, 4.5, 0.5, 'A')");
    upd.SetSQL("update venda_itens set vei_quantidade = 1, vei_desconto_valor = 0.5, vei_valor_total = 4.5 where vei_idpk = :id");
    for (int l = 1; l <= kLinhasDivisao; ++l) {
      // Stays within the order's block of 1000 ids: for -1000000 the new lines are -1000501 to
      // -1000700 and their sale is -1000499, clear of the original lines.
      ins.ParamByName("id").SetValue(pedido - 500 - l);
      ins.ParamByName("venda").SetValue(pedido - 499);
      ins.ParamByName("origem").SetValue(pedido - l);
      ins.ExecSQL();
      upd.ParamByName("id").SetValue(pedido - l);
      upd.ExecSQL();
    }
    tx.Commit();
  }
}
BENCHMARK(BM_Divisao200Bare)->Unit(benchmark::kMillisecond);

void BM_Divisao200(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const int pedido = NovoPedido200();
    sale::TVenda venda(*B().ctx);
    sale::TDivisaoPedido divisao(*B().ctx, venda);
    const QString id = QString::number(pedido);
    // Opens the partial sale before its lines can be inserted; like the order and the list of
    // lines, it is left out of the timing.
    divisao.IniciarVendaParcial(id);
    std::vector<sale::TProdutosVenda> linhas(kLinhasDivisao);
    for (int l = 1; l <= kLinhasDivisao; ++l) {
      // Ids follow NovoPedido200, where line l is pedido - l, so element 0 names pedido - 1. The
      // original quantity must also agree with the 2 inserted there.
      linhas[l - 1].VendaProdutoIdpk = QString::number(pedido - l);
      linhas[l - 1].QuantidadeOriginal = 2;
      linhas[l - 1].QuantidadeDividida = 1;
    }
    state.ResumeTiming();
    divisao.InserirProdutosVendaParcial(id, linhas);
  }
}
BENCHMARK(BM_Divisao200)->Unit(benchmark::kMillisecond);

// Keeps each run's mean real time for the ratios.
class Relator : public benchmark::ConsoleReporter {
 public:
  // Real time per iteration by benchmark name, in that benchmark's own unit. Both sides of a ratio
  // must therefore be registered with the same unit, as the pairs here are with milliseconds.
  std::map<std::string, double> tempos;
  // A run that ended in error leaves no entry, and a later run of the same name replaces the
  // earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
    // Hands the runs on to the base class, which prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  const auto razao = [&](const char* caminho, const char* referencia) {
    const auto a = relator.tempos.find(caminho), b = relator.tempos.find(referencia);
    // Prints nothing when either side is missing, as when a filter left it out, or when the
    // reference time is zero and can't be divided by.
    if (a == relator.tempos.end() || b == relator.tempos.end() || b->second <= 0) return;
    // A page at 6 ms against a reference at 2 ms prints 3.00x. The ratio is for reading: the exit
    // status stays 0 whatever it is.
    std::printf("ratio %s / %s: %.2fx (aim: within 3x)\n", caminho, referencia, a->second / b->second);
  };
  // Called after the benchmarks have run, since the reporter fills the times as they finish; the
  // names must match the registered ones exactly.
  razao("BM_PrimeiraPaginaPedidos", "BM_PaginaPedidosBare");
  razao("BM_DetalhesPedido", "BM_DetalhesPedidoBare");
  razao("BM_Divisao200", "BM_Divisao200Bare");
  benchmark::Shutdown();
  return 0;
}
