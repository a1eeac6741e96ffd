// Removal of the local data: DeleteDB (backup, close, delete) and ClearDB (drop every table).
#include <sys/stat.h>

#include <QDateTime>
#include <filesystem>
#include <set>

#include "core/backup.h"
#include "core/db/db_error.h"
#include "core/dm.h"
#include "core/encerramento.h"

namespace kv::core {

namespace fs = std::filesystem;

namespace {

// A plain copy that refuses to overwrite and is readable by the owner only.
void CopiaLocal(const std::string& arquivo, const std::string& pasta) {
  fs::path src(arquivo);
  std::string stamp = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyHHmmss")).toStdString();
  fs::path dst = fs::path(pasta) / (stamp + "_" + src.filename().string());
  if (fs::exists(dst)) throw db::DbError("Cópia de segurança já existe: " + dst.string());
  if (DM().conexaoEscrita.Connected())
    CopiarBancoEmUso(arquivo, dst.string());
  else
    fs::copy_file(src, dst);
  ::chmod(dst.c_str(), 0600);
}

}  // namespace

void TDM::DeleteDB() {
  std::string file = conexaoLeitura.Params().database.empty() ? DatabasePath() : conexaoLeitura.Params().database;
  fs::path backup = fs::path(file).parent_path() / "backup";
  std::error_code ec;
  if (!fs::is_directory(backup, ec)) {
    fs::create_directories(backup, ec);
    if (ec) throw db::DbError("Não foi possível criar a pasta " + backup.string() + ": " + db::MotivoSistema(ec));
    ::chmod(backup.c_str(), 0700);
  }
  // A backup of a file that is already gone can only fail, and its error would stop the reset every
  // time: a database whose file was lost could then never be rebuilt. The copy runs whenever there is
  // a file; its errors still reach the caller.
  if (fs::exists(file, ec)) {
    if (EfetuarBackupArquivo) {
      EfetuarBackupArquivo(file, backup.string() + "/");
    } else {
      CopiaLocal(file, backup.string());
    }
  }
  AlternarConexoes(true);
  MarcarBancoApagado(true);
  if (fs::exists(file, ec)) fs::remove(file, ec);
  if (fs::exists(file, ec)) ClearDB();
}

void TDM::ClearDB() {
  AlternarConexoes(false);
  auto q = CriarQuery(&conexaoEscrita, &transacaoEscrita, "");
  auto show = [&](const std::exception& e) {
    if (MostrarErro) MostrarErro(e.what());
  };
  // Tables referenced by others drop only after them: newest first (a table is made after those it
  // references), at least three passes, then more while a pass still removes something, so that no
  // table (and none of its rows) is left behind.
  for (int pass = 0;; ++pass) {
    q->Open(
        "SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0   AND RDB$VIEW_BLR IS "
        "NULL ORDER BY RDB$RELATION_ID DESC");
    std::vector<std::string> tables;
    for (q->First(); !q->Eof(); q->Next()) tables.push_back(q->FieldByName("NAME").AsString());
    q->Close();
    if (tables.empty()) break;
    size_t dropped = 0;
    for (const std::string& t : tables) {
      // The engine carries out a DROP at commit: a table counts as dropped once its commit went through.
      bool dropIssued = false;
      try {
        ExecInTransaction(
            transacaoEscrita,
            [&] {
              try {
                q->ExecSQL("delete from " + t);
              } catch (const std::exception& e) {
                show(e);
              }
              try {
                q->ExecSQL("drop table " + t);
                dropIssued = true;
              } catch (const std::exception& e) {
                show(e);
              }
            },
            false);
        if (dropIssued) ++dropped;
      } catch (const std::exception& e) {
        show(e);
      }
    }
    if (pass >= 2 && dropped == 0) break;
  }
}

}  // namespace kv::core
