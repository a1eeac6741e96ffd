// The customer synchroniser, both ways: the download of the customers changed on the server (with
// their person, e-mails, addresses, telephones and assigned users), the upload of the customers made
// or edited on the device, the server's document lookup and the deletion of a customer.
//
// Invariants:
// - A customer made on the device has a negative id until the server accepts it; then, in one
//   transaction, it takes the server's id and every sale, NFC-e, return and credit voucher that named
//   the negative id names the new one.
// - A customer waiting to be sent (sincronizacao 1) is never overwritten by a download.
// - A downloaded customer that the device holds under a negative id (its creation reached the server
//   but the answer was lost; same document in the same company) is merged into the server's id the
//   same way, and is not posted again.
// - Each downloaded record is written under its own savepoint: a record that fails leaves nothing of
//   itself, the others of the page are written, and the download reports the failure.
// - Every server id and text reaches SQL as a bound value.
#pragma once

#include <optional>
#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::db {
class Query;
}

namespace kv::sync {

class TCliente : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.cliente"; }

  // Downloads the customers changed since the mark (one customer for a non-empty id). True when
  // every page was asked and written.
  bool get(const std::string& ClienteIdpk = "");
  // Uploads the waiting customers of the company (one when an id is given); returns the server id of
  // the last customer accepted, empty when none was. Raises std::runtime_error when an accepted answer
  // cannot be read or the id rewrite fails (rolled back).
  std::string postPut(const std::string& ClienteIdpk = "");
  // True when the server holds a customer of the company with this document.
  bool getClienteDocumento(const std::string& documento);
  // The server's whole answer to the document lookup, nothing without one.
  std::optional<Json> DocumentoExiste(const std::string& documento);
  // Deletes the customer on the server (the local rows stay); true when the server answers 200.
  bool Delete(const std::string& ClienteIdpk);

  // The body of one customer as the upload sends it, from the row of the upload's select.
  Json MontarCorpo(db::Query& cliente);
  // Moves a customer from `antigo` to `novo` with every row that names it (inside the caller's
  // transaction); when `novo` is already held locally the old row is dropped instead.
  // `enviado` false: the customer takes the server's id but stays waiting to go up (as an update).
  void TrocarIdCliente(long long antigo, long long novo, bool enviado = true);
  bool AssumirIdsServidor(long long cliente, long long pessoa, long long clienteServidor, long long pessoaServidor);
};

}  // namespace kv::sync
