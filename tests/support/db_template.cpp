#include "support/db_template.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/dm.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace kv::test {

const std::string& TemplateDatabase() {
  static const std::string path = [] {
    std::string folder = NewTempDir("template");
    kv::core::TDM dm;
    dm.SetDataFolder(folder);
    dm.CreateDB();
    std::string p = dm.DatabasePath();
    dm.DataModuleDestroy();
    return p;
  }();
  return path;
}

void CopyTemplateTo(const std::string& dataFolder) {
  fs::path dir = fs::path(dataFolder) / "database";
  fs::create_directories(dir);
  fs::path dst = dir / "BASE.FDB";
  fs::copy_file(TemplateDatabase(), dst, fs::copy_options::overwrite_existing);
  ::chmod(dst.c_str(), 0600);
}

std::string OpenFreshDatabase(kv::core::TDM& dm) {
  std::string folder = NewTempDir("data");
  CopyTemplateTo(folder);
  dm.SetDataFolder(folder);
  dm.CreateDB();
  return folder;
}

}  // namespace kv::test
