// Upload of the exception log: each waiting row of table erro goes to the server as its JSON
// document, and a row is deleted only once the server accepted it ("status" = "sucesso").
//
// Invariants:
// - Each upload first purges the rows not waiting (sincronizacao = 0) and every row stamped before
//   today, sent or not; of today's waiting rows, one leaves the table only once the server accepted it
//   (its answer's "status" is "sucesso").
// - No "Authorization" header goes out; no answer, status 0 or 401 calls the re-authentication, and
//   the upload ends, the remaining rows kept, only when that left no token.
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
