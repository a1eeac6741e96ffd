#include "core/db/engine.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "core/db/db_error.h"

namespace kv::db {

void PrepareEngine(const std::string& dataFolder) {
  namespace fs = std::filesystem;
  for (auto [var, sub] : {std::pair{"FIREBIRD_LOCK", "lock"}, std::pair{"FIREBIRD_TMP", "tmp"}}) {
    if (const char* cur = std::getenv(var); cur && *cur) continue;
    fs::path dir = fs::path(dataFolder) / "firebird" / sub;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw DbError("Não foi possível criar a pasta " + dir.string() + ": " + ec.message());
    ::chmod(dir.c_str(), 0700);
    ::setenv(var, dir.c_str(), 1);
  }
}

}  // namespace kv::db
