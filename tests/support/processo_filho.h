// Kill tests run part of themselves in a child process: this test binary again, running only the test
// named by `filtro`, with `ambiente` added to its environment. The child's wait status comes back
// (WIFSIGNALED/WTERMSIG tell a kill, WEXITSTATUS a finished run); -1 when it could not start.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kv::test {

inline int RodarFilho(const std::string& filtro, const std::vector<std::pair<std::string, std::string>>& ambiente) {
  char exe[PATH_MAX] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return -1;
  std::vector<std::string> variaveis;
  for (char** e = environ; *e; ++e) variaveis.emplace_back(*e);
  for (const auto& [nome, valor] : ambiente) variaveis.push_back(nome + "=" + valor);
  std::vector<char*> env;
  for (auto& v : variaveis) env.push_back(v.data());
  env.push_back(nullptr);
  std::string argumento = "--gtest_filter=" + filtro;
  char* argv[] = {exe, argumento.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, exe, nullptr, nullptr, argv, env.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

}  // namespace kv::test
