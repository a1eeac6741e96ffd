// The receivables and their payment entries: the receivables download (with the entries nested in
// each), the entries download, and the upload of the entries an operator records when receiving a
// receivable.
//
// Invariants:
// - The server's "VENCIDA" and "VENCENDO" are stored as "Aberta"; a download marks a receivable
//   unselected unless the record says otherwise.
// - An entry waiting for upload is never overwritten by a download; when the server already holds
//   it under its key (a lost answer) it takes the server's id and is marked sent, and the download
//   writes the server's copy over it.
// - The upload without an id takes only the waiting entries of the engine's company; an entry
//   refused as already held ("fml_idempotente_UNIQUE") takes the server's id; an acceptance without
//   a positive id takes the server's id by key; acceptance clears the refusal message.
#pragma once

#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TFinanceiroMovimento : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.FinanceiroMovimento"; }

  bool Get(bool ARenegociadas);
};

class TFinanceiroMovimentoLancamento : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.FinanceiroMovimentoLancamento"; }

  bool Get();
  void Post(const std::string& FinanceiroMovimentoIdpk);

 private:
  // The server's id of the entry with this key, when it holds one.
  long long IdNoServidor(const std::string& chave);
};

}  // namespace kv::sync
