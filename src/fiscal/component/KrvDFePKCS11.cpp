#include "fiscal/component/KrvDFePKCS11.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <p11-kit/p11-kit.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/model/KrvUtil.h"

// The key method below is OpenSSL's RSA_METHOD: the one way OpenSSL 3 still offers to put a key
// whose private half lives elsewhere under every EVP and TLS operation.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace kv::fiscal {

namespace p11 {

thread_local std::string tlUltimoErroToken;

std::string Hexa8(unsigned long codigo) {
  char b[16];
  std::snprintf(b, sizeof b, "%08lX", codigo & 0xFFFFFFFFul);
  return b;
}

// A fixed-width PKCS#11 text (blank padded) as a string.
std::string TextoFixo(const unsigned char* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

bool SessaoPerdida(CK_RV rv) {
  return rv == CKR_SESSION_HANDLE_INVALID || rv == CKR_SESSION_CLOSED || rv == CKR_DEVICE_REMOVED ||
         rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_DEVICE_ERROR;
}

std::string MensagemPINNecessario() {
  return "O token do certificado pede o PIN: informe a senha (PIN) do certificado.";
}

}  // namespace p11

std::string MensagemPIN(unsigned long codigo, bool reportarTudo) {
  switch (codigo) {
    case kCKR_OK:
    case kCKR_USER_ALREADY_LOGGED_IN:
    case kCKR_USER_NOT_LOGGED_IN:
      return "";
    case kCKR_PIN_INCORRECT:
    case kCKR_PIN_INVALID:
    case kCKR_PIN_LEN_RANGE:
      return "O cartão não pode ser acessado porque o PIN errado foi apresentado.";
    case kCKR_PIN_LOCKED:
      return "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido";
    default:
      return reportarTudo ? "Falha ao Definir PIN do Certificado. Erro: " + p11::Hexa8(codigo) : "";
  }
}

std::string MsgErroGetCryptProvider(unsigned long codigo) {
  switch (codigo) {
    case kCKR_SLOT_ID_INVALID:
    case kCKR_TOKEN_NOT_RECOGNIZED:
      return "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado";
    case kCKR_KEY_HANDLE_INVALID:
    case kCKR_OBJECT_HANDLE_INVALID:
      return "O recipiente da chave não pôde ser aberto";
    case kCKR_KEY_SIZE_RANGE:
    case kCKR_KEY_TYPE_INCONSISTENT:
      return "Estrutura de Chave obtida no Provedor de Criptografia está corrompida";
    default:
      return "Falha em obter Provedor de Criptografia do Certificado. Erro: " + p11::Hexa8(codigo);
  }
}

struct TArmazemPKCS11::TEstado {
  std::recursive_mutex trava;
  bool aberto = false;
  CK_FUNCTION_LIST** modulos = nullptr;
  std::vector<CK_FUNCTION_LIST*> lista;
  std::map<std::pair<size_t, CK_SLOT_ID>, CK_SESSION_HANDLE> sessoes;

  // The open session of a token, opened on first use. False with `rv` when it cannot be opened.
  bool Sessao(size_t modulo, CK_SLOT_ID slot, CK_SESSION_HANDLE& s, CK_RV& rv) {
    rv = CKR_OK;
    if (modulo >= lista.size()) {
      rv = CKR_SLOT_ID_INVALID;
      return false;
    }
    auto it = sessoes.find({modulo, slot});
    if (it != sessoes.end()) {
      s = it->second;
      return true;
    }
    rv = lista[modulo]->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s);
    if (rv != CKR_OK) return false;
    sessoes[{modulo, slot}] = s;
    return true;
  }

  void Esquecer(size_t modulo, CK_SLOT_ID slot) {
    auto it = sessoes.find({modulo, slot});
    if (it == sessoes.end()) return;
    lista[modulo]->C_CloseSession(it->second);
    sessoes.erase(it);
  }

  static std::vector<CK_OBJECT_HANDLE> Buscar(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_ATTRIBUTE* modelo,
                                              CK_ULONG n, CK_RV& rv) {
    std::vector<CK_OBJECT_HANDLE> r;
    rv = f->C_FindObjectsInit(s, modelo, n);
    if (rv != CKR_OK) return r;
    CK_OBJECT_HANDLE h[32];
    CK_ULONG achados = 0;
    while ((rv = f->C_FindObjects(s, h, 32, &achados)) == CKR_OK && achados > 0) r.insert(r.end(), h, h + achados);
    f->C_FindObjectsFinal(s);
    return r;
  }

  static std::string Atributo(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE t) {
    CK_ATTRIBUTE a{t, nullptr, 0};
    if (f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION) return "";
    std::string v(a.ulValueLen, '\0');
    a.pValue = v.data();
    if (f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK) return "";
    v.resize(a.ulValueLen);
    return v;
  }

  // The ids of the token's key objects (private or public) visible in the session.
  static std::set<std::string> IdsDeChaves(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_RV& rv) {
    std::set<std::string> ids;
    for (CK_OBJECT_CLASS classe : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
      CK_ATTRIBUTE m[] = {{CKA_CLASS, &classe, sizeof classe}};
      for (CK_OBJECT_HANDLE o : Buscar(f, s, m, 1, rv)) {
        const std::string id = Atributo(f, s, o, CKA_ID);
        if (!id.empty()) ids.insert(id);
      }
      if (rv != CKR_OK) return ids;
    }
    return ids;
  }

  // The certificates of one token that have a key there.
  std::vector<TCertificadoToken> CertificadosDoToken(size_t modulo, CK_SLOT_ID slot, CK_RV& rv) {
    std::vector<TCertificadoToken> r;
    CK_FUNCTION_LIST* f = lista[modulo];
    CK_TOKEN_INFO ti{};
    rv = f->C_GetTokenInfo(slot, &ti);
    if (rv != CKR_OK || !(ti.flags & CKF_TOKEN_INITIALIZED)) return r;
    CK_SESSION_HANDLE s = 0;
    if (!Sessao(modulo, slot, s, rv)) return r;
    const std::set<std::string> ids = IdsDeChaves(f, s, rv);
    if (rv != CKR_OK) return r;
    // Keys hidden until the PIN is given: the token's own end-entity certificates are its holder's.
    const bool escondidas = ids.empty() && (ti.flags & CKF_LOGIN_REQUIRED);
    if (ids.empty() && !escondidas) return r;
    CK_OBJECT_CLASS classe = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE tipo = CKC_X_509;
    CK_ATTRIBUTE m[] = {{CKA_CLASS, &classe, sizeof classe}, {CKA_CERTIFICATE_TYPE, &tipo, sizeof tipo}};
    for (CK_OBJECT_HANDLE o : Buscar(f, s, m, 2, rv)) {
      TCertificadoToken c;
      c.IdChave = Atributo(f, s, o, CKA_ID);
      if (c.IdChave.empty()) continue;
      if (!escondidas && !ids.count(c.IdChave)) continue;
      c.DER = Atributo(f, s, o, CKA_VALUE);
      const auto* p = reinterpret_cast<const unsigned char*>(c.DER.data());
      X509* x = d2i_X509(nullptr, &p, static_cast<long>(c.DER.size()));
      if (!x) continue;
      const bool autoridade = X509_check_ca(x) != 0;
      c.NumeroSerie = GetSerialNumber(x);
      X509_free(x);
      if (escondidas && autoridade) continue;
      c.Rotulo = Atributo(f, s, o, CKA_LABEL);
      c.RotuloToken = p11::TextoFixo(ti.label, sizeof ti.label);
      c.Modulo = modulo;
      c.Slot = slot;
      r.push_back(std::move(c));
    }
    return r;
  }
};

TArmazemPKCS11& TArmazemPKCS11::Instancia() {
  // Kept for the whole run: the modules stay initialised until the process ends (an abandoned send
  // may still be signing while the program closes).
  static TArmazemPKCS11* a = new TArmazemPKCS11();
  return *a;
}

TArmazemPKCS11::~TArmazemPKCS11() = default;

TArmazemPKCS11::TEstado& TArmazemPKCS11::Estado() {
  static std::once_flag uma;
  std::call_once(uma, [this] {
    auto* e = new TEstado();
    e->modulos = p11_kit_modules_load_and_initialize(0);
    if (e->modulos) {
      e->aberto = true;
      for (CK_FUNCTION_LIST** m = e->modulos; *m; ++m) e->lista.push_back(*m);
    }
    FEstado = e;
  });
  return *FEstado;
}

bool TArmazemPKCS11::Aberto() { return Estado().aberto; }

std::vector<TCertificadoToken> TArmazemPKCS11::Certificados() {
  TEstado& e = Estado();
  std::lock_guard<std::recursive_mutex> g(e.trava);
  std::vector<TCertificadoToken> r;
  for (size_t i = 0; i < e.lista.size(); ++i) {
    CK_ULONG n = 0;
    if (e.lista[i]->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n == 0) continue;
    std::vector<CK_SLOT_ID> vagas(n);
    if (e.lista[i]->C_GetSlotList(CK_TRUE, vagas.data(), &n) != CKR_OK) continue;
    vagas.resize(n);
    for (CK_SLOT_ID slot : vagas) {
      CK_RV rv = CKR_OK;
      auto doToken = e.CertificadosDoToken(i, slot, rv);
      if (p11::SessaoPerdida(rv)) {
        // A token taken out and put back: a new session.
        e.Esquecer(i, slot);
        doToken = e.CertificadosDoToken(i, slot, rv);
      }
      r.insert(r.end(), doToken.begin(), doToken.end());
    }
  }
  return r;
}

namespace {

// The serial without the zero bytes in front: a serial stored without the leading 00 its encoding
// carries (as the settings of earlier versions hold it) still finds its certificate.
std::string SemZerosAEsquerda(const std::string& serie) {
  size_t i = 0;
  while (i + 2 < serie.size() && serie.compare(i, 2, "00") == 0) i += 2;
  return serie.substr(i);
}

}  // namespace

bool TArmazemPKCS11::Localizar(const std::string& numeroSerie, TCertificadoToken& certificado) {
  const std::string procurada = SemZerosAEsquerda(numeroSerie);
  for (auto& c : Certificados()) {
    if (SemZerosAEsquerda(c.NumeroSerie) == procurada) {
      certificado = std::move(c);
      return true;
    }
  }
  return false;
}

unsigned long TArmazemPKCS11::DefinirPIN(const TCertificadoToken& c, const std::string& pin) {
  TEstado& e = Estado();
  std::lock_guard<std::recursive_mutex> g(e.trava);
  CK_SESSION_HANDLE s = 0;
  CK_RV rv = CKR_OK;
  if (!e.Sessao(c.Modulo, c.Slot, s, rv)) return rv;
  CK_FUNCTION_LIST* f = e.lista[c.Modulo];
  if (pin.empty()) {
    rv = f->C_Logout(s);
  } else {
    ++FPINsApresentados;
    std::string p = pin;
    rv = f->C_Login(s, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(p.data()), p.size());
  }
  if (p11::SessaoPerdida(rv)) e.Esquecer(c.Modulo, c.Slot);
  return rv;
}

std::string TArmazemPKCS11::AssinarRSA(const TCertificadoToken& c, bool bruto, const std::string& entrada) {
  TEstado& e = Estado();
  std::lock_guard<std::recursive_mutex> g(e.trava);
  CK_SESSION_HANDLE s = 0;
  CK_RV rv = CKR_OK;
  auto falha = [&](const std::string& texto) -> EKrvDFeException {
    if (p11::SessaoPerdida(rv)) {
      e.Esquecer(c.Modulo, c.Slot);
      return EKrvDFeException("O token do certificado foi removido ou não responde. Erro: " + p11::Hexa8(rv));
    }
    if (rv == CKR_USER_NOT_LOGGED_IN) return EKrvDFeException(p11::MensagemPINNecessario());
    return EKrvDFeException(texto + p11::Hexa8(rv));
  };
  // Acquiring the key: any refusal is told as a failed provider or key acquisition, except two that
  // PKCS#11 tokens raise and the system's key store does not. A session that is not logged in has no
  // system PIN prompt behind it (the store asks for the PIN itself; a PKCS#11 module never does), so the
  // generic text would leave the operator with no way out: he is told to type the certificate's PIN.
  // A lost session (token removed or reset) is forgotten here so the next signature opens a new one,
  // and the operator is told the token is gone; under the generic text he would keep retrying a dead
  // session.
  auto falhaAquisicao = [&]() -> EKrvDFeException {
    EKrvDFeException x = falha("");
    if (p11::SessaoPerdida(rv) || rv == CKR_USER_NOT_LOGGED_IN) return x;
    return EKrvDFeException(MsgErroGetCryptProvider(rv));
  };
  if (!e.Sessao(c.Modulo, c.Slot, s, rv)) throw falhaAquisicao();
  CK_FUNCTION_LIST* f = e.lista[c.Modulo];
  CK_OBJECT_CLASS classe = CKO_PRIVATE_KEY;
  std::string id = c.IdChave;
  CK_ATTRIBUTE m[] = {{CKA_CLASS, &classe, sizeof classe}, {CKA_ID, id.data(), id.size()}};
  const auto chaves = TEstado::Buscar(f, s, m, 2, rv);
  if (rv != CKR_OK) throw falhaAquisicao();
  if (chaves.empty()) {
    CK_SESSION_INFO si{};
    if (f->C_GetSessionInfo(s, &si) == CKR_OK && si.state == CKS_RO_PUBLIC_SESSION)
      throw EKrvDFeException(p11::MensagemPINNecessario());
    throw EKrvDFeException(MsgErroGetCryptProvider(kCKR_KEY_HANDLE_INVALID));
  }
  CK_MECHANISM mec{bruto ? CKM_RSA_X_509 : CKM_RSA_PKCS, nullptr, 0};
  rv = f->C_SignInit(s, &mec, chaves.front());
  if (rv != CKR_OK) throw falha("Falha ao assinar com a chave do token. Erro: ");
  std::string dados = entrada;
  std::string assinatura(1024, '\0');
  CK_ULONG n = assinatura.size();
  rv = f->C_Sign(s, reinterpret_cast<CK_BYTE*>(dados.data()), dados.size(),
                 reinterpret_cast<CK_BYTE*>(assinatura.data()), &n);
  if (rv != CKR_OK) throw falha("Falha ao assinar com a chave do token. Erro: ");
  assinatura.resize(n);
  return assinatura;
}

// ============================================================================ OpenSSL key method

namespace p11 {

int IndiceChave() {
  static const int i = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return i;
}

int AoAssinarComToken(int tam, const unsigned char* de, unsigned char* para, RSA* rsa, int preenchimento) {
  auto* c = static_cast<TCertificadoToken*>(RSA_get_ex_data(rsa, IndiceChave()));
  if (!c || (preenchimento != RSA_PKCS1_PADDING && preenchimento != RSA_NO_PADDING)) return -1;
  try {
    const std::string a = TArmazemPKCS11::Instancia().AssinarRSA(
        *c, preenchimento == RSA_NO_PADDING, std::string(reinterpret_cast<const char*>(de), static_cast<size_t>(tam)));
    const size_t n = static_cast<size_t>(RSA_size(rsa));
    if (a.size() > n) return -1;
    std::memset(para, 0, n - a.size());
    std::memcpy(para + (n - a.size()), a.data(), a.size());
    return static_cast<int>(n);
  } catch (const std::exception& e) {
    tlUltimoErroToken = e.what();
    return -1;
  }
}

int AoDecifrarComToken(int, const unsigned char*, unsigned char*, RSA*, int) { return -1; }

int AoLiberarChaveToken(RSA* rsa) {
  delete static_cast<TCertificadoToken*>(RSA_get_ex_data(rsa, IndiceChave()));
  RSA_set_ex_data(rsa, IndiceChave(), nullptr);
  auto padrao = RSA_meth_get_finish(RSA_PKCS1_OpenSSL());
  return padrao ? padrao(rsa) : 1;
}

const RSA_METHOD* MetodoToken() {
  static RSA_METHOD* m = [] {
    RSA_METHOD* r = RSA_meth_dup(RSA_PKCS1_OpenSSL());
    RSA_meth_set1_name(r, "Korvessa PKCS#11");
    RSA_meth_set_priv_enc(r, AoAssinarComToken);
    RSA_meth_set_priv_dec(r, AoDecifrarComToken);
    RSA_meth_set_finish(r, AoLiberarChaveToken);
    return r;
  }();
  return m;
}

}  // namespace p11

EVP_PKEY* TArmazemPKCS11::NovaChave(const TCertificadoToken& certificado, X509* cert) {
  EVP_PKEY* pub = cert ? X509_get0_pubkey(cert) : nullptr;
  if (!pub || EVP_PKEY_get_base_id(pub) != EVP_PKEY_RSA) return nullptr;
  const RSA* publica = EVP_PKEY_get0_RSA(pub);
  if (!publica) return nullptr;
  RSA* rsa = RSA_new();
  RSA_set_method(rsa, p11::MetodoToken());
  RSA_set0_key(rsa, BN_dup(RSA_get0_n(publica)), BN_dup(RSA_get0_e(publica)), nullptr);
  RSA_set_flags(rsa, RSA_FLAG_EXT_PKEY);
  RSA_set_ex_data(rsa, p11::IndiceChave(), new TCertificadoToken(certificado));
  EVP_PKEY* k = EVP_PKEY_new();
  EVP_PKEY_assign_RSA(k, rsa);
  return k;
}

bool TArmazemPKCS11::ChaveDoToken(EVP_PKEY* chave) {
  if (!chave || EVP_PKEY_get_base_id(chave) != EVP_PKEY_RSA) return false;
  const RSA* r = EVP_PKEY_get0_RSA(chave);
  return r && RSA_get_method(r) == p11::MetodoToken();
}

std::string TArmazemPKCS11::TomarUltimoErro() {
  std::string r;
  r.swap(p11::tlUltimoErroToken);
  return r;
}

std::string TArmazemPKCS11::Versao() { return "p11-kit"; }

}  // namespace kv::fiscal
