// sandbox-server: the maker's server stand-in on 127.0.0.1.
//   sandbox-server [--port N] [--data DIR] [--token-ttl SECONDS] [--repositorio DIR]
// --repositorio serves the update repository's files (versao.json, packages) from DIR.
// Prints "port N" on its first line once it listens (with --port 0 the port is chosen by the system),
// then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sandbox_server.h"
#include "sandbox_store.h"
#include "update_repository.h"

namespace {
kv::sandbox::SandboxServer* g_server = nullptr;
void OnSignal(int) {
  if (g_server) std::thread([] { g_server->Stop(); }).detach();
}
}  // namespace

int main(int argc, char** argv) {
  int port = 8088;
  int ttl = 3600;
  std::string data;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "sandbox-server: %s pede um valor\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") port = std::atoi(next().c_str());
    else if (a == "--data") data = next();
    else if (a == "--token-ttl") ttl = std::atoi(next().c_str());
    else if (a == "--repositorio") kv::sandbox::SetRepositoryFolder(next());
    else if (a == "--help" || a == "-h") {
      std::printf("uso: sandbox-server [--port N] [--data PASTA] [--token-ttl SEGUNDOS] [--repositorio PASTA]\n");
      return 0;
    } else {
      std::fprintf(stderr, "sandbox-server: opção desconhecida %s\n", a.c_str());
      return 2;
    }
  }
  kv::sandbox::Store store(data);
  store.Load();
  auto server = kv::sandbox::MakeSandbox(store, ttl);
  int bound = server->Bind(port);
  if (bound <= 0) {
    std::fprintf(stderr, "sandbox-server: não foi possível abrir a porta %d\n", port);
    return 1;
  }
  g_server = server.get();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("port %d\n", bound);
  std::fflush(stdout);
  server->Run();
  g_server = nullptr;
  return 0;
}
