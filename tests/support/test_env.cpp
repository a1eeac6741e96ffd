#include "support/test_env.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kv::test {

namespace {
std::string MakeScratch() {
  std::string tmpl = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  if (!p) std::abort();
  std::string dir = p;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(ScratchDir(), ec);
  });
  return dir;
}
}  // namespace

const std::string& ScratchDir() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* dir = new std::string(MakeScratch());
  return *dir;
}

std::string NewTempDir(const std::string& hint) {
  static std::atomic<int> n{0};
  fs::path p = fs::path(ScratchDir()) / (hint + "-" + std::to_string(++n));
  fs::create_directories(p);
  return p.string();
}

std::string SourcePath(const std::string& rel) { return (fs::path(KV_SOURCE_DIR) / rel).string(); }
std::string BinaryPath(const std::string& rel) { return (fs::path(KV_BINARY_DIR) / rel).string(); }

void PrepareProcessEnvironment() {
  const std::string& s = ScratchDir();
  fs::create_directories(fs::path(s) / "fb-lock");
  fs::create_directories(fs::path(s) / "fb-tmp");
  setenv("FIREBIRD_LOCK", (fs::path(s) / "fb-lock").c_str(), 1);
  setenv("FIREBIRD_TMP", (fs::path(s) / "fb-tmp").c_str(), 1);
  setenv("KORVESSA_HOME", (fs::path(s) / "home").c_str(), 1);
  if (!getenv("TZ")) setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
}

}  // namespace kv::test
