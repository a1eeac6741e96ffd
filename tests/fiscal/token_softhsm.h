// A real PKCS#11 token for the store's tests: a SoftHSM2 token with a configuration and token folder
// of its own in a temporary folder (SOFTHSM2_CONF points at them before any module is loaded in this
// process), initialised with softhsm2-util, holding key pairs and certificates written as a shop's
// token holds them; the folder is removed when the object goes. Objects are written by child
// processes, so that this process loads the modules only once the token is complete (a module reads
// its tokens when it is initialised).
#pragma once

#include <dlfcn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "componente_fixture.h"

namespace kv::fiscal::teste {

class TokenSoftHsm {
 public:
  static constexpr const char* kRotulo = "KORVESSA TESTE";
  static constexpr const char* kPin = "4321";
  static constexpr const char* kPinSO = "87654321";

  TokenSoftHsm() {
    char modelo[] = "/tmp/kv-softhsm-XXXXXX";
    if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
    pasta_ = modelo;
    std::filesystem::create_directories(pasta_ + "/tokens");
    GravarTexto(pasta_ + "/softhsm2.conf",
                "directories.tokendir = " + pasta_ + "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    setenv("SOFTHSM2_CONF", (pasta_ + "/softhsm2.conf").c_str(), 1);
    Comando("softhsm2-util --init-token --free --label '" + std::string(kRotulo) + "' --so-pin " + kPinSO +
            " --pin " + kPin);
  }
  ~TokenSoftHsm() {
    std::error_code ec;
    std::filesystem::remove_all(pasta_, ec);
  }
  TokenSoftHsm(const TokenSoftHsm&) = delete;
  TokenSoftHsm& operator=(const TokenSoftHsm&) = delete;

  // The key (PKCS#8 PEM) as a key pair with the given id.
  void ImportarChave(const std::string& chavePem, const std::string& idHexa, const std::string& rotulo) {
    Comando("softhsm2-util --import " + chavePem + " --token '" + kRotulo + "' --label " + rotulo + " --id " +
            idHexa + " --pin " + kPin);
  }

  // The certificate (PEM) as a token object with the given id.
  void GravarCertificado(const std::string& certPem, const std::string& idHexa, const std::string& rotulo) {
    std::string der, sujeito;
    {
      FILE* f = std::fopen(certPem.c_str(), "r");
      if (!f) throw std::runtime_error("certificado " + certPem);
      X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
      std::fclose(f);
      if (!x) throw std::runtime_error("certificado " + certPem);
      unsigned char* p = nullptr;
      int n = i2d_X509(x, &p);
      der.assign(reinterpret_cast<char*>(p), static_cast<size_t>(n));
      OPENSSL_free(p);
      p = nullptr;
      n = i2d_X509_NAME(X509_get_subject_name(x), &p);
      sujeito.assign(reinterpret_cast<char*>(p), static_cast<size_t>(n));
      OPENSSL_free(p);
      X509_free(x);
    }
    std::string id;
    for (size_t i = 0; i + 1 < idHexa.size(); i += 2) id += static_cast<char>(std::stoi(idHexa.substr(i, 2), nullptr, 16));
    const pid_t pid = fork();
    if (pid == 0) _exit(EscreverCertificado(der, sujeito, id, rotulo));
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
      throw std::runtime_error("gravação do certificado no token falhou: " + std::to_string(WEXITSTATUS(st)));
  }

 private:
  static void Comando(const std::string& c) {
    const auto r = Rodar(c);
    if (r.status != 0) throw std::runtime_error(c + ": " + r.texto);
  }

  // The module the system's configuration names for SoftHSM2.
  static std::string Modulo() {
    std::ifstream in("/usr/share/p11-kit/modules/softhsm2.module");
    std::string l;
    while (std::getline(in, l))
      if (l.rfind("module:", 0) == 0) return Trim(l.substr(7));
    return "libsofthsm2.so";
  }

  // In the child: writes the certificate object; the exit code says how far it went.
  int EscreverCertificado(const std::string& der, const std::string& sujeito, const std::string& id,
                          const std::string& rotulo) {
    void* h = dlopen(Modulo().c_str(), RTLD_NOW);
    if (!h) return 10;
    auto obter = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR f = nullptr;
    if (!obter || obter(&f) != CKR_OK || f->C_Initialize(nullptr) != CKR_OK) return 11;
    CK_SLOT_ID vagas[8];
    CK_ULONG n = 8;
    if (f->C_GetSlotList(CK_TRUE, vagas, &n) != CKR_OK) return 12;
    for (CK_ULONG i = 0; i < n; ++i) {
      CK_TOKEN_INFO ti{};
      if (f->C_GetTokenInfo(vagas[i], &ti) != CKR_OK) continue;
      std::string rot(reinterpret_cast<char*>(ti.label), sizeof ti.label);
      if (Trim(rot) != kRotulo) continue;
      CK_SESSION_HANDLE s = 0;
      if (f->C_OpenSession(vagas[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s) != CKR_OK) return 13;
      std::string pin = kPin;
      if (f->C_Login(s, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size()) != CKR_OK) return 14;
      CK_OBJECT_CLASS classe = CKO_CERTIFICATE;
      CK_CERTIFICATE_TYPE tipo = CKC_X_509;
      CK_BBOOL sim = CK_TRUE, nao = CK_FALSE;
      std::string v = der, su = sujeito, i2 = id, r = rotulo;
      CK_ATTRIBUTE m[] = {{CKA_CLASS, &classe, sizeof classe},
                          {CKA_CERTIFICATE_TYPE, &tipo, sizeof tipo},
                          {CKA_TOKEN, &sim, sizeof sim},
                          {CKA_PRIVATE, &nao, sizeof nao},
                          {CKA_VALUE, v.data(), v.size()},
                          {CKA_SUBJECT, su.data(), su.size()},
                          {CKA_ID, i2.data(), i2.size()},
                          {CKA_LABEL, r.data(), r.size()}};
      CK_OBJECT_HANDLE o = 0;
      if (f->C_CreateObject(s, m, sizeof m / sizeof m[0], &o) != CKR_OK) return 15;
      f->C_Logout(s);
      f->C_CloseSession(s);
      f->C_Finalize(nullptr);
      return 0;
    }
    return 16;
  }

  std::string pasta_;
};

}  // namespace kv::fiscal::teste
