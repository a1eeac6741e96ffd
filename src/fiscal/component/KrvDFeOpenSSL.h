// The crypto back-end over OpenSSL 3 (cryOpenSSL): loads the company's A1 certificate from PFX bytes
// (the legacy provider is loaded too, for RC2-40/3DES files) or its A3 certificate by serial number
// from the system's store (the PKCS#11 tokens, KrvDFePKCS11.h), reads its data (serial, fingerprint,
// names, CNPJ from the common name or from the ICP-Brasil other-names, validity, A1 or A3), presents
// the token's PIN, digests and signs with RSA PKCS#1 v1.5, checks digests and signatures, exports an
// A1 certificate as PFX, and lends key and certificate to the HTTPS transport.
// Invariants: an A1 key lives only in this object's memory, an A3 key only on its token (every
// private operation goes to the token); a failed load leaves nothing loaded; a PIN is presented once
// per serial number while the certificate stays loaded, and cleared when it is unloaded; a wrong or
// blocked PIN empties the facade's password, so that it is never presented again; signatures keep the
// key's length; digests compare exactly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/component/KrvDFePKCS11.h"
#include "fiscal/component/KrvDFeSSL.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct stack_st_X509 STACK_OF_X509;
typedef struct evp_md_st EVP_MD;

namespace kv::fiscal {

// The OpenSSL digest of a setting; null for one this build does not offer (RIPEMD-160, MD2, MD4).
const EVP_MD* DgstToEVP(TSSLDgst d);
// Standard Base64 to bytes; blanks and line breaks are skipped; raises on any other stray character.
std::string DecodificarBase64(const std::string& texto);
// Loads OpenSSL's default and legacy providers once per process.
void CarregarProvedoresOpenSSL();

// What the certificate picker shows of each certificate of the store, and what it answers.
struct TOpcaoCertificado {
  std::string NumeroSerie, EmitidoPara, NomeAmigavel, CNPJ;
  TDateTime Validade = 0;
};
struct TEscolhaCertificado {
  std::string NumeroSerie;  // empty: nothing was picked
  std::string Senha;        // the PIN typed with the choice (may be empty)
};
using TSeletorCertificado = std::function<TEscolhaCertificado(
    const std::vector<TOpcaoCertificado>& opcoes, const std::string& titulo, const std::string& texto)>;
// The process's certificate picker (a screen, installed by the program's composition); unset, picking
// is refused with a message.
TSeletorCertificado& SeletorCertificado();
// The serial numbers whose token PIN this process has presented, each followed by ",".
std::string ListaPINsDefinidos();

class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL& ssl);
  ~TDFeOpenSSL() override;
  std::string ClassName() const override { return "TDFeOpenSSL"; }

  void CarregarCertificadoDeDadosPFX() override;
  void CarregarCertificadoDeNumeroSerie() override;
  void LerDadosCertificadoCarregado() override;
  std::string GetCertPFXData() override;
  std::string SelecionarCertificado() override;
  void LerCertificadosStore() override;
  std::string Versao() override;
  using TDFeSSLCryptClass::CalcHash;
  using TDFeSSLCryptClass::ValidarHash;
  std::string CalcHash(std::istream& dados, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash, bool assinado) override;
  void DescarregarCertificado() override;
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64) override;

  // The loaded certificate, its key and the authorities that came with it (owned here).
  X509* Certificado() const { return FpCert; }
  EVP_PKEY* ChavePrivada() const { return FpKey; }
  int QuantidadeCadeia() const;
  X509* Cadeia(int i) const;
  // The key is kept by a token (loaded from the store).
  bool ChaveNoToken() const { return FpToken != nullptr; }

 private:
  void Liberar();
  std::unique_ptr<TCertificadoToken> FpToken;  // where the A3 key lives
  std::string FpPFXData;                       // cached PFX bytes of the loaded certificate
  X509* FpCert = nullptr;
  EVP_PKEY* FpKey = nullptr;
  void* FpCadeia = nullptr;  // STACK_OF(X509)*
};

// Certificate routines over one certificate.
std::string GetSerialNumber(X509* cert);
std::string GetHashSHA1(X509* cert);
std::string GetSubjectName(X509* cert);
std::string GetIssuerName(X509* cert);
TDateTime GetNotBefore(X509* cert);
TDateTime GetNotAfter(X509* cert);
std::string GetCNPJFromExtensions(X509* cert);
std::string GetCertDERBase64(X509* cert);
// The certificate, its key and its chain as PKCS#12 bytes under the password. Raises
// EKrvDFeExceptionNoPrivateKey when the key cannot leave its token.
std::string ExportCertStoreToPFXData(X509* cert, EVP_PKEY* chave, STACK_OF_X509* cadeia, const std::string& senha);

}  // namespace kv::fiscal
