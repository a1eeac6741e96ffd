// scale-dev: the fake checkout scale on a pseudo-terminal, and a reader of a real or fake scale.
//   scale-dev fake --modelo N [--peso 1,234] [--estado estavel|instavel|negativo|sobrecarga|erro|mudo]
//                  [--link CAMINHO]
//       prints the terminal's path, then takes commands on standard input ("peso 1,5",
//       "estado instavel", "sair"); without standard input it runs until stopped.
//   scale-dev ler --modelo N --porta P [--timeout MS] [--posini N --posfim N]
//       one weighing: prints the weight (or 0) and the code, exit 0 for a weight.
//   scale-dev loadfile FORMAT (--db FILE | --fixture FILE.json) --out DIR [--empresa ID]
//                      [--setor-geral N | --setor-categoria]
//       writes the label-scale load files of a format.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "balanca_falsa.h"
#include "comando_loadfile.h"
#include "scales/krv_bal.h"

namespace {

std::atomic<bool> g_parar{false};

double LerNumero(std::string s) {
  for (char& c : s)
    if (c == ',') c = '.';
  return std::stod(s);
}

int Uso() {
  std::cerr << "uso: scale-dev fake --modelo N [--peso 1,234] [--estado estavel|instavel|negativo|sobrecarga|erro|mudo]"
               " [--link CAMINHO]\n"
               "     scale-dev ler --modelo N --porta P [--timeout MS] [--posini N --posfim N]\n"
               "     scale-dev loadfile FORMATO (--db ARQ | --fixture ARQ.json) --out PASTA [--empresa ID]\n"
               "                        [--setor-geral N | --setor-categoria]\n";
  return 2;
}

int Fake(std::map<std::string, std::string>& a) {
  using kv::scaledev::TBalancaFalsa;
  const int modelo = std::stoi(a["--modelo"]);
  const double peso = a.count("--peso") ? LerNumero(a["--peso"]) : 1.235;
  auto estado = kv::scaledev::EstadoDoNome(a.count("--estado") ? a["--estado"] : "estavel");
  if (!estado) return Uso();
  TBalancaFalsa b(modelo, peso, *estado);
  if (a.count("--link")) {
    unlink(a["--link"].c_str());
    if (symlink(b.Caminho().c_str(), a["--link"].c_str()) != 0) {
      std::cerr << "não foi possível criar " << a["--link"] << "\n";
      return 1;
    }
  }
  std::cout << b.Caminho() << std::endl;
  std::signal(SIGTERM, [](int) { g_parar = true; });
  std::signal(SIGINT, [](int) { g_parar = true; });
  std::string linha;
  while (!g_parar && std::getline(std::cin, linha)) {
    const auto sp = linha.find(' ');
    const std::string cmd = linha.substr(0, sp), arg = sp == std::string::npos ? "" : linha.substr(sp + 1);
    if (cmd == "sair") break;
    if (cmd == "peso") {
      b.DefinirPeso(LerNumero(arg));
      std::cout << "ok" << std::endl;
    } else if (cmd == "estado") {
      auto e = kv::scaledev::EstadoDoNome(arg);
      std::cout << (e && b.DefinirEstado(*e) ? "ok" : "estado não suportado pelo modelo") << std::endl;
    } else if (!cmd.empty()) {
      std::cout << "comando desconhecido" << std::endl;
    }
  }
  // Without standard input (a demo in the background) it runs until stopped.
  while (!g_parar && std::cin.eof()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (a.count("--link")) unlink(a["--link"].c_str());
  return 0;
}

int Ler(std::map<std::string, std::string>& a) {
  kv::scales::TKrvBAL bal;
  bal.SetModeloValor(std::stoi(a["--modelo"]));
  bal.SetPorta(a["--porta"]);
  if (a.count("--posini")) bal.SetPosIni(std::stoi(a["--posini"]));
  if (a.count("--posfim")) bal.SetPosFim(std::stoi(a["--posfim"]));
  const int timeout = a.count("--timeout") ? std::stoi(a["--timeout"]) : 3000;
  try {
    const double r = bal.LePeso(timeout);
    std::printf("peso %.3f codigo %d\n", r > 0 ? r : 0.0, r > 0 ? 0 : static_cast<int>(r));
    return r > 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "Não foi possível ler o peso: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Uso();
  if (std::strcmp(argv[1], "loadfile") == 0) return kv::scaledev::ComandoLoadfile(argc, argv);
  std::map<std::string, std::string> a;
  for (int i = 2; i < argc; ++i) {
    std::string k = argv[i];
    if (k.rfind("--", 0) != 0) return Uso();
    a[k] = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0 ? argv[++i] : "";
  }
  if (!a.count("--modelo")) return Uso();
  try {
    if (std::strcmp(argv[1], "fake") == 0) return Fake(a);
    if (std::strcmp(argv[1], "ler") == 0 && a.count("--porta")) return Ler(a);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return Uso();
}
