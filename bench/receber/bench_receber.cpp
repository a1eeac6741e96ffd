// The receivables, returns and vouchers lists and the receipt at shop scale, each against the bare
// statement doing the same reads or writes in the same run:
// - with 50,000 receivables, the list's first page (aim: at most 1.5x the bare page query) and its
//   five totals (at most 2x one bare grouped query);
// - a receipt of 20 marked receivables, listed and posted (at most 3x one bare transaction writing
//   the same entries and statuses);
// - with 20,000 returns and 20,000 vouchers, each list's first page (at most 1.5x its bare query).
#include <benchmark/benchmark.h>

#include <QDate>
#include <memory>
#include <string>

#include "backoffice/contas_receber.h"
#include "backoffice/devolucao.h"
#include "backoffice/recebimento_contas.h"
#include "backoffice/vale_credito.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "sale/contexto_venda.h"
#include "support/base_bench.h"
#include "support/razoes_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

// The same day is written as a literal in the seeding SQL and in the bare totals query, so all of
// them must change together.
const QDate kHoje(2026, 3, 20);
// kRecebidas is the number of receivables each receipt consumes; see the fixed iteration count at
// the registrations.
constexpr int kContas = 50000, kDevolucoes = 20000, kVales = 20000, kRecebidas = 20;

// One seeded database shared by all the benchmarks. The receipt benchmarks change it as they run:
// each round uses up receivables, and proxima carries the position from one benchmark to the next.
struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;
  sale::RelogioFixo relogio{QDateTime(kHoje, QTime(10, 0))};
  int proxima = 1;  // the next receivable a receipt takes

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-receber");
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    // Account 4 and payment method 1 are the ids that both receipt benchmarks post to.
    q.ExecSQL("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo) values (4, 1, "
              "'Caixa', 'C')");
    q.ExecSQL("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
              "fop_cobranca_integrada) values (1, 1, 'Dinheiro', 1, 1, 'N')");
    // The loop runs inside the server as a single statement, so there is no round trip per row.
    // Due dates go from 60 days before the fixed day to 59 after it, which fills all three groups
    // of the bare totals. For i = 60 the value is 70 and the due date is the fixed day itself; for
    // i = 1 they are 11 and 59 days earlier.
    q.ExecSQL("execute block as declare i int = 1; begin while (i <= " + std::to_string(kContas) +
              ") do begin insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, "
              "fmo_data_vencimento, fmo_data_emissao, fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_multa, "
              "fmo_juros_mes, fmo_quitada_valor_bruto, fmo_quitada_valor_liquido, selecionado, fmo_ultima_alteracao) values (:i, 1, "
              "'Aberta', 10 + mod(:i, 90), dateadd(mod(:i, 120) - 60 day to date '2026-03-20'), date '2026-01-02', "
              "mod(:i, 500) + 1, 'Cliente ' || mod(:i, 500), 'Parcela ' || :i, 2, 1, 0, 0, 0, current_timestamp); i = i + 1; end end");
    // Insertion times are one second apart, so the newest-first order has no ties and the first
    // page starts at the highest id.
    q.ExecSQL("execute block as declare i int = 1; begin while (i <= " + std::to_string(kDevolucoes) +
              ") do begin insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, "
              "dev_valor_total, dev_excluido, dev_data_insercao, sincronizacao) values (:i, 1, 1, date '2026-03-01', "
              "25, 'N', dateadd(:i second to timestamp '2026-01-01 08:00:00'), 1); i = i + 1; end end");
    // The code is the id padded to 13 digits, which keeps it unique. Insertion times are spaced as
    // for the returns.
    q.ExecSQL("execute block as declare i int = 1; begin while (i <= " + std::to_string(kVales) +
              ") do begin insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_codigo, vac_valor, "
              "vac_valor_utilizado, vac_status, vac_excluido, vac_data_insercao, sincronizacao) values (:i, 1, "
              "lpad(:i, 13, '0'), 30, 0, 1, 'N', dateadd(:i second to timestamp '2026-01-01 08:00:00'), 1); "
              "i = i + 1; end end");
    ctx = bench::ConectarContexto(escrita, leitura, path, true);
    // The context is given the clock's address, not a copy, so the clock has to stay alive while
    // the context is in use. It stands at 10:00 on kHoje, in step with the seeded dates.
    ctx->Relogio = &relogio;
  }

  // Marks the next 20 open receivables, as the list does before a receipt.
  void Marcar() {
    // The range includes both ends: with proxima at 1 it marks 1 to 20, and the next call marks 21
    // to 40.
    ctx->ExecInTransaction([&] {
      ctx->Escrever("update financeiro_movimento set selecionado = 1 where fmo_idpk between :a and :b",
                    {{"a", db::Value(proxima)}, {"b", db::Value(proxima + kRecebidas - 1)}});
    });
    // Advances only after the transaction has returned, so an exception leaves the same range to
    // be marked again. It never goes back, so no receivable is received twice.
    proxima += kRecebidas;
  }

  // Walks the whole result, so that every row is fetched and not just the first. The count it
  // returns covers rows whose first column is not null, and gives the caller a value to keep
  // alive.
  int LerTudo(const std::string& sql) {
    db::Query q(leitura);
    q.SetSQL(sql);
    q.Open();
    int n = 0;
    for (q.First(); !q.Eof(); q.Next()) n += q.Fields(0).IsNull() ? 0 : 1;
    return n;
  }
};

// Each benchmark calls this before its timed loop, which keeps the seeding out of the measurement.
Base& B() {
  static Base b;
  return b;
}

// Sets only the company and the day, leaving the other filters at their defaults. The day is
// passed in so that the list agrees with the date literal in the bare totals.
backoffice::TConsultaContasReceber Consulta() {
  backoffice::TConsultaContasReceber c;
  c.EmpresaIdpk = "1";
  c.Hoje = kHoje;
  return c;
}

void BM_ContasPrimeiraPagina(benchmark::State& state) {
  Base& b = B();
  const auto c = Consulta();
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::ListarContasReceber(*b.ctx, c, 0).size());
}

void BM_ContasPaginaBruta(benchmark::State& state) {
  Base& b = B();
  // Received rows still satisfy this filter, since only renegotiated ones are excluded; the
  // receipt benchmarks therefore do not shrink the set.
  const std::string sql =
      "select first 30 fmo_idpk, fmo_status, fmo_data_vencimento, fmo_descricao, fmo_link_compartilhamento, fmo_valor, "
      "fmo_sacado_nome, fmo_quitada_valor_bruto, fmo_parcela, fmo_carencia_dias, selecionado, fmo_juros_mes, fmo_multa "
      "from financeiro_movimento where fmo_empresa_idpk = 1 and fmo_excluido = 'N' and fmo_status <> 'Renegociada' "
      "order by fmo_idpk";
  for (auto _ : state) benchmark::DoNotOptimize(b.LerTudo(sql));
}

void BM_ContasTotais(benchmark::State& state) {
  Base& b = B();
  const auto c = Consulta();
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::TotalizarContasReceber(*b.ctx, c).Total.Qtde);
}

void BM_ContasTotaisBruto(benchmark::State& state) {
  Base& b = B();
  // Groups by overdue, due on the day and due later. The seed puts 25,019, 417 and 24,564
  // receivables in them, so the result has three rows.
  const std::string sql =
      "select sum(fmo_valor - fmo_quitada_valor_bruto), count(*) from financeiro_movimento where fmo_empresa_idpk = 1 and "
      "fmo_excluido = 'N' and fmo_status <> 'Renegociada' "
      "group by case when fmo_data_vencimento < date '2026-03-20' then 0 when fmo_data_vencimento = date '2026-03-20' "
      "then 1 else 2 end";
  for (auto _ : state) benchmark::DoNotOptimize(b.LerTudo(sql));
}

void BM_Recebimento20(benchmark::State& state) {
  Base& b = B();
  for (auto _ : state) {
    // Marking is preparation, done by the user in the list beforehand, so its time is left out
    // here and in the bare version alike.
    state.PauseTiming();
    b.Marcar();
    state.ResumeTiming();
    backoffice::TRecebimentoContas r(*b.ctx, nullptr);
    // Listing comes first because the amount paid below is the total of the rows it lists.
    r.ListarContasSelecionadas();
    backoffice::TDadosRecebimento d;
    d.DataQuitacao = kHoje;
    d.FormaPagamentoIdpk = "1";
    d.Classificacao = 1;
    d.FinanceiroContaIdpk = "4";
    // The amount goes in as typed text with a decimal comma. QString::number always writes a point
    // and no thousands separator, so 1234.5 becomes "1234.50" and then "1234,50".
    d.ValorTexto = QString::number(r.TotalValorAtualizado(), 'f', 2).replace('.', ',');
    benchmark::DoNotOptimize(r.Receber(d).size());
  }
}

// The same writes with nothing around them: one entry and one status per row, in one transaction.
void BM_Recebimento20Bruto(benchmark::State& state) {
  Base& b = B();
  for (auto _ : state) {
    state.PauseTiming();
    b.Marcar();
    // Marcar has already moved proxima on, so stepping back by kRecebidas gives the first row just
    // marked: 21 - 20 = 1.
    const int primeira = b.proxima - kRecebidas;
    state.ResumeTiming();
    b.ctx->ExecInTransaction([&] {
      auto q = b.ctx->Escrever("select fmo_idpk, fmo_valor from financeiro_movimento where selecionado = 1 and "
                               "fmo_empresa_idpk = 1 order by fmo_valor, fmo_idpk", {});
      for (int i = 0; i < kRecebidas; ++i) {
        // The marked ids are contiguous, so they can be counted up from the first one.
        const int id = primeira + i;
        // The entry's id is the receivable's id negated. It is unique because each receivable is
        // taken once, and it cannot meet a positive entry id.
        b.ctx->Escrever(
            "insert into financeiro_movimento_lancamento (fml_idpk, fml_financeiro_movimento_idpk, fml_empresa_idpk, "
            "fml_data, fml_financeiro_conta_idpk, fml_forma_pagamento_idpk, fml_tipo, fml_valor) values (:id, :mov, 1, "
            ":data, 4, 1, 'Quitação', -10)",
            {{"id", db::Value(-(id))}, {"mov", db::Value(id)}, {"data", db::Value(kHoje)}});
        // Clearing the mark matters for the next round: the select above takes every marked row of
        // the company, and would otherwise grow by 20 each time.
        b.ctx->Escrever("update financeiro_movimento set fmo_status = 'Quitada', fmo_quitada_valor_bruto = fmo_valor, "
                        "selecionado = 0 where fmo_idpk = :id",
                        {{"id", db::Value(id)}});
      }
    });
  }
}

void BM_DevolucoesPrimeiraPagina(benchmark::State& state) {
  Base& b = B();
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::ConsultarDevolucoes(*b.ctx, QString(), 0).size());
}

void BM_DevolucoesBruta(benchmark::State& state) {
  Base& b = B();
  // The joins are outer because the seeded returns name no customer, sale or NFC-e; inner joins
  // would leave the page empty.
  const std::string sql =
      "select first 30 dev.sincronizacao, dev.erro_sincronizacao, dev_idpk, dev_tipo, dev_data_devolucao, "
      "dev_valor_total, dev_excluido, dev_data_insercao, pes_nome_razaosocial, ven_numero, ven_cliente_nome, nof_serie, "
      "nof_numero from devolucao dev left outer join cliente on cli_idpk = dev_cliente_idpk left outer join pessoa on "
      "pes_idpk = cli_pessoa_idpk left outer join venda on ven_idpk = dev_venda_idpk left outer join nfce on nof_idpk = "
      "dev_nfce_idpk where dev_empresa_idpk = 1 order by dev_data_insercao desc, dev_idpk desc";
  for (auto _ : state) benchmark::DoNotOptimize(b.LerTudo(sql));
}

void BM_ValesPrimeiraPagina(benchmark::State& state) {
  Base& b = B();
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::ConsultarVales(*b.ctx, QString(), 0).size());
}

void BM_ValesBruta(benchmark::State& state) {
  Base& b = B();
  // As with the returns, the outer joins keep vouchers that have no customer, and the id settles
  // the order of equal insertion times.
  const std::string sql =
      "select first 30 vac_idpk, vac_codigo, vac_valor, vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, "
      "vac_data_insercao, vale_credito.sincronizacao, pes_nome_razaosocial from vale_credito left outer join cliente on "
      "cli_idpk = vac_cliente_idpk left outer join pessoa on pes_idpk = cli_pessoa_idpk where vac_empresa_idpk = 1 "
      "order by vac_data_insercao desc, vac_idpk desc";
  for (auto _ : state) benchmark::DoNotOptimize(b.LerTudo(sql));
}

}  // namespace

BENCHMARK(BM_ContasPrimeiraPagina)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContasPaginaBruta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContasTotais)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContasTotaisBruto)->Unit(benchmark::kMillisecond);
// The count is fixed because each iteration uses up 20 receivables: 60 * 20 = 1,200 per benchmark,
// 2,400 of the 50,000 for the pair. A count chosen by the library could run past the seeded rows.
// Both sides use the same count, so they write equally many rows.
BENCHMARK(BM_Recebimento20)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Recebimento20Bruto)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_DevolucoesPrimeiraPagina)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DevolucoesBruta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValesPrimeiraPagina)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValesBruta)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Each entry pairs a benchmark with its bare reference and the highest ratio aimed at. The names
  // must match the registered ones exactly, and the library adds "/iterations:60" to those with a
  // fixed count, so changing that count means changing these texts too.
  return bench::RodarComRazoes(argc, argv,
                               {{"BM_ContasPrimeiraPagina", "BM_ContasPaginaBruta", 1.5},
                                {"BM_ContasTotais", "BM_ContasTotaisBruto", 2.0},
                                {"BM_Recebimento20/iterations:60", "BM_Recebimento20Bruto/iterations:60", 3.0},
                                {"BM_DevolucoesPrimeiraPagina", "BM_DevolucoesBruta", 1.5},
                                {"BM_ValesPrimeiraPagina", "BM_ValesBruta", 1.5}});
}
