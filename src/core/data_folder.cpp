/*
 * Works out the data folder on each call, from KORVESSA_HOME or else the user's home directory,
 * and creates the default one if needed.
 */
#include "core/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::core {

bool DataFolderFromEnvironment() {
  const char* h = std::getenv("KORVESSA_HOME");
  return h && *h;
}

std::string DataFolder() {
  namespace fs = std::filesystem;
  if (DataFolderFromEnvironment()) {
    // Trailing slashes go, but a lone "/" stays.
    std::string p = std::getenv("KORVESSA_HOME");
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  }
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid())) {
    home = pw->pw_dir;
  }
  fs::path dir = fs::path(home) / ".local" / "share" / "korvessa-local";
  std::error_code ec;
  // The mode is set only on a folder just created, so an existing one keeps its permissions.
  if (!fs::exists(dir, ec) && fs::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
  return dir.string();
}

}  // namespace kv::core
