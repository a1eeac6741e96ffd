// Upload of the exception log against the sandbox.
#include <gtest/gtest.h>

#include <QDateTime>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class ErroUpload : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Limpar({"erro"});
  }
  void Linha(const std::string& idpk, const std::string& conteudo, int sincronizacao = 1, int diasAtras = 0) {
    db::Query q(core::DM().conexaoEscrita);
    q.SetSQL("insert into erro (idpk, err_conteudo, sincronizacao, err_ultima_alteracao) values (:i, :c, :s, :d)");
    q.ParamByName("i").SetValue(idpk);
    q.ParamByName("c").SetValue(conteudo);
    q.ParamByName("s").SetValue(sincronizacao);
    q.ParamByName("d").SetValue(QDateTime::currentDateTime().addDays(-diasAtras));
    q.ExecSQL();
  }
  bool Existe(const std::string& idpk) {
    db::Query q(core::DM().conexaoEscrita);
    q.SetSQL("select count(*) from erro where idpk = :i");
    q.ParamByName("i").SetValue(idpk);
    q.Open();
    return q.Fields(0).AsLargeInt() > 0;
  }
};

TEST_F(ErroUpload, RowsLeaveOnlyAfterTheServerAcceptedThem) {
  Linha("A", R"({"funcao":"Teste","erro":"ação falhou"})");
  Linha("ONTEM", R"({"funcao":"Antigo"})", 1, 1);
  Linha("LISTA", R"([1,2,3])");
  Linha("LISTA_VELHA", R"([1])", 1, 2);
  Linha("ENVIADA", R"({"x":1})", 0);
  EXPECT_TRUE(engine->Erro().Post());
  EXPECT_FALSE(Existe("A"));
  EXPECT_FALSE(Existe("ONTEM"));       // a new day first purges yesterday's rows, unsent too
  EXPECT_TRUE(Existe("LISTA"));        // never sendable; stays for today
  EXPECT_FALSE(Existe("LISTA_VELHA"));
  EXPECT_FALSE(Existe("ENVIADA"));
  Json recebidos = sandbox->Errors();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0]["erro"], "ação falhou");
  auto log = sandbox->LogOf("/api/v1/Interno/Erro");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["query"], "origem=3&software_origem=KorvessaLocal");
  EXPECT_EQ(log[0]["authorization"], "");
  EXPECT_NE(log[0]["body"].get<std::string>().find("a\\u00e7\\u00e3o"), std::string::npos);
}

TEST_F(ErroUpload, RefusedOrUnreadableAnswersKeepTheRow) {
  Linha("A", R"({"n":1})");
  Linha("B", R"({"n":2})");
  Linha("C", R"({"n":3})");
  Linha("D", R"({"n":4})");
  sandbox->AddFault({{"path", "/api/v1/Interno/Erro"}, {"kind", "status"}, {"status", 200}, {"body", R"({"status":"erro"})"}});
  sandbox->AddFault({{"path", "/api/v1/Interno/Erro"}, {"kind", "500"}});
  // "sucesso" is what counts, whatever the HTTP status.
  sandbox->AddFault({{"path", "/api/v1/Interno/Erro"}, {"kind", "status"}, {"status", 500}, {"body", R"({"status":"sucesso"})"}});
  EXPECT_FALSE(engine->Erro().Post());
  EXPECT_TRUE(Existe("A"));
  EXPECT_TRUE(Existe("B"));
  EXPECT_FALSE(Existe("C"));
  EXPECT_FALSE(Existe("D"));
}

// A 401 re-logs in; the upload goes on with the next rows while a token is left, and ends when the
// re-login left none.
TEST_F(ErroUpload, A401RelogsInAndEndsOnlyWithoutAToken) {
  Linha("A", R"({"n":1})");
  Linha("B", R"({"n":2})");
  ASSERT_TRUE(Login());
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  sandbox->AddFault({{"path", "/api/v1/Interno/Erro"}, {"kind", "401"}, {"times", 1}});
  EXPECT_FALSE(engine->Erro().Post());
  EXPECT_TRUE(Existe("A"));   // kept for a later upload
  EXPECT_FALSE(Existe("B"));  // sent after the re-login
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);

  // The re-login refused: the user is signed out, no token is left, the upload ends at that row.
  Linha("C", R"({"n":3})");
  sandbox->ClearLog();
  sandbox->AddFault({{"path", "/api/v1/Interno/Erro"}, {"kind", "401"}, {"times", -1}});
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "401"}, {"times", -1}});
  EXPECT_FALSE(engine->Erro().Post());
  EXPECT_EQ(sandbox->LogOf("/api/v1/Interno/Erro").size(), 1u);
  EXPECT_TRUE(Existe("A"));
  EXPECT_TRUE(Existe("C"));
}

// No answer is treated as a 401: the first row calls the re-login, which gets no answer either; the
// upload ends there and the rows stay.
TEST_F(ErroUpload, AnUnreachableServerCallsTheReloginAtTheFirstRowAndEndsThere) {
  Linha("A", R"({"n":1})");
  Linha("B", R"({"n":2})");
  ASSERT_TRUE(Login());
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  sandbox->AddFault({{"path", "*"}, {"kind", "drop"}, {"times", -1}});
  EXPECT_FALSE(engine->Erro().Post());
  EXPECT_TRUE(Existe("A"));
  EXPECT_TRUE(Existe("B"));
  EXPECT_EQ(sandbox->LogOf("/api/v1/Interno/Erro").size(), 1u);        // the second row was not posted
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);  // one re-login was tried
}

}  // namespace
}  // namespace kv::test
