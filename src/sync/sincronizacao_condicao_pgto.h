// The download of payment terms: the records changed since the mark, in one request, written into
// condicao_pagamento by bulk upsert matching cop_idpk, one transaction per page.
//
// Invariant: only records whose "cop_idpk" reads as a non-zero integer are written; a failed page is rolled back and reported.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TCondicaoPgto : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.condicaopgto"; }

  // True when every page was asked and written.
  bool Get();
};

}  // namespace kv::sync
