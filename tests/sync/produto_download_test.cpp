// The product download and the bulk downloads of the reference tables, against the sandbox over
// loopback, into the real database.
#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "core/resource_json.h"
#include "core/transferencias.h"
#include "sync/engine_fixture.h"
#include "sync/sincronizacao_produto.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

constexpr const char* kOntem = "01-01-2026 10:00:00";
constexpr const char* kDepois = "01-01-2026 10:00:01";

class Produtos : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Limpar({"produto_foto", "produto_pacote_barra", "produto_composicao", "produto_estoque", "produto", "produto_unidade",
            "produto_categoria", "cidade", "pais", "condicao_pagamento", "financeiro_categoria", "financeiro_banco_pos",
            "financeiro_conta_ziridov", "financeiro_conta_banco", "financeiro_conta", "financeiro_banco", "ibpt",
            "ibpt_atualizacao", "produto_ncm", "produto_origem", "produto_anp", "produto_adicional_item",
            "produto_adicional", "empresa"});
    Inserir("empresa", {{"emp_idpk", 1}});
    ASSERT_TRUE(Login());
    engine->SetEmpresaIdpk("1");
  }

  static Json Produto(int id, Json extra = Json::object()) {
    Json p = {{"pro_idpk", id},
              {"pro_empresa_idpk", 1},
              {"pro_descricao", "Produto " + std::to_string(id)},
              {"pro_tipo", "S"},
              {"pro_usa_balanca", 0},
              {"pro_preco_venda", 10.5},
              {"pro_produto_tipo_codigo", "00"},
              {"pro_cod_barra", "789100000" + std::to_string(1000 + id)}};
    for (auto& [k, v] : extra.items()) p[k] = v;
    return p;
  }
  // Publishes rows changed at `quando` (the server's stamp).
  void Publicar(const std::string& tabela, Json rows, const std::string& quando = kOntem) {
    for (Json& r : rows) r["_alteracao"] = quando;
    sandbox->PutRows(tabela, rows);
  }
  void PublicarProdutos(int n) {
    Json rows = Json::array();
    for (int i = 1; i <= n; ++i) rows.push_back(Produto(i));
    Publicar("produto", rows);
  }
  void Marca(const std::string& texto) {
    QDateTime d = QDateTime::fromString(QString::fromStdString(texto), "dd-MM-yyyy HH:mm:ss");
    for (auto* s : engine->Sincronizadores()) s->SetultimaSincronizacao(d);
  }
  std::string Texto(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() ? "<nenhum>" : q.Fields(0).AsString();
  }
};

TEST_F(Produtos, FirstReceiveFillsProductsAndChildrenAndPurgesWhatTheCounterDoesNotSell) {
  Publicar("produto_unidade", Json::array({{{"pru_idpk", 3}, {"pru_descricao", "Unidade"}, {"pru_sigla", "UN"}}}));
  Publicar("produto_pacote_barra",
           Json::array({{{"pcb_idpk", 11}, {"pcb_empresa_idpk", 1}, {"pcb_produto_idpk", 1}, {"pcb_produto_unidade_idpk", 3},
                         {"pcb_multiplicador", 6}, {"pcb_cod_barra", "17891000010010"}},
                        {{"pcb_idpk", 12}, {"pcb_empresa_idpk", 1}, {"pcb_produto_idpk", 1}, {"pcb_produto_unidade_idpk", 3},
                         {"pcb_multiplicador", 12}, {"pcb_cod_barra", "27891000010017"}},
                        {{"pcb_idpk", 0}, {"pcb_empresa_idpk", 1}, {"pcb_produto_idpk", 1}, {"pcb_produto_unidade_idpk", 3}}}));
  Publicar("produto_composicao",
           Json::array({{{"prc_idpk", 21}, {"prc_empresa_idpk", 1}, {"prc_produto_pai_idpk", 2}, {"prc_produto_filho_idpk", 1},
                         {"prc_data_insercao", "01/01/2026 09:00:00"}, {"prc_quantidade", 2}}}));
  Publicar("produto_foto", Json::array({{{"prf_idpk", 31}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                                         {"prf_foto_path", "https://cdn.exemplo/fotos/p1.jpg"}}}));
  Publicar("produto",
           Json::array({Produto(1, {{"pro_produto_unidade_idpk", 3}}), Produto(2, {{"pro_tipo", "K"}, {"pro_produto_pai_idpk", nullptr}}),
                        Produto(3, {{"pro_produto_tipo_codigo", "01"}}), Produto(4, {{"pro_tipo", "M"}}),
                        Produto(5, {{"pro_produto_tipo_codigo", "04"}}), Produto(0)}));

  EXPECT_TRUE(engine->Produto().Get());
  EXPECT_EQ(Count("select count(*) from produto"), 3);  // 1, 2 and 5; 3 and 4 purged, 0 skipped
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk in (3, 4)"), 0);
  EXPECT_EQ(Count("select count(*) from produto_pacote_barra"), 2);
  EXPECT_EQ(Count("select count(*) from produto_composicao"), 1);
  EXPECT_EQ(Count("select count(*) from produto_unidade"), 1);
  EXPECT_EQ(Count("select count(*) from produto_foto"), 1);
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 1 and pro_preco_venda = 10.5"), 1);
  // Required columns the record leaves out take their defaults instead of failing the page.
  EXPECT_EQ(Count("select count(*) from produto where pro_codigo_interno = 0 and pro_icmsstret_base = 0"), 3);
  // The first receive leaves the engine knowing what the catalogue's indexes select (built on empty
  // tables, they had no figure), so the counter's lookups plan on them.
  for (const char* indice : {"IDX_PRO_COD_BARRA", "IDX_PCB_PROD"})
    EXPECT_EQ(Count(std::string("select count(*) from rdb$indices where rdb$index_name = '") + indice +
                    "' and rdb$statistics > 0"), 1) << indice;

  // The request in its own order, with the zero mark.
  Json log = sandbox->LogOf("/api/v1/Produto/Produto");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["query"].get<std::string>(),
            "empresa_idpk=1&fields_remove=lote,variacao,produto_tipo,produto_origem,produto_estoque"
            "&ultima_alteracao=30-12-1899%2000%3A00%3A00&registro_inicial=0&qtde_registros=2000&total_registros=S"
            "&tipo_consulta=D&software_origem=KorvessaLocal");

  // Nothing changed since: the second receive asks with the mark, gets nothing and writes nothing.
  Exec("update produto set pro_descricao = 'Editado no caixa' where pro_idpk = 1");
  sandbox->ClearLog();
  Marca(kDepois);
  EXPECT_TRUE(engine->Produto().Get());
  log = sandbox->LogOf("/api/v1/Produto/Produto");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["params"]["ultima_alteracao"], kDepois);
  EXPECT_EQ(Texto("select pro_descricao from produto where pro_idpk = 1"), "Editado no caixa");
}

// A photo whose path is longer than its column is left out; its product is kept.
TEST_F(Produtos, APhotoPathLongerThanItsColumnLeavesOnlyThatPhotoOut) {
  Publicar("produto_foto", Json::array({{{"prf_idpk", 31}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                                         {"prf_foto_path", "https://cdn.exemplo/" + std::string(190, 'a') + ".jpg"}},
                                        {{"prf_idpk", 32}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 2},
                                         {"prf_foto_path", "https://cdn.exemplo/fotos/p2.jpg"}}}));
  PublicarProdutos(2);
  EXPECT_TRUE(engine->Produto().Get());
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk in (1, 2)"), 2);
  EXPECT_EQ(Count("select count(*) from produto_foto"), 1);
  EXPECT_EQ(Count("select count(*) from produto_foto where prf_idpk = 32"), 1);
}

TEST_F(Produtos, PriceChangedOnTheServerUpdatesThatProductAlone) {
  PublicarProdutos(3);
  ASSERT_TRUE(engine->Produto().Get());
  Exec("update produto set pro_descricao = 'Local'");
  Marca(kDepois);
  sandbox->PutRows("produto", Json::array({Produto(2, {{"pro_preco_venda", 12.99}})}));

  EXPECT_TRUE(engine->Produto().Get());
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 2 and pro_preco_venda = 12.99"), 1);
  EXPECT_EQ(Texto("select pro_descricao from produto where pro_idpk = 2"), "Produto 2");
  EXPECT_EQ(Count("select count(*) from produto where pro_descricao = 'Local'"), 2);
}

TEST_F(Produtos, TwoThousandAndOneProductsTakeTwoPagesAndA401RepeatsThePageOnce) {
  PublicarProdutos(2001);
  const size_t logins = sandbox->LogOf("/api/v1/Login/Logar").size();
  sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", "401"}, {"after", 1}, {"times", 1}});

  EXPECT_TRUE(engine->Produto().Get());
  EXPECT_EQ(Count("select count(*) from produto"), 2001);
  Json paginas = Json::array();
  for (const Json& e : sandbox->LogOf("/api/v1/Produto/Produto"))
    paginas.push_back({e["params"]["registro_inicial"], e["params"]["total_registros"], e["status"]});
  EXPECT_EQ(paginas, Json::parse(R"([["0","S",200],["2000","N",401],["2000","N",200]])"));
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), logins + 1);
}

TEST_F(Produtos, OneBadProductNeverEmptiesItsPageAndIsReportedWithItsKeyAndReason) {
  struct Caso {
    const char* nome;
    Json ruim;
    const char* motivo;  // a piece of the database's reason
  };
  Json semEmpresa = Produto(7);
  semEmpresa.erase("pro_empresa_idpk");
  const Caso casos[] = {
      {"barcode longer than its column", Produto(7, {{"pro_cod_barra", std::string(34, '7')}}), "truncation"},
      {"no company", semEmpresa, "PRO_EMPRESA_IDPK"},
      // Numbers that cannot be stored as they are: neither wrapped round nor made a 0 or a 1 (true and
      // false are 1 and 0, and are stored).
      {"price past its column", Produto(7, {{"pro_preco_venda", 1e9}}), "fora do intervalo"},
      {"price as a word", Produto(7, {{"pro_preco_venda", "abc"}}), "pro_preco_venda = abc"},
      {"price with a decimal comma", Produto(7, {{"pro_preco_venda", "12,50"}}), "pro_preco_venda = 12,50"},
      {"price past a double", Produto(7, {{"pro_preco_venda", "1e400"}}), "pro_preco_venda = 1e400"},
      {"whole column given a fraction", Produto(7, {{"pro_usa_balanca", 2.5}}), "pro_usa_balanca = 2.5"},
      // No figure at all is no 0 either (an optional reference's null still means "none").
      {"price as an empty text", Produto(7, {{"pro_preco_venda", ""}}), "pro_preco_venda = "},
      {"price as null", Produto(7, {{"pro_preco_venda", nullptr}}), "pro_preco_venda = null"},
      {"stock flag as null", Produto(7, {{"pro_controlar_estoque", nullptr}}), "pro_controlar_estoque = null"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"produto"});
    logados.clear();
    PublicarProdutos(2001);
    Publicar("produto", Json::array({c.ruim}));

    EXPECT_FALSE(engine->Produto().Get());  // the run is not complete: the caller keeps its mark
    EXPECT_EQ(Count("select count(*) from produto where pro_idpk <= 2000"), 1999);
    EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 7"), 0);
    EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 2001"), 1);
    ASSERT_EQ(logados.size(), 1u);
    EXPECT_EQ(logados[0].first, "GetProduto");
    EXPECT_NE(logados[0].second.find("pro_idpk 7"), std::string::npos) << logados[0].second;
    EXPECT_NE(logados[0].second.find(c.motivo), std::string::npos) << logados[0].second;
  }
}

// A key that is no number (a word, a blank text) refuses its record with a log row naming the key under
// the page's tag, and the run is incomplete; a 0, a null or a missing key is skipped without a word. The
// records beside it are written. Held for the product download and for a plain table download.
TEST_F(Produtos, ARecordWhoseKeyIsNoNumberIsRefusedAndLoggedWhileAZeroOrMissingKeyIsSkipped) {
  struct Caso {
    const char* nome;
    Json chave;  // nullptr with `apagar`: the key left out
    bool apagar;
    const char* logado;  // empty: skipped silently
  };
  const std::vector<Caso> casos = {
      {"word", "abc", false, "abc"},
      {"number and letters", "12a", false, "12a"},
      {"blank", "", false, " = "},
      {"zero", 0, false, ""},
      {"zero as text", "0", false, ""},
      {"null", nullptr, false, ""},
      {"missing", nullptr, true, ""},
  };
  const auto pagina = [](const Json& registros) {
    return Json{{"status", "sucesso"}, {"total_registros", registros.size()}, {"registros", registros}}.dump();
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"produto", "condicao_pagamento"});
    logados.clear();
    sandbox->ClearFaults();
    Json produto = Produto(5);
    Json condicao = {{"cop_idpk", 5}, {"cop_empresa_idpk", 1}};
    if (c.apagar) {
      produto.erase("pro_idpk");
      condicao.erase("cop_idpk");
    } else {
      produto["pro_idpk"] = c.chave;
      condicao["cop_idpk"] = c.chave;
    }
    sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", "status"}, {"status", 200},
                       {"body", pagina(Json::array({Produto(1), produto, Produto(2)}))}});
    sandbox->AddFault({{"path", "/api/v1/CondicaoPagamento/Consultar"}, {"kind", "status"}, {"status", 200},
                       {"body", pagina(Json::array({{{"cop_idpk", 1}, {"cop_empresa_idpk", 1}}, condicao,
                                                    {{"cop_idpk", 2}, {"cop_empresa_idpk", 1}}}))}});
    const bool refusado = *c.logado != 0;
    EXPECT_EQ(engine->Produto().Get(), !refusado);
    EXPECT_EQ(engine->CondicaoPgto().Get(), !refusado);
    EXPECT_EQ(Count("select count(*) from produto"), 2);
    EXPECT_EQ(Count("select count(*) from produto where pro_idpk in (1, 2)"), 2);
    EXPECT_EQ(Count("select count(*) from condicao_pagamento where cop_idpk in (1, 2)"), 2);
    EXPECT_EQ(Count("select count(*) from condicao_pagamento"), 2);
    if (!refusado) {
      EXPECT_TRUE(logados.empty()) << ::testing::PrintToString(logados);
      continue;
    }
    ASSERT_EQ(logados.size(), 2u) << ::testing::PrintToString(logados);
    EXPECT_EQ(logados[0].first, "GetProduto");
    EXPECT_NE(logados[0].second.find("pro_idpk"), std::string::npos) << logados[0].second;
    EXPECT_NE(logados[0].second.find(c.logado), std::string::npos) << logados[0].second;
    EXPECT_EQ(logados[1].first, "GetCondicaoPgto");
    EXPECT_NE(logados[1].second.find("cop_idpk"), std::string::npos) << logados[1].second;
    EXPECT_NE(logados[1].second.find(c.logado), std::string::npos) << logados[1].second;
  }
}

// No value ("" or null) for an optional number (no default, nullable) is stored as none, with no log
// row: the product is written; it is never a 0.
TEST_F(Produtos, AnOptionalNumberWithNoValueIsStoredAsNone) {
  for (const Json& vazio : {Json(""), Json(nullptr), Json("  ")}) {
    SCOPED_TRACE(vazio.dump());
    Limpar({"produto"});
    logados.clear();
    Publicar("produto", Json::array({Produto(7, {{"pro_produto_pai_idpk", vazio}})}));
    EXPECT_TRUE(engine->Produto().Get()) << ::testing::PrintToString(logados);
    EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 7 and pro_produto_pai_idpk is null"), 1);
    EXPECT_TRUE(logados.empty());
  }
}

// Every record's unit is merged, and the merges of units and photos prepare their statements once for
// the whole receive, however many rows they touch. A page finds its stored photos in a few reads: a
// new photo is only inserted, a stored one read and updated. The whole table's purge runs after
// every page.
TEST_F(Produtos, EveryRecordsUnitIsMergedThePurgeRunsPerPageAndTheMergeStatementsArePreparedOnce) {
  Publicar("produto_unidade", Json::array({{{"pru_idpk", 3}, {"pru_descricao", "Unidade"}, {"pru_sigla", "UN"}}}));
  Json produtos = Json::array(), fotos = Json::array();
  for (int i = 1; i <= 2001; ++i) {
    produtos.push_back(Produto(i, {{"pro_produto_unidade_idpk", 3}}));
    fotos.push_back({{"prf_idpk", 50000 + i}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", i},
                     {"prf_foto_path", "https://cdn.exemplo/fotos/p" + std::to_string(i) + ".jpg"}});
  }
  Publicar("produto_foto", fotos);
  Publicar("produto", produtos);

  const std::regex unidade(R"(\b(from|into|update)\s+produto_unidade\b)", std::regex::icase);
  const std::regex foto(R"(\b(from|into|update)\s+produto_foto\b)", std::regex::icase);
  const std::regex purga(R"(^\s*delete\s+from\s+produto\s+where\s+\(\(\(pro_produto_tipo_codigo)", std::regex::icase);
  std::atomic<int> unidadeExecutados{0}, unidadePreparados{0}, fotoExecutados{0}, fotoPreparados{0}, purgas{0};
  db::Connection& conexao = *engine->Produto().ConexaoSinc();
  conexao.StatementObserver = [&](db::Connection::StatementEvent e, const std::string& sql) {
    const bool executado = e == db::Connection::StatementEvent::Executed;
    if (executado && std::regex_search(sql, purga)) ++purgas;
    if (std::regex_search(sql, unidade)) ++(executado ? unidadeExecutados : unidadePreparados);
    if (std::regex_search(sql, foto)) ++(executado ? fotoExecutados : fotoPreparados);
  };
  const bool ok = engine->Produto().Get();
  conexao.StatementObserver = nullptr;

  ASSERT_TRUE(ok);
  EXPECT_EQ(Count("select count(*) from produto"), 2001);
  EXPECT_EQ(Count("select count(*) from produto_foto"), 2001);
  EXPECT_EQ(Texto("select pru_sigla from produto_unidade where pru_idpk = 3"), "UN");
  // The unit read and written once per record; two pages, two purges.
  EXPECT_EQ(unidadeExecutados, 2 * 2001);
  EXPECT_EQ(purgas, 2);
  EXPECT_LE(unidadePreparados, 3);  // the read, the insert, the update
  // The stored keys read once per page (the page's photo keys lie close together), the table
  // described once, then one insert per photo.
  EXPECT_EQ(fotoExecutados, 1 + 1 + 1 + 2001);
  EXPECT_LE(fotoPreparados, 3);  // the keys' read, the description, the insert

  // A later page with stored photos (one moved to a new picture, one whose key comes as a decimal
  // number) and a new one.
  Exec("update produto_foto set prf_descricao = 'Local' where prf_idpk = 50001");
  Marca(kDepois);
  Publicar("produto_foto",
           Json::array({{{"prf_idpk", 50001}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                         {"prf_foto_path", "https://cdn.exemplo/fotos/nova.jpg"}},
                        {{"prf_idpk", 60001}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                         {"prf_foto_path", "https://cdn.exemplo/fotos/segunda.jpg"}},
                        {{"prf_idpk", 50002.0}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 2},
                         {"prf_foto_path", "https://cdn.exemplo/fotos/p2b.jpg"}}}),
           "01-01-2026 10:00:02");
  Publicar("produto", Json::array({produtos[0], produtos[1]}), "01-01-2026 10:00:02");
  fotoExecutados = 0;
  conexao.StatementObserver = [&](db::Connection::StatementEvent e, const std::string& sql) {
    if (e == db::Connection::StatementEvent::Executed && std::regex_search(sql, foto)) ++fotoExecutados;
  };
  const bool ok2 = engine->Produto().Get();
  conexao.StatementObserver = nullptr;
  ASSERT_TRUE(ok2);
  EXPECT_EQ(fotoExecutados, 1 + 3 * 2 + 1);  // the keys' read, three reads and updates, an insert
  EXPECT_EQ(Count("select count(*) from produto_foto"), 2002);
  EXPECT_EQ(Texto("select prf_foto_path from produto_foto where prf_idpk = 50002"), "https://cdn.exemplo/fotos/p2b.jpg");
  EXPECT_EQ(Texto("select prf_foto_path || ' ' || prf_descricao from produto_foto where prf_idpk = 50001"),
            "https://cdn.exemplo/fotos/nova.jpg Local");
  EXPECT_EQ(Count("select count(*) from produto_foto where prf_idpk = 60001 and prf_foto_principal = 0"), 1);
}

// The next page is asked once the current one is written. A page that fails on its way in
// (unreadable, refused, cut off, or cancelled by the operator while the server is silent) ends the
// receive as incomplete: the pages before it are written whole, nothing of it or after it is, and
// nothing more is asked.
TEST_F(Produtos, APageFailingAfterTheOneBeforeIsWrittenLeavesThatOneWholeAndNothingAfterIt) {
  Json produtos = Json::array(), fotos = Json::array();
  for (int i = 1; i <= 4001; ++i) {
    produtos.push_back(Produto(i));
    fotos.push_back({{"prf_idpk", 90000 + i}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", i},
                     {"prf_foto_path", "https://cdn.exemplo/fotos/p" + std::to_string(i) + ".jpg"}});
  }
  Publicar("produto_foto", fotos);
  Publicar("produto", produtos);
  sync::SetTempoLimiteSincronizacao(30000);

  for (const char* kind : {"nonjson", "500", "drop", "cancel"}) {
    SCOPED_TRACE(kind);
    Limpar({"produto_foto", "produto"});
    sandbox->ClearFaults();
    sandbox->ClearLog();
    const bool cancelar = std::string(kind) == "cancel";
    sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", cancelar ? "hang" : kind}, {"after", 1},
                       {"delay_ms", 20000}});
    // The operator's cancel comes once the second page is being asked.
    auto sinal = std::make_shared<std::atomic<bool>>(false);
    std::thread operador;
    if (cancelar)
      operador = std::thread([&] {
        for (int i = 0; i < 2000 && sandbox->LogOf("/api/v1/Produto/Produto").size() < 2; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        *sinal = true;
      });
    const auto inicio = std::chrono::steady_clock::now();
    bool ok = true;
    {
      core::TCancelamentoTransferencias cancelamento(sinal);
      ok = engine->Produto().Get();
    }
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (operador.joinable()) operador.join();

    EXPECT_FALSE(ok);
    EXPECT_EQ(Count("select count(*) from produto"), 2000);
    EXPECT_EQ(Count("select count(*) from produto where pro_idpk between 1 and 2000"), 2000);
    EXPECT_EQ(Count("select count(*) from produto_foto"), 2000);
    EXPECT_EQ(Count("select count(*) from produto_foto where prf_produto_idpk > 2000"), 0);
    Json paginas = Json::array();
    for (const Json& e : sandbox->LogOf("/api/v1/Produto/Produto")) paginas.push_back(e["params"]["registro_inicial"]);
    EXPECT_EQ(paginas, Json::parse(R"(["0","2000"])"));
    // The silent server's 20 seconds are not waited for.
    if (cancelar) EXPECT_LT(segundos, 10) << segundos;
  }
}

// Records of one page that carry the same unit with different members: each merges in page order,
// so a member only an earlier record carries is kept.
TEST_F(Produtos, TheSameUnitInTwoRecordsMergesBothInPageOrder) {
  const Json pagina = {{"registros", Json::array({Produto(1, {{"produto_unidade", {{"pru_idpk", 7}, {"pru_descricao", "Caixa"},
                                                                                  {"pru_sigla", "CX"}}}}),
                                                  Produto(2, {{"produto_unidade", {{"pru_idpk", 7}, {"pru_descricao", "Caixa 12"}}}}),
                                                  Produto(3, {{"produto_unidade", Json::object()}})})},
                       {"total_registros", 3}};
  sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", "status"}, {"status", 200}, {"body", pagina.dump()}});
  ASSERT_TRUE(engine->Produto().Get());
  EXPECT_EQ(Count("select count(*) from produto"), 3);
  EXPECT_EQ(Texto("select pru_descricao || ' ' || pru_sigla from produto_unidade where pru_idpk = 7"), "Caixa 12 CX");
  EXPECT_EQ(Count("select count(*) from produto_unidade"), 1);
}

TEST_F(Produtos, AnAnswerThatIsNotASuccessIsReported) {
  PublicarProdutos(2);
  // A product of a kind the counter does not sell, left by an older receive: an error answer in JSON
  // ends the download after the purge; no answer, or one that cannot be read, purges nothing.
  for (const auto& [kind, purga] : {std::pair{"nonjson", false}, {"drop", false}, {"500", true}}) {
    Exec("delete from produto");
    Inserir("produto", {{"pro_idpk", 9}, {"pro_empresa_idpk", 1}, {"pro_tipo", "M"}});
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", kind}, {"times", -1}});
    EXPECT_FALSE(engine->Produto().Get()) << kind;
    EXPECT_EQ(Count("select count(*) from produto"), purga ? 0 : 1) << kind;
  }
  // An error status whose body carries records: they are not data the server gave, so nothing of
  // them is written and the download ends.
  for (int status : {404, 409, 500, 503}) {
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", "status"}, {"status", status},
                       {"body", Json{{"status", "sucesso"}, {"registros", Json::array({Produto(1), Produto(2)})},
                                     {"total_registros", 2}}}});
    EXPECT_FALSE(engine->Produto().Get()) << status;
    EXPECT_EQ(Count("select count(*) from produto"), 0) << status;
  }
}

TEST_F(Produtos, AReplacedPictureLosesItsOldFilesOnlyWhenTheOldPathEndsInAPlainName) {
  fs::create_directories(sync::TProduto::PastaFotos());
  for (const char* f : {"velha.jpg", "resized_velha.jpg", "fica.jpg"}) std::ofstream(sync::TProduto::PastaFotos() + f) << "x";
  Inserir("produto", {{"pro_idpk", 1}, {"pro_empresa_idpk", 1}});
  Inserir("produto_foto", {{"prf_idpk", 31}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                           {"prf_foto_path", "https://cdn.exemplo/fotos/velha.jpg"}});
  Inserir("produto_foto", {{"prf_idpk", 32}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                           {"prf_foto_path", "https://cdn.exemplo/fotos/..\\fica.jpg"}});
  Publicar("produto_foto", Json::array({{{"prf_idpk", 31}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                                         {"prf_foto_path", "https://cdn.exemplo/fotos/nova.jpg"}},
                                        {{"prf_idpk", 32}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                                         {"prf_foto_path", "https://cdn.exemplo/fotos/outra.jpg"}}}));
  Publicar("produto", Json::array({Produto(1)}));

  EXPECT_TRUE(engine->Produto().Get());
  EXPECT_FALSE(fs::exists(sync::TProduto::PastaFotos() + "velha.jpg"));
  EXPECT_FALSE(fs::exists(sync::TProduto::PastaFotos() + "resized_velha.jpg"));
  EXPECT_TRUE(fs::exists(sync::TProduto::PastaFotos() + "fica.jpg"));
  EXPECT_EQ(Texto("select prf_foto_path from produto_foto where prf_idpk = 31"), "https://cdn.exemplo/fotos/nova.jpg");
}

// One case per bulk member: what the sandbox holds, the download, and what must be local afterwards.
struct Membro {
  const char* nome;
  const char* tabelaServidor;
  Json linhas;
  std::function<bool(sync::TSincronizacao&)> baixar;
  const char* caminho;
  std::vector<std::pair<const char*, long long>> contagens;
};

// The server's stock counts only the sales it received. A sale finished here and not yet sent already
// took its 5 units locally: the downloaded figure keeps them out, or a cancel of that sale would then
// leave the counter 5 above the server for good. A sale already sent (positive key) and a cancelled
// one take nothing again.
TEST_F(Produtos, AStockDownloadKeepsOutTheUnitsOfSalesNotYetSent) {
  Inserir("produto", {{"pro_idpk", 9}, {"pro_empresa_idpk", 1}, {"pro_controlar_estoque", 1}});
  Inserir("produto_estoque", {{"pre_idpk", 4}, {"pre_empresa_idpk", 1}, {"pre_produto_idpk", 9},
                              {"pre_estoque_atual", 33}, {"pre_estoque_disponivel", 33}});
  struct Venda { int id; const char* status; double qtde; };
  for (const Venda& v : {Venda{-5, "Finalizada", 5}, Venda{12, "Finalizada", 2}, Venda{-6, "Cancelada", 4}}) {
    Inserir("venda", {{"ven_idpk", v.id}, {"ven_empresa_idpk", 1}, {"ven_status", v.status},
                      {"ven_data_venda", "2026-12-17 10:00:00"}});
    Inserir("venda_itens", {{"vei_idpk", v.id * 10}, {"vei_venda_idpk", v.id}, {"vei_produto_idpk", 9},
                            {"vei_quantidade", v.qtde}, {"vei_pacote_barra_multiplicador", 1}, {"situacao", "A"}});
  }
  Publicar("produto_estoque", Json::array({{{"pre_idpk", 4}, {"pre_empresa_idpk", 1}, {"pre_produto_idpk", 9},
                                            {"pre_estoque_inicial", 40}, {"pre_estoque_atual", 37}, {"pre_estoque_disponivel", 37}}}));
  EXPECT_TRUE(engine->ProdutoEstoque().get());
  EXPECT_TRUE(logados.empty());
  EXPECT_EQ(Count("select count(*) from produto_estoque where pre_idpk = 4 and pre_estoque_atual = 32 and "
                  "pre_estoque_disponivel = 32"), 1);
}

TEST_F(Produtos, EveryBulkMemberWritesItsTable) {
  const std::vector<Membro> membros = {
      {"categoria", "produto_categoria", Json::array({{{"prc_idpk", 1}, {"prc_empresa_idpk", 1}, {"prc_descricao", "Bebidas"}}}),
       [](auto& e) { return e.Categoria().Get(); }, "/api/v1/ProdutoCategoria/Consultar",
       {{"select count(*) from produto_categoria", 1}}},
      {"cidade", "cidade",
       Json::array({{{"cid_idpk", 3550308}, {"cid_cidade", "São Paulo"}, {"cid_uf", "SP"}, {"cid_pais_idpk", 1058}}}),
       [](auto& e) { return e.Cidade().get(); }, "/api/v1/Cidade/Cidade",
       {{"select count(*) from cidade", 1}, {"select count(*) from pais where pai_idpk = 1058 and pai_descricao = 'BRASIL'", 1}}},
      {"pacote", "produto_pacote_barra",
       Json::array({{{"pcb_idpk", 5}, {"pcb_empresa_idpk", 1}, {"pcb_produto_idpk", 9}, {"pcb_produto_unidade_idpk", 1}}}),
       [](auto& e) { return e.ProdutoPacoteBarra().get(); }, "/api/v1/ProdutoPacoteBarra/ProdutoPacoteBarra",
       {{"select count(*) from produto_pacote_barra", 1}}},
      {"condicao", "condicao_pagamento", Json::array({{{"cop_idpk", 2}, {"cop_empresa_idpk", 1}}}),
       [](auto& e) { return e.CondicaoPgto().Get(); }, "/api/v1/CondicaoPagamento/Consultar",
       {{"select count(*) from condicao_pagamento", 1}}},
      {"estoque", "produto_estoque",
       Json::array({{{"pre_idpk", 4}, {"pre_empresa_idpk", 1}, {"pre_produto_idpk", 9}, {"pre_estoque_inicial", 5},
                     {"pre_estoque_atual", 3.5}}}),
       [](auto& e) { return e.ProdutoEstoque().get(); }, "/api/v1/ProdutoEstoque/Consultar",
       {{"select count(*) from produto_estoque where pre_estoque_atual = 3.5", 1}}},
      {"categoria financeira", "financeiro_categoria", Json::array({{{"fca_idpk", 8}, {"fca_empresa_idpk", 1}}}),
       [](auto& e) { return e.FinanceiroCategoria().Get(); }, "/api/v1/FinanceiroCategoria/FinanceiroCategoria",
       {{"select count(*) from financeiro_categoria where fca_considerar_dre = 1", 1}}},
      {"banco", "financeiro_banco", Json::array({{{"fba_idpk", 341}}}), [](auto& e) { return e.FinanceiroBanco().Get(); },
       "/api/v1/FinanceiroBanco/FinanceiroBanco", {{"select count(*) from financeiro_banco", 1}}},
      {"maquininha", "financeiro_banco_pos",
       Json::array({{{"fbp_idpk", 6}, {"fbp_descricao", "POS balcão"}}, {{"fbp_idpk", 7}, {"fbp_empresa_idpk", 1}, {"fbp_status", 2}}}),
       [](auto& e) { return e.FinanceiroBancoPos().Get(); }, "/api/v1/FinanceiroConta/SmartPos",
       {{"select count(*) from financeiro_banco_pos where fbp_idpk = 6 and fbp_empresa_idpk = 1 and fbp_status = 1 and "
         "fbp_financeiro_conta_banco_idpk = 0", 1},
        {"select count(*) from financeiro_banco_pos where fbp_idpk = 7 and fbp_status = 2", 1}}},
      {"ncm", "produto_ncm", Json::array({{{"prn_ncm", "22021000"}, {"prn_tipo", "N"}, {"prn_descricao", "Águas"}}}),
       [](auto& e) { return e.ProdutoNcm().Get(); }, "/api/v1/ProdutoNcm/ProdutoNcm", {{"select count(*) from produto_ncm", 1}}},
      {"origem", "produto_origem",
       Json::array({{{"pro_codigo", 0}, {"pro_descricao", "Nacional"}}, {{"pro_codigo", 1}, {"pro_descricao", "Estrangeira"}}}),
       [](auto& e) { return e.ProdutoOrigem().get(); }, "/api/v1/ProdutoOrigem/ProdutoOrigem",
       {{"select count(*) from produto_origem", 2}, {"select count(*) from produto_origem where pro_codigo = 0", 1}}},
      {"unidade", "produto_unidade", Json::array({{{"pru_idpk", 1}, {"pru_descricao", "Caixa"}, {"pru_sigla", "CX"}}}),
       [](auto& e) { return e.ProdutoUnidade().get(); }, "/api/v1/ProdutoUnidade/ProdutoUnidade",
       {{"select count(*) from produto_unidade", 1}}},
      {"anp", "produto_anp", Json::array({{{"pra_idpk", 210203001}, {"pra_descricao", "GLP"}}}),
       [](auto& e) { return e.ProdutoAnp().get(); }, "/api/v1/Produto/TabelaAnp", {{"select count(*) from produto_anp", 1}}},
      {"grupo de adicionais", "produto_adicional",
       Json::array({{{"pra_idpk", "A1B2"}, {"pra_empresa_idpk", 1}, {"pra_data_insercao", "01/01/2026 08:00:00"},
                     {"pra_nome", "Molhos"}}}),
       [](auto& e) { return e.ProdutoAdicional().GetGrupoAdicionais(); }, "/api/v1/ProdutoAdicional/Consultar",
       {{"select count(*) from produto_adicional", 1}}},
      {"item adicional", "produto_adicional_item",
       Json::array({{{"pai_idpk", "C3D4"}, {"pai_empresa_idpk", 1}, {"pai_data_insercao", "01/01/2026 08:00:00"},
                     {"pai_produto_idpk", 9}}}),
       [](auto& e) { return e.ProdutoAdicional().GetItensAdicionais(); }, "/api/v1/ProdutoAdicional/Item",
       {{"select count(*) from produto_adicional_item", 1}}},
  };
  for (const Membro& m : membros) {
    SCOPED_TRACE(m.nome);
    Publicar(m.tabelaServidor, m.linhas);
    sandbox->ClearLog();
    EXPECT_TRUE(m.baixar(*engine));
    for (const auto& [sql, n] : m.contagens) EXPECT_EQ(Count(sql), n) << sql;
    Json log = sandbox->LogOf(m.caminho);
    ASSERT_EQ(log.size(), 1u);
    // Every member but the cities sends the token.
    EXPECT_EQ(log[0]["authorization"].get<std::string>().empty(), std::string(m.nome) == "cidade");
  }
  EXPECT_TRUE(logados.empty());
}

TEST_F(Produtos, StockAndFuelCodesSkipAPageThatIsNotASuccessAndPageOn) {
  // The stock and the fuel-code table write a page only when it says "sucesso"; another page is skipped
  // and the paging goes on to the total, so an error answer without a total ends at once. Either way
  // the download reports that it did not get everything.
  struct Caso {
    const char* tabela;
    const char* caminho;
    Json registro;
    std::function<bool(kv::sync::TSincronizacao&)> baixar;
  };
  const std::vector<Caso> casos = {
      {"produto_estoque", "/api/v1/ProdutoEstoque/Consultar",
       {{"pre_idpk", 4}, {"pre_empresa_idpk", 1}, {"pre_produto_idpk", 9}, {"pre_estoque_inicial", 5}},
       [](auto& e) { return e.ProdutoEstoque().get(); }},
      {"produto_anp", "/api/v1/Produto/TabelaAnp", {{"pra_idpk", 210203001}, {"pra_descricao", "GLP"}},
       [](auto& e) { return e.ProdutoAnp().get(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela);
    Publicar(c.tabela, Json::array({c.registro}));
    for (const auto& [total, pedidos] : {std::pair{Json(10000), 2u}, std::pair{Json(), 1u}}) {
      Json erro = {{"status", "erro"}, {"mensagem", "Falha"}, {"registros", Json::array({c.registro})}};
      if (!total.is_null()) erro["total_registros"] = total;
      Limpar({c.tabela});
      sandbox->ClearFaults();
      sandbox->AddFault({{"path", c.caminho}, {"kind", "status"}, {"status", 200}, {"body", erro.dump()}});
      sandbox->ClearLog();
      EXPECT_FALSE(c.baixar(*engine));
      EXPECT_EQ(Count(std::string("select count(*) from ") + c.tabela), 0);
      EXPECT_EQ(sandbox->LogOf(c.caminho).size(), pedidos);
    }
    // The same page with "sucesso" is written.
    sandbox->ClearFaults();
    EXPECT_TRUE(c.baixar(*engine));
    EXPECT_EQ(Count(std::string("select count(*) from ") + c.tabela), 1);
  }
}

// Each reference download logs a failed write with its own tags (the categories twice, the price
// tables not at all), and the finance categories start again from the first page after a re-login.
TEST_F(Produtos, ReferenceDownloadsLogAndReloginByTheirOwnRules) {
  Publicar("produto_categoria", Json::array({{{"prc_idpk", 1}, {"prc_empresa_idpk", 1}, {"prc_descricao", std::string(300, 'x')}}}));
  logados.clear();
  EXPECT_FALSE(engine->Categoria().Get());
  ASSERT_EQ(logados.size(), 2u);
  EXPECT_EQ(logados[0].first, "ExecInTransaction");
  EXPECT_EQ(logados[1].first, "GetCategorias");
  EXPECT_EQ(logados[0].second, logados[1].second);

  Limpar({"tabela_preco_excecao", "tabela_preco"});
  Publicar("tabela_preco", Json::array({{{"tap_idpk", 3}, {"tap_empresa_idpk", 1}, {"tap_descricao", std::string(300, 'x')}}}));
  logados.clear();
  EXPECT_FALSE(engine->TabelaPreco().Get());
  EXPECT_TRUE(logados.empty());
  EXPECT_EQ(Count("select count(*) from tabela_preco"), 0);

  Json categorias = Json::array();
  for (int i = 1; i <= 2001; ++i) categorias.push_back({{"fca_idpk", i}, {"fca_empresa_idpk", 1}});
  Publicar("financeiro_categoria", categorias);
  sandbox->AddFault({{"path", "/api/v1/FinanceiroCategoria/FinanceiroCategoria"}, {"kind", "401"}, {"after", 1}, {"times", 1}});
  sandbox->ClearLog();
  EXPECT_TRUE(engine->FinanceiroCategoria().Get());
  EXPECT_EQ(Count("select count(*) from financeiro_categoria"), 2001);
  Json paginas = Json::array();
  for (const Json& e : sandbox->LogOf("/api/v1/FinanceiroCategoria/FinanceiroCategoria"))
    paginas.push_back({e["params"]["registro_inicial"], e["params"]["total_registros"], e["status"]});
  EXPECT_EQ(paginas, Json::parse(R"([["0","S",200],["2000","N",401],["0","S",200],["2000","N",200]])"));
}

TEST_F(Produtos, TheCityDownloadLogsInAgainOnA401AndAsksThePageAgainWithoutTheToken) {
  Publicar("cidade", Json::array({{{"cid_idpk", 3550308}, {"cid_cidade", "São Paulo"}, {"cid_uf", "SP"}, {"cid_pais_idpk", 1058}}}));
  sandbox->AddFault({{"path", "/api/v1/Cidade/Cidade"}, {"kind", "401"}, {"times", 1}});
  sandbox->ClearLog();
  EXPECT_TRUE(engine->Cidade().get());
  EXPECT_EQ(Count("select count(*) from cidade"), 1);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), 1u);
  const Json log = sandbox->LogOf("/api/v1/Cidade/Cidade");
  ASSERT_EQ(log.size(), 2u);
  for (const Json& e : log) EXPECT_TRUE(e["authorization"].get<std::string>().empty());
}

// The device token that cannot be read ends the city and tax-burden downloads before their request:
// nothing is asked with an empty token.
TEST_F(Produtos, TheCityAndTaxBurdenDownloadsEndWhenTheDeviceTokenCannotBeRead) {
  Publicar("cidade", Json::array({{{"cid_idpk", 3550308}, {"cid_cidade", "São Paulo"}, {"cid_uf", "SP"}, {"cid_pais_idpk", 1058}}}));
  const std::string arquivo = core::PegarDiretorioAplicacao() + "deviceToken.txt";
  (void)core::PegarDeviceToken();  // the device's token file, made when missing
  fs::rename(arquivo, arquivo + ".guardado");
  fs::create_directory(arquivo);  // there, but no file to read
  sandbox->ClearLog();
  logados.clear();
  const bool cidade = engine->Cidade().get();
  const bool ibpt = engine->Ibpt().get("SP");
  fs::remove(arquivo);
  fs::rename(arquivo + ".guardado", arquivo);
  EXPECT_FALSE(cidade);
  EXPECT_FALSE(ibpt);
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Cidade/Cidade").empty());
  EXPECT_TRUE(sandbox->LogOf("/api/v1/IBPT/Consultar").empty());
  EXPECT_EQ(Count("select count(*) from cidade"), 0);
  EXPECT_TRUE(logados.empty());
}

TEST_F(Produtos, FinanceAccountsCarryTheirChargeRightAndBelongToTheOpenCompany) {
  Publicar("financeiro_banco", Json::array({{{"fba_idpk", 341}, {"fba_descricao", "Itaú"}}}));
  Publicar("financeiro_conta", Json::array({{{"fco_idpk", 1}, {"fco_empresa_idpk", 1}, {"fco_tipo", "P"}},
                                            {{"fco_idpk", 2}, {"fco_empresa_idpk", 1}, {"fco_tipo", "B"}},
                                            {{"fco_idpk", 3}, {"fco_empresa_idpk", 1}, {"fco_tipo", "B"}}}));
  Publicar("financeiro_conta_ziridov", Json::array({{{"fcp_idpk", 9}, {"fcp_empresa_idpk", 77}, {"fcp_financeiro_conta_idpk", 1}}}));
  Publicar("financeiro_conta_banco",
           Json::array({{{"fcb_idpk", 5}, {"fcb_empresa_idpk", 77}, {"fcb_financeiro_conta_idpk", 2},
                         {"fcb_financeiro_banco_idpk", 341}, {"fcb_financeiro_banco_numero", "341"}}}));

  EXPECT_TRUE(engine->FinanceiroConta().Get());
  EXPECT_EQ(Texto("select list(fco_idpk || habilitada_emissao) from (select * from financeiro_conta order by fco_idpk)"),
            "1S,2S,3N");
  EXPECT_EQ(Count("select count(*) from financeiro_conta_ziridov where fcp_empresa_idpk = 1"), 1);
  EXPECT_EQ(Count("select count(*) from financeiro_conta_banco where fcb_empresa_idpk = 1"), 1);
  EXPECT_EQ(Count("select count(*) from financeiro_banco where fba_idpk = 341"), 1);
}

TEST_F(Produtos, TaxBurdenPagesNeedTheirVersionAndTheVersionRowIsMadeOnce) {
  Publicar("ibpt_atualizacao", Json::array({{{"iba_idpk", 44}, {"iba_chave", "A1"}, {"iba_fonte", "IBPT"},
                                             {"iba_versao", "24.1"}, {"iba_vigenciainicio", "01/01/2026"},
                                             {"iba_vigenciafim", "30/06/2026"}}}));
  Publicar("ibpt", Json::array({{{"ibp_ncm", "22021000"}, {"ibp_uf", "SP"}, {"ibp_ibpt_atualizacao_idpk", 44},
                                 {"ibp_nacionalfederal", 13.45}, {"ibp_estadual", 18}},
                                {{"ibp_ncm", "22021000"}, {"ibp_uf", "RJ"}, {"ibp_ibpt_atualizacao_idpk", 44}}}));
  EXPECT_TRUE(engine->Ibpt().get("SP"));
  EXPECT_EQ(Count("select count(*) from ibpt where ibp_uf = 'SP' and ibp_estadual = 18"), 1);
  EXPECT_EQ(Count("select count(*) from ibpt_atualizacao where iba_idpk = 44 and iba_uf = 'SP' and iba_versao = '24.1'"), 1);
  Json log = sandbox->LogOf("/api/v1/IBPT/Consultar");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["query"].get<std::string>().rfind("uf=SP&registro_inicial=0&qtde_registros=5000&total_registros=S"
                                                      "&ultima_alteracao=", 0), 0u);
  EXPECT_FALSE(log[0]["params"]["dispositivo_token"].get<std::string>().empty());
}

// A version id that is no number is refused with a log row under "GetIbpt": no version row 0 is made
// and the run is incomplete. The first record carries the version; with no NCM its own line is skipped,
// so only the version row would be written.
TEST_F(Produtos, ATaxBurdenVersionIdThatIsNoNumberMakesNoVersionRowZero) {
  for (const char* versao : {"abc", "4x4"}) {
    SCOPED_TRACE(versao);
    Limpar({"ibpt", "ibpt_atualizacao"});
    logados.clear();
    sandbox->ClearFaults();
    const Json registro = {{"ibp_ncm", ""}, {"ibp_uf", "SP"}, {"ibp_ibpt_atualizacao_idpk", versao},
                           {"atualizacao", {{"iba_chave", "A1"}, {"iba_versao", "24.1"}}}};
    sandbox->AddFault({{"path", "/api/v1/IBPT/Consultar"}, {"kind", "status"}, {"status", 200},
                       {"body", Json{{"status", "sucesso"}, {"total_registros", 1},
                                     {"registros", Json::array({registro})}}.dump()}});
    EXPECT_FALSE(engine->Ibpt().get("SP"));
    EXPECT_EQ(Count("select count(*) from ibpt_atualizacao"), 0);
    ASSERT_FALSE(logados.empty());
    EXPECT_EQ(logados.back().first, "GetIbpt");
    EXPECT_NE(logados.back().second.find(std::string("ibp_ibpt_atualizacao_idpk = ") + versao), std::string::npos)
        << logados.back().second;
  }
}

}  // namespace
}  // namespace kv::test
