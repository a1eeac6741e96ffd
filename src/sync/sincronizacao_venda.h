// The sales receive: the server's sales and orders, with their items, kit parts, add-ons, payment
// lines and instalments, into the local tables, one sale by id, one by idempotency key, or every
// sale changed since the watermark.
//
// Invariants:
// - The sale open at the counter (by id, or by a non-empty key) is never written.
// - A local copy changed after the server's wins unless the server's copy is cancelled or finished;
//   a local copy with a negative id that the server holds under its key takes the server's id, and
//   every row that named the local id follows it (in the record's own savepoint), so nothing is
//   left pointing at an id that no longer exists.
// - A record without a positive id, or whose dates do not read, is skipped and logged; each record
//   is written in its own savepoint, so a failing record leaves nothing of itself.
// - A written sale's local payment lines and instalments always go, and the record's (if any) take
//   their place; its items and add-ons are replaced only when it carries "itens". A card receipt
//   named by a received line is handed over only from the device's own receipts (negative id,
//   origin 5, same company).
// - The header keeps an empty text of the record as an empty text in text columns.
#pragma once

#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TVenda : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.venda"; }

  // Returns the id of the last sale written: empty when none was, or when the receive ended on an
  // answer it could not read or on a refused re-login; a request that got no answer keeps it.
  std::string Get(const std::string& VenIdpk, const std::string& ChaveIdEmpotente);
  // Whether the last Get reached its end without a failed page or record (the caller keeps its
  // watermark otherwise).
  bool UltimoGetCompleto() const { return FCompleto; }

 private:
  bool FCompleto = true;
};

}  // namespace kv::sync
