// Server deletions applied to the local tables, with their dependants.
#include <gtest/gtest.h>

#include <functional>

#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class Exclusoes : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Limpar({"venda_forma_pagamento_parcela", "venda_forma_pagamento", "venda_itens", "item_adicional", "venda",
            "nfce_forma_pagamento_parcela", "nfce_forma_pagamento", "nfce_item", "nfce", "vale_credito", "telefone",
            "email", "endereco", "cliente", "pessoa", "produto_foto", "produto_estoque", "produto_pacote_barra",
            "produto_composicao", "produto", "produto_anp", "usuario_empresa", "usuario", "empresa"});
    Inserir("empresa", {{"emp_idpk", 1}});
    Inserir("empresa", {{"emp_idpk", 2}});
    ASSERT_TRUE(Login());
    engine->SetEmpresaIdpk("1");
  }
  // Publishes deletions and applies them.
  bool Aplicar(const Json& exclusoes) {
    sandbox->AddDeletions(exclusoes);
    return engine->Exclusoes().get();
  }
  static Json Exc(const std::string& tabela, const std::string& chave, int empresa = 1) {
    return {{"exc_tabela", tabela}, {"exc_chave", chave}, {"exc_empresa_idpk", empresa}};
  }
  // Sales 100 and 101, each with an item, an add-on item, a payment line and its instalment (all ids = the sale's).
  void DuasVendas() {
    for (int v : {100, 101}) {
      Inserir("venda", {{"ven_idpk", v}, {"ven_empresa_idpk", 1}});
      Inserir("venda_itens", {{"vei_idpk", v}, {"vei_venda_idpk", v}, {"vei_empresa_idpk", 1}});
      Inserir("item_adicional", {{"ita_idpk", std::to_string(v)}, {"ita_venda_idpk", v}, {"ita_empresa_idpk", 1}});
      Inserir("venda_forma_pagamento", {{"vfp_idpk", v}, {"vfp_venda_idpk", v}, {"vfp_empresa_idpk", 1}});
      Inserir("venda_forma_pagamento_parcela", {{"vpp_idpk", v}, {"vpp_venda_forma_pagamento_idpk", v}, {"vpp_empresa_idpk", 1}});
    }
  }
  // Runs `aplicar` while another transaction holds the rows `travar` updates; the engine does not wait
  // for the lock, so a statement on those rows fails at once.
  void ComLinhasTravadas(const std::string& travar, const std::function<void()>& aplicar) {
    core::DM().ExecInTransaction(core::DM().transacaoEscrita, [&] {
      db::Query lock(core::DM().conexaoEscrita, &core::DM().transacaoEscrita);
      lock.ExecSQL(travar);
      engine->ConexaoSinc().Params().lockWait = false;
      aplicar();
    });
  }
};

TEST_F(Exclusoes, CustomerGoesWithItsPersonAndLeavesDocumentsWithoutCustomer) {
  Inserir("pessoa", {{"pes_idpk", 50}, {"pes_empresa_idpk", 1}});
  Inserir("cliente", {{"cli_idpk", 10}, {"cli_pessoa_idpk", 50}, {"cli_empresa_idpk", 1}});
  Inserir("telefone", {{"tel_idpk", 1}, {"tel_pessoa_idpk", 50}, {"tel_empresa_idpk", 1}});
  Inserir("email", {{"ema_idpk", 1}, {"ema_pessoa_idpk", 50}, {"ema_empresa_idpk", 1}});
  Inserir("endereco", {{"end_idpk", 1}, {"end_pessoa_idpk", 50}, {"end_empresa_idpk", 1}});
  Inserir("venda", {{"ven_idpk", 100}, {"ven_cliente_idpk", 10}, {"ven_empresa_idpk", 1}});
  Inserir("nfce", {{"nof_idpk", 200}, {"nof_cliente_idpk", 10}, {"nof_empresa_idpk", 1}});
  Inserir("vale_credito", {{"vac_idpk", "V1"}, {"vac_cliente_idpk", 10}, {"vac_empresa_idpk", 1}});
  // A customer the device does not hold changes nothing, not even sales naming it.
  Inserir("venda", {{"ven_idpk", 101}, {"ven_cliente_idpk", 11}, {"ven_empresa_idpk", 1}});

  EXPECT_TRUE(Aplicar(Json::array({Exc("cliente", "10"), Exc("cliente", "11")})));
  for (const char* t : {"cliente", "pessoa", "telefone", "email", "endereco"})
    EXPECT_EQ(Count(std::string("select count(*) from ") + t), 0) << t;
  EXPECT_EQ(Count("select count(*) from venda where ven_cliente_idpk is null"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_cliente_idpk = 11"), 1);
  EXPECT_EQ(Count("select count(*) from nfce where nof_cliente_idpk is null"), 1);
  EXPECT_EQ(Count("select count(*) from vale_credito where vac_cliente_idpk is null"), 1);
}

TEST_F(Exclusoes, ProductGoesWithPhotosStockPackagesAndCompositions) {
  for (int id : {7, 8, 9}) Inserir("produto", {{"pro_idpk", id}, {"pro_empresa_idpk", 1}});
  Inserir("produto_foto", {{"prf_idpk", 1}, {"prf_produto_idpk", 7}, {"prf_empresa_idpk", 1}});
  Inserir("produto_estoque", {{"pre_idpk", 1}, {"pre_produto_idpk", 7}, {"pre_empresa_idpk", 1}});
  Inserir("produto_pacote_barra", {{"pcb_idpk", 1}, {"pcb_produto_idpk", 7}, {"pcb_empresa_idpk", 1}});
  Inserir("produto_composicao", {{"prc_idpk", 1}, {"prc_produto_pai_idpk", 7}, {"prc_produto_filho_idpk", 8}, {"prc_empresa_idpk", 1}});
  Inserir("produto_composicao", {{"prc_idpk", 2}, {"prc_produto_pai_idpk", 9}, {"prc_produto_filho_idpk", 7}, {"prc_empresa_idpk", 1}});
  Inserir("produto_composicao", {{"prc_idpk", 3}, {"prc_produto_pai_idpk", 9}, {"prc_produto_filho_idpk", 8}, {"prc_empresa_idpk", 1}});
  Inserir("venda", {{"ven_idpk", 100}, {"ven_empresa_idpk", 1}});
  Inserir("venda_itens", {{"vei_idpk", 1}, {"vei_venda_idpk", 100}, {"vei_produto_idpk", 7}, {"vei_empresa_idpk", 1}});

  EXPECT_TRUE(Aplicar(Json::array({Exc("produto", "7")})));
  EXPECT_EQ(Count("select count(*) from produto"), 2);
  for (const char* t : {"produto_foto", "produto_estoque", "produto_pacote_barra"})
    EXPECT_EQ(Count(std::string("select count(*) from ") + t), 0) << t;
  EXPECT_EQ(Count("select count(*) from produto_composicao"), 1);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_produto_idpk is null"), 1);
}

TEST_F(Exclusoes, SaleGoesWithItemsAddOnsPaymentsAndInstalments) {
  DuasVendas();
  EXPECT_TRUE(Aplicar(Json::array({Exc("venda", "100")})));
  for (const char* t : {"venda", "venda_itens", "item_adicional", "venda_forma_pagamento", "venda_forma_pagamento_parcela"})
    EXPECT_EQ(Count(std::string("select count(*) from ") + t), 1) << t;
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 101"), 1);
}

TEST_F(Exclusoes, LastUserCompanyLinkEmptiesTheUsers) {
  Inserir("usuario", {{"usu_idpk", 101}});
  Inserir("usuario_empresa", {{"use_idpk", 201}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", 1}});
  Inserir("usuario_empresa", {{"use_idpk", 202}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", 2}});
  EXPECT_TRUE(Aplicar(Json::array({Exc("usuario_empresa", "201")})));
  EXPECT_EQ(Count("select count(*) from usuario"), 1);
  EXPECT_TRUE(Aplicar(Json::array({Exc("usuario_empresa", "202")})));
  EXPECT_EQ(Count("select count(*) from usuario"), 0);
}

TEST_F(Exclusoes, KeysAreBoundAndABadKeyFailsOnlyItsOwnDeletion) {
  Inserir("telefone", {{"tel_idpk", 1}, {"tel_empresa_idpk", 1}});
  Inserir("telefone", {{"tel_idpk", 2}, {"tel_empresa_idpk", 1}});
  Inserir("produto_anp", {{"pra_idpk", 3}});
  Inserir("produto", {{"pro_idpk", 4}, {"pro_empresa_idpk", 1}});
  bool ok = Aplicar(Json::array({
      Exc("telefone", "1 or 1=1"),          // not an integer: fails alone, nothing else goes
      Exc("produto", ""),                   // empty integer key: fails alone
      Exc("telefone", "2"),
      Exc("produto_anp", "3", 0),           // a table without company: no company condition
      Exc("tabela_desconhecida", "4"),      // outside the list: skipped
      Exc("devolucao", "x' or '1'='1"),     // text key: bound as it is, matches nothing
  }));
  EXPECT_TRUE(ok);  // bad keys are logged; they do not hold the watermark back
  EXPECT_EQ(Count("select count(*) from telefone where tel_idpk = 1"), 1);
  EXPECT_EQ(Count("select count(*) from telefone where tel_idpk = 2"), 0);
  EXPECT_EQ(Count("select count(*) from produto_anp"), 0);
  EXPECT_EQ(Count("select count(*) from produto"), 1);
  int logadas = 0;
  for (const auto& [tag, msg] : logados) logadas += tag == "GetExclusoes";
  EXPECT_EQ(logadas, 2);
}

TEST_F(Exclusoes, AFailedStatementUndoesItsWholeDeletionAndIsReported) {
  // The customer row is locked by another transaction: its deletion fails after the lock wait ends,
  // none of its statements stay, and the next deletion still runs.
  Inserir("pessoa", {{"pes_idpk", 50}, {"pes_empresa_idpk", 1}});
  Inserir("cliente", {{"cli_idpk", 10}, {"cli_pessoa_idpk", 50}, {"cli_empresa_idpk", 1}});
  Inserir("telefone", {{"tel_idpk", 1}, {"tel_pessoa_idpk", 50}, {"tel_empresa_idpk", 1}});
  Inserir("telefone", {{"tel_idpk", 2}, {"tel_empresa_idpk", 1}});
  sandbox->AddDeletions(Json::array({Exc("cliente", "10"), Exc("telefone", "2")}));
  bool ok = true;
  ComLinhasTravadas("update pessoa set pes_empresa_idpk = 1 where pes_idpk = 50", [&] { ok = engine->Exclusoes().get(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(Count("select count(*) from cliente"), 1);
  EXPECT_EQ(Count("select count(*) from telefone where tel_idpk = 1"), 1);
  EXPECT_EQ(Count("select count(*) from telefone where tel_idpk = 2"), 0);
}

TEST_F(Exclusoes, PagesOfFiveThousandAndFailuresKeepTheWatermark) {
  Json muitas = Json::array();
  for (int i = 0; i < 5200; ++i) muitas.push_back(Exc("telefone", std::to_string(100000 + i)));
  EXPECT_TRUE(Aplicar(muitas));
  auto log = sandbox->LogOf("/api/v1/Exclusao/Consultar");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["params"]["registro_inicial"], "5000");
  EXPECT_EQ(log[1]["params"]["total_registros"], "N");

  sandbox->AddFault({{"path", "/api/v1/Exclusao/Consultar"}, {"kind", "nonjson"}});
  EXPECT_FALSE(engine->Exclusoes().get());
  engine->SetToken("");
  EXPECT_FALSE(engine->Exclusoes().get());
}

TEST_F(Exclusoes, SalesOnlyVariantDeletesWholeSales) {
  Inserir("venda", {{"ven_idpk", 100}, {"ven_empresa_idpk", 1}});
  Inserir("venda_itens", {{"vei_idpk", 1}, {"vei_venda_idpk", 100}, {"vei_empresa_idpk", 1}});
  Inserir("telefone", {{"tel_idpk", 1}, {"tel_empresa_idpk", 1}});
  sandbox->AddDeletions(Json::array({Exc("venda", "100"), Exc("telefone", "1")}));
  EXPECT_TRUE(engine->Exclusoes().getExclusaoVendas());
  EXPECT_EQ(Count("select count(*) from venda"), 0);
  EXPECT_EQ(Count("select count(*) from venda_itens"), 0);
  EXPECT_EQ(Count("select count(*) from telefone"), 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Exclusao/Consultar")[0]["params"]["tabela"], "venda");
}

// The sales-only variant: a sale whose last statement fails keeps all of it (no sale left without its
// items, payments or instalments) and the error reaches the caller; the sale deleted before it stays deleted.
TEST_F(Exclusoes, SalesOnlyVariantKeepsAWholeSaleWhoseDeletionFails) {
  DuasVendas();
  sandbox->AddDeletions(Json::array({Exc("venda", "100"), Exc("venda", "101")}));
  // Sale 101's own row is locked by another transaction: its last statement fails.
  bool falhou = false;
  ComLinhasTravadas("update venda set ven_empresa_idpk = 1 where ven_idpk = 101", [&] {
    try {
      engine->Exclusoes().getExclusaoVendas();
    } catch (const std::exception&) {
      falhou = true;
    }
  });
  EXPECT_TRUE(falhou);
  // Each table holds sale 101's row alone.
  for (auto [t, id] : {std::pair{"venda", "ven_idpk"}, {"venda_itens", "vei_idpk"}, {"item_adicional", "ita_idpk"},
                       {"venda_forma_pagamento", "vfp_idpk"}, {"venda_forma_pagamento_parcela", "vpp_idpk"}}) {
    EXPECT_EQ(Count(std::string("select count(*) from ") + t), 1) << t;
    EXPECT_EQ(Count(std::string("select count(*) from ") + t + " where " + id + " = '101'"), 1) << t;
  }
}

}  // namespace
}  // namespace kv::test
