// What happens to an NFC-e after its document was built: the send and its answer, the status query
// by access key, the cancellation event, and what each stores on the `nfce` row. This is the one
// place that sends a built NFC-e and stores its outcome; the emission course, the sale options and
// the tools all go through it.
//
// Invariants:
// - An authorisation is stored only with its protocol and the nfeProc file (signed document plus
//   the authority's protocol); its path goes to `nof_xml`, so the NFC-e can be printed and cancelled.
// - Before a send the row is marked "sent, outcome unknown" with the key and the signed file kept on
//   disk; a send without an answer leaves that mark, so the next attempt asks the authority about the
//   key first and, when it does not know it, sends the very same signed file again. Only a definite
//   answer of the authority (a rejection status) replaces the mark.
// - A cancellation changes the row only when the authority registered it (135, 155).
// - Every value reaches the statements as a bound parameter.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace kv::fiscal {
class TKrvNFe;
class NotaFiscal;
}  // namespace kv::fiscal

namespace kv::nfce {

using Json = nlohmann::ordered_json;

// Called with the name of each step an issue has just done ("linhas", "venda", "xml", "marcada",
// "enviada", "gravada"); empty in the program.
std::function<void(const char* etapa)>& EtapaEmissaoNfce();
void MarcarEtapaEmissao(const char* etapa);

// First line of `nof_erro` while the outcome of a send is unknown.
inline constexpr const char* kEnvioSemResposta = "Envio sem resposta da receita; a NFC-e será consultada antes de um novo envio.";

// Status of an NFC-e row.
enum TStatusNfce { snAguardando = 1, snIncorreta = 2, snEmitida = 3, snCancelada = 4, snRejeitada = 5, snEstornada = 6 };

// The row fields the emission and the queries use.
struct TLinhaNfce {
  bool existe = false;
  std::string idpk, idempotente, chave, erro, xml, origemIdpk;
  int status = 0, numero = 0, serie = 0;
  bool EnvioIncerto() const { return status == snIncorreta && erro.rfind(kEnvioSemResposta, 0) == 0; }
};
TLinhaNfce LerLinhaNfce(const std::string& nfceIdpk);

// Where the signed document of one build of an NFC-e is kept until it is authorised: one folder per
// NFC-e (its idempotency key, else its id), one file per access key. A folder name other than letters,
// digits, "-" and "_", or a key other than 44 digits, is refused (EKrvNFeException).
std::string PastaXmlAssinado(const TLinhaNfce& linha);
std::string CaminhoXmlAssinado(const TLinhaNfce& linha, const std::string& chave);
bool CaminhoXmlAssinadoValido(const TLinhaNfce& linha, const std::string& chave);

// Outcome of a send or a query, decided by the exception's class and the authority's status code.
enum class TDesfecho {
  Autorizada,     // status 100 with a protocol, stored
  Rejeitada,      // a definite answer of the authority that is not an authorisation
  SemResposta,    // no answer (time-out, dropped or refused connection): the outcome is unknown
  FalhaLocal      // the document could not be sent (signing, schema, configuration)
};
struct TResultadoEnvio {
  TDesfecho desfecho = TDesfecho::FalhaLocal;
  int cStat = 0;
  std::string mensagem;       // the exception's or the authority's message, as raised
  std::string chaveDuplicada; // the key named by a "Duplicidade ... [chNFe:K]" answer
  std::string causa;          // SemResposta: why no answer came, in the operator's words (raw text logged)
  bool construida = true;     // false when the document could not be built (nothing was sent)
};

// Saves the component's first (signed) note beside the row, marks the row "outcome unknown" with its
// key, sends it and stores what came back. Never raises: every failure is in the result and on the row.
TResultadoEnvio TransmitirNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk, int lote);
// Builds the document with `construir` (which leaves the signed note in the component) and sends it
// as TransmitirNfce does. A build that raises or leaves no note is stored as the failure
// (status 2 with the build's message), nothing is sent, and `construida` is false.
TResultadoEnvio ConstruirETransmitirNfce(kv::fiscal::TKrvNFe& componente, const std::function<void()>& construir,
                                         const std::string& nfceIdpk, int lote);
// The operator's words for a build that failed before anything was sent: a certificate that does not
// open is said so in Portuguese; the component's own function names never reach the screen.
std::string TextoFalhaConstrucao(const std::string& falha);
// Loads the signed file of the row's current key into the component (false when it is not on disk).
bool CarregarXmlAssinado(kv::fiscal::TKrvNFe& componente, const TLinhaNfce& linha);

// Stores an authorised note: nfeProc path, key, protocol, its date-time, QR-code link, status 3.
void PreencherDadosNfceEmitida(const std::string& nfceIdpk, kv::fiscal::NotaFiscal& nota);
// Stores a failed issue (status 2 and the text).
void PreencherErroNfce(const std::string& nfceIdpk, const std::string& motivo);

// What the authority says about a key.
enum class TSituacaoChave { Desconhecida, Autorizada, Cancelada, Denegada, SemResposta };
struct TConsultaChave {
  TSituacaoChave situacao = TSituacaoChave::SemResposta;
  int cStat = 0;
  std::string motivo;
  std::string causa;  // SemResposta: why no answer came, in the operator's words
};
// Queries `chave` for the row; an authorisation of a key whose signed file this NFC-e kept is
// stored as a send stores it, a cancellation is recorded. Raises on a failed store.
TConsultaChave ConsultarChaveNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk, const std::string& chave);

// The status query of the operator (the sale options and the panel's retry): true when the authority
// answered with a state for the row's key. `avisos` switches the result toasts on.
bool ConsultarNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk, bool avisos);

// The cancellation event of an authorised NFC-e; {"status": "sucesso"} or {"status": "erro",
// "motivo", ["codigo"]}. The justification is trimmed and cut at 255 characters.
Json CancelarNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk, const std::string& justificativa,
                  bool cancelarVenda);

// Why the authority gave no answer to the component's last exchange, in the operator's words: the
// transfer's failure (time-out, dropped or refused connection, certificate), an HTTP error status or
// an empty answer. `bruta` (the component's own message) goes to the log.
std::string CausaSemResposta(kv::fiscal::TKrvNFe& componente, const std::string& bruta);

// The key named in "[chNFe:K]" of a duplicate answer, empty when there is none.
std::string ChaveDaDuplicidade(const std::string& mensagem);

}  // namespace kv::nfce
