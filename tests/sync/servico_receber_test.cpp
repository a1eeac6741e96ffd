// The incremental receive: the changed-table list drives the receive steps in one fixed order, and
// the company's mark moves to the server clock minus 45 s only when the whole run succeeded.
#include <gtest/gtest.h>

#include <thread>

#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "sync/api_config.h"
#include <filesystem>
#include "sync/classe_sincronizacao.h"
#include "sync/servico_fixture.h"
#include "sync/sincronizacao_devolucao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_parent.h"
#include "sync/sincronizacao_ui.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class Receber : public ServicoTest {
 protected:
  sync::TSincronizacaoService& Servico() { return sync::SincronizacaoService(); }
  // The steps run by one dispatch of `lista` (with a token in place).
  std::vector<std::string> Despachar(std::vector<std::string>& lista, bool jaSincronizou = false) {
    {
      std::lock_guard l(mu);
      passos.clear();
    }
    Servico().JaSincronizou = jaSincronizou;
    Servico().ReceberAlteracoes(lista, false);
    return Passos();
  }
  static Json Exc(const std::string& tabela, const std::string& chave) {
    return {{"exc_tabela", tabela}, {"exc_chave", chave}, {"exc_empresa_idpk", 1}};
  }
};

TEST_F(Receber, DispatchRunsTheListedStepsInTheFixedOrder) {
  // The made-up token is refused: the re-login signs the operator in again and the steps go on.
  sync::TUsuarioReautenticacao u;
  u.Credenciais = [](std::string& email, std::string& senha, std::string& idpk) {
    email = kOperador;
    senha = kSenhaOperador;
    idpk = "101";
  };
  sync::Sincronizacao().SetUsuarioReautenticacao(u);
  sync::Sincronizacao().SetToken("t");
  struct Caso {
    std::vector<std::string> lista;
    bool jaSincronizou;
    std::vector<std::string> passos;
    std::vector<std::string> resto;
  };
  const std::vector<Caso> casos = {
      // product is received before customers whatever the list's order; a second entry stays
      {{"cliente", "produto", "cliente"}, false, {"ReceberProdutos", "ReceberClientes", "ReceberSequenciaFiscal"},
       {"cliente"}},
      // the fiscal sequence always runs; names without a rule are ignored and stay
      {{"tabela_desconhecida"}, false, {"ReceberSequenciaFiscal"}, {"tabela_desconhecida"}},
      // the tables shared by every company run only for the first company of a run
      {{"cidade", "produto_ncm", "empresa"}, true, {"ReceberEmpresas", "ReceberSequenciaFiscal"},
       {"cidade", "produto_ncm"}},
      {{"usuario_empresa", "regra_fiscal", "exclusao", "produto_anp"}, false,
       {"ReceberExclusoes", "ReceberUsuarios", "ReceberVendedor", "ReceberTabelaAnp", "ReceberSequenciaFiscal",
        "ReceberRegraFiscal"},
       {}},
      // an entry changed on the server by itself has its own step (the receivables bring only nested ones)
      {{"financeiro_movimento_lancamento", "financeiro_movimento"}, false,
       {"ReceberFinanceiroMovimento", "ReceberFinanceiroMovimentoLancamento", "ReceberSequenciaFiscal"},
       {}},
      {{"devolucao", "vale_credito", "nfce"}, false,
       {"ReceberValeCredito", "ReceberValeCredito", "ReceberSequenciaFiscal", "ReceberNfce", "ReceberDevolucoes",
        "ReceberDevolucoes"},
       {}},
  };
  for (const auto& c : casos) {
    std::vector<std::string> lista = c.lista;
    EXPECT_EQ(Despachar(lista, c.jaSincronizou), c.passos) << c.lista.front();
    EXPECT_EQ(lista, c.resto) << c.lista.front();
  }

  // Without a token only the fiscal sequence runs, and the listed entries are used up all the same.
  sync::Sincronizacao().SetToken("");
  std::vector<std::string> lista = {"produto", "cliente"};
  EXPECT_EQ(Despachar(lista), std::vector<std::string>{"ReceberSequenciaFiscal"});
  EXPECT_TRUE(lista.empty());

  // The flags for the caller: settings reload and screen refresh.
  sync::Sincronizacao().SetToken("t");
  Servico().AtualizarParametros = false;
  Servico().AtualizarTela = false;
  lista = {"forma_pagamento"};
  Despachar(lista);
  EXPECT_FALSE(Servico().AtualizarTela);
  lista = {"sistema_integrado_parametro"};
  Despachar(lista);
  EXPECT_TRUE(Servico().AtualizarParametros);
  EXPECT_TRUE(Servico().AtualizarTela);
}

TEST_F(Receber, StoresTheServerClockMinus45SecondsAndShowsIt) {
  Inserir("produto", {{"pro_idpk", 7}, {"pro_empresa_idpk", 1}});
  sandbox->AddDeletions(Json::array({Exc("produto", "7")}));
  const QDateTime antes = RelogioServidor();
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, true));
  const QDateTime depois = RelogioServidor();
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 7"), 0);
  const QDateTime marca = Marca(1);
  ASSERT_TRUE(marca.isValid());
  EXPECT_GE(marca, antes.addSecs(-45));
  EXPECT_LE(marca, depois.addSecs(-45));
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
  {
    std::lock_guard l(mu);
    // the first mark of the company: the label stays empty
    ASSERT_EQ(marcas.size(), 1u);
    EXPECT_EQ(marcas[0].first, marca);
    EXPECT_FALSE(marcas[0].second);
    EXPECT_NE(std::find(aguardando.begin(), aguardando.end(), "Buscando alterações"), aguardando.end());
  }
  EXPECT_EQ(sync::TextoUltimaSincronizacao(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))), "Última sinc: 05/03/2026 14:07");

  // The next run asks for changes since that mark and now shows it.
  sandbox->ClearLog();
  ASSERT_TRUE(Servico().BuscarAlteracoes("1", false, false));
  auto log = sandbox->LogOf("/api/v1/UltimaAlteracao/Consultar");
  ASSERT_FALSE(log.empty());
  const std::string url = log[0].dump();
  EXPECT_NE(url.find(marca.toString("dd-MM-yyyy").toStdString()), std::string::npos) << url;
  std::lock_guard l(mu);
  EXPECT_TRUE(marcas.back().second);
}

TEST_F(Receber, AFailedStepKeepsTheMarkAndTheNextRunReceivesTheMissedRows) {
  const QDateTime velha(QDate(2026, 1, 2), QTime(3, 4, 5));
  DefinirMarca(1, velha);
  Inserir("produto", {{"pro_idpk", 8}, {"pro_empresa_idpk", 1}});
  sandbox->AddDeletions(Json::array({Exc("produto", "8")}));

  struct Falha {
    const char* nome;
    Json falha;
  };
  const std::vector<Falha> falhas = {
      {"page dropped", {{"path", "/api/v1/Exclusao/Consultar"}, {"kind", "drop"}}},
      {"page not json", {{"path", "/api/v1/Exclusao/Consultar"}, {"kind", "nonjson"}}},
      {"changed list dropped", {{"path", "/api/v1/UltimaAlteracao/Consultar"}, {"kind", "drop"}}},
      {"changed list error", {{"path", "/api/v1/UltimaAlteracao/Consultar"}, {"kind", "status"}, {"status", 500},
                              {"body", Json{{"status", "erro"}, {"mensagem", "falha"}, {"tag", "ERRO_INTERNO"}}}}},
      {"login dropped", {{"path", "/api/v1/Login/Logar"}, {"kind", "drop"}}},
  };
  for (const auto& f : falhas) {
    kv::test::ApagarLoginsCache();
    sandbox->ClearFaults();
    sandbox->AddFault(f.falha);
    EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false)) << f.nome;
    EXPECT_EQ(Marca(1), velha) << f.nome;
    EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado) << f.nome;
  }
  // A login without an answer keeps the stored password.
  EXPECT_EQ(core::Usuario().DadosUsuario().Senha, kSenhaOperador);
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 8"), 1);

  sandbox->ClearFaults();
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 8"), 0);
  EXPECT_GT(Marca(1), velha);
}

TEST_F(Receber, ABadRecordKeepsTheMarkAndTheTopBarNeverSaysAllInOrderAfterTheFailedRun) {
  const QDateTime velha(QDate(2026, 1, 2), QTime(3, 4, 5));
  DefinirMarca(1, velha);
  auto produto = [](int id, const std::string& barra) {
    return Json{{"pro_idpk", 9000 + id}, {"pro_empresa_idpk", 1}, {"pro_descricao", "Produto " + std::to_string(id)},
                {"pro_tipo", "S"}, {"pro_usa_balanca", 0}, {"pro_preco_venda", 2.5}, {"pro_produto_tipo_codigo", "00"},
                {"pro_cod_barra", barra}};
  };
  // A 34-digit barcode for a 30-character column.
  sandbox->PutRows("produto", Json::array({produto(1, "7891000000011"), produto(2, std::string(34, '8')),
                                           produto(3, "7891000000035")}));
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(Marca(1), velha);
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk in (9001, 9003)"), 2);
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 9002"), 0);
  EXPECT_TRUE(Servico().UltimoRecebimentoFalhou());
  {
    std::lock_guard l(mu);
    ASSERT_FALSE(statusFalhas.empty());
    EXPECT_TRUE(statusFalhas.back());
  }
  // Mended on the server: the next run asks for it again, writes it and the warning goes.
  sandbox->PutRows("produto", Json::array({produto(2, "7891000000028")}));
  EXPECT_TRUE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 9002"), 1);
  EXPECT_GT(Marca(1), velha);
  EXPECT_FALSE(Servico().UltimoRecebimentoFalhou());
  std::lock_guard l(mu);
  EXPECT_FALSE(statusFalhas.back());
}

TEST_F(Receber, AnExplicitRefusalForgetsThePasswordAndOpensTheReLogin) {
  Assinar("senha-errada");
  const QDateTime velha(QDate(2026, 1, 2), QTime(3, 4, 5));
  DefinirMarca(1, velha);
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(Marca(1), velha);
  EXPECT_EQ(core::Usuario().DadosUsuario().Senha, "");
  std::lock_guard l(mu);
  EXPECT_EQ(rotas, std::vector<std::string>{"ROUTE/AUTENTICAR"});
}

TEST_F(Receber, LostAccessAsksToDiscardTheCompanyAndKeepsTheMark) {
  Inserir("empresa", {{"emp_idpk", 99}});
  Inserir("config", {{"codigo", 2}, {"empresa_idpk", 99}});
  EXPECT_FALSE(Servico().BuscarAlteracoes("99", false, false));
  EXPECT_FALSE(Marca(99).isValid());
  std::lock_guard l(mu);
  EXPECT_EQ(perguntas, std::vector<std::string>{"Sem permissão de acesso a empresa!\r\n\r\nDeseja descartá-la?"});
  EXPECT_TRUE(marcas.empty());
}

TEST_F(Receber, ARunIsRefusedWhileAnotherHoldsTheLock) {
  std::atomic<bool> segurando{false}, soltar{false};
  std::thread outro([&] {
    std::lock_guard trava(sync::TravaSincronizacao());
    segurando = true;
    while (!soltar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!segurando) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  // The orders refresh skips its turn while another run holds the engine, without a word.
  Servico().BuscarAlteracoesPedidos(QDateTime::currentDateTime().addSecs(-60));
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
  soltar = true;
  outro.join();
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico, std::vector<std::string>{"Ja existe uma sincronização em andamento!"});
  }
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Login/Logar").empty());

  // The raised flag of the automatic cycle refuses too.
  core::DM().StatusSincronizacaoAutomatica = core::stsEmAndamento;
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(core::DM().StatusSincronizacaoAutomatica, core::stsEmAndamento);
  core::DM().StatusSincronizacaoAutomatica = core::stsParado;
}

TEST_F(Receber, ALoginServiceOutageKeepsTheStoredPassword) {
  for (const char* kind : {"500", "nonjson"}) {
    kv::test::ApagarLoginsCache();
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", kind}});
    EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false)) << kind;
    EXPECT_EQ(core::Usuario().DadosUsuario().Senha, kSenhaOperador) << kind;
  }
  std::lock_guard l(mu);
  EXPECT_TRUE(rotas.empty());
}

TEST_F(Receber, OfflineServerShowsTheToastAndMovesNothing) {
  sync::SetApiOverrideUrl("http://127.0.0.1:1");
  sync::LiberarSincronizacao();
  sync::CriarSincronizacao("P");
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
  std::lock_guard l(mu);
  EXPECT_EQ(toastsServico, std::vector<std::string>{"Dispositivo sem conexão de internet."});
}

// A server that answers its online test with something unreadable is not "no internet": the
// operator is told the answer was not understood, the answer is logged, and nothing is received or
// sent (the counter keeps its data for the next run).
TEST_F(Receber, AnUnreadableServerAnswerIsSaidSoLoggedAndMovesNothing) {
  const QDateTime marca = Marca(1);
  sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"kind", "nonjson"}});
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(Marca(1), marca);
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico, std::vector<std::string>{"A resposta do servidor não foi compreendida.\r\nOs dados continuam "
                                                      "guardados neste computador; tente novamente em instantes."});
  }
  ASSERT_EQ(logados.size(), 1u);
  EXPECT_EQ(logados[0].first, "TestarServidorOnline");
  EXPECT_EQ(logados[0].second.rfind("Resposta do servidor não compreendida (HTTP 200): <html>", 0), 0u) << logados[0].second;
  EXPECT_NE(logados[0].second.find("502 Bad Gateway"), std::string::npos);
  // The next test that gets no answer at all is the missing connection again.
  sync::SetApiOverrideUrl("http://127.0.0.1:1");
  EXPECT_FALSE(sync::Sincronizacao().Interno().TestarServidorOnline());
  EXPECT_EQ(sync::Sincronizacao().Interno().MensagemServidorIndisponivel(), "Dispositivo sem conexão de internet.");
}

// A server that accepts the connection and then never answers is not "no internet": the operator is
// told the server did not answer, a screen keeps its own further lines, and the silence is logged.
TEST_F(Receber, AServerThatNeverAnswersIsSaidNotToAnswerAndMovesNothing) {
  const QDateTime marca = Marca(1);
  sync::SetTempoLimiteSincronizacao(1500);
  sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"kind", "hang"}, {"delay_ms", 6000}});
  const std::string semResposta =
      "O servidor não respondeu a tempo.\r\nO dispositivo está conectado à internet; tente novamente em instantes.";
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_EQ(Marca(1), marca);
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico, std::vector<std::string>{semResposta});
  }
  ASSERT_EQ(logados.size(), 1u);
  EXPECT_EQ(logados[0].first, "TestarServidorOnline");
  EXPECT_EQ(sync::TextoServidorIndisponivel("Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar a venda!"),
            semResposta + "\r\nNão foi possível sincronizar a venda!");
  // Nothing listening at all is the missing connection again.
  sync::SetApiOverrideUrl("http://127.0.0.1:1");
  EXPECT_FALSE(sync::Sincronizacao().Interno().TestarServidorOnline());
  EXPECT_EQ(sync::Sincronizacao().Interno().MensagemServidorIndisponivel(), "Dispositivo sem conexão de internet.");
  sync::SetApiOverrideUrl(sandbox->BaseUrl());
  sandbox->ClearFaults();
  sync::SetTempoLimiteSincronizacao(5000);
}

// The screens that test the server before sending ask one question for their words: an answer that
// came but could not be read is said as not understood; no answer at all keeps the screen's own text,
// also right after a test that met an unreadable answer.
TEST_F(Receber, AScreensWordsForAFailedOnlineTestTellAnUnreadableAnswerFromNoConnection) {
  const std::string naoCompreendida =
      "A resposta do servidor não foi compreendida.\r\nOs dados continuam guardados neste computador; tente "
      "novamente em instantes.";
  const std::string proprio = "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar a venda!";
  const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  struct Caso {
    const char* nome;
    Json falha;
    bool semServidor;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {"HTML page under 502", {{"path", "/api/v1/Interno/Test"}, {"kind", "status"}, {"status", 502}, {"body", html}},
       false, naoCompreendida},
      {"no server after an unreadable answer", nullptr, true, proprio},
      {"not JSON under 200", {{"path", "/api/v1/Interno/Test"}, {"kind", "nonjson"}}, false, naoCompreendida},
      {"JSON that is not the online answer",
       {{"path", "/api/v1/Interno/Test"}, {"kind", "status"}, {"status", 200}, {"body", Json{{"situacao", "x"}}}}, false,
       naoCompreendida},
      {"no server", nullptr, true, proprio},
  };
  for (const auto& c : casos) {
    sandbox->ClearFaults();
    if (!c.falha.is_null()) sandbox->AddFault(c.falha);
    sync::SetApiOverrideUrl(c.semServidor ? "http://127.0.0.1:1" : sandbox->BaseUrl());
    EXPECT_FALSE(sync::Sincronizacao().Interno().TestarServidorOnline()) << c.nome;
    EXPECT_EQ(sync::TextoServidorIndisponivel(proprio), c.esperado) << c.nome;
  }
  sync::SetApiOverrideUrl(sandbox->BaseUrl());
  sandbox->ClearFaults();
  EXPECT_TRUE(sync::Sincronizacao().Interno().TestarServidorOnline());
}

// A return cancelled on the server whose answer cannot be read: the operator is told so, and the
// return is not marked cancelled (the screen reverses nothing); a readable answer then cancels it.
TEST_F(Receber, AReturnCancelWhoseAnswerCannotBeReadIsSaidSoAndCancelsNothing) {
  const std::string naoCompreendida =
      "A resposta do servidor não foi compreendida.\r\nOs dados continuam guardados neste computador; tente "
      "novamente em instantes.";
  const std::string d = "DV000000000000000000000000000073";
  Exec("delete from devolucao_item");
  Exec("delete from devolucao");
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
  Inserir("devolucao", {{"dev_idpk", d}, {"dev_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1},
                        {"dev_valor_total", 5.0}});
  Inserir("devolucao_item", {{"dei_idpk", "IT000000000000000000000000000073"}, {"dei_devolucao_idpk", d},
                             {"dei_qtde_devolvida", 1.0}});
  ASSERT_EQ(sync::Sincronizacao().Devolucao().Post(""), d);
  sandbox->AddFault({{"path", "/api/v1/Devolucao/Remover/" + d}, {"kind", "nonjson"}});
  {
    std::lock_guard l(mu);
    toastsServico.clear();
  }
  logados.clear();
  EXPECT_FALSE(sync::Sincronizacao().Devolucao().Delete(d));
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d + "' and coalesce(dev_excluido, 'N') <> 'S'"),
            1);
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico, std::vector<std::string>{naoCompreendida});
  }
  EXPECT_NE(std::find_if(logados.begin(), logados.end(), [](const auto& e) { return e.first == "RespostaEnvio"; }),
            logados.end());

  sandbox->ClearFaults();
  {
    std::lock_guard l(mu);
    toastsServico.clear();
  }
  EXPECT_TRUE(sync::Sincronizacao().Devolucao().Delete(d));
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d + "' and dev_excluido = 'S'"), 1);
  std::lock_guard l(mu);
  EXPECT_TRUE(toastsServico.empty());
}

// Past the online test, an answer the client cannot read (an HTML error page under any status, a cut
// body) on a data page, the changed-table list, the login or an upload is said as not understood, logged
// with its status and body, and moves nothing: no row written, the mark kept, nothing marked sent.
TEST_F(Receber, AMalformedAnswerOnAnyRoadIsSaidSoLoggedAndKeepsTheData) {
  const std::string naoCompreendida =
      "A resposta do servidor não foi compreendida.\r\nOs dados continuam guardados neste computador; tente "
      "novamente em instantes.";
  const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  const QDateTime velha(QDate(2026, 1, 2), QTime(3, 4, 5));
  auto produto = Json{{"pro_idpk", 9101}, {"pro_empresa_idpk", 1}, {"pro_descricao", "Produto Novo"}, {"pro_tipo", "S"},
                      {"pro_usa_balanca", 0}, {"pro_preco_venda", 2.5}, {"pro_produto_tipo_codigo", "00"},
                      {"pro_cod_barra", "7891000000011"}};
  struct Caso {
    const char* nome;
    Json falha;
    std::string tag;
    int status;
  };
  const std::vector<Caso> casos = {
      {"online test 502 page", {{"path", "/api/v1/Interno/Test"}, {"kind", "status"}, {"status", 502}, {"body", html}},
       "TestarServidorOnline", 502},
      {"product page not json", {{"path", "/api/v1/Produto/Produto"}, {"kind", "nonjson"}}, "GetProdutos", 200},
      {"product page 502", {{"path", "/api/v1/Produto/Produto"}, {"kind", "status"}, {"status", 502}, {"body", html}},
       "GetProdutos", 502},
      {"deletions page", {{"path", "/api/v1/Exclusao/Consultar"}, {"kind", "nonjson"}}, "GetExclusoes", 200},
      {"changed list", {{"path", "/api/v1/UltimaAlteracao/Consultar"}, {"kind", "nonjson"}}, "GetUltimaAlteracao", 200},
      {"login", {{"path", "/api/v1/Login/Logar"}, {"kind", "status"}, {"status", 503}, {"body", html}}, "Logar", 503},
  };
  for (const auto& c : casos) {
    Exec("delete from produto where pro_idpk in (8, 9101)");
    Inserir("produto", {{"pro_idpk", 8}, {"pro_empresa_idpk", 1}});
    kv::test::ApagarLoginsCache();
    DefinirMarca(1, velha);
    sandbox->PutRows("produto", Json::array({produto}));
    sandbox->AddDeletions(Json::array({Exc("produto", "8")}));
    sandbox->ClearFaults();
    sandbox->AddFault(c.falha);
    {
      std::lock_guard l(mu);
      toastsServico.clear();
    }
    logados.clear();
    EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false)) << c.nome;
    EXPECT_EQ(Marca(1), velha) << c.nome;
    if (std::string(c.nome).find("product") != std::string::npos)
      EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 9101"), 0) << c.nome;
    else
      EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 8"), 1) << c.nome;
    {
      std::lock_guard l(mu);
      EXPECT_EQ(toastsServico, std::vector<std::string>{naoCompreendida}) << c.nome;
    }
    const auto log = std::find_if(logados.begin(), logados.end(), [&](const auto& e) { return e.first == c.tag; });
    ASSERT_NE(log, logados.end()) << c.nome;
    EXPECT_EQ(log->second.rfind("Resposta do servidor não compreendida (HTTP " + std::to_string(c.status) + "): <html>", 0),
              0u)
        << c.nome << ": " << log->second;
  }
  // A refusal the client can read is not "not understood".
  sandbox->ClearFaults();
  sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", "500"}});
  {
    std::lock_guard l(mu);
    toastsServico.clear();
  }
  EXPECT_FALSE(Servico().BuscarAlteracoes("", false, false));
  {
    std::lock_guard l(mu);
    EXPECT_TRUE(toastsServico.empty());
  }

  // An upload: the customer stays waiting for the next send.
  sandbox->ClearFaults();
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
  Inserir("pessoa", {{"pes_idpk", -2}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Local"},
                     {"pes_tipo_pessoa", "F"}, {"pes_cnpj_cpf", "52998224725"}});
  Inserir("cliente", {{"cli_idpk", -2}, {"cli_pessoa_idpk", -2}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  Servico().VerificarPendenciasEnvio();
  sandbox->AddFault({{"path", "/api/v1/Cliente/Cliente"}, {"method", "POST"}, {"kind", "status"}, {"status", 502}, {"body", html}});
  {
    std::lock_guard l(mu);
    toastsServico.clear();
  }
  logados.clear();
  Servico().EnviarTudo("1", "");
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -2 and sincronizacao = 1"), 1);
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico, std::vector<std::string>{naoCompreendida});
  }
  const auto log = std::find_if(logados.begin(), logados.end(), [](const auto& e) { return e.first == "PostCliente"; });
  ASSERT_NE(log, logados.end());
  EXPECT_NE(log->second.find("(HTTP 502): <html>"), std::string::npos) << log->second;
}

// The receivables step asks for the open receivables, then for the renegotiated ones.
TEST_F(Receber, TheReceivablesStepAsksForTheOpenOnesThenTheRenegotiatedOnes) {
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));  // signed in, the company open
  sandbox->ClearLog();
  EXPECT_TRUE(Servico().ReceberFinanceiroMovimento()) << ::testing::PrintToString(logados);
  std::vector<std::string> renegociadas;
  for (const Json& e : sandbox->LogOf("/api/v1/FinanceiroMovimento/ContaReceber"))
    renegociadas.push_back(e["params"].value("renegociadas", "?"));
  EXPECT_EQ(renegociadas, (std::vector<std::string>{"N", "S"}));
}

}  // namespace
}  // namespace kv::test
