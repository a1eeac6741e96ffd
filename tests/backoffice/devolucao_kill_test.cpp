// A return with its credit voucher killed half-way: a child process (this test binary again) saves a
// voucher refund on a controlled register and is killed with SIGKILL at one step of the save; the
// database it leaves holds the return with its items, its voucher and its cash line, or none of them,
// the stock as it was (the server moves it), and a retry saves the return once.
#include <csignal>
#include <cstdlib>

#include "backoffice/devolucao.h"
#include "sale_fixture.h"
#include "support/processo_filho.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

TNovaDevolucao Vale() {
  TNovaDevolucao d;
  d.VendaIdpk = "100";
  d.DataDevolucao = QDate(2026, 3, 20);
  d.TipoEscolhido = true;
  d.FormaPagamentoIdpk = "88";
  d.Classificacao = 88;
  d.Quantidades = {{"1", 2}, {"2", 1}};
  return d;
}

// The child: saves the return and kills itself at the step named by the environment.
TEST(DevolucaoFilho, SalvarAteEtapa) {
  const char* base = std::getenv("KV_DEVOLUCAO_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of DevolucaoMorta";
  const std::string etapa = std::getenv("KV_DEVOLUCAO_ETAPA");
  ContextoFilho filho(base);
  TCaixa caixa(*filho.ctx);
  caixa.PreencheCaixaAberto();
  TServicoDevolucao dev(*filho.ctx, &caixa);
  dev.EtapaDevolucao = [&](const char* e) {
    if (etapa == e) raise(SIGKILL);
  };
  dev.Salvar(Vale());
  ADD_FAILURE() << "not killed at " << etapa;
}

class DevolucaoMorta : public SaleDbTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DevolucaoMorta, TheReturnAndItsVoucherAreBothThereOrBothAbsent) {
  parametroControlarCaixa = "S";
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (88, 1, 'Vale-crédito', 88, 1)");
  Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
       "ven_valor_total) values (100, '0042', 1, 'venda', 'Finalizada', '2026-03-19', '10:00:00', 29.98)");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, "
       "vei_valor_unitario, vei_valor_total) values (1, 100, 1, 'Caneta azul', 3, 3.333333, 10)");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, "
       "vei_valor_unitario, vei_valor_total) values (2, 100, 2, 'Queijo', 2.5, 7.99, 19.975)");
  Estoque(1, 7);
  Estoque(2, 10);
  {
    TCaixa caixa(*ctx);
    ASSERT_TRUE(caixa.AbrirNovoCaixa(relogio.Agora()));
  }
  const std::string estoque = Dump("produto_estoque");
  Desconectar();

  const int status = kv::test::RodarFilho("DevolucaoFilho.SalvarAteEtapa",
                                          {{"KV_DEVOLUCAO_BASE", path}, {"KV_DEVOLUCAO_ETAPA", GetParam()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << GetParam();

  Conectar();
  const bool gravada = std::string(GetParam()) == "gravada";
  const int n = gravada ? 1 : 0;
  EXPECT_EQ(Count("devolucao"), n);
  EXPECT_EQ(Count("devolucao_item"), 2 * n);
  EXPECT_EQ(Count("vale_credito"), n);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 11"), n);
  EXPECT_EQ(Dump("produto_estoque"), estoque);
  if (gravada) {
    // Whole, and every row waiting for its first upload, linked to the return.
    const QString id = Str("select dev_idpk from devolucao");
    EXPECT_EQ(Str("select vac_origem_id from vale_credito"), id);
    EXPECT_EQ(Str("select fcl_origem_id from financeiro_conta_lancamento where fcl_origem = 11"), id);
    EXPECT_DOUBLE_EQ(Num("select vac_valor from vale_credito"), Num("select dev_valor_total from devolucao"));
    EXPECT_EQ(Num("select count(*) from devolucao where sincronizacao = 1 and metodo_sincronizacao = 1"), 1);
    EXPECT_EQ(Num("select count(*) from vale_credito where sincronizacao = 1 and metodo_sincronizacao = 1"), 1);
  }

  // What the kill left decides what may still be returned: nothing more after the saved one, all of
  // it again after a lost one, saved once.
  TCaixa caixa(*ctx);
  caixa.PreencheCaixaAberto();
  TServicoDevolucao dev(*ctx, &caixa);
  if (gravada) {
    EXPECT_THROW(dev.Salvar(Vale()), EDevolucao);
  } else {
    dev.Salvar(Vale());
  }
  EXPECT_EQ(Count("devolucao"), 1);
  EXPECT_EQ(Count("devolucao_item"), 2);
  EXPECT_EQ(Count("vale_credito"), 1);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 11"), 1);
  EXPECT_EQ(Dump("produto_estoque"), estoque);
}

INSTANTIATE_TEST_SUITE_P(Etapas, DevolucaoMorta, ::testing::Values("devolucao", "itens", "vale", "caixa", "gravada"),
                         [](const auto& i) { return std::string(i.param); });

}  // namespace
}  // namespace kv::sale::test
