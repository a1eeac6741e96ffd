/*
 * Points the embedded engine at lock and temporary folders inside the data folder. For each of the
 * two environment variables a value already present is kept; otherwise the folder is created,
 * tested for access and only then exported, so a failure throws before that variable is set.
 */
#include "core/db/engine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/db/db_error.h"

namespace kv::db {

void PrepareEngine(const std::string& dataFolder) {
  namespace fs = std::filesystem;
  for (auto [var, sub] : {std::pair{"FIREBIRD_LOCK", "lock"}, std::pair{"FIREBIRD_TMP", "tmp"}}) {
    // A variable that exists but is empty counts as unset.
    if (const char* cur = std::getenv(var); cur && *cur) continue;
    fs::path dir = fs::path(dataFolder) / "firebird" / sub;
    const std::string banco = (fs::path(dataFolder) / "database" / "BASE.FDB").string();
    const std::string onde = " (pasta de dados " + dataFolder + ", banco de dados " + banco + ")";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      if (fs::exists(dir))
        throw DbError("A pasta de bloqueio " + dir.string() + " existe mas não pode ser usada: " + MotivoSistema(ec) + onde);
      throw DbError("Não foi possível criar a pasta de bloqueio " + dir.string() + ": " + MotivoSistema(ec) + onde);
    }
    // create_directories also succeeds on a folder that already exists, whatever its permissions,
    // so access is tested apart.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      if (errno == EROFS)
        throw DbError("A pasta de bloqueio " + dir.string() + " está num sistema de arquivos somente leitura" + onde);
      throw DbError("Sem permissão de escrita na pasta de bloqueio " + dir.string() + onde);
    }
    ::chmod(dir.c_str(), 0700);
    ::setenv(var, dir.c_str(), 1);
  }
}

}  // namespace kv::db
