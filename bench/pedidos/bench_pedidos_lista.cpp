// The open-orders list's first page (20 of 30 open orders) as the finished sales beside the orders
// grow from none to 1,000, 10,000 and 100,000: its time against the same page with no sales (aim:
// flat, at most 1.3x) and the rows the engine read for it against the rows shown (aim: at most 3x,
// printed at the end). The same page with the list's index switched off shows what the sales cost
// without it.
#include <benchmark/benchmark.h>

#include <QDate>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "backoffice/pedidos_abertos.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/contexto_venda.h"
#include "support/base_bench.h"
#include "support/razoes_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

const QDate kHoje(2026, 3, 20);
constexpr int kPedidos = 30;

struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;
  int vendas = 0;
  bool indice = true;

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-pedidos-lista");
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    q.ExecSQL("execute block as declare i int = 1; begin while (i <= " + std::to_string(kPedidos) +
              ") do begin insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, "
              "ven_hora, sincronizacao, ven_cliente_nome, ven_valor_total) values (:i, :i, 1, 'pedido', 'Pendente', "
              "dateadd(-mod(:i, 25) day to date '2026-03-20'), '10:00:00', mod(:i, 4 ) / 3, 'Cliente ' || :i, 300); "
              "i = i + 1; end end");
    ctx = bench::ConectarContexto(escrita, leitura, path, true);
  }

  // Finished sales of the company up to `n` (they only grow), spread over the last two months.
  void Vendas(int n) {
    if (n <= vendas) return;
    db::Query q(escrita);
    q.ExecSQL("execute block as declare i int = " + std::to_string(vendas + 1) + "; begin while (i <= " +
              std::to_string(n) + ") do begin insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, "
              "ven_status, ven_data, ven_hora, sincronizacao, ven_valor_total) values (1000000 + :i, :i, 1, 'venda', "
              "'Finalizada', dateadd(-mod(:i, 60) day to date '2026-03-20'), '11:00:00', mod(:i, 2), 50); i = i + 1; end end");
    vendas = n;
  }

  void Indice(bool ativo) {
    if (ativo == indice) return;
    leitura.ClearStatements();  // the kept statements hold the index
    db::Query q(escrita);
    q.ExecSQL(std::string("alter index IDX_VEN_EMP_TIPO_ORDEM ") + (ativo ? "active" : "inactive"));
    indice = ativo;
  }

  double Lidos() {
    db::Query q(leitura);
    q.Open("select r.mon$record_seq_reads + r.mon$record_idx_reads from mon$attachments a join mon$record_stats r "
           "on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
    return q.Fields(0).AsFloat();
  }
};

Base& B() {
  static Base b;
  return b;
}

backoffice::TConsultaPedidos Consulta() {
  backoffice::TConsultaPedidos c;
  c.EmpresaIdpk = "1";
  c.Filtro = backoffice::FiltroPedidoPadrao(kHoje);
  return c;
}

struct TLeitura {
  double lidos = 0, mostrados = 0;
};
std::map<std::string, TLeitura> gLeituras;

// range(0): finished sales; range(1): 1 with the list's index, 0 with it switched off.
void BM_PrimeiraPagina(benchmark::State& state) {
  Base& b = B();
  b.Indice(state.range(1) != 0);
  b.Vendas(static_cast<int>(state.range(0)));
  const auto c = Consulta();
  backoffice::BuscarPedido(*b.ctx, c);  // prepared once, as the screen's second page finds it
  // What the engine read for one page, less what reading the figure itself reads.
  const double a0 = b.Lidos();
  const double vazio = b.Lidos() - a0;
  const double a1 = b.Lidos();
  const size_t mostrados = backoffice::BuscarPedido(*b.ctx, c).size();
  const double lidos = b.Lidos() - a1 - vazio;
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::BuscarPedido(*b.ctx, c).size());
  state.counters["lidas"] = lidos;
  state.counters["mostradas"] = static_cast<double>(mostrados);
  gLeituras["BM_PrimeiraPagina/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1))] = {
      lidos, static_cast<double>(mostrados)};
}

}  // namespace

BENCHMARK(BM_PrimeiraPagina)
    ->Args({0, 1})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const int r = bench::RodarComRazoes(argc, argv,
                                      {{"BM_PrimeiraPagina/1000/1", "BM_PrimeiraPagina/0/1", 1.3},
                                       {"BM_PrimeiraPagina/10000/1", "BM_PrimeiraPagina/0/1", 1.3},
                                       {"BM_PrimeiraPagina/100000/1", "BM_PrimeiraPagina/0/1", 1.3},
                                       {"BM_PrimeiraPagina/100000/0", "BM_PrimeiraPagina/0/1", 1.3}});
  for (const auto& [nome, l] : gLeituras)
    std::printf("%s: %.0f rows read for %.0f shown, %.2fx (aim: at most 3x) %s\n", nome.c_str(), l.lidos, l.mostrados,
                l.mostrados > 0 ? l.lidos / l.mostrados : 0.0, l.lidos <= 3 * l.mostrados ? "ok" : "OVER");
  return r;
}
