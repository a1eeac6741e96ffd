// The register's running totals against the sums of its lines: after every step of a table of
// writes (inserts, value, kind, origin and description changes, a line moved between registers or
// out of any, deletions), with a second connection posting to the same register, after a rolled
// back transaction, when the totals are rebuilt for lines written before they were kept, and on a
// database whose totals an earlier version's rule kept.
#include <array>

#include <algorithm>

#include "caixa_fixture.h"
#include "cash/fechamento_cego.h"
#include "cash/totais_caixa.h"
#include "core/db/connection.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/db/transaction.h"
#include "core/db/update_db.h"

namespace kv::cash::test {
namespace {

class TotaisCaixaTest : public CaixaDbTest {
 protected:
  // The thirteen sums straight from the lines, written apart from the code that keeps them.
  std::array<double, 13> PelasLinhas(const std::string& caixa) {
    db::Query q(*escrita);
    q.Open(
        "select "
        "sum(case when fcl_descricao = 'Abertura de caixa' then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 4 then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 10 then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 6 and fcl_origem = 1 then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 6 and fcl_origem = 5 then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 6 and fcl_origem = 11 then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 12 then fcl_valor else 0 end), "
        "sum(case when fcl_descricao = 'Sangria' then fcl_valor else 0 end), "
        "sum(case when fcl_descricao = 'Fechamento de caixa' then fcl_valor else 0 end), "
        "sum(case when fcl_descricao = 'Suprimento' then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 8 then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 9 then fcl_valor else 0 end), "
        "sum(case when fcl_tipo = 6 and fcl_origem not in (1, 5, 11) then fcl_valor else 0 end) "
        "from financeiro_conta_lancamento where fcl_caixa_idpk = '" + caixa + "'");
    std::array<double, 13> r{};
    for (int i = 0; i < 13; ++i) r[i] = q.Fields(i).IsNull() ? 0 : q.Fields(i).AsFloat();
    return r;
  }
  static std::array<double, 13> Mantidos(const TTotaisCaixa& t) {
    return {t.SomaAberturas, t.Vendas,     t.Recebimentos, t.EstornosVenda,        t.EstornosRecebimento,
            t.EstornosDevolucao, t.Devolucoes, t.Sangrias, t.Fechamentos, t.Suprimentos, t.Bonificacoes,
            t.EstornosBonificacao, t.EstornosOutros};
  }
  // Equal to the cent: both sides are sums of two-decimal values.
  void Confere(const std::string& caixa, const std::string& passo) {
    const auto esperado = PelasLinhas(caixa);
    TTotaisCaixa t = CalcularTotaisCaixa(*ctx, QString::fromStdString(caixa));
    CarregarBonificacoesCaixa(*ctx, QString::fromStdString(caixa), t);
    const auto mantido = Mantidos(t);
    for (int i = 0; i < 13; ++i)
      EXPECT_NEAR(mantido[i], esperado[i], 0.001) << "after \"" << passo << "\", sum " << i << " of " << caixa;
  }
};

TEST_F(TotaisCaixaTest, TotalsEqualTheSumsOfTheLinesAfterEveryWrite) {
  Caixa("A", 1, 1, "2026-03-20 08:00:00");
  Caixa("B", 1, 2, "2026-03-20 08:00:00");
  struct Passo {
    const char* nome;
    std::function<void()> fazer;
  };
  int venda = 0, sangria = 0, estorno = 0;
  const std::vector<Passo> passos = {
      {"opening", [&] { Linha("A", 3, 100.00, "Abertura de caixa"); }},
      {"two sales", [&] { venda = Linha("A", 4, 35.50, "Venda 1", "1"); Linha("A", 4, 12.25, "Venda 2", "1"); }},
      {"card sale, no cash effect", [&] { Linha("A", 5, 80.10, "Venda 3", "1", "2"); }},
      {"withdrawal and top-up", [&] { sangria = Linha("A", 3, -50.00, "Sangria"); Linha("A", 3, 20.00, "Suprimento"); }},
      {"receipt, its reversal, a return's reversal, a refund",
       [&] {
         Linha("A", 10, 40.00, "Recebimento", "5");
         estorno = Linha("A", 6, -40.00, "Estorno", "5");
         Linha("A", 6, 15.00, "Estorno devolução", "11");
         Linha("A", 12, -15.00, "Devolução", "11");
       }},
      {"sale reversal, a reversal of another origin and one without origin",
       [&] {
         Linha("A", 6, -12.25, "Estorno venda", "1");
         Linha("A", 6, -3.10, "Estorno", "2");
         Linha("A", 6, -1.05, "Estorno");
       }},
      {"bonus and its reversal", [&] { Linha("A", 8, 3.33, "Bônus"); Linha("A", 9, -1.11, "Estorno bônus"); }},
      {"value edited", [&] { Exec("update financeiro_conta_lancamento set fcl_valor = -45.55 where fcl_idpk = " +
                                  std::to_string(sangria)); }},
      {"description changed", [&] { Exec("update financeiro_conta_lancamento set fcl_descricao = 'Suprimento', "
                                         "fcl_valor = 45.55 where fcl_idpk = " + std::to_string(sangria)); }},
      {"kind changed", [&] { Exec("update financeiro_conta_lancamento set fcl_tipo = 10 where fcl_idpk = " +
                                  std::to_string(venda)); }},
      {"origin changed", [&] { Exec("update financeiro_conta_lancamento set fcl_origem = 11 where fcl_idpk = " +
                                    std::to_string(estorno)); }},
      {"origin changed to another", [&] { Exec("update financeiro_conta_lancamento set fcl_origem = 2 where fcl_idpk = " +
                                              std::to_string(estorno)); }},
      {"origin cleared", [&] { Exec("update financeiro_conta_lancamento set fcl_origem = null where fcl_idpk = " +
                                    std::to_string(estorno)); }},
      {"upload flags only", [&] { Exec("update financeiro_conta_lancamento set sincronizacao = 0, fcl_idpk = fcl_idpk"); }},
      {"line moved to another register", [&] { Exec("update financeiro_conta_lancamento set fcl_caixa_idpk = 'B' "
                                                    "where fcl_idpk = " + std::to_string(venda)); }},
      {"line taken out of any register", [&] { Exec("update financeiro_conta_lancamento set fcl_caixa_idpk = null "
                                                    "where fcl_descricao = 'Bônus'"); }},
      {"deleted", [&] { Exec("delete from financeiro_conta_lancamento where fcl_idpk = " + std::to_string(estorno)); }},
      {"closing", [&] { Linha("A", 3, -100.00, "Fechamento de caixa"); }},
      {"every line of B deleted", [&] { Exec("delete from financeiro_conta_lancamento where fcl_caixa_idpk = 'B'"); }},
  };
  for (const auto& p : passos) {
    p.fazer();
    Confere("A", p.nome);
    Confere("B", p.nome);
  }
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "B").SaldoEsperado(), 0, 1e-9);
}

// A register with two opening lines: the closing panel and the blind closing start from the first,
// the register screen's tiles add both.
TEST_F(TotaisCaixaTest, TheOpeningBalanceIsTheFirstOpeningLineAndTheScreenTileAddsThemAll) {
  Caixa("A", 1, 1, "2026-03-20 08:00:00");
  Linha("A", 3, 100.00, "Abertura de caixa");
  Linha("A", 4, 50.00, "Venda", "1");
  Linha("A", 3, 30.00, "Abertura de caixa");
  Linha("A", 6, -5.00, "Estorno do lancamento", "2");
  const TTotaisCaixa t = CalcularTotaisCaixa(*ctx, "A");
  EXPECT_NEAR(t.SaldoInicial, 100.00, 1e-9);
  EXPECT_NEAR(t.SomaAberturas, 130.00, 1e-9);
  EXPECT_NEAR(t.SaldoEsperado(), 150.00, 1e-9);
  EXPECT_NEAR(CalculadoCego(t).SaldoFinal, 145.00, 1e-9);
  EXPECT_NEAR(t.SaldoAtualTela(), 175.00, 1e-9);
  // A register without an opening line starts from 0.
  Caixa("B", 1, 2, "2026-03-20 08:00:00");
  Linha("B", 4, 10.00, "Venda", "1");
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "B").SaldoInicial, 0, 1e-9);
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "B").SaldoEsperado(), 10.00, 1e-9);
}

TEST_F(TotaisCaixaTest, TwoConnectionsPostingToOneRegisterAndARollbackKeepTheTotalsExact) {
  Caixa("A", 1, 1, "2026-03-20 08:00:00");
  Linha("A", 3, 100.00, "Abertura de caixa");
  // The synchronisation's own connection posts to the same register while this one has a
  // transaction open on it: neither waits for nor overwrites the other's figures.
  db::Connection outra("outra");
  outra.Params() = escrita->Params();
  outra.Params().createIfMissing = false;
  outra.Connect();
  db::Transaction& tx = escrita->DefaultTransaction();
  tx.StartTransaction();
  {
    db::Query q(*escrita, &tx);
    q.ExecSQL("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, "
              "fcl_valor, fcl_descricao) values (-100, 1, 'A', 4, 10.01, 'Venda')");
  }
  {
    db::Query q(outra);
    q.ExecSQL("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, "
              "fcl_valor, fcl_descricao) values (-101, 1, 'A', 4, 20.02, 'Venda')");
  }
  tx.Commit();
  Confere("A", "two connections");
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "A").Vendas, 30.03, 1e-9);

  // A failure after the line was written takes its share of the totals back with it.
  Falhar("insert", "financeiro_conta_lancamento", "new.fcl_idpk = -103");
  EXPECT_ANY_THROW(db::ExecInTransaction(tx, [&] {
    db::Query q(*escrita, &tx);
    q.ExecSQL("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, "
              "fcl_valor, fcl_descricao) values (-102, 1, 'A', 3, -60.00, 'Sangria')");
    q.ExecSQL("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, "
              "fcl_valor, fcl_descricao) values (-103, 1, 'A', 3, 5.00, 'Suprimento')");
  }));
  Confere("A", "rolled back");
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "A").SaldoEsperado(), 130.03, 1e-9);
  outra.Disconnect();
}

TEST_F(TotaisCaixaTest, LinesWrittenBeforeTheTotalsWereKeptAreCountedWhenTheyStart) {
  // A database of an older version: lines but no running totals yet.
  Exec("alter trigger trg_fcl_caixa_total inactive");
  Caixa("A", 1, 1, "2026-03-20 08:00:00");
  Linha("A", 3, 100.00, "Abertura de caixa");
  Linha("A", 4, 7.77, "Venda", "1");
  Linha("A", 3, -30.00, "Sangria");
  Exec("delete from caixa_total");
  db::UpdateTriggers(*escrita);
  Confere("A", "rebuild");
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "A").SaldoEsperado(), 77.77, 1e-9);
  // And from then on each write is kept.
  Linha("A", 3, 2.23, "Suprimento");
  Confere("A", "after the rebuild");
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "A").SaldoEsperado(), 80.00, 1e-9);
}

// A register with a sale reversal, a receivable's reversal, the reversal of a line of another origin
// (2) and one without an origin: the closing panel subtracts only the first two; the register screen
// and the blind closing every reversal with an origin but a return's.
class ReversoesDeOutraOrigemTest : public TotaisCaixaTest {
 protected:
  void Lancar() {
    Caixa("A", 1, 1, "2026-03-20 08:00:00");
    Linha("A", 3, 100.00, "Abertura de caixa");
    Linha("A", 4, 50.00, "Venda", "1");
    Linha("A", 6, -20.00, "Estorno da venda", "1");
    Linha("A", 10, 30.00, "Recebimento", "5");
    Linha("A", 6, -10.00, "Estorno do recebimento", "5");
    Linha("A", 6, -7.00, "Estorno do lancamento", "2");
    Linha("A", 6, -4.00, "Estorno sem origem");
  }
  void ConfereSaldos(const std::string& onde) {
    const TTotaisCaixa t = CalcularTotaisCaixa(*ctx, "A");
    EXPECT_NEAR(t.EstornosVenda, -20.00, 1e-9) << onde;
    EXPECT_NEAR(t.Saidas(), 30.00, 1e-9) << onde;
    EXPECT_NEAR(t.SaldoEsperado(), 150.00, 1e-9) << onde;
    EXPECT_NEAR(t.SaidasComOutrosEstornos(), 37.00, 1e-9) << onde;
    EXPECT_NEAR(t.SaldoComOutrosEstornos(), 143.00, 1e-9) << onde;
    EXPECT_NEAR(CalculadoCego(t).SaldoFinal, 143.00, 1e-9) << onde;
    Confere("A", onde);
  }
};

TEST_F(ReversoesDeOutraOrigemTest, OnlyASaleReversalCountsAsOneInTheExpectedBalance) {
  Lancar();
  ConfereSaldos("new database");
}

TEST_F(ReversoesDeOutraOrigemTest, ADatabaseKeptByTheEarlierRuleIsRecountedWhenBroughtUpToDate) {
  // The earlier trigger (every reversal but a receivable's or a return's, one without an origin too,
  // counted as a sale's) over the table as it was then, one column short.
  Exec("drop trigger trg_fcl_caixa_total");
  Exec("drop table caixa_total");
  const auto& tabelas = db::SchemaTables();
  db::TableDef antiga = *std::find_if(tabelas.begin(), tabelas.end(),
                                      [](const db::TableDef& d) { return d.name == "caixa_total"; });
  antiga.columns.pop_back();
  Exec(db::CreateTableStatement(antiga));
  Exec("insert into caixa_total (cxt_caixa_idpk, cxt_conexao) values ('A', 0)");
  Exec("CREATE TRIGGER TRG_FCL_CAIXA_TOTAL FOR financeiro_conta_lancamento ACTIVE AFTER INSERT POSITION 0 AS\n"
       "BEGIN\n"
       "  UPDATE caixa_total SET\n"
       "    cxt_saldo_inicial = cxt_saldo_inicial + IIF(NEW.fcl_descricao = 'Abertura de caixa', NEW.fcl_valor, 0),\n"
       "    cxt_vendas = cxt_vendas + IIF(NEW.fcl_tipo = 4, NEW.fcl_valor, 0),\n"
       "    cxt_recebimentos = cxt_recebimentos + IIF(NEW.fcl_tipo = 10, NEW.fcl_valor, 0),\n"
       "    cxt_estornos_venda = cxt_estornos_venda + IIF(NEW.fcl_tipo = 6 AND COALESCE(NEW.fcl_origem, 0) NOT IN (5, 11), "
       "NEW.fcl_valor, 0),\n"
       "    cxt_estornos_recebimento = cxt_estornos_recebimento + IIF(NEW.fcl_tipo = 6 AND NEW.fcl_origem = 5, "
       "NEW.fcl_valor, 0)\n"
       "  WHERE cxt_caixa_idpk = NEW.fcl_caixa_idpk;\n"
       "END");
  Lancar();
  EXPECT_NEAR(Num("select cxt_estornos_venda from caixa_total"), -31.00, 1e-9);  // the earlier count

  db::UpdateTriggers(*escrita);
  ConfereSaldos("brought up to date");
  // And each write from then on is kept by the rule of today.
  Linha("A", 6, -2.00, "Estorno do lancamento", "2");
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "A").SaldoEsperado(), 150.00, 1e-9);
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, "A").SaldoComOutrosEstornos(), 141.00, 1e-9);
  Confere("A", "after the upgrade");
}

}  // namespace
}  // namespace kv::cash::test
