// The sale, NFC-e and return traffic at its edges: which answers of the uploads are read (by the status's
// digits), what the sales receive returns, a local copy changed after the server's against the
// server's final or issued copy, and what a received header keeps.
#include <gtest/gtest.h>

#include "core/classe_empresa.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "sync/sincronizacao_transacoes.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

const char* const kChaveRecebida = "C0FFEE00000000000000000000000001";

class VendasNfce : public EngineTest {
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
  // The column's text, "<nulo>" for null, "<nenhuma>" without a row.
  std::string Texto(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    if (q.Eof()) return "<nenhuma>";
    return q.Fields(0).IsNull() ? std::string("<nulo>") : q.Fields(0).AsString();
  }
  // One answer of `status` with `body` for the next request to `path`.
  void Responder(const std::string& path, int status, const Json& body) {
    sandbox->AddFault({{"path", path}, {"kind", "status"}, {"status", status}, {"body", body.dump()}});
  }
  static Json Pagina(Json registros, int total) {
    return {{"status", "sucesso"}, {"total_registros", total}, {"registros", std::move(registros)}};
  }
  static Json VendaServidor(Json extra = Json::object()) {
    Json v = {{"ven_idpk", 1001},          {"ven_empresa_idpk", 1},      {"ven_numero", "77"},
              {"ven_idempotente", kChaveRecebida}, {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"},
              {"ven_valor_total", 200},    {"ven_ultima_alteracao", "10/01/2026 10:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
    return v;
  }
};

// The uploads read an answer when its status, written in decimal, contains "20": a 420 or 520
// refusal with a message is recorded (the record's message, or the general one), while a 210 is not
// read at all. A success-shaped body outside 2xx is a refusal without a message: nothing is marked.
TEST_F(VendasNfce, AnUploadReadsAnAnswerWhenItsStatusContains20) {
  enum Passo { kVenda, kNfce, kRecebimento };
  struct Caso {
    Passo passo;
    int status;
    Json body;
    std::string erro;
    bool aguarda;
  };
  auto venda = [](Json v) { return Json{{"registros", Json::array({{{"venda", std::move(v)}}})}}; };
  auto nfce = [](Json n) { return Json{{"registros", Json::array({{{"nfce", std::move(n)}}})}}; };
  const std::vector<Caso> casos = {
      {kVenda, 420, venda({{"status", "erro"}, {"mensagem", "Cliente bloqueado"}}), "Cliente bloqueado", true},
      {kVenda, 520, {{"mensagem", "Servidor ocupado"}, {"registros", Json::array({{{"venda", {{"status", "erro"}}}}})}},
       "Servidor ocupado", true},
      {kVenda, 210, venda({{"status", "erro"}, {"mensagem", "Cliente bloqueado"}}), "<nulo>", true},
      {kVenda, 220, venda({{"status", "sucesso"}, {"ven_idpk", 99}, {"ven_numero", "5"}}), "<nenhuma>", false},
      {kNfce, 420, nfce({{"status", "erro"}, {"mensagem", "Rejeição 539"}}), "Rejeição 539", true},
      {kNfce, 210, nfce({{"status", "erro"}, {"mensagem", "Rejeição 539"}}), "<nulo>", true},
      {kNfce, 520, nfce({{"status", "sucesso"}}), "<nulo>", true},
      {kRecebimento, 520, nfce({{"status", "erro"}, {"mensagem", "Duplicidade"}}), "Duplicidade", true},
      {kRecebimento, 520, nfce({{"status", "sucesso"}, {"nof_idpk", 8050}}), "<nulo>", true},
  };
  for (const Caso& c : casos) {
    const std::string nome = std::to_string(c.passo) + "/" + std::to_string(c.status) + " " + c.body.dump();
    Limpar({"venda", "nfce_item", "nfce_forma_pagamento", "nfce"});
    sandbox->ClearFaults();
    Responder("/api/v1/PDV/Venda", c.status, c.body);
    std::string tabela;
    if (c.passo == kVenda) {
      Venda(-1, kChaveRecebida);
      engine->Pdv().Post("-1", "");
      tabela = "venda where ven_idpk = -1";
    } else if (c.passo == kNfce) {
      Nfce(8001, "", 90, 20);
      engine->Pdv().Post("", "");
      tabela = "nfce where nof_idpk = 8001";
    } else {
      Nfce(-50, "", 77, 30, {{"recebimento", "S"}, {"nof_origem", 0}});
      EXPECT_EQ(engine->Pdv().PostNfceRecebimento(""), "") << nome;
      tabela = "nfce where nof_idpk = -50";
    }
    EXPECT_EQ(Texto("select erro_sincronizacao from " + tabela), c.erro) << nome;
    EXPECT_EQ(Count("select count(*) from " + tabela + " and sincronizacao = 1"), c.aguarda ? 1 : 0) << nome;
  }
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 8050"), 0);
}

// A return goes by the same digits: a 420 refusal keeps its message, a 210 is not read, and a 520
// that says "sucesso" leaves the return waiting.
TEST_F(VendasNfce, AReturnReadsAnAnswerWhenItsStatusContains20) {
  const std::string d = "D4000000000000000000000000000004";
  struct Caso {
    int status;
    Json body;
    std::string erro;
    bool aguarda;
  };
  const std::vector<Caso> casos = {
      {420, {{"status", "erro"}, {"mensagem", "Devolução recusada"}}, "Devolução recusada", true},
      {210, {{"status", "erro"}, {"mensagem", "Devolução recusada"}}, "<nulo>", true},
      {520, {{"status", "sucesso"}}, "<nulo>", true},
      {220, {{"status", "sucesso"}}, "<nulo>", false},
  };
  for (const Caso& c : casos) {
    const std::string nome = std::to_string(c.status);
    Limpar({"devolucao_item", "devolucao"});
    sandbox->ClearFaults();
    Inserir("devolucao", {{"dev_idpk", d}, {"dev_empresa_idpk", 1}, {"sincronizacao", 1}, {"metodo_sincronizacao", 1},
                          {"gerar_nfe_devolucao", "N"}, {"dev_valor_total", 5.0}});
    Inserir("devolucao_item", {{"dei_idpk", "I4000000000000000000000000000004"}, {"dei_devolucao_idpk", d},
                               {"dei_qtde_devolvida", 1.0}});
    Responder("/api/v1/Devolucao/Inserir", c.status, c.body);
    engine->Devolucao().Post("");
    EXPECT_EQ(Texto("select erro_sincronizacao from devolucao where dev_idpk = '" + d + "'"), c.erro) << nome;
    EXPECT_EQ(Count("select count(*) from devolucao where dev_idpk = '" + d + "' and sincronizacao = 1"), c.aguarda ? 1 : 0)
        << nome;
  }
}

// The sales receive returns the id of the last sale it wrote: not one it skipped (the sale open at
// the counter, a newer local copy), and nothing once an answer after the first page cannot be read;
// a page that got no answer keeps what the earlier pages wrote.
TEST_F(VendasNfce, TheSalesReceiveReturnsOnlyASaleItWrote) {
  struct Caso {
    const char* nome;
    Json local;      // a local copy of sale 1001 (null: none)
    bool aberta;     // 1001 is open at the counter
    Json segunda;    // the second page's fault (null: the first page is the only one)
    std::string retorno;
    double valor;    // ven_valor_total of 1001 afterwards
  };
  const Json maisNova = {{"ven_ultima_alteracao", "2026-01-20 10:00:00"}};
  const std::vector<Caso> casos = {
      {"gravada", nullptr, false, nullptr, "1001", 200},
      {"aberta no caixa", Json::object(), true, nullptr, "", 100.5},
      {"local mais nova", maisNova, false, nullptr, "", 100.5},
      {"segunda ilegível", nullptr, false, {{"kind", "nonjson"}}, "", 200},
      {"segunda sem registros", nullptr, false, {{"kind", "status"}, {"status", 200}, {"body", R"({"status":"sucesso"})"}},
       "", 200},
      {"segunda sem resposta", nullptr, false, {{"kind", "drop"}}, "1001", 200},
  };
  for (const Caso& c : casos) {
    Limpar({"venda"});
    sandbox->ClearFaults();
    sandbox->ClearLog();
    sync::GanchosVendaSinc() = {};
    if (!c.local.is_null()) Venda(1001, kChaveRecebida, c.local);
    if (c.aberta) sync::GanchosVendaSinc().VendaAberta = [] { return std::pair<std::string, std::string>{"1001", kChaveRecebida}; };
    Responder("/api/v1/Venda/Venda", 200,
              Pagina(Json::array({VendaServidor({{"ven_status", "Aberto"}})}), c.segunda.is_null() ? 1 : 3000));
    if (!c.segunda.is_null()) {
      Json f = c.segunda;
      f["path"] = "/api/v1/Venda/Venda";
      sandbox->AddFault(f);
    }
    EXPECT_EQ(engine->Venda().Get("", ""), c.retorno) << c.nome;
    db::Query q(core::DM().conexaoEscrita);
    q.Open("select ven_valor_total from venda where ven_idpk = 1001");
    ASSERT_FALSE(q.Eof()) << c.nome;
    EXPECT_NEAR(q.Fields(0).AsFloat(), c.valor, 1e-9) << c.nome;
  }
  // The keys in their order: the page, the kind of query, then the count flag.
  const Json pedidos = sandbox->LogOf("/api/v1/Venda/Venda");
  ASSERT_FALSE(pedidos.empty());
  EXPECT_NE(pedidos[0].value("query", "").find("&registro_inicial=0&qtde_registros=1500&tipo_consulta=D&total_registros=S"),
            std::string::npos)
      << pedidos[0].dump();
}

// A received sale without a key is matched by its id alone: the local sales without a key are neither
// merged into it nor overwritten, whether their key is empty or null.
TEST_F(VendasNfce, AReceivedSaleWithoutAKeyLeavesTheLocalSalesWithoutAKeyAlone) {
  Venda(-7, "");
  Venda(-8, "", {{"ven_idempotente", nullptr}});
  Responder("/api/v1/Venda/Venda", 200, Pagina(Json::array({VendaServidor({{"ven_idempotente", ""}})}), 1));
  EXPECT_EQ(engine->Venda().Get("", ""), "1001");
  EXPECT_EQ(Count("select count(*) from venda"), 3);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk in (-7, -8) and ven_valor_total = 100.5 and sincronizacao = 1"), 2);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 1001 and ven_valor_total = 200"), 1);
}

// The local copies of a received sale give way to the server's copy: the sale domain deletes their
// rows (their add-ons too) and what named them follows the server's id. Without the server's copy
// here yet, the newest local copy takes its id first (with its items) and the others give way to it.
TEST_F(VendasNfce, LocalCopiesOfAReceivedSaleGiveWayToTheServersCopy) {
  sync::GanchosVendaSinc().ExcluirVendasComIdpkNegativo = [](db::Connection& c, db::Transaction& t,
                                                             const std::string& chave) {
    sale::ContextoVenda ctx(c, c, t);
    sale::TVenda::ExcluirVendasComIdpkNegativo(ctx, QString::fromStdString(chave));
  };
  for (const bool servidorAqui : {true, false}) {
    SCOPED_TRACE(servidorAqui);
    Limpar({"item_adicional", "venda_forma_pagamento_parcela", "venda_forma_pagamento", "venda_itens", "nfce", "venda"});
    sandbox->ClearFaults();
    Venda(servidorAqui ? 1001 : -7, kChaveRecebida);
    Inserir("venda_itens", {{"vei_idpk", -70}, {"vei_venda_idpk", servidorAqui ? 1001 : -7}, {"vei_produto_tipo", "P"},
                            {"vei_quantidade", 1.0}, {"situacao", "A"}});
    Venda(-8, kChaveRecebida);
    Inserir("venda_itens", {{"vei_idpk", -80}, {"vei_venda_idpk", -8}, {"vei_produto_tipo", "P"},
                            {"vei_quantidade", 1.0}, {"situacao", "A"}});
    Inserir("item_adicional", {{"ita_idpk", "AD8"}, {"ita_empresa_idpk", 1}, {"ita_venda_idpk", -8},
                               {"ita_venda_itens_idpk", -80}, {"situacao", "A"}});
    Inserir("venda_forma_pagamento", {{"vfp_idpk", -81}, {"vfp_venda_idpk", -8}, {"situacao", "A"}});
    Inserir("venda_forma_pagamento_parcela", {{"vpp_idpk", -82}, {"vpp_venda_forma_pagamento_idpk", -81}, {"situacao", "A"}});
    Inserir("nfce", {{"nof_idpk", -83}, {"nof_empresa_idpk", 1}, {"nof_origem", 1}, {"nof_origem_id", "-8"}});
    Responder("/api/v1/Venda/Venda", 200, Pagina(Json::array({VendaServidor()}), 1));
    EXPECT_EQ(engine->Venda().Get("", ""), "1001") << ::testing::PrintToString(logados);
    EXPECT_EQ(Texto("select list(ven_idpk) from venda"), "1001");
    EXPECT_EQ(Texto("select list(vei_idpk) from venda_itens"), "-70");
    EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = 1001"), 1);
    EXPECT_EQ(Count("select count(*) from item_adicional"), 0);
    EXPECT_EQ(Count("select count(*) from venda_forma_pagamento"), 0);
    EXPECT_EQ(Count("select count(*) from venda_forma_pagamento_parcela"), 0);
    EXPECT_EQ(Texto("select nof_origem_id from nfce where nof_idpk = -83"), "1001");
  }
}

// An unreadable date in a received header never becomes the zero date: an optional one is stored as null,
// and a sale whose own date cannot be read is skipped alone, its local copy kept, and the next one written.
TEST_F(VendasNfce, AnUnreadableDateIsNeverStoredAsTheZeroDate) {
  const std::string outra = "C0FFEE00000000000000000000000002";
  Venda(-7, kChaveRecebida, {{"ven_data", "2026-01-05"}});
  Responder("/api/v1/Venda/Venda", 200,
            Pagina(Json::array({VendaServidor({{"ven_data", "sem data"}}),
                                VendaServidor({{"ven_idpk", 1002}, {"ven_idempotente", outra}, {"ven_validade_ate", "31/02/2026"}})}),
                   2));
  EXPECT_EQ(engine->Venda().Get("", ""), "1002");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = -7 and ven_valor_total = 100.5 and ven_data = '2026-01-05'"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 1001"), 0);
  EXPECT_EQ(Texto("select ven_validade_ate from venda where ven_idpk = 1002"), "<nulo>");
  EXPECT_EQ(Count("select count(*) from venda where ven_data < '1900-01-01'"), 0);
  bool logada = false;
  for (const auto& [tag, mensagem] : logados) logada |= tag == "GetVenda/Venda";
  EXPECT_TRUE(logada) << ::testing::PrintToString(logados);
}

// A local copy changed after the server's keeps its data unless the server's sale is cancelled or
// finished; a local copy under a negative id takes the server's id either way (with its items) and,
// when it wins, waits to go up as a change. A written header keeps an empty text as ''.
TEST_F(VendasNfce, ANewerLocalSaleWinsUnlessTheServersIsFinal) {
  for (const char* status : {"Aberto", "Finalizada", "Cancelado", "Cancelada"})
    for (long long localId : {1001LL, -7LL}) {
      const std::string nome = std::string(status) + " " + std::to_string(localId);
      const bool servidor = std::string(status) != "Aberto";
      Limpar({"venda_itens", "venda"});
      sandbox->ClearFaults();
      Venda(localId, kChaveRecebida, {{"ven_ultima_alteracao", "2026-01-20 10:00:00"}, {"ven_cliente_complemento", "Casa"}});
      Inserir("venda_itens", {{"vei_idpk", -70}, {"vei_venda_idpk", localId}, {"vei_produto_tipo", "P"},
                              {"vei_quantidade", 1.0}, {"situacao", "A"}});
      Responder("/api/v1/Venda/Venda", 200,
                Pagina(Json::array({VendaServidor({{"ven_status", status}, {"ven_cliente_complemento", ""}})}), 1));
      EXPECT_EQ(engine->Venda().Get("", ""), servidor ? "1001" : "") << nome;
      EXPECT_EQ(Count("select count(*) from venda"), 1) << nome;
      db::Query q(core::DM().conexaoEscrita);
      q.Open("select ven_valor_total, sincronizacao, ven_cliente_complemento from venda where ven_idpk = 1001");
      ASSERT_FALSE(q.Eof()) << nome;
      EXPECT_NEAR(q.Fields(0).AsFloat(), servidor ? 200 : 100.5, 1e-9) << nome;
      EXPECT_EQ(q.Fields(1).AsLargeInt(), servidor ? 0 : 1) << nome;
      EXPECT_FALSE(q.Fields(2).IsNull()) << nome;
      EXPECT_EQ(q.Fields(2).AsString(), servidor ? "" : "Casa") << nome;
      EXPECT_EQ(Count("select count(*) from venda_itens where vei_venda_idpk = 1001"), 1) << nome;
    }
}

// The same for an NFC-e, whose server copy wins only when issued (status 3). The written copy takes
// the company's environment when the record has none, keeps the local origin key, stores its
// payment lines with type 1 and an empty link as ''; the receive asks its keys in their order.
TEST_F(VendasNfce, ANewerLocalNfceWinsUnlessTheServersIsIssued) {
  const std::string origem = "0A16E000000000000000000000000001";
  for (int status : {1, 3})
    for (long long localId : {8001LL, -81LL}) {
      const std::string nome = std::to_string(status) + " " + std::to_string(localId);
      const bool servidor = status == 3;
      Limpar({"nfce_item", "nfce_forma_pagamento", "nfce"});
      sandbox->ClearFaults();
      sandbox->ClearLog();
      Nfce(localId, "", 90, 20,
           {{"nof_idempotente", kChaveRecebida}, {"nof_ultima_alteracao", "2026-01-20 10:00:00"}, {"origem_idempotente", origem},
            {"nof_link_compartilhamento", "http://local"}, {"nof_ambiente", 9}});
      const Json nota = {{"nof_idpk", 8001}, {"nof_empresa_idpk", 1}, {"nof_idempotente", kChaveRecebida}, {"nof_status", status},
                         {"nof_serie", 1}, {"nof_numero", 90}, {"nof_total_nota", 25},
                         {"nof_ultima_alteracao", "10/01/2026 10:00:00"}, {"nof_link_compartilhamento", ""},
                         {"formas_de_pagamento", Json::array({{{"nfp_idpk", 80011}, {"nfp_nfce_idpk", 8001},
                                                               {"nfp_classificacao", 1}, {"nfp_forma_pagamento_valor", 25},
                                                               {"nfp_tipo", 2}}})}};
      Responder("/api/v1/Nfce/Consultar", 200, Pagina(Json::array({nota}), 1));
      EXPECT_TRUE(engine->Nfce().Get("", "")) << nome;
      EXPECT_EQ(Count("select count(*) from nfce"), 1) << nome;
      db::Query q(core::DM().conexaoEscrita);
      q.Open("select nof_total_nota, sincronizacao, origem_idempotente, nof_ambiente, nof_link_compartilhamento from nfce "
             "where nof_idpk = 8001");
      ASSERT_FALSE(q.Eof()) << nome;
      EXPECT_NEAR(q.Fields(0).AsFloat(), servidor ? 25 : 20, 1e-9) << nome;
      EXPECT_EQ(q.Fields(1).AsLargeInt(), servidor ? 0 : 1) << nome;
      EXPECT_EQ(q.Fields(2).AsString(), origem) << nome;
      EXPECT_EQ(q.Fields(3).AsLargeInt(), servidor ? core::Empresa().DadosEmpresa().AmbienteFiscal : 9) << nome;
      EXPECT_FALSE(q.Fields(4).IsNull()) << nome;
      EXPECT_EQ(q.Fields(4).AsString(), servidor ? "" : "http://local") << nome;
      EXPECT_EQ(Count("select count(*) from nfce_item where nfi_nfce_idpk = 8001"), servidor ? 0 : 1) << nome;
      EXPECT_EQ(Count("select count(*) from nfce_forma_pagamento where nfp_nfce_idpk = 8001"), 1) << nome;
      if (servidor) EXPECT_EQ(Texto("select nfp_tipo from nfce_forma_pagamento where nfp_idpk = 80011"), "1") << nome;
      const Json pedidos = sandbox->LogOf("/api/v1/Nfce/Consultar");
      ASSERT_EQ(pedidos.size(), 1u) << nome;
      const std::string query = pedidos[0].value("query", "");
      EXPECT_NE(query.find("&registro_inicial=0&qtde_registros=1500&tipo_consulta=D&total_registros=S&orderby="),
                std::string::npos)
          << query;
    }
}

}  // namespace
}  // namespace kv::test
