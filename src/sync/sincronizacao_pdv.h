// The sale uploader: sends each sale made at the counter as one document with its NFC-e and the card
// and PIX receipts that paid it in advance, then the NFC-e already on the server that changed since,
// and the receipt NFC-e (issued for a receivable's payment instead of a sale); writes the server's
// answer back.
//
// Invariants:
// - A sale accepted with a positive server id takes that id, its number and link, and every row that
//   pointed to its local id follows it, in one transaction; its NFC-e (when accepted with a positive
//   id) then takes the server's id with its items, add-ons and payment lines, in a transaction of its
//   own. A sale accepted without a positive id changes nothing locally: the server's copy is fetched
//   by key and the run ends there. An NFC-e accepted without one is left as it was and fetched by key.
// - A sale the server already holds (its key refused as taken, or the order cancelled there) is
//   replaced by the server's copy through the service's sales receive, never sent as a second sale;
//   a local copy changed after the send whose answer was lost keeps its changes, takes the server's
//   id and goes up as a change with the next run.
// - A refused row keeps waiting with the message (first 8,000 characters; the NFC-e pass keeps it
//   whole); a refused row is left out of bulk runs until its error is cleared, and is still sent
//   when asked for by id.
// - The bulk run never sends (nor deletes as empty) the sale open at the counter: the screen's
//   publication, id or non-empty key, is read under the publication lock with the rows it is
//   compared to, so a sale whose row is there but not yet published cannot be taken for an order.
//   A sale whose register is not numbered yet, or with an integrated charge not paid, stays
//   waiting.
// - In the sale pass a 0 or 401 answer leaves the sale waiting, with no new login; in the NFC-e
//   passes it re-authenticates and the NFC-e waits for the next run (it is not sent again in this
//   one), and a failed re-authentication ends the run.
// - The documents of a run of several sales are read in one read-only transaction kept for the run.
// - At the end of a run, the credit vouchers of every finished sale the server answered for are
//   received again: a voucher's balance here counts the lines of sales not yet sent, so once a sale
//   is sent its use must come from the server's count, not wait for the next receive (until then the
//   voucher would show its old balance and could be spent twice).
// - Each accepted sale is written as its answer arrives: the sale with its references in one
//   transaction, then its NFC-e with its rows in another, each committed before the next begins.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sync/sincronizacao_pai.h"

namespace kv::db {
class Query;
class Transaction;
}

namespace kv::sync {

class TPdv : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.pdv"; }

  // Sends one sale (`AVendaIdpk`) or every waiting sale of the company except `AVendaIdpkAberta`,
  // then the waiting NFC-e the server already holds. Returns the server id of the last sale settled.
  std::string Post(const std::string& AVendaIdpk, const std::string& AVendaIdpkAberta);
  // Sends the waiting receipt NFC-e (one when an id is given). Returns the server id of the last
  // one accepted.
  std::string PostNfceRecebimento(const std::string& NfceIdpk);

  // The documents' "venda" and "nfce" objects from a full row of venda / nfce.
  Json MontarJsonVenda(db::Query& qrVenda);
  Json MontarJsonNfce(db::Query& qrNfce);
  // The whole sale document of one sale (as Post sends it); null when the sale does not exist.
  Json MontarDocumentoVenda(long long vendaIdpk);

  // Set by the engine: the sales receive by key (answers the id stored; the service's send step puts
  // its own sales receive, with its overlay, in place), the NFC-e receive by key, and the NFC-e
  // existence check (answers the server id it handed the NFC-e over to).
  std::function<std::string(const std::string& chave)> ReceberVendaPorChave;
  std::function<void(const std::string& chave)> ReceberNfcePorChave;
  std::function<std::string(const std::string& nfce, const std::string& serie, const std::string& numero, double total)>
      ExisteNfce;
  // Set by the engine: the receive of one credit voucher by id (what the server counts as used).
  std::function<void(const std::string& vale)> ReceberValePorId;

 private:
  // The credit vouchers the finished sales the server answered for in this run pay with: received
  // again at the run's end, so that their balance here counts what the server now counts as used.
  std::set<std::string> FValesUsados;
  // A bulk run reads every sale's document in one read-only transaction, kept for the run: starting
  // a transaction writes the database's header page synchronously, once per sale otherwise.
  db::Transaction* FLeitura = nullptr;
  // The accepted sale with its references (AceitarVenda) and the receipts the answer `registro` lists
  // (RenumerarRecebimentosDaResposta, whose failure comes as EReferenciasVenda). Inside the caller's
  // transaction.
  void AceitarVendaComRecebimentos(long long venda, long long novo, const std::string& numero, const std::string& link,
                                   const Json& registro);
  // Receives the vouchers of FValesUsados (emptying it); a failure is logged and the next receive
  // of the vouchers brings them.
  void ReceberValesUsados();
  // Logs a failed acceptance under the tags of the step that failed: the NFC-e's ("AtualizaDadosVenda5"
  // or "6", then "7") or the sale's ("1" or "2", then "AtualizaDadosVenda").
  void RegistrarFalhaAceite(const std::exception& e);

  Json Cobrancas(const std::string& ligacao, long long documento, const std::string& tipo);
  // One sale: false when the run ends here (the sale was accepted without a usable id; the sale pass
  // never logs in again). `aberta` (bulk runs): the id the caller took for the open sale; the sale is
  // left alone when it is the open one as its document is read.
  bool EnviarVenda(long long venda, const std::string& caixa, const std::string& url, std::string& resultado,
                   const std::string* aberta);
  // The refusal of a sale's NFC-e: the number rule, else the error on the NFC-e row and on the sale row
  // that still has the id `venda` it was read with.
  void RecusarNfce(long long nfce, long long venda, const std::string& mensagem, bool geral);
};

}  // namespace kv::sync
