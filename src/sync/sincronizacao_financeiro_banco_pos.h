// The download of the company's POS card machines: one request, written into financeiro_banco_pos
// by bulk upsert matching fbp_idpk.
//
// Invariant: a record that lacks the company, the bank account or the status gets the open company,
// 0 and 1 (active) before it is written; members the record carries, null included, are kept.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TFinanceiroBancoPos : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.financeirobancoPos"; }

  bool Get();
};

}  // namespace kv::sync
