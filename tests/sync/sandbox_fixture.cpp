/*
 * Forks the sandbox server as a child process, learns its port from the line it prints into a
 * pipe, and then steers it over HTTP. The constructor returns once that port is known, so callers
 * can connect at once. The control methods build on Request, which opens a new client for each
 * call. `pid_` is the state that shutdown shares: Parar sets it to -1 once the child is reaped,
 * and the destructor then leaves that process id alone.
 */
#include "sandbox_fixture.h"

#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/test_env.h"

namespace kv::test {

namespace {
// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

SandboxProcess::SandboxProcess(const std::string& dataDir, const std::string& extraArgs) {
  std::string data = dataDir.empty() ? NewTempDir("sandbox") : dataDir;
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  auto start = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // A test killed by its timeout takes its server with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::string bin = BinaryPath("bin/sandbox-server");
    std::vector<std::string> args = {bin, "--port", "0", "--data", data};
    if (!extraArgs.empty()) {
      size_t p = 0;
      // Splits at single spaces without quoting: "--demo-atraso-ms 300" becomes two arguments, and
      // two spaces in a row would add an empty one.
      while (p < extraArgs.size()) {
        size_t sp = extraArgs.find(' ', p);
        args.push_back(extraArgs.substr(p, sp == std::string::npos ? std::string::npos : sp - p));
        if (sp == std::string::npos) break;
        p = sp + 1;
      }
    }
    // These pointers lead into the strings of `args`, which must stay unchanged until execv; the
    // closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process.
    _exit(127);
  }
  // With the parent's write end closed, a child that dies early gives fgets an end of file instead
  // of a wait without end.
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[128] = {0};
  // A throwing constructor runs no destructor, so the child is killed and reaped here.
  if (!out || !fgets(line, sizeof line, out) || std::sscanf(line, "port %d", &port_) != 1) {
    if (out) fclose(out);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("sandbox-server did not start");
  }
  fclose(out);
  startupMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

SandboxProcess::~SandboxProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Up to 40 polls of 50 ms, about two seconds, before SIGKILL.
    for (int i = 0; i < 40; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      usleep(50000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool SandboxProcess::Parar(int ms) {
  if (pid_ <= 0) return false;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i * 10 < ms; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A child ended by the signal itself has no exit status, so WIFEXITED is false and the stop
      // counts as failed.
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

std::pair<int, std::string> SandboxProcess::Request(const std::string& method, const std::string& path,
                                                    const std::string& body) {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(10, 0);
  // Methods other than GET, DELETE and PUT go out as POST; GET and DELETE ignore `body`.
  httplib::Result r = method == "GET"      ? c.Get(path.c_str())
                      : method == "DELETE" ? c.Delete(path.c_str())
                      : method == "PUT"    ? c.Put(path.c_str(), body, "application/octet-stream")
                                           : c.Post(path.c_str(), body, "application/json");
  // Throws when no answer came at all; an HTTP error status is returned to the caller.
  if (!r) throw std::runtime_error("sandbox control request failed: " + path);
  return {r->status, r->body};
}

void SandboxProcess::AddFault(const Json& fault) { Request("POST", "/_control/faults", fault.dump()); }
void SandboxProcess::ClearFaults() { Request("DELETE", "/_control/faults"); }
SandboxProcess::Json SandboxProcess::Log() { return Json::parse(Request("GET", "/_control/log").second); }
void SandboxProcess::ClearLog() { Request("DELETE", "/_control/log"); }
SandboxProcess::Json SandboxProcess::LogOf(const std::string& path) {
  Json out = Json::array();
  for (const Json& e : Log())
    if (Lower(e.value("path", "")) == Lower(path)) out.push_back(e);
  return out;
}
void SandboxProcess::PutRows(const std::string& table, const Json& rows) {
  Request("POST", "/_control/rows/" + table, rows.dump());
}
SandboxProcess::Json SandboxProcess::Rows(const std::string& table) {
  return Json::parse(Request("GET", "/_control/rows/" + table).second);
}
void SandboxProcess::AddDeletions(const Json& deletions) { Request("POST", "/_control/exclusoes", deletions.dump()); }
SandboxProcess::Json SandboxProcess::Errors() { return Json::parse(Request("GET", "/_control/erros").second); }
void SandboxProcess::ExpireTokens() { Request("POST", "/_control/tokens/expire"); }
void SandboxProcess::SetTokenTtl(int seconds) { Request("POST", "/_control/token_ttl", Json{{"seconds", seconds}}.dump()); }

}  // namespace kv::test
