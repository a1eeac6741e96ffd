// The engine against the sandbox: login and its cache, fan-out, re-authentication, paged downloads
// and the server's faults.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/conectividade.h"
#include "core/formato_br.h"
#include "core/resource_base64.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/engine_fixture.h"
#include "sync/login_cache.h"
#include "core/resource_device.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// A synchroniser that downloads product categories through the common procedure.
class BaixaCategorias : public sync::TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  // The size pagina is the number of rows asked for in one request; BaixarTabela pages, writes the
  // rows and repeats a request after a 401. A false result means the download did not finish, but
  // pages already written stay in the table.
  bool Get(int pagina = 2000) {
    sync::TDownloadTabela d;
    d.recurso = "ProdutoCategoria/Consultar";
    d.tabela = "produto_categoria";
    d.chave = "prc_idpk";
    d.tamanhoPagina = pagina;
    d.tagRequisicao = "GetCategoria";
    d.tagGravacao = "GetCategorias";
    return BaixarTabela(d);
  }
};

// Ground for the login and download tests: an empty category table, company 1 in the local
// database, and readers of the server's request log. Most tests publish categories, sign in, add a
// fault and then compare the logged requests, the local row count and the engine's token.
class EngineLogin : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Limpar({"produto_categoria", "empresa"});
    Inserir("empresa", {{"emp_idpk", 1}});
  }
  // The token is handed over at this call, so a test signs in before it asks for a downloader.
  std::unique_ptr<BaixaCategorias> Baixador() {
    auto b = std::make_unique<BaixaCategorias>(&engine->ConexaoSinc(), &engine->TransacaoSinc(), engine->Token(),
                                               engine->Ambiente());
    b->SetEmpresaIdpk("1");
    // The downloader has its own token, so the hook copies the engine's after the re-login, also
    // when that was refused and the token is now empty. The pointer is taken before b is returned
    // and stays valid, because moving a unique_ptr does not move the object.
    b->SetReauthentication([this, raw = b.get()] {
      bool ok = engine->Reautenticar();
      raw->SetToken(engine->Token());
      return ok;
    });
    return b;
  }
  void PublicarCategorias(int n) {
    Json rows = Json::array();
    for (int i = 1; i <= n; ++i)
      rows.push_back({{"prc_idpk", i}, {"prc_empresa_idpk", 1}, {"prc_descricao", "Categoria " + std::to_string(i)}});
    sandbox->PutRows("produto_categoria", rows);
  }
  // One entry for each logged page request, in order, with refused requests and repeats included.
  // The paging parameters are compared as text.
  Json Paginas() {
    Json out = Json::array();
    for (const Json& e : sandbox->LogOf("/api/v1/ProdutoCategoria/Consultar"))
      out.push_back({{"inicial", e["params"]["registro_inicial"]},
                     {"total", e["params"]["total_registros"]},
                     {"auth", e["authorization"]},
                     {"status", e["status"]}});
    return out;
  }
  // Counts sign-in requests since the log was last cleared. A sign-in answered from the cache
  // sends none, which is how tests tell the two apart.
  size_t Logins() { return sandbox->LogOf("/api/v1/Login/Logar").size(); }
};

TEST_F(EngineLogin, OperatorLoginReachesEverySynchroniserAndIsCachedPrivately) {
  auto r = Login();
  ASSERT_TRUE(r);
  EXPECT_EQ(core::PegarJsonTexto(*r, "status"), "sucesso");
  std::string token = engine->Token();
  ASSERT_FALSE(token.empty());
  engine->SetEmpresaIdpk("1");
  engine->SetUsuarioIdpk("101");
  // A synchroniser added to the engine or taken from it changes this number. The loop below then
  // checks that each one got the token and the company, and that the user id reached
  // UsuarioTipoPermissao alone.
  ASSERT_EQ(engine->Sincronizadores().size(), 47u);
  for (auto* s : engine->Sincronizadores()) {
    EXPECT_EQ(s->Token(), token);
    EXPECT_EQ(s->EmpresaIdpk(), "1");
    EXPECT_EQ(s->UsuarioIdpk(), s == &engine->UsuarioTipoPermissao() ? "101" : "");
  }
  // The device object went with the login.
  Json body = Json::parse(sandbox->LogOf("/api/v1/Login/Logar")[0]["body"].get<std::string>());
  EXPECT_EQ(body["dispositivo"]["dis_sistema_integrado_idpk"], 517341123);
  // The server's device registry knows this program's devices by this system name.
  EXPECT_EQ(body["dispositivo"]["dis_sistema_operacional"], "WINDOWS");
  // The cache: owner-only, the answer with the password in Base64.
  std::string path = engine->AuthFilePath();
  EXPECT_EQ(fs::path(path).filename(), "P_login.json");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Json cache = Json::parse(core::LerArquivoTexto(path));
  EXPECT_EQ(core::DecodificarBase64(cache["senha"]), kSenhaOperador);
  EXPECT_EQ(cache["token"], token);
}

TEST_F(EngineLogin, CachedLoginIsUsedOnlyForTheSamePasswordWhileValid) {
  // Each case gives the minutes left on the cached token, the password stored with it and whether
  // the cache should serve. The 10 and 20 minute cases lie on either side of the margin the engine
  // asks for.
  struct Case {
    std::string nome;
    int minutosValidade;
    std::string senhaCache;
    bool usaCache;
  } cases[] = {
      {"valid 20 min", 20, kSenhaOperador, true},
      {"valid 10 min only", 10, kSenhaOperador, false},
      {"other password", 20, "outra", false},
      {"expired", -5, kSenhaOperador, false},
  };
  ASSERT_TRUE(Login());
  std::string path = engine->AuthFilePath();
  Json original = Json::parse(core::LerArquivoTexto(path));
  for (const auto& c : cases) {
    // Each case starts from the first answer, because a case that went to the server has replaced
    // the file.
    Json cache = original;
    // A token the server does not issue shows where the engine's token came from.
    cache["token"] = "token-do-cache";
    cache["senha"] = core::CodificarBase64(c.senhaCache);
    cache["token_exp"] = core::DateTimeToStrBR(QDateTime::currentDateTime().addSecs(c.minutosValidade * 60));
    sync::SalvarLoginCache(path, core::JsonParaTexto(cache));
    size_t antes = Logins();
    auto r = Login();
    ASSERT_TRUE(r) << c.nome;
    EXPECT_EQ(Logins() - antes, c.usaCache ? 0u : 1u) << c.nome;
    EXPECT_EQ(engine->Token() == "token-do-cache", c.usaCache) << c.nome;
  }
}

// A token ending in a line break: the engine uses it without the break; the cache keeps the answer as it
// came, its control characters written as four-digit escapes. The next sign-in, from that cache, also
// takes the token without the break, and requests carry it so.
TEST_F(EngineLogin, ATokenEndingInALineBreakIsUsedWithoutItAndCachedEscaped) {
  // The expiry is an hour ahead, so the cached answer is still usable for the second sign-in
  // below.
  const Json resposta = {{"status", "sucesso"}, {"token", "tok-quebra\r\n"}, {"usu_idpk", 101},
                         {"token_exp", core::DateTimeToStrBR(QDateTime::currentDateTime().addSecs(3600))}};
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "status"}, {"status", 200}, {"body", resposta.dump()}});
  ASSERT_TRUE(Login());
  EXPECT_EQ(engine->Token(), "tok-quebra");
  const std::string texto = core::LerArquivoTexto(engine->AuthFilePath());
  EXPECT_NE(texto.find("\"token\":\"tok-quebra\\u000d\\u000a\""), std::string::npos) << texto;
  EXPECT_EQ(Json::parse(texto)["token"], "tok-quebra\r\n");

  // With the token cleared, the value read after the next sign-in can come only from the cache
  // file.
  engine->SetToken("");
  const size_t antes = Logins();
  ASSERT_TRUE(Login());
  EXPECT_EQ(Logins(), antes);  // taken from the cache
  EXPECT_EQ(engine->Token(), "tok-quebra");
  sandbox->ClearLog();
  Baixador()->Get();
  const Json pages = Paginas();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0]["auth"], "Bearer tok-quebra");
}

TEST_F(EngineLogin, WrongPasswordGivesTheServerMessageAndChangesNothing) {
  ASSERT_TRUE(Login());
  std::string token = engine->Token();
  Json p = {{"email", kOperador}, {"senha", "errada"}};
  // The true forces a request to the server past the valid cached login. A refusal still comes
  // back as a value, so r says that an answer was read and its status says which.
  auto r = engine->Autenticar(&p, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(core::PegarJsonTexto(*r, "status"), "erro");
  EXPECT_EQ(core::PegarJsonTexto(*r, "mensagem"), "Usuário ou senha inválidos.");
  EXPECT_EQ(engine->Token(), token);
  EXPECT_FALSE(fs::exists(engine->AuthFilePath()));  // the forced login removed it, the refusal wrote none
}

TEST_F(EngineLogin, CacheFilesStayInAFolderOfTheirOwnInTheDataFolderWhateverTheEmail) {
  // The file lies in a user folder inside the base folder, so two steps up from it give the base.
  const std::string base = (fs::path(sync::CaminhoLoginCache("a@b.c", "P")).parent_path().parent_path()).string();
  for (const std::string email : {"../../etc/passwd", "/abs/olute", ".hidden", "..", "", "Ops\\x@y.z", "é@ç.br"}) {
    // Resolving the path removes any ".." without the file having to exist, so an e-mail that
    // climbed out of the base would show a different grandparent here.
    fs::path p = fs::weakly_canonical(sync::CaminhoLoginCache(email, "P"));
    EXPECT_EQ(p.parent_path().parent_path().string(), fs::weakly_canonical(base).string()) << email;
  }
  // Replacing the slash with an underscore alone would give both e-mails one folder, and two users
  // would share a cached login.
  EXPECT_NE(sync::PastaSeguraEmail("a/b"), sync::PastaSeguraEmail("a_b"));
  EXPECT_EQ(fs::path(sync::CaminhoLoginCache("a@b.c", "S")).filename(), "S_login.json");
  EXPECT_EQ(fs::path(sync::CaminhoLoginCache("a@b.c", "L")).filename(), "P_login.json");
  // The user's folder lies directly in the data folder, and an empty e-mail never names the data folder.
  EXPECT_EQ(fs::weakly_canonical(fs::path(sync::CaminhoLoginCache(kOperador, "P")).parent_path()),
            fs::weakly_canonical(fs::path(core::PegarDiretorioAplicacao()) / kOperador));
  EXPECT_NE(fs::weakly_canonical(fs::path(sync::CaminhoLoginCache("", "P")).parent_path()),
            fs::weakly_canonical(core::PegarDiretorioAplicacao()));
}

// A login cached by an earlier version under "logins" is found at its place after the update: with
// the server unreachable, the operator still signs in from it.
TEST_F(EngineLogin, ALoginCachedUnderTheOldFolderIsMovedToItsPlace) {
  ASSERT_TRUE(Login());
  const fs::path atual = engine->AuthFilePath();
  const fs::path antigo = fs::path(core::PegarDiretorioAplicacao()) / "logins" / kOperador / "P_login.json";
  // The set-up deleted the old folder, and a rename does not create its target's parent.
  fs::create_directories(antigo.parent_path());
  fs::rename(atual, antigo);
  const size_t antes = Logins();
  auto r = Login();
  ASSERT_TRUE(r);
  EXPECT_EQ(Logins(), antes);  // taken from the moved file, no request
  EXPECT_TRUE(fs::exists(atual));
  EXPECT_FALSE(fs::exists(antigo));
}

TEST_F(EngineLogin, PagingAsksTheTotalOnceAndWritesEveryPage) {
  // In pages of 2000, 4500 rows take three requests, starting at 0, 2000 and 4000; the last brings
  // 500. The total is asked for with the first and not again.
  PublicarCategorias(4500);
  ASSERT_TRUE(Login());
  auto b = Baixador();
  EXPECT_TRUE(b->Get(2000));
  Json pages = Paginas();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0]["inicial"], "0");
  EXPECT_EQ(pages[1]["inicial"], "2000");
  EXPECT_EQ(pages[2]["inicial"], "4000");
  EXPECT_EQ(pages[0]["total"], "S");
  EXPECT_EQ(pages[1]["total"], "N");
  EXPECT_EQ(pages[2]["total"], "N");
  EXPECT_EQ(Count("select count(*) from produto_categoria"), 4500);
  // The zero watermark asks for everything.
  EXPECT_EQ(sandbox->LogOf("/api/v1/ProdutoCategoria/Consultar")[0]["params"]["ultima_alteracao"], "30-12-1899 00:00:00");
}

TEST_F(EngineLogin, RowsWithoutAKeyAreSkippedAndTheOthersWritten) {
  // The first row has a usable key; the second has key 0 and the third has its number under
  // another name. Skipping those two does not make the download fail.
  sandbox->PutRows("produto_categoria", Json::array({{{"prc_idpk", 5}, {"prc_empresa_idpk", 1}, {"prc_descricao", "Bebidas"}},
                                                     {{"prc_idpk", 0}, {"prc_empresa_idpk", 1}, {"prc_descricao", "Zero"}},
                                                     {{"idpk", 9}, {"prc_empresa_idpk", 1}, {"prc_descricao", "Sem chave"}}}));
  ASSERT_TRUE(Login());
  EXPECT_TRUE(Baixador()->Get());
  EXPECT_EQ(Count("select count(*) from produto_categoria"), 1);
}

TEST_F(EngineLogin, UnauthorisedPageReauthenticatesAndAsksTheSamePageAgain) {
  PublicarCategorias(4500);
  ASSERT_TRUE(Login());
  std::string primeiro = engine->Token();
  // Clearing the log after the sign-in leaves the re-login as the one request that Logins counts
  // below.
  sandbox->ClearLog();
  // The first page passes, the second meets an expired token.
  sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", "401"}, {"after", 1}, {"times", 1}});
  auto b = Baixador();
  EXPECT_TRUE(b->Get(2000));
  Json pages = Paginas();
  // The four requests start at 0, 2000 (refused), 2000 again with the new token, and 4000. A page
  // skipped after the re-login would leave fewer than 4500 rows.
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[1]["status"], 401);
  EXPECT_EQ(pages[2]["inicial"], "2000");
  EXPECT_EQ(pages[2]["auth"], "Bearer " + engine->Token());
  EXPECT_NE(engine->Token(), primeiro);
  // The cached login is still within its time here, so this one request shows that a re-login goes
  // to the server and not to the cache.
  EXPECT_EQ(Logins(), 1u);
  EXPECT_EQ(Count("select count(*) from produto_categoria"), 4500);
}

TEST_F(EngineLogin, ReauthenticationRepeatsARequestOnlyOnce) {
  PublicarCategorias(10);
  ASSERT_TRUE(Login());
  sandbox->ClearLog();
  // With times at -1 the fault does not run out: the request, one re-login and one repeat are
  // refused in turn, and the download gives up instead of looping.
  sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", "401"}, {"times", -1}});
  EXPECT_FALSE(Baixador()->Get());
  EXPECT_EQ(Paginas().size(), 2u);
  EXPECT_EQ(Logins(), 1u);
}

TEST_F(EngineLogin, RefusedReloginSignsOutAndEndsTheDownloadAfterTheWrittenPages) {
  PublicarCategorias(4500);
  ASSERT_TRUE(Login());
  sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", "401"}, {"after", 1}, {"times", 1}});
  // The credentials hook hands this password to the re-login, and the server refuses it.
  senhaUsuario = "trocada-no-servidor";
  EXPECT_FALSE(Baixador()->Get(2000));
  // The first page was written before the refusal and is kept.
  EXPECT_EQ(Count("select count(*) from produto_categoria"), 2000);
  EXPECT_EQ(engine->Token(), "");
  // The sign-out must reach the synchronisers too, or they would go on sending the old token.
  for (auto* s : engine->Sincronizadores()) EXPECT_EQ(s->Token(), "");
  EXPECT_EQ(limpezasUsuario, 1);
  EXPECT_EQ(senhaUsuario, "");
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], "Erro ao reautenticar: Usuário ou senha inválidos.");
}

TEST_F(EngineLogin, NoAnswerFailsWithinTheTimeOutAndKeepsTheStoredLogin) {
  PublicarCategorias(10);
  ASSERT_TRUE(Login());
  const std::string token = engine->Token();
  const std::string cache = engine->AuthFilePath();
  sync::SetTempoLimiteSincronizacao(1000);
  struct Case {
    std::string kind;
    // Both waiting faults last longer than the 1000 limit set above, while "drop" ends the
    // connection without an answer.
    int delay;
  } cases[] = {{"hang", 8000}, {"drop", 0}, {"delay", 4000}};
  for (const auto& c : cases) {
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", c.kind}, {"delay_ms", c.delay}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Baixador()->Get()) << c.kind;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bound is below the shortest server delay of 4000 ms, so a pass means the limit ended the
    // wait and not a late answer.
    EXPECT_LT(secs, 3.5) << c.kind;
    EXPECT_EQ(engine->Token(), token) << c.kind;
    EXPECT_TRUE(fs::exists(cache)) << c.kind;
  }
  EXPECT_EQ(limpezasUsuario, 0);
}

TEST_F(EngineLogin, ReloginWithoutAnAnswerKeepsThePasswordAndToken) {
  PublicarCategorias(10);
  ASSERT_TRUE(Login());
  const std::string token = engine->Token();
  sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", "401"}});
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "drop"}});
  EXPECT_FALSE(Baixador()->Get());
  EXPECT_EQ(engine->Token(), token);
  EXPECT_EQ(senhaUsuario, kSenhaOperador);
  EXPECT_EQ(limpezasUsuario, 0);
  ASSERT_EQ(toasts.size(), 1u);
  // With no answer there is no server message to add, so the text ends without the colon.
  EXPECT_EQ(toasts[0], "Erro ao reautenticar");
}

TEST_F(EngineLogin, AnOutageOfTheLoginServiceNeverSignsTheUserOut) {
  PublicarCategorias(10);
  struct Caso {
    const char* nome;
    Json falha;
    std::string toast;
  };
  // The toast carries the server's message where the body can be read and is bare otherwise. The
  // 503 case has the body of a refusal, yet it must not sign the user out: the status code counts
  // as well as the body.
  const Caso casos[] = {
      {"500", {{"path", "/api/v1/Login/Logar"}, {"kind", "500"}}, "Erro ao reautenticar: Erro interno do servidor."},
      {"503 with a refusal body",
       {{"path", "/api/v1/Login/Logar"}, {"kind", "status"}, {"status", 503},
        {"body", Json{{"status", "erro"}, {"mensagem", "Em manutenção"}}}},
       "Erro ao reautenticar: Em manutenção"},
      {"unreadable", {{"path", "/api/v1/Login/Logar"}, {"kind", "nonjson"}}, "Erro ao reautenticar"},
      {"no answer", {{"path", "/api/v1/Login/Logar"}, {"kind", "drop"}}, "Erro ao reautenticar"},
  };
  for (const auto& c : casos) {
    sandbox->ClearFaults();
    ASSERT_TRUE(Login()) << c.nome;
    const std::string token = engine->Token();
    // The toasts add up over the cases, so they are cleared for the count of one below.
    toasts.clear();
    sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", "401"}});
    sandbox->AddFault(c.falha);
    EXPECT_FALSE(Baixador()->Get()) << c.nome;
    EXPECT_EQ(engine->Token(), token) << c.nome;
    EXPECT_EQ(senhaUsuario, kSenhaOperador) << c.nome;
    ASSERT_EQ(toasts.size(), 1u) << c.nome;
    EXPECT_EQ(toasts[0], c.toast) << c.nome;
  }
  EXPECT_EQ(limpezasUsuario, 0);
}

TEST_F(EngineLogin, AReloginAnswerThatIsNeitherSuccessNorErrorChangesNothing) {
  PublicarCategorias(10);
  ASSERT_TRUE(Login());
  const std::string token = engine->Token();
  toasts.clear();
  sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", "401"}});
  // The code is 401 as in a refusal, but the body says neither "sucesso" nor "erro", so there is
  // no sign-out and no toast.
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "status"}, {"status", 401},
                     {"body", Json{{"status", "alerta"}, {"mensagem", "Confirme o e-mail"}}}});
  // The token still held sends the page once more, and the second answer is read.
  EXPECT_TRUE(Baixador()->Get());
  EXPECT_EQ(engine->Token(), token);
  EXPECT_EQ(senhaUsuario, kSenhaOperador);
  EXPECT_EQ(limpezasUsuario, 0);
  EXPECT_TRUE(toasts.empty());
}

TEST_F(EngineLogin, ARequestWithoutAnAnswerIsRepeatedThroughAReloginOnlyForTheUpload) {
  PublicarCategorias(10);
  ASSERT_TRUE(Login());
  sync::SetTempoLimiteSincronizacao(1000);
  sandbox->ClearLog();
  // A server that takes the request and then says nothing for minutes.
  sandbox->AddFault({{"path", "/api/v1/ProdutoCategoria/Consultar"}, {"kind", "hang"}, {"delay_ms", 300000}});
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_FALSE(Baixador()->Get());
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  EXPECT_LT(segundos, 3.5);  // one silence bound, not doubled by a re-login and a second wait
  EXPECT_EQ(Paginas().size(), 1u);

  sandbox->ClearFaults();

  // The upload that turns a file into an address is the one request that logs in again on no answer
  // at all, then sends once more.
  sandbox->AddFault({{"path", "/api/v1/Interno/ArquivoGerarUrl"}, {"kind", "drop"}});
  // The README serves as a file that exists. The dropped request and its repeat make the two log
  // entries checked next.
  EXPECT_NE(engine->Interno().ArquivoGerarUrl(KV_SOURCE_DIR "/README.md", "temp"), "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Interno/ArquivoGerarUrl").size(), 2u);
  sandbox->ClearFaults();
}

TEST_F(EngineLogin, ServerServicesAnswerWithoutAToken) {
  // No test step signs in before these calls, so they go out with no login behind them.
  EXPECT_TRUE(engine->Interno().TestarServidorOnline());
  auto dados = engine->Interno().ServidorDados();
  ASSERT_TRUE(dados);
  QDateTime relogio;
  EXPECT_TRUE(core::TryStrToDateTimeBR(core::PegarJsonTexto(*dados, "data_hora"), relogio));
  for (const char* kind : {"nonjson", "401"}) {
    sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"kind", kind}});
    EXPECT_FALSE(engine->Interno().TestarServidorOnline()) << kind;
  }
  // A file that does not exist gives an empty address.
  EXPECT_EQ(engine->Interno().ArquivoGerarUrl("/nao/existe.txt", "temp"), "");
  std::string arquivo = NewTempDir("up") + "/backup.txt";
  core::SalvarArquivoTexto(arquivo, "dados");
  std::string url = engine->Interno().ArquivoGerarUrl(arquivo, "temp");
  EXPECT_NE(url.find("/temp/backup.txt"), std::string::npos);
}

// Core's own question before an action that needs the internet: the engine's probe answers it, and
// the operator is warned only when asked to.
TEST_F(EngineLogin, TheInternetTestWarnsInTheProgramsWordsOnlyWhenAsked) {
  std::vector<std::string> avisos;
  core::DefinirExibidorToast([&](const std::string& t, const std::string& tipo, const std::string& pos, int s) {
    avisos.push_back(t + "|" + tipo + "|" + pos + "|" + std::to_string(s));
  });
  const sync::ApiEndpoints antes = sync::GetApiEndpoints();
  sync::ApiEndpoints e = antes;
  // Nothing is expected to listen on this local port, so the probe fails at once without using the
  // network.
  e.probeUrl = "http://127.0.0.1:1/";
  sync::SetApiEndpoints(e);
  EXPECT_FALSE(core::TemInternet(false));
  EXPECT_TRUE(avisos.empty());
  EXPECT_FALSE(core::TemInternet(true));
  EXPECT_EQ(avisos, std::vector<std::string>{"Sem conexão com internet!\r\n\r\nNão é possível executar essa ação.|aviso|TopCentro|5"});
  // The endpoints are shared by the whole process and are put back for later tests. The toast
  // display is removed too, because it refers to the local avisos.
  sync::SetApiEndpoints(antes);
  core::DefinirExibidorToast(nullptr);
}

TEST_F(EngineLogin, ChangedTablesComeInPagesOrAsTheErrorTag) {
  ASSERT_TRUE(Login());
  engine->SetEmpresaIdpk("1");
  Json tabelas = Json::array();
  for (int i = 0; i < 25000; ++i) tabelas.push_back("t" + std::to_string(i));
  sandbox->Request("POST", "/_control/alteracoes", Json{{"tabelas", tabelas}, {"empresa_idpk", 1}}.dump());
  bool completo = false;
  auto lista = engine->UltimaAlteracao().Get(&completo);
  EXPECT_TRUE(completo);
  ASSERT_GE(lista.size(), 25000u);
  // The list may hold other names, so the check starts at "t0": finding "t24999" exactly 24999
  // places later shows that the three pages were joined in order, with nothing lost or repeated
  // between them.
  auto pos = std::find(lista.begin(), lista.end(), "t0");
  ASSERT_NE(pos, lista.end());
  EXPECT_EQ(*(pos + 24999), "t24999");
  EXPECT_EQ(sandbox->LogOf("/api/v1/UltimaAlteracao/Consultar").size(), 3u);

  // This company gives the permission tag in place of table names.
  engine->SetEmpresaIdpk("99");
  lista = engine->UltimaAlteracao().Get(&completo);
  EXPECT_EQ(lista, std::vector<std::string>{"PERMISSAO_ACESSO_EMPRESA"});

  // An "erro" page after a good first page gives the tag alone, not after the first page's names: the
  // callers read the first entry.
  engine->SetEmpresaIdpk("1");
  sandbox->AddFault({{"path", "/api/v1/UltimaAlteracao/Consultar"}, {"kind", "status"}, {"status", 200}, {"after", 1},
                     {"body", Json{{"status", "erro"}, {"tag", "PERMISSAO_ACESSO_EMPRESA"}}.dump()}});
  lista = engine->UltimaAlteracao().Get(&completo);
  EXPECT_EQ(lista, std::vector<std::string>{"PERMISSAO_ACESSO_EMPRESA"});
  EXPECT_FALSE(completo);

  // An unreadable answer must leave completo false, so that a caller does not take a partial list
  // for the whole one.
  sandbox->AddFault({{"path", "/api/v1/UltimaAlteracao/Consultar"}, {"kind", "nonjson"}});
  engine->SetEmpresaIdpk("1");
  engine->UltimaAlteracao().Get(&completo);
  EXPECT_FALSE(completo);
}

// A plain TEST, since it needs neither the server nor the copied database. The database's parent
// folder does not exist, so the file can be neither opened nor created.
TEST(EngineConstruction, AMissingDatabaseIsReportedAsAConnectionError) {
  try {
    sync::TSincronizacao e("P", NewTempDir("semdb") + "/nao-existe/BASE.FDB");
    FAIL() << "constructed without a database";
  } catch (const std::runtime_error& err) {
    // Only the start of the message is compared; the text after it describes the particular
    // failure.
    EXPECT_EQ(std::string(err.what()).rfind("Erro de conexão com o banco de dados: ", 0), 0u) << err.what();
  }
}

}  // namespace
}  // namespace kv::test
