// The sandbox's sample shop: its files fit the local tables, its numbers and documents are valid, the
// counts the demo relies on hold, and the load-test catalogue is made quickly and cleanly.
#include <gtest/gtest.h>

#include <functional>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/classe_parametros.h"
#include "core/db/schema.h"
#include "core/validacao.h"
#include "fiscal/model/KrvDFeUtil.h"
#include "sample_shop.h"
#include "sandbox_store.h"
#include "support/test_env.h"
#include "../sync/sandbox_fixture.h"

namespace {

using Json = nlohmann::ordered_json;
using kv::sandbox::SampleShop;

// Loaded on the first call and shared by the tests of this process. It is const, so [] must be
// given a key that exists, and a test that changes the shop works on a copy.
const Json& Shop() {
  static const Json shop = SampleShop();
  return shop;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "ã" is two bytes and counts
// as one. Column lengths are compared with this, so accented text is not measured as too long.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// For "VARCHAR(60)" stoi reads "60)" and stops at the parenthesis, giving 60. A type without a
// length gives 0, which lets only an empty text through.
int Length(const std::string& type) {
  auto open = type.find('(');
  return open == std::string::npos ? 0 : std::stoi(type.substr(open + 1));
}

// Day comes first, as in "31/12/2024". Day and month ranges are checked only in the form without a
// time; with a time, only the shape is.
bool IsDate(const std::string& s, bool withTime) {
  int d, m, y, h, mi, se;
  char rest;
  // The final %c is there to catch leftovers: a clean date and time fills six fields, while any
  // character after it fills a seventh and the comparison with 6 fails.
  if (withTime) return std::sscanf(s.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%c", &d, &m, &y, &h, &mi, &se, &rest) == 6;
  return std::sscanf(s.c_str(), "%2d/%2d/%4d%c", &d, &m, &y, &rest) == 3 && d >= 1 && d <= 31 && m >= 1 && m <= 12;
}

// Columns whose server value may be any JSON (stored as its text by the download).
const std::set<std::string> kAnyJson = {"per_valor", "sip_dados"};

// Every member of every row is a column of its local table with a value of the column's kind, and
// every NOT NULL column without a default is there.
TEST(SampleShop, RowsFitTheLocalTables) {
  ASSERT_GE(Shop().size(), 50u);
  for (const auto& [table, rows] : Shop().items()) {
    const kv::db::TableDef* def = kv::db::FindTable(table);
    ASSERT_NE(def, nullptr) << table;
    std::map<std::string, const kv::db::ColumnDef*> columns;
    // The pointers refer to the definition's own columns, so def must outlive the map.
    for (const auto& c : def->columns) columns[c.name] = &c;
    ASSERT_FALSE(rows.empty()) << table;
    for (const Json& row : rows) {
      for (const auto& [name, value] : row.items()) {
        // An unknown member stops the test here, before the iterator is dereferenced for its type.
        auto it = columns.find(name);
        ASSERT_NE(it, columns.end()) << table << "." << name;
        // A null has no kind to check; whether the column may be null is decided by the NOT NULL
        // loop below.
        if (value.is_null() || kAnyJson.count(name)) continue;
        const std::string& type = it->second->type;
        SCOPED_TRACE(table + "." + name + " " + value.dump());
        if (type == "INTEGER" || type == "BIGINT" || type == "SMALLINT") {
          EXPECT_TRUE(value.is_number_integer());
        } else if (type.rfind("DECIMAL", 0) == 0 || type.rfind("NUMERIC", 0) == 0) {
          EXPECT_TRUE(value.is_number());
        } else if (type == "DATE" || type == "TIMESTAMP") {
          ASSERT_TRUE(value.is_string());
          // An empty text is accepted as a date that is not set.
          if (!value.get<std::string>().empty()) EXPECT_TRUE(IsDate(value.get<std::string>(), type == "TIMESTAMP"));
        } else if (type.rfind("VARCHAR", 0) == 0 || type.rfind("CHAR", 0) == 0) {
          ASSERT_TRUE(value.is_string());
          EXPECT_LE(CodePoints(value.get<std::string>()), static_cast<size_t>(Length(type)));
        }
      }
      // Goes from the definition to the row, the opposite way to the loop above, because a member
      // that is absent can only be noticed from the column's side.
      for (const auto& c : def->columns)
        if (c.notNull && c.defaultSql.empty())
          EXPECT_TRUE(row.contains(c.name) && !row[c.name].is_null()) << table << " lacks " << c.name << ": " << row.dump();
    }
  }
}

TEST(SampleShop, CountsAndLinksOfTheCatalogue) {
  const Json& s = Shop();
  // Keyed by id, so two products with the same id would collapse into one and the count of 300
  // would fail.
  std::map<int64_t, Json> produtos;
  for (const Json& p : s["produto"]) produtos[p["pro_idpk"].get<int64_t>()] = p;
  EXPECT_EQ(produtos.size(), 300u);
  EXPECT_EQ(s["produto_categoria"].size(), 15u);

  std::set<int64_t> categorias, unidades;
  for (const Json& c : s["produto_categoria"]) categorias.insert(c["prc_idpk"].get<int64_t>());
  for (const Json& u : s["produto_unidade"]) unidades.insert(u["pru_idpk"].get<int64_t>());
  std::set<std::string> ncms, ibpt;
  for (const Json& n : s["produto_ncm"]) ncms.insert(n["prn_ncm"].get<std::string>());
  for (const Json& n : s["ibpt"]) ibpt.insert(n["ibp_ncm"].get<std::string>());
  std::set<int64_t> regras;
  for (const Json& r : s["regra_fiscal"]) regras.insert(r["ref_idpk"].get<int64_t>());
  std::map<int64_t, int> porCategoria;
  int pesaveis = 0, kits = 0;
  for (const auto& [id, p] : produtos) {
    // Counts products per category; with 15 categories in the table and each product's category
    // known, 15 entries here mean that no category is left empty.
    ++porCategoria[p["pro_produto_categoria_idpk"].get<int64_t>()];
    EXPECT_TRUE(categorias.count(p["pro_produto_categoria_idpk"].get<int64_t>())) << id;
    EXPECT_TRUE(unidades.count(p["pro_produto_unidade_idpk"].get<int64_t>())) << id;
    // The code must be in both tables: the NCM list and the IBPT list are filled separately, and a
    // product missing from either fails.
    EXPECT_TRUE(ncms.count(p["pro_ncm"].get<std::string>()) && ibpt.count(p["pro_ncm"].get<std::string>())) << id;
    EXPECT_TRUE(kv::core::ValidarNcm(p["pro_ncm"].get<std::string>())) << id;
    EXPECT_TRUE(regras.count(p["pro_produto_regra_fiscal_idpk"].get<int64_t>())) << id;
    EXPECT_GT(p["pro_preco_venda"].get<double>(), 0) << id;
    EXPECT_EQ(p["pro_inativo"], 1) << id << " is not on sale (the counter sells pro_inativo = 1)";
    if (p["pro_usa_balanca"] == 1) {
      ++pesaveis;
      EXPECT_EQ(p["pro_produto_unidade_idpk"], 2) << "weighed products are sold by the kilogram";
      EXPECT_LT(p["pro_codigo_interno"].get<int64_t>(), 100000) << "scale codes have at most five digits";
    }
    // The comparison adds 1 for a kit and 0 for any other kind.
    kits += p["pro_tipo"] == "K";
  }
  EXPECT_EQ(porCategoria.size(), 15u);
  EXPECT_EQ(pesaveis, 10);
  EXPECT_EQ(kits, 5);

  // Every kit has parts, and parts are existing plain products.
  std::map<int64_t, int> partes;
  for (const Json& c : s["produto_composicao"]) {
    // Counted by parent, so the total for a kit is its number of component rows, not the quantity
    // of each.
    ++partes[c["prc_produto_pai_idpk"].get<int64_t>()];
    ASSERT_TRUE(produtos.count(c["prc_produto_filho_idpk"].get<int64_t>()));
    // Requiring "S" for each part also rules out a kit inside a kit.
    EXPECT_EQ(produtos[c["prc_produto_filho_idpk"].get<int64_t>()]["pro_tipo"], "S");
  }
  // For a kit without component rows, partes[id] creates a zero, which then fails the minimum of
  // two.
  for (const auto& [id, p] : produtos)
    if (p["pro_tipo"] == "K") EXPECT_GE(partes[id], 2) << id;

  std::set<double> multiplicadores;
  for (const Json& b : s["produto_pacote_barra"]) {
    multiplicadores.insert(b["pcb_multiplicador"].get<double>());
    EXPECT_TRUE(produtos.count(b["pcb_produto_idpk"].get<int64_t>()));
  }
  // Exact comparison of doubles is sound here because 6 and 12 have exact representations. Both
  // pack sizes must occur, and no other.
  EXPECT_EQ(multiplicadores, (std::set<double>{6.0, 12.0}));

  // Add-on groups hang from products with active items; each group has at least one.
  std::set<std::string> gruposComItens;
  std::set<int64_t> produtosComAdicionais;
  for (const Json& i : s["produto_adicional_item"]) {
    // Group ids are texts while product ids are integers, hence the two kinds of set.
    gruposComItens.insert(i["pai_produto_adicional_idpk"].get<std::string>());
    produtosComAdicionais.insert(i["pai_produto_idpk"].get<int64_t>());
    EXPECT_TRUE(produtos.count(i["pai_produto_idpk"].get<int64_t>()));
  }
  for (const Json& g : s["produto_adicional"]) EXPECT_TRUE(gruposComItens.count(g["pra_idpk"].get<std::string>()));
  EXPECT_GE(produtosComAdicionais.size(), 5u);

  EXPECT_EQ(s["tabela_preco"].size(), 2u);
  std::set<int64_t> tabelasComExcecao;
  for (const Json& e : s["tabela_preco_excecao"]) tabelasComExcecao.insert(e["tpe_tabela_preco_idpk"].get<int64_t>());
  // Set equality asks for at least one exception in each of the two price tables and none that
  // points to a third.
  EXPECT_EQ(tabelasComExcecao, (std::set<int64_t>{1, 2}));
}

TEST(SampleShop, BarcodesAreValidAndUnique) {
  // One set serves products and packs alike, so a pack that repeats its product's barcode, or
  // another pack's, is reported.
  std::set<std::string> vistos;
  auto check = [&](const std::string& code, const std::string& where) {
    EXPECT_EQ(code.size(), 13u) << where;
    EXPECT_TRUE(kv::fiscal::ValidarGTIN(code)) << where << " " << code;
    EXPECT_TRUE(kv::fiscal::ValidarPrefixoGTIN(code)) << where << " " << code;
    EXPECT_TRUE(vistos.insert(code).second) << "repeated " << code;
  };
  int comBarra = 0;
  for (const Json& p : Shop()["produto"]) {
    std::string code = p["pro_cod_barra"];
    // A product may have no barcode; it is left out of the checks, and the minimum of 250 below
    // keeps such products few.
    if (code.empty()) continue;
    ++comBarra;
    check(code, "produto " + p["pro_idpk"].dump());
  }
  for (const Json& b : Shop()["produto_pacote_barra"]) check(b["pcb_cod_barra"], "pacote " + b["pcb_idpk"].dump());
  EXPECT_GE(comBarra, 250);
  // The digit routine itself, on published EAN-13s.
  EXPECT_EQ(kv::sandbox::Ean13CheckDigit("400638133393"), '1');
  // Digits are weighted 1 and 3 in turn from the left: 590123412345 gives 17 + 3 × 22 = 83, and 7
  // brings it to the next multiple of ten.
  EXPECT_EQ(kv::sandbox::Ean13CheckDigit("590123412345"), '7');
}

TEST(SampleShop, CustomersHaveValidDocuments) {
  std::map<int64_t, Json> pessoas;
  for (const Json& p : Shop()["pessoa"]) pessoas[p["pes_idpk"].get<int64_t>()] = p;
  int cpf = 0, cnpj = 0;
  std::set<std::string> docs;
  for (const Json& c : Shop()["cliente"]) {
    // Checked before the lookup, because [] on the map would add an empty person for an unknown
    // id.
    ASSERT_TRUE(pessoas.count(c["cli_pessoa_idpk"].get<int64_t>()));
    const Json& p = pessoas[c["cli_pessoa_idpk"].get<int64_t>()];
    std::string doc = p["pes_cnpj_cpf"];
    // Two customers may not share a document, even when they are different people in the table.
    EXPECT_TRUE(docs.insert(doc).second) << doc;
    if (p["pes_tipo_pessoa"] == "F") {
      ++cpf;
      EXPECT_TRUE(kv::core::ValidarCpf(doc)) << doc;
    } else {
      // Any person type other than "F" lands here and must carry a valid CNPJ.
      ++cnpj;
      EXPECT_TRUE(kv::core::ValidarCnpj(doc)) << doc;
    }
  }
  EXPECT_EQ(cpf + cnpj, 50);
  EXPECT_GT(cpf, 0);
  EXPECT_GT(cnpj, 0);
  EXPECT_TRUE(kv::core::ValidarCnpj(Shop()["empresa"][0]["emp_cnpj_cpf"].get<std::string>()));
}

TEST(SampleShop, UsersPaymentFormsFiscalRulesAndSettings) {
  const Json& s = Shop();
  std::map<std::string, std::string> senhas;
  for (const Json& u : s["usuario"]) senhas[u["usu_email"]] = u["usu_senha"];
  EXPECT_EQ(senhas[kv::sandbox::kOperatorEmail], kv::sandbox::kOperatorPassword);
  EXPECT_EQ(senhas[kv::sandbox::kSupervisorEmail], kv::sandbox::kSupervisorPassword);
  std::map<int64_t, int> porTipo;
  // Counts links between users and stores, not users: one operator linked to two stores counts
  // twice under type 2.
  for (const Json& l : s["usuario_empresa"]) ++porTipo[l["use_usuario_tipo_idpk"].get<int64_t>()];
  EXPECT_EQ(porTipo[1], 1);
  EXPECT_EQ(porTipo[2], 2) << "the operator works in both stores";
  EXPECT_GE(porTipo[3], 3) << "sellers";
  std::set<int64_t> perfis;
  for (const Json& p : s["usuario_tipo_permissao"]) perfis.insert(p["upp_usuario_tipo_idpk"].get<int64_t>());
  // Each of the three user types has at least one permission row, and no row names a type outside
  // them.
  EXPECT_EQ(perfis, (std::set<int64_t>{1, 2, 3}));

  std::set<int64_t> classes;
  for (const Json& f : s["forma_pagamento"]) classes.insert(f["fop_classificacao"].get<int64_t>());
  // Only presence is asked, so further classifications may be added to the sample without breaking
  // this.
  for (int c : {1, 2, 3, 4, 5, 6, 7, 10, 15, 16, 17, 18, 19, 66, 77, 88, 99})
    EXPECT_TRUE(classes.count(c)) << "classification " << c;
  // Debit and PIX recorded as received (no integrated charge) are offered beside the integrated ones.
  std::map<std::string, const Json*> porNome;
  // The pointers lead into the shop held by Shop(), which lives until the process ends. If two
  // forms had the same description, the later one would be the one checked.
  for (const Json& f : s["forma_pagamento"]) porNome[f["fop_descricao"].get<std::string>()] = &f;
  // The first pair spells out its type so that the list's element type can be deduced; the second
  // then converts to it.
  for (const auto& [nome, classe] : {std::pair<std::string, int>{"Cartão de Débito", 4}, {"PIX", 17}}) {
    ASSERT_TRUE(porNome.count(nome)) << nome;
    EXPECT_EQ((*porNome[nome])["fop_classificacao"], classe) << nome;
    EXPECT_EQ((*porNome[nome])["fop_cobranca_integrada"], "N") << nome;
    EXPECT_EQ((*porNome[nome])["fop_status"], 1) << nome;
  }
  int caixas = 0, pix = 0;
  for (const Json& c : s["financeiro_conta"]) {
    caixas += c["fco_tipo"] == "C";
    pix += c["fco_tipo"] == "P";
  }
  EXPECT_EQ(caixas, 1) << "one cash account becomes the device's default";
  EXPECT_EQ(pix, 1);
  EXPECT_GE(s["financeiro_banco_pos"].size(), 1u);

  // Each fiscal rule answers for both regimes: a CST and a CSOSN in its ICMS group.
  for (const Json& r : s["regra_fiscal_icms"]) {
    // An empty code on either side fails, so a rule cannot serve just one regime.
    EXPECT_FALSE(r["ric_cst"].get<std::string>().empty());
    EXPECT_FALSE(r["ric_csosn"].get<std::string>().empty());
  }
  for (const Json& c : s["produto_cest"]) EXPECT_TRUE(kv::core::ValidarCest(c["prc_codigo"].get<std::string>()));

  // Each store's settings document is the program's own schema with its defaults, except the supervisor
  // password the demo sets so that the supervisor prompt can be seen, the register controlled with
  // the blind closing, so that the register's screens are reached, and the TEF client in use (the
  // demo loads the payment-library simulator).
  Json esperado = Json::parse(kv::core::SchemaParametrosPadrao());
  const std::map<std::string, std::string> daLoja = {
      {"senha_supervisor", "4321"}, {"controlar_caixa", "S"}, {"fechamento_cego_caixa", "S"}, {"usa_tef", "S"}};
  // Held in a std::function because it calls itself. It walks objects and arrays at any depth and
  // replaces "value" wherever an object's "name" is one of the settings above; objects without a
  // name give "" and are only walked through.
  std::function<void(Json&)> senha = [&](Json& n) {
    if (n.is_object() && daLoja.count(n.value("name", ""))) n["value"] = daLoja.at(n.value("name", ""));
    for (auto& f : n) if (f.is_structured()) senha(f);
  };
  // Must run before the comparison below, which expects the demo's values and not the bare
  // defaults.
  senha(esperado);
  ASSERT_EQ(s["sistema_integrado_parametro"].size(), 2u);
  std::set<int64_t> lojas;
  for (const Json& p : s["sistema_integrado_parametro"]) {
    lojas.insert(p["sip_empresa_idpk"].get<int64_t>());
    // Json is the ordered kind, so the order of members counts as well as their values: a settings
    // document with the same content in another order is not equal.
    EXPECT_EQ(p["sip_dados"], esperado);
  }
  // Together with the size of 2, this shows one document per store rather than two for the same
  // one.
  EXPECT_EQ(lojas, (std::set<int64_t>{1, 2}));
}

TEST(SampleShop, AFolderWithoutTablesOrWithABadFileIsRefused) {
  std::string dir = kv::test::NewTempDir("amostra");
  // The folder setting outlives this test, so it is set again at the end; otherwise a later
  // SampleShop() call would still read the temporary folder. Shop() is not disturbed once it has
  // loaded its copy.
  kv::sandbox::SetSampleShopDir(dir);
  EXPECT_THROW(SampleShop(), std::runtime_error);
  // The file is readable JSON but holds a single object where a table is a list of rows.
  std::ofstream(dir + "/produto.json") << "{\"pro_idpk\": 1}";
  EXPECT_THROW(SampleShop(), std::runtime_error);
  kv::sandbox::SetSampleShopDir("");
}

TEST(SampleShop, StoreKeepsRowsOfTablesKeyedByCodes) {
  kv::sandbox::Store store;
  store.ResetToSample();
  // Sizes are compared with the source rows: if the store took a column that repeats as the key,
  // rows would overwrite one another and the count would drop.
  EXPECT_EQ(store.Rows("ibpt").size(), Shop()["ibpt"].size());
  EXPECT_EQ(store.Rows("produto_origem").size(), 9u);
  EXPECT_EQ(store.Rows("produto_ncm").size(), Shop()["produto_ncm"].size());
  EXPECT_EQ(store.Rows("cliente_usuario").size(), Shop()["cliente_usuario"].size());
  EXPECT_EQ(store.Rows("produto").size(), 300u);

  // The minimal shop: the two stores and the two users who log in (the operator works in both),
  // nothing of the catalogue.
  store.ResetToSample(true);
  // The same store held 300 products a moment ago, so this also shows that a reset removes the
  // earlier rows.
  EXPECT_TRUE(store.Rows("produto").empty());
  EXPECT_EQ(store.Rows("empresa").size(), 2u);
  EXPECT_EQ(store.Rows("usuario").size(), 2u);
  // One link for the supervisor and two for the operator.
  EXPECT_EQ(store.Rows("usuario_empresa").size(), 3u);
  EXPECT_TRUE(store.FindUserByEmail(kv::sandbox::kSupervisorEmail));
}

// The pages of one listing are cut from the rows it matched; a row written, changed or deleted
// between two pages shows on the next page asked (a download never gets a stale page).
TEST(SampleShop, PagesFollowRowsChangedBetweenThem) {
  kv::sandbox::Store store;
  store.ResetToSample(true);
  std::vector<Json> rows;
  // Products 1 to 5 belong to store 1 and product 6 to store 2. The queries below ask for store 1,
  // so 6 must appear neither in a page nor in a total.
  for (int i = 1; i <= 6; ++i) rows.push_back({{"pro_idpk", i}, {"pro_empresa_idpk", i == 6 ? 2 : 1}});
  store.PutRows("produto", rows, 1000);
  // Gives "total: ids", with a star after a row that has a description. Only the rewritten product
  // 3 gets one, so the star proves that the page shows the new content and not the old row.
  auto pagina = [&](int64_t first, int64_t count, std::optional<int64_t> since = 0) {
    size_t total = 0;
    std::string ids;
    for (const Json& r : store.QueryPage("produto", 1, since, {}, first, count, total))
      ids += std::to_string(r["pro_idpk"].get<int>()) + (r.contains("pro_descricao") ? "*" : "") + " ";
    return std::to_string(total) + ": " + ids;
  };
  // The total counts all matching rows, not those on the page, and positions start at 0.
  EXPECT_EQ(pagina(0, 2), "5: 1 2 ");
  // Two rows are asked from position 4, but only the fifth is left, so the page is short.
  EXPECT_EQ(pagina(4, 2), "5: 5 ");
  // A start past the end gives an empty page and still the true total.
  EXPECT_EQ(pagina(7, 2), "5: ");
  // A count of -1 sets no limit; the result is empty because the rows were written at 1000, before
  // the 2000 asked for.
  EXPECT_EQ(pagina(0, -1, 2000), "0: ");
  store.PutRows("produto", {{{"pro_idpk", 3}, {"pro_empresa_idpk", 1}, {"pro_descricao", "novo"}},
                            {{"pro_idpk", 7}, {"pro_empresa_idpk", 1}}}, 2000);
  // The rewritten product 3 keeps its place and 7 joins at the end, making six matches; positions
  // 2 and 3 are therefore products 3 and 4.
  EXPECT_EQ(pagina(2, 2), "6: 3* 4 ");
  // The bound is inclusive: rows written at exactly 2000 are returned, and the untouched ones from
  // 1000 are not.
  EXPECT_EQ(pagina(0, -1, 2000), "2: 3* 7 ");
  store.DeleteRow("produto", "2", 1);
  // With 2 gone the later rows move up, so the first three are 1, 3 and 4.
  EXPECT_EQ(pagina(0, 3), "5: 1 3* 4 ");
  store.ClearTable("produto");
  EXPECT_EQ(pagina(0, 3), "0: ");
}

TEST(SampleShop, PicturesNamedByTheRowsArePngs) {
  kv::sandbox::Store store;
  store.ResetToSample();
  int checked = 0;
  for (const Json& f : Shop()["produto_foto"]) {
    std::string path = f["prf_foto_path"];
    // Rows hold the full path of the picture, while GetFile takes the folder and the bare name, so
    // this part is cut off.
    const std::string prefix = "/arquivos/produto_fotos/";
    ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
    auto png = store.GetFile("produto_fotos", path.substr(prefix.size()));
    ASSERT_TRUE(png) << path;
    QImage img;
    // Decoding with the format fixed to PNG means that another image format would not pass.
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"));
    EXPECT_EQ(img.width(), 160);
    // Three decoded pictures are enough as a sample; the rest are not opened.
    if (++checked == 3) break;
  }
  auto banner = store.GetFile("banner", "banner_1.png");
  ASSERT_TRUE(banner);
  QImage img;
  EXPECT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(banner->data()), static_cast<int>(banner->size()), "PNG"));
  // A name that climbs to a parent folder gives no file, and neither does one that matches no
  // product picture.
  EXPECT_FALSE(store.GetFile("produto_fotos", "../produto_1.png"));
  EXPECT_FALSE(store.GetFile("produto_fotos", "outro.png"));
}

TEST(SampleShop, LargeCatalogueIsQuickUniqueAndValid) {
  // GenerateCatalogue changes the shop it is given, so it gets a copy; otherwise the tests that
  // count 300 products would depend on the order of execution.
  Json shop = Shop();
  // A steady clock is used because a correction of the system time would distort the measurement.
  auto t0 = std::chrono::steady_clock::now();
  kv::sandbox::GenerateCatalogue(shop, 50000);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 20000);
  ASSERT_EQ(shop["produto"].size(), 50000u);
  std::set<int64_t> ids;
  std::set<std::string> codes;
  for (const Json& p : shop["produto"]) {
    EXPECT_TRUE(ids.insert(p["pro_idpk"].get<int64_t>()).second);
    std::string code = p["pro_cod_barra"];
    if (!code.empty()) {
      // A bad code stops the test at once, instead of repeating the same failure for thousands of
      // products.
      ASSERT_TRUE(kv::fiscal::ValidarGTIN(code)) << code;
      EXPECT_TRUE(codes.insert(code).second) << code;
    }
  }
  for (const Json& b : shop["produto_pacote_barra"]) {
    ASSERT_TRUE(kv::fiscal::ValidarGTIN(b["pcb_cod_barra"].get<std::string>()));
    // Uses the set already filled by the products, so generated packs may not repeat a product's
    // barcode.
    EXPECT_TRUE(codes.insert(b["pcb_cod_barra"].get<std::string>()).second);
    EXPECT_TRUE(ids.count(b["pcb_produto_idpk"].get<int64_t>()));
  }
  EXPECT_EQ(shop["produto_estoque"].size(), 50000u);

  // A small catalogue takes the children of the products it keeps only.
  Json small = Shop();
  // 100 is below the sample's 300 products, so this time the catalogue is cut down rather than
  // extended.
  kv::sandbox::GenerateCatalogue(small, 100);
  ASSERT_EQ(small["produto"].size(), 100u);
  std::set<int64_t> kept;
  for (const Json& p : small["produto"]) kept.insert(p["pro_idpk"].get<int64_t>());
  // Links are found by column name: "produto" and "_idpk" in it and a number as value. So
  // prc_produto_filho_idpk is checked, and a kit whose part was dropped fails. The two names
  // excluded below hold the id of a unit and of a pack, and text ids such as an add-on group's are
  // skipped by the number test.
  for (const char* t : {"produto_pacote_barra", "produto_composicao", "produto_estoque", "produto_foto",
                        "produto_adicional_item", "tabela_preco_excecao"})
    for (const Json& r : small[t])
      for (const auto& [k, v] : r.items())
        if (k.find("produto") != std::string::npos && k.find("_idpk") != std::string::npos && v.is_number() &&
            k != "pcb_produto_unidade_idpk" && k != "tpe_produto_pacote_barra_idpk")
          EXPECT_TRUE(kept.count(v.get<int64_t>())) << t << "." << k << " " << v;
}

// The tool with --catalogue starts, listens and serves the pictures of the generated products.
TEST(SampleShop, ToolServesALoadTestCatalogue) {
  kv::test::SandboxProcess server("", "--catalogue 50000");
  EXPECT_LT(server.startupMs(), 20000);
  // Product 40001 lies far beyond the 300 of the sample, so the picture asked for belongs to a
  // generated product.
  auto [status, body] = server.Request("GET", "/arquivos/produto_fotos/produto_40001.png");
  EXPECT_EQ(status, 200);
  // A PNG file begins with one non-text byte followed by the letters "PNG", hence the start at 1.
  EXPECT_EQ(body.substr(1, 3), "PNG");
  auto rows = server.Rows("produto_categoria");
  // Growing the products leaves the sample's 15 categories as they were.
  EXPECT_EQ(rows.size(), 15u);
}

TEST(SampleShop, ToolRefusesABadCatalogueSize) {
  // std::system waits for the tool to end, so it must exit by itself with a failure code when the
  // size is not a number. Its error output is discarded to keep the test log readable.
  std::string cmd = kv::test::BinaryPath("bin/sandbox-server") + " --port 0 --catalogue muitos 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
