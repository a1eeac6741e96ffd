// The download of banks: the records changed since the mark, in one request, written into
// financeiro_banco by bulk upsert matching fba_idpk, one transaction per page.
//
// Invariant: only records whose "fba_idpk" reads as a non-zero integer are written; a failed page is rolled back and reported.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TFinanceiroBanco : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.financeirobanco"; }

  // True when every page was asked and written.
  bool Get();
};

}  // namespace kv::sync
