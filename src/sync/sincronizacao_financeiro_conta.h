// The download of the company's finance accounts: one request whose records carry the account, its
// digital-bank settings ("fintech") and its bank details ("banco", with the bank itself inside),
// written in one transaction by bulk upsert into financeiro_conta, financeiro_conta_ziridov,
// financeiro_conta_banco and financeiro_banco, in that order.
//
// Invariants:
// - An account of type "P" may issue charges ("habilitada_emissao" "S"); any other account may only
//   when its "banco" object holds a member named after its bank number that is an object.
// - The digital-bank and bank-detail rows always belong to the open company, whatever they say.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TFinanceiroConta : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.financeiroconta"; }

  bool Get();
};

}  // namespace kv::sync
