// Cash registers and their postings against the sandbox: insert then update, refusals, the lost
// answer settled by the server's copy, and downloads that never overwrite what waits for upload.
#include <gtest/gtest.h>

#include <functional>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class CaixaLancamento : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"caixa", "financeiro_conta_lancamento"}));
  }
  void Caixa(const std::string& id, long long numero, Json extra = Json::object()) {
    Json v = {{"cai_idpk", id}, {"cai_empresa_idpk", 1}, {"cai_numero", numero}, {"cai_operador_idpk", 101},
              {"sincronizacao", 1}, {"cai_data_insercao", "2026-01-10 08:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
    Inserir("caixa", v);
  }
  void Lancamento(long long id, const std::string& chave, const std::string& caixa, Json extra = Json::object()) {
    Json v = {{"fcl_idpk", id}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", chave}, {"fcl_caixa_idpk", caixa},
              {"fcl_valor", 10.0}, {"fcl_descricao", "Suprimento"}, {"sincronizacao", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
    Inserir("financeiro_conta_lancamento", v);
  }
  std::string Texto(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() || q.Fields(0).IsNull() ? std::string("<nulo>") : q.Fields(0).AsString();
  }
};

TEST_F(CaixaLancamento, RegisterIsInsertedThenUpdatedAndItsPostingsFollowIt) {
  Caixa("CX1", -1);
  Lancamento(-1, "L1", "CX1", {{"fcl_origem", 0}, {"fcl_origem_id", "x"}, {"fcl_forma_pagamento_idpk", 0}});
  // The posting waits while its register has no number.
  EXPECT_EQ(engine->FinanceiroContaLancamento().PostPut("", ""), "");
  EXPECT_EQ(engine->Caixa().PostPut(""), "CX1");
  const std::string numero = Texto("select cai_numero from caixa where cai_idpk = 'CX1'");
  EXPECT_GT(std::stoll(numero), 0);
  EXPECT_EQ(Count("select count(*) from caixa where sincronizacao = 0"), 1);
  const Json inserido = sandbox->LogOf("/api/v1/Caixa/Inserir");
  ASSERT_EQ(inserido.size(), 1u);
  EXPECT_EQ(Json::parse(inserido[0]["body"].get<std::string>()).count("cai_data_fechamento"), 0u);

  const std::string id = engine->FinanceiroContaLancamento().PostPut("", "");
  EXPECT_GT(std::stoll(id), 0);
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where fcl_idpk = " + id + " and sincronizacao = 0"), 1);
  const Json corpo = Json::parse(sandbox->LogOf("/api/v1/FinanceiroContaLancamento/Inserir")[0]["body"].get<std::string>());
  for (const char* ausente : {"fcl_idpk", "fcl_origem", "fcl_origem_id", "fcl_forma_pagamento_idpk", "sincronizacao"})
    EXPECT_EQ(corpo.count(ausente), 0u) << ausente;

  // The register closes: a change goes by PUT with its id, its number read from the top level.
  Exec("update caixa set cai_data_fechamento = '2026-01-10 18:00:00', sincronizacao = 1 where cai_idpk = 'CX1'");
  EXPECT_EQ(engine->Caixa().PostPut("CX1"), "CX1");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Caixa/Alterar/CX1").size(), 1u);
  EXPECT_EQ(Texto("select cai_numero from caixa where cai_idpk = 'CX1'"), numero);
  EXPECT_EQ(sandbox->Rows("caixa").size(), 1u);
}

TEST_F(CaixaLancamento, LostAnswersAreSettledByTheServersCopyWithoutDuplicates) {
  Caixa("CX1", -1);
  Lancamento(-1, "L1", "CX1");
  Lancamento(-2, "L2", "CX1");
  // Every first insert is stored by the server, but its answer is lost.
  sandbox->AddFault({{"path", "/api/v1/Caixa/Inserir"}, {"kind", "drop"}});
  sandbox->AddFault({{"path", "/api/v1/FinanceiroContaLancamento/Inserir"}, {"kind", "drop"}});
  // No answer: after the re-login the same register goes again, is refused as held, and is settled.
  EXPECT_EQ(engine->Caixa().PostPut(""), "CX1");
  EXPECT_GT(std::stoll(Texto("select cai_numero from caixa where cai_idpk = 'CX1'")), 0);
  // Settled with the server's number, it goes up once more as a change, then nothing waits.
  EXPECT_EQ(engine->Caixa().PostPut(""), "CX1");
  EXPECT_EQ(engine->Caixa().PostPut(""), "");
  engine->FinanceiroContaLancamento().PostPut("", "");
  engine->FinanceiroContaLancamento().PostPut("", "");
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where fcl_idpk > 0 and sincronizacao = 0"), 2);
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento"), 2);
  EXPECT_EQ(sandbox->Rows("financeiro_conta_lancamento").size(), 2u);
  EXPECT_EQ(sandbox->Rows("caixa").size(), 1u);
}

// The insert's answers are lost and the register closes here before the next upload: refused as held,
// it takes the server's number but keeps its closing, which goes up as a change.
TEST_F(CaixaLancamento, ARegisterClosedAfterALostInsertKeepsItsClosing) {
  Caixa("CX1", -1);
  sandbox->AddFault({{"path", "/api/v1/Caixa/Inserir"}, {"kind", "drop"}, {"times", 2}});
  EXPECT_EQ(engine->Caixa().PostPut(""), "");
  ASSERT_EQ(sandbox->Rows("caixa").size(), 1u);
  Exec("update caixa set cai_data_fechamento = '2026-01-10 18:00:00', cai_saldo_final = 42 where cai_idpk = 'CX1'");
  EXPECT_EQ(engine->Caixa().PostPut(""), "CX1");
  EXPECT_EQ(Texto("select sincronizacao || ':' || cai_saldo_final from caixa where cai_idpk = 'CX1'"), "1:42.00");
  EXPECT_EQ(engine->Caixa().PostPut(""), "CX1");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Caixa/Alterar/CX1").size(), 1u);
  ASSERT_EQ(sandbox->Rows("caixa").size(), 1u);
  EXPECT_EQ(sandbox->Rows("caixa")[0].value("cai_saldo_final", 0.0), 42.0);
  EXPECT_EQ(Texto("select sincronizacao from caixa where cai_idpk = 'CX1'"), "0");
}

// A sale's posting waits while the sale has a local id (the server knows no such sale). Once the
// sale is accepted its origin names the sale's server id; the server stores it but the answer is
// lost, and the posting changes here meanwhile. Settling the duplicate key must keep what changed
// (and send it as a change), not store the server's copy over it.
TEST_F(CaixaLancamento, DuplicateKeySettlementKeepsWhatChangedSinceTheLostInsert) {
  Caixa("CX1", 5, {{"sincronizacao", 0}});
  Lancamento(-1, "L1", "CX1", {{"fcl_origem", 1}, {"fcl_origem_id", "-3"}, {"fcl_descricao", "Venda - Maria"}});
  EXPECT_EQ(engine->FinanceiroContaLancamento().PostPut("", ""), "");
  EXPECT_TRUE(sandbox->LogOf("/api/v1/FinanceiroContaLancamento/Inserir").empty());
  EXPECT_EQ(Texto("select fcl_idpk || ':' || sincronizacao from financeiro_conta_lancamento"), "-1:1");

  Exec("update financeiro_conta_lancamento set fcl_origem_id = '1001' where fcl_idpk = -1");
  // The insert and its resend after the re-login are both unanswered: the send ends, the row waits.
  sandbox->AddFault({{"path", "/api/v1/FinanceiroContaLancamento/Inserir"}, {"kind", "drop"}, {"times", 2}});
  EXPECT_EQ(engine->FinanceiroContaLancamento().PostPut("", ""), "");
  ASSERT_EQ(sandbox->Rows("financeiro_conta_lancamento").size(), 1u);
  const std::string servidor = std::to_string(sandbox->Rows("financeiro_conta_lancamento")[0]["fcl_idpk"].get<long long>());
  EXPECT_EQ(sandbox->Rows("financeiro_conta_lancamento")[0]["fcl_origem_id"], "1001");
  Exec("update financeiro_conta_lancamento set fcl_descricao = 'Venda 55 - Maria', sincronizacao = 1 where fcl_idpk = -1");

  // Refused as held: the row takes the server's id and still waits, with its own values.
  EXPECT_EQ(engine->FinanceiroContaLancamento().PostPut("", ""), servidor);
  EXPECT_EQ(Texto("select fcl_idpk || ':' || fcl_origem_id || ':' || sincronizacao from financeiro_conta_lancamento"),
            servidor + ":1001:1");
  // The next send is a change by id; both sides then say the same, once.
  EXPECT_EQ(engine->FinanceiroContaLancamento().PostPut("", ""), servidor);
  EXPECT_EQ(sandbox->LogOf("/api/v1/FinanceiroContaLancamento/Alterar/" + servidor).size(), 1u);
  const auto rows = sandbox->Rows("financeiro_conta_lancamento");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["fcl_origem_id"], "1001");
  EXPECT_EQ(rows[0]["fcl_descricao"], "Venda 55 - Maria");
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento"), 1);
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where sincronizacao = 0"), 1);
}

TEST_F(CaixaLancamento, DownloadsNeverOverwriteWhatWaitsForUpload) {
  sandbox->PutRows("caixa", Json::array({{{"cai_idpk", "CX1"}, {"cai_empresa_idpk", 1}, {"cai_numero", 7},
                                          {"cai_operador_idpk", 101}, {"cai_status", 2},
                                          {"cai_data", "10/01/2026"}, {"cai_data_abertura", "10/01/2026 08:00:00"}},
                                         {{"cai_idpk", "CX2"}, {"cai_empresa_idpk", 1}, {"cai_numero", 8},
                                          {"cai_operador_idpk", 101}, {"cai_status", 1},
                                          {"cai_data", "10/01/2026"}, {"cai_data_abertura", "10/01/2026 08:00:00"}},
                                         {{"cai_idpk", ""}, {"cai_empresa_idpk", 1}, {"cai_numero", 9}}}));
  sandbox->PutRows("financeiro_conta_lancamento",
                   Json::array({{{"fcl_idpk", 3001}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L1"},
                                 {"fcl_caixa_idpk", "CX1"}, {"fcl_descricao", "Do servidor"}},
                                {{"fcl_idpk", 3002}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L2"},
                                 {"fcl_caixa_idpk", "CX1"}, {"fcl_descricao", "Do servidor"}},
                                {{"fcl_idpk", 0}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L3"}, {"fcl_caixa_idpk", "CX1"}}}));
  // CX1 closed on the device and not sent; L1 changed on the device; L2 only known locally by key.
  Caixa("CX1", -1, {{"cai_status", 2}, {"cai_saldo_final", 55.0}});
  Lancamento(-1, "L1", "CX1", {{"fcl_descricao", "Do caixa"}});
  Lancamento(-2, "L2", "CX1", {{"sincronizacao", 0}});

  EXPECT_TRUE(engine->Caixa().Get()) << ::testing::PrintToString(logados);
  EXPECT_TRUE(engine->FinanceiroContaLancamento().Get());
  EXPECT_EQ(Texto("select cai_saldo_final from caixa where cai_idpk = 'CX1'"), "55");
  EXPECT_EQ(Texto("select cai_numero from caixa where cai_idpk = 'CX1'"), "7");   // settled: the server's number
  EXPECT_EQ(Count("select count(*) from caixa where cai_idpk = 'CX1' and sincronizacao = 1"), 1);
  EXPECT_EQ(Count("select count(*) from caixa where cai_idpk = 'CX2' and sincronizacao = 0"), 1);
  EXPECT_EQ(Count("select count(*) from caixa"), 2);
  EXPECT_EQ(Texto("select fcl_descricao from financeiro_conta_lancamento where fcl_idempotente = 'L1'"), "Do caixa");
  EXPECT_EQ(Texto("select fcl_idpk from financeiro_conta_lancamento where fcl_idempotente = 'L1'"), "3001");
  EXPECT_EQ(Texto("select fcl_idpk from financeiro_conta_lancamento where fcl_idempotente = 'L2'"), "3002");
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where fcl_idempotente = 'L3'"), 0);

  // The open register of the operator.
  Limpar({"caixa"});
  EXPECT_TRUE(engine->Caixa().GetCaixaAberto("101"));
  EXPECT_EQ(Count("select count(*) from caixa where cai_idpk = 'CX2'"), 1);
  EXPECT_FALSE(engine->Caixa().GetCaixaAberto("999"));
}

// The two look-ups by key log in again on a 401 only: an answer with status 0 is a failed request,
// read as nothing found.
TEST_F(CaixaLancamento, LookUpsLogInAgainOnlyOn401) {
  struct Caso {
    std::string rota;
    std::function<bool()> consultar;
  } casos[] = {
      {"/api/v1/Caixa/Consultar", [&] { return engine->Caixa().GetCaixaAberto("101"); }},
      {"/api/v1/FinanceiroContaLancamento/Consultar",
       [&] { return !engine->FinanceiroContaLancamento().GetById("3001", "").empty(); }},
  };
  for (const auto& c : casos) {
    const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
    const size_t pedidos = sandbox->LogOf(c.rota).size();
    sandbox->AddFault({{"path", c.rota}, {"kind", "status"}, {"status", 0}});
    EXPECT_FALSE(c.consultar()) << c.rota;
    EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins) << c.rota;
    EXPECT_EQ(sandbox->LogOf(c.rota).size(), pedidos + 1) << c.rota;
    sandbox->AddFault({{"path", c.rota}, {"kind", "401"}});
    c.consultar();
    EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1) << c.rota;
    EXPECT_EQ(sandbox->LogOf(c.rota).size(), pedidos + 3) << c.rota;
    sandbox->ClearFaults();
  }
}

// A row refused for the token again right after a new login ends the send: logging in and sending
// again for as long as the server refuses would never end. The rows wait for the next run.
TEST_F(CaixaLancamento, ARowRefusedAgainAfterALoginEndsTheSend) {
  Caixa("CX1", -1);
  Caixa("CX2", -2, {{"cai_data_insercao", "2026-01-10 09:00:00"}});
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  sandbox->AddFault({{"path", "/api/v1/Caixa/Inserir"}, {"kind", "401"}, {"times", 3}});
  EXPECT_EQ(engine->Caixa().PostPut(""), "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Caixa/Inserir").size(), 2u);
  EXPECT_EQ(Count("select count(*) from caixa where sincronizacao = 1 and cai_numero < 0 and erro_sincronizacao is null"), 2);
  sandbox->ClearFaults();
  EXPECT_EQ(engine->Caixa().PostPut(""), "CX2");
  EXPECT_EQ(Count("select count(*) from caixa where sincronizacao = 0 and cai_numero > 0"), 2);
}

// A register settled by the server's copy (refused as held, or accepted without its number) takes only
// the copy whose id is its own: a server answering the look-up with other registers first changes no
// other register here, and without its own copy the register stays waiting.
TEST_F(CaixaLancamento, ASettlementTakesOnlyTheRegisterAskedFor) {
  const Json outro = {{"cai_idpk", "CX0"}, {"cai_empresa_idpk", 1}, {"cai_numero", 3}, {"cai_operador_idpk", 101},
                      {"cai_status", 2}, {"cai_data", "10/01/2026"}, {"cai_data_abertura", "10/01/2026 08:00:00"},
                      {"cai_saldo_final", 10.0}};
  const Json proprio = {{"cai_idpk", "CX1"}, {"cai_empresa_idpk", 1}, {"cai_numero", 7}, {"cai_operador_idpk", 101},
                        {"cai_status", 1}, {"cai_data", "10/01/2026"}, {"cai_data_abertura", "10/01/2026 08:00:00"}};
  struct Caso {
    const char* nome;
    Json insercao;    // the answer to the insert
    Json consulta;    // the look-up's records
    std::string resultado;
    std::string cx1;  // cai_numero:sincronizacao of CX1 afterwards
  } casos[] = {
      {"recusado como existente, o próprio em segundo",
       {{"status", "erro"}, {"mensagem", "Duplicate entry 'CX1' for key 'cai_idpk_UNIQUE'"}}, {outro, proprio}, "CX1", "7:1"},
      {"aceito sem número, o próprio em segundo",
       {{"status", "sucesso"}, {"registros", Json::array({{{"cai_idpk", "CX1"}}})}}, {outro, proprio}, "CX1", "7:0"},
      {"recusado como existente, só outro", {{"status", "erro"}, {"mensagem", "Duplicate entry 'CX1' for key 'cai_idpk_UNIQUE'"}},
       {outro}, "", "-1:1"},
      {"aceito sem número, só outro", {{"status", "sucesso"}, {"registros", Json::array({{{"cai_idpk", "CX1"}}})}}, {outro},
       "", "-1:1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"caixa"});
    sandbox->ClearFaults();
    Caixa("CX0", 3, {{"cai_saldo_final", 55.0}});  // closed here, waiting to go up
    Caixa("CX1", -1);
    sandbox->AddFault({{"path", "/api/v1/Caixa/Inserir"}, {"kind", "status"}, {"status", 200}, {"body", c.insercao.dump()}});
    sandbox->AddFault({{"path", "/api/v1/Caixa/Consultar"}, {"kind", "status"}, {"status", 200},
                       {"body", Json({{"status", "sucesso"}, {"registros", c.consulta}}).dump()}});
    EXPECT_EQ(engine->Caixa().PostPut("CX1"), c.resultado) << ::testing::PrintToString(logados);
    EXPECT_EQ(Texto("select cai_numero || ':' || sincronizacao from caixa where cai_idpk = 'CX1'"), c.cx1);
    EXPECT_EQ(Texto("select cai_numero || ':' || sincronizacao || ':' || cai_saldo_final from caixa where cai_idpk = 'CX0'"),
              "3:1:55.00");
  }
}

// A register refused before and accepted now loses the old message: kept, it would go on showing the
// register as refused.
TEST_F(CaixaLancamento, AnAcceptedRegisterLosesTheEarlierRefusal) {
  Caixa("CX1", -1, {{"erro_sincronizacao", "Operador inválido."}});
  EXPECT_EQ(engine->Caixa().PostPut(""), "CX1");
  EXPECT_EQ(Count("select count(*) from caixa where cai_numero > 0 and sincronizacao = 0 and erro_sincronizacao is null"), 1);
}

// A posting accepted without its id takes the server's copy by key (0 never becomes its id); one
// refused before loses the old message once accepted; a downloaded record with a local (negative) id
// is not stored, so it never lands on a posting waiting under that id.
TEST_F(CaixaLancamento, PostingsSettleOnTheServersIdAndDownloadsSkipLocalIds) {
  Caixa("CX1", 5, {{"sincronizacao", 0}});
  Lancamento(-1, "L1", "CX1");
  Lancamento(-2, "L2", "CX1", {{"erro_sincronizacao", "Conta financeira inválida."}});
  sandbox->PutRows("financeiro_conta_lancamento",
                   Json::array({{{"fcl_idpk", 3005}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L1"},
                                 {"fcl_caixa_idpk", "CX1"}, {"fcl_valor", 10.0}, {"fcl_descricao", "Suprimento"}}}));
  sandbox->AddFault({{"path", "/api/v1/FinanceiroContaLancamento/Inserir"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"sucesso","registros":[{}]})"}});
  const std::string id = engine->FinanceiroContaLancamento().PostPut("", "");
  EXPECT_EQ(Texto("select fcl_idpk || ':' || sincronizacao from financeiro_conta_lancamento where fcl_idempotente = 'L1'"),
            "3005:0");
  EXPECT_EQ(Texto("select fcl_idpk || ':' || sincronizacao || ':' || coalesce(erro_sincronizacao, '-') from "
                  "financeiro_conta_lancamento where fcl_idempotente = 'L2'"),
            id + ":0:-");
  EXPECT_GT(std::stoll(id), 0);

  Lancamento(-7, "L7", "CX1");
  sandbox->PutRows("financeiro_conta_lancamento",
                   Json::array({{{"fcl_idpk", -7}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L9"},
                                 {"fcl_caixa_idpk", "CX1"}, {"fcl_descricao", "De outro caixa"}}}));
  EXPECT_TRUE(engine->FinanceiroContaLancamento().Get()) << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where fcl_idempotente = 'L9'"), 0);
  EXPECT_EQ(Texto("select fcl_idpk || ':' || sincronizacao || ':' || fcl_descricao from financeiro_conta_lancamento "
                  "where fcl_idempotente = 'L7'"),
            "-7:1:Suprimento");
}

// A posting looked up by id whose write fails gives no id: it was not stored.
TEST_F(CaixaLancamento, ALookUpWhoseWriteFailsGivesNoId) {
  Caixa("CX1", 5, {{"sincronizacao", 0}});
  sandbox->PutRows("financeiro_conta_lancamento",
                   Json::array({{{"fcl_idpk", 3001}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L1"},
                                 {"fcl_caixa_idpk", "CX1"}, {"fcl_descricao", "Suprimento"}}}));
  Exec("create exception kv_teste_get_by_id 'falha injetada'");
  Exec("create trigger kv_teste_get_by_id for financeiro_conta_lancamento before insert as begin "
       "exception kv_teste_get_by_id; end");
  engine->ConexaoSinc().ClearStatements();
  const std::string id = engine->FinanceiroContaLancamento().GetById("3001", "");
  Exec("drop trigger kv_teste_get_by_id");
  Exec("drop exception kv_teste_get_by_id");
  engine->ConexaoSinc().ClearStatements();
  EXPECT_EQ(id, "");
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento"), 0);
  bool logada = false;
  for (const auto& [tag, mensagem] : logados) logada |= tag == "GetById2" && mensagem.find("falha injetada") != std::string::npos;
  EXPECT_TRUE(logada) << ::testing::PrintToString(logados);
  logados.clear();
  EXPECT_EQ(engine->FinanceiroContaLancamento().GetById("3001", ""), "3001") << ::testing::PrintToString(logados);
}

TEST_F(CaixaLancamento, RefusalsKeepTheRowWaitingWithTheMessageCut) {
  Caixa("CX1", 4, {{"sincronizacao", 0}});
  Caixa("CX2", -1);
  Lancamento(-1, "L1", "CX1");
  sandbox->AddFault({{"path", "/api/v1/Caixa/Inserir"}, {"kind", "longerror"}});
  sandbox->AddFault({{"path", "/api/v1/FinanceiroContaLancamento/Inserir"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"Conta financeira inválida."})"}});
  EXPECT_EQ(engine->Caixa().PostPut(""), "");
  // A 400 is a refusal like any other: its message is kept, cut, and the register waits.
  EXPECT_EQ(Texto("select erro_sincronizacao from caixa where cai_idpk = 'CX2'").rfind("Falha ao processar a requisição: x", 0), 0u);
  EXPECT_EQ(Count("select count(*) from caixa where cai_idpk = 'CX2' and sincronizacao = 1 and cai_numero = -1 and "
                  "char_length(erro_sincronizacao) = 8000"), 1);
  sandbox->AddFault({{"path", "/api/v1/Caixa/Inserir"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"status", "erro"}, {"mensagem", std::string(9000, 'y')}}).dump()}});
  EXPECT_EQ(engine->Caixa().PostPut(""), "");
  EXPECT_EQ(Texto("select erro_sincronizacao from caixa where cai_idpk = 'CX2'").size(), 8000u);
  EXPECT_EQ(engine->FinanceiroContaLancamento().PostPut("", ""), "");
  EXPECT_EQ(Texto("select erro_sincronizacao from financeiro_conta_lancamento where fcl_idpk = -1"), "Conta financeira inválida.");
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where fcl_idpk = -1 and sincronizacao = 1"), 1);
  // A register not waiting is not sent when asked for by id.
  EXPECT_EQ(engine->Caixa().PostPut("CX1"), "");
}

}  // namespace
}  // namespace kv::test
