// The download of units of measure: the records changed since the mark, in one request, written into
// produto_unidade by bulk upsert matching pru_idpk, one transaction per page.
//
// Invariant: only records whose "pru_idpk" reads as a non-zero integer are written; a failed page is rolled back and reported.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TProdutoUnidade : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ProdutoUnidade"; }

  // True when every page was asked and written.
  bool get();
};

}  // namespace kv::sync
