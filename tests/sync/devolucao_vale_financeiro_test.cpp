// Returns, credit vouchers, receivables and card/PIX receipts against the sandbox: the rules each
// unit adds to the common frame, as tables of cases where they repeat.
#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <vector>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class Financeiro : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"devolucao", "devolucao_item", "vale_credito", "financeiro_movimento",
                                             "financeiro_movimento_lancamento", "financeiro_movimento_cartao",
                                             "financeiro_movimento_pix", "venda_forma_pagamento",
                                             "nfce_forma_pagamento"}));
  }
  std::string Texto(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() || q.Fields(0).IsNull() ? std::string("<nulo>") : q.Fields(0).AsString();
  }
  // The query keys of a logged request, in the order sent.
  static std::vector<std::string> Chaves(const Json& pedido) {
    std::vector<std::string> chaves;
    for (const QString& par : QString::fromStdString(pedido.value("query", "")).split('&', Qt::SkipEmptyParts))
      if (par.section('=', 0, 0) != "software_origem")  // the client's own, on every request
        chaves.push_back(par.section('=', 0, 0).toStdString());
    return chaves;
  }
};

TEST_F(Financeiro, VouchersGoUpByTheirMethodAndADeletedOneTakesTheServersState) {
  const std::string a = "VA000000000000000000000000000001", b = "VB000000000000000000000000000002",
                    c = "VC000000000000000000000000000003";
  // A carries the refusal of an earlier send: accepted now, it no longer shows as refused.
  Inserir("vale_credito", {{"vac_idpk", a}, {"vac_empresa_idpk", 1}, {"vac_valor", 10.0}, {"sincronizacao", 1},
                           {"metodo_sincronizacao", 1}, {"erro_sincronizacao", "Falha anterior"}});
  Inserir("vale_credito", {{"vac_idpk", b}, {"vac_empresa_idpk", 1}, {"vac_valor", 20.0}, {"sincronizacao", 1},
                           {"metodo_sincronizacao", 2}});
  Inserir("vale_credito", {{"vac_idpk", c}, {"vac_empresa_idpk", 2}, {"vac_valor", 30.0}, {"sincronizacao", 1},
                           {"metodo_sincronizacao", 1}});
  // B was deleted at the server.
  sandbox->PutRows("vale_credito", Json::array({{{"vac_idpk", b}, {"vac_empresa_idpk", 1}, {"vac_valor", 20.0},
                                                 {"vac_excluido", "S"}, {"vac_codigo", "000002"},
                                                 {"vac_data_insercao", "10/01/2026 10:00:00"}}}));
  EXPECT_EQ(engine->ValeCredito().Post(""), a);
  EXPECT_EQ(sandbox->LogOf("/api/v1/ValeCredito/Inserir").size(), 1u);  // only the engine's company
  EXPECT_EQ(sandbox->LogOf("/api/v1/ValeCredito/Alterar/" + b).size(), 1u);
  EXPECT_EQ(Count("select count(*) from vale_credito where vac_idpk = '" + a + "' and sincronizacao = 0 and "
                  "erro_sincronizacao is null"), 1);
  EXPECT_EQ(Texto("select vac_excluido from vale_credito where vac_idpk = '" + b + "'"), "S") << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from vale_credito where vac_idpk = '" + b + "' and sincronizacao = 0 and "
                  "erro_sincronizacao is null"), 1);
  EXPECT_EQ(Count("select count(*) from vale_credito where vac_idpk = '" + c + "' and sincronizacao = 1"), 1);
}

// A 401 on a return runs the login and the return waits for the next run: a return whose first send
// may have reached the server is never sent twice in one run.
TEST_F(Financeiro, AnUnauthorisedReturnLogsInAndWaitsForTheNextRun) {
  const std::string d = "D3000000000000000000000000000003";
  Inserir("devolucao", {{"dev_idpk", d}, {"dev_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1},
                        {"gerar_nfe_devolucao", "N"}, {"dev_valor_total", 5.0}});
  Inserir("devolucao_item", {{"dei_idpk", "I3000000000000000000000000000003"}, {"dei_devolucao_idpk", d},
                             {"dei_qtde_devolvida", 1.0}});
  sandbox->ExpireTokens();
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  engine->Devolucao().Post("");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Devolucao/Inserir").size(), 1u);
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d + "' and sincronizacao = 1"), 1);
  engine->Devolucao().Post("");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Devolucao/Inserir").size(), 2u);
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d + "' and sincronizacao = 1"), 0);
}

TEST_F(Financeiro, ReturnsGoUpWithTheirItemsAndComeBackWithTheirFiscalState) {
  const std::string d1 = "D1000000000000000000000000000001", d2 = "D2000000000000000000000000000002";
  for (const std::string& d : {d1, d2})
    Inserir("devolucao", {{"dev_idpk", d}, {"dev_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1},
                          {"gerar_nfe_devolucao", d == d1 ? "S" : "N"}, {"dev_valor_total", 5.0}});
  Inserir("devolucao_item", {{"dei_idpk", "I1000000000000000000000000000001"}, {"dei_devolucao_idpk", d1},
                             {"dei_qtde_devolvida", 1.0}});
  // D2 has no item: it is never sent.
  EXPECT_EQ(engine->Devolucao().Post(""), d1);
  const Json envio = sandbox->LogOf("/api/v1/Devolucao/Inserir");
  ASSERT_EQ(envio.size(), 1u);
  EXPECT_EQ(envio[0]["params"]["nfe_gerar"], "S");
  EXPECT_FALSE(envio[0]["params"].contains("nfe_acao"));
  EXPECT_GT(std::stoll(Texto("select dev_nota_fiscal_devolucao_idpk from devolucao where dev_idpk = '" + d1 + "'")), 0);
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d2 + "' and sincronizacao = 1"), 1);

  // A note changed on the device goes by PUT; a cancellation marks it deleted.
  Exec("update devolucao set dev_observacao = 'troca', sincronizacao = 1, metodo_sincronizacao = 2 where dev_idpk = '" + d1 + "'");
  engine->Devolucao().Put("");
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d1 + "' and sincronizacao = 0"), 1);
  EXPECT_TRUE(engine->Devolucao().Delete(d1));
  EXPECT_EQ(Texto("select dev_excluido from devolucao where dev_idpk = '" + d1 + "'"), "S");

  // A receive writes the server's return with its items and fiscal state, and never one that waits.
  Limpar({"devolucao", "devolucao_item"});
  Inserir("devolucao", {{"dev_idpk", d2}, {"dev_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1},
                        {"dev_valor_total", 7.0}});
  sandbox->PutRows("devolucao", Json::array({{{"dev_idpk", d2}, {"dev_empresa_idpk", 1}, {"dev_valor_total", 99.0}}}));
  EXPECT_TRUE(engine->Devolucao().Get("", "", true));
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d1 + "' and gerar_nfe_devolucao = 'S' and "
                  "nota_fiscal_status = 3"), 1);
  EXPECT_EQ(Count("select count(*) from devolucao_item where dei_devolucao_idpk = '" + d1 + "'"), 1);
  EXPECT_EQ(Texto("select dev_valor_total from devolucao where dev_idpk = '" + d2 + "'"), "7");

  // A return already here that comes back without its fiscal document (as a receive by sale asks) is
  // marked "N" and keeps its stored fiscal state.
  const std::string d3 = "D3000000000000000000000000000003";
  Inserir("devolucao", {{"dev_idpk", d3}, {"dev_empresa_idpk", 1}, {"sincronizacao", 0}, {"metodo_sincronizacao", 0},
                        {"gerar_nfe_devolucao", "S"}, {"nota_fiscal_status", 3}, {"dev_valor_total", 4.0}});
  sandbox->PutRows("devolucao", Json::array({{{"dev_idpk", d3}, {"dev_empresa_idpk", 1}, {"dev_valor_total", 4.0}}}));
  EXPECT_TRUE(engine->Devolucao().Get(d3, "", false));
  EXPECT_EQ(Texto("select gerar_nfe_devolucao || '|' || nota_fiscal_status from devolucao where dev_idpk = '" + d3 + "'"),
            "N|3");

  // The fiscal document's id is written as the server sent it, 0 included.
  sandbox->PutRows("devolucao", Json::array({{{"dev_idpk", d3}, {"dev_empresa_idpk", 1}, {"dev_valor_total", 4.0},
                                              {"nfe_devolucao", {{"nof_status", 1}, {"nof_idpk", 0}}}}}));
  EXPECT_TRUE(engine->Devolucao().Get(d3, "", true));
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d3 + "' and gerar_nfe_devolucao = 'S' and "
                  "dev_nota_fiscal_devolucao_idpk = 0"), 1);
}

// A received return is stored under its own id only, with its items tied to it: one without an id is
// not stored, and an item sent without its return's id takes the id of the return it came in.
TEST_F(Financeiro, AReceivedReturnIsStoredUnderItsIdWithItsItems) {
  const std::string d1 = "D1000000000000000000000000000001";
  const Json registros = Json::array(
      {{{"dev_idpk", ""}, {"dev_empresa_idpk", 1}, {"dev_valor_total", 3.0}, {"dev_data_insercao", "10/01/2026 10:00:00"}, {"dev_data_devolucao", "10/01/2026"},
        {"itens", Json::array({{{"dei_idpk", "I0000000000000000000000000000000"}, {"dei_qtde_devolvida", 1.0}}})}},
       {{"dev_idpk", d1}, {"dev_empresa_idpk", 1}, {"dev_valor_total", 5.0}, {"dev_data_insercao", "10/01/2026 10:00:00"}, {"dev_data_devolucao", "10/01/2026"},
        {"itens", Json::array({{{"dei_idpk", "I1000000000000000000000000000001"}, {"dei_qtde_devolvida", 1.0}}})}}});
  sandbox->AddFault({{"path", "/api/v1/Devolucao/Consultar"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"status", "sucesso"}, {"total_registros", 2}, {"registros", registros}}).dump()}});
  EXPECT_TRUE(engine->Devolucao().Get("", "", false)) << ::testing::PrintToString(logados);
  EXPECT_EQ(Texto("select list(dev_idpk) from devolucao"), d1);
  EXPECT_EQ(Texto("select list(dei_idpk || ':' || coalesce(dei_devolucao_idpk, '-')) from devolucao_item"),
            "I1000000000000000000000000000001:" + d1);
}

// A return refused before and accepted now loses the old message: kept, it would go on showing the
// return as refused.
TEST_F(Financeiro, AnAcceptedReturnLosesTheEarlierRefusal) {
  const std::string d = "D5000000000000000000000000000005";
  Inserir("devolucao", {{"dev_idpk", d}, {"dev_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1},
                        {"gerar_nfe_devolucao", "N"}, {"dev_valor_total", 5.0}, {"erro_sincronizacao", "Falha anterior"}});
  Inserir("devolucao_item", {{"dei_idpk", "I5000000000000000000000000000005"}, {"dei_devolucao_idpk", d},
                             {"dei_qtde_devolvida", 1.0}});
  EXPECT_EQ(engine->Devolucao().Post(d), d);
  EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d + "' and sincronizacao = 0 and "
                  "erro_sincronizacao is null"), 1);
}

// A card or PIX receipt of a local sale takes the sale's server id, on the device and on the server,
// whichever goes up first: one recorded before the sale's upload never goes alone (it would carry
// the local id) and goes inside the sale's document; one recorded after it (a charge settled at the
// restart) names the server's sale already and goes up alone, once.
TEST_F(Financeiro, ASalesReceiptTakesTheSalesServerIdWhicheverGoesUpFirst) {
  Limpar({"venda", "venda_itens", "item_adicional", "nfce", "nfce_forma_pagamento", "financeiro_conta_lancamento", "caixa"});
  const std::string caixa = "CX000000000000000000000000000001";
  Inserir("caixa", {{"cai_idpk", caixa}, {"cai_empresa_idpk", 1}, {"cai_numero", -1}, {"sincronizacao", 1},
                    {"cai_operador_idpk", 101}});
  engine->Caixa().PostPut("");
  struct Caso {
    const char* tabela;
    const char* pre;
    const char* vinculo;
    int classificacao;
    bool antes;  // recorded before the sale went up
  } casos[] = {{"financeiro_movimento_cartao", "fmc", "vfp_antecipado_cartao_idpk", 3, true},
               {"financeiro_movimento_cartao", "fmc", "vfp_antecipado_cartao_idpk", 3, false},
               {"financeiro_movimento_pix", "fmp", "vfp_antecipado_pix_idpk", 17, true},
               {"financeiro_movimento_pix", "fmp", "vfp_antecipado_pix_idpk", 17, false}};
  int n = 0;
  for (const Caso& c : casos) {
    ++n;
    SCOPED_TRACE(std::string(c.pre) + (c.antes ? " antes" : " depois"));
    const std::string pre = c.pre, linha = std::to_string(-n), chave = "REC" + std::to_string(n);
    Inserir("venda", {{"ven_idpk", -n}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "VEN" + std::to_string(n)},
                      {"ven_status", "Finalizada"}, {"ven_valor_total", 30.0}, {"sincronizacao", 1},
                      {"ven_caixa_idpk", caixa}, {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
    Inserir("venda_itens", {{"vei_idpk", -n}, {"vei_venda_idpk", -n}, {"vei_produto_tipo", "P"}, {"vei_quantidade", 1.0},
                            {"situacao", "A"}});
    Inserir("venda_forma_pagamento", {{"vfp_idpk", -n}, {"vfp_venda_idpk", -n}, {"vfp_empresa_idpk", 1},
                                      {"vfp_classificacao", c.classificacao}, {"vfp_forma_pagamento_valor", 30.0},
                                      {"situacao", "A"}});
    // The receipt as the charge's recording writes it: naming the sale its line belongs to now.
    const auto gravar = [&] {
      const std::string venda = Texto("select vfp_venda_idpk from venda_forma_pagamento where vfp_idpk = " + linha);
      Inserir(c.tabela, {{pre + "_idpk", -n}, {pre + "_empresa_idpk", 1}, {pre + "_origem", 1}, {pre + "_origem_id", venda},
                         {pre + "_idempotente", chave}, {pre + "_descricao", "Venda " + venda}});
      Exec("update venda_forma_pagamento set " + std::string(c.vinculo) + " = " + std::to_string(-n) +
           " where vfp_idpk = " + linha);
    };
    const auto enviarRecibos = [&] {
      if (pre == "fmc") engine->FinanceiroCartao().Post("");
      else engine->FinanceiroPix().PostPixRecebido("");
    };
    if (c.antes) {
      gravar();
      enviarRecibos();
      enviarRecibos();  // alone, never: it waits for its sale
      EXPECT_EQ(Texto("select " + pre + "_idpk from " + c.tabela + " where " + pre + "_idempotente = '" + chave + "'"),
                std::to_string(-n));
      engine->Pdv().Post("", "");
    } else {
      engine->Pdv().Post("", "");
      gravar();
    }
    enviarRecibos();
    enviarRecibos();  // nothing left to send twice

    const std::string venda = Texto("select vfp_venda_idpk from venda_forma_pagamento where vfp_idpk = " + linha);
    ASSERT_GT(std::stoll(venda), 0) << ::testing::PrintToString(logados);
    const std::string recibo = Texto("select " + pre + "_idpk from " + c.tabela + " where " + pre + "_idempotente = '" + chave + "'");
    EXPECT_GT(std::stoll(recibo), 0) << ::testing::PrintToString(logados);
    EXPECT_EQ(Texto("select " + std::string(c.vinculo) + " from venda_forma_pagamento where vfp_idpk = " + linha), recibo);
    EXPECT_EQ(Texto("select " + pre + "_origem_id from " + c.tabela + " where " + pre + "_idpk = " + recibo), venda);
    int noServidor = 0, daVenda = 0;
    for (const Json& r : sandbox->Rows(c.tabela)) daVenda += r.value(pre + "_origem_id", Json()).dump() == Json(venda).dump();
    EXPECT_EQ(daVenda, 1);  // one copy of the receipt, however it went up
    for (const Json& r : sandbox->Rows(c.tabela))
      if (r.value(pre + "_idempotente", Json()) == chave) {
        ++noServidor;
        EXPECT_EQ(std::to_string(r.value(pre + "_idpk", Json(0)).get<long long>()), recibo);
        EXPECT_EQ(r.value(pre + "_origem_id", Json()).dump(), Json(venda).dump());
      }
    EXPECT_EQ(noServidor, 1);
  }
}

TEST_F(Financeiro, ReceivablesAndTheirEntries) {
  sandbox->PutRows("financeiro_movimento",
                   Json::array({{{"fmo_idpk", 501}, {"fmo_empresa_idpk", 1}, {"fmo_status", "vencida"}, {"fmo_valor", 10.0},
                                 {"fmo_ultima_alteracao", "10/01/2026 10:00:00"}},
                                {{"fmo_idpk", 502}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Quitada"}, {"fmo_valor", 10.0},
                                 {"fmo_ultima_alteracao", "10/01/2026 10:00:00"}}}));
  sandbox->PutRows("financeiro_movimento_lancamento",
                   Json::array({{{"fml_idpk", 7001}, {"fml_empresa_idpk", 1}, {"fml_financeiro_movimento_idpk", 502},
                                 {"fml_idempotente", "E1"}, {"fml_valor", 10.0}, {"fml_lancamento_tipo", "C"},
                                 {"fml_tipo", "Recebimento"}, {"fml_estorno_aceita", 0}, {"fml_excluido", "N"}}}));
  Inserir("financeiro_movimento_lancamento", {{"fml_idpk", -1}, {"fml_empresa_idpk", 1}, {"fml_idempotente", "E2"},
                                              {"fml_financeiro_movimento_idpk", 501}, {"fml_valor", 5.0}, {"sincronizacao", 1}});
  // Another company's waiting entry is not sent under this company.
  Inserir("financeiro_movimento_lancamento", {{"fml_idpk", -2}, {"fml_empresa_idpk", 2}, {"fml_idempotente", "E3"},
                                              {"fml_financeiro_movimento_idpk", 501}, {"fml_valor", 7.0}, {"sincronizacao", 1}});
  EXPECT_TRUE(engine->ContaReceber().Get(false)) << ::testing::PrintToString(logados);
  EXPECT_EQ(Texto("select fmo_status from financeiro_movimento where fmo_idpk = 501"), "Aberta");
  EXPECT_EQ(Texto("select fmo_status from financeiro_movimento where fmo_idpk = 502"), "Quitada");
  EXPECT_EQ(Texto("select selecionado from financeiro_movimento where fmo_idpk = 501"), "0");
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where fml_idpk = 7001 and sincronizacao = 0"), 1);

  // An entry nested without its receivable's id belongs to the receivable it came in; the flags it
  // lacks take their defaults.
  const Json pagina = {{"status", "sucesso"},
                       {"registros", Json::array({{{"fmo_idpk", 503}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"},
                                                   {"fmo_ultima_alteracao", "10/01/2026 10:00:00"},
                                                   {"financeiro_movimento_lancamento",
                                                    Json::array({{{"fml_idpk", 7003}, {"fml_idempotente", "E4"},
                                                                  {"fml_valor", 3.0}, {"fml_financeiro_lancar", ""},
                                                                  {"fml_tipo", "Recebimento"}}})}}})}};
  sandbox->AddFault({{"path", "/api/v1/FinanceiroMovimento/ContaReceber"}, {"kind", "status"}, {"status", 200},
                     {"body", pagina.dump()}});
  EXPECT_TRUE(engine->ContaReceber().Get(false)) << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where fml_idpk = 7003 and "
                  "fml_financeiro_movimento_idpk = 503 and fml_empresa_idpk = 1 and fml_financeiro_lancar = 1 and "
                  "sincronizacao = 0"),
            1);

  engine->FinanceiroMovimentoLancamento().Post("");
  const std::string novo = Texto("select fml_idpk from financeiro_movimento_lancamento where fml_idempotente = 'E2'");
  EXPECT_GT(std::stoll(novo), 0);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where sincronizacao = 1 and fml_empresa_idpk = 1"), 0);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where fml_idpk = -2 and sincronizacao = 1"), 1);
  const Json envios = sandbox->LogOf("/api/v1/FinanceiroMovimentoLancamento/Lancamento");
  size_t posts = 0;
  for (const Json& e : envios) posts += e.value("method", "") == "POST";
  EXPECT_EQ(posts, 1u);
  EXPECT_EQ(envios[0]["params"]["financeiro_movimento_idpk"], "501");
}

// An entry's refusal is read under any status (a 400 included); only a 2xx accepts it: a gateway's 520
// with a success-shaped body leaves the entry waiting as it was.
TEST_F(Financeiro, AnEntryRefusedUnderAnyStatusKeepsTheMessageOnlyA2xxAcceptsIt) {
  struct Caso {
    int status;
    Json corpo;
    std::string erro;
  };
  const Caso casos[] = {
      {400, {{"status", "erro"}, {"mensagem", "Conta a receber não encontrada."}}, "Conta a receber não encontrada."},
      {500, {{"status", "erro"}, {"mensagem", "Erro interno do servidor."}}, "Erro interno do servidor."},
      // Refused as held, but the server has no entry under the key: the message stays with the entry.
      {400, {{"status", "erro"}, {"mensagem", "Duplicate entry 'E9' for key 'fml_idempotente_UNIQUE'"}},
       "Duplicate entry 'E9' for key 'fml_idempotente_UNIQUE'"},
      {520, {{"status", "sucesso"}, {"registros", Json::array({{{"fml_idpk", 9001}}})}}, "<nulo>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.status);
    Limpar({"financeiro_movimento_lancamento"});
    Inserir("financeiro_movimento_lancamento", {{"fml_idpk", -1}, {"fml_empresa_idpk", 1}, {"fml_idempotente", "E9"},
                                                {"fml_financeiro_movimento_idpk", 501}, {"fml_valor", 5.0}, {"sincronizacao", 1}});
    sandbox->AddFault({{"path", "/api/v1/FinanceiroMovimentoLancamento/Lancamento"}, {"kind", "status"},
                       {"status", c.status}, {"body", c.corpo.dump()}});
    engine->FinanceiroMovimentoLancamento().Post("");
    EXPECT_EQ(Texto("select erro_sincronizacao from financeiro_movimento_lancamento where fml_idpk = -1"), c.erro);
    EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where fml_idpk = -1 and sincronizacao = 1"), 1);
  }
  // Accepted at last, the entry loses the earlier refusal's message with the mark: the receivable's
  // detail shows an error for any entry that still has one.
  Exec("update financeiro_movimento_lancamento set erro_sincronizacao = 'Conta a receber não encontrada.'");
  engine->FinanceiroMovimentoLancamento().Post("");
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where fml_idpk > 0 and sincronizacao = 0 and "
                  "erro_sincronizacao is null"),
            1);
}

// An entry the server took although its answer was lost: whichever run meets it first, the device
// ends with the server's id, one row, nothing waiting and no message.
TEST_F(Financeiro, AnEntryTheServerHoldsAlreadyEndsAsOneRowUnderTheServersId) {
  struct Caso {
    const char* nome;
    std::function<void()> rodar;
    bool copiaLocal;  // the server's copy came down before the answer
    size_t posts;
  };
  const Caso casos[] = {
      {"resent and refused as held", [&] { engine->FinanceiroMovimentoLancamento().Post(""); }, false, 1},
      {"resent while its copy is here", [&] { engine->FinanceiroMovimentoLancamento().Post(""); }, true, 1},
      {"entries download", [&] { EXPECT_TRUE(engine->FinanceiroMovimentoLancamento().Get()) << ::testing::PrintToString(logados); }, false, 0},
      {"receivables download", [&] { EXPECT_TRUE(engine->ContaReceber().Get(false)) << ::testing::PrintToString(logados); }, false, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    sandbox->ClearLog();
    Limpar({"financeiro_movimento_lancamento"});
    const Json servidor = {{"fml_idpk", 7005}, {"fml_empresa_idpk", 1}, {"fml_financeiro_movimento_idpk", 501},
                           {"fml_idempotente", "E5"}, {"fml_valor", -5.0}, {"fml_financeiro_lancar", 1},
                           {"fml_tipo", "Quitação"}, {"sincronizacao", 0}};
    Json doServidor = servidor;
    doServidor["fml_ultima_alteracao"] = "10/01/2026 10:00:00";
    sandbox->PutRows("financeiro_movimento", Json::array({{{"fmo_idpk", 501}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"},
                                                           {"fmo_ultima_alteracao", "10/01/2026 10:00:00"}}}));
    sandbox->PutRows("financeiro_movimento_lancamento", Json::array({doServidor}));
    if (c.copiaLocal) Inserir("financeiro_movimento_lancamento", servidor);
    Inserir("financeiro_movimento_lancamento", {{"fml_idpk", -1}, {"fml_empresa_idpk", 1}, {"fml_idempotente", "E5"},
                                                {"fml_financeiro_movimento_idpk", 501}, {"fml_valor", -5.0},
                                                {"fml_tipo", "Quitação"}, {"sincronizacao", 1},
                                                {"erro_sincronizacao", "Sem resposta."}});
    c.rodar();
    EXPECT_EQ(Texto("select list(fml_idpk || ':' || sincronizacao || ':' || coalesce(erro_sincronizacao, '-')) "
                    "from financeiro_movimento_lancamento"),
              "7005:0:-");
    size_t posts = 0;
    for (const Json& e : sandbox->LogOf("/api/v1/FinanceiroMovimentoLancamento/Lancamento")) posts += e["method"] == "POST";
    EXPECT_EQ(posts, c.posts);
    // Nothing goes up again afterwards.
    sandbox->ClearLog();
    engine->FinanceiroMovimentoLancamento().Post("");
    EXPECT_TRUE(sandbox->LogOf("/api/v1/FinanceiroMovimentoLancamento/Lancamento").empty());
    EXPECT_EQ(sandbox->Rows("financeiro_movimento_lancamento").size(), 1u);
  }
}

// The look-up of an entry's server id by its key takes only the entry whose key is that one: a server
// answering with other entries first gives the entry no other entry's id, and never has it deleted as
// the copy of an entry held here.
TEST_F(Financeiro, AnEntryLooksUpOnlyItsOwnKeyOnTheServer) {
  const Json outra = {{"fml_idpk", 7001}, {"fml_empresa_idpk", 1}, {"fml_financeiro_movimento_idpk", 501},
                      {"fml_idempotente", "E1"}, {"fml_valor", -3.0}, {"fml_financeiro_lancar", 1}, {"sincronizacao", 0}};
  const Json propria = {{"fml_idpk", 7005}, {"fml_idempotente", "E5"}};
  const Json existente = {{"status", "erro"}, {"mensagem", "Duplicate entry 'E5' for key 'fml_idempotente_UNIQUE'"}};
  const Json semId = {{"status", "sucesso"}, {"registros", Json::array({Json::object()})}};
  struct Caso {
    const char* nome;
    Json envio;
    Json consulta;
    std::string entradas;  // fml_idpk:sincronizacao of every entry afterwards
  } casos[] = {
      {"recusada como existente, a própria em segundo", existente, {outra, propria}, "7001:0,7005:0"},
      {"aceita sem id, a própria em segundo", semId, {outra, propria}, "7001:0,7005:0"},
      {"recusada como existente, só outra", existente, {outra}, "-1:1,7001:0"},
      {"aceita sem id, só outra", semId, {outra}, "-1:1,7001:0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"financeiro_movimento_lancamento"});
    sandbox->ClearFaults();
    Inserir("financeiro_movimento_lancamento", outra);
    Inserir("financeiro_movimento_lancamento", {{"fml_idpk", -1}, {"fml_empresa_idpk", 1}, {"fml_idempotente", "E5"},
                                                {"fml_financeiro_movimento_idpk", 501}, {"fml_valor", -5.0},
                                                {"fml_financeiro_lancar", 1}, {"sincronizacao", 1}});
    const std::string caminho = "/api/v1/FinanceiroMovimentoLancamento/Lancamento";
    sandbox->AddFault({{"path", caminho}, {"method", "POST"}, {"kind", "status"}, {"status", 200}, {"body", c.envio.dump()}});
    sandbox->AddFault({{"path", caminho}, {"method", "GET"}, {"kind", "status"}, {"status", 200},
                       {"body", Json({{"status", "sucesso"}, {"registros", c.consulta}}).dump()}});
    engine->FinanceiroMovimentoLancamento().Post("");
    EXPECT_EQ(Texto("select list(fml_idpk || ':' || sincronizacao, ',') from (select fml_idpk, sincronizacao from "
                    "financeiro_movimento_lancamento order by fml_idpk)"),
              c.entradas);
  }
}

// A downloaded card receipt without its payment, or without its origin, is not stored; a whole one is.
TEST_F(Financeiro, ACardReceiptWithoutItsPaymentOrOriginIsNotStored) {
  const Json pagamento = {{"fmc_status", "Confirmado"}};
  const Json origem = {{"fmc_origem", 5}, {"fmc_origem_id", nullptr}};
  const auto recibo = [&](int id, bool comPagamento, bool comOrigem) {
    Json r = {{"fmc_idpk", id}, {"fmc_empresa_idpk", 1}, {"fmc_descricao", "Cartão " + std::to_string(id)},
              {"fmc_origem", 5}, {"fmc_tipo", 1}, {"fmc_status", "Confirmado"}};
    if (comPagamento) r["pagamento"] = pagamento;
    if (comOrigem) r["origem"] = origem;
    return r;
  };
  const Json pagina = {{"status", "sucesso"}, {"total_registros", 3},
                       {"registros", Json::array({recibo(901, false, true), recibo(902, true, false), recibo(903, true, true)})}};
  sandbox->AddFault({{"path", "/api/v1/Cartao/Consultar"}, {"kind", "status"}, {"status", 200}, {"body", pagina.dump()}});
  EXPECT_TRUE(engine->FinanceiroCartao().Get()) << ::testing::PrintToString(logados);
  EXPECT_EQ(Texto("select list(fmc_idpk) from financeiro_movimento_cartao where fmc_idpk > 900"), "903");
}

// The slips and the receivables' PIX charges ask for their pages with the keys in the server's order.
TEST_F(Financeiro, ChargeDownloadsSendTheirKeysInTheServersOrder) {
  const std::vector<std::string> ordem = {"empresa_idpk", "registro_inicial", "qtde_registros", "total_registros",
                                          "ultima_alteracao"};
  EXPECT_TRUE(engine->Boleto().Get());
  EXPECT_TRUE(engine->Pix().GetPixCobranca());
  for (const char* caminho : {"/api/v1/Boleto/Consultar", "/api/v1/Pix/Cobranca"}) {
    const Json log = sandbox->LogOf(caminho);
    ASSERT_FALSE(log.empty()) << caminho;
    EXPECT_EQ(Chaves(log[0]), ordem) << caminho;
    EXPECT_EQ(log[0]["params"].value("qtde_registros", ""), "2000") << caminho;
  }
}

// A slip's removal downloads the slips only after a new login that left a token (the removal is not
// asked again); any other answer is returned, a refusal's message with it, and downloads nothing.
TEST_F(Financeiro, ASlipRemovalDownloadsTheSlipsOnlyAfterANewLogin) {
  const std::string remover = "/api/v1/FinanceiroMovimento/Boleto/55";
  sandbox->PutRows("financeiro_movimento_boleto", Json::array({{{"fmb_idpk", 55}, {"fmb_empresa_idpk", 1}, {"fmb_financeiro_conta_idpk", 3},
                                                                {"fmb_ultima_alteracao", "10/01/2026 10:00:00"}}}));
  struct Caso {
    const char* nome;
    Json falha;
    bool resposta;  // an answer is returned
    size_t downloads;
    bool recusaLogin = false;
  };
  const Caso casos[] = {
      {"401 and a new login", {{"kind", "401"}}, false, 1},
      {"no answer and a new login", {{"kind", "drop"}}, false, 1},
      {"a refusal under 400", {{"kind", "status"}, {"status", 400}, {"body", R"({"status":"erro","mensagem":"Boleto pago."})"}},
       true, 0},
      {"a success-shaped 520", {{"kind", "status"}, {"status", 520}, {"body", R"({"status":"sucesso"})"}}, true, 0},
      {"an unreadable answer", {{"kind", "nonjson"}}, false, 0},
      {"401 and a refused login", {{"kind", "401"}}, false, 0, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    sandbox->ClearLog();
    Limpar({"financeiro_movimento_boleto"});
    if (c.recusaLogin) senhaUsuario = "trocada-no-servidor";
    Json f = c.falha;
    f["path"] = remover;
    sandbox->AddFault(f);
    const auto r = engine->Boleto().Delete("55");
    EXPECT_EQ(r.has_value(), c.resposta);
    if (r) EXPECT_EQ(core::PegarJsonTexto(*r, "status"), "erro");
    if (c.falha["kind"] == "status" && c.falha["status"] == 400) EXPECT_EQ(core::PegarJsonTexto(*r, "mensagem"), "Boleto pago.");
    EXPECT_EQ(sandbox->LogOf(remover).size(), 1u);
    EXPECT_EQ(sandbox->LogOf("/api/v1/Boleto/Consultar").size(), c.downloads);
    EXPECT_EQ(Count("select count(*) from financeiro_movimento_boleto"), static_cast<long long>(c.downloads));
  }
}

// The server settles a receivable from the entry the device posted as the device did: the whole amount
// received is paid, fine and interest included, in the gross as in the net. The next receive brings the
// receivable down with what the counter recorded.
TEST_F(Financeiro, APartPaymentComesBackFromTheServerAsTheCounterPostedIt) {
  const Json conta = {{"fmo_idpk", 601}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"}, {"fmo_valor", 100.0},
                      {"fmo_data_vencimento", "18/02/2026"}, {"fmo_multa", 2.0}, {"fmo_juros_mes", 1.0},
                      {"fmo_carencia_dias", 0}, {"fmo_quitada_valor_bruto", 0.0}, {"fmo_quitada_valor_liquido", 0.0},
                      {"fmo_ultima_alteracao", "10/01/2026 10:00:00"}};
  sandbox->PutRows("financeiro_movimento", Json::array({conta}));
  struct Caso {
    double valor;
    const char* bruto;
    const char* liquido;
    const char* status;
  };
  // 50 of 103; then 20 more; then the 30,90 left (30 open with its 3 %).
  const Caso casos[] = {{-50.0, "50.00", "50.00", "Aberta"}, {-20.0, "70.00", "70.00", "Aberta"},
                        {-30.9, "100.90", "100.90", "Quitada"}};
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    ++n;
    Inserir("financeiro_movimento_lancamento",
            {{"fml_idpk", -n}, {"fml_empresa_idpk", 1}, {"fml_idempotente", "PP" + std::to_string(n)},
             {"fml_financeiro_movimento_idpk", 601}, {"fml_valor", c.valor}, {"fml_tipo", "Quitação"},
             {"fml_data", "2026-03-20"}, {"fml_excluido", "N"}, {"sincronizacao", 1}});
    engine->FinanceiroMovimentoLancamento().Post("");
    EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where sincronizacao = 1"), 0);
    EXPECT_TRUE(engine->ContaReceber().Get(false)) << ::testing::PrintToString(logados);
    EXPECT_EQ(Count(std::string("select count(*) from financeiro_movimento where fmo_idpk = 601 and "
                                "fmo_quitada_valor_bruto = ") + c.bruto + " and fmo_quitada_valor_liquido = " + c.liquido),
              1);
    EXPECT_EQ(Texto("select fmo_status from financeiro_movimento where fmo_idpk = 601"), c.status);
  }
}

TEST_F(Financeiro, ReceiptsAreMatchedByKeyThenIdThenDescriptionAndTheirLinksFollow) {
  // Device receipts: one by key, one by description; the server's card receipts carry their payment.
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -3}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_idempotente", "K3"}, {"fmc_descricao", "Cartão A"}, {"fmc_antecipacao_taxa", 2.5}});
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -4}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_descricao", "Cartão B"}});
  // A receipt already on the server under another id keeps it, whatever its description; one that shares
  // its description with a device receipt does not hide that one from the match.
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", 700}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_descricao", "Cartão C"}});
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", 701}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_descricao", "Cartão B"}});
  for (auto [linha, recibo] : {std::pair{-10, -3}, std::pair{-11, -4}})
    Inserir("venda_forma_pagamento", {{"vfp_idpk", linha}, {"vfp_venda_idpk", -1}, {"vfp_classificacao", 3},
                                      {"vfp_antecipado_cartao_idpk", recibo}});
  Inserir("nfce_forma_pagamento", {{"nfp_idpk", -20}, {"nfp_nfce_idpk", -1}, {"nfp_classificacao", 3},
                                   {"nfp_antecipado_cartao_idpk", -4}});
  sandbox->PutRows("financeiro_movimento_cartao",
                   Json::array({{{"fmc_idpk", 812}, {"fmc_empresa_idpk", 1}, {"fmc_idempotente", "K3"},
                                 {"fmc_descricao", "outra descrição"}, {"fmc_origem", 5}, {"fmc_antecipacao_taxa", 3.0},
                                 {"fmc_status", "Confirmado"}},
                                {{"fmc_idpk", 813}, {"fmc_empresa_idpk", 1}, {"fmc_descricao", "Cartão B"}, {"fmc_origem", 5},
                                 {"fmc_status", "Confirmado"}},
                                {{"fmc_idpk", 814}, {"fmc_empresa_idpk", 1}, {"fmc_descricao", "Cartão C"}, {"fmc_origem", 5}, {"fmc_tipo", 2},
                                 {"fmc_status", "Confirmado"}}}));
  EXPECT_TRUE(engine->FinanceiroCartao().Get()) << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao"), 5);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk in (700, 701, 814)"), 3);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk in (812, 813) and fmc_antecipacao_taxa = 0"), 2);
  EXPECT_EQ(Texto("select vfp_antecipado_cartao_idpk from venda_forma_pagamento where vfp_idpk = -10"), "812");
  EXPECT_EQ(Texto("select vfp_antecipado_cartao_idpk from venda_forma_pagamento where vfp_idpk = -11"), "813");
  EXPECT_EQ(Texto("select nfp_antecipado_cartao_idpk from nfce_forma_pagamento where nfp_idpk = -20"), "813");

  // A PIX receipt goes up once: the server's id replaces the local one, the line follows.
  Inserir("financeiro_movimento_pix", {{"fmp_idpk", -5}, {"fmp_empresa_idpk", 1}, {"fmp_origem", 5},
                                       {"fmp_idempotente", "P5"}, {"fmp_descricao", "Pix"}});
  Inserir("venda_forma_pagamento", {{"vfp_idpk", -12}, {"vfp_venda_idpk", -1}, {"vfp_classificacao", 17},
                                    {"vfp_antecipado_pix_idpk", -5}});
  Inserir("nfce_forma_pagamento", {{"nfp_idpk", -21}, {"nfp_nfce_idpk", -1}, {"nfp_classificacao", 17},
                                   {"nfp_antecipado_pix_idpk", -5}});
  const std::string id = engine->FinanceiroPix().PostPixRecebido("");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Texto("select vfp_antecipado_pix_idpk from venda_forma_pagamento where vfp_idpk = -12"), id);
  EXPECT_EQ(Texto("select nfp_antecipado_pix_idpk from nfce_forma_pagamento where nfp_idpk = -21"), id);
  EXPECT_EQ(engine->FinanceiroPix().PostPixRecebido(""), "");  // nothing local left
  EXPECT_EQ(sandbox->Rows("financeiro_movimento_pix").size(), 1u);
}

// A receipt never takes an id the server did not give: a PIX receipt accepted without its id and a
// downloaded card receipt with id 0 leave the device's receipt and its lines' links on the local id.
TEST_F(Financeiro, AReceiptWithoutAServerIdKeepsItsLocalIdAndLinks) {
  Inserir("financeiro_movimento_pix", {{"fmp_idpk", -5}, {"fmp_empresa_idpk", 1}, {"fmp_origem", 5},
                                       {"fmp_idempotente", "P5"}, {"fmp_descricao", "Pix"}});
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -6}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_descricao", "Cartão D"}});
  Inserir("venda_forma_pagamento", {{"vfp_idpk", -12}, {"vfp_venda_idpk", -1}, {"vfp_classificacao", 17},
                                    {"vfp_antecipado_pix_idpk", -5}});
  Inserir("venda_forma_pagamento", {{"vfp_idpk", -13}, {"vfp_venda_idpk", -1}, {"vfp_classificacao", 3},
                                    {"vfp_antecipado_cartao_idpk", -6}});
  sandbox->AddFault({{"path", "/api/v1/FinanceiroMovimento/PixInstantaneo"}, {"method", "POST"}, {"kind", "status"},
                     {"status", 200}, {"body", R"({"status":"sucesso","registros":[{}]})"}});
  EXPECT_EQ(engine->FinanceiroPix().PostPixRecebido(""), "");
  const Json cartao = {{"fmc_idpk", 0}, {"fmc_empresa_idpk", 1}, {"fmc_descricao", "Cartão D"}, {"fmc_origem", 5},
                       {"pagamento", {{"fmc_status", "Confirmado"}}}, {"origem", Json::object()}};
  sandbox->AddFault({{"path", "/api/v1/Cartao/Consultar"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"status", "sucesso"}, {"total_registros", 1}, {"registros", Json::array({cartao})}}).dump()}});
  engine->FinanceiroCartao().Get();
  EXPECT_EQ(Texto("select list(fmp_idpk) from financeiro_movimento_pix"), "-5");
  EXPECT_EQ(Texto("select list(fmc_idpk) from financeiro_movimento_cartao"), "-6");
  EXPECT_EQ(Texto("select vfp_antecipado_pix_idpk from venda_forma_pagamento where vfp_idpk = -12"), "-5");
  EXPECT_EQ(Texto("select vfp_antecipado_cartao_idpk from venda_forma_pagamento where vfp_idpk = -13"), "-6");
}

}  // namespace
}  // namespace kv::test
