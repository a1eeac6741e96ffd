// The transaction receives page through the sandbox: where a receive stops (a total that is an exact
// multiple of the page, a first page without a total, an empty page), and a token refused in the
// middle of a receive (the same page asked again after a new login; a refused login ends the receive
// keeping what earlier pages wrote).
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class RecebimentoPaginas : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(Login());
    engine->SetEmpresaIdpk("1");
    Limpar({"caixa", "venda", "venda_itens", "item_adicional", "venda_forma_pagamento", "venda_forma_pagamento_parcela"});
    if (Count("select count(*) from empresa where emp_idpk = 1") == 0) Inserir("empresa", {{"emp_idpk", 1}});
    sandbox->ClearLog();
  }
  static Json Caixas(int n) {
    Json rows = Json::array();
    for (int i = 1; i <= n; ++i)
      rows.push_back({{"cai_idpk", "CX" + std::to_string(i)}, {"cai_empresa_idpk", 1}, {"cai_numero", i},
                      {"cai_operador_idpk", 101}, {"cai_status", 2}, {"cai_data", "10/01/2026"},
                      {"cai_data_abertura", "10/01/2026 08:00:00"}});
    return rows;
  }
  static Json Vendas(int n) {
    Json rows = Json::array();
    for (int i = 1; i <= n; ++i)
      rows.push_back({{"ven_idpk", 1000 + i}, {"ven_empresa_idpk", 1}, {"ven_numero", i},
                      {"ven_idempotente", "VEN" + std::to_string(i)}, {"ven_status", "Finalizada"},
                      {"ven_data", "10/01/2026"}, {"ven_ultima_alteracao", "10/01/2026 10:00:00"}});
    return rows;
  }
  // (start, total flag, status) of each logged request to `path`.
  std::vector<std::string> Pedidos(const std::string& path) {
    std::vector<std::string> out;
    for (const Json& e : sandbox->LogOf(path))
      out.push_back(e["params"].value("registro_inicial", "") + "/" + e["params"].value("total_registros", "") + "/" +
                    std::to_string(e.value("status", 0)));
    return out;
  }
};

// The register receive asks 500 at a time: it stops after the last page the total names, never asks
// for an empty page past it, and stops after a first page that names no total, however full.
TEST_F(RecebimentoPaginas, RegisterReceiveStopsWhereTheTotalSays) {
  struct Caso {
    int linhas;
    bool semTotal;
    std::vector<std::string> pedidos;
  };
  const Caso casos[] = {
      {0, false, {"0/S/200"}},
      {500, false, {"0/S/200"}},
      {1000, false, {"0/S/200", "500/N/200"}},
      {1001, false, {"0/S/200", "500/N/200", "1000/N/200"}},
      {500, true, {"0/S/200"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.linhas) + (c.semTotal ? " sem total" : ""));
    Limpar({"caixa"});
    sandbox->ClearLog();
    sandbox->ClearFaults();
    Json linhas = Caixas(c.linhas);
    if (c.semTotal) {
      // The page as the server answers it, less its total.
      Json corpo = {{"status", "sucesso"}, {"mensagem", ""}, {"registros", linhas}};
      sandbox->AddFault({{"path", "/api/v1/Caixa/Consultar"}, {"kind", "status"}, {"status", 200}, {"body", corpo.dump()},
                         {"times", -1}});
    } else {
      sandbox->PutRows("caixa", linhas);
    }
    EXPECT_TRUE(engine->Caixa().Get());
    EXPECT_EQ(Pedidos("/api/v1/Caixa/Consultar"), c.pedidos);
    EXPECT_EQ(Count("select count(*) from caixa"), c.linhas);
  }
}

// A token refused on the second page of the sales receive: one new login, the same page asked again
// with the new token, every sale written once. When the new login is refused too, the receive ends
// there, the first page stays written and nothing is reported as received.
TEST_F(RecebimentoPaginas, UnauthorisedInTheMiddleOfTheSalesReceive) {
  sandbox->PutRows("venda", Vendas(1600));
  const std::string antes = engine->Token();
  sandbox->AddFault({{"path", "/api/v1/Venda/Venda"}, {"kind", "401"}, {"after", 1}, {"times", 1}});
  EXPECT_EQ(engine->Venda().Get("", ""), "2600");
  EXPECT_EQ(Pedidos("/api/v1/Venda/Venda"), (std::vector<std::string>{"0/S/200", "1500/N/401", "1500/N/200"}));
  const Json log = sandbox->LogOf("/api/v1/Venda/Venda");
  EXPECT_NE(engine->Token(), antes);
  EXPECT_EQ(log[2]["authorization"], "Bearer " + engine->Token());
  EXPECT_EQ(Count("select count(*) from venda"), 1600);
  EXPECT_EQ(Count("select count(*) from venda where sincronizacao <> 0"), 0);

  Limpar({"venda"});
  sandbox->ClearLog();
  sandbox->AddFault({{"path", "/api/v1/Venda/Venda"}, {"kind", "401"}, {"after", 1}, {"times", -1}});
  senhaUsuario = "trocada-no-servidor";
  EXPECT_EQ(engine->Venda().Get("", ""), "");
  EXPECT_EQ(Pedidos("/api/v1/Venda/Venda"), (std::vector<std::string>{"0/S/200", "1500/N/401"}));
  EXPECT_EQ(Count("select count(*) from venda"), 1500);
  EXPECT_EQ(engine->Token(), "");
}

}  // namespace
}  // namespace kv::test
