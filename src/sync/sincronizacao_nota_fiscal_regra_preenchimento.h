// The download of the fiscal filling rules: one request, every record merged into nota_fiscal_regra_preenchimento by nfr_idpk
// (a local row keeps the columns the record does not carry), the whole answer in one transaction.
//
// Invariant: a record without a key fails the whole answer; nothing of it stays.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TNotaFiscalRegraPreenchimento : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.NotaFiscalRegraPreenchimento"; }

  // True when the answer was asked and written.
  bool Get();
};

}  // namespace kv::sync
