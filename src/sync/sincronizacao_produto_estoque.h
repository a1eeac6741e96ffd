// The download of stock quantities of products (a page is written only when the server says "sucesso"): the records changed since the mark, in pages of 5000, written into
// produto_estoque by bulk upsert matching pre_idpk, one transaction per page.
//
// Invariant: only records whose "pre_idpk" reads as a non-zero integer are written; a failed page is rolled back and reported.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TProdutoEstoque : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ProdutoEstoque"; }

  // True when every page was asked and written.
  bool get();
};

}  // namespace kv::sync
