// Cancelling a finished sale: with its NFC-e (the authority's cancellation event first, then the
// sale and the cash reversal), or a sale without NFC-e at once.
//
// Invariants:
// - Nothing changes locally unless the authority registered the cancellation (135 or 155), or, when its
//   answer was lost or refused as a duplicate (573), the status query finds the note cancelled there.
// - The cash reversal runs only when the register is controlled (`controlar_caixa` "S") and there
//   is a sale; a bonus sale is reversed with the bonus posting, with or without NFC-e.
// - The justification counts without the blanks around it: more than 14 characters.
// - A sale with a return is not cancelled (VendaComDevolucao), with or without NFC-e.
// - A cancelled finished sale gives its units back to the local stock in the transaction that marks it
//   cancelled.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kv::fiscal {
class TKrvNFe;
}
namespace kv::db {
class Query;
class Value;
}

namespace kv::nfce {

// The toast that refuses a justification, empty when it may be sent.
struct TAvisoJustificativa {
  std::string texto, tipo;
  int segundos = 0;
};
TAvisoJustificativa ValidarJustificativa(const std::string& justificativa);

// A sale with a return (one not cancelled) is never cancelled: its returned items were already
// refunded, and the cancellation would refund the customer a second time.
extern const char* const kVendaComDevolucao;
bool VendaComDevolucao(const std::string& vendaIdpk);

// Gives back to the local stock what the sale took when it was finished, on the query's transaction; run
// before the sale is marked cancelled (a sale already cancelled, or never finished, gives nothing).
void DevolverEstoqueVenda(kv::db::Query& q, const kv::db::Value& venda);

// Reverses the cash postings of a sale (bonus posting when `bonificacao`).
using TEstornoCaixa = std::function<void(const std::string& vendaIdpk, bool bonificacao)>;

// The cash reversal failed after the cancellation was recorded (with an NFC-e: registered by the
// authority): NFC-e and sale stay cancelled. what() carries the reversal's raw cause, for the log.
class EEstornoCaixa : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TResultadoCancelamento {
  bool sucesso = false;
  std::string erro;  // the composed text ("Código:"/"Motivo:" lines) of a refusal
};

// Raises EEstornoCaixa when only the cash reversal failed; any other exception means the cancellation
// itself failed.
TResultadoCancelamento CancelarVendaComNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk,
                                            const std::string& vendaIdpk, bool bonificacao,
                                            const std::string& justificativa, bool controlarCaixa,
                                            const TEstornoCaixa& estornar);
// Raises when the sale has a return, or when the sale update or its cash reversal fails: both are
// written in one transaction, so a failure leaves the sale finished and its cash as it was.
void CancelarVendaSemNfce(const std::string& vendaIdpk, bool bonificacao, bool controlarCaixa,
                          const TEstornoCaixa& estornar);

}  // namespace kv::nfce
