// The PIX charge of the PIX screen, without its widgets: the instant charge asked of the server's PIX
// service for the amount, its state polled until it is settled, the settled charge recorded as a PIX
// movement (cobranca_registros), and the charge removed when the operator gives up on it.
//
// Invariants:
// - At most one call of a charge runs at a time (the screen waits for a running poll before it
//   cancels); none of these runs on the main thread.
// - A charge counts as paid only once its movement is committed; an incomplete or foreign answer
//   (no id, an id that is not a number, no payment data) never does.
// - A charge the server made is the charge's (PixIdpk) and the line's before anything else of the answer
//   is read, so that the cancel can remove it whatever the answer lacks; a reload's old id stays until
//   a new charge replaces it.
// - A charge reloaded is asked for first: settled, it is recorded; still open, it is shown again;
//   expired, cancelled or unknown to the server, a new one is made. An open charge without its code is
//   removed on the server before a new one is made; when the removal is refused or unanswered, the
//   old charge is kept and polled, never left open beside a new one.
// - The line points to the charge while it is open; a removal confirmed by the server unlinks that
//   line only.
#pragma once

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "payment/cobranca_campos.h"
#include "sale/contexto_venda.h"

namespace kv::sync {
class TFinanceiroMovimentoPix;
}

namespace kv::payment {

using Json = nlohmann::ordered_json;

// The server's PIX service as the charge uses it; each call answers the parsed answer, or nothing
// when no answer came.
class IServicoPix {
 public:
  virtual ~IServicoPix() = default;
  virtual std::optional<Json> PostPixInstantaneo(const Json& pedido) = 0;
  virtual std::optional<Json> GetPixInstantaneo(const std::string& pixIdpk) = 0;
  virtual std::optional<Json> DeletePixInstantaneo(const std::string& pixIdpk) = 0;
};

// The synchronisation engine's PIX synchroniser, told the open company before each call.
std::unique_ptr<IServicoPix> ServicoPixSincronizacao(sync::TFinanceiroMovimentoPix& pix,
                                                     std::function<std::string()> empresaAberta);

struct TCobrancaPixGerada {
  enum class Situacao { SemResposta, Recusada, Gerada } Estado = Situacao::SemResposta;
  QString Mensagem;  // the refusal shown to the operator
  QString Hash;      // the copy-and-paste code
};

struct TConsultaPix {
  bool Respondeu = false;
  bool Paga = false;
  QString Status;  // "Aguardando", "Liquidado", "Expirado"...; empty when not found
  QString Hash;
};

enum class TRemocaoPix { Removida, Recusada, SemResposta };

class TCobrancaPix {
 public:
  TCobrancaPix(sale::ContextoVenda& ctx, IServicoPix& servico) : ctx_(ctx), servico_(servico) {}

  TCamposCobranca Campos;
  QString PixIdpk;

  // "fmp_descricao", "fmp_valor", then "fmp_origem" (1 sale, 5 receivable) and, for a receivable, "fmp_origem_id".
  Json MontarJsonCobrancaPix() const;
  // Creates the charge; links the sale's line to it. Throws ECobranca for an incomplete answer.
  TCobrancaPixGerada InserirCobrancaPix();
  // The charge's state; a settled one is recorded (and Campos.CobrancaPaga set). Throws ECobranca for
  // an incomplete settled answer and on a database error.
  TConsultaPix ConsultarCobrancaPix();
  // Removes the open charge on the server; a confirmed removal unlinks the line. `mensagem` gets the
  // server's refusal.
  TRemocaoPix CancelarCobrancaPix(QString* mensagem = nullptr);

  // The operator's text of a refusal: personalizado.list[0].message, else "mensagem", else `padrao`.
  static QString MensagemRecusa(const Json& resposta, const QString& padrao);

 private:
  sale::ContextoVenda& ctx_;
  IServicoPix& servico_;
};

}  // namespace kv::payment
