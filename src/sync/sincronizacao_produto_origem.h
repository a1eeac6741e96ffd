// The download of the product-origin codes (the fiscal origin of goods, 0 to 8): one request, written
// into produto_origem by bulk upsert matching pro_codigo.
//
// Invariant: every record whose code reads as an integer is written, code 0 ("Nacional", the
// default origin of a product) included.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TProdutoOrigem : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ProdutoOrigem"; }

  // True when the answer was asked and written.
  bool get();
};

}  // namespace kv::sync
