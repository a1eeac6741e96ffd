// A benchmark's shop at the sandbox server: a fresh data folder with the program's database, the
// sample shop in the server's store, the server on loopback in this process, and the sync engine
// signed in with the company received.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "sandbox_server.h"
#include "sandbox_store.h"
#include "sync/sincronizacao_parent.h"

namespace kv::bench {

// Product `i` of a catalogue published on the server: a numbered description, barcode and prices.
nlohmann::ordered_json ProdutoSandbox(int i);

struct TSandboxBench {
  sandbox::Store store;
  std::unique_ptr<sandbox::SandboxServer> server;
  std::thread thread;
  std::unique_ptr<sync::TSincronizacao> engine;

  // KORVESSA_HOME set to a new "<temp>/<prefixo>-XXXXXX" holding the program's database; the store
  // holds the sample shop. The benchmark then adds its rows to the store and calls Iniciar().
  explicit TSandboxBench(const std::string& prefixo);
  ~TSandboxBench();

  // The server running on a free port, the engine signed in as the sample operator and company 1
  // received. The process aborts when any of it fails.
  void Iniciar();
};

}  // namespace kv::bench
