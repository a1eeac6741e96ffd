// Finishing a sale killed half-way: a child process (this test binary again) finishes a paid sale
// of a controlled register and is killed with SIGKILL at one step of finishing; the database it
// leaves has the sale either still open and payable again, or finished and posted once, and its
// totals equal the sum of its lines in both cases.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "pagamento_fixture.h"
#include "support/processo_filho.h"

namespace kv::sale::test {
namespace {

// The child: finishes the sale named by the environment and kills itself at the step named there.
TEST(FinalizacaoFilho, FinalizarAteEtapa) {
  const char* base = std::getenv("KV_FINALIZACAO_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of FinalizacaoMorta";
  const std::string etapa = std::getenv("KV_FINALIZACAO_ETAPA");
  ContextoFilho filho(base);
  ContextoVenda& ctx = *filho.ctx;
  TCaixa caixa(ctx);
  TVenda venda(ctx, &caixa);
  venda.VendaIdpk = QString::fromLatin1(std::getenv("KV_FINALIZACAO_VENDA"));
  venda.EtapaFinalizacao = [&](const char* e) {
    if (etapa == e) raise(SIGKILL);
  };
  EXPECT_TRUE(venda.FinalizarVenda());
}

class FinalizacaoMorta : public PagamentoTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FinalizacaoMorta, TheSaleIsOpenOrFinishedOnce) {
  parametros["controlar_caixa"] = "S";
  Formas();
  VendaDe({60, 40.5});
  Estoque(1, 10);
  caixa->AbrirNovoCaixa(relogio.Agora());
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 70).Gravada);
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(16), 30.5).Gravada);
  ASSERT_TRUE(pagamento->PrepararFinalizacao());
  const std::string vendaIdpk = venda->VendaIdpk.toStdString();
  pagamento.reset();
  venda.reset();
  caixa.reset();
  Desconectar();

  const int status = kv::test::RodarFilho("FinalizacaoFilho.FinalizarAteEtapa", {{"KV_FINALIZACAO_BASE", path},
                                                                               {"KV_FINALIZACAO_VENDA", vendaIdpk},
                                                                               {"KV_FINALIZACAO_ETAPA", GetParam()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << GetParam();

  Conectar();
  const std::string onde = " where ven_idpk = " + vendaIdpk;
  const QString situacao = Str("select ven_status from venda" + onde);
  const double lancado = Num("select count(*) from financeiro_conta_lancamento");
  const double estoque = Num("select pre_estoque_disponivel from produto_estoque where pre_produto_idpk = 1");
  if (std::string(GetParam()) == "gravada") {
    EXPECT_EQ(situacao, "Finalizada");
    EXPECT_EQ(lancado, 2);
    EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento"), 100.5);
    EXPECT_DOUBLE_EQ(estoque, 9);
  } else {
    EXPECT_EQ(situacao, "Pendente");
    EXPECT_EQ(lancado, 0);
    EXPECT_DOUBLE_EQ(estoque, 10);
  }
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda" + onde), 100.5);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_valor_total) from venda_itens where situacao = 'A' and vei_item_pai_idpk is null "
                       "and vei_venda_idpk = " + vendaIdpk),
                   100.5);
  EXPECT_DOUBLE_EQ(Num("select sum(vfp_forma_pagamento_valor) from venda_forma_pagamento where situacao = 'A' and "
                       "vfp_venda_idpk = " + vendaIdpk),
                   100.5);

  // The open sale can be finished again, once.
  caixa = std::make_unique<TCaixa>(*ctx);
  venda = std::make_unique<TVenda>(*ctx, caixa.get());
  ctx->Parametro = [this](const QString& k) { return parametros.value(k); };
  venda->VendaIdpk = QString::fromStdString(vendaIdpk);
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento"), 2);
  EXPECT_DOUBLE_EQ(Num("select pre_estoque_disponivel from produto_estoque where pre_produto_idpk = 1"), 9);
}

INSTANTIATE_TEST_SUITE_P(Etapas, FinalizacaoMorta, ::testing::Values("venda", "caixa", "estoque", "gravada"),
                         [](const auto& i) { return std::string(i.param); });

}  // namespace
}  // namespace kv::sale::test
