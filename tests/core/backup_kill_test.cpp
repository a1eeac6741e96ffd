// A backup of the live database killed at each of its steps while another thread inserts sales: a
// child process (this test binary again) copies the database and is killed with SIGKILL at the step;
// the database that the next opening finds is released (no backup state, no delta file), nothing
// under a copy's name is less than a whole copy, the next copy opens alone with every committed sale
// and gfix finds nothing in either file.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/backup.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "servicos_fixture.h"
#include "support/db_template.h"
#include "support/processo_filho.h"

namespace kv::core {
namespace {

// The child: copies the database of the folder named by the environment, sales arriving meanwhile,
// and kills itself at the step named there.
TEST(BackupFilho, CopiarAteEtapa) {
  const char* pasta = std::getenv("KV_BACKUP_PASTA");
  if (!pasta) GTEST_SKIP() << "runs only as the child of BackupMorto";
  const std::string etapa = std::getenv("KV_BACKUP_ETAPA");
  test::TestApp();
  DM().SetDataFolder(pasta);
  DM().CreateDB();
  std::atomic<int> vendas{0};
  std::thread escritor([&] {
    db::Connection c("escritor");
    c.Params().database = DM().DatabasePath();
    c.Connect();
    for (int i = 100000;; ++i) {
      db::Query q(c);
      q.ExecSQL("insert into venda (ven_idpk, ven_empresa_idpk, ven_data) values (" + std::to_string(i) + ", 1, current_date)");
      ++vendas;
    }
  });
  escritor.detach();
  while (vendas < 20) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EtapaBackup() = [&](const char* e) {
    if (etapa == e) raise(SIGKILL);
  };
  EfetuarBackupArquivo(DM().DatabasePath(), std::string(pasta) + "/database/backup/");
  ADD_FAILURE() << "not killed at " << etapa;
}

using kv::test::Gfix;

// The page warnings one validation reports (gfix -v -full; the database closed).
int AvisosDePagina(const std::string& banco) {
  QProcess gfix;
  gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                      QStringLiteral("SYSDBA"), QString::fromStdString(banco)});
  if (!gfix.waitForFinished(60000)) return -1;
  const QString saida = QString::fromLocal8Bit(gfix.readAllStandardOutput() + gfix.readAllStandardError());
  const auto m = QRegularExpression(QStringLiteral("Number of database page warnings\\s*:\\s*(\\d+)")).match(saida);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A copy opens alone and gfix finds nothing in it; answers its number of sales.
long long VendasDaCopia(const std::string& copia) {
  long long n = -1;
  {
    db::Connection c("copia");
    c.Params().database = copia;
    c.Connect();
    db::Query q(c);
    q.Open("select count(*) from venda");
    n = q.Fields(0).AsLargeInt();
    c.Disconnect();
  }
  EXPECT_EQ(Gfix(copia), "") << copia;
  return n;
}

class BackupMorto : public ::testing::TestWithParam<const char*> {
 protected:
  long long Num(const std::string& sql) {
    db::Query q(DM().conexaoLeitura);
    q.Open(sql);
    return q.Fields(0).AsLargeInt();
  }
};

TEST_P(BackupMorto, TheOpeningReleasesTheDatabaseAndNoHalfCopyPassesForOne) {
  test::TestApp();
  const std::string pasta = test::OpenFreshDatabase(DM());
  const std::string banco = DM().DatabasePath();
  const QString backup = QString::fromStdString(pasta) + QStringLiteral("/database/backup");
  CriarQuery(&DM().conexaoEscrita, nullptr, "insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  for (int i = 1; i <= 200; ++i)
    CriarQuery(&DM().conexaoEscrita, nullptr,
               "insert into venda (ven_idpk, ven_empresa_idpk, ven_data) values (" + std::to_string(-i) + ", 1, current_date)");
  DM().DataModuleDestroy();

  const int status = test::RodarFilho("BackupFilho.CopiarAteEtapa", {{"KV_BACKUP_PASTA", pasta}, {"KV_BACKUP_ETAPA", GetParam()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << GetParam();

  // The program's opening releases the database: no backup state, no delta file growing.
  DM().CreateDB();
  EXPECT_EQ(Num("select mon$backup_state from mon$database"), 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(banco + ".delta")));
  const long long vendas = Num("select count(*) from venda");
  EXPECT_GT(vendas, 220);  // the 200 and the child's

  // The copy's mark made the opening validate the file: nothing is left that a validation would put
  // right (the page change numbers a stop around the release leaves behind), so two validations in a
  // row see the same warnings (the pages the killed writer had taken and not used, which stay).
  EXPECT_FALSE(QFile::exists(QString::fromStdString(banco + kSufixoMarcaCopia)));
  DM().DataModuleDestroy();
  const int avisos = AvisosDePagina(banco);
  EXPECT_EQ(AvisosDePagina(banco), avisos);
  DM().CreateDB();

  // Nothing under a copy's name but a whole copy.
  const QStringList copias = QDir(backup).entryList({QStringLiteral("*.FDB")}, QDir::Files);
  EXPECT_EQ(copias.size(), std::string(GetParam()) == "renomeado" ? 1 : 0) << copias.join(' ').toStdString();
  for (const QString& c : copias) EXPECT_GE(VendasDaCopia((backup + '/' + c).toStdString()), 200);

  // The next copy works, holds every sale committed before it began and leaves no partial file.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a name of its own
  const std::string copia = EfetuarBackupArquivo(banco, backup.toStdString() + "/");
  // The copy was validated before it took its name: a validation finds nothing more to put right.
  const int avisosCopia = AvisosDePagina(copia);
  EXPECT_EQ(AvisosDePagina(copia), avisosCopia);
  EXPECT_EQ(VendasDaCopia(copia), vendas);
  EXPECT_TRUE(QDir(backup).entryList({QStringLiteral("*.parcial")}, QDir::Files).isEmpty());
  EXPECT_EQ(Num("select mon$backup_state from mon$database"), 0);
  DM().DataModuleDestroy();
  EXPECT_EQ(Gfix(banco), "");
}

INSTANTIATE_TEST_SUITE_P(Etapas, BackupMorto,
                         ::testing::Values("congelado", "copiando", "liberado", "renomeado"),
                         [](const auto& i) { return std::string(i.param); });

// A frozen state no copy holds, whatever left it, is ended by the next copy too.
TEST(Backup, ACopyEndsAFrozenStateNoCopyHolds) {
  test::TestApp();
  const std::string pasta = test::OpenFreshDatabase(DM());
  CriarQuery(&DM().conexaoEscrita, nullptr, "alter database begin backup");
  const std::string copia = EfetuarBackupArquivo(DM().DatabasePath(), pasta + "/database/backup/");
  db::Query q(DM().conexaoLeitura);
  q.Open("select mon$backup_state from mon$database");
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
  q.Close();
  EXPECT_GE(VendasDaCopia(copia), 0);
  DM().DataModuleDestroy();
}

}  // namespace
}  // namespace kv::core
