// fake-sefaz: the tax authority's NF-e 4.00 services over mutual TLS on 127.0.0.1, for tests.
//   fake-sefaz [--port N] [--control-port N] [--certs DIR] [--server-cert NAME] [--schemas DIR]
//              [--csc TOKEN] [--idcsc N] [--print-ini]
// Prints "port N" and "control N" once it listens (0 chooses free ports), with --print-ini then the
// endpoint table pointing at it, ended by a line "; end-ini"; serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fake_sefaz.h"

namespace {
kv::fakesefaz::FakeSefaz* g_servidor = nullptr;
void AoSinal(int) {
  if (g_servidor) std::thread([] { g_servidor->Stop(); }).detach();
}
}  // namespace

int main(int argc, char** argv) {
  kv::fakesefaz::Opcoes op;
  op.pastaCertificados = KV_FAKE_SEFAZ_CERTS;
  op.pastaSchemas = KV_FAKE_SEFAZ_SCHEMAS;
  int porta = 0, portaControle = 0;
  bool imprimirIni = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto proximo = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "fake-sefaz: %s pede um valor\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") porta = std::atoi(proximo().c_str());
    else if (a == "--control-port") portaControle = std::atoi(proximo().c_str());
    else if (a == "--certs") op.pastaCertificados = proximo();
    else if (a == "--server-cert") op.certificadoServidor = proximo();
    else if (a == "--schemas") op.pastaSchemas = proximo();
    else if (a == "--csc") op.csc = proximo();
    else if (a == "--idcsc") op.idCSC = std::atoi(proximo().c_str());
    else if (a == "--print-ini") imprimirIni = true;
    else if (a == "--help" || a == "-h") {
      std::printf("uso: fake-sefaz [--port N] [--control-port N] [--certs PASTA] [--server-cert NOME] "
                  "[--schemas PASTA] [--csc TOKEN] [--idcsc N] [--print-ini]\n");
      return 0;
    } else {
      std::fprintf(stderr, "fake-sefaz: opção desconhecida %s\n", a.c_str());
      return 2;
    }
  }
  try {
    kv::fakesefaz::FakeSefaz servidor(op);
    if (!servidor.Bind(porta, portaControle)) {
      std::fprintf(stderr, "fake-sefaz: não foi possível abrir as portas (certificados em %s?)\n",
                   op.pastaCertificados.c_str());
      return 1;
    }
    g_servidor = &servidor;
    std::signal(SIGINT, AoSinal);
    std::signal(SIGTERM, AoSinal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("port %d\ncontrol %d\n", servidor.Porta(), servidor.PortaControle());
    if (imprimirIni) std::printf("%s; end-ini\n", servidor.Ini().c_str());
    std::fflush(stdout);
    servidor.Run();
    g_servidor = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-sefaz: %s\n", e.what());
    return 1;
  }
  return 0;
}
