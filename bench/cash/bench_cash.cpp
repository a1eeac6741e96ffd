// The cash-register screen's first display with a register of 20,000 entries: the first page of
// 30 entries plus the register's totals, as a ratio against the bare indexed SELECT of the same
// page in the same run (aim: within 3x). The page rides on the (fcl_caixa_idpk, fcl_data_insercao)
// index and the totals are the running totals kept with the lines (caixa_total).
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <string>

#include "cash/lancamentos_caixa.h"
#include "cash/totais_caixa.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/contexto_venda.h"
#include "support/base_bench.h"
#include "support/razoes_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

constexpr int kLancamentos = 20000;
const char* const kCaixa = "0123456789ABCDEF0123456789ABCDEF";

struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-cash");
    db::Transaction& tx = escrita.DefaultTransaction();
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    q.ExecSQL(std::string("insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_numero, "
                          "cai_data, cai_data_abertura) values ('") + kCaixa + "', 1, 7, 1, -1, current_date, current_timestamp)");
    tx.StartTransaction();
    db::Query l(escrita, &tx);
    l.SetSQL("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
             "fcl_descricao, fcl_origem, fcl_lancamento_tipo, fcl_data_insercao) values (:id, 1, :caixa, :tipo, :valor, "
             ":descricao, 1, 'A', :insercao)");
    const char* descricoes[] = {"Venda - Dinheiro", "Venda - Cartão de crédito", "Sangria", "Suprimento"};
    const int tipos[] = {4, 5, 3, 3};
    for (int i = 1; i <= kLancamentos; ++i) {
      l.ParamByName("id").SetValue(-i);
      l.ParamByName("caixa").SetValue(std::string(kCaixa));
      l.ParamByName("tipo").SetValue(tipos[i % 4]);
      l.ParamByName("valor").SetValue(i % 4 == 2 ? -5.0 : 10.0 + (i % 7));
      l.ParamByName("descricao").SetValue(std::string(descricoes[i % 4]));
      l.ParamByName("insercao").SetValue(db::Value(QDateTime(QDate(2026, 3, 20), QTime(8, 0)).addSecs(i)));
      l.ExecSQL();
    }
    tx.Commit();
    ctx = bench::ConectarContexto(escrita, leitura, path, false);
  }
};

Base& B() {
  static Base b;
  return b;
}

// The reference: the same first page, bare.
void BM_PaginaIndexada(benchmark::State& state) {
  db::Query q(B().leitura);
  q.SetSQL("SELECT FIRST 30 SKIP 0 fcl_idpk, fcl_tipo, fcl_valor, fcl_data_insercao, fcl_descricao, fcl_observacao, "
           "fcl_origem, sincronizacao, erro_sincronizacao from financeiro_conta_lancamento where "
           "(fcl_caixa_idpk = :caixa) order by fcl_data_insercao asc");
  for (auto _ : state) {
    q.ParamByName("caixa").SetValue(std::string(kCaixa));
    q.Open();
    benchmark::DoNotOptimize(q.RecordCount());
  }
}
BENCHMARK(BM_PaginaIndexada)->Unit(benchmark::kMillisecond);

// The screen's first display: the page and the four totals.
void BM_PrimeiraPaginaETotais(benchmark::State& state) {
  for (auto _ : state) {
    const auto pagina = cash::BuscarLancamentos(*B().ctx, kCaixa, 0, cash::kPaginaLancamentos, {});
    const auto totais = cash::CalcularTotaisCaixa(*B().ctx, kCaixa);
    benchmark::DoNotOptimize(pagina.size());
    benchmark::DoNotOptimize(totais.SaldoEsperado());
  }
}
BENCHMARK(BM_PrimeiraPaginaETotais)->Unit(benchmark::kMillisecond);

// Its two parts.
void BM_PrimeiraPagina(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cash::BuscarLancamentos(*B().ctx, kCaixa, 0, cash::kPaginaLancamentos, {}));
}
BENCHMARK(BM_PrimeiraPagina)->Unit(benchmark::kMillisecond);

void BM_Totais(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cash::CalcularTotaisCaixa(*B().ctx, kCaixa).SaldoEsperado());
}
BENCHMARK(BM_Totais)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return kv::bench::RodarComRazoes(argc, argv, {{"BM_PrimeiraPaginaETotais", "BM_PaginaIndexada", 3.0}});
}
