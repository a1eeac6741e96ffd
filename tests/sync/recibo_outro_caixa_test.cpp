// Two counters of the shop take a card charge in the same second: the charges' descriptions (kind and
// time to the second) are the same, their keys are not. The receipts download on one counter brings the
// other counter's receipt while its own still waits for its upload: its own receipt stays its own.
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class ReciboOutroCaixa : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"venda", "venda_forma_pagamento", "nfce", "nfce_forma_pagamento",
                                             "financeiro_movimento_cartao", "financeiro_movimento_pix"}));
  }
};

TEST_F(ReciboOutroCaixa, AReceiptOfAnotherCounterWithTheSameDescriptionDoesNotTakeOverTheLocalOne) {
  const std::string descricao = "COBRANÇA TEF - 20261216103005";
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -4}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_idempotente", "CA000000000000000000000000000AAA"},
                                          {"fmc_descricao", descricao}, {"fmc_valor", 40.0},
                                          {"fmc_transacao_nsu", "111111"}});
  Inserir("venda_forma_pagamento", {{"vfp_idpk", 70}, {"vfp_venda_idpk", 7}, {"vfp_empresa_idpk", 1},
                                    {"vfp_classificacao", 3}, {"vfp_antecipado_cartao_idpk", -4}});
  // The other counter's receipt, on the server already.
  sandbox->PutRows("financeiro_movimento_cartao",
                   Json::array({{{"fmc_idpk", 812}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                 {"fmc_idempotente", "CA000000000000000000000000000BBB"}, {"fmc_descricao", descricao},
                                 {"fmc_valor", 99.0}, {"fmc_tipo", 1}, {"fmc_transacao_nsu", "222222"}, {"fmc_status", "Recebido"}}}));
  EXPECT_TRUE(engine->FinanceiroCartao().Get());

  // This counter's receipt: still local, its data and its payment line as they were.
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk = -4 and fmc_transacao_nsu = '111111' "
                  "and fmc_idempotente = 'CA000000000000000000000000000AAA'"),
            1);
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_idpk = 70 and vfp_antecipado_cartao_idpk = -4"), 1);
  // The other counter's receipt stored beside it.
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk = 812 and fmc_transacao_nsu = '222222'"),
            1);
  // Its upload then puts it on the server beside the other one.
  engine->FinanceiroCartao().Post("");
  EXPECT_EQ(sandbox->Rows("financeiro_movimento_cartao").size(), 2u);
}

}  // namespace
}  // namespace kv::test
