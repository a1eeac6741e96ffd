// Finishing a sale killed half-way: a child process (this test binary again) finishes a paid sale
// of a controlled register and is killed with SIGKILL at one step of finishing; the database it
// leaves has the sale either still open and payable again, or finished and posted once, and its
// totals equal the sum of its lines in both cases.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "pagamento_fixture.h"
#include "sale/pendencias_inicio.h"
#include "support/processo_filho.h"
#include "sync/envio_reinicio.h"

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

// Paying with a credit voucher, killed at each commit point: after the voucher's line, then at each
// step of finishing. The voucher's balance counts the line once whatever was left (the sale open with
// its voucher line, or finished), a second use cannot go beyond it, and the sale is finished once with
// one posting per line and its stock. The restart's send-alls (the real synchronisation service against
// the sandbox), before the cashier finishes the sale and after, put the sale on the server once and
// spend the voucher there once, even when the first send's answers are lost.
TEST(FinalizacaoFilho, PagarComValeAteEtapa) {
  const char* base = std::getenv("KV_VALE_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of PagamentoValeMorto";
  const std::string etapa = std::getenv("KV_VALE_ETAPA");
  ContextoFilho filho(base);
  ContextoVenda& ctx = *filho.ctx;
  TCaixa caixa(ctx);
  caixa.PreencheCaixaAberto();
  TVenda venda(ctx, &caixa);
  venda.CarregaPedidoNaVenda(QString::fromLatin1(std::getenv("KV_VALE_VENDA")));
  venda.ClienteIdpk = "500";
  TPagamentoVenda pagamento(ctx, venda);
  pagamento.Contas.ContaCaixa = "10";
  ASSERT_TRUE(pagamento.AtualizarTotais());
  TFormaPagamento vale, dinheiro;
  for (const auto& f : pagamento.ListarFormasPagamento()) {
    if (f.Classificacao == 88) vale = f;
    if (f.Classificacao == 1) dinheiro = f;
  }
  ASSERT_TRUE(pagamento.AdicionarVale(vale, "11", 50).Gravada);
  if (etapa == "vale") raise(SIGKILL);
  ASSERT_TRUE(pagamento.AdicionarLinha(dinheiro, 50.5).Gravada);
  venda.EtapaFinalizacao = [&](const char* e) {
    if (etapa == e) raise(SIGKILL);
  };
  EXPECT_TRUE(venda.FinalizarVenda());
}

// Each commit point, with the answers of the restart's first send lost or not (lost: the server holds
// the sale and its postings, the device does not know it).
class PagamentoValeMorto : public PagamentoTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
 protected:
  static void SetUpTestSuite() { sandbox = new kv::test::SandboxProcess(); }
  static void TearDownTestSuite() {
    delete sandbox;
    sandbox = nullptr;
  }
  void SetUp() override {
    PagamentoTest::SetUp();
    sandbox->Request("POST", "/_control/reset", R"({"amostra":"minima"})");
  }
  const char* Etapa() const { return std::get<0>(GetParam()); }
  bool RespostaPerdida() const { return std::get<1>(GetParam()); }

  // The server's copy of the sale of key `chave` as the device holds it: the sale once, in the same
  // state, its items and live payment lines, the postings the device counts as sent naming the
  // server's id of the sale (never the device's own), and the voucher's use counted once: 50,00 of
  // 80,00, here too.
  void UmaVezNoServidor(kv::test::ReinicioComEnvio& reinicio, const std::string& chave) {
    const auto vendas = reinicio.NoServidor("venda", "ven_idempotente", chave);
    ASSERT_EQ(vendas.size(), 1u);
    EXPECT_EQ(sandbox->Rows("venda").size(), 1u);
    const std::string id = vendas[0]["ven_idpk"].dump();
    const std::string local = " from venda where ven_idempotente = '" + chave + "'";
    EXPECT_EQ(vendas[0].value("ven_status", ""), Str("select ven_status" + local).toStdString());
    EXPECT_EQ(reinicio.NoServidor("venda_itens", "vei_venda_idpk", id).size(), 2u);
    const auto linhas = reinicio.NoServidor("venda_forma_pagamento", "vfp_venda_idpk", id);
    EXPECT_EQ(linhas.size(), Num("select count(*) from venda_forma_pagamento where situacao = 'A'"));
    EXPECT_EQ(sandbox->Rows("venda_forma_pagamento").size(), linhas.size());
    EXPECT_EQ(reinicio.NoServidor("venda_forma_pagamento", "vfp_vale_credito_idpk", "11").size(), 1u);
    const auto lancamentos = sandbox->Rows("financeiro_conta_lancamento");
    EXPECT_EQ(lancamentos.size(), Num("select count(*) from financeiro_conta_lancamento where sincronizacao = 0"));
    for (const auto& l : lancamentos) EXPECT_EQ(l.value("fcl_origem_id", ""), id) << l.dump();
    const auto vale = reinicio.NoServidor("vale_credito", "vac_idpk", "11");
    ASSERT_EQ(vale.size(), 1u);
    EXPECT_DOUBLE_EQ(vale[0].value("vac_valor_utilizado", 0.0), 50);
    // Once the finished sale is on the server, the counter takes the voucher's use from the server's
    // count at once (an open order's use is counted here while it waits to be finished).
    if (vendas[0].value("ven_status", "") == "Finalizada" && Num("select count(*) from venda where sincronizacao = 1") == 0) {
      TVenda outra(*ctx, nullptr);
      outra.ClienteIdpk = "500";
      EXPECT_DOUBLE_EQ(TValeCreditoSelecao(*ctx, outra).Abrir("11")->Disponivel, 30);
      EXPECT_DOUBLE_EQ(Num("select vac_valor_utilizado from vale_credito where vac_idpk = '11'"), 50);
    }
  }
  // Nothing of the sale waiting any more: the sale and its postings under the server's ids.
  void NadaAguardando(const std::string& chave) {
    EXPECT_EQ(Num("select count(*) from venda where sincronizacao = 1"), 0);
    EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where sincronizacao = 1"), 0);
    EXPECT_GT(Num("select ven_idpk from venda where ven_idempotente = '" + chave + "'"), 0);
    EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_idpk < 0 or fcl_origem_id starting '-'"), 0);
  }

  static kv::test::SandboxProcess* sandbox;
};

kv::test::SandboxProcess* PagamentoValeMorto::sandbox = nullptr;

TEST_P(PagamentoValeMorto, TheVoucherIsCountedOnceAndTheSaleFinishedOnceHereAndOnTheServer) {
  parametros["controlar_caixa"] = "S";
  Formas();
  VendaDe({60, 40.5});
  Cliente();
  Estoque(1, 10);
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_cliente_idpk, vac_data_insercao, vac_codigo, "
       "vac_status, vac_valor, vac_valor_utilizado, vac_observacao, vac_excluido) values ('11', 1, 500, "
       "'2026-03-01 10:00:00', '11', 1, 80, 0, 'Troca', 'N')");
  sandbox->PutRows("vale_credito", nlohmann::ordered_json::array({{{"vac_idpk", "11"}, {"vac_empresa_idpk", 1},
                                                                  {"vac_cliente_idpk", 500}, {"vac_codigo", "11"},
                                                                  {"vac_data_insercao", "01/03/2026 10:00:00"},
                                                                  {"vac_observacao", "Troca"},
                                                                  {"vac_status", 1}, {"vac_valor", 80.0},
                                                                  {"vac_valor_utilizado", 0.0}, {"vac_excluido", "N"}}}));
  caixa->AbrirNovoCaixa(relogio.Agora());
  std::string vendaIdpk = venda->VendaIdpk.toStdString();
  pagamento.reset();
  venda.reset();
  caixa.reset();
  Desconectar();

  const int status = kv::test::RodarFilho("FinalizacaoFilho.PagarComValeAteEtapa", {{"KV_VALE_BASE", path},
                                                                                   {"KV_VALE_VENDA", vendaIdpk},
                                                                                   {"KV_VALE_ETAPA", Etapa()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << Etapa();

  // The program starts again on the file the child left.
  kv::test::ReinicioComEnvio reinicio(path, *sandbox);
  ASSERT_TRUE(reinicio.Pronto());
  Conectar();
  ctx->Parametro = [this](const QString& k) { return parametros.value(k); };
  // The cashier's clock from here on is the one the server's stamps are compared with.
  ctx->Relogio = &RelogioPadrao();
  std::string onde = " where ven_idpk = " + vendaIdpk;
  const bool gravada = std::string(Etapa()) == "gravada";
  EXPECT_EQ(Str("select ven_status from venda" + onde), gravada ? "Finalizada" : "Pendente");
  EXPECT_EQ(Num("select count(*) from venda_forma_pagamento where vfp_vale_credito_idpk = '11' and situacao = 'A'"), 1);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento"), gravada ? 2 : 0);
  // The voucher's balance counts its line once, finished or not: 30,00 left.
  caixa = std::make_unique<TCaixa>(*ctx);
  venda = std::make_unique<TVenda>(*ctx, caixa.get());
  venda->ClienteIdpk = "500";
  TValeCreditoSelecao selecao(*ctx, *venda);
  const auto aberto = selecao.Abrir("11");
  ASSERT_TRUE(aberto.has_value());
  EXPECT_DOUBLE_EQ(aberto->Disponivel, 30);
  // The start puts an open sale holding the voucher back on the counter and says so, as it does for a
  // card or PIX payment; a finished one stays finished.
  const TPendenciasInicio inicio = ConcluirPendenciasInicio(*ctx, *caixa, {QString::fromStdString(vendaIdpk)});
  if (gravada) {
    EXPECT_TRUE(inicio.Retomar.empty());
  } else {
    ASSERT_EQ(inicio.Retomar.size(), 1u);
    EXPECT_EQ(inicio.Retomar[0].Idpk.toStdString(), vendaIdpk);
    const QString aviso = TextoPendenciasInicio(inicio);
    EXPECT_TRUE(aviso.contains(inicio.Retomar[0].Numero)) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains(QStringLiteral("vale-crédito"))) << aviso.toStdString();
  }

  // The start's send-all, before the cashier comes back: the sale goes up as the kill left it, open
  // or finished, once, with its voucher line spending the voucher once.
  const std::string chave = Str("select ven_idempotente from venda" + onde).toStdString();
  ASSERT_FALSE(chave.empty());
  if (RespostaPerdida())
    for (const char* rota : {"/api/v1/PDV/Venda", "/api/v1/FinanceiroContaLancamento/Inserir"})
      sandbox->AddFault({{"path", rota}, {"kind", "drop"}});
  const auto logados = [&] { return ::testing::PrintToString(reinicio.logados); };
  EXPECT_EQ(reinicio.EnviarTudo().empty(), !RespostaPerdida()) << logados();
  if (RespostaPerdida()) EXPECT_EQ(reinicio.RespostasPerdidas(), 1);
  sandbox->ClearFaults();
  UmaVezNoServidor(reinicio, chave);
  if (!RespostaPerdida()) NadaAguardando(chave);
  // The sale as the cashier finds it now: under the server's id once the device has it.
  vendaIdpk = Str("select ven_idpk from venda where ven_idempotente = '" + chave + "'").toStdString();
  onde = " where ven_idpk = " + vendaIdpk;

  if (!gravada) {
    // The open sale is paid and finished again, once: the voucher line stays, the cash part is added.
    caixa->PreencheCaixaAberto();
    venda->CarregaPedidoNaVenda(QString::fromStdString(vendaIdpk));
    pagamento = std::make_unique<TPagamentoVenda>(*ctx, *venda);
    pagamento->Contas.ContaCaixa = "10";
    ASSERT_TRUE(pagamento->AtualizarTotais());
    if (Num("select count(*) from venda_forma_pagamento where vfp_classificacao = 1 and situacao = 'A'") == 0)
      ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 50.5).Gravada);
    ASSERT_TRUE(venda->FinalizarVenda());
  }
  EXPECT_EQ(Str("select ven_status from venda" + onde), "Finalizada");
  EXPECT_EQ(Num("select count(*) from venda_forma_pagamento where vfp_vale_credito_idpk = '11' and situacao = 'A'"), 1);
  EXPECT_DOUBLE_EQ(Num("select sum(vfp_forma_pagamento_valor) from venda_forma_pagamento where situacao = 'A' and "
                       "vfp_venda_idpk = " + vendaIdpk),
                   100.5);
  // One posting per line, once: the voucher's and the cash part's.
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento"), 2);
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento where fcl_valor = 50.5"), 50.5);
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento"), 100.5);
  EXPECT_DOUBLE_EQ(Num("select pre_estoque_disponivel from produto_estoque where pre_produto_idpk = 1"), 9);
  EXPECT_DOUBLE_EQ(selecao.Abrir("11")->Disponivel, 30);

  // After a lost answer the server holds the sale under its key: the next send-all is refused as a
  // duplicate, takes the server's copy down and ends; the finished sale goes up on the run after.
  if (RespostaPerdida()) {
    reinicio.EnviarTudo();
    EXPECT_EQ(Num("select count(*) from venda where ven_idpk > 0 and ven_idempotente = '" + chave + "'"), 1);
  }
  // The next send-alls put the finished sale up over its server copy, with its postings, the voucher
  // still spent once; sent again, nothing doubles and nothing is left waiting.
  for (int envio = 2; envio <= 3; ++envio) {
    SCOPED_TRACE(envio);
    EXPECT_TRUE(reinicio.EnviarTudo().empty()) << logados();
    UmaVezNoServidor(reinicio, chave);
    NadaAguardando(chave);
    EXPECT_EQ(reinicio.NoServidor("venda", "ven_idempotente", chave).at(0).value("ven_status", ""), "Finalizada");
  }
}

INSTANTIATE_TEST_SUITE_P(Etapas, PagamentoValeMorto,
                         ::testing::Combine(::testing::Values("vale", "venda", "caixa", "estoque", "gravada"),
                                            ::testing::Bool()),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param)) + (std::get<1>(i.param) ? "_respostaPerdida" : "");
                         });

}  // namespace
}  // namespace kv::sale::test
