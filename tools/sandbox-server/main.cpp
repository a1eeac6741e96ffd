// sandbox-server: the maker's server stand-in on 127.0.0.1.
//   sandbox-server [--port N] [--data DIR] [--token-ttl SECONDS] [--repositorio DIR] [--catalogue N]
//                  [--sample DIR]
// --demo-cobrancas pays every PIX charge (the counter's instant PIX and a receivable's PIX charge) and
// every card-machine charge 8 seconds after it was made; --demo-atraso-ms N waits N milliseconds instead.
// --maquininha-ativa ID marks the sample shop's card machine ID active on the server (the others stay
// inactive), so a device that downloads everything takes it as its default card machine (the demo).
// --repositorio serves the update repository's files (versao.json, packages) from DIR.
// Prints "port N" on its first line once it listens (with --port 0 the port is chosen by the system),
// then serves until SIGINT or SIGTERM.
// --certificado FILE [--certificado-senha S] serves FILE as the sample company's digital certificate
// (emp_certificado points at it, emp_certificado_senha holds S), so a demo sale can issue its NFC-e.
// --catalogue N starts from the sample shop with a catalogue of N products (load tests), kept in memory
// only, whatever the data folder holds; --sample DIR reads the sample shop's tables from another folder.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cobrancas_routes.h"
#include "sample_shop.h"
#include "sandbox_server.h"
#include "sandbox_store.h"
#include "update_repository.h"

namespace {

sigset_t SinaisDeParada() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGTERM);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGINT and SIGTERM are held back in every thread and taken by one thread with sigwait, which
  // stops the server: a signal handler may do only async-signal-safe work, and the thread it once
  // started now and then deadlocked on the thread-stack lock, leaving only SIGKILL to end the sandbox.
  const sigset_t paradas = SinaisDeParada();
  pthread_sigmask(SIG_BLOCK, &paradas, nullptr);
  int port = 8088;
  int ttl = 3600;
  std::string data;
  int catalogue = -1;
  std::string certificado, senhaCertificado;
  std::string maquininhaAtiva;
  bool demoCobrancas = false;
  int atrasoDemoMs = 8000;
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
    else if (a == "--sample") kv::sandbox::SetSampleShopDir(next());
    else if (a == "--certificado") certificado = next();
    else if (a == "--certificado-senha") senhaCertificado = next();
    else if (a == "--demo-cobrancas") demoCobrancas = true;
    else if (a == "--demo-atraso-ms") {
      std::string n = next();
      char* end = nullptr;
      long v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || v < 0 || v > 600000) {
        std::fprintf(stderr, "sandbox-server: --demo-atraso-ms pede um número de milissegundos, não %s\n", n.c_str());
        return 2;
      }
      atrasoDemoMs = static_cast<int>(v);
    }
    else if (a == "--maquininha-ativa") maquininhaAtiva = next();
    else if (a == "--catalogue") {
      std::string n = next();
      char* end = nullptr;
      long v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || v < 0 || v > 10000000) {
        std::fprintf(stderr, "sandbox-server: --catalogue pede um número de produtos, não %s\n", n.c_str());
        return 2;
      }
      catalogue = static_cast<int>(v);
    } else if (a == "--help" || a == "-h") {
      std::printf(
          "uso: sandbox-server [--port N] [--data PASTA] [--token-ttl SEGUNDOS] [--repositorio PASTA] [--catalogue N] "
          "[--sample PASTA] [--demo-cobrancas] [--demo-atraso-ms N] [--maquininha-ativa ID]\n");
      return 0;
    } else {
      std::fprintf(stderr, "sandbox-server: opção desconhecida %s\n", a.c_str());
      return 2;
    }
  }
  kv::sandbox::SetDemoCobrancas(demoCobrancas, atrasoDemoMs);
  // A load-test catalogue lives in memory only: writing it out after every change would measure the
  // disk, not the client.
  kv::sandbox::Store store(catalogue >= 0 ? std::string() : data);
  try {
    if (catalogue >= 0) {
      store.SetCatalogue(catalogue);
      store.ResetToSample();
    } else {
      store.Load();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sandbox-server: %s\n", e.what());
    return 1;
  }
  auto server = kv::sandbox::MakeSandbox(store, ttl);
  int bound = server->Bind(port);
  if (bound <= 0) {
    std::fprintf(stderr, "sandbox-server: não foi possível abrir a porta %d\n", port);
    return 1;
  }
  if (!certificado.empty()) {
    std::ifstream in(certificado, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty()) {
      std::fprintf(stderr, "sandbox-server: não foi possível ler o certificado %s\n", certificado.c_str());
      return 1;
    }
    const std::string nome = "CertificadoDigital_1.pfx";
    store.PutFile("certificados", nome, bytes.str());
    for (kv::sandbox::Json row : store.Query("empresa", 0, std::nullopt, {{"emp_idpk", "1"}})) {
      row["emp_certificado"] = "http://127.0.0.1:" + std::to_string(bound) + "/arquivos/certificados/" + nome;
      row["emp_certificado_senha"] = senhaCertificado;
      store.PutRows("empresa", {row});
    }
  }
  if (!maquininhaAtiva.empty()) {
    bool achou = false;
    for (kv::sandbox::Json row : store.Query("financeiro_banco_pos", 0, std::nullopt, {{"fbp_idpk", maquininhaAtiva}})) {
      achou = true;
      if (row.value("fbp_status", 0) == 2) continue;
      row["fbp_status"] = 2;
      store.PutRows("financeiro_banco_pos", {row});
    }
    if (!achou) {
      std::fprintf(stderr, "sandbox-server: a maquininha %s não existe\n", maquininhaAtiva.c_str());
      return 2;
    }
  }
  std::atomic<bool> terminou{false};
  std::thread vigia([&] {
    int sinal = 0;
    if (sigwait(&paradas, &sinal) != 0 || terminou) return;
    // Stop needs the server listening: a signal that came during the start waits for it.
    while (!server->IsRunning() && !terminou) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!terminou) server->Stop();
  });
  std::printf("port %d\n", bound);
  std::fflush(stdout);
  server->Run();
  terminou = true;
  pthread_kill(vigia.native_handle(), SIGTERM);  // wakes the watcher when no signal came
  vigia.join();
  return 0;
}
