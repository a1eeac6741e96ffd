// A sale made for a customer registered at the counter, when the customer's upload does not get
// through before the sale's: once a later run settles everything, the server's sale, its NFC-e, its
// store-credit receivables and her credit voucher name the customer the server holds, not the
// counter's local id. Also the customer's own lost answers and the screens that hold its local id.
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sale/cliente_cadastro.h"
#include "sale/cliente_venda.h"
#include "sale/contexto_programa.h"
#include "sale/classe_venda.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

const char* const kChaveVenda = "C1000000000000000000000000000005";

class ClienteLocalVenda : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa(
        {"venda", "venda_itens", "item_adicional", "venda_forma_pagamento", "venda_forma_pagamento_parcela", "nfce",
         "nfce_item", "nfce_forma_pagamento", "nfce_forma_pagamento_parcela", "financeiro_movimento",
         "financeiro_movimento_lancamento", "financeiro_conta_lancamento", "caixa", "cliente_usuario", "email",
         "endereco", "telefone", "cliente", "pessoa", "vale_credito"}));
  }
  // The customer -3 registered at the counter and its store-credit sale -5 with its NFC-e.
  void Dia() {
    Inserir("pessoa", {{"pes_idpk", -7}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Maria Aparecida Souza"},
                       {"pes_cnpj_cpf", "52998224725"}, {"pes_tipo_pessoa", "F"}});
    Inserir("cliente", {{"cli_idpk", -3}, {"cli_empresa_idpk", 1}, {"cli_pessoa_idpk", -7}, {"sincronizacao", 1},
                        {"cli_status", 1}});
    Inserir("venda", {{"ven_idpk", -5}, {"ven_empresa_idpk", 1}, {"ven_idempotente", kChaveVenda},
                      {"ven_status", "Finalizada"}, {"ven_valor_total", 40.0}, {"sincronizacao", 1},
                      {"ven_cliente_idpk", -3}, {"ven_cliente_nome", "Maria Aparecida Souza"},
                      {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
    Inserir("venda_itens", {{"vei_idpk", -50}, {"vei_venda_idpk", -5}, {"vei_produto_tipo", "P"},
                            {"vei_quantidade", 1.0}, {"situacao", "A"}});
    Inserir("venda_forma_pagamento", {{"vfp_idpk", -51}, {"vfp_venda_idpk", -5}, {"vfp_empresa_idpk", 1},
                                      {"vfp_classificacao", 5}, {"vfp_forma_pagamento_valor", 40.0}, {"situacao", "A"}});
    for (int p = 1; p <= 2; ++p)
      Inserir("venda_forma_pagamento_parcela", {{"vpp_idpk", -60 - p}, {"vpp_venda_forma_pagamento_idpk", -51},
                                                {"vpp_parcela", p}, {"vpp_valor", 20.0}, {"situacao", "A"}});
    Nfce(-20, "-5", 321, 40.0, {{"nof_cliente_idpk", -3}});
    Inserir("nfce_item", {{"nfi_idpk", -21}, {"nfi_nfce_idpk", -20}, {"nfi_item", 1}, {"nfi_quantidade", 1.0}});
    // A credit voucher given to her.
    Inserir("vale_credito", {{"vac_idpk", "V1000000000000000000000000000001"}, {"vac_empresa_idpk", 1},
                             {"vac_cliente_idpk", -3}, {"vac_valor", 15.0}, {"sincronizacao", 1},
                             {"metodo_sincronizacao", 1}});
  }
  // One run in the order of the send-all: the customer, then the sales; then customers and sales come back.
  void Rodada() {
    engine->Cliente().postPut("");
    engine->Pdv().Post("", "");
    engine->ValeCredito().Post("");
    engine->Cliente().get("");
    engine->Venda().Get("", "");
  }
};

// Whatever stopped the customer's upload in the first run (the server's error, no answer), the sale
// went up all the same; after the clean runs the server holds one customer, and the sale, its NFC-e and
// its receivables there point at it.
class ClienteLocalVendaFalha : public ClienteLocalVenda, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClienteLocalVendaFalha, TheServersSaleNamesTheServersCustomerOnceTheCustomerGetsThrough) {
  Dia();
  sandbox->AddFault({{"path", "/api/v1/Cliente/Cliente"}, {"method", "POST"}, {"kind", GetParam()}, {"delay_ms", 10}});
  Rodada();
  sandbox->ClearFaults();
  Rodada();
  Rodada();

  // The counter: one customer under a server id, nothing waiting, the sale pointing at it.
  ASSERT_EQ(Count("select count(*) from cliente"), 1);
  ASSERT_EQ(Count("select count(*) from cliente where cli_idpk > 0 and sincronizacao = 0"), 1);
  db::Query q(core::DM().conexaoEscrita);
  q.Open("select cli_idpk from cliente");
  const long long cliente = q.Fields(0).AsLargeInt();
  q.Close();
  q.Open("select ven_idpk || ':' || sincronizacao || ':' || coalesce(ven_cliente_idpk, 0) from venda");
  const std::string venda = q.Eof() ? "<none>" : q.Fields(0).AsString();
  q.Close();
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0 and sincronizacao = 0 and ven_cliente_idpk = " +
                  std::to_string(cliente)),
            1)
      << "local sale (id:sincronizacao:customer) " << venda;

  // The server: the same customer, once, and every document of the sale names it.
  Json clientes = sandbox->Rows("cliente");
  ASSERT_EQ(clientes.size(), 1u);
  EXPECT_EQ(clientes[0].value("cli_idpk", 0LL), cliente);
  Json vendas = sandbox->Rows("venda");
  ASSERT_EQ(vendas.size(), 1u);
  EXPECT_EQ(vendas[0].value("ven_cliente_idpk", Json()).dump(), Json(cliente).dump()) << vendas[0].dump();
  for (const Json& n : sandbox->Rows("nfce"))
    EXPECT_EQ(n.value("nof_cliente_idpk", Json()).dump(), Json(cliente).dump()) << n.dump();
  Json contas = sandbox->Rows("financeiro_movimento");
  EXPECT_EQ(contas.size(), 2u);
  for (const Json& c : contas) EXPECT_EQ(c.value("fmo_cliente_idpk", Json()).dump(), Json(cliente).dump()) << c.dump();
  Json vales = sandbox->Rows("vale_credito");
  ASSERT_EQ(vales.size(), 1u);
  EXPECT_EQ(core::PegarJsonTexto(vales[0], "vac_cliente_idpk"), std::to_string(cliente)) << vales[0].dump();
}

// "500": the server's error; "hang": no answer, nothing done; "drop": the customer stored, the answer lost.
INSTANTIATE_TEST_SUITE_P(Falhas, ClienteLocalVendaFalha, ::testing::Values("500", "hang", "drop"));

// A customer's creation reached the server but its answer was lost; before the next run the operator
// corrects the customer at the counter. After the runs settle, the correction is on both sides.
TEST_F(ClienteLocalVenda, ACorrectionMadeAfterALostCreationAnswerReachesTheServer) {
  Dia();
  sandbox->AddFault({{"path", "/api/v1/Cliente/Cliente"}, {"method", "POST"}, {"kind", "drop"}});
  engine->Cliente().postPut("");
  ASSERT_EQ(sandbox->Rows("cliente").size(), 1u);
  // The correction: the name and a telephone, the customer waiting to go up again.
  Exec("update pessoa set pes_nome_razaosocial = 'Maria Aparecida de Souza' where pes_idpk = -7");
  Inserir("telefone", {{"tel_idpk", -9}, {"tel_empresa_idpk", 1}, {"tel_pessoa_idpk", -7}, {"tel_telefone", "11987654321"}});
  Exec("update cliente set sincronizacao = 1 where cli_idpk = -3");
  for (int i = 0; i < 2; ++i) {
    engine->Cliente().postPut("");
    engine->Cliente().get("");
  }

  Json clientes = sandbox->Rows("cliente");
  ASSERT_EQ(clientes.size(), 1u);
  const std::string id = std::to_string(clientes[0].value("cli_idpk", 0LL));
  Json pessoas = sandbox->Rows("pessoa");
  ASSERT_EQ(pessoas.size(), 1u);
  EXPECT_EQ(pessoas[0].value("pes_nome_razaosocial", std::string()), "Maria Aparecida de Souza");
  EXPECT_EQ(sandbox->Rows("telefone").size(), 1u);
  EXPECT_EQ(Count("select count(*) from cliente cli join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk where "
                  "cli.cli_idpk = " + id + " and pes.pes_nome_razaosocial = 'Maria Aparecida de Souza'"),
            1);
  EXPECT_EQ(Count("select count(*) from telefone where tel_telefone = '11987654321'"), 1);
}

// The operator has the counter's new customer open in its form while the automatic synchronisation
// uploads it; the operator then saves a correction. The counter still holds the customer once, under
// the server's id, with the correction waiting to go up.
TEST_F(ClienteLocalVenda, ACustomerSavedFromItsFormAfterTheAutomaticUploadStaysOneCustomer) {
  Dia();
  auto& ctx = sale::ContextoPrograma();
  ctx.Sessao.EmpresaAbertaIdpk = "1";
  sale::TClienteCadastro form(ctx);
  sale::TDadosCliente d;
  ASSERT_TRUE(form.Carregar("-3", d));
  ASSERT_FALSE(engine->Cliente().postPut("").empty());  // the automatic cycle, meanwhile
  d.Nome = "Maria Aparecida de Souza";
  try {
    form.Salvar(d);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(Count("select count(*) from cliente"), 1);
  EXPECT_EQ(Count("select count(*) from cliente cli join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk where "
                  "cli.cli_idpk > 0 and cli.sincronizacao = 1 and pes.pes_nome_razaosocial = 'Maria Aparecida de Souza'"),
            1);
  engine->Cliente().postPut("");
  EXPECT_EQ(sandbox->Rows("cliente").size(), 1u);
}

// The sale on screen has the counter's new customer and the cashier has its customer screen open (which
// read the sale's customer when it opened); the automatic synchronisation uploads the customer (its sales
// follow its new id), then the cashier confirms the delivery data. The sale still names a customer that
// exists.
TEST_F(ClienteLocalVenda, TheSaleOnScreenKeepsItsCustomerWhenItsDataIsConfirmedAfterTheAutomaticUpload) {
  Dia();
  auto& ctx = sale::ContextoPrograma();
  ctx.Sessao.EmpresaAbertaIdpk = "1";
  sale::TVenda venda(ctx);
  venda.VendaIdpk = "-5";
  venda.ClienteIdpk = "-3";
  const std::string novo = engine->Cliente().postPut("");  // the automatic cycle, meanwhile
  ASSERT_FALSE(novo.empty());
  ASSERT_EQ(Count("select count(*) from venda where ven_idpk = -5 and ven_cliente_idpk = " + novo), 1);

  sale::TClienteDaVenda d;
  d.Cadastrado = true;
  d.ClienteIdpkNovo = "-3";  // as the open screen read it
  d.Nome = "Maria Aparecida Souza";
  d.Fone = "11987654321";
  d.Logradouro = "Rua das Flores";
  try {
    sale::TClienteVendaServico(ctx, venda).Confirmar(d);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -5 and ven_cliente_idpk = " + novo), 1);
  EXPECT_EQ(Count("select count(*) from venda join cliente on cli_idpk = ven_cliente_idpk where ven_idpk = -5"), 1);
}

}  // namespace
}  // namespace kv::test
