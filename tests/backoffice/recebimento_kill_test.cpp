// A receipt killed half-way: a child process (this test binary again) receives two marked
// receivables of a controlled register and is killed with SIGKILL at one step of it; the database it
// leaves holds nothing of the receipt (marks in place) or all of it, and a retry posts once.
#include <csignal>
#include <cstdlib>

#include "backoffice/recebimento_contas.h"
#include "sale_fixture.h"
#include "support/processo_filho.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

TDadosRecebimento Dados() {
  TDadosRecebimento d;
  d.DataQuitacao = QDate(2026, 3, 20);
  d.FormaPagamentoIdpk = "1";
  d.Classificacao = 1;
  d.FinanceiroContaIdpk = "4";
  d.ValorTexto = "30,00";
  return d;
}

// The child: receives the marked rows and kills itself at the step named by the environment.
TEST(RecebimentoFilho, ReceberAteEtapa) {
  const char* base = std::getenv("KV_RECEBIMENTO_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of RecebimentoMorto";
  const std::string etapa = std::getenv("KV_RECEBIMENTO_ETAPA");
  ContextoFilho filho(base);
  TCaixa caixa(*filho.ctx);
  TRecebimentoContas rec(*filho.ctx, &caixa);
  rec.EtapaRecebimento = [&](const char* e) {
    if (etapa == e) raise(SIGKILL);
  };
  rec.ListarContasSelecionadas();
  rec.Receber(Dados());
}

class RecebimentoMorto : public SaleDbTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecebimentoMorto, NothingOrEverythingOnce) {
  parametroControlarCaixa = "S";
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) values "
       "(1, 1, 'Dinheiro', 1, 1)");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo) values (4, 1, 'Caixa', 'C')");
  for (int id : {1, 2})
    Exec("insert into financeiro_movimento (selecionado, fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, "
         "fmo_data_vencimento, fmo_ultima_alteracao) values (1, " + std::to_string(id) + ", 1, 'Aberta', " +
         std::to_string(id * 10) + ", '2026-04-01', current_timestamp)");
  {
    TCaixa caixa(*ctx);
    ASSERT_TRUE(caixa.AbrirNovoCaixa(relogio.Agora()));
  }
  Desconectar();
  const int status = kv::test::RodarFilho("RecebimentoFilho.ReceberAteEtapa",
                                          {{"KV_RECEBIMENTO_BASE", path}, {"KV_RECEBIMENTO_ETAPA", GetParam()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << GetParam();
  Conectar();
  const bool gravado = std::string(GetParam()) == "gravado";
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), gravado ? 2 : 0);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 5"), gravado ? 2 : 0);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), gravado ? 0 : 2);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where fmo_status = 'Quitada'"), gravado ? 2 : 0);
  if (gravado) return;
  // The marks are intact: a retry posts once.
  TCaixa caixa(*ctx);
  TRecebimentoContas rec(*ctx, &caixa);
  rec.ListarContasSelecionadas();
  EXPECT_EQ(rec.Receber(Dados()), QStringList({"1;10", "2;20"}));
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 2);
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento where fcl_origem = 5"), 30);
}

INSTANTIATE_TEST_SUITE_P(Etapas, RecebimentoMorto, ::testing::Values("lancamento", "caixa", "status", "gravado"),
                         [](const auto& i) { return std::string(i.param); });

}  // namespace
}  // namespace kv::sale::test
