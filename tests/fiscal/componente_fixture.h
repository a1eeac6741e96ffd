// What the fiscal component's tests share: the test certificates (scripts/make-test-certs.sh), a
// component configured as the NFC-e module configures it, the independent xmlsec1 verifier, and a
// fake-sefaz process on a free loopback port.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fiscal/component/KrvNFe.h"
#include "nfe_fixtures.h"
#include "support/test_env.h"

namespace kv::fiscal::teste {

inline std::string Certs(const std::string& arquivo = "") {
  return std::string(KV_BINARY_DIR) + "/test-certs" + (arquivo.empty() ? "" : "/" + arquivo);
}
inline constexpr const char* kSenha = "senha123";
inline constexpr const char* kCSC = "0123456789ABCDEF0123456789ABCDEF0123";

inline std::string LerBinario(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void GravarTexto(const std::string& caminho, const std::string& texto) {
  std::ofstream out(caminho, std::ios::binary);
  out << texto;
}

// The component as the NFC-e module sets it up: OpenSSL back-ends, the company's PFX and password,
// São Paulo homologation, its CSC, files below a fresh folder, the installed schemas.
inline std::unique_ptr<TKrvNFe> ComponenteNFCe(const std::string& pfx = "empresa.pfx") {
  auto c = std::make_unique<TKrvNFe>();
  auto& cfg = c->Configuracoes();
  cfg.Geral().SetSSLLib(libOpenSSL);
  cfg.Geral().SetModeloDF(moNFCe);
  cfg.Geral().SetIdCSC("1");
  cfg.Geral().SetCSC(kCSC);
  cfg.WebServices().SetUF("SP");
  cfg.WebServices().Ambiente = taHomologacao;
  cfg.WebServices().TimeZoneConf = FusoFixo();
  cfg.Certificados().SetArquivoPFX(Certs(pfx));
  cfg.Certificados().SetSenha(kSenha);
  const std::string pasta = kv::test::NewTempDir("nfe");
  cfg.Arquivos().SetPathSalvar(pasta);
  cfg.Arquivos().SetPathSchemas(Schemas());
  cfg.Arquivos().SetIniServicos(pasta + "/sem-arquivo.ini");
  return c;
}

struct SaidaComando {
  std::string texto;
  int status;
};

inline SaidaComando Rodar(const std::string& comando) {
  FILE* p = popen((comando + " 2>&1").c_str(), "r");
  std::string out;
  std::array<char, 512> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int st = p ? pclose(p) : -1;
  return {out, WEXITSTATUS(st)};
}

// xmlsec1's verdict on a signed note or event, trusting only the test authority.
inline bool VerificaComXmlsec1(const std::string& xml, const std::string& idAttr = "infNFe") {
  const std::string arq = kv::test::NewTempDir("xmlsec") + "/doc.xml";
  GravarTexto(arq, xml);
  const auto r = Rodar("xmlsec1 --verify --trusted-pem " + Certs("ca.pem") + " --id-attr:Id " + idAttr + " " + arq);
  return r.status == 0;
}

// A fake-sefaz process, stopped (by its process id) when the object goes.
class FakeSefazProcesso {
 public:
  explicit FakeSefazProcesso(const std::string& extra = "") {
    Schemas();
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<std::string> args = {std::string(KV_BINARY_DIR) + "/bin/fake-sefaz", "--port", "0",
                                        "--schemas", Schemas(), "--certs", Certs()};
      size_t p = 0;
      while (!extra.empty() && p < extra.size()) {
        const size_t sp = extra.find(' ', p);
        args.push_back(extra.substr(p, sp == std::string::npos ? std::string::npos : sp - p));
        if (sp == std::string::npos) break;
        p = sp + 1;
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char linha[128] = {0};
    if (!out || !fgets(linha, sizeof linha, out) || std::sscanf(linha, "port %d", &porta_) != 1 ||
        !fgets(linha, sizeof linha, out) || std::sscanf(linha, "control %d", &controle_) != 1) {
      if (out) fclose(out);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      throw std::runtime_error("fake-sefaz did not start");
    }
    fclose(out);
  }
  ~FakeSefazProcesso() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 40; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      usleep(50000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int Porta() const { return porta_; }
  std::string Url(const std::string& caminho) const {
    return "https://127.0.0.1:" + std::to_string(porta_) + caminho;
  }
  std::string Controle(const std::string& metodo, const std::string& caminho, const std::string& corpo = "") const {
    httplib::Client c("127.0.0.1", controle_);
    c.set_read_timeout(10, 0);
    httplib::Result r = metodo == "GET"      ? c.Get(caminho.c_str())
                        : metodo == "DELETE" ? c.Delete(caminho.c_str())
                                             : c.Post(caminho.c_str(), corpo, "application/json");
    if (!r) throw std::runtime_error("fake-sefaz control request failed: " + caminho);
    return r->body;
  }
  void Script(const std::string& json) const { Controle("POST", "/_control/scripts", json); }
  // How many requests of a service ("autorizacao", "consulta", "evento", ...) the log holds.
  int Requisicoes(const std::string& servico) const {
    std::string log = Controle("GET", "/_control/log");
    log.erase(std::remove(log.begin(), log.end(), ' '), log.end());
    const std::string alvo = "\"servico\":\"" + servico + "\"";
    int n = 0;
    for (size_t p = log.find(alvo); p != std::string::npos; p = log.find(alvo, p + 1)) ++n;
    return n;
  }
  // Points the component at this server through an endpoint file of its own.
  void Apontar(TKrvNFe& c) const {
    const std::string ini = kv::test::NewTempDir("ini") + "/ZAZaZOzAvodozav.ini";
    GravarTexto(ini, Controle("GET", "/_control/ini"));
    c.Configuracoes().Arquivos().SetIniServicos(ini);
  }

 private:
  pid_t pid_ = -1;
  int porta_ = 0, controle_ = 0;
};

}  // namespace kv::fiscal::teste
