// A sandbox server process for tests: started from build/bin/sandbox-server on a free loopback port
// with a private data folder, driven through its control interface, stopped (by its process id) when
// the object goes.
#pragma once

#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace kv::test {

class SandboxProcess {
 public:
  using Json = nlohmann::ordered_json;

  // Starts the server; throws when it does not report its port.
  explicit SandboxProcess(const std::string& dataDir = "", const std::string& extraArgs = "");
  ~SandboxProcess();
  SandboxProcess(const SandboxProcess&) = delete;
  SandboxProcess& operator=(const SandboxProcess&) = delete;

  int port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Milliseconds from the start of the process to its port line.
  double startupMs() const { return startupMs_; }

  // Control interface.
  void AddFault(const Json& fault);
  void ClearFaults();
  Json Log();
  void ClearLog();
  // Logged API requests whose path matches (case-insensitively) `path`.
  Json LogOf(const std::string& path);
  void PutRows(const std::string& table, const Json& rows);
  Json Rows(const std::string& table);
  void AddDeletions(const Json& deletions);
  Json Errors();
  void ExpireTokens();
  void SetTokenTtl(int seconds);

  // Sends a stop signal (SIGTERM) and waits up to `ms` for the server to end; true when it ended by
  // itself with status 0 (otherwise it is killed).
  bool Parar(int ms);

  // A raw request through an independent client: {status, body}.
  std::pair<int, std::string> Request(const std::string& method, const std::string& path, const std::string& body = "");

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  double startupMs_ = 0;
};

}  // namespace kv::test
