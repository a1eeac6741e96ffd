// The security facade of the fiscal component: the one object through which the component reaches
// the company's certificate, XML signatures and HTTPS. It holds the certificate source and password
// and owns three exchangeable back-ends (crypto, HTTP, XML), forwarding every operation to them.
//
// Invariants:
// - exactly one certificate source is set at a time (file, URL with local copy, PFX bytes or store
//   serial); changing a source or the password unloads a loaded certificate;
// - the password is never held in clear; keys live only in memory (or in the 0600 PFX copy);
// - a back-end kind this build does not have is refused with a message and never leaves the facade
//   without an object: the base classes answer every call with their "não suportado" message;
// - sends are serialised by one lock; a timed send waits in milliseconds and stops a late request by
//   an abort flag the transport reads, never by closing its handles from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fiscal/component/KrvDFeExcecoes.h"
#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

enum TSSLLib : uint8_t { libNone, libOpenSSL, libCapicom, libCapicomDelphiSoap, libWinCrypt, libCustom };
enum TSSLCryptLib : uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt, cryCNGCrypt };
enum TSSLHttpLib : uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib : uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLTipoCertificado : uint8_t { tpcDesconhecido, tpcA1, tpcA3 };
enum TSSLHashOutput : uint8_t { outHexa, outBase64, outBinary };
enum TSSLStoreLocation : uint8_t { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum TSSLType : uint8_t { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };

std::string DgstToStr(TSSLDgst d);

// The data of one certificate. Setting the subject or issuer name derives the holder's name and
// CNPJ, or the authority's name.
class TDadosCertificado {
 public:
  std::string ThumbPrint;
  std::string Certificadora;
  std::string CNPJ;
  TDateTime DataVenc = 0;
  std::string NumeroSerie;
  std::string RazaoSocial;
  TSSLTipoCertificado Tipo = tpcDesconhecido;
  std::string DERBase64;
  TDateTime DataInicioValidade = 0;

  const std::string& SubjectName() const { return FSubjectName; }
  const std::string& IssuerName() const { return FIssuerName; }
  void SetSubjectName(const std::string& v);
  void SetIssuerName(const std::string& v);
  void Clear();

 private:
  std::string FSubjectName, FIssuerName;
};

class TListaCertificados {
 public:
  TDadosCertificado& New();
  void Add(const TDadosCertificado& d) { itens_.push_back(d); }
  TDadosCertificado& operator[](size_t i);
  size_t Count() const { return itens_.size(); }
  void Clear() { itens_.clear(); }

 private:
  std::vector<TDadosCertificado> itens_;
};

class TDFeSSL;

// Crypto back-end family: loads the certificate, reads its data, digests and signs.
class TDFeSSLCryptClass {
 public:
  explicit TDFeSSLCryptClass(TDFeSSL& ssl);
  virtual ~TDFeSSLCryptClass() = default;
  virtual std::string ClassName() const { return "TDFeSSLCryptClass"; }

  virtual std::string GetCertPFXData();
  virtual void CarregarCertificadoDeArquivoPFX();
  virtual void CarregarCertificadoDeURLPFX();
  virtual void CarregarCertificadoDeDadosPFX();
  virtual void CarregarCertificadoDeNumeroSerie();
  virtual void LerDadosCertificadoCarregado() {}
  virtual void Clear();
  virtual std::string Versao() { return ""; }
  // Raw digest of the whole stream (read from its start in 32 KB blocks), or with `assina` the raw
  // RSA signature of that digest.
  virtual std::string CalcHash(std::istream& dados, TSSLDgst digest, bool assina);
  virtual bool ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash, bool assinado);
  // The same over bytes in memory.
  std::string CalcHash(const std::string& dados, TSSLDgst digest, bool assina);
  bool ValidarHash(const std::string& dados, TSSLDgst digest, const std::string& hash, bool assinado);
  virtual void DescarregarCertificado();
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  virtual bool CarregarCertificadoPublico(const std::string& dadosX509Base64);

  void CarregarCertificado();
  bool CertificadoLido() const { return FpCertificadoLido; }
  TDadosCertificado& DadosCertificado() { return FpDadosCertificado; }
  TListaCertificados& ListaCertificados() { return FpListaCertificados; }
  std::string CertNumeroSerie();
  TDateTime CertDataVenc();
  std::string CertIssuerName();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  std::string CertCertificadora();
  TSSLTipoCertificado CertTipo();

 protected:
  void GarantirCertificado();
  TDFeSSL& FpDFeSSL;
  TDadosCertificado FpDadosCertificado;
  TListaCertificados FpListaCertificados;
  bool FpCertificadoLido = false;
};

// One header line list ("Name: value").
class THttpHeader {
 public:
  void AddHeader(const std::string& nome, const std::string& valor);
  std::string GetHeaderValue(const std::string& nome) const;
  std::vector<std::string> Linhas;
  std::string Text() const;
  void SetText(const std::string& texto);
};

// HTTP back-end family: one HTTPS request with the certificate as client certificate.
class TDFeSSLHttpClass {
 public:
  explicit TDFeSSLHttpClass(TDFeSSL& ssl) : FpDFeSSL(ssl) { Clear(); }
  virtual ~TDFeSSLHttpClass() = default;
  virtual std::string ClassName() const { return "TDFeSSLHttpClass"; }

  virtual void ConfigurarConexao();
  virtual std::string LastErrorDesc() { return ""; }
  virtual void Execute() { ConfigurarConexao(); }
  // May be called from another thread while Execute runs: asks the running request to stop.
  virtual void Abortar() {}

  void Clear();
  void HTTPMethod(const std::string& metodo, const std::string& url);
  std::string Enviar(const std::string& conteudo, const std::string& url, const std::string& soapAction,
                     const std::string& mimeType, const std::string& authorizationHeader, bool validateReturnCode);

  std::string DataReq, DataResp;
  THttpHeader HeaderReq, HeaderResp;
  std::string URL, Method, MimeType, SoapAction;
  int HTTPResultCode = 0;
  int InternalErrorCode = 0;
  // Added to the time-out of the transfer itself: a timed send's worker gets some, so that the
  // caller's deadline, not the transport, decides the time-out.
  int FolgaTimeOut = 0;

 protected:
  TDFeSSL& FpDFeSSL;
};

// XML back-end family: enveloped signatures, schema validation and signature checks.
class TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& ssl) : FpDFeSSL(ssl) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  virtual std::string ClassName() const { return "TDFeSSLXmlSignClass"; }

  virtual std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& signatureNode,
                              const std::string& selectionNamespaces, const std::string& idSignature,
                              const std::string& idAttr, const std::string& idSignatureValue);
  virtual bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro);
  virtual bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                   const std::string& infElement, const std::string& signatureNode,
                                   const std::string& selectionNamespaces, const std::string& idSignature,
                                   const std::string& idAttr);
  // Where the last failed validation broke the schema: the element path below the signed element
  // (`<det nItem="2"><prod><NCM>`), the element's name and the validator's text; empty when unknown.
  struct TFalhaSchema {
    std::string Caminho, Tag, Mensagem;
    std::string MensagemOriginal;  // libxml2's own words, for the log
  };
  TFalhaSchema UltimaFalhaSchema;

 protected:
  TDFeSSL& FpDFeSSL;
};

using TDFeSSLAntesDeAssinar =
    std::function<void(std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
                       const std::string& signatureNode, const std::string& selectionNamespaces,
                       const std::string& idSignature)>;

class TDFeSSL {
 public:
  TDFeSSL();
  ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  // Back-end choices.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  void SetSSLHttpLib(TSSLHttpLib v);
  void SetSSLXmlSignLib(TSSLXmlSignLib v);
  TDFeSSLCryptClass& SSLCryptClass() { return *FSSLCryptClass; }
  TDFeSSLHttpClass& SSLHttpClass() { return *FSSLHttpClass; }
  TDFeSSLXmlSignClass& SSLXmlSignClass() { return *FSSLXmlSignClass; }
  // A new HTTP back-end object of the chosen kind (the timed send runs its own).
  std::unique_ptr<TDFeSSLHttpClass> NovoHttp();

  TSSLType SSLType = LT_TLSv1_2;
  TSSLDgst SSLDgst = dgstSHA1;
  TSSLC14NMode SSLC14NMode = cmC14N_1_0;
  TSSLStoreLocation StoreLocation = slCurrentUser;
  std::string StoreName = "My";
  std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
  int TimeOut = 5000;
  bool TimeOutPorThread = false;
  std::string NameSpaceURI;
  bool UseCertificateHTTP = true;
  TDFeSSLAntesDeAssinar AntesDeAssinar;

  // Certificate source and password.
  const std::string& URLPFX() const { return FURLPFX; }
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  const std::string& DadosPFX() const { return FDadosPFX; }
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  std::string Senha() const;
  void SetURLPFX(const std::string& v);
  void SetArquivoPFX(const std::string& v);
  void SetDadosPFX(const std::string& v);
  void SetNumeroSerie(const std::string& v);
  void SetSenha(const std::string& v);

  // Certificate.
  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore();
  std::string SelecionarCertificado();
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64);
  void ValidarCNPJCertificado(const std::string& cnpjDocumento);
  bool CertificadoLido() const;
  std::string CertNumeroSerie() { return FSSLCryptClass->CertNumeroSerie(); }
  TDateTime CertDataVenc() { return FSSLCryptClass->CertDataVenc(); }
  std::string CertCertificadora() { return FSSLCryptClass->CertCertificadora(); }
  std::string CertIssuerName() { return FSSLCryptClass->CertIssuerName(); }
  std::string CertSubjectName() { return FSSLCryptClass->CertSubjectName(); }
  std::string CertRazaoSocial() { return FSSLCryptClass->CertRazaoSocial(); }
  std::string CertCNPJ() { return FSSLCryptClass->CertCNPJ(); }
  TSSLTipoCertificado CertTipo() { return FSSLCryptClass->CertTipo(); }
  TDadosCertificado& DadosCertificado() { return FSSLCryptClass->DadosCertificado(); }
  TListaCertificados& ListaCertificados() { return FSSLCryptClass->ListaCertificados(); }

  // XML.
  std::string Assinar(const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& signatureNode = "", const std::string& selectionNamespaces = "",
                      const std::string& idSignature = "", const std::string& idAttr = "",
                      const std::string& idSignatureValue = "");
  bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro);
  bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement = "",
                           const std::string& signatureNode = "", const std::string& selectionNamespaces = "",
                           const std::string& idSignature = "", const std::string& idAttr = "");

  // HTTP.
  std::string Enviar(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                     const std::string& mimeType = "", const std::string& authorizationHeader = "",
                     bool validateReturnCode = true);
  void HTTPMethod(const std::string& metodo, const std::string& url);
  std::string HTTPGet(const std::string& url);
  std::string HTTPPost(const std::string& dados, const std::string& url);
  int HTTPResultCode() const { return FSSLHttpClass->HTTPResultCode; }
  int InternalErrorCode() const { return FSSLHttpClass->InternalErrorCode; }

  // Digests of a stream (null: "Stream inválido", empty: "Stream vazio"), of bytes, or of a list of
  // lines (each line followed by CR LF, as the list is saved); a file is read as a stream, never whole.
  std::string CalcHash(std::istream* dados, TSSLDgst digest, TSSLHashOutput saida = outHexa, bool assina = false);
  std::string CalcHash(const std::string& dados, TSSLDgst digest, TSSLHashOutput saida = outHexa,
                       bool assina = false);
  std::string CalcHash(const std::vector<std::string>& linhas, TSSLDgst digest, TSSLHashOutput saida = outHexa,
                       bool assina = false);
  std::string CalcHashArquivo(const std::string& arquivo, TSSLDgst digest, TSSLHashOutput saida = outHexa,
                              bool assina = false);
  bool ValidarHash(std::istream* dados, TSSLDgst digest, const std::string& hash, bool assinado = false);
  bool ValidarHash(const std::string& dados, TSSLDgst digest, const std::string& hash, bool assinado = false);
  bool ValidarHash(const std::vector<std::string>& linhas, TSSLDgst digest, const std::string& hash,
                   bool assinado = false);
  std::string CalcHMAC(const std::string& dados, const std::string& chave, TSSLDgst digest);

 private:
  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;
  std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie;
  std::string FSenha, FK;  // the password scrambled with the key FK
  std::shared_ptr<std::mutex> FHttpSendCriticalSection = std::make_shared<std::mutex>();
};

// The scrambling of stored passwords: each character combined by exclusive or with the key's
// character at the same place (cycling), a character equal to its key character kept as it is.
std::string EmbaralharSenha(const std::string& texto, const std::string& chave);
// "hhnnsszzz" of the current time: the key a new password is scrambled with.
std::string ChaveDeEmbaralhamento();

}  // namespace kv::fiscal
