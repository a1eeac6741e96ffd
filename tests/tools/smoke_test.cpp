#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

#include "support/test_env.h"

// The program's executable builds and answers --version.
TEST(ProgramSmoke, VersionAnswers) {
  std::string cmd = kv::test::BinaryPath("bin/korvessa-local") + " --version > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// A service stop (SIGTERM) closes the program through its own shutdown and it exits with 0, even when
// the signal comes while it is still starting.
TEST(ProgramSmoke, TerminateSignalClosesCleanly) {
  const std::string home = kv::test::NewTempDir("sigterm");
  const std::string runtime = home + "/run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("KORVESSA_HOME", home.c_str(), 1);
    ::setenv("KORVESSA_API_URL", "http://127.0.0.1:9", 1);
    const std::string bin = kv::test::BinaryPath("bin/korvessa-local");
    ::execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The single-instance lock appears once the signals are already held back.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool travado = false;
  while (!travado && std::chrono::steady_clock::now() < limite) {
    for (const auto& e : std::filesystem::directory_iterator(runtime))
      if (e.path().extension() == ".lock") travado = true;
    if (!travado) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(travado);
  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t fim = 0;
  while ((fim = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limite + std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (fim == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program did not close after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
