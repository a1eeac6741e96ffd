// The download of NCM codes: the records changed since the mark, in pages of 5000, written into
// produto_ncm by bulk upsert matching prn_ncm, one transaction per page.
//
// Invariant: only records whose "prn_ncm" is not empty are written; a failed page is rolled back and reported.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TProdutoNcm : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ProdutoNcm"; }

  // True when every page was asked and written.
  bool Get();
};

}  // namespace kv::sync
