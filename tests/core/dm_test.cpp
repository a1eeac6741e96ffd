#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <ibase.h>

#include <QElapsedTimer>

#include "core/db/catalogue.h"
#include "core/db/db_error.h"
#include "core/dm.h"
#include "support/db_template.h"
#include "support/test_env.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class DmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = test::NewTempDir("home");
    dm.SetDataFolder(home);
  }
  std::string home;
  core::TDM dm;
};

}  // namespace

TEST_F(DmTest, CreateDbMakesTheFileUnderTheDataFolderOwnerOnly) {
  dm.CreateDB();
  EXPECT_EQ(dm.DatabasePath(), home + "/database/BASE.FDB");
  struct stat sb {};
  ASSERT_EQ(::stat(dm.DatabasePath().c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600);
  EXPECT_TRUE(dm.conexaoEscrita.Connected());
  EXPECT_TRUE(dm.conexaoLeitura.Connected());
  EXPECT_TRUE(dm.conexaoVerificacao.Connected());
  // Opening again finds the same file.
  dm.CreateDB();
  EXPECT_TRUE(dm.conexaoEscrita.Connected());
}

// A first start stopped while the schema was being built leaves only a scratch file; the next start
// discards it, builds the database again and ends with synchronous writes on.
TEST_F(DmTest, CreateDbDiscardsAHalfBuiltScratchFileAndEndsWithForcedWrites) {
  fs::create_directories(home + "/database");
  { std::ofstream(home + "/database/BASE.FDB.novo") << "meio banco"; }
  dm.CreateDB();
  EXPECT_FALSE(fs::exists(home + "/database/BASE.FDB.novo"));
  EXPECT_TRUE(dm.conexaoEscrita.Connected());
  dm.DataModuleDestroy();
  const std::string cmd = "fbstat -h " + dm.DatabasePath() + " 2>/dev/null | grep -q 'force write'";
  if (std::system("command -v fbstat >/dev/null") == 0) EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(DmTest, BadDataFoldersAndFilesAreReportedAndLeftUntouched) {
  // A missing data folder.
  dm.SetDataFolder(home + "/nao-existe");
  try {
    dm.CreateDB();
    FAIL() << "expected an error";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find(home + "/nao-existe"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(home + "/nao-existe"));

  // A file that is not a database.
  dm.SetDataFolder(home);
  fs::create_directories(home + "/database");
  { std::ofstream(home + "/database/BASE.FDB") << "not a database at all"; }
  try {
    dm.CreateDB();
    FAIL() << "expected an error";
  } catch (const db::DbError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find(dm.DatabasePath()), std::string::npos) << m;
    EXPECT_NE(m.find("não é um banco de dados"), std::string::npos) << m;
  }
  EXPECT_EQ(ReadAll(dm.DatabasePath()), "not a database at all");
  dm.DataModuleCreate();  // the create handler keeps the error and carries on
  EXPECT_FALSE(dm.ErroConexao().empty());
  EXPECT_FALSE(dm.conexaoEscrita.Connected());

  // The engine's English text with its codes, and a failure that is not the engine's, reach the operator
  // in Portuguese, naming the file and the copies.
  for (const auto& falha : {std::make_exception_ptr(fs::filesystem_error("filesystem error: cannot open", std::error_code(
                                                                              EIO, std::generic_category()))),
                            std::make_exception_ptr(std::bad_alloc()),
                            std::make_exception_ptr(db::DbError("I/O error during \"open\" operation for file",
                                                                std::vector<long>{isc_io_error, isc_io_open_err}, {}))}) {
    dm.DataModuleCreate(falha);
    const std::string m = dm.ErroConexao();
    EXPECT_EQ(m, "Banco de dados " + dm.DatabasePath() + ": não foi possível abrir o banco de dados. As cópias de "
                 "segurança ficam em " + (fs::path(dm.DatabasePath()).parent_path() / "backup").string() + "/");
  }
  // The file held by another program is the layer's own Portuguese reason: passed on as it is.
  dm.DataModuleCreate(std::make_exception_ptr(
      db::DbError("Banco de dados em uso por outro programa", std::vector<long>{isc_already_opened}, {})));
  EXPECT_EQ(dm.ErroConexao(), "Banco de dados em uso por outro programa");
}

// Runs `check` in a child process under an unprivileged user when the tests run as root (root
// writes anywhere); the child's message comes back through a pipe.
static std::string AsUnprivileged(const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string m = "setuid failed";
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) m = check();
    (void)!::write(fds[1], m.data(), m.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

TEST_F(DmTest, ReadOnlyDataFolderIsReported) {
  std::string ro = test::NewTempDir("ro");
  ::chmod(test::ScratchDir().c_str(), 0755);
  ::chmod(ro.c_str(), 0555);
  dm.SetDataFolder(ro);
  auto attempt = [&] {
    try {
      dm.CreateDB();
      return std::string("opened");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  // No database folder yet: it cannot be made.
  std::string m = AsUnprivileged(attempt);
  EXPECT_NE(m.find("(sem permissão)"), std::string::npos) << m;  // the system's English text stays out
  EXPECT_NE(m.find(ro + "/database"), std::string::npos) << m;
  // A database folder that cannot be written: the file cannot be created.
  ::chmod(ro.c_str(), 0755);
  fs::create_directories(ro + "/database");
  ::chmod((ro + "/database").c_str(), 0555);
  m = AsUnprivileged(attempt);
  EXPECT_NE(m.find("sem permissão de escrita na pasta " + ro + "/database"), std::string::npos) << m;
  EXPECT_FALSE(fs::exists(ro + "/database/BASE.FDB"));
  ::chmod((ro + "/database").c_str(), 0700);
}

TEST_F(DmTest, MinCodeGivesTheNextNegativeId) {
  dm.CreateDB();
  core::CriarQuery(&dm.conexaoEscrita, nullptr, "create table t (id integer not null primary key, code varchar(10))");
  struct Case {
    std::vector<int> ids;
    std::string expected;
  } cases[] = {{{}, "-1"}, {{5}, "-1"}, {{0}, "-1"}, {{1}, "-1"}, {{-1}, "-2"}, {{-4, 7}, "-5"}};
  for (const Case& c : cases) {
    core::CriarQuery(&dm.conexaoEscrita, nullptr, "delete from t");
    for (int id : c.ids) {
      db::Query q(dm.conexaoEscrita);
      q.SetSQL("insert into t (id) values (:id)");
      q.ParamByName("id").SetValue(id);
      q.ExecSQL();
    }
    EXPECT_EQ(dm.MinCode("id", "t"), c.expected) << c.ids.size();
  }
  EXPECT_EQ(dm.MinCode("", "t"), "");
  EXPECT_EQ(dm.MinCode("id", "nao_existe"), "");
  EXPECT_EQ(dm.MinCode("id; drop table t", "t"), "");
}

TEST_F(DmTest, MinCodeSeesTheCallersOpenTransaction) {
  dm.CreateDB();
  core::CriarQuery(&dm.conexaoEscrita, nullptr, "create table t (id integer not null primary key)");
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    core::CriarQuery(&dm.conexaoEscrita, nullptr, "insert into t values (-7)");
    EXPECT_EQ(dm.MinCode("id", "t"), "-8");
  });
}

TEST_F(DmTest, CriarQueryBlankTextGivesAnUnopenedQuery) {
  dm.CreateDB();
  auto q = core::CriarQuery(&dm.conexaoEscrita, nullptr, "  \n ");
  EXPECT_FALSE(q->Active());
  EXPECT_EQ(q->GetConnection(), &dm.conexaoEscrita);
}

TEST_F(DmTest, CriarQueryOpensSelectsWhateverWordsTheyContain) {
  dm.CreateDB();
  core::CriarQuery(&dm.conexaoEscrita, nullptr, "create table t (id integer, update_flag varchar(20))");
  core::CriarQuery(&dm.conexaoEscrita, nullptr, "insert into t values (1, 'delete')");
  auto q = core::CriarQuery(&dm.conexaoLeitura, nullptr,
                            "select id, update_flag as \"INSERTED\" from t where update_flag = 'delete'");
  ASSERT_TRUE(q->Active());
  EXPECT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(q->FieldByName("inserted").AsString(), "delete");
}

TEST_F(DmTest, ClearDbDropsEveryTableEvenInLongReferenceChains) {
  dm.CreateDB();
  // a -> b -> c -> d -> e: each references the next one, made after it, so that dropping the newest
  // tables first meets a referenced table at every step and each pass removes one table only.
  for (const char* t : {"a", "b", "c", "d", "e"})
    core::CriarQuery(&dm.conexaoEscrita, nullptr,
                     std::string("create table ") + t + " (id integer not null primary key, ref integer)");
  for (auto [t, ref] : {std::pair{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}})
    core::CriarQuery(&dm.conexaoEscrita, nullptr,
                     std::string("alter table ") + t + " add foreign key (ref) references " + ref + "(id)");
  core::CriarQuery(&dm.conexaoEscrita, nullptr, "insert into e values (1, null)");
  std::vector<std::string> shown;
  dm.MostrarErro = [&](const std::string& m) { shown.push_back(m); };
  dm.ClearDB();
  EXPECT_TRUE(db::TableNames(dm.conexaoLeitura).empty());
  EXPECT_FALSE(shown.empty());  // the referenced tables failed at first
}

TEST_F(DmTest, DeleteDbBacksUpAndRemovesTheFile) {
  dm.CreateDB();
  core::CriarQuery(&dm.conexaoEscrita, nullptr, "create table t (id integer)");
  dm.DeleteDB();
  EXPECT_FALSE(fs::exists(dm.DatabasePath()));
  EXPECT_FALSE(dm.conexaoEscrita.Connected());
  EXPECT_FALSE(dm.PermitirSincronizacaoAutomatica);
  int copies = 0;
  for (auto& e : fs::directory_iterator(home + "/database/backup")) {
    ++copies;
    EXPECT_EQ(e.path().filename().string().substr(12), "_BASE.FDB");
    struct stat sb {};
    ::stat(e.path().c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 0777, 0600);
  }
  EXPECT_EQ(copies, 1);
  // The next start creates a new file, without the old one's tables.
  dm.CreateDB();
  EXPECT_FALSE(db::TableExists(dm.conexaoLeitura, "t"));
}

TEST_F(DmTest, DeleteDbKeepsEverythingWhenTheBackupFails) {
  dm.CreateDB();
  dm.EfetuarBackupArquivo = [](const std::string&, const std::string&) { throw std::runtime_error("sem rede"); };
  EXPECT_THROW(dm.DeleteDB(), std::runtime_error);
  EXPECT_TRUE(fs::exists(dm.DatabasePath()));
  EXPECT_TRUE(dm.conexaoEscrita.Connected());
}

// A database whose file is already gone is still reset: no backup is attempted (it could only fail,
// every time), nothing is raised, and the next start builds a new database.
TEST_F(DmTest, DeleteDbWithTheFileGoneMakesNoBackupAndTheNextStartBuildsANewOne) {
  dm.CreateDB();
  core::CriarQuery(&dm.conexaoEscrita, nullptr, "create table t (id integer)");
  int backups = 0;
  dm.EfetuarBackupArquivo = [&](const std::string&, const std::string&) { ++backups; };
  dm.AlternarConexoes(true);
  fs::remove(dm.DatabasePath());
  EXPECT_NO_THROW(dm.DeleteDB());
  EXPECT_EQ(backups, 0);
  EXPECT_FALSE(fs::exists(dm.DatabasePath()));
  dm.CreateDB();
  EXPECT_TRUE(fs::exists(dm.DatabasePath()));
  EXPECT_FALSE(db::TableExists(dm.conexaoLeitura, "t"));
}

// A cast on the key would read every row; the plain MIN is answered from the key's index.
TEST_F(DmTest, MinCodeAnswersFromTheIndexOnAMillionRows) {
  dm.CreateDB();
  db::Connection bulk;  // loads the rows without waiting for each page to reach the disk
  bulk.Params().database = dm.DatabasePath();
  bulk.Params().forcedWrites = false;
  bulk.Connect();
  core::CriarQuery(&bulk, nullptr,
                   "recreate table venda_itens_grande (vei_idpk integer not null primary key, vei_valor decimal(15,2))");
  core::CriarQuery(&bulk, nullptr,
                   "insert into venda_itens_grande (vei_idpk) "
                   "with d as (select 0 n from rdb$database union all select 1 from rdb$database union all "
                   "select 2 from rdb$database union all select 3 from rdb$database union all select 4 from rdb$database "
                   "union all select 5 from rdb$database union all select 6 from rdb$database union all "
                   "select 7 from rdb$database union all select 8 from rdb$database union all select 9 from rdb$database) "
                   "select -(a.n + b.n * 10 + c.n * 100 + e.n * 1000 + f.n * 10000 + g.n * 100000) - 1 "
                   "from d a, d b, d c, d e, d f, d g");
  auto count = core::CriarQuery(&dm.conexaoLeitura, nullptr, "select count(*) from venda_itens_grande");
  ASSERT_EQ(count->Fields(0).AsInteger(), 1000000);
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(dm.MinCode("vei_idpk", "venda_itens_grande"), "-1000001");
    best = std::min(best, double(t.nsecsElapsed()) / 1e6);
  }
  EXPECT_LT(best, 50.0) << "ms";
}

TEST(DbTemplate, CopiesOpenAsIndependentDatabases) {
  core::TDM a, b;
  test::OpenFreshDatabase(a);
  test::OpenFreshDatabase(b);
  core::CriarQuery(&a.conexaoEscrita, nullptr, "create table so_em_a (id integer)");
  EXPECT_TRUE(db::TableExists(a.conexaoLeitura, "so_em_a"));
  EXPECT_FALSE(db::TableExists(b.conexaoLeitura, "so_em_a"));
  EXPECT_NE(a.DatabasePath(), b.DatabasePath());
}

TEST_F(DmTest, DeleteDbWaitsForARunningAutomaticCycleThenStopsIt) {
  dm.CreateDB();
  dm.StatusSincronizacaoAutomatica = core::stsEmAndamento;
  std::atomic<bool> cycleOver{false}, stoppedAfterCycle{false};
  dm.PararSincronizacaoAutomatica = [&] { stoppedAfterCycle = cycleOver.load(); };
  std::thread cycle([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cycleOver = true;
    dm.StatusSincronizacaoAutomatica = core::stsParado;
  });
  const auto inicio = std::chrono::steady_clock::now();
  dm.DeleteDB();
  const auto esperou = std::chrono::steady_clock::now() - inicio;
  cycle.join();
  EXPECT_TRUE(stoppedAfterCycle);
  // The cycle ends after 300 ms; the wait looks again only at the end of its one-second step.
  EXPECT_GE(esperou, std::chrono::milliseconds(1000));
  EXPECT_FALSE(fs::exists(dm.DatabasePath()));
}

// A start opened on the worker notes the statements its connections take up; the module writes them
// when it goes, and the next opening on the worker prepares them on their connections before anyone
// waits for it: the same statements then run without a prepare of their own. Statements the schema no
// longer has and a damaged file cost nothing but themselves.
TEST_F(DmTest, AnOpeningOnTheWorkerPreparesWhatTheLastStartRan) {
  dm.CreateDB();
  dm.DataModuleDestroy();
  const std::string lista = home + "/database/sentencas-inicio.json";
  const auto usar = [&] {
    for (int i = 0; i < 2; ++i) {
      db::Query r(dm.conexaoLeitura);
      r.Open("select versao_bd from versao_app");
    }
    db::Query w(dm.conexaoEscrita);
    w.SetSQL("select count(*) from usuario_logado where usuario_idpk = :u");
    w.ParamByName("u").SetValue(db::Value(1LL));
    w.Open();
    std::lock_guard lk(dm.conexaoVerificacao.Lock());
    db::Query v(dm.conexaoVerificacao);
    v.Open("select first 1 1 from venda");
  };
  const auto preparosAoUsar = [&] {
    int preparados = 0;
    for (auto* c : {&dm.conexaoLeitura, &dm.conexaoEscrita, &dm.conexaoVerificacao})
      c->StatementObserver = [&](db::Connection::StatementEvent e, const std::string&) {
        preparados += e == db::Connection::StatementEvent::Prepared;
      };
    usar();
    for (auto* c : {&dm.conexaoLeitura, &dm.conexaoEscrita, &dm.conexaoVerificacao}) c->StatementObserver = nullptr;
    return preparados;
  };

  ASSERT_TRUE(dm.AbrirAoLado());
  dm.AguardarAbertura(false);
  ASSERT_TRUE(dm.ErroConexao().empty());
  EXPECT_EQ(preparosAoUsar(), 3);  // nothing noted yet: each prepared here
  dm.DataModuleDestroy();
  EXPECT_EQ(ReadAll(lista),
            "{\"conexaoVerificacao\":[\"select first 1 1 from venda\"],"
            "\"conexaoLeitura\":[\"select versao_bd from versao_app\"],"
            "\"conexaoEscrita\":[\"select count(*) from usuario_logado where usuario_idpk = :u\"]}");

  ASSERT_TRUE(dm.AbrirAoLado());
  dm.AguardarAbertura(false);
  EXPECT_EQ(preparosAoUsar(), 0);
  dm.DataModuleDestroy();

  for (const char* conteudo : {"{\"conexaoLeitura\":[\"select nada from tabela_que_nao_existe\", 7, "
                               "\"select versao_bd from versao_app\"]}",
                               "{ não é json", "[]"}) {
    std::ofstream(lista, std::ios::trunc) << conteudo;
    ASSERT_TRUE(dm.AbrirAoLado());
    dm.AguardarAbertura(false);
    ASSERT_TRUE(dm.ErroConexao().empty()) << conteudo;
    int preparados = 0;
    dm.conexaoLeitura.StatementObserver = [&](db::Connection::StatementEvent e, const std::string&) {
      preparados += e == db::Connection::StatementEvent::Prepared;
    };
    db::Query r(dm.conexaoLeitura);
    r.Open("select versao_bd from versao_app");
    dm.conexaoLeitura.StatementObserver = nullptr;
    EXPECT_EQ(preparados, conteudo[0] == '{' && conteudo[2] == 'c' ? 0 : 1) << conteudo;
    r.Close();
    dm.DataModuleDestroy();
  }
}
