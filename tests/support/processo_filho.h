// Kill tests run part of themselves in a child process: this test binary again, running only the test
// named by `filtro`, with `ambiente` added to its environment. The child's wait status comes back
// (WIFSIGNALED/WTERMSIG tell a kill, WEXITSTATUS a finished run); -1 when it could not start.
#pragma once

#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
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

// A test that leaves a state no later test of its program may see (the program's close of every
// transfer, a payment library kept loaded for the rest of the process, a touch sequence of the
// platform) starts with `if (!kv::test::NoProcessoProprio()) return;`: the test runs again, alone, in
// a child process, and its result is this test's; in the child (or in a process running this test
// alone) this returns true and the test goes on.
inline bool NoProcessoProprio() {
  static const char* const kVariavel = "KV_TESTE_NO_PROCESSO_PROPRIO";
  if (const char* v = std::getenv(kVariavel); v && *v) return true;
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) return true;  // alone already
  const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string nome = std::string(t->test_suite_name()) + "." + t->name();
  const int status = RodarFilho(nome, {{kVariavel, "1"}});
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << nome << " falhou no processo próprio (estado " << status << ")";
  return false;
}

// gfix -v -full of a database no connection holds: empty when it finds no error. A process killed
// half-way through its writes may leave pages it had allocated unused (orphan pages), which gfix
// reports as page warnings; those are the kill's, harmless, and no error.
inline std::string Gfix(const std::string& banco) {
  QProcess gfix;
  gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                      QStringLiteral("SYSDBA"), QString::fromStdString(banco)});
  if (!gfix.waitForFinished(60000)) return "gfix não terminou";
  QStringList erros;
  for (const QString& l : QString::fromLocal8Bit(gfix.readAllStandardOutput() + gfix.readAllStandardError()).split('\n'))
    if (!l.trimmed().isEmpty() && !l.contains(QStringLiteral("Summary of validation errors")) &&
        !l.contains(QStringLiteral("Number of database page warnings")))
      erros << l.trimmed();
  return erros.join('\n').toStdString() + (gfix.exitCode() == 0 ? "" : " (saída " + std::to_string(gfix.exitCode()) + ")");
}

}  // namespace kv::test
