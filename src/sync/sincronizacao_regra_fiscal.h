// The download of the fiscal rules: one request, each rule merged into regra_fiscal by ref_idpk with
// its seven tax groups (IPI, ICMS, additional information, PIS, COFINS, IS, IBS/CBS), the whole answer
// in one transaction.
//
// Invariant: after a rule is written its local tax-group rows are exactly the ones the record sent
// (a group the record leaves out, or sends empty, has no rows left), each pointing to its rule.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TRegraFiscal : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.RegraFiscal"; }

  bool get();
};

}  // namespace kv::sync
