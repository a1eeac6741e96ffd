/*
 * Gives fiscal documents one facade over three replaceable back-ends: certificate and hashing,
 * HTTP transport, and XML signing. The base classes hold the shared steps and refuse much of the
 * real work with an exception, and the facade's setters put library-backed classes in their place.
 * A certificate comes from a URL, from PFX bytes, from a file or from a serial number; the facade
 * stores the chosen source and the back-end loads it on first need. Changing the source or the
 * password unloads the current certificate. Sends run either directly or on a detached worker with
 * a deadline, and both ways take the same send lock.
 */
#include "fiscal/component/KrvDFeSSL.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "core/transferencias.h"
#include "fiscal/component/KrvDFeHttpCurl.h"
#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/component/KrvDFeXsLibXml2.h"

namespace kv::fiscal {

namespace {

std::string LerArquivoInteiro(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  if (!in) throw EKrvDFeException("Arquivo: " + caminho + " não encontrado");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The loop variable is unsigned so that bytes from 0x80 up give a valid index after the shift. The
// high half comes first: byte 0xAF becomes "AF", and the result is twice as long as the input.
std::string Hexa(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// The text after "CN=" up to the first of the stop texts (in order of preference) or the end.
std::string DepoisDeCN(const std::string& nome, const std::vector<std::string>& paradas, size_t& inicio) {
  const size_t p = nome.find("CN=");
  // A lone NUL character marks a name without "CN=", which keeps it apart from a "CN=" followed at
  // once by a stop text. Both callers turn the marker into an empty string.
  if (p == std::string::npos) return std::string(1, '\0');
  inicio = p + 3;
  // The order of the stop texts decides, not their place in the name. With "RFB" before ",", the
  // name "CN=AC EXEMPLO RFB v5, OU=X" gives "AC EXEMPLO "; the comma counts only when no "RFB"
  // follows.
  for (const auto& s : paradas) {
    const size_t f = nome.find(s, inicio);
    if (f != std::string::npos) return nome.substr(inicio, f - inicio);
  }
  return nome.substr(inicio);
}

}  // namespace

// The table is indexed by the enum's value, so its names must keep the enum's order and dgstSHA512
// must stay the last value. A value beyond it gives "dgst?" instead of reading past the table.
std::string DgstToStr(TSSLDgst d) {
  static const char* n[] = {"dgstMD2", "dgstMD4", "dgstMD5", "dgstRMD160", "dgstSHA", "dgstSHA1", "dgstSHA256",
                            "dgstSHA512"};
  return d <= dgstSHA512 ? n[d] : "dgst?";
}

// ======================================================================== TDadosCertificado

void TDadosCertificado::SetSubjectName(const std::string& v) {
  // An unchanged name keeps the fields already derived from it. A new one rebuilds both
  // RazaoSocial and CNPJ, so neither survives from the previous certificate.
  if (v == FSubjectName) return;
  FSubjectName = v;
  size_t ini = 0;
  std::string r = DepoisDeCN(v, {":", ","}, ini);
  RazaoSocial = (r.size() == 1 && r[0] == '\0') ? "" : r;
  CNPJ.clear();
  const size_t cn = v.find("CN=");
  if (cn != std::string::npos) {
    const size_t dp = v.find(':', cn + 3);
    if (dp != std::string::npos) {
      // The document number is looked for in the 14 characters after the first colon that follows
      // "CN=". It is kept only when it validates as a CNPJ or a CPF; otherwise CNPJ stays empty,
      // as cleared above.
      const std::string doc = UpperCase(OnlyAlphaNum(v.substr(dp + 1, 14)));
      if (ValidarCNPJ(doc) || ValidarCPF(doc)) CNPJ = doc;
    }
  }
}

void TDadosCertificado::SetIssuerName(const std::string& v) {
  if (v == FIssuerName) return;
  FIssuerName = v;
  size_t ini = 0;
  std::string r = DepoisDeCN(v, {"RFB", ","}, ini);
  Certificadora = (r.size() == 1 && r[0] == '\0') ? "" : Trim(r);
}

// The two stored names must be emptied together with the fields derived from them. The setters
// return early on an equal name, so a name left here would keep RazaoSocial, CNPJ and
// Certificadora blank when the same certificate is loaded again.
void TDadosCertificado::Clear() {
  Certificadora.clear();
  CNPJ.clear();
  DataVenc = 0;
  FIssuerName.clear();
  NumeroSerie.clear();
  RazaoSocial.clear();
  FSubjectName.clear();
  Tipo = tpcDesconhecido;
  DERBase64.clear();
  ThumbPrint.clear();
  DataInicioValidade = 0;
}

TDadosCertificado& TListaCertificados::New() {
  itens_.emplace_back();
  return itens_.back();
}

TDadosCertificado& TListaCertificados::operator[](size_t i) {
  if (i >= itens_.size()) throw EKrvDFeException("Índice da lista fora dos limites (" + std::to_string(i) + ")");
  return itens_[i];
}

// ======================================================================== crypto back-end base

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ssl) : FpDFeSSL(ssl) { Clear(); }

std::string TDFeSSLCryptClass::GetCertPFXData() { return FpDFeSSL.DadosPFX(); }

// The path is copied before SetDadosPFX runs, because that setter empties ArquivoPFX once it
// receives bytes. From then on the certificate's source is the bytes in memory, and a reload does
// not read the file again.
void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
  const std::string caminho = FpDFeSSL.ArquivoPFX();
  if (!std::filesystem::is_regular_file(caminho)) throw EKrvDFeException("Arquivo: " + caminho + " não encontrado");
  FpDFeSSL.SetDadosPFX(LerArquivoInteiro(caminho));
  CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
  // Both settings are copied up front: loading the local copy, or storing the downloaded bytes,
  // goes through SetDadosPFX, which empties ArquivoPFX and URLPFX. Without the copies the download
  // address and the name of the file to write would be lost halfway.
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  const std::string url = FpDFeSSL.URLPFX();
  std::string cnpjAnterior;
  namespace fs = std::filesystem;
  if (!arquivo.empty() && fs::is_regular_file(arquivo)) {
    // A copy that does not load raises its own error: the certificate is not fetched again over it.
    CarregarCertificadoDeArquivoPFX();
    LerDadosCertificadoCarregado();
    cnpjAnterior = FpDadosCertificado.CNPJ;
    // The copy stands while its validity ends more than 15 days from today, or when it was
    // fetched today.
    const int dias = static_cast<int>(DateOf(FpDadosCertificado.DataVenc)) - static_cast<int>(DateOf(NowLocal()));
    struct stat st {};
    bool deHoje = false;
    // The file's modification time tells when the copy was fetched, compared by local calendar
    // day. A date ahead of today also counts as today. If the file cannot be examined, deHoje
    // stays false and only the validity decides.
    if (stat(arquivo.c_str(), &st) == 0) {
      std::tm tm{};
      time_t agora = time(nullptr);
      std::tm hoje{};
      localtime_r(&st.st_mtime, &tm);
      localtime_r(&agora, &hoje);
      deHoje = (tm.tm_year > hoje.tm_year) || (tm.tm_year == hoje.tm_year && tm.tm_yday >= hoje.tm_yday);
    }
    // Loading the copy moved its bytes into DadosPFX (the next load uses them).
    if (dias > 15 || deHoje) return;
  }
  std::string dados;
  // The download runs without a client certificate, since the one it would present is the one
  // being loaded. The caller's setting is put back both on success and when the request raises.
  const bool usava = FpDFeSSL.UseCertificateHTTP;
  FpDFeSSL.UseCertificateHTTP = false;
  try {
    dados = FpDFeSSL.HTTPGet(url);
  } catch (...) {
    FpDFeSSL.UseCertificateHTTP = usava;
    throw;
  }
  FpDFeSSL.UseCertificateHTTP = usava;
  const int codigo = FpDFeSSL.HTTPResultCode();
  if (codigo != 200 && codigo != 201 && codigo != 202) {
    char b[512];
    std::snprintf(b, sizeof b, "Http erro %d, baixando Certificado de %s", codigo, url.c_str());
    throw EKrvDFeException(b);
  }
  const std::string invalido = "Certificado obtido de " + url + " é inválido";
  if (dados.empty()) throw EKrvDFeException(invalido);
  FpDFeSSL.SetDadosPFX(dados);
  // Whatever the back-end reports about the downloaded bytes is replaced by one message naming the
  // address. The data is read here as well because the CNPJ comparison below needs it.
  try {
    CarregarCertificadoDeDadosPFX();
    LerDadosCertificadoCarregado();
  } catch (const std::exception&) {
    throw EKrvDFeException(invalido);
  }
  // A renewal must belong to the same holder as the copy it replaces. With no earlier copy, or one
  // that carried no CNPJ, there is nothing to compare and the new certificate is accepted.
  if (!cnpjAnterior.empty() && FpDadosCertificado.CNPJ != cnpjAnterior)
    throw EKrvDFeException("CNPJ do Certificado obtido de " + url + " é diferente do CNPJ atual");
  if (!arquivo.empty()) {
    // The local copy is written beside its final name and renamed over it, readable by the owner only.
    const std::string tmp = arquivo + ".tmp";
    {
      // By this point the certificate is loaded, so a copy that cannot be created or renamed does
      // not fail the load. The permissions are set before any byte is written, and the rename
      // comes after the file is closed, so the final name never shows a half-written file.
      std::FILE* f = std::fopen(tmp.c_str(), "wb");
      if (f) {
        fchmod(fileno(f), 0600);
        std::fwrite(dados.data(), 1, dados.size(), f);
        std::fclose(f);
        std::error_code ec;
        fs::rename(tmp, arquivo, ec);
      }
    }
  }
}

// The base class only refuses, naming the class in use through ClassName(). A back-end that can
// read PFX bytes overrides this, and gains the file and URL loads with it, since both end up here.
void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
  throw EKrvDFeException("\"CarregarCertificadoDeDadosPFX\" não implementado em: " + ClassName());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() {
  throw EKrvDFeException("\"CarregarCertificadoDeNumeroSerie\" não suportado em: " + ClassName());
}

void TDFeSSLCryptClass::Clear() {
  FpDadosCertificado.Clear();
  FpListaCertificados.Clear();
}

std::string TDFeSSLCryptClass::CalcHash(std::istream&, TSSLDgst, bool) {
  throw EKrvDFeException("\"CalcHash\" não suportado em: " + ClassName());
}

bool TDFeSSLCryptClass::ValidarHash(std::istream&, TSSLDgst, const std::string&, bool) {
  throw EKrvDFeException("\"ValidarHash\" não suportado em: " + ClassName());
}

// Text is wrapped in a stream and handed to the stream overload, so a back-end has only that one
// to override. ValidarHash for text works the same way.
std::string TDFeSSLCryptClass::CalcHash(const std::string& dados, TSSLDgst digest, bool assina) {
  std::istringstream s(dados);
  return CalcHash(s, digest, assina);
}

bool TDFeSSLCryptClass::ValidarHash(const std::string& dados, TSSLDgst digest, const std::string& hash,
                                    bool assinado) {
  std::istringstream s(dados);
  return ValidarHash(s, digest, hash, assinado);
}

void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  FpCertificadoLido = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() {
  throw EKrvDFeException("\"SelecionarCertificado\" não suportado em: " + ClassName());
}

void TDFeSSLCryptClass::LerCertificadosStore() {
  throw EKrvDFeException("\"LerCertificadosStore\" não suportado em: " + ClassName());
}

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) {
  throw EKrvDFeException("\"CarregarCertificadoPublico\" não suportado em: " + ClassName());
}

void TDFeSSLCryptClass::CarregarCertificado() {
  DescarregarCertificado();
  Clear();
  try {
    // The order of the tests matters. ArquivoPFX may be set together with URLPFX, where it names
    // the local copy, so the URL has to be asked first. Bytes come before the file because a
    // finished URL or file load leaves its result in DadosPFX.
    if (!FpDFeSSL.URLPFX().empty())
      CarregarCertificadoDeURLPFX();
    else if (!FpDFeSSL.DadosPFX().empty())
      CarregarCertificadoDeDadosPFX();
    else if (!FpDFeSSL.ArquivoPFX().empty())
      CarregarCertificadoDeArquivoPFX();
    else if (!FpDFeSSL.NumeroSerie().empty())
      CarregarCertificadoDeNumeroSerie();
    else
      throw EKrvDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    LerDadosCertificadoCarregado();
  } catch (...) {
    // A failed load leaves nothing loaded.
    DescarregarCertificado();
    throw;
  }
  FpCertificadoLido = true;
}

// Either a known serial number or the loaded flag is enough to skip the load. The serial covers
// the moment inside CarregarCertificado when the data has been read but the flag is not yet set,
// where another load would start over.
void TDFeSSLCryptClass::GarantirCertificado() {
  if (FpDadosCertificado.NumeroSerie.empty() && !FpCertificadoLido) CarregarCertificado();
}

// This getter and the seven after it load the certificate on first use. Any of them may therefore
// read a file, download or raise a load error, not merely return a field.
std::string TDFeSSLCryptClass::CertNumeroSerie() {
  GarantirCertificado();
  return FpDadosCertificado.NumeroSerie;
}
TDateTime TDFeSSLCryptClass::CertDataVenc() {
  GarantirCertificado();
  return FpDadosCertificado.DataVenc;
}
std::string TDFeSSLCryptClass::CertIssuerName() {
  GarantirCertificado();
  return FpDadosCertificado.IssuerName();
}
std::string TDFeSSLCryptClass::CertSubjectName() {
  GarantirCertificado();
  return FpDadosCertificado.SubjectName();
}
std::string TDFeSSLCryptClass::CertRazaoSocial() {
  GarantirCertificado();
  return FpDadosCertificado.RazaoSocial;
}
std::string TDFeSSLCryptClass::CertCNPJ() {
  GarantirCertificado();
  return FpDadosCertificado.CNPJ;
}
std::string TDFeSSLCryptClass::CertCertificadora() {
  GarantirCertificado();
  return FpDadosCertificado.Certificadora;
}
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
  GarantirCertificado();
  return FpDadosCertificado.Tipo;
}

// ======================================================================== HTTP back-end base

void THttpHeader::AddHeader(const std::string& nome, const std::string& valor) {
  const std::string linha = nome + ": " + valor;
  for (auto& l : Linhas) {
    if (l.compare(0, nome.size(), nome) == 0) {
      l = linha;
      return;
    }
  }
  Linhas.push_back(linha);
}

std::string THttpHeader::GetHeaderValue(const std::string& nome) const {
  for (const auto& l : Linhas) {
    if (l.compare(0, nome.size(), nome) == 0) {
      const size_t p = l.find(':');
      return p == std::string::npos ? std::string() : Trim(l.substr(p + 1));
    }
  }
  return "";
}

std::string THttpHeader::Text() const {
  std::string s;
  for (const auto& l : Linhas) s += l + "\r\n";
  return s;
}

// Accepts lines ended by LF or CRLF and drops empty ones, so the blank line that closes a header
// block leaves no entry. "A: 1\r\nB: 2\r\n\r\n" gives two lines, and a last line without an ending
// is kept.
void THttpHeader::SetText(const std::string& texto) {
  Linhas.clear();
  size_t p = 0;
  while (p < texto.size()) {
    size_t f = texto.find('\n', p);
    std::string l = texto.substr(p, f == std::string::npos ? std::string::npos : f - p);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) Linhas.push_back(l);
    if (f == std::string::npos) break;
    p = f + 1;
  }
}

// Clears what the previous exchange answered and leaves the request alone: DataReq, HeaderReq,
// Method and URL were filled in before this point and are still to be sent.
void TDFeSSLHttpClass::ConfigurarConexao() {
  DataResp.clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
}

void TDFeSSLHttpClass::Clear() {
  DataReq.clear();
  DataResp.clear();
  HeaderReq.Linhas.clear();
  HeaderResp.Linhas.clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
  URL.clear();
  Method.clear();
  SoapAction.clear();
  MimeType.clear();
}

void TDFeSSLHttpClass::HTTPMethod(const std::string& metodo, const std::string& url) {
  Method = metodo;
  URL = url;
  Execute();
}

std::string TDFeSSLHttpClass::Enviar(const std::string& conteudo, const std::string& url,
                                     const std::string& soapAction, const std::string& mimeType,
                                     const std::string& authorizationHeader, bool validateReturnCode) {
  DataReq = conteudo;
  // The content alone picks the verb: an empty body is sent as GET, anything else as POST.
  const std::string metodo = conteudo.empty() ? "GET" : "POST";
  // The transport object is reused between sends, so the request headers are emptied first.
  // Otherwise an Authorization header from an earlier send would go out with one that has none.
  HeaderReq.Linhas.clear();
  if (!authorizationHeader.empty()) HeaderReq.AddHeader("Authorization", authorizationHeader);
  SoapAction = soapAction;
  MimeType = mimeType;
  std::string resultado;
  try {
    HTTPMethod(metodo, url);
    resultado = DataResp;
    // This exception is caught just below, so its short text is not what the caller sees. The
    // caller gets both codes, the URL, the transport's description and the response body, which
    // may hold the server's explanation of, say, a 500.
    if (validateReturnCode && HTTPResultCode != 200 && HTTPResultCode != 201 && HTTPResultCode != 202)
      throw EKrvDFeException("Retorno diferente de 200-202");
  } catch (const EKrvDFeException&) {
    char b[64];
    std::snprintf(b, sizeof b, "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: ", InternalErrorCode, HTTPResultCode);
    throw EKrvDFeException(std::string(b) + url + "\r\n" + LastErrorDesc() + "\r\n" + DataResp);
  }
  return resultado;
}

// ======================================================================== XML back-end base

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&) {
  throw EKrvDFeException(ClassName() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string&) {
  throw EKrvDFeException("\"Validar\" não suportado em: " + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&) {
  throw EKrvDFeException("\"ValidarAssinatura\" não suportado em: " + ClassName());
}

// ======================================================================== facade

std::string EmbaralharSenha(const std::string& texto, const std::string& chave) {
  if (chave.empty()) return texto;
  std::string r = texto;
  for (size_t i = 0; i < r.size(); ++i) {
    const char k = chave[i % chave.size()];
    // XOR with the repeated key undoes itself, so the same function scrambles and restores. A
    // character equal to its key character would become a zero byte, so it is left as it is in
    // both directions. With key character '1' (0x31), 'A' (0x41) becomes 0x70 and then 'A' again,
    // while '1' stays '1'. The text must hold no zero bytes, as those would not come back.
    if (r[i] != k) r[i] = static_cast<char>(r[i] ^ k);
  }
  return r;
}

// The key is the local time as nine digits, hours to milliseconds: 14:05:09.037 gives "140509037".
// It differs from call to call, so the caller has to keep it to undo the scrambling.
std::string ChaveDeEmbaralhamento() {
  using namespace std::chrono;
  const auto agora = system_clock::now();
  const time_t t = system_clock::to_time_t(agora);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int ms = static_cast<int>(duration_cast<milliseconds>(agora.time_since_epoch()).count() % 1000);
  char b[16];
  std::snprintf(b, sizeof b, "%02d%02d%02d%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return b;
}

TDFeSSL::TDFeSSL()
    : FSSLCryptClass(std::make_unique<TDFeSSLCryptClass>(*this)),
      FSSLHttpClass(std::make_unique<TDFeSSLHttpClass>(*this)),
      FSSLXmlSignClass(std::make_unique<TDFeSSLXmlSignClass>(*this)) {}

TDFeSSL::~TDFeSSL() {
  // An exception leaving a destructor would end the process, so a failed unload is swallowed here.
  try {
    FSSLCryptClass->DescarregarCertificado();
  } catch (...) {
  }
  // A send abandoned after its time-out still holds the send lock: it ends once its request stops.
  std::lock_guard<std::mutex> espera(*FHttpSendCriticalSection);
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib v) {
  if (v == FSSLCryptLib) return;
  // The replacement is built before the old back-end is touched. An unsupported choice raises from
  // the switch and leaves the current back-end, its certificate and FSSLCryptLib as they were.
  std::unique_ptr<TDFeSSLCryptClass> novo;
  switch (v) {
    case cryOpenSSL:
      novo = std::make_unique<TDFeOpenSSL>(*this);
      break;
    case cryNone:
      novo = std::make_unique<TDFeSSLCryptClass>(*this);
      break;
    case cryCapicom:
      throw EKrvDFeException("Suporte a Capicom não disponível nesta versão");
    case cryWinCrypt:
      throw EKrvDFeException("Suporte a CryptoAPI (WinCrypt) não disponível nesta versão");
    case cryCNGCrypt:
      throw EKrvDFeException("Suporte a CNG não disponível nesta versão");
  }
  try {
    FSSLCryptClass->DescarregarCertificado();
  } catch (...) {
  }
  FSSLCryptClass = std::move(novo);
  FSSLCryptLib = v;
}

// Builds a transport for the selected library. It serves SetSSLHttpLib and also each timed send,
// which needs a transport of its own because an abandoned worker may go on using it.
std::unique_ptr<TDFeSSLHttpClass> TDFeSSL::NovoHttp() {
  if (FSSLHttpLib == httpOpenSSL) return std::make_unique<TDFeHttpCurl>(*this);
  return std::make_unique<TDFeSSLHttpClass>(*this);
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib v) {
  if (v == FSSLHttpLib) return;
  switch (v) {
    case httpOpenSSL:
    case httpNone:
      break;
    case httpWinINet:
      throw EKrvDFeException("Suporte a WinINet não disponível nesta versão");
    case httpWinHttp:
      throw EKrvDFeException("Suporte a WinHTTP não disponível nesta versão");
    case httpIndy:
      throw EKrvDFeException("Suporte a Indy não disponível nesta versão");
  }
  // The kind has to be stored first, because NovoHttp reads it to choose the class.
  FSSLHttpLib = v;
  FSSLHttpClass = NovoHttp();
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (v == FSSLXmlSignLib) return;
  switch (v) {
    case xsLibXml2:
      FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
      break;
    case xsNone:
      FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
      break;
    case xsXmlSec:
    case xsMsXml:
    case xsMsXmlCapicom:
      // The previous back-end is let go; later XML calls get the base class's refusal.
      FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
      // Recorded before the raise so that the kind matches the base object now in place. If it
      // still said xsLibXml2, a later request for xsLibXml2 would look like no change and return
      // early, leaving signing refused.
      FSSLXmlSignLib = xsNone;
      throw EKrvDFeException(std::string("Suporte a ") +
                             (v == xsXmlSec ? "XMLSec" : v == xsMsXml ? "MsXml" : "MsXml com Capicom") +
                             " não disponível nesta versão");
  }
  FSSLXmlSignLib = v;
}

std::string TDFeSSL::Senha() const { return EmbaralharSenha(FSenha, FK); }

// Setting a URL drops the serial number and the bytes but keeps ArquivoPFX, which then names the
// local copy of the download. An empty value only removes the URL and leaves the other sources
// alone.
void TDFeSSL::SetURLPFX(const std::string& v) {
  if (v == FURLPFX) return;
  FURLPFX = v;
  if (!v.empty()) {
    FNumeroSerie.clear();
    FDadosPFX.clear();
  }
  if (CertificadoLido()) DescarregarCertificado();
}

void TDFeSSL::SetArquivoPFX(const std::string& v) {
  if (v == FArquivoPFX) return;
  FArquivoPFX = v;
  if (!v.empty()) {
    FNumeroSerie.clear();
    FDadosPFX.clear();
  }
  if (CertificadoLido()) DescarregarCertificado();
}

// Bytes replace all the other sources. The loaders also call this in the middle of a load;
// CarregarCertificado has lowered the loaded flag by then, so the last line does not unload what
// is being loaded.
void TDFeSSL::SetDadosPFX(const std::string& v) {
  if (v == FDadosPFX) return;
  FDadosPFX = v;
  if (!v.empty()) {
    FArquivoPFX.clear();
    FURLPFX.clear();
    FNumeroSerie.clear();
  }
  if (CertificadoLido()) DescarregarCertificado();
}

void TDFeSSL::SetNumeroSerie(const std::string& v) {
  if (v == FNumeroSerie) return;
  // Serials are often pasted in spaced groups: "00 a1 b2" is stored as "00A1B2".
  std::string s;
  for (char c : v)
    if (c != ' ' && c != '\t') s += c;
  FNumeroSerie = Trim(UpperCase(s));
  if (!FNumeroSerie.empty()) {
    FArquivoPFX.clear();
    FDadosPFX.clear();
    FURLPFX.clear();
  }
  if (CertificadoLido()) DescarregarCertificado();
}

void TDFeSSL::SetSenha(const std::string& v) {
  // The new password is scrambled with the current key and compared in that form, so setting the
  // same one again keeps the certificate loaded. A real change takes a new key, which must be
  // stored before scrambling because Senha() restores the text with it.
  if (!FSenha.empty() && EmbaralharSenha(v, FK) == FSenha) return;
  if (FSenha.empty() && v.empty()) return;
  FK = ChaveDeEmbaralhamento();
  FSenha = EmbaralharSenha(v, FK);
  if (CertificadoLido()) DescarregarCertificado();
}

void TDFeSSL::CarregarCertificado() { FSSLCryptClass->CarregarCertificado(); }

void TDFeSSL::CarregarCertificadoSeNecessario() {
  if (!CertificadoLido()) CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() { FSSLCryptClass->DescarregarCertificado(); }

void TDFeSSL::LerCertificadosStore() { FSSLCryptClass->LerCertificadosStore(); }

std::string TDFeSSL::SelecionarCertificado() {
  std::string serie = FSSLCryptClass->SelecionarCertificado();
  // An empty serial means nothing was chosen, and the current certificate stays. Otherwise
  // SetNumeroSerie empties the other sources, so the load that follows goes by serial number.
  if (!serie.empty()) {
    SetNumeroSerie(serie);
    CarregarCertificado();
  }
  return serie;
}

bool TDFeSSL::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  DescarregarCertificado();
  if (dadosX509Base64.empty()) return false;
  return FSSLCryptClass->CarregarCertificadoPublico(dadosX509Base64);
}

bool TDFeSSL::CertificadoLido() const { return FSSLCryptClass && FSSLCryptClass->CertificadoLido(); }

void TDFeSSL::ValidarCNPJCertificado(const std::string& cnpjDocumento) {
  const std::string doc = UpperCase(OnlyAlphaNum(cnpjDocumento));
  // Only a 14-character document is checked, so one identified by a CPF passes. The test comes
  // before CertCNPJ(), which may load the certificate. A certificate without a 14-character CNPJ
  // also ends the check without an error.
  if (doc.size() != 14) return;
  const std::string cert = UpperCase(OnlyAlphaNum(CertCNPJ()));
  if (cert.size() != 14) return;
  if (!ValidarCNPJ(doc)) throw EKrvDFeException("Erro CNPJ Documento: CNPJ inválido.");
  // The first eight characters identify the company and the next four the establishment. A
  // certificate issued to 12345678/0001 is therefore accepted for a document of 12345678/0002.
  if (doc.compare(0, 8, cert, 0, 8) != 0)
    throw EKrvDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

std::string TDFeSSL::Assinar(const std::string& conteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& signatureNode,
                             const std::string& selectionNamespaces, const std::string& idSignature,
                             const std::string& idAttr, const std::string& idSignatureValue) {
  std::string declaracao;
  {
    // The declaration is remembered only when the first 50 characters, compared in lower case,
    // name UTF-8 as the encoding. It is taken from the original text, so its own letter case and
    // quotes are kept.
    const std::string inicio = LowerCase(conteudoXML.substr(0, 50));
    const size_t e = inicio.find("encoding");
    if (e != std::string::npos && inicio.find("utf-8", e) != std::string::npos) {
      const size_t a = conteudoXML.find("<?"), f = conteudoXML.find("?>");
      if (a != std::string::npos && f != std::string::npos) declaracao = conteudoXML.substr(a, f + 2 - a);
    }
  }
  // The hook works on a copy. If it changes the copy, that text is returned as the signed document
  // and the XML back-end is not called; if it leaves the copy equal, signing goes on as usual.
  if (AntesDeAssinar) {
    std::string copia = conteudoXML;
    AntesDeAssinar(copia, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    if (copia != conteudoXML) return copia;
  }
  std::string r = FSSLXmlSignClass->Assinar(conteudoXML, docElement, infElement, signatureNode, selectionNamespaces,
                                            idSignature, idAttr, idSignatureValue);
  // The back-end may drop the declaration or write it differently. A missing one is put in front,
  // and a different one is replaced up to its closing mark, so the caller gets back the
  // declaration it sent.
  if (!declaracao.empty()) {
    if (r.rfind("<?", 0) != 0) {
      r = declaracao + r;
    } else {
      const size_t f = r.find("?>");
      if (f != std::string::npos && r.substr(0, f + 2) != declaracao) r = declaracao + r.substr(f + 2);
    }
  }
  return r;
}

bool TDFeSSL::Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro) {
  msgErro.clear();
  if (arqSchema.empty()) throw EKrvDFeException("Arquivo de Schema não especificado");
  if (!std::filesystem::is_regular_file(arqSchema))
    throw EKrvDFeException("Arquivo \r\n" + arqSchema + "\r\nNão encontrado");
  return FSSLXmlSignClass->Validar(conteudoXML, arqSchema, msgErro);
}

bool TDFeSSL::VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                  const std::string& infElement, const std::string& signatureNode,
                                  const std::string& selectionNamespaces, const std::string& idSignature,
                                  const std::string& idAttr) {
  msgErro.clear();
  return FSSLXmlSignClass->VerificarAssinatura(conteudoXML, msgErro, infElement, signatureNode,
                                               selectionNamespaces, idSignature, idAttr);
}

namespace {

// What a timed send and its worker share; it outlives an abandoned worker's facade call.
struct EnvioEmThread {
  // Guards terminou, resposta and erro. The transport in http is not under it: the worker uses it
  // during the send, and the caller reads its results only after seeing terminou, apart from the
  // call to Abortar.
  std::mutex m;
  std::condition_variable cv;
  bool terminou = false;
  std::string resposta, erro;
  std::unique_ptr<TDFeSSLHttpClass> http;
};

}  // namespace

std::string TDFeSSL::Enviar(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                            const std::string& mimeType, const std::string& authorizationHeader,
                            bool validateReturnCode) {
  // The certificate is loaded here, on the caller's thread, so a load error reaches the caller
  // directly and the loading time does not count against the deadline below.
  if (UseCertificateHTTP) CarregarCertificadoSeNecessario();
  const std::string mime = mimeType.empty() ? "application/soap+xml; charset=utf-8" : mimeType;
  if (!TimeOutPorThread) {
    std::lock_guard<std::mutex> trava(*FHttpSendCriticalSection);
    return FSSLHttpClass->Enviar(conteudoXML, url, soapAction, mime, authorizationHeader, validateReturnCode);
  }
  if (conteudoXML.empty() || url.empty()) throw EKrvDFeException("TDFeSendThread, parâmetros inválidos");
  auto estado = std::make_shared<EnvioEmThread>();
  estado->http = NovoHttp();
  estado->http->FolgaTimeOut = 2000;
  auto secao = FHttpSendCriticalSection;
  // The caller's cancel flag (an operator who stops waiting) reaches the transfer made for it.
  auto sinal = kv::core::SinalCancelamentoAtual();
  // Everything is captured by value, because the caller may time out and return while the worker
  // still runs. The shared pointers keep the state and the lock alive until the worker ends.
  std::thread([estado, secao, sinal, conteudoXML, url, soapAction, mime]() {
    std::string resposta, erro;
    std::optional<kv::core::TCancelamentoTransferencias> cancelamento;
    if (sinal) cancelamento.emplace(sinal);
    try {
      // The worker waits here while another send holds the lock, and the caller's deadline goes on
      // counting during that wait.
      std::lock_guard<std::mutex> trava(*secao);
      resposta = estado->http->Enviar(conteudoXML, url, soapAction, mime, "", true);
    } catch (const std::exception& e) {
      erro = e.what();
      // The caller takes an empty erro to mean success, so an exception without text needs a text
      // of its own.
      if (erro.empty()) erro = "erro desconhecido";
    }
    std::lock_guard<std::mutex> g(estado->m);
    estado->resposta = std::move(resposta);
    estado->erro = std::move(erro);
    estado->terminou = true;
    estado->cv.notify_all();
  }).detach();
  // The deadline counts whole seconds of TimeOut (5000 gives 5 s, 2500 gives 2 s, 999 none).
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(TimeOut / 1000);
  std::unique_lock<std::mutex> g(estado->m);
  // The condition covers a worker that finished before the wait began, as well as wake-ups without
  // a notification.
  estado->cv.wait_until(g, prazo, [&] { return estado->terminou; });
  if (!estado->terminou) {
    // The worker is abandoned: its transport sees the abort flag and stops; it ends by itself.
    estado->http->Abortar();
    // The facade's transport took no part in this send and may hold an older answer. It is emptied
    // and given the time-out code, so that a caller reading the codes after the exception sees
    // this failure.
    FSSLHttpClass->Clear();
    FSSLHttpClass->InternalErrorCode = TDFeHttpCurl::kCodigoTimeOut;
    throw EKrvDFeExceptionTimeOut("Timeout - Não foi possível obter a resposta do servidor");
  }
  // What the worker's exchange left is readable through the facade as after a direct send.
  FSSLHttpClass->HTTPResultCode = estado->http->HTTPResultCode;
  FSSLHttpClass->InternalErrorCode = estado->http->InternalErrorCode;
  FSSLHttpClass->DataResp = estado->http->DataResp;
  FSSLHttpClass->HeaderResp = estado->http->HeaderResp;
  // The codes and body were copied above before this test, so they can be read even when the send
  // failed. An empty answer without an error is reported as a time-out.
  if (!estado->erro.empty()) throw EKrvDFeException("Erro na thread de envio: " + estado->erro);
  if (estado->resposta.empty())
    throw EKrvDFeExceptionTimeOut("Timeout - Não foi possível obter a resposta do servidor");
  return estado->resposta;
}

void TDFeSSL::HTTPMethod(const std::string& metodo, const std::string& url) {
  FSSLHttpClass->HTTPMethod(metodo, url);
}

std::string TDFeSSL::HTTPGet(const std::string& url) {
  FSSLHttpClass->Clear();
  FSSLHttpClass->HTTPMethod("GET", url);
  return FSSLHttpClass->DataResp;
}

std::string TDFeSSL::HTTPPost(const std::string& dados, const std::string& url) {
  // Clear has to come before the body is set, since it empties DataReq too. It also removes
  // headers and the SOAP action left by an earlier Enviar.
  FSSLHttpClass->Clear();
  FSSLHttpClass->DataReq = dados;
  FSSLHttpClass->HTTPMethod("POST", url);
  return FSSLHttpClass->DataResp;
}

namespace {

// The stream's size from its start; -1 when it cannot be told.
std::streamoff TamanhoStream(std::istream& s) {
  // A stream already read to its end refuses to seek until its state is cleared. The final rewind
  // makes the hash cover the whole content, wherever the caller had left the position.
  s.clear();
  s.seekg(0, std::ios::end);
  const std::streamoff t = s.tellg();
  s.seekg(0, std::ios::beg);
  return t;
}

std::istream& StreamValido(std::istream* dados) {
  if (!dados) throw EKrvDFeException("Stream inválido");
  // Only a size of exactly 0 is refused: a stream that cannot tell its size gives -1 and goes on
  // to the back-end.
  if (TamanhoStream(*dados) == 0) throw EKrvDFeException("Stream vazio");
  return *dados;
}

std::string TextoDaLista(const std::vector<std::string>& linhas) {
  std::string t;
  // Each line gets CRLF, the last one included, so the list "a", "b" hashes as "a\r\nb\r\n".
  // CalcHash and ValidarHash both build the text here and must agree on it. An empty list gives an
  // empty text, which is refused as "Stream vazio".
  for (const auto& l : linhas) t += l + "\r\n";
  return t;
}

}  // namespace

std::string TDFeSSL::CalcHash(std::istream* dados, TSSLDgst digest, TSSLHashOutput saida, bool assina) {
  const std::string bruto = FSSLCryptClass->CalcHash(StreamValido(dados), digest, assina);
  // The back-end returns raw bytes and only the form changes here. A plain SHA-256 has 32 bytes,
  // so it comes out as 64 hexadecimal digits or 44 Base64 characters.
  switch (saida) {
    case outHexa:
      return Hexa(bruto);
    case outBase64:
      return Trim(EncodeBase64(bruto));
    case outBinary:
      break;
  }
  return bruto;
}

std::string TDFeSSL::CalcHash(const std::string& dados, TSSLDgst digest, TSSLHashOutput saida, bool assina) {
  std::istringstream s(dados);
  return CalcHash(&s, digest, saida, assina);
}

std::string TDFeSSL::CalcHash(const std::vector<std::string>& linhas, TSSLDgst digest, TSSLHashOutput saida,
                              bool assina) {
  return CalcHash(TextoDaLista(linhas), digest, saida, assina);
}

std::string TDFeSSL::CalcHashArquivo(const std::string& arquivo, TSSLDgst digest, TSSLHashOutput saida,
                                     bool assina) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw EKrvDFeException("Arquivo: " + arquivo + " não encontrado");
  return CalcHash(&in, digest, saida, assina);
}

bool TDFeSSL::ValidarHash(std::istream* dados, TSSLDgst digest, const std::string& hash, bool assinado) {
  std::istream& s = StreamValido(dados);
  if (hash.empty()) throw EKrvDFeException("Hash vazio");
  // The expected hash goes to the back-end as received; no hexadecimal or Base64 is decoded on the
  // way.
  return FSSLCryptClass->ValidarHash(s, digest, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::string& dados, TSSLDgst digest, const std::string& hash, bool assinado) {
  std::istringstream s(dados);
  return ValidarHash(&s, digest, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::vector<std::string>& linhas, TSSLDgst digest, const std::string& hash,
                          bool assinado) {
  return ValidarHash(TextoDaLista(linhas), digest, hash, assinado);
}

// Computed directly with OpenSSL, so it works whichever crypto back-end is selected. The result is
// the raw bytes, as long as the digest (32 for SHA-256), and turning them into text is left to the
// caller.
std::string TDFeSSL::CalcHMAC(const std::string& dados, const std::string& chave, TSSLDgst digest) {
  const EVP_MD* md = DgstToEVP(digest);
  if (!md) throw EKrvDFeException("Digest " + DgstToStr(digest) + " não suportado em TDFeSSL");
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // The block is the digest's own (128 bytes for SHA-512): a fixed 64-byte block would give an
  // HMAC-SHA512 that no other implementation agrees with.
  if (!HMAC(md, chave.data(), static_cast<int>(chave.size()), reinterpret_cast<const unsigned char*>(dados.data()),
            dados.size(), out, &n))
    throw EKrvDFeException("Falha ao calcular o HMAC");
  return std::string(reinterpret_cast<char*>(out), n);
}

}  // namespace kv::fiscal
