// The cash-account postings synchroniser: downloads the postings of the company's registers
// (matched by their idempotency key), fetches one posting by id or key, and uploads the postings made
// on the device once their register is numbered by the server.
//
// Invariants:
// - A posting waiting for upload is never overwritten by a download; when the server already holds
//   it under its key (its insert's answer was lost) it only takes the server's id and goes up next
//   as a change.
// - An insert refused because the server holds its key ("fcl_idempotente_UNIQUE") is settled in one
//   transaction: the row takes the server's id and keeps its own values; it stays waiting (to go up
//   as a change) unless the server's copy already says the same. No copy with a negative id is left.
//   An acceptance without a positive id counts as none: the server's copy is fetched by key.
// - A posting of a register not yet numbered (or of no register) is never sent, nor one of a sale
//   the server does not hold yet (its origin a local sale id): it would name a sale no server knows.
//   It goes up once the sale's acceptance has given it the server's id.
#pragma once

#include <optional>
#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TFinanceiroContaLancamento : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.FinanceiroContaLancamento"; }

  bool Get();
  // Stores the server's posting by id (or by key when no id is given); its server id, empty when
  // nothing was stored.
  std::string GetById(const std::string& AFclIdpk, const std::string& AFclIdEmpotente);
  // Uploads one posting, the postings of one sale, or every waiting posting of the company; the
  // server id of the last posting settled.
  std::string PostPut(const std::string& AVendaIdpk, const std::string& ALancamentoIdpk);

 private:
  // The server's posting by id (or by key when no id is given), when it has a positive id.
  std::optional<Json> ConsultarLancamento(const std::string& AFclIdpk, const std::string& AFclIdEmpotente);
};

}  // namespace kv::sync
