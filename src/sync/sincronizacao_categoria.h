// The download of product categories: the records changed since the mark, in pages of 2000, written into
// produto_categoria by bulk upsert matching prc_idpk, one transaction per page.
//
// Invariant: only records whose "prc_idpk" reads as a non-zero integer are written; a failed page is rolled back and reported.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TCategoria : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.categoria"; }

  // True when every page was asked and written.
  bool Get();
};

}  // namespace kv::sync
