// The course of one NFC-e issue, as the emission panel runs it on a worker: rows (when there are
// none), the sale marked finished with its note, the document built from the stored rows, the send,
// and the answer stored; and the recovery steps (retry, next number).
//
// Invariants:
// - Numbering belongs to the row generation: this course never steps the counter itself.
// - Every path ends in a result the panel can show: authorised (status 3 on the row) or an error
//   text; nothing leaves the panel waiting.
// - A retry asks the authority about the row's key before anything else. A key the authority does
//   not know, after a send without answer, goes out again as the same signed file; only a definite
//   rejection (or a corrected NFC-e) builds a new document.
// - A duplicate "with a difference in the key [chNFe:K]" first asks about K: when K is this NFC-e's
//   own earlier build and authorised, that authorisation is stored and the issue succeeds.
// - In receipt mode no statement touches `venda`.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "fiscal/nfce/nfce_situacao.h"

namespace kv::fiscal {
class TKrvNFe;
}

namespace kv::nfce {

// What the issue needs of the fiscal data module (installed by the program's composition).
struct TOperacoesNfce {
  // The one fiscal component, configured for the open company, and its lock: every use of the
  // component happens while the lock is held.
  std::function<kv::fiscal::TKrvNFe*()> Componente;
  std::function<std::recursive_mutex*()> Trava;
  // Rows (numbered) of a sale; returns the new id, empty when none was made.
  std::function<std::string(const std::string& vendaIdpk)> GerarNfce;
  // Rows (numbered) of a receivable receipt.
  std::function<std::string(const std::string& tipoIntegracao, const std::string& tipoCobranca,
                            const std::string& cobrancaIdpk, const std::string& formaPgtoIdpk,
                            const std::string& contaIdpk, double valorRecebido)>
      GerarNfceRecebimento;
  // Builds, signs and saves the document of the stored rows into the component (new key).
  std::function<void(const std::string& nfceIdpk)> GerarXmlNfce;
  // Gives the NFC-e the next free number and clears its key.
  std::function<void(const std::string& nfceIdpk)> AtualizarNfceProximoNumero;
  // The device's fiscal series (the batch number of a send).
  std::function<int()> SerieFiscal;
  // Reconfigures the component for a company (after the CSC was cleared, ...).
  std::function<void(const std::string& empresaIdpk)> PreencherDadosNfce;
  // Loads a company's stored certificate into the component and refreshes its certificate flags.
  std::function<void(const std::string& empresaIdpk)> PreencherCertificadoDigital;
};
TOperacoesNfce& OperacoesNfce();
// Holds the component's lock for the life of the object (nothing when no lock is installed).
class TTravaComponente {
 public:
  TTravaComponente();
 private:
  std::unique_lock<std::recursive_mutex> trava_;
};
// True when every operation an issue needs is installed.
bool EmissaoDisponivel();

// The texts the panel shows for a failed issue. A send without answer is never a rejection: the
// authority may have authorised it, and the retry asks about the key before anything else.
// What follows "Mensagem original: " is the cause in Portuguese, not the exception's own message:
// that message is the HTTP or TLS library's raw English error, which must not reach the operator's
// screen; the exception's own text is written to the log instead.
inline constexpr const char* kTextoSemResposta =
    "Houveram falhas ao enviar NFC-e para a receita.\r\nPossíveis causas:\r\n"
    "1 - Sem conexão com a internet.\r\n2 - Servidores da receita fora do ar.\r\n"
    "3 - Validade do certificado digital expirada.\r\n\r\n"
    // Only what this program shows: the panel's own buttons and the side menu's NFC-e list (the payment
    // screen refuses "Finalizar venda" for a sale whose note went without answer).
    "Use o botão \"Tentar emitir novamente (F3)\", que consulta a SEFAZ antes de um novo envio, ou "
    "\"Finalizar e corrigir depois (F1)\" e, assim que normalizar, transmita a NFC-e pelo menu "
    "\"Cupons Fiscais (NFC-e)\".\r\n\r\nMensagem original: ";
inline constexpr const char* kTextoCsc =
    "Código Hash(CSC) não informado, ou informado incorretamente.\r\n"
    "Tente emitir novamente para informar o CSC, ou informe pelo KorvessaWeb.";

struct TResultadoEmissao {
  bool emitida = false;
  std::string nfceIdpk;
  std::string erro;        // the composed text for the error area
  bool falhaInicio = false;  // the issue never got going (no rows): only "Voltar"
  bool duplicidadeComDiferenca = false;
  bool duplicidade = false;
  bool cscLimpo = false;
  bool semResposta = false;  // the authority did not answer: outcome unknown, the retry asks first
  bool rejeitada = false;    // the authority answered with a refusal
  bool naoEnviada = false;   // it failed before anything was sent (build, signing, certificate, number)
};

class TEmissaoNfce {
 public:
  TEmissaoNfce(std::string vendaIdpk, std::string nfceIdpk, bool recebimento);

  // A new issue: rows when there are none, the sale marked, build and send.
  TResultadoEmissao Emitir(const std::string& empresaIdpk);
  // A new issue of a receivable receipt with its charge data.
  TResultadoEmissao EmitirRecebimento(const std::string& empresaIdpk, const std::string& tipoIntegracao,
                                      const std::string& tipoCobranca, const std::string& cobrancaIdpk,
                                      const std::string& formaPgtoIdpk, const std::string& contaIdpk,
                                      double valorRecebido);
  // Existing rows sent again: the row's key is asked about first, then the same file or a new build.
  TResultadoEmissao EmitirExistente(const std::string& empresaIdpk) { return EmitirExistente(empresaIdpk, TEnvioExistente::Envio); }
  // The operator's retry ("Tentar emitir novamente"): as EmitirExistente.
  TResultadoEmissao TentarNovamente(const std::string& empresaIdpk) {
    return EmitirExistente(empresaIdpk, TEnvioExistente::Retentativa);
  }
  // After the correction screen: the key is asked about as in a retry, then the rows are built again.
  TResultadoEmissao EmitirCorrigida(const std::string& empresaIdpk) {
    return EmitirExistente(empresaIdpk, TEnvioExistente::Corrigida);
  }
  // The next free number, then a new build and send.
  TResultadoEmissao EmitirProximoNumero(const std::string& empresaIdpk);
  // Its two halves: the panel gives the number on the main thread (empty when it worked, else the
  // failure to show) and sends on a worker.
  std::string DarProximoNumero();
  TResultadoEmissao EnviarComProximoNumero(const std::string& empresaIdpk);

  // Marks the sale finished with its note generated (never in receipt mode).
  void AtualizarStatusTipoVenda();

  // Called on the worker right before the note goes to the authority (a build and send, or the same
  // signed document sent again); the panel shows "Efetuando a emissão na receita!" from then on.
  std::function<void()> AoEnviar;

  const std::string& NfceIdpk() const { return nfce_; }
  const std::string& VendaIdpk() const { return venda_; }
  bool Recebimento() const { return recebimento_; }

 private:
  enum class TEnvioExistente { Envio, Retentativa, Corrigida };
  TResultadoEmissao EmitirExistente(const std::string& empresaIdpk, TEnvioExistente modo);
  TResultadoEmissao ConstruirEEnviar(const std::string& empresaIdpk);
  TResultadoEmissao Concluir(const TResultadoEnvio& envio, const std::string& empresaIdpk);
  TResultadoEmissao Sucesso();
  void LimparCsc(const std::string& empresaIdpk);

  std::string venda_, nfce_;
  bool recebimento_ = false;
};

// The composed error text for a failed send (the long no-answer text, the CSC text, the duplicate note).
std::string TextoErroEnvio(const TResultadoEnvio& envio);

}  // namespace kv::nfce
