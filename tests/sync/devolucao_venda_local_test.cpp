// A return of a sale that has not reached the server yet (the sale's upload failed, or the return was
// sent from its screen before the sale went up) waits for it: once everything is settled, the server's
// return names the server's sale, NFC-e and item, and so does the counter's.
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

const char* const kDevolucao = "D7000000000000000000000000000001";

class DevolucaoVendaLocal : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"venda", "venda_itens", "item_adicional", "venda_forma_pagamento",
                                             "venda_forma_pagamento_parcela", "nfce", "nfce_item", "nfce_forma_pagamento",
                                             "nfce_forma_pagamento_parcela", "devolucao", "devolucao_item", "vale_credito",
                                             "financeiro_conta_lancamento", "caixa"}));
    Inserir("venda", {{"ven_idpk", -5}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "C7000000000000000000000000000005"},
                      {"ven_status", "Finalizada"}, {"ven_valor_total", 40.0}, {"sincronizacao", 1},
                      {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
    Inserir("venda_itens", {{"vei_idpk", -50}, {"vei_venda_idpk", -5}, {"vei_produto_tipo", "P"},
                            {"vei_quantidade", 1.0}, {"situacao", "A"}});
    Inserir("venda_forma_pagamento", {{"vfp_idpk", -51}, {"vfp_venda_idpk", -5}, {"vfp_empresa_idpk", 1},
                                      {"vfp_classificacao", 1}, {"vfp_forma_pagamento_valor", 40.0}, {"situacao", "A"}});
    Nfce(-20, "-5", 321, 40.0);
    Inserir("nfce_item", {{"nfi_idpk", -21}, {"nfi_nfce_idpk", -20}, {"nfi_item", 1}, {"nfi_quantidade", 1.0}});
    Inserir("devolucao", {{"dev_idpk", kDevolucao}, {"dev_empresa_idpk", 1}, {"dev_venda_idpk", -5},
                          {"dev_nfce_idpk", -20}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1},
                          {"gerar_nfe_devolucao", "N"}, {"dev_valor_total", 40.0}});
    Inserir("devolucao_item", {{"dei_idpk", "I7000000000000000000000000000001"}, {"dei_devolucao_idpk", kDevolucao},
                               {"dei_venda_itens_idpk", -50}, {"dei_qtde_devolvida", 1.0}});
  }
  void Rodada() {
    engine->Pdv().Post("", "");
    engine->Venda().Get("", "");
    engine->Devolucao().Post("");
    engine->Devolucao().Get("", "", false);
  }
};

// true: the send-all, whose sale upload the server answers with its error; false: the return's screen,
// which sends the finished return (and not its sale) at once.
TEST_P(DevolucaoVendaLocal, TheServersReturnNamesTheServersSaleOnceTheSaleGetsThrough) {
  if (GetParam()) {
    sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "500"}});
    Rodada();
  } else {
    engine->Devolucao().Post(kDevolucao);
  }
  // The return waits for its sale.
  ASSERT_EQ(sandbox->Rows("devolucao").size(), 0u);
  sandbox->ClearFaults();
  Rodada();
  Rodada();

  Json vendas = sandbox->Rows("venda");
  ASSERT_EQ(vendas.size(), 1u);
  const long long venda = vendas[0].value("ven_idpk", 0LL);
  Json notas = sandbox->Rows("nfce");
  ASSERT_EQ(notas.size(), 1u);
  const long long nfce = notas[0].value("nof_idpk", 0LL);
  ASSERT_EQ(Count("select count(*) from venda where ven_idpk = " + std::to_string(venda)), 1);

  Json devolucoes = sandbox->Rows("devolucao");
  ASSERT_EQ(devolucoes.size(), 1u);
  EXPECT_EQ(devolucoes[0].value("dev_venda_idpk", Json()).dump(), Json(venda).dump()) << devolucoes[0].dump();
  EXPECT_EQ(devolucoes[0].value("dev_nfce_idpk", Json()).dump(), Json(nfce).dump()) << devolucoes[0].dump();
  db::Query q(core::DM().conexaoEscrita);
  q.Open("select coalesce(dev_venda_idpk, 0) || ':' || coalesce(dev_nfce_idpk, 0) from devolucao");
  EXPECT_EQ(q.Fields(0).AsString(), std::to_string(venda) + ":" + std::to_string(nfce));
  q.Close();
  // The returned item is an item of the sale, on both sides.
  Json itensServidor = sandbox->Rows("venda_itens");
  ASSERT_EQ(itensServidor.size(), 1u);
  const long long item = itensServidor[0].value("vei_idpk", 0LL);
  for (const Json& i : sandbox->Rows("devolucao_item"))
    EXPECT_EQ(i.value("dei_venda_itens_idpk", Json()).dump(), Json(item).dump()) << i.dump();
  EXPECT_EQ(Count("select count(*) from devolucao_item join venda_itens on vei_idpk = dei_venda_itens_idpk where "
                  "vei_venda_idpk = " + std::to_string(venda)),
            1);
}

INSTANTIATE_TEST_SUITE_P(Caminhos, DevolucaoVendaLocal, ::testing::Bool());

}  // namespace
}  // namespace kv::test
