// The NFC-e receive and the existence check: the server's NFC-e with their items, kit parts,
// payment lines and instalments into the local tables, and the hand-over of a local NFC-e to the
// server's when the server already holds its series and number with the same total.
//
// Invariants:
// - A local copy changed after the server's wins unless the server's copy is issued (status 3).
// - A local NFC-e with a negative id that the server holds under its key takes the server's id with
//   every row that names it (items, add-ons, payment lines, returns), in the record's own
//   savepoint; a local duplicate next to the server's copy gives way the same way. The NFC-e's
//   add-on rows are never written from a record, only moved or deleted with their NFC-e.
// - Received payment lines are stored with type 1; the local origin key survives a record without
//   one; the header keeps an empty text of the record as an empty text in text columns.
// - The existence check answers the server's id only once the hand-over has committed.
#pragma once

#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TNfce : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.Nfce"; }

  // One NFC-e by id, one by key, or every NFC-e changed since the watermark. True when every page
  // and record was written.
  bool Get(const std::string& ANofIdpk, const std::string& ANofIdEmpotente);
  // The server's id of the NFC-e with this series and number and an equal total, once the local
  // NFC-e `nfceIdpkAtual` was handed over to it; empty otherwise (a differing total shows a toast
  // when `exibirAviso`).
  std::string GetExisteNfce(const std::string& nfceIdpkAtual, const std::string& serie, const std::string& numero,
                            double totalNota, bool exibirAviso);
};

}  // namespace kv::sync
