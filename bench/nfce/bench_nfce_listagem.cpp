// The NFC-e list with 100,000 NFC-e of the open company: the first page of 30 rows (as the cards are
// filled from them) against the bare SELECT of the same page in the same run (aim: within 3x), and
// the totals strip (one grouped query for the seven boxes) against that grouped query bare (aim:
// within 2x).
#include <benchmark/benchmark.h>

#include <QDate>
#include <string>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "fiscal/nfce/listagem_nfce.h"
#include "sale/contexto_venda.h"
#include "support/base_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

constexpr int kNfce = 100000;

struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;
  nfce::TFiltroNfce filtro;

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-nfce");
    db::Transaction& tx = escrita.DefaultTransaction();
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    tx.StartTransaction();
    db::Query l(escrita, &tx);
    l.SetSQL("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_numero, nof_serie, nof_data_emissao, "
             "nof_hora_emissao, nof_total_nota, nof_dest_razao_social, nof_origem_id, nof_tipo, sincronizacao, "
             "nof_usuario_idpk) values (:id, 1, :status, :numero, 1, :data, :hora, :total, :razao, :origem, 1, :sinc, 7)");
    const QDate inicio(2025, 4, 1);
    for (int i = 1; i <= kNfce; ++i) {
      l.ParamByName("id").SetValue(-i);
      l.ParamByName("status").SetValue(1 + i % 6);
      l.ParamByName("numero").SetValue(i);
      l.ParamByName("data").SetValue(db::Value(inicio.addDays(i * 365 / kNfce)));
      l.ParamByName("hora").SetValue(db::Value(QTime(8, 0).addSecs(i % 36000)));
      l.ParamByName("total").SetValue(10.0 + i % 97);
      l.ParamByName("razao").SetValue(i % 3 ? db::Value("Cliente " + std::to_string(i)) : db::Value());
      l.ParamByName("origem").SetValue(std::to_string(i));
      l.ParamByName("sinc").SetValue(i % 500 == 0 ? 1 : 0);
      l.ExecSQL();
    }
    tx.Commit();
    ctx = bench::ConectarContexto(escrita, leitura, path, false);
    filtro.PeriodoPadrao(QDate(2026, 3, 31));
  }
};

Base& B() {
  static Base b;
  return b;
}

nfce::TListagemNfce Listagem() { return nfce::TListagemNfce(*B().ctx, {"1", "7", false}); }

// The reference: the same first page, bare.
void BM_PaginaNua(benchmark::State& state) {
  db::Query q(B().leitura);
  q.SetSQL("select first 30 skip 0 nof_idpk, nof_tipo, nof_origem_id, nof_qrcode_link, nof_data_emissao, "
           "nof_hora_emissao, nof_numero, nof_serie, nof_total_nota, nof_dest_razao_social, nof_dest_cnpj_cpf, "
           "sincronizacao, erro_sincronizacao, nof_status from nfce where (nof_empresa_idpk = 1) and "
           "(nof_data_emissao between :de and :ate) order by sincronizacao desc, nof_data_emissao desc, "
           "nof_hora_emissao desc, nof_idpk desc");
  for (auto _ : state) {
    q.ParamByName("de").SetValue(db::Value(B().filtro.De));
    q.ParamByName("ate").SetValue(db::Value(B().filtro.Ate));
    q.Open();
    benchmark::DoNotOptimize(q.RecordCount());
  }
}
BENCHMARK(BM_PaginaNua)->Unit(benchmark::kMillisecond);

// The list's first page: the rows the 30 cards are made from.
void BM_PrimeiraPagina(benchmark::State& state) {
  auto l = Listagem();
  for (auto _ : state) benchmark::DoNotOptimize(l.BuscarPaginaNfce(B().filtro, 0, nfce::kPaginaNfce, {}).size());
}
BENCHMARK(BM_PrimeiraPagina)->Unit(benchmark::kMillisecond);

// The reference of the totals: one grouped query, bare.
void BM_AgrupadaNua(benchmark::State& state) {
  db::Query q(B().leitura);
  q.SetSQL("select nof_status, sum(nof_total_nota), count(*) from nfce where (nof_empresa_idpk = 1) and "
           "(nof_data_emissao between :de and :ate) group by nof_status");
  for (auto _ : state) {
    q.ParamByName("de").SetValue(db::Value(B().filtro.De));
    q.ParamByName("ate").SetValue(db::Value(B().filtro.Ate));
    q.Open();
    benchmark::DoNotOptimize(q.RecordCount());
  }
}
BENCHMARK(BM_AgrupadaNua)->Unit(benchmark::kMillisecond);

// The totals strip: the seven boxes.
void BM_Totalizadores(benchmark::State& state) {
  auto l = Listagem();
  for (auto _ : state) benchmark::DoNotOptimize(l.ListarTotalizadores(B().filtro)[0].Quantidade);
}
BENCHMARK(BM_Totalizadores)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
