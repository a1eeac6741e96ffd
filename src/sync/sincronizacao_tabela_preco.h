// The download of the price tables: one request, each table merged into tabela_preco by tap_idpk and
// its exceptions ("tabela_preco_excecao") into tabela_preco_excecao by tpe_idpk, the whole answer in
// one transaction.
//
// Invariant: an exception always belongs to the company and table of the record it came in; local
// exceptions the answer does not list stay.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TTabelaPreco : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.tabelapreco"; }

  bool Get();
};

}  // namespace kv::sync
