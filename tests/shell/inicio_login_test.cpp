// The start-up decision on fixture databases, the splash's worker steps, and the sign-in and re-login
// against the sandbox over loopback HTTP, on a real embedded database.
#include <tuple>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <QProcess>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/migrations.h"
#include "core/resource_device.h"
#include "core/resource_atualizacao.h"
#include "shell/inicializacao.h"
#include "shell/login.h"
#include "support/db_template.h"
#include "support/test_env.h"
#include "support/zip_util.h"
#include "sync/api_config.h"
#include "sync/sandbox_fixture.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"

using kv::core::DM;
namespace db = kv::db;
using kv::core::Json;
using namespace kv::shell;

namespace {

constexpr const char* kEmail = "operador@mercadoexemplo.com.br";
constexpr const char* kSenha = "operador123";

long long Contar(const std::string& sql) {
  db::Query q(DM().conexaoLeitura);
  q.Open(sql);
  return q.Fields(0).AsLargeInt();
}

std::string Texto(const std::string& sql) {
  db::Query q(DM().conexaoLeitura);
  q.Open(sql);
  return q.Eof() ? std::string("<nenhuma>") : q.Fields(0).AsString();
}

void Exec(const std::string& sql) {
  db::Query q(DM().conexaoEscrita);
  q.ExecSQL(sql);
}

// The splash's worker steps over the data folder `home`, online and without the opening pause;
// `status` hears each step's line.
TDadosInicio IniciarEm(const std::string& home, std::function<void(const QString&)> status = nullptr,
                       std::function<void(const QString&, const QString&, int)> aviso = nullptr) {
  kv::core::TAtualizacao a;
  a.PastaPrograma = home + "/";
  a.TemInternet = [] { return true; };
  TInicializacao inicio(a);
  inicio.EsperaInicialMs = 0;
  if (status) inicio.Status = std::move(status);
  if (aviso) inicio.Aviso = std::move(aviso);
  return inicio.Executar();
}

// Waits until the logged exceptions include `tag` (they are written by a worker).
bool AguardarLog(const std::string& tag, int ms = 5000) {
  for (int i = 0; i < ms / 20; ++i) {
    if (Contar("select count(*) from erro where err_conteudo containing '\"" + tag + "\"'") > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class Inicio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kv::test::OpenFreshDatabase(DM());
    sandbox = new kv::test::SandboxProcess();
    kv::sync::SetApiOverrideUrl(sandbox->BaseUrl());
    kv::sync::CriarSincronizacao("P");
  }
  static void TearDownTestSuite() {
    kv::sync::LiberarSincronizacao();
    DM().DataModuleDestroy();
    delete sandbox;
  }
  void SetUp() override {
    for (const char* t : {"usuario_logado", "usuario_empresa", "config", "empresa_slug", "empresa", "usuario", "erro"})
      Exec(std::string("delete from ") + t);
    kv::core::Usuario().LimparUsuario();
    kv::sync::SetApiOverrideUrl(sandbox->BaseUrl());
    sandbox->ClearFaults();
    sandbox->ClearLog();
  }
  static kv::test::SandboxProcess* sandbox;
};
kv::test::SandboxProcess* Inicio::sandbox = nullptr;

}  // namespace

TEST_F(Inicio, DecisionFollowsTheStoredLoginAndTheSynchronisationMark) {
  struct Caso {
    const char* nome;
    TDadosInicio dados;
    bool usuarioAberto, outroLogin;
    const char* marca;  // null: no config row
    TAcaoInicio esperado;
  };
  const std::vector<Caso> casos = {
      {"mandatory update wins", {true, false, ""}, true, false, "2026-12-01 10:00:00", TAcaoInicio::AtualizacaoObrigatoria},
      {"missing runtime files", {false, true, ""}, true, false, "2026-12-01 10:00:00", TAcaoInicio::ErroDependencias},
      {"known user with a mark", {false, false, "atualizacao"}, true, false, "2026-12-01 10:00:00", TAcaoInicio::CarregaDadosEmpresa},
      {"no mark after an update", {false, false, "atualizacao"}, true, false, nullptr, TAcaoInicio::SincronizarAtualizacao},
      {"zero mark after an update", {false, false, "atualizacao"}, true, false, "1899-12-30 00:00:00", TAcaoInicio::SincronizarAtualizacao},
      {"never synchronised", {false, false, ""}, true, false, nullptr, TAcaoInicio::PrimeiraSincronizacao},
      {"logins stored, none open", {false, false, ""}, false, true, nullptr, TAcaoInicio::ControleUsuario},
      {"nothing stored", {false, false, ""}, false, false, nullptr, TAcaoInicio::Home},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    SetUp();
    if (c.usuarioAberto)
      Exec("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto) "
           "values (101, 'Otávio', 'operador@mercadoexemplo.com.br', 'operador123', 1, 1)");
    if (c.outroLogin)
      Exec("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto) "
           "values (102, 'Sílvia', 'supervisor@mercadoexemplo.com.br', 'x', 1, 0)");
    if (c.marca) Exec(std::string("insert into config (codigo, empresa_idpk, data_ultima_sincronizacao) values (1, 1, '") + c.marca + "')");
    const TDecisaoInicio d = DecidirInicio(c.dados);
    EXPECT_EQ(static_cast<int>(d.acao), static_cast<int>(c.esperado));
    // A decision past the mandatory update has made the permission and settings objects.
    if (c.esperado != TAcaoInicio::AtualizacaoObrigatoria) EXPECT_NE(kv::core::DM().Permissions(), nullptr);
    if (c.esperado == TAcaoInicio::CarregaDadosEmpresa)
      EXPECT_EQ(d.ultimaSincronizacao, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
  }
}

TEST_F(Inicio, WorkerStepsRecordTheVersionAndReportAProgramUpdate) {
  kv::core::TAtualizacao a;
  a.PastaPrograma = kv::test::NewTempDir("prog") + "/";
  a.RepositorioUrl = sandbox->BaseUrl();
  a.VersaoPrograma = kv::core::PegarVersaoAplicativo();
  a.TemInternet = [] { return true; };
  kv::test::WriteZip(a.PastaPrograma + "s.zip", {{"Schemas/a.xsd", "x"}});
  ASSERT_EQ(sandbox->Request("PUT", "/korvessaLocal/Schemas.zip", kv::test::ReadAll(a.PastaPrograma + "s.zip")).first, 200);

  std::vector<QString> status;
  TInicializacao inicio(a);
  inicio.EsperaInicialMs = 0;
  inicio.TemInternet = [] { return true; };
  inicio.Status = [&](const QString& s) { status.push_back(s); };

  // A new database: the version row is written, no migration, no update reported.
  Exec("delete from versao_app");
  TDadosInicio d = inicio.Executar();
  EXPECT_FALSE(d.erroDependencias);
  EXPECT_EQ(d.tipoAbertura, "");
  EXPECT_EQ(Texto("select versao_bd from versao_app"), std::to_string(kv::core::NumeroVersaoPrograma()));
  EXPECT_EQ(status.back(), QStringLiteral("Carregando dados da empresa..."));
  EXPECT_EQ(DecidirInicio(d).acao, TAcaoInicio::Home);

  // The same version again: nothing changes.
  d = inicio.Executar();
  EXPECT_EQ(d.tipoAbertura, "");

  // A database of an older program: migrated and reported as an update.
  Exec("update versao_app set versao_bd = '20321'");
  status.clear();
  d = inicio.Executar();
  EXPECT_EQ(d.tipoAbertura, "atualizacao");
  EXPECT_NE(std::find(status.begin(), status.end(), QStringLiteral("Atualizando aplicativo...")), status.end());
  EXPECT_EQ(Texto("select versao_bd from versao_app"), std::to_string(kv::core::NumeroVersaoPrograma()));
}

TEST_F(Inicio, MissingRuntimeFilesStopTheStartUp) {
  kv::core::TAtualizacao a;
  a.PastaPrograma = kv::test::NewTempDir("prog") + "/";
  a.RepositorioUrl = sandbox->BaseUrl();
  a.TemInternet = [] { return false; };
  int avisos = 0;
  a.AvisoSemInternetDependencias = [&] { ++avisos; };
  TInicializacao inicio(a);
  inicio.EsperaInicialMs = 0;
  QString ultimo;
  inicio.Status = [&](const QString& s) { ultimo = s; };
  const TDadosInicio d = inicio.Executar();
  EXPECT_TRUE(d.erroDependencias);
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(ultimo, QStringLiteral("Não foi possível baixar as dependencias!"));
  EXPECT_EQ(DecidirInicio(d).acao, TAcaoInicio::ErroDependencias);
}

TEST(InicioBanco, AnUnusableDatabaseStopsTheSplashWithItsReasonNamingTheFile) {
  struct Caso {
    const char* nome;
    std::function<void(const std::string& banco)> preparar;
    const char* motivo;  // nullptr: a folder, not a file to bring back from a copy
  };
  const std::vector<Caso> casos = {
      {"empty", [](const std::string& banco) { std::ofstream{banco}; }, "o arquivo está vazio e não pode ser aberto"},
      {"not a database", [](const std::string& banco) { std::ofstream(banco) << std::string(8192, 'x'); },
       "o arquivo não é um banco de dados Firebird e não pode ser aberto"},
      {"truncated",
       [](const std::string& banco) {
         kv::core::TDM::CriarBancoNovo(banco);
         std::filesystem::resize_file(banco, std::filesystem::file_size(banco) / 3);
       },
       "o arquivo está danificado e não pode ser aberto"},
      {"pages overwritten after the header",
       [](const std::string& banco) {
         kv::core::TDM::CriarBancoNovo(banco);
         std::fstream f(banco, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(8192);
         f << std::string(std::filesystem::file_size(banco) - 8192, '\x5a');
       },
       "o arquivo está danificado e não pode ser aberto"},
      {"a folder in its place", [](const std::string& banco) { std::filesystem::create_directories(banco); }, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string home = kv::test::NewTempDir("home");
    const std::string banco = home + "/database/BASE.FDB";
    std::filesystem::create_directories(home + "/database");
    c.preparar(banco);
    std::string antes;
    if (std::filesystem::is_regular_file(banco)) {
      std::ifstream in(banco, std::ios::binary);
      antes.assign(std::istreambuf_iterator<char>(in), {});
    }
    DM().SetDataFolder(home);
    DM().DataModuleCreate();
    ASSERT_FALSE(DM().ErroConexao().empty());

    QString ultimo;
    std::vector<std::tuple<QString, QString, int>> avisos;
    const TDadosInicio d = IniciarEm(home, [&](const QString& s) { ultimo = s; },
                                     [&](const QString& t, const QString& k, int s) { avisos.emplace_back(t, k, s); });
    EXPECT_EQ(ultimo, QStringLiteral("Não foi possível abrir o banco de dados!"));
    // The opening's failure is also toasted, as an error for 5 seconds, with the same text.
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(std::get<0>(avisos[0]), d.erroBanco);
    EXPECT_EQ(std::get<1>(avisos[0]), QStringLiteral("erro"));
    EXPECT_EQ(std::get<2>(avisos[0]), 5);
    EXPECT_TRUE(d.erroBanco.startsWith(QStringLiteral("Erro de conexão com o banco de dados: "))) << d.erroBanco.toStdString();
    EXPECT_TRUE(d.erroBanco.contains(QString::fromStdString(banco))) << d.erroBanco.toStdString();
    EXPECT_EQ(DecidirInicio(d).acao, TAcaoInicio::ErroBanco);
    // Nothing was fetched or unpacked on the way.
    EXPECT_FALSE(std::filesystem::exists(home + "/Schemas"));
    if (!c.motivo) continue;
    // A file to bring back: said in Portuguese, with the place of the copies; the file as it was.
    EXPECT_EQ(d.erroBanco.toStdString(), "Erro de conexão com o banco de dados: Banco de dados " + banco + ": " + c.motivo +
                                             ". O arquivo foi mantido como está; as cópias de segurança ficam em " + home +
                                             "/database/backup/");
    std::ifstream in(banco, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == antes) << "the file was changed";
  }
  DM().DataModuleDestroy();
}

// What the operator cannot fix from the program is at least named: a data folder that is a file, a
// file where the database folder belongs, a database another program holds open.
TEST(InicioBanco, AnUnusableDataFolderOrADatabaseHeldElsewhereIsNamedOnTheSplash) {
  QProcess outro;  // the other program: the database tool, attached and waiting for commands
  struct Caso {
    const char* nome;
    std::function<std::string()> preparar;  // returns the data folder
    const char* motivo;
  };
  const std::vector<Caso> casos = {
      {"the data folder is a file",
       [] {
         const std::string home = kv::test::NewTempDir("home") + "/dados";
         std::ofstream(home) << "x";
         return home;
       },
       "o caminho existe mas não é uma pasta"},
      {"a file where the database folder belongs",
       [] {
         const std::string home = kv::test::NewTempDir("home");
         std::ofstream(home + "/database") << "x";
         return home;
       },
       "/database existe mas não é uma pasta"},
      {"held open by another program",
       [&outro] {
         const std::string home = kv::test::NewTempDir("home");
         std::filesystem::create_directories(home + "/database");
         kv::core::TDM::CriarBancoNovo(home + "/database/BASE.FDB");
         outro.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                 QString::fromStdString(home + "/database/BASE.FDB")});
         outro.waitForStarted();
         outro.write("select 'aberto' from rdb$database;\n");
         for (int i = 0; i < 100 && !outro.readAllStandardOutput().contains("aberto"); ++i) outro.waitForReadyRead(100);
         return home;
       },
       "em uso por outro programa"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string home = c.preparar();
    DM().SetDataFolder(home);
    DM().DataModuleCreate();
    const TDadosInicio d = IniciarEm(home);
    EXPECT_EQ(DecidirInicio(d).acao, TAcaoInicio::ErroBanco);
    EXPECT_TRUE(d.erroBanco.contains(QString::fromUtf8(c.motivo))) << d.erroBanco.toStdString();
    EXPECT_TRUE(d.erroBanco.contains(QString::fromStdString(home + "/database/BASE.FDB"))) << d.erroBanco.toStdString();
  }
  outro.kill();
  outro.waitForFinished();
  DM().DataModuleDestroy();
}

// A data folder on a file system mounted read-only (a disk the system remounted after an error, a
// card with its lock switch on): nothing can be written there whatever the permissions say, root
// included. The splash names the folder and says why. The mount is made in a mount namespace of a
// thread of its own, so nothing outside that thread ever sees it and it goes with the thread; the
// database is opened there as a fresh program does, its engine's lock folder still to be prepared.
TEST(InicioBanco, ADataFolderOnAReadOnlyMountIsNamedOnTheSplash) {
  struct Caso {
    const char* nome;
    bool usada;  // a folder the program used before: database, lock and temporary folders in place
    std::string motivo;
  };
  const std::vector<Caso> casos = {{"empty", false, "/database (disco somente para leitura)"},
                                   {"used before", true, "/firebird/lock está num sistema de arquivos somente leitura"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string home = kv::test::NewTempDir("home-ro");
    if (c.usada) {
      std::filesystem::create_directories(home + "/database");
      std::filesystem::create_directories(home + "/firebird/lock");
      std::filesystem::create_directories(home + "/firebird/tmp");
      kv::core::TDM::CriarBancoNovo(home + "/database/BASE.FDB");
    }
    std::string semMontagem;
    std::thread([&] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        semMontagem = std::strerror(errno);
        return;
      }
      const std::string lock = std::getenv("FIREBIRD_LOCK"), tmp = std::getenv("FIREBIRD_TMP");
      ::unsetenv("FIREBIRD_LOCK");
      ::unsetenv("FIREBIRD_TMP");
      DM().SetDataFolder(home);
      DM().DataModuleCreate();
      ::setenv("FIREBIRD_LOCK", lock.c_str(), 1);
      ::setenv("FIREBIRD_TMP", tmp.c_str(), 1);
    }).join();
    if (!semMontagem.empty())
      GTEST_SKIP() << "a read-only mount cannot be made here (" << semMontagem
                   << "): it needs the right to mount (CAP_SYS_ADMIN) and a kernel that allows mount namespaces";

    const TDadosInicio d = IniciarEm(home);
    EXPECT_EQ(DecidirInicio(d).acao, TAcaoInicio::ErroBanco);
    EXPECT_TRUE(d.erroBanco.contains(QString::fromStdString(home + c.motivo))) << d.erroBanco.toStdString();
    EXPECT_TRUE(d.erroBanco.contains(QString::fromStdString(home + "/database/BASE.FDB"))) << d.erroBanco.toStdString();
  }
  DM().DataModuleDestroy();
}

TEST_F(Inicio, AnOutageOfTheLoginServiceIsNeverCalledAWrongPassword) {
  for (const char* kind : {"500", "nonjson", "drop"}) {
    SCOPED_TRACE(kind);
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", kind}});
    const TResultadoLogin r = Acessar(kEmail, kSenha);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.tipo, TResultadoLogin::SemConexao);
    // An answer that came but cannot be read is said as such, not as silence.
    EXPECT_EQ(r.mensagem, std::string(kind) == "nonjson"
                              ? QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida())
                              : MensagemServidorSemResposta());
    EXPECT_EQ(Contar("select count(*) from usuario_logado"), 0);
  }
  // An accepted answer the device cannot store (a company id that is not a number) is not a sign-in.
  const Json resposta = {
      {"status", "sucesso"}, {"token", "t"}, {"usu_idpk", 160}, {"usu_nome", "Rui"}, {"usu_email", kEmail},
      {"usuario_empresa",
       {{{"use_idpk", 901}, {"use_usuario_idpk", 160}, {"use_empresa_idpk", 9},
         {"usuario", {{"usu_idpk", 160}, {"usu_nome", "Rui"}}},
         {"empresa", {{{"emp_idpk", "nove"}, {"emp_nome_razaosocial", "Loja"}}}}}}}};
  sandbox->ClearFaults();
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "status"}, {"status", 200}, {"body", resposta.dump()}});
  const TResultadoLogin r = Acessar(kEmail, kSenha);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.tipo, TResultadoLogin::NaoGravado);
  EXPECT_EQ(r.mensagem, QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida()));
  EXPECT_EQ(Contar("select count(*) from usuario_logado"), 0);
  sandbox->ClearFaults();
}

TEST_F(Inicio, SignInStoresTheLoginAndTheUsersCompaniesAndOpensTheUser) {
  const TResultadoLogin r = Acessar(kEmail, kSenha);
  ASSERT_EQ(r.tipo, TResultadoLogin::Aceito) << r.mensagem.toStdString();
  EXPECT_EQ(Contar("select count(*) from usuario where usu_idpk = 101 and usu_senha = 'operador123'"), 1);
  EXPECT_EQ(Contar("select count(*) from usuario_logado where usuario_idpk = 101 and aberto = 1 and autenticado = 1 "
                   "and senha = 'operador123' and empresa_aberta_idpk = 1 and token_auth <> ''"), 1);
  EXPECT_EQ(Contar("select count(*) from empresa where emp_idpk = 1"), 1);
  EXPECT_EQ(Contar("select count(*) from usuario_empresa where use_idpk = 201 and padrao = 'S'"), 1);
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "101");
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk, "1");
  EXPECT_FALSE(kv::sync::Sincronizacao().Token().empty());

  // A second user signing in becomes the only open one.
  ASSERT_TRUE(Acessar("supervisor@mercadoexemplo.com.br", "supervisor123").Ok());
  EXPECT_EQ(Contar("select count(*) from usuario_logado where aberto = 1"), 1);
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "102");
}

TEST_F(Inicio, SignInRefusalsNeverStoreAnything) {
  struct Caso {
    const char* email;
    const char* senha;
    TResultadoLogin::Tipo tipo;
    const char* mensagem;
    bool pedeServidor;
  };
  const std::vector<Caso> casos = {
      {"   ", "operador123", TResultadoLogin::CamposVazios, "Desculpe, usuário ou senha não informado.", false},
      {kEmail, "  ", TResultadoLogin::CamposVazios, "Desculpe, usuário ou senha não informado.", false},
      {kEmail, "errada", TResultadoLogin::Recusado, "Desculpe, usuário ou senha não encontrados.", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.email);
    sandbox->ClearLog();
    const TResultadoLogin r = Acessar(c.email, c.senha);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.mensagem, QString::fromUtf8(c.mensagem));
    EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), c.pedeServidor ? 1u : 0u);
    EXPECT_EQ(Contar("select count(*) from usuario_logado"), 0);
  }
  // Server offline: the online test fails before any login.
  kv::sync::SetApiOverrideUrl("http://127.0.0.1:1");
  const TResultadoLogin r = Acessar(kEmail, kSenha);
  EXPECT_EQ(r.tipo, TResultadoLogin::SemConexao);
  EXPECT_EQ(r.mensagem, QStringLiteral("Dispositivo sem conexão de internet."));
  EXPECT_EQ(r.tipoMensagem, QStringLiteral("aviso"));
}

TEST_F(Inicio, SalvarLoginWritesEveryLinkAndOnlyThePartsPresent) {
  const Json resposta = Json::parse(R"({
    "status": "sucesso", "token": "tok", "usu_idpk": 7, "usu_nome": "Ana", "usu_email": "ana@x.com",
    "usuario_empresa": [
      {"use_idpk": 71, "use_usuario_idpk": 7, "use_empresa_idpk": 10, "padrao": "N",
       "usuario": {"usu_idpk": 7, "usu_sistema_idpk": 1, "usu_nome": "Ana", "usu_senha": "doservidor"},
       "empresa": [{"emp_idpk": 10, "emp_sistema_idpk": 1, "emp_nome_razaosocial": "Loja Dez",
                    "emp_financeiro_domingo": 1, "emp_financeiro_sabado": 0, "emp_financeiro_feriado": 1,
                    "empresa_slug": {"ems_empresa_idpk": 10, "ems_sistema_idpk": 1, "ems_slug": "loja-dez"}}]},
      {"use_idpk": 72, "use_usuario_idpk": 7, "use_empresa_idpk": 20,
       "usuario": {"usu_idpk": 7}, "empresa": [{"emp_idpk": 20, "emp_sistema_idpk": 1, "emp_nome_razaosocial": "Loja Vinte"}]}
    ]})");
  ASSERT_TRUE(SalvarLogin(resposta, false, ""));
  EXPECT_EQ(Contar("select count(*) from usuario_empresa where padrao = 'S' and use_idpk in (71, 72)"), 2);
  EXPECT_EQ(Texto("select empresa_aberta_idpk from usuario_logado where usuario_idpk = 7"), "10");
  EXPECT_EQ(Texto("select senha from usuario_logado where usuario_idpk = 7"), "doservidor");
  EXPECT_EQ(Texto("select aberto from usuario_logado where usuario_idpk = 7"), "0");
  EXPECT_EQ(Contar("select count(*) from empresa_slug where ems_empresa_idpk = 10"), 1);
  EXPECT_EQ(Contar("select count(*) from empresa_slug where ems_empresa_idpk = 20"), 0);
  EXPECT_EQ(Contar("select count(*) from empresa where emp_idpk in (10, 20)"), 2);
  // The sign-in keeps the charging days the answer gives.
  EXPECT_EQ(Contar("select count(*) from empresa where emp_idpk = 10 and emp_financeiro_domingo = 1 and "
                   "emp_financeiro_sabado = 0 and emp_financeiro_feriado = 1"), 1);
  EXPECT_TRUE(kv::core::Usuario().DadosUsuario().Idpk.empty()) << "not opened when not asked";
  // The device-user control's write: every stored company charges on Saturdays and not on Sundays or
  // holidays, whatever the answer says.
  ASSERT_TRUE(SalvarLogin(resposta, false, "", {"frame.usuario.controle", "frame.usuario.controle", true}));
  EXPECT_EQ(Contar("select count(*) from empresa where emp_idpk in (10, 20) and emp_financeiro_domingo = 0 and "
                   "emp_financeiro_sabado = 1 and emp_financeiro_feriado = 0"), 2);
}

TEST_F(Inicio, FailingCompanyWriteRollsBackTheWholeLogin) {
  // The company lacks a required column: its write fails after the user rows were written.
  const Json resposta = Json::parse(R"({
    "status": "sucesso", "token": "tok", "usu_idpk": 8, "usu_nome": "Bia", "usu_email": "bia@x.com",
    "usuario_empresa": [{"use_idpk": 81, "use_usuario_idpk": 8, "use_empresa_idpk": 30,
      "usuario": {"usu_idpk": 8, "usu_sistema_idpk": 1, "usu_nome": "Bia"}, "empresa": [{"emp_idpk": 30, "emp_nome_razaosocial": "Sem sistema"}]}]})");
  EXPECT_FALSE(SalvarLogin(resposta, true, "senha"));
  EXPECT_EQ(Contar("select count(*) from usuario where usu_idpk = 8"), 0);
  EXPECT_EQ(Contar("select count(*) from usuario_logado"), 0);
  EXPECT_EQ(Contar("select count(*) from usuario_empresa"), 0);
  EXPECT_TRUE(AguardarLog("SalvarLogin/Empresa"));
  EXPECT_TRUE(AguardarLog("SalvarLogin"));
  // The link's failure names the sign-in screen's component, the whole write's failure its unit.
  EXPECT_EQ(Contar("select count(*) from erro where err_conteudo containing '\"SalvarLogin/Empresa\"' and "
                   "err_conteudo containing '\"FrmLogin\"' and err_conteudo not containing 'frame.login'"), 1);
  EXPECT_EQ(Contar("select count(*) from erro where err_conteudo containing '\"SalvarLogin\"' and "
                   "err_conteudo containing '\"frame.login\"'"), 1);
  EXPECT_TRUE(kv::core::Usuario().DadosUsuario().Idpk.empty());
}

// The server took the password but storing it fails: the re-login still counts, so the company opens.
// The re-login screen came for a missing password: the company load reads the password in memory, and
// one left empty by the failed update would send the operator back to the re-login screen.
TEST_F(Inicio, AFailedCredentialUpdateOnReloginStillOpensTheCompany) {
  ASSERT_TRUE(Acessar(kEmail, kSenha).Ok());
  const std::string idpk = kv::core::Usuario().DadosUsuario().Idpk;
  Exec("update usuario_logado set senha = null");
  kv::core::Usuario().PreencherDadosUsuario(idpk);
  ASSERT_EQ(kv::core::Usuario().DadosUsuario().Senha, "");
  const QString nome = QString::fromStdString(kv::core::Usuario().DadosUsuario().Nome);
  Exec("create exception e_recusa_teste 'recusado'");
  Exec("create trigger t_recusa_teste for usuario_logado before update as begin exception e_recusa_teste; end");
  TResultadoLogin r;
  EXPECT_NO_THROW(r = Reautenticar(kEmail, kSenha, nome));
  EXPECT_EQ(r.tipo, TResultadoLogin::Aceito);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(AguardarLog("AtualizarDadosUsuarioReautenticacao"));  // the failed update is logged
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Senha, kSenha);  // the company load goes on to the counter
  EXPECT_EQ(Texto("select coalesce(senha, '') from usuario_logado where usuario_idpk = " + idpk), "");
  Exec("drop trigger t_recusa_teste");
  Exec("drop exception e_recusa_teste");
}

TEST_F(Inicio, ReloginOnlineAndOffline) {
  ASSERT_TRUE(Acessar(kEmail, kSenha).Ok());
  const QString nome = QString::fromStdString(kv::core::Usuario().DadosUsuario().Nome);

  // Online: a wrong password gives the user's message; the stored login stays.
  TResultadoLogin r = Reautenticar(kEmail, "errada", nome);
  EXPECT_EQ(r.tipo, TResultadoLogin::Recusado);
  EXPECT_EQ(r.mensagem, QStringLiteral("Desculpe, a senha informada não pertence ao usuário \"") + nome + QStringLiteral("\"."));
  // An empty password (Enter in an empty field) still asks and fails the same way.
  sandbox->ClearLog();
  EXPECT_EQ(Reautenticar(kEmail, "", nome).tipo, TResultadoLogin::Recusado);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), 1u);
  // An outage of the login service is said to be one, never a wrong password.
  for (const char* kind : {"500", "nonjson", "drop"}) {
    SCOPED_TRACE(kind);
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", kind}});
    r = Reautenticar(kEmail, kSenha, nome);
    EXPECT_EQ(r.tipo, TResultadoLogin::SemConexao);
    EXPECT_EQ(r.mensagem, std::string(kind) == "nonjson"
                              ? QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida())
                              : MensagemServidorSemResposta());
  }
  sandbox->ClearFaults();

  Exec("update usuario_logado set token_auth = '', autenticado = 0");
  r = Reautenticar(kEmail, kSenha, nome);
  EXPECT_EQ(r.tipo, TResultadoLogin::Aceito);
  EXPECT_EQ(Contar("select count(*) from usuario_logado where autenticado = 1 and token_auth <> '' and senha = 'operador123'"), 1);

  // Offline: the stored credentials (blanks around them ignored) open the user without the server.
  kv::sync::SetApiOverrideUrl("http://127.0.0.1:1");
  kv::core::Usuario().SairDoUsuario();
  r = Reautenticar("  operador@mercadoexemplo.com.br ", " operador123  ", nome);
  EXPECT_EQ(r.tipo, TResultadoLogin::AceitoOffline);
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "101");
  r = Reautenticar(kEmail, "errada", nome);
  EXPECT_EQ(r.tipo, TResultadoLogin::RecusadoOffline);
  EXPECT_EQ(r.mensagem, QStringLiteral("Dispositivo sem conexão de internet.\r\n\r\nDados informados incorretamente!\r\n"
                                       "É necessário entrar com uma conta ja adicionada ao PDV!"));
  EXPECT_EQ(Contar("select count(*) from usuario_logado where senha = 'operador123'"), 1) << "nothing signed out";
}
