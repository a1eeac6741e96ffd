// Sending: the send-all walks the pending families of the open company in their fixed order through
// the entity uploaders, then checks again what still waits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/dm.h"
#include "core/resource_thread.h"
#include "sync/api_config.h"
#include "sync/classe_sincronizacao.h"
#include "sync/servico_fixture.h"
#include "sync/sincronizacao_global.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class Envio : public ServicoTest {
 protected:
  void SetUp() override {
    ServicoTest::SetUp();
    Limpar({"cliente", "pessoa", "personalizacao"});
    Exec("update empresa set sincronizacao_certificado = 0, sincronizacao_certificado_csc = 0");
  }
  std::vector<std::string> Caminhos() {
    std::vector<std::string> c;
    for (const Json& e : sandbox->Log()) {
      const std::string p = e.value("path", "");
      if (p.rfind("/api/v1/Interno", 0) != 0 && p.rfind("/api/v1/Login", 0) != 0) c.push_back(e.value("method", "") + " " + p);
    }
    return c;
  }
};

TEST_F(Envio, SendAllGoesThroughThePendingFamiliesInOrderAndChecksAgain) {
  auto& s = sync::SincronizacaoService();
  // Nothing pending: no request at all.
  s.VerificarPendenciasEnvio();
  sandbox->ClearLog();
  s.EnviarTudo("1", "");
  EXPECT_TRUE(sandbox->Log().empty());

  Inserir("personalizacao", {{"per_idpk", "P1"}, {"per_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1}});
  Inserir("pessoa", {{"pes_idpk", -2}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Local"},
                     {"pes_tipo_pessoa", "F"}, {"pes_cnpj_cpf", "52998224725"}});
  Inserir("cliente", {{"cli_idpk", -2}, {"cli_pessoa_idpk", -2}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  s.VerificarPendenciasEnvio();
  ASSERT_EQ(s.PendenciasEnvio().size(), 2u);
  sandbox->ClearLog();
  s.EnviarTudo("1", "");
  const auto c = Caminhos();
  ASSERT_FALSE(c.empty());
  // customers before customisations
  auto cliente = std::find_if(c.begin(), c.end(), [](const std::string& x) { return x.find("Cliente/Cliente") != std::string::npos; });
  auto personalizacao = std::find_if(c.begin(), c.end(), [](const std::string& x) { return x.find("Personalizacao") != std::string::npos; });
  ASSERT_NE(cliente, c.end());
  ASSERT_NE(personalizacao, c.end());
  EXPECT_LT(cliente - c.begin(), personalizacao - c.begin());
  EXPECT_EQ(Count("select count(*) from cliente where sincronizacao = 1"), 0);
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
  std::lock_guard l(mu);
  EXPECT_FALSE(statusPendencias.back());
}

TEST_F(Envio, WithoutATokenOnlySettingsAndCustomisationsGoUp) {
  auto& s = sync::SincronizacaoService();
  Assinar("senha-errada");  // the login is refused: no token
  Inserir("personalizacao", {{"per_idpk", "P1"}, {"per_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1}});
  Inserir("pessoa", {{"pes_idpk", -2}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Local"}});
  Inserir("cliente", {{"cli_idpk", -2}, {"cli_pessoa_idpk", -2}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  s.VerificarPendenciasEnvio();
  sandbox->ClearLog();
  s.EnviarTudo("1", "");
  for (const auto& c : Caminhos()) EXPECT_EQ(c.find("Cliente/Cliente"), std::string::npos) << c;
  EXPECT_EQ(Count("select count(*) from cliente where sincronizacao = 1"), 1);
  // A send's login does not act on the refusal: the stored password stays for the next sign-in.
  EXPECT_EQ(Count("select count(*) from usuario_logado where usuario_idpk = 101 and senha = 'senha-errada'"), 1);
  std::lock_guard l(mu);
  EXPECT_EQ(rotas.back(), "ROUTE/AUTENTICAR");  // the closing step asks for a new sign-in
}

// A sale the server already holds (the first upload's answer lost) is fetched by its key through the
// service's sales receive: its step runs with its overlay, and the local sale takes the server's id.
TEST_F(Envio, ASaleTheServerHoldsComesBackThroughTheSalesReceiveWithItsOverlay) {
  auto& s = sync::SincronizacaoService();
  Limpar({"venda", "venda_itens", "venda_forma_pagamento", "nfce", "nfce_item", "nfce_forma_pagamento"});
  Inserir("venda", {{"ven_idpk", -1}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "DUPLA000000000000000000000000001"},
                    {"ven_status", "Finalizada"}, {"ven_valor_total", 10}, {"sincronizacao", 1},
                    {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
  Inserir("venda_itens", {{"vei_idpk", -10}, {"vei_venda_idpk", -1}, {"vei_produto_tipo", "P"}, {"vei_quantidade", 1.0},
                          {"situacao", "A"}});
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "drop"}});
  s.VerificarPendenciasEnvio();
  s.EnviarTudo("1", "");
  ASSERT_EQ(Count("select count(*) from venda where ven_idpk = -1 and sincronizacao = 1"), 1);
  {
    std::lock_guard l(mu);
    aguardando.clear();
    passos.clear();
  }
  s.VerificarPendenciasEnvio();
  s.EnviarTudo("1", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0 and ven_idempotente = 'DUPLA000000000000000000000000001'"), 1);
  EXPECT_EQ(Count("select count(*) from venda"), 1);
  std::lock_guard l(mu);
  EXPECT_NE(std::find(passos.begin(), passos.end(), "ReceberVendas"), passos.end()) << ::testing::PrintToString(passos);
  EXPECT_NE(std::find(aguardando.begin(), aguardando.end(), "Sincronizando vendas e pedidos..."), aguardando.end())
      << ::testing::PrintToString(aguardando);
}

// A return of a sale still on the counter goes up in the same send-all as its sale: the sale's lines get
// the server's ids from the sale fetched back before the returns are sent, not in a later run.
TEST_F(Envio, AReturnOfALocalSaleGoesUpInTheSameRunAsItsSale) {
  auto& s = sync::SincronizacaoService();
  Limpar({"venda", "venda_itens", "venda_forma_pagamento", "nfce", "nfce_item", "nfce_forma_pagamento", "devolucao",
          "devolucao_item"});
  Inserir("venda", {{"ven_idpk", -4}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "DEVOL000000000000000000000000004"},
                    {"ven_status", "Finalizada"}, {"ven_valor_total", 10}, {"sincronizacao", 1},
                    {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
  Inserir("venda_itens", {{"vei_idpk", -40}, {"vei_venda_idpk", -4}, {"vei_produto_tipo", "P"}, {"vei_quantidade", 1.0},
                          {"situacao", "A"}});
  Inserir("devolucao", {{"dev_idpk", "D4"}, {"dev_empresa_idpk", 1}, {"dev_venda_idpk", -4}, {"sincronizacao", 1},
                        {"metodo_sincronizacao", 1}, {"gerar_nfe_devolucao", "N"}, {"dev_valor_total", 10.0}});
  Inserir("devolucao_item", {{"dei_idpk", "DI4"}, {"dei_devolucao_idpk", "D4"}, {"dei_venda_itens_idpk", -40},
                             {"dei_qtde_devolvida", 1.0}});
  s.VerificarPendenciasEnvio();
  s.EnviarTudo("1", "");
  const Json devolucoes = sandbox->Rows("devolucao");
  ASSERT_EQ(devolucoes.size(), 1u);
  const Json itens = sandbox->Rows("venda_itens");
  ASSERT_EQ(itens.size(), 1u);
  for (const Json& i : sandbox->Rows("devolucao_item"))
    EXPECT_EQ(i.value("dei_venda_itens_idpk", Json()).dump(), itens[0].value("vei_idpk", Json()).dump()) << i.dump();
  EXPECT_EQ(Count("select count(*) from devolucao where sincronizacao = 1"), 0);
}

// A card or PIX receipt the server holds already (the answer to its upload lost) is matched by its key
// through the receive that opens its send: it takes the server's id and is not posted a second time.
TEST_F(Envio, AChargeTheServerHoldsAlreadyIsMatchedNotPostedAgain) {
  struct Caso {
    const char* tabela;
    const char* pre;
    const char* inserir;
    long long servidor;
  } casos[] = {{"financeiro_movimento_cartao", "fmc", "/api/v1/Cartao/Inserir", 812},
               {"financeiro_movimento_pix", "fmp", "/api/v1/FinanceiroMovimento/PixInstantaneo", 913}};
  auto& s = sync::SincronizacaoService();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tabela);
    const std::string pre = c.pre;
    Limpar({c.tabela});
    Inserir(c.tabela, {{pre + "_idpk", -3}, {pre + "_empresa_idpk", 1}, {pre + "_origem", 5},
                       {pre + "_idempotente", "K3"}, {pre + "_descricao", "Cobrança 3"}});
    sandbox->PutRows(c.tabela, Json::array({{{pre + "_idpk", c.servidor}, {pre + "_empresa_idpk", 1}, {pre + "_origem", 5},
                                             {pre + "_idempotente", "K3"}, {pre + "_descricao", "Cobrança 3"},
                                             {pre + "_status", "Confirmado"}}}));
    s.VerificarPendenciasEnvio();
    sandbox->ClearLog();
    s.EnviarTudo("1", "");
    for (const Json& e : sandbox->LogOf(c.inserir)) EXPECT_NE(e.value("method", ""), "POST");
    EXPECT_EQ(Count(std::string("select count(*) from ") + c.tabela + " where " + pre + "_idpk = " +
                    std::to_string(c.servidor)), 1);
    EXPECT_EQ(Count(std::string("select count(*) from ") + c.tabela), 1);
  }
}

// The closing step runs through the main thread's hook, the run waiting for it: the closing text
// (only while the overlay is asked for), then half a second held there; the re-login route after it.
TEST_F(Envio, TheClosingStepRunsOnTheMainThreadAndHoldsItHalfASecond) {
  auto& s = sync::SincronizacaoService();
  struct Passo {
    std::vector<std::string> textos;
    std::chrono::milliseconds duracao{0};
    size_t rotasAntes = 0;
  };
  std::vector<Passo> passos;
  sync::SincronizacaoUI().NaThreadPrincipal = [&](std::function<void()> passo) {
    Passo p;
    size_t antes = 0;
    {
      std::lock_guard l(mu);
      antes = aguardando.size();
      p.rotasAntes = rotas.size();
    }
    const auto t0 = std::chrono::steady_clock::now();
    passo();
    p.duracao = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    std::lock_guard l(mu);
    p.textos.assign(aguardando.begin() + static_cast<long>(antes), aguardando.end());
    passos.push_back(p);
  };
  for (bool exibir : {true, false}) {
    SCOPED_TRACE(exibir);
    passos.clear();
    Inserir("personalizacao", {{"per_idpk", exibir ? "P1" : "P2"}, {"per_empresa_idpk", 1}, {"sincronizacao", 1},
                               {"metodo_sincronizacao", 1}});
    s.VerificarPendenciasEnvio();
    Assinar(exibir ? kSenhaOperador : "senha-errada");  // no token: the route follows the closing step
    if (!exibir) sync::Sincronizacao().SetToken("");
    s.ExibirAguardando = exibir;
    std::thread([&] { s.EnviarTudo("1", ""); }).join();
    ASSERT_EQ(passos.size(), 1u);
    EXPECT_GE(passos[0].duracao.count(), 500);
    EXPECT_EQ(passos[0].textos, exibir ? std::vector<std::string>{"Sincronização concluida!\r\nAguarde."}
                                       : std::vector<std::string>{});
    std::lock_guard l(mu);
    EXPECT_EQ(passos[0].rotasAntes, rotas.size() - (exibir ? 0 : 1));
  }
}

// The receivables send raises the flag and tests the server on the calling thread before it starts
// its worker: offline, the toast is given and the flag lowered before it returns; online, the flag
// is up when it returns and down when the worker has ended.
TEST_F(Envio, TheReceivablesSendRaisesTheFlagAndTestsTheServerBeforeItsWorker) {
  auto& s = sync::SincronizacaoService();
  s.EnviarRecebimentosContas("1", "");
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsEmAndamento);
  ASSERT_TRUE(core::TMyThread::Aguardar(30000));
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
  {
    std::lock_guard l(mu);
    EXPECT_TRUE(toastsServico.empty());
  }

  sync::SetApiOverrideUrl("http://127.0.0.1:1");
  sync::LiberarSincronizacao();
  sync::CriarSincronizacao("P");
  s.EnviarRecebimentosContas("1", "");
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico, std::vector<std::string>{"Dispositivo sem conexão de internet."});
  }
  EXPECT_TRUE(core::TMyThread::Aguardar(30000));
}

}  // namespace
}  // namespace kv::test
