/*
 * Loads a company's certificate and private key, from PFX bytes or from a PKCS#11 token, and uses
 * them through OpenSSL to hash, sign and verify streams. A load first drops what the object held,
 * then fills the certificate, the key and, for a PFX, the chain. Reading the loaded certificate's
 * data follows, and that step also presents the token's PIN. Signing and PFX export ask the owning
 * TDFeSSL to load the certificate if needed. The serials whose PIN was presented live in one
 * process-wide list behind a mutex, so separate objects share them.
 */
#include "fiscal/component/KrvDFeOpenSSL.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <istream>
#include <memory>
#include <mutex>
#include <vector>

#include "fiscal/component/KrvDFePKCS11.h"

namespace kv::fiscal {

namespace {

// Takes the newest error and empties the thread's queue, so it can be asked once per failure: a
// second call would give "00000000". The code comes out as eight hexadecimal digits.
std::string ErroOpenSSL() {
  const unsigned long e = ERR_peek_last_error();
  ERR_clear_error();
  char b[16];
  std::snprintf(b, sizeof b, "%08lX", e & 0xFFFFFFFFul);
  return b;
}

// Certificate times are in UTC and come out in the machine's local time: at UTC-3, 02:00 on 1
// January becomes 23:00 on 31 December. A null or unreadable time gives 0.
TDateTime DeAsn1Time(const ASN1_TIME* t) {
  if (!t) return 0;
  std::tm tm{};
  if (ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  const time_t utc = timegm(&tm);
  std::tm local{};
  localtime_r(&utc, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}

// Writes the name in the certificate's own order with short field names, as in "C=BR, O=Empresa,
// CN=Nome", in UTF-8 and cut to 1024 bytes.
std::string Nome(X509_NAME* n) {
  if (!n) return "";
  BIO* b = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(b, n, 0, XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT);
  char* p = nullptr;
  const long len = BIO_get_mem_data(b, &p);
  // p points into the BIO's own memory, so the text must be copied before BIO_free.
  std::string s(p, static_cast<size_t>(len));
  BIO_free(b);
  return s.substr(0, 1024);
}

// The bytes of an other-name value: an OCTET STRING's content without its header; any other type
// gives its whole encoding, whose header bytes (type and a short length) the trimming that follows
// takes away as control characters.
std::string ValorOtherName(const ASN1_TYPE* v) {
  if (!v) return "";
  if (v->type == V_ASN1_OCTET_STRING) {
    const ASN1_STRING* s = v->value.octet_string;
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
  }
  // A UTF8String of 14 digits encodes as 0C 0E and then the digits. Both leading bytes are below
  // 0x20, so TrimControles leaves just the digits.
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_TYPE(v, &der);
  if (n <= 0) return "";
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return bytes;
}

// Cuts spaces and control bytes from both ends. The comparison is unsigned because a signed char
// would make UTF-8 bytes from 0x80 up negative, and accented letters at the ends would be cut too.
std::string TrimControles(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// The serial numbers whose token PIN this process has presented, each followed by ",".
std::mutex gTravaPINs;
std::string gPINsDefinidos;

// An empty serial would search for a lone "," and match as soon as the list held one entry, hence
// the separate test.
bool PINDefinido(const std::string& serie) {
  std::lock_guard<std::mutex> g(gTravaPINs);
  return !serie.empty() && gPINsDefinidos.find(serie + ",") != std::string::npos;
}

// Looks before adding, so marking a serial twice leaves one entry. Removal takes the comma as
// well: "0A1B" erases five characters.
void MarcarPIN(const std::string& serie, bool definido) {
  std::lock_guard<std::mutex> g(gTravaPINs);
  const size_t p = gPINsDefinidos.find(serie + ",");
  if (definido && p == std::string::npos) gPINsDefinidos += serie + ",";
  if (!definido && p != std::string::npos) gPINsDefinidos.erase(p, serie.size() + 1);
}

std::string MensagemArmazem(const TDFeSSL& ssl, const std::string& classe) {
  return classe + ". Erro ao abrir StoreName: " + ssl.StoreName +
         " Location: " + std::to_string(static_cast<int>(ssl.StoreLocation));
}

}  // namespace

// Gives a reference to the process's single chooser, so assigning through it installs one. While
// it is empty, SelecionarCertificado raises.
TSeletorCertificado& SeletorCertificado() {
  static TSeletorCertificado s;
  return s;
}

// Returns a copy made under the lock, so the caller can read it while other threads mark PINs.
std::string ListaPINsDefinidos() {
  std::lock_guard<std::mutex> g(gTravaPINs);
  return gPINsDefinidos;
}

// Once a provider is loaded explicitly, OpenSSL no longer loads the default one by itself, so both
// are named here. The legacy one brings MD4 and the old ciphers, such as RC2, found in older PFX
// files. Later calls do nothing.
void CarregarProvedoresOpenSSL() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
  });
}

// Null means the digest is not available; CalcHash and ValidarHash turn it into an exception.
const EVP_MD* DgstToEVP(TSSLDgst d) {
  switch (d) {
    case dgstMD2:
    case dgstMD4: {
      // Both come only from the legacy provider. MD2 exists only in OpenSSL builds that enable it
      // (Debian's does not, nor OpenSSL's own default build): there its fetch fails and MD2 is refused
      // as every digest the library lacks is.
      CarregarProvedoresOpenSSL();
      // Fetched on first use and kept for the life of the process; callers must not free the
      // result.
      static EVP_MD* md2 = EVP_MD_fetch(nullptr, "MD2", nullptr);
      static EVP_MD* md4 = EVP_MD_fetch(nullptr, "MD4", nullptr);
      // A failed fetch leaves its error in the queue, where a later ErroOpenSSL could report it as
      // the cause of something else.
      ERR_clear_error();
      return d == dgstMD2 ? md2 : md4;
    }
    case dgstMD5:
      return EVP_md5();
    case dgstSHA:
    case dgstSHA1:
      return EVP_sha1();
    case dgstSHA256:
      return EVP_sha256();
    case dgstSHA512:
      return EVP_sha512();
    default:
      return nullptr;
  }
}

// Collects six bits per character and emits a byte whenever eight are ready. For "TWE=", T (19)
// and W (22) make 0x4D6 in 12 bits: 0x4D, "M", goes out and four bits wait for the next character,
// which gives "a". Blanks and line breaks are skipped; any other foreign character raises.
std::string DecodificarBase64(const std::string& texto) {
  auto valor = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned int acc = 0;
  int bits = 0;
  for (char c : texto) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    // Padding ends the text: what follows it is ignored, and leftover bits are dropped. Missing
    // padding is accepted too.
    if (c == '=') break;
    const int v = valor(c);
    if (v < 0) throw EKrvDFeException("Base64 inválido");
    // acc is never reset. The shift pushes old bits off the top of the unsigned value, which is
    // harmless because they are already in the output and at most 12 bits are ever pending.
    acc = (acc << 6) | static_cast<unsigned int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

namespace {

std::string HexaMaiusculo(const unsigned char* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

}  // namespace

std::string GetSerialNumber(X509* cert) {
  if (!cert) return "";
  // The content bytes of the serial's encoding as they stand: a serial whose first byte is 0x80 or
  // more keeps the 00 byte that stands in front of it there.
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &der);
  // Also covers a failed encoding, where n is negative and der may still be null; OPENSSL_free
  // accepts null.
  if (n < 2) {
    OPENSSL_free(der);
    return "";
  }
  // After the tag: the length, in one byte or as 0x80 + the count of the length bytes that follow.
  const size_t ini = 2 + ((der[1] & 0x80) ? (der[1] & 0x7F) : 0);
  // The bytes 02 02 00 9F give ini 2 and the text "009F". With a length written as 81 80, ini is
  // 3. A header longer than the encoding gives an empty serial.
  const std::string s = ini <= static_cast<size_t>(n) ? HexaMaiusculo(der + ini, static_cast<size_t>(n) - ini) : "";
  OPENSSL_free(der);
  return s;
}

// The digest covers the certificate's whole DER encoding; its 20 bytes become 40 hexadecimal
// digits.
std::string GetHashSHA1(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!cert || !X509_digest(cert, EVP_sha1(), md, &n)) return "";
  return HexaMaiusculo(md, n);
}

// In these four readers a null certificate gives an empty text or a zero date, not an error.
std::string GetSubjectName(X509* cert) { return cert ? Nome(X509_get_subject_name(cert)) : ""; }
std::string GetIssuerName(X509* cert) { return cert ? Nome(X509_get_issuer_name(cert)) : ""; }
TDateTime GetNotBefore(X509* cert) { return cert ? DeAsn1Time(X509_get0_notBefore(cert)) : 0; }
TDateTime GetNotAfter(X509* cert) { return cert ? DeAsn1Time(X509_get0_notAfter(cert)) : 0; }

// Finds the holder's CNPJ, or failing that the CPF, in the ICP-Brasil other names of the subject
// alternative name. A certificate without that extension gives an empty text; an extension that
// does not decode raises.
std::string GetCNPJFromExtensions(X509* cert) {
  if (!cert) return "";
  const int pos = X509_get_ext_by_NID(cert, NID_subject_alt_name, -1);
  if (pos < 0) return "";
  // Emptied first so that the code in the message below belongs to this decoding.
  ERR_clear_error();
  auto* nomes = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(X509_get_ext(cert, pos)));
  if (!nomes)
    throw EKrvDFeException("GetCertExtensionName: Falha ao executar \"CryptDecodeObject\". Erro:" + ErroOpenSSL());
  // The first entry of each kind is the one read.
  std::string cnpj, pf;
  bool achouCnpj = false, achouPf = false;
  for (int i = 0; i < sk_GENERAL_NAME_num(nomes); ++i) {
    GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
    if (g->type != GEN_OTHERNAME) continue;
    char oid[64];
    // The last argument asks for the dotted number even where OpenSSL knows a name for the type;
    // the comparisons below depend on that form.
    OBJ_obj2txt(oid, sizeof oid, g->d.otherName->type_id, 1);
    const std::string valor = TrimControles(ValorOtherName(g->d.otherName->value));
    if (!achouCnpj && std::string(oid) == "2.16.76.1.3.3") {
      // The flag, not the text, marks the kind as read: an empty first value still stops a later
      // entry from being taken.
      achouCnpj = true;
      cnpj = valor.substr(0, 14);
    }
    if (!achouPf && std::string(oid) == "2.16.76.1.3.1") {
      achouPf = true;
      pf = valor;
    }
  }
  GENERAL_NAMES_free(nomes);
  // The CNPJ wins. Without one, personal data starting "0101198012345678909" gives "12345678909",
  // the 11 characters after the date; data of eight characters or fewer gives an empty text.
  if (!cnpj.empty()) return cnpj;
  // Date of birth in 8 digits, then the CPF.
  return pf.size() > 8 ? pf.substr(8, 11) : "";
}

std::string GetCertDERBase64(X509* cert) {
  if (!cert) return "";
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert, &der);
  if (n <= 0) return "";
  std::string s(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return EncodeBase64(s);
}

// ========================================================================================= back-end

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& ssl) : TDFeSSLCryptClass(ssl) { CarregarProvedoresOpenSSL(); }

TDFeOpenSSL::~TDFeOpenSSL() { Liberar(); }

// Frees what a load acquired and nulls the pointers, so a second call is harmless. It leaves
// FpDadosCertificado alone and does not touch the PIN list.
void TDFeOpenSSL::Liberar() {
  FpToken.reset();
  FpPFXData.clear();
  if (FpKey) EVP_PKEY_free(FpKey);
  if (FpCert) X509_free(FpCert);
  // The stack owns its certificates, so each one is freed along with it.
  if (FpCadeia) sk_X509_pop_free(static_cast<STACK_OF(X509)*>(FpCadeia), X509_free);
  FpKey = nullptr;
  FpCert = nullptr;
  FpCadeia = nullptr;
}

int TDFeOpenSSL::QuantidadeCadeia() const {
  return FpCadeia ? sk_X509_num(static_cast<STACK_OF(X509)*>(FpCadeia)) : 0;
}

// The certificate returned still belongs to the stack and is valid until the next Liberar; an
// index out of range gives null.
X509* TDFeOpenSSL::Cadeia(int i) const { return sk_X509_value(static_cast<STACK_OF(X509)*>(FpCadeia), i); }

// The old certificate goes first and the fields are set only at the end, so a load that raises
// leaves the object empty. The password is checked against the file's MAC before parsing, which
// lets a wrong password have its own message.
void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
  Liberar();
  ERR_clear_error();
  const std::string& dados = FpDFeSSL.DadosPFX();
  const auto* p = reinterpret_cast<const unsigned char*>(dados.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(dados.size()));
  if (!p12) {
    ERR_clear_error();
    throw EKrvDFeException("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  }
  std::unique_ptr<PKCS12, void (*)(PKCS12*)> guarda(p12, PKCS12_free);
  const std::string senha = FpDFeSSL.Senha();
  const char* s = senha.c_str();
  if (!PKCS12_verify_mac(p12, s, static_cast<int>(senha.size()))) {
    // An empty password may also mean "no password at all".
    if (!(senha.empty() && PKCS12_verify_mac(p12, nullptr, 0))) {
      ERR_clear_error();
      throw EKrvDFeException("PFXDataToCertContextWinApi: Senha informada está errada");
    }
    // PKCS12_parse must receive the same form of the password that passed the check: an empty text
    // and a null derive different keys.
    s = nullptr;
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  if (!PKCS12_parse(p12, s, &key, &cert, &ca))
    throw EKrvDFeException("PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: " + ErroOpenSSL());
  // A file without further certificates gets an empty stack, so the push below has somewhere to
  // go.
  if (!ca) ca = sk_X509_new_null();
  // The holder's certificate is the one that goes with the key, wherever it stands in the file.
  if (key && (!cert || X509_check_private_key(cert, key) != 1)) {
    // The certificate that does not match the key joins the chain, which now owns it; cert is
    // cleared so that it is not freed twice.
    if (cert) sk_X509_push(ca, cert);
    cert = nullptr;
    for (int i = 0; i < sk_X509_num(ca); ++i) {
      X509* c = sk_X509_value(ca, i);
      if (X509_check_private_key(c, key) == 1) {
        cert = c;
        // Takes the pointer out of the stack without freeing it, so ownership passes to cert.
        sk_X509_delete(ca, i);
        break;
      }
    }
  }
  // Certificates that failed the match left errors in the queue although the load may have
  // succeeded.
  ERR_clear_error();
  if (!key || !cert) {
    if (key) EVP_PKEY_free(key);
    if (cert) X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    throw EKrvDFeException("PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
  }
  // From here the object owns all three, and Liberar frees them.
  FpKey = key;
  FpCert = cert;
  FpCadeia = ca;
}

// Finds the certificate by serial in the PKCS#11 store and builds a key that signs through the
// token. FpToken is set last, so its presence means that both certificate and key loaded.
void TDFeOpenSSL::CarregarCertificadoDeNumeroSerie() {
  Liberar();
  auto& armazem = TArmazemPKCS11::Instancia();
  if (!armazem.Aberto()) throw EKrvDFeException(MensagemArmazem(FpDFeSSL, ClassName()));
  const std::string serie = FpDFeSSL.NumeroSerie();
  auto token = std::make_unique<TCertificadoToken>();
  if (!armazem.Localizar(serie, *token))
    throw EKrvDFeException("Certificado Série: \"" + serie + "\", não encontrado!");
  const auto* p = reinterpret_cast<const unsigned char*>(token->DER.data());
  FpCert = d2i_X509(nullptr, &p, static_cast<long>(token->DER.size()));
  ERR_clear_error();
  if (!FpCert) throw EKrvDFeException("Certificado Série: \"" + serie + "\", não encontrado!");
  FpKey = armazem.NovaChave(*token, FpCert);
  if (!FpKey) {
    // Only RSA keys are signed through the token; any other key is refused at loading, naming the
    // key's algorithm, instead of loading a certificate whose every signature would fail later.
    const EVP_PKEY* pub = X509_get0_pubkey(FpCert);
    const char* nome = pub ? OBJ_nid2sn(EVP_PKEY_get_base_id(pub)) : nullptr;
    const std::string algoritmo = nome ? nome : "desconhecido";
    // Comes after the algorithm's name was taken, because pub belongs to FpCert, which this call
    // frees.
    Liberar();
    throw EKrvDFeException("O Provedor de Criptografia não suporta o algoritmo: " + algoritmo);
  }
  // Moving the pointer keeps the token object at the address NovaChave received.
  FpToken = std::move(token);
}

void TDFeOpenSSL::LerDadosCertificadoCarregado() {
  if (!FpCert) throw EKrvDFeException("Certificado Digital não Carregado!");
  FpDadosCertificado.Clear();
  // A key kept by a token (hardware, or a token the system's modules present as one) is an A3
  // certificate; a key read from a PFX file is A1.
  FpDadosCertificado.Tipo = FpToken ? tpcA3 : FpKey ? tpcA1 : tpcDesconhecido;
  FpDadosCertificado.NumeroSerie = GetSerialNumber(FpCert);
  FpDadosCertificado.ThumbPrint = GetHashSHA1(FpCert);
  FpDadosCertificado.SetSubjectName(GetSubjectName(FpCert));
  // The extensions are read only when the subject name yielded no CNPJ.
  if (FpDadosCertificado.CNPJ.empty()) FpDadosCertificado.CNPJ = GetCNPJFromExtensions(FpCert);
  FpDadosCertificado.DataVenc = GetNotAfter(FpCert);
  FpDadosCertificado.DataInicioValidade = GetNotBefore(FpCert);
  FpDadosCertificado.SetIssuerName(GetIssuerName(FpCert));
  FpDadosCertificado.DERBase64 = GetCertDERBase64(FpCert);
  FpCertificadoLido = true;
  // The token's PIN, presented once per serial while the certificate stays loaded.
  const std::string senha = FpDFeSSL.Senha();
  const std::string serie = FpDadosCertificado.NumeroSerie;
  // Without a password nothing is presented, and a serial already in the list is not presented
  // again, even by another object.
  if (FpToken && FpDadosCertificado.Tipo == tpcA3 && !senha.empty() && !PINDefinido(serie)) {
    const std::string erro = MensagemPIN(TArmazemPKCS11::Instancia().DefinirPIN(*FpToken, senha), false);
    if (!erro.empty()) {
      // Never presented again: the operator must type the PIN anew (this also unloads).
      FpDFeSSL.SetSenha("");
      throw EKrvDFeException(erro);
    }
    // Marked only after the token accepted the PIN, so a refused one is never recorded as
    // presented.
    MarcarPIN(serie, true);
  }
}

// The result is cached until the next Liberar. A certificate that came from PFX bytes returns
// those same bytes; otherwise a new PFX is built. For a token key null is passed on purpose, which
// makes the export raise.
std::string TDFeOpenSSL::GetCertPFXData() {
  if (!FpPFXData.empty()) return FpPFXData;
  FpDFeSSL.CarregarCertificadoSeNecessario();
  if (!FpDFeSSL.DadosPFX().empty()) {
    FpPFXData = FpDFeSSL.DadosPFX();
  } else {
    FpPFXData = ExportCertStoreToPFXData(FpCert, ChaveNoToken() ? nullptr : FpKey,
                                         static_cast<STACK_OF_X509*>(FpCadeia), FpDFeSSL.Senha());
  }
  return FpPFXData;
}

std::string ExportCertStoreToPFXData(X509* cert, EVP_PKEY* chave, STACK_OF_X509* cadeia, const std::string& senha) {
  // A key kept by a token cannot leave it (its holder passes none).
  if (!cert || !chave || TArmazemPKCS11::ChaveDoToken(chave))
    throw EKrvDFeExceptionNoPrivateKey("Certificado não permite Exportar Chave Privada.");
  CarregarProvedoresOpenSSL();
  ERR_clear_error();
  // The zeros leave the ciphers and iteration counts to the library's defaults. The call takes
  // ownership of none of its arguments, so the caller still frees key, certificate and chain.
  PKCS12* p12 = PKCS12_create(senha.c_str(), nullptr, chave, cert, reinterpret_cast<STACK_OF(X509)*>(cadeia), 0, 0,
                              0, 0, 0);
  if (!p12)
    throw EKrvDFeException("ExportCertStoreToPFXData: Falha em \"PFXExportCertStoreEx\" Erro: " + ErroOpenSSL());
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  PKCS12_free(p12);
  if (n <= 0)
    throw EKrvDFeException("ExportCertStoreToPFXData: Falha em \"PFXExportCertStoreEx\" Erro: " + ErroOpenSSL());
  std::string r(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return r;
}

// Rebuilds the list from the store without touching the loaded certificate. An entry that does not
// decode is skipped, and its error is cleared at the end.
void TDFeOpenSSL::LerCertificadosStore() {
  FpListaCertificados.Clear();
  auto& armazem = TArmazemPKCS11::Instancia();
  if (!armazem.Aberto()) throw EKrvDFeException(MensagemArmazem(FpDFeSSL, ClassName()));
  for (const auto& c : armazem.Certificados()) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.DER.data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(c.DER.size()));
    if (!x) continue;
    const std::unique_ptr<X509, decltype(&X509_free)> dono(x, X509_free);  // also when a reading raises
    TDadosCertificado& d = FpListaCertificados.New();
    d.NumeroSerie = GetSerialNumber(x);
    d.ThumbPrint = GetHashSHA1(x);
    d.SetSubjectName(GetSubjectName(x));
    if (d.CNPJ.empty()) d.CNPJ = GetCNPJFromExtensions(x);
    d.DataVenc = GetNotAfter(x);
    d.DataInicioValidade = GetNotBefore(x);
    d.SetIssuerName(GetIssuerName(x));
    d.DERBase64 = GetCertDERBase64(x);
  }
  ERR_clear_error();
}

// Unloads the current certificate before asking, so cancelling leaves none loaded. On a choice it
// returns the serial of the newly loaded certificate.
std::string TDFeOpenSSL::SelecionarCertificado() {
  FpDFeSSL.DescarregarCertificado();
  auto& seletor = SeletorCertificado();
  if (!seletor) throw EKrvDFeException("\"SelecionarCertificado\" não suportado em: " + ClassName());
  auto& armazem = TArmazemPKCS11::Instancia();
  if (!armazem.Aberto()) throw EKrvDFeException(MensagemArmazem(FpDFeSSL, ClassName()));
  std::vector<TOpcaoCertificado> opcoes;
  for (const auto& c : armazem.Certificados()) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.DER.data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(c.DER.size()));
    if (!x) continue;
    const std::unique_ptr<X509, decltype(&X509_free)> dono(x, X509_free);  // also when a reading raises
    TDadosCertificado d;
    d.SetSubjectName(GetSubjectName(x));
    TOpcaoCertificado o;
    o.NumeroSerie = c.NumeroSerie;
    o.EmitidoPara = d.RazaoSocial.empty() ? d.SubjectName() : d.RazaoSocial;
    o.CNPJ = d.CNPJ.empty() ? GetCNPJFromExtensions(x) : d.CNPJ;
    // With label "Empresa" on token "Token1" the operator sees "Empresa (Token1)"; without a
    // label, just "Token1".
    o.NomeAmigavel = c.Rotulo.empty() ? c.RotuloToken : c.Rotulo + " (" + c.RotuloToken + ")";
    o.Validade = GetNotAfter(x);
    opcoes.push_back(std::move(o));
  }
  ERR_clear_error();
  const TEscolhaCertificado escolha =
      seletor(opcoes, "Selecione um Certificado", "Selecione o Certificado que deseja utilizar:");
  // An empty serial means nothing was chosen.
  if (escolha.NumeroSerie.empty()) return "";
  FpDFeSSL.SetNumeroSerie(escolha.NumeroSerie);
  if (!escolha.Senha.empty()) FpDFeSSL.SetSenha(escolha.Senha);
  // Loading comes last because setting the password unloads the certificate.
  FpDFeSSL.CarregarCertificado();
  return FpDFeSSL.NumeroSerie();
}

std::string TDFeOpenSSL::Versao() { return std::string(OpenSSL_version(OPENSSL_VERSION)) + ", " + TArmazemPKCS11::Versao(); }

namespace {

// Feeds the whole stream, from its start, in blocks of 32 KB; false when `alimentar` refuses a block.
template <typename F>
bool LerEmBlocos(std::istream& dados, F alimentar) {
  // An earlier pass leaves the end and fail flags set, and with the fail flag on seekg would do
  // nothing. Clearing them lets the same stream be hashed and then verified.
  dados.clear();
  dados.seekg(0, std::ios::beg);
  std::vector<char> bloco(32768);
  while (dados) {
    dados.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    // The last read usually falls short and sets the fail flag, yet its bytes count: 70000 bytes
    // arrive as 32768, 32768 and 4464. An empty stream feeds nothing and still succeeds.
    const std::streamsize n = dados.gcount();
    if (n > 0 && !alimentar(reinterpret_cast<const unsigned char*>(bloco.data()), static_cast<size_t>(n)))
      return false;
  }
  return true;
}

}  // namespace

// Returns raw bytes, not hexadecimal or Base64. A plain digest needs no certificate; signing loads
// one if necessary and uses its private key.
std::string TDFeOpenSSL::CalcHash(std::istream& dados, TSSLDgst digest, bool assina) {
  const EVP_MD* md = DgstToEVP(digest);
  if (!md) throw EKrvDFeException("Digest " + DgstToStr(digest) + " não suportado em " + ClassName());
  ERR_clear_error();
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!assina) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        !LerEmBlocos(dados, [&](const unsigned char* p, size_t t) { return EVP_DigestUpdate(ctx.get(), p, t) == 1; }) ||
        EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
      throw EKrvDFeException("Falha ao calcular o digest , erro: $" + ErroOpenSSL());
    return std::string(reinterpret_cast<char*>(out), n);
  }
  FpDFeSSL.CarregarCertificadoSeNecessario();
  if (!FpKey) throw EKrvDFeException("Certificado não pode ser carregado por OpenSSL");
  size_t tam = 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, FpKey) != 1 ||
      !LerEmBlocos(dados,
                   [&](const unsigned char* p, size_t t) { return EVP_DigestSignUpdate(ctx.get(), p, t) == 1; }) ||
      EVP_DigestSignFinal(ctx.get(), nullptr, &tam) != 1)
    throw EKrvDFeException("Falha ao assinar , erro: $" + ErroOpenSSL());
  // The call with a null buffer gave only the largest possible size. The next one signs and sets
  // tam to the real length.
  std::string sig(tam, '\0');
  if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &tam) != 1) {
    // A token's refusal (PIN, removed token) says more than OpenSSL's code.
    const std::string token = TArmazemPKCS11::TomarUltimoErro();
    if (!token.empty()) {
      ERR_clear_error();
      throw EKrvDFeException(token);
    }
    throw EKrvDFeException("Falha ao assinar , erro: $" + ErroOpenSSL());
  }
  // The key's length, zero bytes at either end included: a signature cut short of it fails PKCS#1 verification.
  sig.resize(tam);
  return sig;
}

// Unsigned, hash is the raw digest to compare with; signed, it is a signature checked with the
// certificate's public key, so no private key is needed.
bool TDFeOpenSSL::ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash, bool assinado) {
  const EVP_MD* md = DgstToEVP(digest);
  if (!md) throw EKrvDFeException("Digest " + DgstToStr(digest) + " não suportado em " + ClassName());
  // Compared whole: a value that merely contains the digest among other bytes is not that digest.
  if (!assinado) return CalcHash(dados, digest, false) == hash;
  if (!FpCert) FpDFeSSL.CarregarCertificado();
  EVP_PKEY* pub = X509_get0_pubkey(FpCert);
  if (!pub) throw EKrvDFeException("Falha ao ler a chave pública do certificado , erro: $" + ErroOpenSSL());
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, pub) != 1 ||
      !LerEmBlocos(dados,
                   [&](const unsigned char* p, size_t t) { return EVP_DigestVerifyUpdate(ctx.get(), p, t) == 1; }))
    throw EKrvDFeException("Falha ao verificar a assinatura , erro: $" + ErroOpenSSL());
  // The result is 1 for a match, 0 for a mismatch and may be negative for a malformed signature;
  // the last two both return false without raising.
  const int r = EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
  ERR_clear_error();
  return r == 1;
}

void TDFeOpenSSL::DescarregarCertificado() {
  // The PIN this process presented is cleared from the token; failures here change nothing.
  const std::string serie = FpDadosCertificado.NumeroSerie;
  if (PINDefinido(serie)) {
    try {
      // Must run before Liberar, which releases FpToken.
      if (FpToken) TArmazemPKCS11::Instancia().DefinirPIN(*FpToken, "");
    } catch (...) {
    }
    // With the mark gone, the next load presents the PIN again.
    MarcarPIN(serie, false);
  }
  Liberar();
  // The base class goes last, after the serial it may clear has served the PIN step.
  TDFeSSLCryptClass::DescarregarCertificado();
}

// Loads a certificate alone, with no key, which is enough for ValidarHash to check a signature.
// The previous certificate is dropped first: bytes that are not a certificate return false,
// invalid Base64 raises, and both leave nothing loaded.
bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  DescarregarCertificado();
  const std::string der = DecodificarBase64(dadosX509Base64);
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* c = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  ERR_clear_error();
  if (!c) return false;
  FpCert = c;
  FpDadosCertificado.Clear();
  FpDadosCertificado.NumeroSerie = GetSerialNumber(FpCert);
  FpDadosCertificado.ThumbPrint = GetHashSHA1(FpCert);
  FpDadosCertificado.SetSubjectName(GetSubjectName(FpCert));
  if (FpDadosCertificado.CNPJ.empty()) FpDadosCertificado.CNPJ = GetCNPJFromExtensions(FpCert);
  FpDadosCertificado.DataVenc = GetNotAfter(FpCert);
  FpDadosCertificado.DataInicioValidade = GetNotBefore(FpCert);
  FpDadosCertificado.SetIssuerName(GetIssuerName(FpCert));
  FpDadosCertificado.DERBase64 = GetCertDERBase64(FpCert);
  // Success also requires a readable subject name.
  return !FpDadosCertificado.SubjectName().empty();
}

}  // namespace kv::fiscal
