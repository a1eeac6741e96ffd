// The download of the fiscal price tables: one request, each table merged into fiscal_tabela_preco by
// ftp_idpk and its "produtos" into fiscal_tabela_preco_produto by tpp_idpk, the whole answer in one
// transaction.
//
// Invariant: a product row always points to the table it came in, whatever parent it names; local
// product rows the answer does not list stay.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TFiscalTabelaPreco : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.FiscalTabelaPreco"; }

  bool get();
};

}  // namespace kv::sync
