// A return with its credit voucher killed half-way: a child process (this test binary again) saves a
// voucher refund on a controlled register and is killed with SIGKILL at one step of the save; the
// database it leaves holds the return with its items, its voucher and its cash line, or none of them,
// the stock as it was (the server moves it), and a retry saves the return once. The restart's
// send-alls (the real synchronisation service against the sandbox) put the return, its items, its
// voucher and its cash line on the server once each, even when the first send's answers are lost,
// and leave nothing waiting.
#include <csignal>
#include <cstdlib>
#include <tuple>

#include "backoffice/devolucao.h"
#include "sale_fixture.h"
#include "support/processo_filho.h"
#include "sync/envio_reinicio.h"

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

// Each kill point, with the answers of the first send that carries the return lost or not (lost: the
// server holds the return, its voucher and its cash line, the device does not know it).
class DevolucaoMorta : public SaleDbTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
 protected:
  static void SetUpTestSuite() { sandbox = new kv::test::SandboxProcess(); }
  static void TearDownTestSuite() {
    delete sandbox;
    sandbox = nullptr;
  }
  void SetUp() override {
    SaleDbTest::SetUp();
    sandbox->Request("POST", "/_control/reset", R"({"amostra":"minima"})");
  }
  const char* Etapa() const { return std::get<0>(GetParam()); }
  bool RespostaPerdida() const { return std::get<1>(GetParam()); }

  // The server's copy of the return `id`: the return, its items, its voucher and its cash line once
  // each, under the ids the device holds (no local id on the server), and the same amounts.
  void UmaVezNoServidor(kv::test::ReinicioComEnvio& reinicio, const std::string& id) {
    ASSERT_EQ(reinicio.NoServidor("devolucao", "dev_idpk", id).size(), 1u);
    EXPECT_EQ(sandbox->Rows("devolucao").size(), 1u);
    EXPECT_EQ(reinicio.NoServidor("devolucao_item", "dei_devolucao_idpk", id).size(), 2u);
    EXPECT_EQ(sandbox->Rows("devolucao_item").size(), 2u);
    const auto vales = reinicio.NoServidor("vale_credito", "vac_origem_id", id);
    ASSERT_EQ(vales.size(), 1u);
    EXPECT_EQ(sandbox->Rows("vale_credito").size(), 1u);
    EXPECT_EQ(vales[0].value("vac_idpk", ""), Str("select vac_idpk from vale_credito").toStdString());
    EXPECT_DOUBLE_EQ(vales[0].value("vac_valor", 0.0), Num("select dev_valor_total from devolucao"));
    const auto linhas = reinicio.NoServidor("financeiro_conta_lancamento", "fcl_origem_id", id);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(sandbox->Rows("financeiro_conta_lancamento").size(), 1u);
    EXPECT_EQ(linhas[0].value("fcl_caixa_idpk", ""), Str("select cai_idpk from caixa").toStdString());
    EXPECT_DOUBLE_EQ(linhas[0].value("fcl_valor", 0.0), Num("select fcl_valor from financeiro_conta_lancamento"));
  }
  // Nothing of the return waiting any more, and the cash line under the server's id.
  void NadaAguardando(kv::test::ReinicioComEnvio& reinicio) {
    EXPECT_EQ(Num("select count(*) from devolucao where sincronizacao = 1"), 0);
    EXPECT_EQ(Num("select count(*) from vale_credito where sincronizacao = 1"), 0);
    EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where sincronizacao = 1"), 0);
    const std::string fcl = Str("select fcl_idpk from financeiro_conta_lancamento").toStdString();
    EXPECT_GT(std::stoll(fcl), 0);
    EXPECT_EQ(reinicio.NoServidor("financeiro_conta_lancamento", "fcl_idpk", fcl).size(), 1u);
  }

  static kv::test::SandboxProcess* sandbox;
};

kv::test::SandboxProcess* DevolucaoMorta::sandbox = nullptr;

TEST_P(DevolucaoMorta, TheReturnAndItsVoucherAreBothThereOrBothAbsentAndGoUpOnce) {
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
                                          {{"KV_DEVOLUCAO_BASE", path}, {"KV_DEVOLUCAO_ETAPA", Etapa()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << Etapa();

  // The program starts again on the file the child left.
  kv::test::ReinicioComEnvio reinicio(path, *sandbox);
  ASSERT_TRUE(reinicio.Pronto());
  Conectar();
  const bool gravada = std::string(Etapa()) == "gravada";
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

  // The first send that carries the return: the server keeps it once, and the device learns it
  // unless the answers are lost.
  if (RespostaPerdida())
    for (const char* rota : {"/api/v1/Devolucao/Inserir", "/api/v1/ValeCredito/Inserir",
                             "/api/v1/FinanceiroContaLancamento/Inserir"})
      sandbox->AddFault({{"path", rota}, {"kind", "drop"}});
  const auto logados = [&] { return ::testing::PrintToString(reinicio.logados); };
  const auto primeiroEnvio = [&](const std::string& id) {
    EXPECT_EQ(reinicio.EnviarTudo().empty(), !RespostaPerdida()) << logados();
    if (RespostaPerdida()) EXPECT_EQ(reinicio.RespostasPerdidas(), 3);
    UmaVezNoServidor(reinicio, id);
    if (!RespostaPerdida()) NadaAguardando(reinicio);
  };

  // The start's send-all: a saved return goes up whole, a lost one leaves nothing to send.
  if (gravada) {
    primeiroEnvio(Str("select dev_idpk from devolucao").toStdString());
  } else {
    EXPECT_TRUE(reinicio.EnviarTudo().empty()) << logados();
    EXPECT_TRUE(sandbox->Rows("devolucao").empty());
    EXPECT_TRUE(sandbox->Rows("vale_credito").empty());
    EXPECT_TRUE(sandbox->Rows("financeiro_conta_lancamento").empty());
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

  // The retry's return goes up with the next send-all; sent again (a lost answer's repeat, or
  // nothing), nothing doubles and nothing is left waiting.
  const std::string id = Str("select dev_idpk from devolucao").toStdString();
  if (!gravada) primeiroEnvio(id);
  for (int envio = 2; envio <= 3; ++envio) {
    SCOPED_TRACE(envio);
    EXPECT_TRUE(reinicio.EnviarTudo().empty()) << logados();
    UmaVezNoServidor(reinicio, id);
    NadaAguardando(reinicio);
  }
}

INSTANTIATE_TEST_SUITE_P(Etapas, DevolucaoMorta,
                         ::testing::Combine(::testing::Values("devolucao", "itens", "vale", "caixa", "gravada"),
                                            ::testing::Bool()),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param)) + (std::get<1>(i.param) ? "_respostaPerdida" : "");
                         });

}  // namespace
}  // namespace kv::sale::test
