// The questions asked before the program closes, and the order in which the shutdown frees everything.
//
// Invariants: closing never changes the sale (an unfinished sale with items stays stored as an order);
// the shutdown runs every step in its fixed order even when earlier steps fail, and the window closes at
// the end whatever failed before.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::shell {

// What the close questions need to know of the current sale.
struct TVendaFechamento {
  QString status;             // ven_status
  bool temItens = false;      // the sale has an active item
  bool parcial = false;       // a partial sale
  bool transformandoPedido = false;
  bool cobrancaRecebida = false;  // an integrated charge already received
};

struct TPerguntaFechamento {
  QString mensagem;
  QString sim;
  QString nao;
};

// The question for the current sale (nothing when there is no sale).
TPerguntaFechamento PerguntaFechamento(const std::optional<TVendaFechamento>& venda);

// The fixed steps of the shutdown, in the order they run. Each slot holds the release of one object or
// service; empty slots are skipped.
class TShutdownSequence {
 public:
  static const std::vector<std::string>& Ordem();

  // Sets the work of a named slot (replacing a previous one). Unknown names are refused (false).
  bool Set(const std::string& slot, std::function<void()> work);
  bool Has(const std::string& slot) const;

  // Runs every slot in order; a failing step is reported to onError and the next one runs.
  // Returns the names of the slots that ran.
  std::vector<std::string> Run(const std::function<void(const std::string& slot, const std::string& what)>& onError);

 private:
  std::vector<std::pair<std::string, std::function<void()>>> FSlots;
};

}  // namespace kv::shell
