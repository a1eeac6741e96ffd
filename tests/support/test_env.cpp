#include "support/test_env.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kv::test {

namespace {

// Scratch folders of test processes that were killed (a timeout, a stopped run) are left behind;
// the next process removes those whose owner is gone. A folder without its owner file is given ten
// minutes, the time its process needs to write one.
void RemoveAbandonedScratch() {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("kvtest-", 0) != 0 || !e.is_directory(ec)) continue;
    std::ifstream f(e.path() / "owner.pid");
    pid_t pid = 0;
    bool abandoned;
    if (f >> pid && pid > 0) {
      abandoned = kill(pid, 0) != 0 && errno == ESRCH;
    } else {
      const auto t = fs::last_write_time(e.path(), ec);
      abandoned = !ec && now - t > std::chrono::minutes(10);
    }
    if (abandoned) fs::remove_all(e.path(), ec);
  }
}

std::string MakeScratch() {
  RemoveAbandonedScratch();
  std::string tmpl = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  if (!p) std::abort();
  std::string dir = p;
  std::ofstream(fs::path(dir) / "owner.pid") << getpid() << "\n";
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
