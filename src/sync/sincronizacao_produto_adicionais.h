// The downloads of the add-on groups of products and of their items: the records changed since the
// mark, in pages (2000 groups, 1000 items), written by bulk upsert into produto_adicional matching
// pra_idpk and into produto_adicional_item matching pai_idpk.
//
// Invariant: a record is written when its key text is not empty; an empty page writes nothing and
// the paging goes on to the total the first answer gave.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TProdutoAdicionais : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ProdutoAdicionais"; }

  bool GetGrupoAdicionais();
  bool GetItensAdicionais();
};

}  // namespace kv::sync
