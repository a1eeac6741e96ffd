// The system's certificate store on this platform: the certificates kept on the PKCS#11 tokens that
// p11-kit's configuration names (OpenSC for smart cards and USB tokens, or any other configured
// module), each with its private key on the token. The store lists the certificates that have a key,
// finds one by serial number, presents the token's PIN and clears it, and lends the key to OpenSSL
// as a key whose private operations the token performs.
//
// Invariants:
// - the modules are loaded and initialised once per process, on first use, by p11-kit;
// - a private key never leaves its token: the token signs (PKCS#1 v1.5 over a DigestInfo, or raw RSA
//   for the padding OpenSSL makes itself); nothing reads or copies the key;
// - one session per token stays open for the rest of the run, so that a PIN presented once holds for
//   every later signature until it is cleared; every call into the modules is serialised;
// - a token's return code reaches the operator only inside a Portuguese message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace kv::fiscal {

// One certificate of the store.
struct TCertificadoToken {
  std::string NumeroSerie;  // the certificate's serial, upper-case hexadecimal
  std::string DER;          // the certificate's bytes
  std::string Rotulo;       // the object's label: its friendly name
  std::string RotuloToken;  // the label of the token that keeps it
  // Where it lives: the module (its place in the loaded list), the slot and the id shared by the
  // certificate and its key.
  size_t Modulo = 0;
  unsigned long Slot = 0;
  std::string IdChave;
};

// PKCS#11 return codes the PIN answers are judged by.
inline constexpr unsigned long kCKR_OK = 0x0;
inline constexpr unsigned long kCKR_PIN_INCORRECT = 0xA0;
inline constexpr unsigned long kCKR_PIN_INVALID = 0xA1;
inline constexpr unsigned long kCKR_PIN_LEN_RANGE = 0xA2;
inline constexpr unsigned long kCKR_PIN_EXPIRED = 0xA3;
inline constexpr unsigned long kCKR_PIN_LOCKED = 0xA4;
inline constexpr unsigned long kCKR_USER_ALREADY_LOGGED_IN = 0x100;
inline constexpr unsigned long kCKR_USER_NOT_LOGGED_IN = 0x101;
inline constexpr unsigned long kCKR_DEVICE_REMOVED = 0x32;
inline constexpr unsigned long kCKR_TOKEN_NOT_PRESENT = 0xE0;
inline constexpr unsigned long kCKR_SLOT_ID_INVALID = 0x3;
inline constexpr unsigned long kCKR_TOKEN_NOT_RECOGNIZED = 0xE1;
inline constexpr unsigned long kCKR_KEY_HANDLE_INVALID = 0x60;
inline constexpr unsigned long kCKR_OBJECT_HANDLE_INVALID = 0x82;
inline constexpr unsigned long kCKR_KEY_SIZE_RANGE = 0x62;
inline constexpr unsigned long kCKR_KEY_TYPE_INCONSISTENT = 0x63;

// The operator's text for a token's answer to a PIN set (or cleared): empty for success (also when
// the user was already in, or already out when clearing); the wrong-PIN and blocked-PIN texts; any
// other code as "Falha ao Definir PIN do Certificado. Erro: " and eight hexadecimal digits, only when
// `reportarTudo` is on (empty otherwise).
std::string MensagemPIN(unsigned long codigo, bool reportarTudo);

// The operator's text for a failed acquisition of the certificate's key on the token: a slot or token
// the modules do not know is a provider not found; a key the token does not hold (or a handle it no
// longer knows) is a key container that could not be opened; a key of the wrong type or size is a
// corrupted key structure; any other code is "Falha em obter Provedor de Criptografia do
// Certificado. Erro: " and eight hexadecimal digits.
std::string MsgErroGetCryptProvider(unsigned long codigo);

class TArmazemPKCS11 {
 public:
  static TArmazemPKCS11& Instancia();

  // Whether the configured modules could be loaded (an empty configuration loads, with no tokens).
  bool Aberto();
  // The certificates whose private key is on a token, in module, slot and object order. A token
  // whose keys are hidden until the PIN is given offers its end-entity certificates that carry an id.
  std::vector<TCertificadoToken> Certificados();
  // The certificate with this serial (upper-case hexadecimal, as GetSerialNumber gives it).
  bool Localizar(const std::string& numeroSerie, TCertificadoToken& certificado);
  // Presents the PIN to the certificate's token (empty: clears it, logging the user out). The token's
  // code.
  unsigned long DefinirPIN(const TCertificadoToken& certificado, const std::string& pin);
  // How many PINs were presented to tokens in this process (cleared ones not counted).
  int PINsApresentados() const { return FPINsApresentados; }
  // RSA signature by the token: `bruto` false signs a DigestInfo with PKCS#1 v1.5 padding made by the
  // token, true applies the private key to an already padded block. Raises EKrvDFeException.
  std::string AssinarRSA(const TCertificadoToken& certificado, bool bruto, const std::string& entrada);
  // An OpenSSL key holding the certificate's public key, whose private operations run on the token
  // (owned by the caller). Null when the certificate's key is not RSA.
  EVP_PKEY* NovaChave(const TCertificadoToken& certificado, X509* cert);
  // Whether the key was made by NovaChave.
  static bool ChaveDoToken(EVP_PKEY* chave);
  // The Portuguese text of the last failure of a token operation on this thread, taken (emptied) by
  // the read; OpenSSL only learns that the operation failed.
  static std::string TomarUltimoErro();
  // "p11-kit <version>".
  static std::string Versao();

 private:
  TArmazemPKCS11() = default;
  ~TArmazemPKCS11();
  struct TEstado;
  TEstado& Estado();
  TEstado* FEstado = nullptr;
  int FPINsApresentados = 0;
};

}  // namespace kv::fiscal
