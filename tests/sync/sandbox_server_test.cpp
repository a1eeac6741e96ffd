// The sandbox server as a process: start-up, tokens, paging, watermark and its data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/test_env.h"
#include "sync/sandbox_fixture.h"

using Json = nlohmann::ordered_json;

namespace {

// Returns what the command printed to its standard output, or an empty string when popen fails.
// The unique_ptr's pclose waits for the command to end.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, decltype(&pclose)> p(popen(cmd.c_str(), "r"), pclose);
  char buf[512];
  while (p && fgets(buf, sizeof buf, p.get())) out += buf;
  return out;
}

// Gives the token, or an empty string for a status other than 200, which the tests read as a
// refused sign-in. The body is parsed before the status is looked at, so an answer that is not
// JSON throws.
std::string Login(kv::test::SandboxProcess& s, const std::string& email, const std::string& senha) {
  auto [status, body] = s.Request("POST", "/api/v1/Login/Logar", Json{{"email", email}, {"senha", senha}}.dump());
  Json j = Json::parse(body);
  return status == 200 ? j.value("token", "") : "";
}

// Status 0 with a null value means no answer came. A body that is not JSON becomes a discarded
// value instead of an exception, so the status can still be checked. `target` goes into the
// request as given, so callers write the space of a date as %20.
std::pair<int, Json> AuthGet(kv::test::SandboxProcess& s, const std::string& token, const std::string& target) {
  httplib::Client c("127.0.0.1", s.port());
  auto r = c.Get(target.c_str(), httplib::Headers{{"Authorization", "Bearer " + token}});
  if (!r) return {0, Json()};
  return {r->status, Json::parse(r->body, nullptr, false)};
}

TEST(SandboxServer, StartsQuicklyAndAnswersTheOnlineTestToCurl) {
  kv::test::SandboxProcess s;
  // The measured time runs from just before the fork to the port line, so it includes loading the
  // binary.
  EXPECT_LT(s.startupMs(), 1000.0);
  // curl checks the answer from outside, without the HTTP library the fixture uses.
  std::string out = RunCommand("curl -s " + s.BaseUrl() + "/api/v1/Interno/Test");
  EXPECT_EQ(Json::parse(out), Json({{"situacao", "online"}}));
}

// A stop signal ends the server by itself, every time, also while it serves and right after it starts.
TEST(SandboxServer, AStopSignalEndsItEveryTime) {
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    kv::test::SandboxProcess s;
    // Odd rounds stop a server that has just answered a request; even rounds send the signal as
    // soon as the port is known.
    if (i % 2) EXPECT_EQ(s.Request("GET", "/api/v1/Interno/Test").first, 200);
    EXPECT_TRUE(s.Parar(3000));
  }
}

TEST(SandboxServer, SampleUsersLogInAndTokensExpire) {
  kv::test::SandboxProcess s;
  EXPECT_EQ(Login(s, "operador@mercadoexemplo.com.br", "errada"), "");
  // The address is in capitals on purpose: sign-in has to ignore its case.
  std::string token = Login(s, "OPERADOR@mercadoexemplo.com.br", "operador123");
  ASSERT_FALSE(token.empty());
  ASSERT_FALSE(Login(s, "supervisor@mercadoexemplo.com.br", "supervisor123").empty());
  const std::string q = "/API/v1/exclusao/CONSULTAR?empresa_idpk=1&ultima_alteracao=30-12-1899%2000:00:00";
  EXPECT_EQ(AuthGet(s, token, q).first, 200);  // paths match without regard to case
  EXPECT_EQ(AuthGet(s, "outro", q).first, 401);
  // The same token was accepted just above, so the 401 that follows comes from the expiry and not
  // from a bad token.
  s.ExpireTokens();
  EXPECT_EQ(AuthGet(s, token, q).first, 401);
}

TEST(SandboxServer, PagesAndWatermarkFollowTheQuery) {
  kv::test::SandboxProcess s;
  Json old = Json::array(), recent = Json::array();
  for (int i = 1; i <= 5; ++i) {
    // These five rows carry their own `_alteracao` in 2020. The five recent ones leave it out and
    // have to count as changed after the 2021 watermark used below.
    old.push_back({{"exc_tabela", "produto"}, {"exc_chave", std::to_string(i)}, {"exc_empresa_idpk", 1},
                   {"_alteracao", "01-01-2020 10:00:00"}});
    recent.push_back({{"exc_tabela", "cliente"}, {"exc_chave", std::to_string(i)}, {"exc_empresa_idpk", 1}});
  }
  s.AddDeletions(old);
  s.AddDeletions(recent);
  std::string token = Login(s, "operador@mercadoexemplo.com.br", "operador123");
  // Ten rows match and the page starts at offset 8, so a page of 4 holds only the last 2, while
  // total_registros still counts all 10.
  auto all = AuthGet(s, token, "/api/v1/Exclusao/Consultar?empresa_idpk=1&registro_inicial=8&qtde_registros=4&total_registros=S&ultima_alteracao=30-12-1899%2000:00:00");
  EXPECT_EQ(all.second["total_registros"], 10);
  EXPECT_EQ(all.second["registros"].size(), 2u);
  // The 2021 watermark drops the five 2020 rows, and total_registros=N leaves the count out of the
  // answer.
  auto since = AuthGet(s, token, "/api/v1/Exclusao/Consultar?empresa_idpk=1&registro_inicial=0&qtde_registros=100&total_registros=N&ultima_alteracao=01-01-2021%2000:00:00");
  EXPECT_FALSE(since.second.contains("total_registros"));
  // An ASSERT, because the next line indexes the first row.
  ASSERT_EQ(since.second["registros"].size(), 5u);
  EXPECT_EQ(since.second["registros"][0]["exc_tabela"], "cliente");
  // This query answers with tables instead of rows: the deletions added above must make "exclusao"
  // appear among those changed since the watermark.
  auto changed = AuthGet(s, token, "/api/v1/UltimaAlteracao/Consultar?empresa_idpk=1&registro_inicial=0&qtde_registros=1000&total_registros=S&ultima_alteracao=01-01-2021%2000:00:00");
  bool hasExclusao = false;
  for (const Json& r : changed.second["registros"]) hasExclusao |= r["ula_tabela"] == "exclusao";
  EXPECT_TRUE(hasExclusao);
  // Company 99 is not one the operator may read, and the answer says so through its tag.
  auto foreign = AuthGet(s, token, "/api/v1/UltimaAlteracao/Consultar?empresa_idpk=99&registro_inicial=0&qtde_registros=10&total_registros=S&ultima_alteracao=01-01-2021%2000:00:00");
  EXPECT_EQ(foreign.second["tag"], "PERMISSAO_ACESSO_EMPRESA");
}

// The sample shop existed before the server came up: a follow-up download looking a few minutes back
// finds its catalogue unchanged, while the first one (from the zero date) gets all of it.
TEST(SandboxServer, SampleRowsAreStampedBeforeAFollowUpDownload) {
  kv::test::SandboxProcess s;
  std::string token = Login(s, "operador@mercadoexemplo.com.br", "operador123");
  const std::time_t antes = std::time(nullptr) - 5 * 60;
  char marca[32];
  // The doubled percent sign makes strftime write a literal %20, so the mark is ready for the URL.
  // The text takes 21 characters, as in 05-03-2024%2010:20:30, and fits the buffer with its
  // closing zero.
  std::strftime(marca, sizeof marca, "%d-%m-%Y%%20%H:%M:%S", std::localtime(&antes));
  const std::string produtos = "/api/v1/Produto/Produto?empresa_idpk=1&registro_inicial=0&qtde_registros=50&total_registros=S&ultima_alteracao=";
  auto primeira = AuthGet(s, token, produtos + "30-12-1899%2000:00:00");
  // Without this check an empty catalogue would let the follow-up check pass for the wrong reason.
  EXPECT_GT(primeira.second["registros"].size(), 0u);
  auto seguinte = AuthGet(s, token, produtos + marca);
  EXPECT_EQ(seguinte.second["registros"].size(), 0u) << seguinte.second.dump().substr(0, 300);
  auto tabelas = AuthGet(s, token, "/api/v1/UltimaAlteracao/Consultar?empresa_idpk=1&registro_inicial=0&qtde_registros=1000&total_registros=S&ultima_alteracao=" + std::string(marca));
  // The list of changed tables has to agree with the product download: no changed rows, so no
  // entry for the table.
  for (const Json& r : tabelas.second["registros"]) EXPECT_NE(r["ula_tabela"], "produto");
}

TEST(SandboxServer, DataFolderKeepsTheStoreAcrossRestarts) {
  std::string dir = kv::test::NewTempDir("persist");
  {
    // The inner scope ends the first server before the second one opens the same folder, so two
    // processes do not share the store.
    kv::test::SandboxProcess s(dir);
    s.PutRows("produto", Json::array({{{"pro_idpk", 7}, {"pro_empresa_idpk", 1}, {"pro_descricao", "Café"}}}));
  }
  kv::test::SandboxProcess again(dir);
  // The row written before the restart is there, beside the sample shop's products.
  Json rows = again.Rows("produto");
  // Stays null when the row is not found, and the is_object check then stops the test before the
  // description is read.
  Json cafe;
  for (const Json& r : rows)
    if (r["pro_idpk"] == 7) cafe = r;
  ASSERT_TRUE(cafe.is_object());
  EXPECT_EQ(cafe["pro_descricao"], "Café");
}

// A sale sent again as a change (its answer lost, the server's copy fetched) rewrites its lines under
// the same ids: the server lists each of them once, in its tables and in the sale it answers.
TEST(SandboxServer, SaleSentAgainListsEachLineOnce) {
  kv::test::SandboxProcess s;
  const std::string token = Login(s, "operador@mercadoexemplo.com.br", "operador123");
  // Posts one sale and gives back the parsed answer, or a null value when none came.
  auto enviar = [&](const Json& venda) {
    httplib::Client c("127.0.0.1", s.port());
    auto r = c.Post("/api/v1/PDV/Venda?empresa_idpk=1", httplib::Headers{{"Authorization", "Bearer " + token}},
                    Json{{"venda", venda}}.dump(), "application/json");
    return r ? Json::parse(r->body, nullptr, false) : Json();
  };
  // One sale with two items, the first holding one composition line, and one payment form in two
  // instalments. The counts further down follow from this shape.
  Json venda = {{"ven_idempotente", "VEN1"}, {"ven_status", "Finalizada"},
                {"itens", Json::array({{{"vei_produto_tipo", "K"}, {"composicao", Json::array({{{"vei_quantidade", 1}}})}},
                                       {{"vei_produto_tipo", "P"}}})},
                {"formas_de_pagamento", Json::array({{{"vfp_classificacao", 5},
                                                      {"parcelas", Json::array({{{"vpp_valor", 15}}, {{"vpp_valor", 15}}})}}})}};
  const Json primeira = enviar(venda);
  const long long id = primeira["registros"][0]["venda"]["ven_idpk"].get<long long>();
  // The sale is looked up by its idempotency key, as a sender that lost the answer, and with it
  // the id, would have to do.
  auto [status, corpo] = AuthGet(s, token, "/api/v1/Venda/Venda?empresa_idpk=1&chave_idempotente=VEN1&registro_inicial=0&qtde_registros=10&total_registros=S");
  ASSERT_EQ(status, 200);
  // The copy sent back is the sale as the server returned it, without ven_ultima_alteracao.
  Json copia = corpo["registros"][0];
  copia.erase("ven_ultima_alteracao");
  // Sent twice, so lines that pile up only from the second repeat on would show as well.
  for (int vez = 0; vez < 2; ++vez) ASSERT_EQ(enviar(copia)["registros"][0]["venda"]["status"], "sucesso");

  // Three rows: the two items plus the composition line, which is kept in the same table.
  EXPECT_EQ(s.Rows("venda_itens").size(), 3u);
  EXPECT_EQ(s.Rows("venda_forma_pagamento").size(), 1u);
  EXPECT_EQ(s.Rows("venda_forma_pagamento_parcela").size(), 2u);
  auto depois = AuthGet(s, token, "/api/v1/Venda/Venda?empresa_idpk=1&where=ven_idpk=" + std::to_string(id) +
                                      "&registro_inicial=0&qtde_registros=10&total_registros=S");
  ASSERT_EQ(depois.second["registros"].size(), 1u);
  EXPECT_EQ(depois.second["total_registros"], 1);
  const Json& itens = depois.second["registros"][0]["itens"];
  // Two here against three in the table, because the composition line is answered inside its
  // parent item and not beside it.
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0]["composicao"].size(), 1u);
  EXPECT_EQ(depois.second["registros"][0]["formas_de_pagamento"][0]["parcelas"].size(), 2u);
}

// The charge requests of the charge screens, checked for their types as the real peers check them:
// each refusal is a 400 naming the member or field, and the sound requests (the program's own) pass.
TEST(SandboxServer, ChargeRequestsOfTheWrongTypesAreRefusedNamingTheField) {
  kv::test::SandboxProcess s;
  const std::string token = Login(s, "operador@mercadoexemplo.com.br", "operador123");
  ASSERT_FALSE(token.empty());
  httplib::Client c("127.0.0.1", s.port());
  // One request with its expected answer, used for both the PIX charges and the documents. `nome`
  // labels the case in a failure message.
  struct Caso {
    const char* nome;
    Json corpo;
    int status;
    const char* trecho;  // in the answer
  };
  // The cases vary the origin and its id together: origin 5 needs an id given as text, origin 1
  // goes without one, an id alone is refused, and 3 is no known origin. Each refusal is matched by
  // the words that name the field.
  const std::vector<Caso> pix = {
      {"a sale's charge", {{"fmp_descricao", "Venda 12"}, {"fmp_valor", 10.5}, {"fmp_origem", 1}}, 200, "sucesso"},
      {"a receivable's charge", {{"fmp_descricao", "Conta 7"}, {"fmp_valor", 10.5}, {"fmp_origem", 5}, {"fmp_origem_id", "7"}},
       200, "sucesso"},
      {"no origin", {{"fmp_descricao", "Avulsa"}, {"fmp_valor", 1}}, 200, "sucesso"},
      {"a receivable without its id", {{"fmp_descricao", "Conta 7"}, {"fmp_valor", 10.5}, {"fmp_origem", 5}}, 400,
       "fmp_origem_id é obrigatório"},
      {"a receivable with a null id", {{"fmp_valor", 10.5}, {"fmp_origem", 5}, {"fmp_origem_id", nullptr}}, 400,
       "fmp_origem_id é obrigatório"},
      {"an id without its origin", {{"fmp_valor", 10.5}, {"fmp_origem_id", "7"}}, 400, "fmp_origem é obrigatório"},
      {"an unknown origin", {{"fmp_valor", 10.5}, {"fmp_origem", 3}, {"fmp_origem_id", "7"}}, 400, "fmp_origem deve ser 1"},
      {"origin as text", {{"fmp_valor", 10.5}, {"fmp_origem", "5"}, {"fmp_origem_id", "7"}}, 400,
       "fmp_origem deve ser um número inteiro"},
      {"origin id as a number", {{"fmp_valor", 10.5}, {"fmp_origem", 5}, {"fmp_origem_id", 7}}, 400,
       "fmp_origem_id deve ser um texto"},
      {"amount as text", {{"fmp_valor", "10,50"}}, 400, "fmp_valor deve ser um número"},
      {"description as a number", {{"fmp_descricao", 12}, {"fmp_valor", 1}}, 400, "fmp_descricao deve ser um texto"},
  };
  for (const Caso& k : pix) {
    SCOPED_TRACE(k.nome);
    auto r = c.Post("/api/v1/Pix/Instantaneo?empresa_idpk=1", httplib::Headers{{"Authorization", "Bearer " + token}},
                    k.corpo.dump(), "application/json");
    // Stops the test when no answer came, since the checks below read through `r`.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << r->body;
    EXPECT_NE(r->body.find(k.trecho), std::string::npos) << r->body;
  }

  // The card machine's document store.
  const std::string chave = "AIzaSyKorvessaSandboxDemoKey0123456789";
  // The document store has a sign-in of its own. The token from this answer, not the shop's token,
  // authorises the document requests below.
  auto entrada = c.Post(("/v1/accounts:signInWithPassword?key=" + chave).c_str(),
                        Json{{"email", "pos1@mercadoexemplo.com.br"}, {"password", "pos1"}}.dump(), "application/json");
  ASSERT_TRUE(entrada && entrada->status == 200);
  const std::string idToken = Json::parse(entrada->body)["idToken"];
  // A sound document in the Firestore REST form, where each value is wrapped in an object naming
  // its type. Numbers may arrive as text: formaPgto sends "1" and parcelas sends 1, and both must
  // pass.
  const Json bom = {{"fields",
                     {{"formaPgto", {{"integerValue", "1"}}},
                      {"parcelas", {{"integerValue", 1}}},
                      {"clienteDocumento", {{"stringValue", ""}}},
                      {"valor", {{"doubleValue", "12.30"}}},
                      {"descricao", {{"stringValue", "Venda 12"}}},
                      {"usuarioEmail", {{"stringValue", "operador@mercadoexemplo.com.br"}}}}}};
  // Copies the sound document and replaces or adds one field, so a refusal can only come from that
  // field.
  auto com = [&](const std::string& campo, const Json& valor) {
    Json d = bom;
    d["fields"][campo] = valor;
    return d;
  };
  // This document and the next have faults `com` cannot make: a field taken out, and an unknown
  // member beside "fields".
  Json semValor = bom;
  semValor["fields"].erase("valor");
  Json membroDesconhecido = bom;
  membroDesconhecido["campos"] = Json::object();
  // Refusals name the place by its path, down to a nested map member. The search runs on the raw
  // body, where quotes inside a JSON string are escaped, so the expected text for unknown names
  // carries a backslash before the quote.
  const std::vector<Caso> documentos = {
      {"the program's document", bom, 200, "\"name\""},
      {"a double as a number and an integer as a number", com("valor", {{"doubleValue", 12.3}}), 200, "\"name\""},
      {"an integer as text that is no number", com("formaPgto", {{"integerValue", "um"}}), 400,
       "document.fields[formaPgto].value.integer_value"},
      {"an integer with a fraction", com("parcelas", {{"integerValue", 1.5}}), 400,
       "document.fields[parcelas].value.integer_value"},
      {"a double as text that is no number", com("valor", {{"doubleValue", "12,30"}}), 400,
       "document.fields[valor].value.double_value"},
      {"a string as a number", com("descricao", {{"stringValue", 12}}), 400, "document.fields[descricao].value.string_value"},
      {"a boolean as text", com("pago", {{"booleanValue", "sim"}}), 400, "document.fields[pago].value.boolean_value"},
      {"an unknown kind", com("clienteNome", {{"textValue", "Ana"}}), 400, "Unknown name \\\"textValue"},
      {"two kinds", com("clienteNome", {{"stringValue", "Ana"}, {"integerValue", "1"}}), 400,
       "document.fields[clienteNome].value"},
      {"a map member of the wrong type",
       com("extra", {{"mapValue", {{"fields", {{"n", {{"integerValue", true}}}}}}}}), 400,
       "document.fields[extra].value.map_value.fields[n].value.integer_value"},
      {"a required field missing", semValor, 400, "document.fields[valor].value"},
      {"an unknown member of the document", membroDesconhecido, 400, "Unknown name \\\"campos"},
  };
  const std::string caminho = "/v1/projects/korvessa-pos/databases/(default)/documents/Vendas";
  for (const Caso& k : documentos) {
    SCOPED_TRACE(k.nome);
    auto r = c.Post(caminho.c_str(), httplib::Headers{{"Authorization", "Bearer " + idToken}}, k.corpo.dump(),
                    "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << r->body;
    EXPECT_NE(r->body.find(k.trecho), std::string::npos) << r->body;
    // A refusal must also carry the error's status word, not just the HTTP code.
    if (k.status == 400) EXPECT_NE(r->body.find("INVALID_ARGUMENT"), std::string::npos) << r->body;
  }
}

// The demo payer (--demo-cobrancas) pays every PIX charge once its delay has passed: the counter's
// instant charge and a receivable's charge, whose payment settles the receivable as an uploaded
// entry does (paid whole "Quitada", a part leaves it "Aberta" with what came in); a charge removed
// before the delay stays removed and unpaid. Without the demo nothing is paid.
TEST(SandboxServer, TheDemoPayerPaysEveryPixChargeAndItsReceivable) {
  // The same steps run with and without the payer, so the second round shows that the payments of
  // the first come from the flag.
  for (const bool demo : {true, false}) {
    SCOPED_TRACE(demo ? "demo" : "no demo");
    // The fixture splits this text at spaces: three arguments with the demo, two without. The
    // delay is passed in both rounds.
    kv::test::SandboxProcess s("", std::string(demo ? "--demo-cobrancas " : "") + "--demo-atraso-ms 300");
    const std::string token = Login(s, "operador@mercadoexemplo.com.br", "operador123");
    ASSERT_FALSE(token.empty());
    Json contas = Json::array();
    // Three receivables for three outcomes: 701 is charged in full, 702 is charged 20 of its 80,
    // and the charge of 703 is removed before payment.
    for (const auto& [id, valor] : std::vector<std::pair<int, double>>{{701, 50}, {702, 80}, {703, 30}})
      contas.push_back({{"fmo_idpk", id}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"}, {"fmo_valor", valor},
                        {"fmo_quitada_valor_bruto", 0}, {"fmo_data_vencimento", "2099-01-10"}, {"fmo_excluido", "N"}});
    s.PutRows("financeiro_movimento", contas);
    httplib::Client c("127.0.0.1", s.port());
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    // Gives the new charge's id, or 0 when it was refused or not answered, which the assertion
    // after the calls catches. This endpoint is sent its amount as text with a comma, while the
    // instant charge is sent a number and refuses "10,50".
    auto cobrar = [&](int conta, const char* valor) -> int64_t {
      const Json corpo = {{"fmp_descricao", "Parcela"}, {"fmp_valor", valor}, {"fmp_vencimento", "10/01/2099"},
                          {"fmp_financeiro_conta_idpk", "3"}};
      auto r = c.Post(("/api/v1/FinanceiroMovimento/PixCobranca?empresa_idpk=1&financeiro_movimento_idpk=" +
                       std::to_string(conta)).c_str(), auth, corpo.dump(), "application/json");
      if (!r || r->status != 200) return 0;
      return Json::parse(r->body)["registros"][0].value("fmp_idpk", int64_t{0});
    };
    const int64_t inteira = cobrar(701, "50,00"), parte = cobrar(702, "20,00"), removida = cobrar(703, "30,00");
    ASSERT_TRUE(inteira > 0 && parte > 0 && removida > 0);
    // The removal has to reach the server within the 300 ms delay counted from the charge, so slow
    // steps must not be put between the two.
    auto del = c.Delete(("/api/v1/FinanceiroMovimento/Pix/" + std::to_string(removida) + "?empresa_idpk=1").c_str(), auth);
    ASSERT_TRUE(del && del->body.find("sucesso") != std::string::npos);
    // The counter's charge belongs to no receivable and is looked up later in a table of its own,
    // pix_instantaneo.
    auto balcao = c.Post("/api/v1/Pix/Instantaneo?empresa_idpk=1", auth,
                         Json{{"fmp_descricao", "Venda 12"}, {"fmp_valor", 12.5}, {"fmp_origem", 1}}.dump(),
                         "application/json");
    ASSERT_TRUE(balcao && balcao->status == 200);
    const int64_t instantanea = Json::parse(balcao->body)["registros"][0].value("fmp_idpk", int64_t{0});

    // Fetches the table anew on each call, so polling sees the current state. A missing row gives
    // a null value, on which value() throws, so the test fails instead of reading defaults.
    auto porId = [&](const char* tabela, const char* chave, int64_t id) {
      for (const Json& r : s.Rows(tabela))
        if (r.value(chave, int64_t{0}) == id) return r;
      return Json();
    };
    // Counts the paid charges from 0 to 3: two of receivables and the instant one. The removed
    // charge is left out and checked on its own.
    auto pagas = [&] {
      int n = 0;
      for (int64_t id : {inteira, parte}) n += porId("financeiro_movimento_pix", "fmp_idpk", id).value("fmp_status", "") == "Liquidado";
      return n + (porId("pix_instantaneo", "fmp_idpk", instantanea).value("fmp_status", "") == "Liquidado");
    };
    // The demo pays after 300 ms; without it, nothing has changed well after that.
    for (int i = 0; i < (demo ? 100 : 15) && (!demo || pagas() < 3); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // With the demo the wait ends as soon as three are paid, or after about ten seconds. Without
    // it all 15 rounds run, 1.5 seconds against a delay of 300 ms, so an unwanted payment would
    // have time to show.
    EXPECT_EQ(pagas(), demo ? 3 : 0);
    // A removed charge keeps its row, marked "S" in fmp_excluido, and its status must still be the
    // one of a charge waiting for payment.
    const Json r = porId("financeiro_movimento_pix", "fmp_idpk", removida);
    EXPECT_EQ(r.value("fmp_excluido", ""), "S");
    EXPECT_EQ(r.value("fmp_status", ""), "Aguardando");
    // With the demo, 50 of 50 settles 701, and 20 of 80 leaves 702 open with 20 received. 703
    // stays at 0 in both rounds.
    struct {
      int conta;
      const char* status;
      double recebido;
    } esperado[] = {{701, demo ? "Quitada" : "Aberta", demo ? 50.0 : 0.0},
                    {702, "Aberta", demo ? 20.0 : 0.0},
                    {703, "Aberta", 0.0}};
    for (const auto& e : esperado) {
      SCOPED_TRACE(e.conta);
      const Json conta = porId("financeiro_movimento", "fmo_idpk", e.conta);
      EXPECT_EQ(conta.value("fmo_status", ""), e.status);
      EXPECT_DOUBLE_EQ(conta.value("fmo_quitada_valor_bruto", 0.0), e.recebido);
    }
    // Counts the settlement entries, which carry a negative amount. The demo leaves two, for 701
    // and 702; the instant charge and the removed one add none.
    int entradas = 0;
    for (const Json& l : s.Rows("financeiro_movimento_lancamento"))
      entradas += l.value("fml_tipo", "") == "Quitação" && l.value("fml_valor", 0.0) < 0;
    EXPECT_EQ(entradas, demo ? 2 : 0);
    // The program reads a receivable's charge through its download: paid, with what was received.
    auto baixa = AuthGet(s, token, "/api/v1/Pix/Cobranca?empresa_idpk=1&registro_inicial=0&qtde_registros=50"
                                   "&total_registros=S&ultima_alteracao=30-12-1899%2000:00:00");
    for (const Json& p : baixa.second["registros"])
      if (p.value("fmp_idpk", int64_t{0}) == inteira) {
        // The charge of 701 must show the whole 50 as received once paid, and still be waiting
        // with 0 when the demo is off.
        EXPECT_EQ(p.value("fmp_status", ""), demo ? "Liquidado" : "Aguardando");
        EXPECT_DOUBLE_EQ(p.value("fmp_cobranca_valor_recebido", 0.0), demo ? 50.0 : 0.0);
      }
  }
}

}  // namespace
