// The sale uploader against the sandbox: the sale document (golden, compared parsed), the run with
// its renumbering, refusals and hand-overs, and the receipt NFC-e.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <fstream>
#include <map>
#include <set>

#include "core/db/query.h"
#include "core/db/update_db.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "support/test_env.h"
#include "sync/engine_fixture.h"
#include "sync/sincronizacao_transacoes.h"
#include "sync/sincronizacao_ui.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

const char* const kChave = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// Every key of `esperado` is in `real` with the same value (numbers compared as numbers); arrays match
// element by element and in length.
void ConferirParcial(const Json& esperado, const Json& real, const std::string& caminho) {
  if (esperado.is_object()) {
    ASSERT_TRUE(real.is_object()) << caminho;
    for (auto it = esperado.begin(); it != esperado.end(); ++it) {
      ASSERT_TRUE(real.contains(it.key())) << caminho << "." << it.key() << " em " << real.dump();
      ConferirParcial(it.value(), real[it.key()], caminho + "." + it.key());
    }
  } else if (esperado.is_array()) {
    ASSERT_TRUE(real.is_array()) << caminho;
    ASSERT_EQ(esperado.size(), real.size()) << caminho << ": " << real.dump();
    for (size_t i = 0; i < esperado.size(); ++i)
      ConferirParcial(esperado[i], real[i], caminho + "[" + std::to_string(i) + "]");
  } else if (esperado.is_number()) {
    ASSERT_TRUE(real.is_number()) << caminho << ": " << real.dump();
    EXPECT_NEAR(esperado.get<double>(), real.get<double>(), 1e-9) << caminho;
  } else {
    EXPECT_EQ(esperado, real) << caminho;
  }
}

class Pdv : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"venda", "venda_itens", "item_adicional", "venda_forma_pagamento",
                                             "venda_forma_pagamento_parcela", "nfce", "nfce_item", "nfce_forma_pagamento",
                                             "nfce_forma_pagamento_parcela", "financeiro_movimento_cartao",
                                             "financeiro_movimento_pix", "financeiro_conta_lancamento", "caixa"}));
    sync::GanchosVendaSinc() = {};
  }
  void TearDown() override {
    sync::GanchosVendaSinc() = {};
    EngineTest::TearDown();
  }

  void Venda(long long id, const std::string& chave, Json extra = Json::object()) {
    Json v = {{"ven_idpk", id}, {"ven_empresa_idpk", 1}, {"ven_idempotente", chave}, {"ven_status", "Finalizada"},
              {"ven_valor_total", 100.5}, {"sincronizacao", 1}, {"ven_ultima_alteracao", "2026-01-10 10:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
    Inserir("venda", v);
  }
  void Item(long long id, long long venda, Json extra = Json::object()) {
    Json v = {{"vei_idpk", id}, {"vei_venda_idpk", venda}, {"vei_produto_tipo", "P"}, {"vei_quantidade", 1.0},
              {"situacao", "A"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
    Inserir("venda_itens", v);
  }
  void Forma(long long id, long long venda, int classificacao, double valor, Json extra = Json::object()) {
    Json v = {{"vfp_idpk", id}, {"vfp_venda_idpk", venda}, {"vfp_empresa_idpk", 1}, {"vfp_classificacao", classificacao},
              {"vfp_forma_pagamento_valor", valor}, {"situacao", "A"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
    Inserir("venda_forma_pagamento", v);
  }
  // `n` waiting sales -1..-n with keys "<prefixo>000..<n>", one item and one cash line each; with
  // their NFC-e every `nfceCada` sales (0: none) and, when asked, a cash posting each.
  void Fila(const char* prefixo, int n, int nfceCada, bool lancamento, const Json& extra = Json::object()) {
    for (int v = 1; v <= n; ++v) {
      std::string chave = std::to_string(v);
      chave = prefixo + std::string(32 - std::string(prefixo).size() - chave.size(), '0') + chave;
      Venda(-v, chave, extra);
      Item(-100 * v, -v);
      Forma(-100 * v - 1, -v, 1, 100.5);
      if (nfceCada && v % nfceCada == 0) Nfce(-1000 - v, std::to_string(-v), 500 + v, 100.5);
      if (lancamento)
        Inserir("financeiro_conta_lancamento", {{"fcl_idpk", -100 * v - 2}, {"fcl_empresa_idpk", 1},
                                                {"fcl_idempotente", chave}, {"fcl_origem", 1},
                                                {"fcl_origem_id", std::to_string(-v)},
                                                {"fcl_descricao", "Venda - Maria"}, {"sincronizacao", 0}});
    }
  }
  std::string Texto(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() ? std::string("<nenhuma>") : q.Fields(0).AsString();
  }
  // The sale of the golden document: kit with a part and add-ons, cancelled items local and sent,
  // store credit with instalments, a prepaid card line, its NFC-e with its XML file.
  void VendaCompleta() {
    Venda(-5, kChave, {{"ven_origem", 1}, {"ven_origem_id", "   "}, {"ven_numero", "9"}});
    Item(58, -5, {{"vei_quantidade", 2.0}});
    Item(57, -5, {{"situacao", "C"}});
    Item(-1, -5, {{"vei_produto_tipo", "K"}});
    Item(-2, -5, {{"vei_item_pai_idpk", -1}});
    Item(-3, -5, {{"situacao", "C"}});
    for (auto [guid, situacao] : {std::pair{"AD000000000000000000000000000001", "A"},
                                  std::pair{"AD000000000000000000000000000002", "C"}})
      Inserir("item_adicional", {{"ita_idpk", guid}, {"ita_empresa_idpk", 1}, {"ita_venda_idpk", -5},
                                 {"ita_venda_itens_idpk", -1}, {"ita_produto_adicional_idpk", "7"},
                                 {"ita_valor_total", 1.5}, {"situacao", situacao}});
    Forma(-4, -5, 1, 10, {{"situacao", "C"}});
    Forma(70, -5, 1, 10, {{"situacao", "C"}});
    Forma(-6, -5, 5, 60.5);
    for (auto [id, valor, situacao] : {std::tuple{-7, 20.0, "A"}, std::tuple{71, 10.0, "C"}, std::tuple{-8, 20.5, "A"}})
      Inserir("venda_forma_pagamento_parcela",
              {{"vpp_idpk", id}, {"vpp_venda_forma_pagamento_idpk", -6}, {"vpp_valor", valor}, {"situacao", situacao}});
    Forma(-9, -5, 3, 40, {{"vfp_antecipado_cartao_idpk", -11}});
    Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -11}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                            {"fmc_descricao", "Cartão 1"}, {"fmc_idempotente", "CA000000000000000000000000000011"}});
    Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -12}, {"fmc_empresa_idpk", 2}, {"fmc_origem", 5}});
    Inserir("financeiro_movimento_cartao", {{"fmc_idpk", 13}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5}});
    Exec("update venda_forma_pagamento set vfp_antecipado_cartao_idpk = 13 where vfp_idpk = 70");
    const std::string xml = NewTempDir("xml") + "/nfce-321.xml";
    std::ofstream(xml) << "<nfeProc/>";
    Nfce(-20, "-5", 321, 100.5, {{"nof_xml", xml}, {"nof_canc_xml", "/nao/existe.xml"}});
    Inserir("nfce_item", {{"nfi_idpk", -222}, {"nfi_nfce_idpk", -20}, {"nfi_item", 2}, {"nfi_quantidade", 0.0}});
  }
};

TEST_F(Pdv, SaleDocumentMatchesItsGolden) {
  VendaCompleta();
  std::ifstream f(SourcePath("tests/sync/golden/venda_documento.json"));
  const Json golden = Json::parse(f);
  const Json doc = engine->Pdv().MontarDocumentoVenda(-5);
  ConferirParcial(golden["esperado"], doc, "");
  for (const Json& ausente : golden["ausentes"])
    EXPECT_EQ(core::BuscarJson(&doc, ausente.get<std::string>()), nullptr) << ausente;
}

TEST_F(Pdv, CancelledOrEmptyDocumentsGoAsTheirHeaderAlone) {
  VendaCompleta();
  Exec("update venda set ven_status = 'Cancelada' where ven_idpk = -5");
  Exec("update nfce set nof_status = 4 where nof_idpk = -20");
  Json doc = engine->Pdv().MontarDocumentoVenda(-5);
  EXPECT_FALSE(doc["venda"].contains("itens"));
  EXPECT_FALSE(doc["venda"].contains("formas_de_pagamento"));
  EXPECT_FALSE(doc["nfce"].contains("itens"));
  EXPECT_EQ(doc["nfce"]["nof_xml_filename"], "nfce-321.xml");
  // A sale with payment lines but no items sends neither array; a kept origin is sent whole.
  Venda(-30, "B0", {{"ven_origem", 1}, {"ven_origem_id", "-7"}});
  Forma(-31, -30, 1, 5);
  doc = engine->Pdv().MontarDocumentoVenda(-30);
  EXPECT_FALSE(doc["venda"].contains("itens"));
  EXPECT_FALSE(doc["venda"].contains("formas_de_pagamento"));
  EXPECT_EQ(doc["venda"]["ven_origem_id"], "-7");
  EXPECT_EQ(doc["venda"]["ven_origem"], 1);
}

TEST_F(Pdv, AcceptedSaleTakesServerIdsAndEveryReferenceFollowsInOneRun) {
  // The server has sold 54 sales already: this one is number 55.
  sandbox->PutRows("venda", Json::array({{{"ven_idpk", 900}, {"ven_numero", 54}, {"ven_empresa_idpk", 2}}}));
  VendaCompleta();
  Venda(-40, "SPLIT000000000000000000000000040", {{"ven_origem", 1}, {"ven_origem_id", "-5"}, {"sincronizacao", 0},
                                                   {"erro_sincronizacao", "aguardando"}});
  Inserir("financeiro_conta_lancamento", {{"fcl_idpk", -1}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L1"},
                                          {"fcl_origem", 1}, {"fcl_origem_id", "-5"}, {"fcl_descricao", "Venda - Maria"}});
  std::string antiga, nova;
  sync::GanchosVendaSinc().OrigemAlterada = [&](const std::string& a, const std::string& n) { antiga = a, nova = n; };

  const std::string id = engine->Pdv().Post("", "");
  ASSERT_FALSE(id.empty()) << ::testing::PrintToString(logados);
  const std::string numero = Texto("select ven_numero from venda where ven_idpk = " + id);
  EXPECT_EQ(numero, "55");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = " + id + " and sincronizacao = 0 and "
                  "erro_sincronizacao is null and ven_link_compartilhamento like '%/v/" + id + "'"), 1);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = -5"), 0);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = " + id), 5);
  EXPECT_EQ(Count("select count(*) from item_adicional where ita_venda_idpk = " + id), 2);
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_venda_idpk = " + id), 4);
  EXPECT_EQ(Texto("select fcl_descricao from financeiro_conta_lancamento where fcl_idempotente = 'L1'"), "Venda 55 - Maria");
  EXPECT_EQ(Texto("select fcl_origem_id from financeiro_conta_lancamento where fcl_idempotente = 'L1'"), id);
  // The split order follows and waits to be sent again; the screen's sale is told.
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -40 and sincronizacao = 1 and ven_origem_id = '" + id + "'"), 1);
  EXPECT_EQ(antiga, "-5");
  EXPECT_EQ(nova, id);
  // The NFC-e took the server's id with its rows, and carries the sale's number.
  const std::string nfce = Texto("select nof_idpk from nfce where nof_origem_id = '" + id + "'");
  EXPECT_GT(std::stoll(nfce), 0);
  EXPECT_EQ(Texto("select pedido_numero from nfce where nof_idpk = " + nfce), "55");
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = " + nfce), 2);
  EXPECT_EQ(Count("select count(*) from nfce where sincronizacao = 1"), 0);
  // The prepaid card receipt took the server's id, and the line points to it.
  const std::string cartao = Texto("select fmc_idpk from financeiro_movimento_cartao where fmc_idempotente = "
                                   "'CA000000000000000000000000000011'");
  EXPECT_GT(std::stoll(cartao), 0);
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_antecipado_cartao_idpk = " + cartao), 1);
  // On the server: one sale with that key, its NFC-e pointing to it.
  int vendas = 0;
  for (const Json& v : sandbox->Rows("venda")) vendas += v.value("ven_idempotente", "") == kChave;
  EXPECT_EQ(vendas, 1);
  for (const Json& n : sandbox->Rows("nfce")) EXPECT_EQ(n.value("nof_origem_id", ""), id);
}

// A finished sale on store credit owes its instalments: the server makes one open receivable for
// each live instalment, with the company's fine and interest, which the next receive brings down;
// the sale posted again makes none twice.
TEST_F(Pdv, AStoreCreditSaleBecomesItsInstalmentsReceivables) {
  Limpar({"financeiro_movimento", "financeiro_movimento_lancamento"});
  VendaCompleta();
  Exec("update venda set ven_cliente_idpk = 9, ven_cliente_nome = 'Ana Souza' where ven_idpk = -5");
  Exec("update venda_forma_pagamento_parcela set vpp_vencimento = '2026-04-20' where vpp_idpk = -7");
  Exec("update venda_forma_pagamento_parcela set vpp_vencimento = '2026-05-20' where vpp_idpk = -8");
  const std::string id = engine->Pdv().Post("", "");
  ASSERT_FALSE(id.empty()) << ::testing::PrintToString(logados);
  ASSERT_EQ(sandbox->Rows("financeiro_movimento").size(), 2u);
  EXPECT_TRUE(engine->ContaReceber().Get(false)) << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento where fmo_origem = 1 and fmo_origem_id = '" + id +
                  "' and fmo_status = 'Aberta' and fmo_cliente_idpk = 9 and fmo_sacado_nome = 'Ana Souza' and "
                  "fmo_multa = 2 and fmo_juros_mes = 1 and fmo_excluido = 'N'"),
            2);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento where fmo_parcela = '1/2' and fmo_valor = 20 and "
                  "fmo_data_vencimento = '2026-04-20'"),
            1);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento where fmo_parcela = '2/2' and fmo_valor = 20.5 and "
                  "fmo_data_vencimento = '2026-05-20'"),
            1);
  const std::string numero = Texto("select ven_numero from venda where ven_idpk = " + id);
  EXPECT_EQ(Texto("select fmo_descricao from financeiro_movimento where fmo_parcela = '2/2'"),
            "Venda " + numero + " - Parcela 2/2");
  // Sent again (an edit at the counter): still two.
  Exec("update venda set sincronizacao = 1 where ven_idpk = " + id);
  ASSERT_FALSE(engine->Pdv().Post("", "").empty());
  EXPECT_EQ(sandbox->Rows("financeiro_movimento").size(), 2u);
}

// A sale paid with credit vouchers spends them on the server: each voucher's used amount grows by the
// sale's lines on it; spent whole, it is used up, so the next download does not offer it again; spent
// in part, it stays available; the sale posted again spends nothing twice.
TEST_F(Pdv, ASalePaidWithAVoucherSpendsItOnTheServerOnce) {
  Limpar({"vale_credito"});
  sandbox->PutRows("vale_credito",
                   Json::array({{{"vac_idpk", "VALEINTEIRO000000000000000000001"}, {"vac_empresa_idpk", 1}, {"vac_excluido", "N"},
                                 {"vac_status", 1}, {"vac_valor", 27.9}, {"vac_valor_utilizado", 0}, {"vac_codigo", "1"}, {"vac_data_insercao", "01/12/2026 08:00:00"},
                                 {"vac_ultima_alteracao", "01/12/2026 08:00:00"}},
                                {{"vac_idpk", "VALEPARTE00000000000000000000002"}, {"vac_empresa_idpk", 1}, {"vac_excluido", "N"},
                                 {"vac_status", 1}, {"vac_valor", 50.0}, {"vac_valor_utilizado", 10.0}, {"vac_codigo", "2"}, {"vac_data_insercao", "01/12/2026 08:00:00"},
                                 {"vac_ultima_alteracao", "01/12/2026 08:00:00"}}}));
  Venda(-60, "VALE0000000000000000000000000060", {{"ven_valor_total", 40.4}});
  Item(-61, -60);
  Forma(-62, -60, 88, 27.9, {{"vfp_vale_credito_idpk", "VALEINTEIRO000000000000000000001"}});
  Forma(-63, -60, 88, 12.5, {{"vfp_vale_credito_idpk", "VALEPARTE00000000000000000000002"}});
  const std::string id = engine->Pdv().Post("", "");
  ASSERT_FALSE(id.empty()) << ::testing::PrintToString(logados);
  const auto vale = [&](const std::string& chave) {
    for (const Json& v : sandbox->Rows("vale_credito"))
      if (v.value("vac_idpk", "") == chave) return v;
    return Json();
  };
  EXPECT_DOUBLE_EQ(vale("VALEINTEIRO000000000000000000001").value("vac_valor_utilizado", -1.0), 27.9);
  EXPECT_EQ(vale("VALEINTEIRO000000000000000000001").value("vac_status", 0), 2);
  EXPECT_DOUBLE_EQ(vale("VALEPARTE00000000000000000000002").value("vac_valor_utilizado", -1.0), 22.5);
  EXPECT_EQ(vale("VALEPARTE00000000000000000000002").value("vac_status", 0), 1);
  // The sale no longer waits, so the counter stops counting its use: the run brought the server's count.
  EXPECT_EQ(Count("select count(*) from vale_credito where vac_idpk = 'VALEINTEIRO000000000000000000001' and "
                  "vac_status = 2 and vac_valor_utilizado = 27.9"),
            1);

  Exec("update venda set sincronizacao = 1 where ven_idpk = " + id);
  ASSERT_FALSE(engine->Pdv().Post("", "").empty());
  EXPECT_DOUBLE_EQ(vale("VALEINTEIRO000000000000000000001").value("vac_valor_utilizado", -1.0), 27.9);
  EXPECT_DOUBLE_EQ(vale("VALEPARTE00000000000000000000002").value("vac_valor_utilizado", -1.0), 22.5);

  // Downloaded, the spent voucher is no longer available at the counter.
  EXPECT_TRUE(engine->ValeCredito().Get("", false)) << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from vale_credito where vac_idpk = 'VALEINTEIRO000000000000000000001' and "
                  "vac_status = 2 and vac_valor_utilizado = 27.9"),
            1);
  EXPECT_EQ(Count("select count(*) from vale_credito where vac_status = 1 and vac_valor_utilizado = 22.5"), 1);
}

// The signed NFC-e and its cancellation event reach the server as stored, byte for byte (accents,
// line ends and all), and are served back from the address the server gives them.
TEST_F(Pdv, TheNfceFilesReachTheServerByteForByte) {
  VendaCompleta();
  const std::string assinado = Texto("select nof_xml from nfce where nof_idpk = -20");
  const std::string evento = NewTempDir("xml") + "/110111-evento.xml";
  const std::string bytesNota =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<nfeProc versao=\"4.00\"><xNome>JOÃO AÇÚCAR &amp; CIA</xNome>"
      "<DigestValue>b3Wpoot5W8RSs0CoNd6k9itvhKw=</DigestValue></nfeProc>\n";
  const std::string bytesEvento = std::string("<procEventoNFe>\x01\xff", 16) + "</procEventoNFe>";
  std::ofstream(assinado, std::ios::binary | std::ios::trunc) << bytesNota;
  std::ofstream(evento, std::ios::binary | std::ios::trunc) << bytesEvento;
  Exec("update nfce set nof_canc_xml = '" + evento + "' where nof_idpk = -20");
  ASSERT_FALSE(engine->Pdv().Post("", "").empty()) << ::testing::PrintToString(logados);
  const Json nfces = sandbox->Rows("nfce");
  ASSERT_EQ(nfces.size(), 1u);
  for (const auto& [coluna, bytes] : {std::pair{"nof_xml", bytesNota}, std::pair{"nof_canc_xml", bytesEvento}}) {
    const std::string url = nfces[0].value(coluna, "");
    const size_t p = url.find("/arquivos/nfce/");
    ASSERT_NE(p, std::string::npos) << url;
    const auto [status, corpo] = sandbox->Request("GET", url.substr(p));
    EXPECT_EQ(status, 200) << coluna;
    EXPECT_EQ(corpo, bytes) << coluna;
  }
}

// A sale cancelled here with its NFC-e while the server still holds both as finished and authorised
// (changed there after this copy): the receives leave both cancelled and waiting, the next upload
// takes the cancellation to the server, and a later receive keeps it.
TEST_F(Pdv, ASaleCancelledHereStaysCancelledThroughTheReceivesAndReachesTheServer) {
  sandbox->PutRows("venda", Json::array({{{"ven_idpk", 1003}, {"ven_empresa_idpk", 1}, {"ven_idempotente", kChave},
                                           {"ven_status", "Finalizada"}, {"ven_valor_total", 100.5},
                                           {"ven_ultima_alteracao", "10/01/2026 11:00:00"}}}));
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7003}, {"nof_empresa_idpk", 1}, {"nof_origem", 1},
                                          {"nof_origem_id", "1003"}, {"nof_serie", 1}, {"nof_numero", 503},
                                          {"nof_status", 3}, {"nof_total_nota", 100.5}, {"nof_idempotente", "NF503"},
                                          {"nof_ultima_alteracao", "10/01/2026 11:00:00"}}}));
  Venda(1003, kChave, {{"ven_status", "Cancelada"}});
  Nfce(7003, "1003", 503, 100.5, {{"nof_status", 4}, {"nof_ultima_alteracao", "2026-01-10 09:00:00"}});
  // Even when an upload that crossed the cancellation had cleared the marks.
  Exec("update venda set sincronizacao = 0");
  Exec("update nfce set sincronizacao = 0");
  engine->Venda().Get("1003", "");
  engine->Nfce().Get("7003", "");
  EXPECT_EQ(Texto("select ven_status || sincronizacao from venda where ven_idpk = 1003"), "Cancelada1");
  EXPECT_EQ(Texto("select nof_status || sincronizacao from nfce where nof_idpk = 7003"), "41");

  EXPECT_EQ(engine->Pdv().Post("", ""), "1003") << ::testing::PrintToString(logados);
  const auto venda = sandbox->Rows("venda");
  ASSERT_EQ(venda.size(), 1u);
  EXPECT_EQ(venda[0]["ven_status"], "Cancelada");
  const auto nfce = sandbox->Rows("nfce");
  ASSERT_EQ(nfce.size(), 1u);
  EXPECT_EQ(nfce[0]["nof_status"].dump(), "4");
  engine->Venda().Get("1003", "");
  EXPECT_EQ(Texto("select ven_status || sincronizacao from venda where ven_idpk = 1003"), "Cancelada0");
}

TEST_F(Pdv, DuplicateKeySwapsInTheServersSaleWithoutOrphans) {
  // The first upload was stored by the server, but its answer never came back.
  Venda(-5, kChave);
  Item(-1, -5);
  Forma(-2, -5, 1, 100.5);
  Nfce(-20, "-5", 321, 100.5);
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "drop"}});
  EXPECT_EQ(engine->Pdv().Post("", ""), "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -5 and sincronizacao = 1"), 1);

  const std::string id = engine->Pdv().Post("", "");
  ASSERT_FALSE(id.empty()) << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from venda"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = " + id + " and ven_idempotente = '" + kChave + "'"), 1);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk <> " + id), 0);
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_venda_idpk <> " + id), 0);
  // The NFC-e still follows its sale, waiting; the next run sends it as a change of the server's sale
  // and it is handed over to the server's copy of the same number.
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -20 and sincronizacao = 1 and nof_origem_id = '" + id + "'"), 1);
  EXPECT_EQ(engine->Pdv().Post("", ""), id);
  EXPECT_EQ(Count("select count(*) from nfce"), 1);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk > 0 and nof_origem_id = '" + id + "'"), 1);
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk < 0"), 0);
  EXPECT_EQ(sandbox->Rows("venda").size(), 1u);
  EXPECT_EQ(sandbox->Rows("nfce").size(), 1u);
}

// A bulk run's result is the sale handled last: sale A (-1) is accepted, then sale B (-5), which the
// server already holds, is refused as a duplicate and fetched back by its key. The run returns B's id,
// which the service then receives; A's acceptance, written before, does not take its place.
TEST_F(Pdv, ABulkRunReturnsTheIdOfTheSaleHandledLast) {
  const std::string chaveB = "B0000000000000000000000000000005";
  Venda(-5, chaveB);
  Item(-50, -5);
  Forma(-51, -5, 1, 100.5);
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "drop"}});
  EXPECT_EQ(engine->Pdv().Post("", ""), "");
  ASSERT_EQ(sandbox->Rows("venda").size(), 1u);

  Venda(-1, kChave);
  Item(-10, -1);
  Forma(-11, -1, 1, 100.5);
  const std::string id = engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk < 0"), 0);
  EXPECT_EQ(id, Texto("select ven_idpk from venda where ven_idempotente = '" + chaveB + "'"));
  EXPECT_NE(id, Texto("select ven_idpk from venda where ven_idempotente = '" + std::string(kChave) + "'"));
}

// An accepted sale whose answer has no number is numbered 0, and so is its NFC-e's order number; a
// run whose last acceptance could not be written names no sale, not the one accepted before it.
TEST_F(Pdv, AnAnswerWithoutANumberGivesZeroAndAFailedLastAcceptanceNamesNoSale) {
  Limpar({"venda", "venda_itens", "venda_forma_pagamento", "nfce", "nfce_item", "nfce_forma_pagamento"});
  for (int v = 1; v <= 2; ++v) {
    Venda(-v, "SEMNUMERO" + std::string(22, '0') + std::to_string(v));
    Item(-10 * v, -v);
    Forma(-10 * v - 1, -v, 1, 100.5);
    Nfce(-50 - v, std::to_string(-v), 70 + v, 100.5);
  }
  sandbox->ClearLog();
  const Json semNumero = {{"venda", {{"status", "sucesso"}, {"ven_idpk", 4101}}}};
  const Json linkLongo = {{"venda", {{"status", "sucesso"}, {"ven_idpk", 4102}, {"ven_numero", 8},
                                     {"ven_link_compartilhamento", "http://x/" + std::string(300, 'l')}}}};
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"status", "sucesso"}, {"registros", Json::array({semNumero})}}).dump()}});
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"status", "sucesso"}, {"registros", Json::array({linkLongo})}}).dump()}});
  const std::string r = engine->Pdv().Post("", "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 2u);
  EXPECT_EQ(Texto("select ven_numero from venda where ven_idpk = 4101"), "0");
  EXPECT_EQ(Texto("select pedido_numero from nfce where nof_origem_id = '4101'"), "0");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 4102"), 0);  // its acceptance was not written
  EXPECT_EQ(r, "");
}

// An acceptance whose answer carries no usable id is not written with that 0: the row keeps its own
// id and its links (items, payment lines, NFC-e), and waits. For the sale the run ends there; the
// NFC-e of an accepted sale and a receipt NFC-e are left waiting and the run goes on.
TEST_F(Pdv, AnAcceptanceWithoutAUsableIdKeepsTheRowAndItsLinks) {
  struct Caso {
    const char* nome;
    Json resposta;
    bool recebimento;
    size_t envios;           // requests of the run (1: it ended after the first sale)
    const char* vendaAceita;  // the first sale's id afterwards
  };
  const std::vector<Caso> casos = {
      {"venda", {{"venda", {{"status", "sucesso"}, {"ven_numero", 7}}}, {"nfce", {{"status", "sucesso"}, {"nof_idpk", 5001}}}},
       false, 1, "-1"},
      {"venda com id em branco", {{"venda", {{"status", "sucesso"}, {"ven_idpk", " "}}}}, false, 1, "-1"},
      {"nfce da venda",
       {{"venda", {{"status", "sucesso"}, {"ven_idpk", 4001}, {"ven_numero", 7}}}, {"nfce", {{"status", "sucesso"}, {"nof_idpk", 0}}}},
       false, 2, "4001"},
      {"nfce de recebimento", {{"nfce", {{"status", "sucesso"}, {"nof_link_compartilhamento", "http://x/n"}}}}, true, 2, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"venda", "venda_itens", "venda_forma_pagamento", "nfce", "nfce_item", "nfce_forma_pagamento"});
    sandbox->ClearLog();
    if (c.recebimento) {
      Nfce(-50, "", 77, 30, {{"recebimento", "S"}, {"nof_origem", 0}});
      Nfce(-51, "", 78, 30, {{"recebimento", "S"}, {"nof_origem", 0}});
    } else {
      Venda(-1, "SEMID000000000000000000000000001");
      Item(-10, -1);
      Forma(-11, -1, 1, 100.5);
      Nfce(-50, "-1", 77, 100.5);
      Venda(-2, "SEMID000000000000000000000000002");
    }
    sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200},
                       {"body", Json({{"status", "sucesso"}, {"registros", Json::array({c.resposta})}}).dump()}});
    const std::string r = c.recebimento ? engine->Pdv().PostNfceRecebimento("") : engine->Pdv().Post("", "");
    EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), c.envios);
    EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 0"), 0);
    EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 0"), 0);
    // The NFC-e keeps its id, its item and payment line, and waits.
    EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -50 and sincronizacao = 1 and erro_sincronizacao is null"), 1);
    EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = -50"), 1);
    EXPECT_EQ(Count("select count(*) from nfce_forma_pagamento where nfp_nfce_idpk = -50"), 1);
    if (c.recebimento) {
      EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -51"), 0);  // the next one went up
      EXPECT_FALSE(r.empty());
      continue;
    }
    const std::string venda = c.vendaAceita;
    EXPECT_EQ(r.empty(), venda == "-1");  // the last sale accepted (the second one, when the run went on)
    EXPECT_EQ(Texto("select sincronizacao from venda where ven_idpk = " + venda), venda == "-1" ? "1" : "0");
    EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = " + venda), 1);
    EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_venda_idpk = " + venda), 1);
    EXPECT_EQ(Texto("select nof_origem_id from nfce where nof_idpk = -50"), venda);
    // Ended after the first sale, the run left the second one waiting.
    EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -2 and sincronizacao = 1"), c.envios == 1 ? 1 : 0);
  }
}

// The NFC-e of an accepted sale keeps its local XML paths when the answer gives blank references;
// its blank link is stored as null.
TEST_F(Pdv, AnAcceptedSalesNfceKeepsItsLocalXmlPathsOnABlankAnswer) {
  const std::string xml = NewTempDir("xml") + "/nfce-77.xml";
  std::ofstream(xml) << "<nfeProc/>";
  Venda(-1, kChave);
  Item(-10, -1);
  Nfce(-50, "-1", 77, 100.5, {{"nof_xml", xml}, {"nof_canc_xml", "/xml/canc-77.xml"}});
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"registros", Json::array({{{"venda", {{"status", "sucesso"}, {"ven_idpk", 4001}}},
                                                                {"nfce", {{"status", "sucesso"}, {"nof_idpk", 5001},
                                                                          {"nof_xml", " "}, {"nof_canc_xml", ""},
                                                                          {"nof_link_compartilhamento", " "}}}}})}})
                                  .dump()}});
  EXPECT_EQ(engine->Pdv().Post("", ""), "4001");
  EXPECT_EQ(Texto("select nof_xml from nfce where nof_idpk = 5001"), xml);
  EXPECT_EQ(Texto("select nof_canc_xml from nfce where nof_idpk = 5001"), "/xml/canc-77.xml");
  EXPECT_EQ(Texto("select coalesce(nof_link_compartilhamento, '<nulo>') from nfce where nof_idpk = 5001"), "<nulo>");
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = 5001"), 1);
}

// The server's copies of the sale and its NFC-e were received here before the answer accepting them
// came back: the local copies give way to them instead of failing on the held ids. Everything that
// pointed to the local ids follows: postings (which go up again, naming the sale's new id) and returns.
TEST_F(Pdv, AnAcceptanceOntoIdsAlreadyHeldHereDropsTheLocalCopiesAndMovesTheirReferences) {
  Limpar({"devolucao"});
  Venda(4001, kChave, {{"sincronizacao", 0}, {"ven_numero", 7}});
  Item(40010, 4001);
  Nfce(5001, "4001", 77, 100.5, {{"sincronizacao", 0}});
  Exec("update nfce_item set nfi_idpk = 50010 where nfi_nfce_idpk = 5001");
  Venda(-1, kChave);
  Item(-10, -1);
  Forma(-11, -1, 1, 100.5);
  Nfce(-50, "-1", 77, 100.5);
  Inserir("financeiro_conta_lancamento", {{"fcl_idpk", -3}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L1"},
                                          {"fcl_origem", 1}, {"fcl_origem_id", "-1"}, {"fcl_descricao", "Venda - Maria"},
                                          {"sincronizacao", 0}});
  Inserir("devolucao", {{"dev_idpk", "D1"}, {"dev_empresa_idpk", 1}, {"dev_venda_idpk", -1}, {"dev_nfce_idpk", -50}});
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"registros", Json::array({{{"venda", {{"status", "sucesso"}, {"ven_idpk", 4001},
                                                                           {"ven_numero", 7}}},
                                                                {"nfce", {{"status", "sucesso"}, {"nof_idpk", 5001}}}}})}})
                                  .dump()}});
  EXPECT_EQ(engine->Pdv().Post("", ""), "4001") << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from venda"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 4001 and sincronizacao = 0"), 1);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk <> 4001"), 0);
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_venda_idpk <> 4001"), 0);
  EXPECT_EQ(Count("select count(*) from nfce"), 1);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 5001 and sincronizacao = 0 and nof_origem_id = '4001'"), 1);
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk <> 5001"), 0);
  EXPECT_EQ(Texto("select fcl_origem_id || ':' || sincronizacao || ':' || fcl_descricao from financeiro_conta_lancamento "
                  "where fcl_idpk = -3"),
            "4001:1:Venda 7 - Maria");
  EXPECT_EQ(Texto("select dev_venda_idpk || ':' || dev_nfce_idpk from devolucao where dev_idpk = 'D1'"), "4001:5001");
}

// A sale split from an order reached the server (its answer lost) while the order still had its
// local id; the order is accepted since. Fetching the split sale's copy must not bring back the old
// local id as its origin: the sale keeps the order's server id and sends it as a change, in the same
// run.
TEST_F(Pdv, SplitSaleStoredBeforeItsOrderKeepsTheOrdersServerIdAsOrigin) {
  Venda(-1, "PEDIDO00000000000000000000000001", {{"ven_status", "Pendente"}});
  Item(-11, -1);
  Venda(-59, "DIVIDIDA000000000000000000000059", {{"ven_origem", 1}, {"ven_origem_id", "-1"}});
  Item(-12, -59);
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "drop"}});
  EXPECT_EQ(engine->Pdv().Post("-59", ""), "");
  ASSERT_EQ(sandbox->Rows("venda").size(), 1u);

  // The order goes up; the split sale, refused as held, takes the server's id by its key, keeps the
  // order's server id as its origin and waits to go up as a change with the next run.
  engine->Pdv().Post("", "");
  const std::string pedido = Texto("select ven_idpk from venda where ven_idempotente = 'PEDIDO00000000000000000000000001'");
  const std::string dividida = Texto("select ven_idpk from venda where ven_idempotente = 'DIVIDIDA000000000000000000000059'");
  ASSERT_GT(std::stoll(pedido), 0);
  ASSERT_GT(std::stoll(dividida), 0);
  EXPECT_EQ(Texto("select ven_origem_id || ':' || sincronizacao from venda where ven_idpk = " + dividida), pedido + ":1");
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 3u);  // the lost one, the order, the refused one

  engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from venda where sincronizacao <> 0"), 0);
  for (const Json& r : sandbox->Rows("venda"))
    if (r["ven_idempotente"] == "DIVIDIDA000000000000000000000059") EXPECT_EQ(core::PegarJsonTexto(r, "ven_origem_id"), pedido);
  EXPECT_EQ(sandbox->Rows("venda_itens").size(), 2u);
  EXPECT_EQ(Count("select count(*) from venda_itens"), 2);
}

// An order split at the counter goes up while its partial sale stays on screen; its lines come back
// from the server under ids of the server's own. The partial sale's lines must name those lines, or
// undoing it brings the taken quantity back as a second line of the product.
TEST_F(Pdv, APartialSalesLinesFollowTheirOrderLinesToTheServersIds) {
  const std::string chavePedido = "PEDIDO00000000000000000000000001", chaveParcial = "DIVIDIDA000000000000000000000059";
  Venda(-1, chavePedido, {{"ven_status", "Pendente"}, {"ven_tipo", "pedido"}});
  // Two lines of one product (told apart by when they were added), another product, and a line
  // taken whole (cancelled here, so never sent).
  const auto linha = [&](long long id, long long venda, long long produto, double qtde, const char* insercao, Json extra = {}) {
    Json l = {{"vei_produto_idpk", produto}, {"vei_quantidade", qtde}, {"vei_valor_unitario", 2.5},
              {"vei_data_insercao", insercao}};
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    Item(id, venda, l);
  };
  linha(-11, -1, 5, 1, "2026-01-10 09:00:01");
  linha(-12, -1, 6, 2, "2026-01-10 09:00:02");
  linha(-13, -1, 5, 4, "2026-01-10 09:00:03");
  linha(-16, -1, 7, 0, "2026-01-10 09:00:04", {{"situacao", "C"}});
  Venda(-59, chaveParcial, {{"ven_status", "Pendente"}, {"ven_tipo", "pedido"}, {"ven_origem", 1}, {"ven_origem_id", "-1"}});
  linha(-14, -59, 5, 2, "2026-01-10 09:30:00", {{"origem_idpk", -13}, {"origem_quantidade", 2.0}});
  linha(-15, -59, 5, 1, "2026-01-10 09:30:00", {{"origem_idpk", -11}, {"origem_quantidade", 1.0}});
  linha(-17, -59, 7, 3, "2026-01-10 09:30:00", {{"origem_idpk", -16}, {"origem_quantidade", 3.0}});
  linha(-18, -59, 8, 1, "2026-01-10 09:30:00");
  sync::GanchosVendaSinc().VendaAberta = [&] { return std::pair<std::string, std::string>{"-59", chaveParcial}; };

  engine->Pdv().Post("", "");
  const std::string pedido = Texto("select ven_idpk from venda where ven_idempotente = '" + chavePedido + "'");
  ASSERT_GT(std::stoll(pedido), 0);
  engine->Venda().Get("", "");
  ASSERT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = " + pedido + " and vei_idpk < 0"), 0)
      << "the order's lines did not come back from the server";

  // Each taken line names the server's line it was taken from (quantity left there, when it was added).
  const auto origem = [&](long long parcial) {
    return Texto("select o.vei_quantidade || ' ' || o.vei_data_insercao from venda_itens p join venda_itens o on "
                 "o.vei_idpk = p.origem_idpk and o.vei_venda_idpk = " + pedido + " and o.vei_idpk > 0 and "
                 "o.situacao = 'A' where p.vei_idpk = " + std::to_string(parcial));
  };
  EXPECT_EQ(origem(-14), "4.000000 2026-01-10 09:00:03.0000");
  EXPECT_EQ(origem(-15), "1.000000 2026-01-10 09:00:01.0000");
  // The line taken whole has no copy at the server: it still names its old line and so goes back as
  // itself; a line added in the partial sale names none.
  EXPECT_EQ(Texto("select origem_idpk from venda_itens where vei_idpk = -17"), "-16");
  EXPECT_EQ(Texto("select coalesce(origem_idpk, 0) from venda_itens where vei_idpk = -18"), "0");
}

// The sale's acceptance commits before its NFC-e's: a failure writing the NFC-e leaves the sale
// accepted under the server's id, and the NFC-e as it was, waiting (pointing to the sale's new id).
TEST_F(Pdv, AFailureWritingTheNfceLeavesTheSaleAcceptedAndTheNextRunSettlesTheNfce) {
  Venda(-5, kChave);
  Item(-1, -5);
  Forma(-2, -5, 1, 100.5);
  Nfce(-20, "-5", 321, 100.5);
  // Sales accepted in the same run, before and after it, are written all the same.
  Venda(-4, "ANTES000000000000000000000000004");
  Item(-41, -4);
  Venda(-6, "DEPOIS00000000000000000000000006");
  Item(-61, -6);
  // The NFC-e's own acceptance (its new id) fails; the sale's rewrite of the NFC-e's origin does not.
  Exec("create exception kv_teste_falha 'falha injetada'");
  Exec("create trigger kv_teste_nfce for nfce before update as begin "
       "if (new.nof_idpk <> old.nof_idpk) then exception kv_teste_falha; end");
  logados.clear();
  engine->Pdv().Post("", "");
  Exec("drop trigger kv_teste_nfce");
  Exec("drop exception kv_teste_falha");
  // The synchronisation's connection keeps its prepared statements, and those were compiled with the
  // failing trigger: the injected fault is taken away from them too.
  engine->ConexaoSinc().ClearStatements();
  const std::string id = Texto("select ven_idpk from venda where ven_idempotente = '" + std::string(kChave) + "'");
  ASSERT_GT(std::stoll(id), 0);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = " + id + " and sincronizacao = 0 and ven_numero is not null"), 1);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = " + id), 1);
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_venda_idpk = " + id), 1);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -20 and sincronizacao = 1 and erro_sincronizacao is null "
                  "and nof_origem_id = '" + id + "'"), 1);
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = -20"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0 and sincronizacao = 0"), 3);
  std::vector<std::string> tags;
  for (const auto& [tag, mensagem] : logados)
    if (mensagem.find("falha injetada") != std::string::npos) tags.push_back(tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"AtualizaDadosVenda5", "AtualizaDadosVenda7"}));
  // The next run sends the waiting NFC-e with its sale, and both end settled, once on the server.
  engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from venda"), 3);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk < 0 or sincronizacao = 1"), 0);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk > 0 and sincronizacao = 0 and nof_origem_id = '" + id + "'"), 1);
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk < 0"), 0);
  int vendas = 0;
  for (const Json& v : sandbox->Rows("venda")) vendas += v.value("ven_idempotente", "") == kChave;
  EXPECT_EQ(vendas, 1);
  EXPECT_EQ(sandbox->Rows("nfce").size(), 1u);
}

// Each acceptance is written as its answer arrives. A run that stops in the middle (the process
// killed, a fault thrown through it) keeps every sale answered so far under the server's id, the
// others stay whole and waiting under their local ids, and the next run sends those: nothing is
// duplicated on either side and no row is left pointing to a lost id.
TEST_F(Pdv, AnUploadStoppedMidRunKeepsEveryAnswerWrittenAndTheNextRunSendsTheRest) {
  struct Queda {};
  constexpr int kVendas = 6;
  Fila("LOTE", kVendas, 2, true);
  const auto conferirFila = [&] {
    EXPECT_EQ(Count("select count(*) from venda"), kVendas);
    EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk not in (select ven_idpk from venda)"), 0);
    EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where vfp_venda_idpk not in (select ven_idpk from venda)"),
              0);
    EXPECT_EQ(Count("select count(*) from nfce where nof_origem_id not in (select cast(ven_idpk as varchar(32)) from venda)"),
              0);
    EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where fcl_origem_id not in "
                    "(select cast(ven_idpk as varchar(32)) from venda)"),
              0);
    // A sale is either the server's (its id, nothing waiting) or still the device's, waiting.
    EXPECT_EQ(Count("select count(*) from venda where (ven_idpk > 0 and sincronizacao = 0) or "
                    "(ven_idpk < 0 and sincronizacao = 1)"),
              kVendas);
  };
  int vistas = 0;
  sync::GanchosVendaSinc().ExisteCobrancaPendenteVenda = [&](db::Connection&, db::Transaction&, const std::string&) {
    if (++vistas == 4) throw Queda{};
    return false;
  };
  EXPECT_THROW(engine->Pdv().Post("", ""), Queda);
  EXPECT_EQ(sandbox->Rows("venda").size(), 3u);
  conferirFila();
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0 and sincronizacao = 0"), 3);

  sync::GanchosVendaSinc().ExisteCobrancaPendenteVenda = nullptr;
  engine->Pdv().Post("", "");
  conferirFila();
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0 and sincronizacao = 0"), kVendas)
      << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk > 0"), kVendas);
  engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk > 0 and sincronizacao = 0"), kVendas / 2);
  std::set<std::string> chaves;
  for (const Json& v : sandbox->Rows("venda")) chaves.insert(v.value("ven_idempotente", ""));
  EXPECT_EQ(sandbox->Rows("venda").size(), size_t(kVendas));
  EXPECT_EQ(chaves.size(), size_t(kVendas));
  EXPECT_EQ(sandbox->Rows("nfce").size(), size_t(kVendas / 2));
}

// Starting a transaction writes the database's header page synchronously: a run of many sales
// reads their documents in one transaction; each acceptance is written (and committed) in a
// transaction of its own, and nothing more per sale.
TEST_F(Pdv, ABulkUploadReadsInOneTransactionAndWritesEachAcceptanceInOne) {
  constexpr int kVendas = 12;
  Fila("TRANS", kVendas, 0, false);
  const auto proxima = [&] { return Count("select mon$next_transaction from mon$database"); };
  const long long antes = proxima();
  engine->Pdv().Post("", "");
  const long long iniciadas = proxima() - antes;
  ASSERT_EQ(Count("select count(*) from venda where ven_idpk > 0 and sincronizacao = 0"), kVendas)
      << ::testing::PrintToString(logados);
  EXPECT_GE(iniciadas, kVendas) << iniciadas << " transactions for " << kVendas << " sales";
  EXPECT_LE(iniciadas, kVendas + 4) << iniciadas << " transactions for " << kVendas << " sales";
}

// What an accepted upload runs for each sale reaches its rows through indexes: the renumbering of
// the sale, its lines, its NFC-e, postings and receipts must not read every sale the device keeps.
TEST_F(Pdv, TheStatementsRunForEachUploadedSaleWalkIndexes) {
  constexpr int kVendas = 3;
  Fila("PLANO", kVendas, 1, true, {{"ven_origem", 1}, {"ven_origem_id", "   "}});
  std::map<std::string, int> executadas;
  db::Connection& conexao = engine->ConexaoSinc();
  conexao.StatementObserver = [&](db::Connection::StatementEvent e, const std::string& sql) {
    if (e == db::Connection::StatementEvent::Executed) ++executadas[sql];
  };
  const std::string id = engine->Pdv().Post("", "");
  conexao.StatementObserver = nullptr;
  ASSERT_FALSE(id.empty()) << ::testing::PrintToString(logados);
  ASSERT_EQ(Count("select count(*) from venda where ven_idpk < 0"), 0);
  int porVenda = 0;
  for (const auto& [sql, vezes] : executadas) {
    if (vezes < kVendas) continue;
    ++porVenda;
    const std::string plano = db::StatementPlan(conexao, sql);
    EXPECT_EQ(plano.find("NATURAL"), std::string::npos) << sql << "\n" << plano;
  }
  EXPECT_GE(porVenda, 10);
}

TEST_F(Pdv, SalesHeldBackOrRefusedStayWaiting) {
  // A register not numbered yet, an unpaid integrated charge, and a refused NFC-e number whose total
  // differs.
  Inserir("caixa", {{"cai_idpk", "CX2"}, {"cai_empresa_idpk", 1}, {"cai_numero", -2}, {"sincronizacao", 1}});
  Venda(-1, "K1", {{"ven_caixa_idpk", "CX2"}});
  Venda(-2, "K2");
  Venda(-3, "K3");
  Item(-30, -3);
  Nfce(-33, "-3", 321, 50);
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                         {"nof_numero", 321}, {"nof_total_nota", 60.25}}}));
  sync::GanchosVendaSinc().ExisteCobrancaPendenteVenda = [](db::Connection&, db::Transaction&, const std::string& v) {
    return v == "-2";
  };
  std::vector<std::string> avisos;
  sync::SincronizacaoUI().Toast = [&](const std::string& t, const std::string&, const std::string&, int) { avisos.push_back(t); };
  engine->Pdv().Post("", "");

  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -1 and sincronizacao = 1 and erro_sincronizacao is null"), 1);
  EXPECT_EQ(Texto("select erro_sincronizacao from venda where ven_idpk = -2"),
            "Não é possível sincronizar um pedido/venda com forma de pagamento de recebimento antecipado sem o recebimento!");
  const std::string id = Texto("select ven_idpk from venda where ven_idempotente = 'K3'");
  EXPECT_GT(std::stoll(id), 0);
  EXPECT_EQ(Texto("select erro_sincronizacao from nfce where nof_idpk = -33"), "Já existe outra NFCe com mesmo número e série");
  // The same answer accepted the sale: renumbered, it is not marked (the mark looks for the id it was
  // read with); the refusal stays on its NFC-e row, which still waits.
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = " + id +
                  " and sincronizacao = 0 and (erro_sincronizacao is null or erro_sincronizacao = '')"),
            1);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -33 and sincronizacao = 1"), 1);
  // The check runs without its notice inside the upload.
  EXPECT_TRUE(avisos.empty());
  EXPECT_EQ(engine->Nfce().GetExisteNfce("-33", "1", "321", 50, true), "");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], "NFC-e encontrada mas com valor diferente da nota do PDV.\r\nTotal NFC-e KorvessaWeb: 60,25\r\n"
                       "Total NFC-e PDV: 50");
  sync::SincronizacaoUI().Toast = nullptr;
  // Nothing else reached the server.
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 1u);
}

// A sale its NFC-e issue marked finished whose finishing (date, cash lines, stock) has not committed
// waits: the start completes it first. Dated, it goes as any finished sale.
TEST_F(Pdv, ASaleMarkedByItsNfceIsNotSentBeforeItsFinishing) {
  Venda(-1, "K1", {{"ven_nota_gerada", "S"}});
  Venda(-2, "K2", {{"ven_nota_gerada", "S"}, {"ven_data_venda", "2026-01-10 10:00:00"}});
  engine->Pdv().Post("", "");
  engine->Pdv().Post("-1", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -1 and sincronizacao = 1"), 1);
  EXPECT_GT(std::stoll(Texto("select ven_idpk from venda where ven_idempotente = 'K2'")), 0);
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 1u);
}

TEST_F(Pdv, AnswersThatAreNotUsableLeaveTheSaleAsItWas) {
  struct Caso {
    Json falha;
    std::string erro;
    bool naoCompreendida = false;  // logged and remembered for the run's end
  };
  const std::string longa = "Falha ao processar a requisição: " + std::string(9000 - 34, 'x');
  const std::vector<Caso> casos = {
      {{{"kind", "500"}}, "<nulo>"},
      {{{"kind", "nonjson"}}, "<nulo>", true},
      {{{"kind", "status"}, {"status", 502}, {"body", "<html><body>502 Bad Gateway</body></html>"}}, "<nulo>", true},
      {{{"kind", "status"}, {"status", 520}, {"body", R"({"registros":[{"venda":{"status":"sucesso","ven_idpk":99}}]})"}},
       "<nulo>"},
      {{{"kind", "status"}, {"status", 200},
        {"body", Json({{"registros", Json::array({{{"venda", {{"status", "erro"}, {"mensagem", longa}}}}})}}).dump()}},
       longa.substr(0, 8002)},  // 8,000 characters: "ç" and "ã" take two bytes each
  };
  for (const Caso& c : casos) {
    sync::IniciarRodadaRespostas();
    logados.clear();
    Limpar({"venda"});
    Venda(-1, "K1");
    Json f = c.falha;
    f["path"] = "/api/v1/PDV/Venda";
    sandbox->AddFault(f);
    EXPECT_EQ(engine->Pdv().Post("-1", ""), "") << c.falha.dump();
    EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -1 and sincronizacao = 1"), 1) << c.falha.dump();
    db::Query q(core::DM().conexaoEscrita);
    q.Open("select erro_sincronizacao from venda where ven_idpk = -1");
    const std::string erro = q.Fields(0).IsNull() ? std::string("<nulo>") : q.Fields(0).AsString();
    EXPECT_TRUE(erro == c.erro) << c.falha.dump().substr(0, 120) << " -> " << erro.size() << " bytes";
    EXPECT_EQ(sync::HouveRespostaNaoCompreendida(), c.naoCompreendida) << c.falha.dump().substr(0, 120);
    const bool logada = std::any_of(logados.begin(), logados.end(), [](const auto& e) {
      return e.first == "RespostaEnvio" && e.second.find("<html>") != std::string::npos;
    });
    EXPECT_EQ(logada, c.naoCompreendida) << c.falha.dump().substr(0, 120);
  }
}

// A manual send may have read the open sale before the sale screen published it, or pass none at
// all: the upload reads the screen's publication itself, with the rows it picks. The sale in
// progress (by its id, or by its key once it has taken another id) is neither sent as an order nor
// deleted as empty; an empty key names no sale; an order loaded into the screen after the list was
// taken is left alone too.
TEST_F(Pdv, TheSaleInProgressIsLeftAloneWhateverTheCallerReadOfIt) {
  struct Caso {
    const char* nome;
    std::pair<std::string, std::string> publicada;
    std::vector<long long> locais;  // the sales still waiting afterwards
  };
  const Caso casos[] = {
      {"pela id", {"-7", "EMANDAMENTO000000000000000000007"}, {-7}},
      {"pela chave", {"1234", "EMANDAMENTO000000000000000000007"}, {-7}},
      {"nenhuma aberta, chave vazia", {"-50", ""}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"venda", "venda_itens"});
    // The sale just started at the counter: an empty order waiting, then with its first item.
    Venda(-7, "EMANDAMENTO000000000000000000007", {{"ven_status", "Pendente"}, {"ven_tipo", "pedido"}, {"ven_valor_total", 0}});
    Venda(-8, "", {{"ven_status", "Finalizada"}});
    Item(-80, -8);
    std::string excluirExceto = "<não chamado>";
    sync::GanchosVendaSinc().VendaAberta = [&] { return c.publicada; };
    sync::GanchosVendaSinc().ExcluirVendasVazias = [&](db::Connection&, db::Transaction&, const std::string& aberta) {
      excluirExceto = aberta;
    };
    engine->Pdv().Post("", "");
    EXPECT_EQ(excluirExceto, c.publicada.first);
    std::vector<long long> locais;
    db::Query q(core::DM().conexaoEscrita);
    q.Open("select ven_idpk from venda where ven_idpk < 0 and sincronizacao = 1 order by ven_idpk desc");
    for (; !q.Eof(); q.Next()) locais.push_back(q.Fields(0).AsLargeInt());
    EXPECT_EQ(locais, c.locais);
    if (!c.locais.empty())
      for (const Json& r : sandbox->Rows("venda")) EXPECT_NE(r.value("ven_idempotente", ""), "EMANDAMENTO000000000000000000007");
  }

  // An order loaded into the screen between the list and its turn.
  sync::GanchosVendaSinc().ExcluirVendasVazias = nullptr;
  Limpar({"venda", "venda_itens"});
  Venda(-9, "PEDIDO00000000000000000000000009", {{"ven_status", "Pendente"}});
  Item(-90, -9);
  std::pair<std::string, std::string> publicada;
  sync::GanchosVendaSinc().VendaAberta = [&] { return publicada; };
  sync::GanchosVendaSinc().ExisteCobrancaPendenteVenda = [&](db::Connection&, db::Transaction&, const std::string& v) {
    publicada = {v, "PEDIDO00000000000000000000000009"};
    return false;
  };
  engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -9 and sincronizacao = 1"), 1);
  // Once the screen lets it go, the next run sends it.
  publicada = {};
  sync::GanchosVendaSinc().ExisteCobrancaPendenteVenda = nullptr;
  engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0 and sincronizacao = 0"), 1);
  EXPECT_EQ(Count("select count(*) from venda"), 1);
}

// The counter loads an order while that order's own upload or a receive of it is on the way (after
// the check made before the request). Neither renumbers it under the screen: the order is read as
// published when the answer is written. Once the counter lets it go, the next run settles it.
TEST_F(Pdv, AnOrderLoadedWhileItsUploadOrReceiveIsOnTheWayIsNotRenumberedUnderTheScreen) {
  const std::string chave = "PEDIDO00000000000000000000000009";
  const auto servidorTem = [&] {
    for (const Json& r : sandbox->Rows("venda"))
      if (r.value("ven_idempotente", "") == chave) return true;
    return false;
  };
  bool largou = false;
  // The upload: the screen loads the order once the server has written it (its answer on the way).
  Venda(-9, chave, {{"ven_status", "Pendente"}, {"ven_tipo", "pedido"}});
  Item(-90, -9);
  sync::GanchosVendaSinc().VendaAberta = [&] {
    return !largou && servidorTem() ? std::pair<std::string, std::string>{"-9", chave} : std::pair<std::string, std::string>{};
  };
  engine->Pdv().Post("", "");
  ASSERT_TRUE(servidorTem());
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -9 and sincronizacao = 1"), 1);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = -9"), 1);

  // The receive: the server's copy (newer) comes while the order is on screen.
  sandbox->ClearLog();
  engine->Venda().Get("", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -9 and sincronizacao = 1"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0"), 0);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = -9"), 1);

  // Let go: the next run takes the server's copy by the key; one copy on each side.
  largou = true;
  engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk < 0"), 0);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0"), 1);
  int copias = 0;
  for (const Json& r : sandbox->Rows("venda")) copias += r.value("ven_idempotente", "") == chave;
  EXPECT_EQ(copias, 1);
}

// Same for a receive alone: the open sale is read when the page is written, not when it is asked for.
TEST_F(Pdv, AReceiveReadsTheOpenSaleWhenItWritesNotWhenItStarts) {
  const std::string chave = "PEDIDO00000000000000000000000008";
  Venda(-8, chave, {{"ven_status", "Pendente"}, {"ven_tipo", "pedido"}});
  Item(-80, -8);
  const QDateTime agora = QDateTime::currentDateTime();
  sandbox->PutRows("venda_itens", Json::array({{{"vei_idpk", 880001}, {"vei_venda_idpk", 880000}, {"vei_quantidade", 2}}}));
  sandbox->PutRows("venda", Json::array({{{"ven_idpk", 880000}, {"ven_numero", 77}, {"ven_empresa_idpk", 1},
      {"ven_tipo", "pedido"}, {"ven_status", "Pendente"}, {"ven_idempotente", chave},
      {"ven_data", agora.toString("dd/MM/yyyy").toStdString()}, {"ven_hora", agora.toString("HH:mm:ss").toStdString()},
      {"ven_ultima_alteracao", agora.toString("dd/MM/yyyy HH:mm:ss").toStdString()}}}));
  sandbox->ClearLog();
  sync::GanchosVendaSinc().VendaAberta = [&] {
    return sandbox->LogOf("/api/v1/Venda/Venda").empty() ? std::pair<std::string, std::string>{}
                                                          : std::pair<std::string, std::string>{"-8", chave};
  };
  engine->Venda().Get("", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -8"), 1);
  EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = -8 and vei_idpk = -80"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 880000"), 0);
  // Once the screen lets it go, the server's copy (newer) takes its place (fetched by its key, as the
  // upload settles it).
  sync::GanchosVendaSinc().VendaAberta = nullptr;
  engine->Venda().Get("", chave);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 880000"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -8"), 0);
}

// A received sale's line paid in advance by card gives the server's receipt id to the device's own
// receipt of that description, whatever its origin (a sale's card receipt is of origin 1): only a
// receipt not yet on the server, of the open company. The others with the same text keep their ids.
TEST_F(Pdv, AReceivedCardLineRenumbersOnlyTheDevicesOwnLocalReceipt) {
  for (auto [id, empresa, origem] : {std::tuple{700, 1, 1}, std::tuple{-2, 2, 1}, std::tuple{-4, 1, 1}})
    Inserir("financeiro_movimento_cartao", {{"fmc_idpk", id}, {"fmc_empresa_idpk", empresa}, {"fmc_origem", origem},
                                            {"fmc_descricao", "Cartão X"}});
  const Json venda = {{"ven_idpk", 1001}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KR000000000000000000000000000001"},
                      {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"}, {"ven_ultima_alteracao", "10/01/2026 11:00:00"},
                      {"formas_de_pagamento",
                       Json::array({{{"vfp_idpk", 3001}, {"vfp_venda_idpk", 1001}, {"vfp_empresa_idpk", 1},
                                     {"vfp_classificacao", 3}, {"vfp_forma_pagamento_valor", 10},
                                     {"antecipado", {{"status", "Confirmado"},
                                                     {"cartao", {{"fmc_idpk", 900}, {"fmc_descricao", "Cartão X"}}}}}},
                                    {{"vfp_idpk", 3002}, {"vfp_venda_idpk", 1001}, {"vfp_empresa_idpk", 1},
                                     {"vfp_classificacao", 17}, {"vfp_forma_pagamento_valor", 5},
                                     {"antecipado", {{"status", "2"}, {"pix", {{"fmp_idpk", 901}}}}}},
                                    {{"vfp_idpk", 3003}, {"vfp_venda_idpk", 1001}, {"vfp_empresa_idpk", 1},
                                     {"vfp_classificacao", 17}, {"vfp_forma_pagamento_valor", 1},
                                     {"antecipado", {{"status", " "}}}}})}};
  sandbox->AddFault({{"path", "/api/v1/Venda/Venda"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"status", "sucesso"}, {"total_registros", 1}, {"registros", Json::array({venda})}}).dump()}});
  EXPECT_EQ(engine->Venda().Get("1001", ""), "1001") << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk in (700, -2, 900)"), 3);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk = -4"), 0);
  EXPECT_EQ(Texto("select vfp_antecipado_cartao_idpk from venda_forma_pagamento where vfp_idpk = 3001"), "900");
  // The line's status is a number: a word or a blank is stored empty with a log row naming it (the sale
  // is kept), a number as it reads.
  EXPECT_EQ(Texto("select coalesce(vfp_antecipado_status, -1) from venda_forma_pagamento where vfp_idpk = 3001"), "-1");
  EXPECT_EQ(Texto("select coalesce(vfp_antecipado_status, -1) from venda_forma_pagamento where vfp_idpk = 3003"), "-1");
  EXPECT_EQ(Texto("select vfp_antecipado_status || ':' || vfp_antecipado_pix_idpk from venda_forma_pagamento "
                  "where vfp_idpk = 3002"), "2:901");
  ASSERT_EQ(logados.size(), 2u) << ::testing::PrintToString(logados);
  for (const auto& [linha, valor] : {std::pair{"3001", "\"Confirmado\""}, std::pair{"3003", "\" \""}}) {
    const auto& l = logados[linha == std::string("3001") ? 0 : 1];
    EXPECT_EQ(l.first, "GetVenda/FormaPagamento");
    EXPECT_NE(l.second.find(std::string("vfp_idpk ") + linha), std::string::npos) << l.second;
    EXPECT_NE(l.second.find(valor), std::string::npos) << l.second;
  }
}

// The receipt id of a line paid in advance that is no number (null, missing, a word) refuses its sale
// with a log row, never a link to receipt 0; a line with no receipt named keeps both links empty.
TEST_F(Pdv, AReceivedAdvancePaymentWithoutAReceiptIdIsRefusedAndLogged) {
  struct Caso {
    const char* nome;
    Json antecipado;  // nullptr: the line has none
    const char* motivo;  // empty: the sale is written
  };
  const std::vector<Caso> casos = {
      {"pix null", {{"status", "2"}, {"pix", {{"fmp_idpk", nullptr}}}}, "fmp_idpk = null"},
      {"pix missing", {{"status", "2"}, {"pix", Json::object()}}, "fmp_idpk = null"},
      {"pix word", {{"status", "2"}, {"pix", {{"fmp_idpk", "abc"}}}}, "fmp_idpk = abc"},
      {"card word", {{"status", "2"}, {"cartao", {{"fmc_idpk", "x1"}, {"fmc_descricao", "Cartão X"}}}}, "fmc_idpk = x1"},
      {"card null", {{"status", "2"}, {"cartao", {{"fmc_idpk", nullptr}, {"fmc_descricao", "Cartão X"}}}}, "fmc_idpk = null"},
      {"no receipt", {{"status", "2"}}, ""},
      {"no advance", nullptr, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"venda_forma_pagamento", "venda"});
    logados.clear();
    Json linha = {{"vfp_idpk", 3001}, {"vfp_venda_idpk", 1001}, {"vfp_empresa_idpk", 1},
                  {"vfp_classificacao", 17}, {"vfp_forma_pagamento_valor", 10}};
    if (!c.antecipado.is_null()) linha["antecipado"] = c.antecipado;
    const Json venda = {{"ven_idpk", 1001}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KR000000000000000000000000000001"},
                        {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"},
                        {"ven_ultima_alteracao", "10/01/2026 11:00:00"}, {"formas_de_pagamento", Json::array({linha})}};
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Venda/Venda"}, {"kind", "status"}, {"status", 200},
                       {"body", Json({{"status", "sucesso"}, {"total_registros", 1}, {"registros", Json::array({venda})}}).dump()}});
    engine->Venda().Get("1001", "");
    if (*c.motivo == 0) {
      EXPECT_TRUE(logados.empty()) << ::testing::PrintToString(logados);
      EXPECT_EQ(Texto("select coalesce(vfp_antecipado_pix_idpk, 'NULO') || coalesce(vfp_antecipado_cartao_idpk, 'NULO') "
                      "from venda_forma_pagamento where vfp_idpk = 3001"), "NULONULO");
      continue;
    }
    EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 1001"), 0);
    EXPECT_EQ(Count("select count(*) from venda_forma_pagamento"), 0);
    ASSERT_FALSE(logados.empty());
    EXPECT_EQ(logados.back().first, "GetVenda");
    EXPECT_NE(logados.back().second.find(c.motivo), std::string::npos) << logados.back().second;
  }
}

// The sale pass does not log in again: an unauthorised sale is tried once and stays waiting for the
// next run, which a login made elsewhere (a receive) lets through.
TEST_F(Pdv, AnUnauthorisedSalePassMovesOnWithoutLoggingIn) {
  Venda(-1, "K1");
  Venda(-2, "K2");
  sandbox->ExpireTokens();
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  engine->Pdv().Post("", "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins);
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 2u);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk < 0 and sincronizacao = 1 and erro_sincronizacao is null"), 2);
  EXPECT_TRUE(sandbox->Rows("venda").empty());
  engine->Venda().Get("", "");
  engine->Pdv().Post("", "");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0 and sincronizacao = 0"), 2);
  EXPECT_EQ(sandbox->Rows("venda").size(), 2u);
}

// In the NFC-e pass a 401 runs the re-login and the note waits for the next run: it is not sent twice.
TEST_F(Pdv, AnUnauthorisedNfcePassLogsInAndLeavesTheNoteForTheNextRun) {
  Nfce(8001, "", 90, 20);
  sandbox->ExpireTokens();
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  engine->Pdv().Post("", "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 1u);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 8001 and sincronizacao = 1"), 1);
  engine->Pdv().Post("", "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 2u);
}

// The existing-NFC-e query: repeated after a login without its notice; with two matching notes the local
// note takes the first one's id and nothing else moves.
TEST_F(Pdv, TheExistingNfceQueryRepeatsSilentlyAfterALoginAndHandsOverOnce) {
  Nfce(-33, "", 321, 50);
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                         {"nof_numero", 321}, {"nof_total_nota", 60.25}}}));
  std::vector<std::string> avisos;
  sync::SincronizacaoUI().Toast = [&](const std::string& t, const std::string&, const std::string&, int) { avisos.push_back(t); };
  sandbox->ExpireTokens();
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  EXPECT_EQ(engine->Nfce().GetExisteNfce("-33", "1", "321", 50, true), "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
  EXPECT_TRUE(avisos.empty());
  EXPECT_EQ(engine->Nfce().GetExisteNfce("-33", "1", "321", 50, true), "");
  EXPECT_EQ(avisos.size(), 1u);
  sync::SincronizacaoUI().Toast = nullptr;

  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7002}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                         {"nof_numero", 321}, {"nof_total_nota", 50}},
                                        {{"nof_idpk", 7003}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                         {"nof_numero", 321}, {"nof_total_nota", 50}}}));
  const std::string id = engine->Nfce().GetExisteNfce("-33", "1", "321", 50, false);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = " + id), 1);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk in (-33, 7002, 7003)"), 1);
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = " + id), 1);
}

// Without a local note (no id, or one that is no number) the query hands nothing over and returns no
// id, even when the server holds a note of that number and total.
TEST_F(Pdv, TheExistingNfceQueryWithoutALocalNoteReturnsNoId) {
  Nfce(-33, "", 321, 50);
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                         {"nof_numero", 321}, {"nof_total_nota", 50}}}));
  for (const char* local : {"", "0", "abc"}) {
    EXPECT_EQ(engine->Nfce().GetExisteNfce(local, "1", "321", 50, false), "") << local;
    EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -33"), 1) << local;
  }
  EXPECT_EQ(sandbox->LogOf("/api/v1/NFCe/Consultar").size(), 3u);
}

// An error answer is not read, whatever it lists: a 500 naming a note of that number and total hands
// nothing over; the same note in a 200 does.
TEST_F(Pdv, TheExistingNfceQueryHandsNothingOverOnAnErrorAnswer) {
  Nfce(-33, "", 321, 50);
  const Json nota = {{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 321}, {"nof_total_nota", 50}};
  sandbox->AddFault({{"path", "/api/v1/NFCe/Consultar"}, {"kind", "status"}, {"status", 500},
                     {"body", Json({{"status", "sucesso"}, {"registros", Json::array({nota})}}).dump()}});
  EXPECT_EQ(engine->Nfce().GetExisteNfce("-33", "1", "321", 50, false), "");
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -33"), 1);
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = -33"), 1);
  sandbox->PutRows("nfce", Json::array({nota}));
  // The note's add-ons follow it to the server's id, as its items do: left under the local id they
  // would be orphaned.
  Inserir("item_adicional", {{"ita_idpk", "A3300000000000000000000000000033"}, {"ita_empresa_idpk", 1},
                             {"ita_nfce_idpk", -33}});
  EXPECT_EQ(engine->Nfce().GetExisteNfce("-33", "1", "321", 50, false), "7001");
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -33"), 0);
  EXPECT_EQ(Count("select count(*) from item_adicional where ita_nfce_idpk = 7001"), 1);
}

// Server calls: a PIX removal left unanswered logs in and goes once more; a query of an instant PIX
// does not log in on a missing answer.
TEST_F(Pdv, APixRemovalWithoutAnswerLogsInAndGoesAgainAQueryDoesNot) {
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  sandbox->AddFault({{"path", "/api/v1/FinanceiroMovimento/Pix/123"}, {"kind", "drop"}});
  engine->Pix().Delete("123");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/FinanceiroMovimento/Pix/123").size(), 2u);
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo/124"}, {"kind", "drop"}});
  EXPECT_FALSE(engine->Pix().GetPixInstantaneo("124").has_value());
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Pix/Instantaneo/124").size(), 1u);
  // A query answered with an error page is no state of the charge: nothing is returned.
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo/125"}, {"kind", "500"}});
  EXPECT_FALSE(engine->Pix().GetPixInstantaneo("125").has_value());
}

// The NFC-e pass stores a refusal whole, however long.
TEST_F(Pdv, TheNfcePassKeepsARefusalWhole) {
  Nfce(8001, "", 90, 20);
  const std::string mensagem = "Rejeição: " + std::string(9000, 'x');
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200},
                     {"body", Json({{"status", "sucesso"},
                                    {"registros", Json::array({{{"nfce", {{"status", "erro"}, {"mensagem", mensagem}}}}})}})
                                  .dump()}});
  engine->Pdv().Post("", "");
  EXPECT_EQ(Texto("select erro_sincronizacao from nfce where nof_idpk = 8001"), mensagem);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 8001 and sincronizacao = 1"), 1);
}

TEST_F(Pdv, ReceiptNfceIsSentWithItsReceiptsAndKeepsItsPathsOnABlankAnswer) {
  const std::string xml = NewTempDir("xml") + "/rec.xml";
  std::ofstream(xml) << "<x/>";
  Nfce(-50, "", 77, 30, {{"recebimento", "S"}, {"nof_origem", 0}, {"nof_xml", xml}});
  Nfce(-51, "", 78, 30, {{"recebimento", "S"}, {"nof_origem", 0}, {"nof_empresa_idpk", 2},
                         {"erro_sincronizacao", "recusada antes"}});
  Nfce(-52, "", 79, 30, {{"recebimento", "N"}, {"nof_origem", 0}});
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"sucesso","registros":[{"nfce":{"status":"sucesso","nof_idpk":8050,"nof_xml":"","nof_link_compartilhamento":""}}]})"}});
  EXPECT_EQ(engine->Pdv().PostNfceRecebimento(""), "8050");
  EXPECT_EQ(Texto("select nof_xml from nfce where nof_idpk = 8050"), xml);
  EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = 8050"), 1);
  // By id, another company's refused receipt NFC-e is sent too; a sale's NFC-e never.
  EXPECT_FALSE(engine->Pdv().PostNfceRecebimento("-51").empty());
  EXPECT_EQ(engine->Pdv().PostNfceRecebimento("-52"), "");
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -52 and sincronizacao = 1"), 1);
}

// The card receipt of an accepted receipt NFC-e takes the id the answer gives it under its key, and the
// NFC-e's payment line follows: left local, the receipt's own upload would send it a second time.
TEST_F(Pdv, AnAcceptedReceiptNfceGivesItsCardReceiptTheServersId) {
  const std::string chave = "CA000000000000000000000000000021";
  Nfce(-50, "", 77, 30, {{"recebimento", "S"}, {"nof_origem", 0}});
  Exec("update nfce_forma_pagamento set nfp_antecipado_cartao_idpk = -21 where nfp_nfce_idpk = -50");
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -21}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_descricao", "Cartão 1"}, {"fmc_idempotente", chave}});
  const Json resposta = {{"status", "sucesso"},
                         {"registros", Json::array({{{"nfce", {{"status", "sucesso"}, {"nof_idpk", 8050}}},
                                                     {"cartao", Json::array({{{"fmc_idpk", 9021}, {"fmc_idempotente", chave}}})}}})}};
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200}, {"body", resposta.dump()}});
  EXPECT_EQ(engine->Pdv().PostNfceRecebimento(""), "8050");
  EXPECT_EQ(Texto("select fmc_idpk from financeiro_movimento_cartao where fmc_idempotente = '" + chave + "'"), "9021");
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao"), 1);
  EXPECT_EQ(Texto("select nfp_antecipado_cartao_idpk from nfce_forma_pagamento where nfp_nfce_idpk = 8050"), "9021");
}

// A receipt NFC-e refused for the token runs the re-login and waits for the next run; the next one
// goes with the new token.
TEST_F(Pdv, AnUnauthorisedReceiptNfceLogsInAndWaitsForTheNextRun) {
  Nfce(-50, "", 77, 30, {{"recebimento", "S"}, {"nof_origem", 0}});
  Nfce(-51, "", 78, 30, {{"recebimento", "S"}, {"nof_origem", 0}});
  sandbox->ExpireTokens();
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  const std::string segunda = engine->Pdv().PostNfceRecebimento("");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 2u);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -50 and sincronizacao = 1"), 1);
  ASSERT_FALSE(segunda.empty());
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = " + segunda + " and sincronizacao = 0"), 1);
  EXPECT_FALSE(engine->Pdv().PostNfceRecebimento("").empty());
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 3u);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk < 0"), 0);
}

// A receipt of a sale still local (a charge recorded before the sale went up, or at a restart) never
// goes up alone with the local id as its origin: the charge screen's upload leaves it for the sale's
// document, and on both sides it ends naming the sale's server id, once.
TEST_F(Pdv, AReceiptOfALocalSaleGoesUpWithTheSaleAndNamesItsServerId) {
  const std::string chaveCartao = "CA000000000000000000000000000021", chavePix = "PX000000000000000000000000000022";
  Venda(-1, kChave);
  Item(-10, -1);
  Forma(-11, -1, 3, 60.5, {{"vfp_antecipado_cartao_idpk", -21}, {"vfp_antecipado_status", 2}});
  Forma(-12, -1, 7, 40, {{"vfp_antecipado_pix_idpk", -22}, {"vfp_antecipado_status", 2}});
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -21}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 1},
                                          {"fmc_origem_id", "-1"}, {"fmc_status", "Recebido"},
                                          {"fmc_descricao", "COBRANÇA TEF"}, {"fmc_idempotente", chaveCartao}});
  Inserir("financeiro_movimento_pix", {{"fmp_idpk", -22}, {"fmp_empresa_idpk", 1}, {"fmp_origem", 1},
                                       {"fmp_origem_id", "-1"}, {"fmp_status", "Liquidado"},
                                       {"fmp_descricao", "COBRANÇA PIX TEF"}, {"fmp_idempotente", chavePix}});
  // Alone, right after the recording: both wait for the sale.
  EXPECT_EQ(engine->FinanceiroCartao().Post("-21"), "");
  EXPECT_EQ(engine->FinanceiroPix().PostPixRecebido("-22"), "");
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Cartao/Inserir").empty());
  EXPECT_TRUE(sandbox->LogOf("/api/v1/FinanceiroMovimento/PixInstantaneo").empty());

  const std::string id = engine->Pdv().Post("", "");
  ASSERT_FALSE(id.empty()) << ::testing::PrintToString(logados);
  ASSERT_GT(std::stoll(id), 0);
  EXPECT_EQ(Texto("select fmc_origem_id from financeiro_movimento_cartao where fmc_idempotente = '" + chaveCartao + "'"), id);
  EXPECT_EQ(Texto("select fmp_origem_id from financeiro_movimento_pix where fmp_idempotente = '" + chavePix + "'"), id);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk < 0"), 0);
  const Json cartoes = sandbox->Rows("financeiro_movimento_cartao");
  ASSERT_EQ(cartoes.size(), 1u);
  EXPECT_EQ(cartoes[0].value("fmc_origem_id", ""), id);
  const Json pixes = sandbox->Rows("financeiro_movimento_pix");
  ASSERT_EQ(pixes.size(), 1u);
  EXPECT_EQ(pixes[0].value("fmp_origem_id", ""), id);
  // Nothing waits any more: a second run and the receipts' own uploads send nothing.
  engine->Pdv().Post("", "");
  EXPECT_EQ(engine->FinanceiroCartao().Post(""), "");
  EXPECT_EQ(sandbox->LogOf("/api/v1/PDV/Venda").size(), 1u);
  EXPECT_EQ(sandbox->Rows("financeiro_movimento_cartao").size(), 1u);
}

}  // namespace
}  // namespace kv::test
