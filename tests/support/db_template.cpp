#include "support/db_template.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/db/schema.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace kv::test {

namespace {

// Workers a test started (the exception log writes on one) finish before the process tears down its
// statics; one still running then would touch freed objects.
class AguardarTrabalhadores : public ::testing::Environment {
 public:
  void TearDown() override { kv::core::TMyThread::Aguardar(10000); }
};

[[maybe_unused]] const auto* const kAguardarTrabalhadores =
    ::testing::AddGlobalTestEnvironment(new AguardarTrabalhadores);

}  // namespace

const std::string& TemplateDatabase() {
  // Made once per build and schema (creating the schema takes a while on a busy machine) under a file
  // lock, so the test processes of a run copy it instead of each making its own.
  static const std::string path = [] {
    std::string assinatura;
    for (const auto& t : db::SchemaTables()) {
      assinatura += t.name;
      for (const auto& c : t.columns) assinatura += c.name + c.type + (c.notNull ? "!" : "") + c.defaultSql;
    }
    for (const auto& i : db::SchemaIndexes()) assinatura += i.name;
    for (const auto& tr : db::SchemaTriggers()) assinatura += tr.definition;
  for (const auto& tr : db::SchemaTriggers()) assinatura += tr.definition;
    const fs::path dir = fs::path(BinaryPath("test-templates"));
    fs::create_directories(dir);
    const fs::path modelo = dir / ("TEMPLATE-" + std::to_string(std::hash<std::string>{}(assinatura)) + ".FDB");
    const int fd = ::open((dir / "template.lock").c_str(), O_CREAT | O_RDWR, 0600);
    ::flock(fd, LOCK_EX);
    if (!fs::exists(modelo)) {
      std::string folder = NewTempDir("template");
      kv::core::TDM dm;
      dm.SetDataFolder(folder);
      dm.CreateDB();
      std::string p = dm.DatabasePath();
      dm.DataModuleDestroy();
      fs::copy_file(p, modelo.string() + ".tmp", fs::copy_options::overwrite_existing);
      fs::rename(modelo.string() + ".tmp", modelo);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return modelo.string();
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
