// The crypto back-end over OpenSSL 3 (cryOpenSSL): loads the company's A1 certificate from PFX bytes
// (the legacy provider is loaded too, for RC2-40/3DES files), reads its data (serial, fingerprint,
// names, CNPJ from the common name or from the ICP-Brasil other-names, validity), digests and signs
// with RSA PKCS#1 v1.5, checks digests and signatures, and lends key and certificate to the HTTPS
// transport.
// Invariants: the key lives only in this object's memory; a failed load leaves nothing loaded;
// signatures keep the key's length; digests compare exactly.
#pragma once

#include <string>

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

class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL& ssl);
  ~TDFeOpenSSL() override;
  std::string ClassName() const override { return "TDFeOpenSSL"; }

  void CarregarCertificadoDeDadosPFX() override;
  void LerDadosCertificadoCarregado() override;
  std::string Versao() override;
  std::string CalcHash(const std::string& dados, TSSLDgst digest, bool assina) override;
  bool ValidarHash(const std::string& dados, TSSLDgst digest, const std::string& hash, bool assinado) override;
  void DescarregarCertificado() override;
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64) override;

  // The loaded certificate, its key and the authorities that came with it (owned here).
  X509* Certificado() const { return FpCert; }
  EVP_PKEY* ChavePrivada() const { return FpKey; }
  int QuantidadeCadeia() const;
  X509* Cadeia(int i) const;

 private:
  void Liberar();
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

}  // namespace kv::fiscal
