/*
 * Checks the settings store TParametros, which holds two forms of the same settings: a grouped
 * JSON tree and a flat list read by key. MontarPropriedades turns a tree into the flat form, and
 * the two are loaded and edited through separate calls. The first tests work in memory only, on
 * the built-in schema. The later ones keep the tree in a sistema_integrado_parametro row and
 * follow its sincronizacao column, which is set to 1 when a change is stored and is reset to 0 by
 * the tests between steps.
 */
#include "core/arquivos.h"
#include "core/dispositivo_empresa.h"
#include "core/resource_json.h"
#include "servicos_fixture.h"

using namespace kv;
using namespace kv::core;

namespace {

// The built-in tree with one group removed and a stored value changed, as an older device row holds it.
Json TreeWithout(const std::string& groupTitle) {
  TParametros p;
  Json tree = p.SchemaPadrao();
  // A reference into the tree, so the edits below change `tree` itself; only the first top-level
  // group is touched.
  auto& conf = tree[0]["components"];
  for (std::size_t i = 0; i < conf.size(); ++i)
    if (conf[i]["title"] == groupTitle) {
      // Erasing shifts the later elements down, so the loop ends here rather than going on with a
      // stale index. A title that is not found leaves the tree complete.
      conf.erase(i);
      break;
    }
  tree[0]["title"] = "Configuracoes";  // stored without accents
  // The changed value lets the tests tell whether a merge kept what was stored.
  for (auto& g : conf)
    for (auto& s : g["components"])
      if (s["name"] == "controlar_caixa") s["value"] = "S";
  return tree;
}

std::vector<std::string> Titles(const Json& components) {
  std::vector<std::string> out;
  for (const auto& c : components) out.push_back(c["title"]);
  return out;
}

}  // namespace

TEST(Parametros, DefaultsReadByKey) {
  TParametros p;
  EXPECT_EQ(p.GetValueByProperty("usa_tef"), "");  // nothing loaded yet
  // The path from schema to readable values: the tree is flattened, written as text and parsed
  // again by LoadParams.
  p.LoadParams(JsonParaTexto(MontarPropriedades(p.SchemaPadrao())));
  // Adding a setting to the schema, or removing one, means changing this number.
  EXPECT_EQ(p.Count(), 79);  // every setting of the built-in schema
  // The last entries fix the rule for misses: an unknown key, an empty key and a key in another
  // case all read as empty text, the same answer as a setting whose value is empty.
  struct {
    const char* key;
    const char* value;
  } cases[] = {{"intervalo_tempo_sincronizacao_automatica", "2"},
               {"quando_sincronizar_venda_automatica", "0"},
               {"usa_tef", "N"},
               {"timeout_sefaz", "30"},
               {"imprimir_comprov_pix", "S"},
               {"porta_balanca_ckt", "COM1"},
               {"senha_tef", "582063"},
               {"senha_supervisor", ""},
               {"nao_existe", ""},
               {"", ""},
               {"USA_TEF", ""}};
  for (const auto& c : cases) EXPECT_EQ(p.GetValueByProperty(c.key), c.value) << c.key;
}

TEST(Parametros, FlatAndGroupedEditsAreSeparate) {
  TParametros p;
  p.LoadJsonArr(JsonParaTexto(p.SchemaPadrao()));
  p.LoadParams(JsonParaTexto(MontarPropriedades(p.ArvoreAgrupada())));
  // SetValueByProperty changes the flat list alone; the tree still says "N" until UpdateJsonValue
  // is called.
  p.SetValueByProperty("usa_tef", "S");
  EXPECT_EQ(p.GetValueByProperty("usa_tef"), "S");
  auto grouped = [&](const std::string& key) {
    for (const auto& e : MontarPropriedades(ParseJson(p.GetJsonArr())))
      if (e["name"] == key) return PegarJsonTexto(e, "value");
    return std::string("<none>");
  };
  EXPECT_EQ(grouped("usa_tef"), "N");
  p.UpdateJsonValue("usa_tef", "S");
  EXPECT_EQ(grouped("usa_tef"), "S");
  p.UpdateJsonValue("desconto_venda", "N");  // second top-level group
  EXPECT_EQ(grouped("desconto_venda"), "N");
}

TEST(Parametros, LoadingBadTreesRaisesAndBlankEmpties) {
  TParametros p;
  // A valid tree, even an empty one, is loaded first so that the blank text has something to
  // clear.
  p.LoadJsonArr("[]");
  EXPECT_NO_THROW(p.LoadJsonArr("   "));
  EXPECT_EQ(p.GetJsonArr(), "");
  try {
    p.LoadJsonArr("{nao json");
    // Reached only if nothing was thrown; FAIL returns from the test and is not itself caught
    // below.
    FAIL();
  } catch (const EParametros& e) {
    EXPECT_STREQ(e.what(), "JSON inválido");
  }
  try {
    // Well-formed JSON with an object at its root gets a different message from text that does not
    // parse.
    p.LoadJsonArr(R"({"a":1})");
    FAIL();
  } catch (const EParametros& e) {
    EXPECT_STREQ(e.what(), "JSON raiz não é array");
  }
  // Unlike LoadJsonArr, LoadParams does not throw on bad text; the list is simply empty.
  p.LoadParams("not json");
  EXPECT_EQ(p.Count(), 0);
}

TEST(Parametros, MergeAddsMissingGroupsAndKeepsStoredValues) {
  TParametros p;
  Json stored = TreeWithout("TEF");
  const Json before = stored;
  // The merge edits `stored` in place and returns true when it added something.
  EXPECT_TRUE(p.AtualizarJsonParametros(p.SchemaPadrao(), stored, ""));
  const auto titles = Titles(stored[0]["components"]);
  // A missing group is appended after the existing ones, not put back at its place in the schema.
  EXPECT_EQ(titles.back(), "TEF");
  EXPECT_EQ(stored[0]["title"], "Configuracoes");  // matched without accents, not added again
  // Had the unaccented title not matched, the whole first group would have been added again and
  // the count would be 3.
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["components"].back()["components"].size(), 5u);
  const Json flat = MontarPropriedades(stored);
  for (const auto& e : flat)
    if (e["name"] == "controlar_caixa") EXPECT_EQ(e["value"], "S");

  // With nothing missing, the merge returns false and leaves the tree equal to the schema.
  Json complete = p.SchemaPadrao();
  EXPECT_FALSE(p.AtualizarJsonParametros(p.SchemaPadrao(), complete, ""));
  EXPECT_EQ(complete, p.SchemaPadrao());
}

class ParametrosDb : public test::ServicosDb {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the insert below needs the database it prepares.
    ServicosDb::SetUp();
    // The company that the rows from InsertRow belong to.
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  }
  // Stores a tree for company 1 and device 9. It starts with sincronizacao 0 and computed values
  // '[]', so a later write by the code under test shows in either column.
  void InsertRow(int id, const Json& tree) {
    auto q = CriarQuery(&DM().conexaoEscrita, nullptr, "");
    q->SetSQL(
        "insert into sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, sip_dispositivo_sistema_integrado_idpk, "
        "sip_dispositivo_idpk, sip_dados, dados_calculados, sincronizacao) values (:id, 1, 5, 9, :dados, '[]', 0)");
    q->ParamByName("id").SetValue(id);
    // Bound as a parameter, so quotes inside the settings need no escaping.
    q->ParamByName("dados").SetValue(JsonParaTexto(tree));
    q->ExecSQL();
  }
};

TEST_F(ParametrosDb, MergeAndStoreMarksTheRowOnlyWhenSomethingWasAdded) {
  TParametros p;
  InsertRow(-1, TreeWithout("TEF"));
  // The tree is loaded from the row before the check, which works on the loaded tree and stores to
  // the row whose id it is given.
  p.LoadJsonArr(Scalar("select sip_dados from sistema_integrado_parametro where sip_idpk = -1"));
  p.VerificarAtualizarParametros("-1");
  EXPECT_EQ(Scalar("select sincronizacao from sistema_integrado_parametro where sip_idpk = -1"), "1");
  // No LoadParams call was made here: VerificarAtualizarParametros fills the flat list too.
  EXPECT_EQ(p.GetValueByProperty("usa_tef"), "N");
  EXPECT_EQ(p.GetValueByProperty("controlar_caixa"), "S");
  const Json stored = ParseJson(Scalar("select sip_dados from sistema_integrado_parametro where sip_idpk = -1"));
  EXPECT_EQ(Titles(stored[0]["components"]).back(), "TEF");

  Exec("update sistema_integrado_parametro set sincronizacao = 0");
  p.LoadJsonArr(Scalar("select sip_dados from sistema_integrado_parametro where sip_idpk = -1"));
  // The row holds what the load would write: nothing runs on the writing connection.
  int escritos = 0;
  // Counts every event reported on the writing connection. The lambda refers to the local counter,
  // so it is removed right after the call and must not outlive this test.
  DM().conexaoEscrita.StatementObserver = [&](db::Connection::StatementEvent, const std::string&) { ++escritos; };
  p.VerificarAtualizarParametros("-1");
  DM().conexaoEscrita.StatementObserver = nullptr;
  EXPECT_EQ(escritos, 0);
  EXPECT_EQ(Scalar("select sincronizacao from sistema_integrado_parametro where sip_idpk = -1"), "0");
  // The values are readable even when nothing had to be written.
  EXPECT_EQ(p.GetValueByProperty("controlar_caixa"), "S");

  // A row whose computed values differ from its settings is written again.
  Exec("update sistema_integrado_parametro set dados_calculados = '[]'");
  p.LoadJsonArr(Scalar("select sip_dados from sistema_integrado_parametro where sip_idpk = -1"));
  p.VerificarAtualizarParametros("-1");
  EXPECT_NE(Scalar("select dados_calculados from sistema_integrado_parametro where sip_idpk = -1"), "[]");
  EXPECT_EQ(p.GetValueByProperty("controlar_caixa"), "S");
}

TEST_F(ParametrosDb, AcquirerEntriesAreStoredWithTheRow) {
  // This device is 9 in company 1 and 4 in company 2, which has no settings row.
  const std::string loginAnterior = ArquivoLoginCache();
  // The login file maps each company to this device's id there. The previous path is put back at
  // the end because the setting is shared by the whole program.
  const std::string login = test::NewTempDir("login") + "/login.json";
  SalvarArquivoTexto(login, R"({"usuario_empresa":[{"use_empresa_idpk":1,"dispositivo":{"dis_idpk":9}},)"
                            R"({"use_empresa_idpk":2,"dispositivo":{"dis_idpk":4}}]})");
  DefinirArquivoLoginCache(login);
  // Clears the company data before setting the id, so nothing from an earlier company remains.
  const auto abrirEmpresa = [](const char* id) {
    Empresa().AlterarDadosEmpresa([id](TDadosEmpresa& d) {
      d = TDadosEmpresa{};
      d.Idpk = id;
    });
  };
  abrirEmpresa("1");
  TParametros p;
  InsertRow(-2, p.SchemaPadrao());
  p.LoadJsonArr(JsonParaTexto(p.SchemaPadrao()));
  p.CriarPropriedadeAdquirente("stone", "31", "9");
  // The same name twice is allowed: both entries are kept, and a lookup by name gives the first,
  // "31".
  p.CriarPropriedadeAdquirente("stone", "32", "9");
  EXPECT_EQ(Scalar("select sincronizacao from sistema_integrado_parametro where sip_idpk = -2"), "1");
  EXPECT_EQ(p.GetValueByProperty("stone"), "31");
  ASSERT_TRUE(p.PegarAdquirentes().is_array());
  EXPECT_EQ(p.PegarAdquirentes().size(), 2u);

  Exec("update sistema_integrado_parametro set sincronizacao = 0");
  p.ExcluirPropriedadeAdquirente("cielo");  // no such entry: nothing stored
  EXPECT_EQ(Scalar("select sincronizacao from sistema_integrado_parametro where sip_idpk = -2"), "0");
  // With entries 31 and 32 under one name, 32 is removed and 31 still answers.
  p.ExcluirPropriedadeAdquirente("stone");  // the last one goes
  EXPECT_EQ(p.GetValueByProperty("stone"), "31");
  EXPECT_EQ(p.PegarAdquirentes().size(), 1u);
  EXPECT_EQ(Scalar("select sincronizacao from sistema_integrado_parametro where sip_idpk = -2"), "1");

  // Another company opened: its own row is meant, and the first company's stays as it was.
  Exec("update sistema_integrado_parametro set sincronizacao = 0");
  const std::string antes = Scalar("select sip_dados from sistema_integrado_parametro where sip_idpk = -2");
  abrirEmpresa("2");
  // The entry is still in memory, but company 2 with device 4 has no row, so nothing may reach row
  // -2.
  p.ExcluirPropriedadeAdquirente("stone");
  EXPECT_EQ(Scalar("select sincronizacao from sistema_integrado_parametro where sip_idpk = -2"), "0");
  EXPECT_EQ(Scalar("select sip_dados from sistema_integrado_parametro where sip_idpk = -2"), antes);
  // Leaves no company open for the tests that follow, as the company data is shared too.
  abrirEmpresa("");
  DefinirArquivoLoginCache(loginAnterior);
}
