// The download of package barcodes of products: the records changed since the mark, in pages of 1000, written into
// produto_pacote_barra by bulk upsert matching pcb_idpk, one transaction per page.
//
// Invariant: only records whose "pcb_idpk" reads as a non-zero integer are written; a failed page is rolled back and reported.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TProdutoPacoteBarra : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ProdutoPacoteBarra"; }

  // True when every page was asked and written.
  bool get();
};

}  // namespace kv::sync
