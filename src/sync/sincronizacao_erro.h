// Upload of the exception log: each waiting row of table erro goes to the server as its JSON
// document, and a row is deleted only once the server accepted it ("status" = "sucesso").
//
// Invariants:
// - A row waiting to be sent (sincronizacao = 1) leaves the table only after the server accepted it;
//   rows not waiting (sincronizacao = 0) are purged first, and so are waiting rows from before today
//   whose content is not a JSON object, since they can never be sent.
// - No "Authorization" header goes out; no answer, status 0 or 401 calls the re-authentication once,
//   and a failed re-login ends the upload with the remaining rows kept.
// - `Post` answers true when every sendable row was accepted.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TErro : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.erro"; }

  bool Post();
};

}  // namespace kv::sync
