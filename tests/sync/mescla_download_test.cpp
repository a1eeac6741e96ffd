// The row-merge downloads (payment forms, fiscal rules, numbering, price tables, users, sellers,
// permissions) against the sandbox, into the real database.
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// Tests put the device's rows in with Inserir and the server's with Publicar, or a ready answer
// with AddFault, then run a download through engine and read the tables back with Count and Texto.
class Mesclas : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Child tables come before their parents (regra_fiscal_icms before regra_fiscal,
    // tabela_preco_excecao before tabela_preco) and empresa comes last. Several tests count a
    // whole table, so a row left by another test would change their totals.
    Limpar({"forma_pagamento", "regra_fiscal_ipi", "regra_fiscal_icms", "regra_fiscal_informacoes", "regra_fiscal_pis",
            "regra_fiscal_cofins", "regra_fiscal_is", "regra_fiscal_ibscbs", "regra_fiscal", "sequencia_fiscal",
            "fiscal_tabela_preco_produto", "fiscal_tabela_preco", "tabela_preco_excecao", "tabela_preco",
            "usuario_empresa", "usuario_tipo_permissao", "usuario", "nota_fiscal_regra_preenchimento", "empresa"});
    Inserir("empresa", {{"emp_idpk", 1}});
    // A fatal failure in SetUp makes gtest skip the test body, so no download is judged without a
    // session.
    ASSERT_TRUE(Login());
    // The rows the tests publish belong to company 1, and user 101 is the one whose link must
    // become the default and whose id the permissions request must carry.
    engine->SetEmpresaIdpk("1");
    engine->SetUsuarioIdpk("101");
    // These two downloads are given the user id themselves, besides the engine; the tests of the
    // default link depend on it.
    engine->UsuarioEmpresa().SetUsuarioIdpk("101");
    engine->Vendedor().SetUsuarioIdpk("101");
  }
  // Takes the rows by value because it stamps each one before handing them over; the caller's JSON
  // stays as it was.
  void Publicar(const std::string& tabela, Json rows) {
    for (Json& r : rows) r["_alteracao"] = "01-01-2026 10:00:00";
    sandbox->PutRows(tabela, rows);
  }
  // Gives the first column of the first row. "<nenhum>" tells a missing row apart from one whose
  // value is empty, so a failed comparison shows which of the two happened.
  std::string Texto(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() ? "<nenhum>" : q.Fields(0).AsString();
  }
};

// Record 1 carries only a new description, so classification 1 and status 2 must survive from the
// local row. Record 2 has no local row and must be inserted.
TEST_F(Mesclas, APaymentFormKeepsTheColumnsTheRecordDoesNotCarry) {
  Inserir("forma_pagamento", {{"fop_idpk", 1}, {"fop_descricao", "Dinheiro"}, {"fop_classificacao", 1},
                              {"fop_empresa_idpk", 1}, {"fop_status", 2}});
  Publicar("forma_pagamento", Json::array({{{"fop_idpk", 1}, {"fop_empresa_idpk", 1}, {"fop_descricao", "Dinheiro em espécie"}},
                                           {{"fop_idpk", 2}, {"fop_empresa_idpk", 1}, {"fop_descricao", "PIX"},
                                            {"fop_classificacao", 17}}}));
  EXPECT_TRUE(engine->FormaPgto().Get());
  // In SQL a null operand makes the whole concatenation null, so a column wiped by the merge would
  // fail this comparison as surely as a wrong value.
  EXPECT_EQ(Texto("select fop_descricao || '/' || fop_classificacao || '/' || fop_status from forma_pagamento where fop_idpk = 1"),
            "Dinheiro em espécie/1/2");
  EXPECT_EQ(Count("select count(*) from forma_pagamento where fop_idpk = 2 and fop_classificacao = 17"), 1);
}

// The server's groups replace the local ones: from local ICMS rows 1, 2 and 3 and server rows 2
// and 9, rows 1 and 3 go, 2 is updated and 9 is added.
TEST_F(Mesclas, AFiscalRuleEndsWithExactlyTheTaxGroupsItCameWith) {
  Inserir("regra_fiscal", {{"ref_idpk", 5}, {"ref_empresa_idpk", 1}});
  for (int i : {1, 2, 3})
    Inserir("regra_fiscal_icms", {{"ric_idpk", i}, {"ric_empresa_idpk", 1}, {"ric_regra_fiscal_idpk", 5}});
  // No PIS row is published for rule 5, so this one must disappear: a group that is absent from
  // the answer empties the local group instead of leaving it alone.
  Inserir("regra_fiscal_pis", {{"rpi_idpk", 1}, {"rpi_empresa_idpk", 1}, {"rpi_regra_fiscal_idpk", 5}});
  Publicar("regra_fiscal", Json::array({{{"ref_idpk", 5}, {"ref_empresa_idpk", 1}, {"ref_descricao", "Venda consumidor"}}}));
  // Two ICMS rows (one naming another rule), no PIS rows.
  Publicar("regra_fiscal_icms", Json::array({{{"ric_idpk", 2}, {"ric_empresa_idpk", 1}, {"ric_regra_fiscal_idpk", 5}, {"ric_csosn", "102"}},
                                             {{"ric_idpk", 9}, {"ric_empresa_idpk", 1}, {"ric_regra_fiscal_idpk", 5}}}));

  EXPECT_TRUE(engine->RegraFiscal().get());
  // The inner query sorts the ids before list() joins them, so the expected text does not depend
  // on the order in which the rows were written.
  EXPECT_EQ(Texto("select list(ric_idpk) from (select ric_idpk from regra_fiscal_icms where ric_regra_fiscal_idpk = 5 order by 1)"),
            "2,9");
  EXPECT_EQ(Count("select count(*) from regra_fiscal_pis"), 0);
  // Row 2 existed before without this code, which shows that a surviving row takes the record's
  // columns and is not merely spared from deletion.
  EXPECT_EQ(Texto("select ric_csosn from regra_fiscal_icms where ric_idpk = 2"), "102");
}

// Within one series each number keeps its higher side on its own: local 100 and 5 against 90 and 6
// gives 100 and 6, and one number ahead is enough to bring the description. Another series is
// taken as sent, even when lower: 3 and 1 replace 100 and 5.
TEST_F(Mesclas, FiscalNumberingNeverGoesDown) {
  struct Caso {
    const char* nome;
    int serieLocal, numeroLocal, homologLocal;
    // A braced {1, 90, 5} becomes a JSON array, because its elements are not key and value pairs;
    // that is why the parts are read by index below.
    Json servidor;  // serie, numero, homologacao
    const char* esperado;  // serie/numero/homologacao/descricao
  };
  // A record with neither number ahead is skipped whole: its other columns do not reach the row either.
  const std::vector<Caso> casos = {
      {"servidor atrás", 1, 100, 5, {1, 90, 5}, "1/100/5/local"},
      {"servidor igual", 1, 100, 5, {1, 100, 5}, "1/100/5/local"},
      {"servidor à frente", 1, 100, 5, {1, 120, 7}, "1/120/7/servidor"},
      {"um número de cada lado", 1, 100, 5, {1, 90, 6}, "1/100/6/servidor"},
      {"outra série", 1, 100, 5, {2, 3, 1}, "2/3/1/servidor"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Every case inserts the same key 1, so the row of the case before has to go first.
    Limpar({"sequencia_fiscal"});
    Inserir("sequencia_fiscal", {{"sef_idpk", 1}, {"sef_empresa_idpk", 1}, {"sef_tipo", "NFCe"}, {"sef_serie_nf", c.serieLocal},
                                 {"sef_numero_nf", c.numeroLocal}, {"sef_numero_homologacao_nf", c.homologLocal},
                                 {"sef_descricao", "local"}});
    // Record 2 is complete and of the same company; its type, NFe, is what has to keep it out.
    Publicar("sequencia_fiscal", Json::array({{{"sef_idpk", 1}, {"sef_empresa_idpk", 1}, {"sef_tipo", "NFCe"},
                                               {"sef_descricao", "servidor"},
                                               {"sef_serie_nf", c.servidor[0]}, {"sef_numero_nf", c.servidor[1]},
                                               {"sef_numero_homologacao_nf", c.servidor[2]}},
                                              {{"sef_idpk", 2}, {"sef_empresa_idpk", 1}, {"sef_tipo", "NFe"},
                                               {"sef_serie_nf", 1}, {"sef_numero_nf", 1}, {"sef_numero_homologacao_nf", 1}}}));
    EXPECT_TRUE(engine->SequenciaFiscal().get());
    EXPECT_EQ(Texto("select sef_serie_nf || '/' || sef_numero_nf || '/' || sef_numero_homologacao_nf || '/' || sef_descricao "
                    "from sequencia_fiscal where sef_idpk = 1"),
              c.esperado);
    // Only the NFC-e numbering is asked for.
    EXPECT_EQ(Count("select count(*) from sequencia_fiscal where sef_idpk = 2"), 0);
  }
}

// The price exception is published without tpe_empresa_idpk, yet its stored row must have company
// 1: the download has to fill that column in. The two kinds of price table are fetched by separate
// calls.
TEST_F(Mesclas, PriceChildrenBelongToTheRecordTheyCameIn) {
  Publicar("tabela_preco", Json::array({{{"tap_idpk", 3}, {"tap_empresa_idpk", 1}, {"tap_descricao", "Atacado"}}}));
  Publicar("tabela_preco_excecao", Json::array({{{"tpe_idpk", 30}, {"tpe_tabela_preco_idpk", 3}, {"tpe_produto_idpk", 9},
                                                 {"tpe_preco", 4.5}}}));
  Publicar("fiscal_tabela_preco", Json::array({{{"ftp_idpk", 4}, {"ftp_empresa_idpk", 1}}}));
  Publicar("fiscal_tabela_preco_produto",
           Json::array({{{"tpp_idpk", 40}, {"tpp_fiscal_tabela_preco_idpk", 4}, {"tpp_produto_idpk", 9}, {"tpp_valor", 3.25}}}));
  EXPECT_TRUE(engine->TabelaPreco().Get());
  EXPECT_TRUE(engine->FiscalTabelaPreco().get());
  EXPECT_EQ(Count("select count(*) from tabela_preco_excecao where tpe_empresa_idpk = 1 and tpe_tabela_preco_idpk = 3 "
                  "and tpe_preco = 4.5"), 1);
  EXPECT_EQ(Count("select count(*) from fiscal_tabela_preco_produto where tpp_fiscal_tabela_preco_idpk = 4"), 1);
}

// A merged record whose figure is no number as sent (empty, null, a word) is refused with a log row;
// nothing is stored as 0. A decimal as this program uploads it ("4,50") reads as its value, and no
// value ("" or null) for an optional number is stored as none.
TEST_F(Mesclas, AMergedFigureThatIsNoNumberIsRefusedAndLogged) {
  struct Caso {
    // Goes to SCOPED_TRACE, so that a failure inside the loop names its case.
    const char* nome;
    Json status;
    // Text the log row must contain: the column, " = " and the figure as it was sent. A single
    // blank therefore shows as two spaces after the equals sign.
    const char* motivo;
  } casos[] = {
      {"empty text", "", "fop_status = "},
      {"blank text", " ", "fop_status =  "},
      {"null", nullptr, "fop_status = null"},
      {"a word", "ativo", "fop_status = ativo"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"forma_pagamento"});
    // Emptied for each case, so that back() below cannot be a refusal logged by the case before.
    logados.clear();
    Publicar("forma_pagamento", Json::array({{{"fop_idpk", 2}, {"fop_empresa_idpk", 1}, {"fop_descricao", "PIX"},
                                              {"fop_classificacao", 17}, {"fop_status", c.status}}}));
    engine->FormaPgto().Get();
    EXPECT_EQ(Count("select count(*) from forma_pagamento where fop_idpk = 2"), 0);
    ASSERT_FALSE(logados.empty());
    EXPECT_EQ(logados.back().first, "GetFormaPgto");
    EXPECT_NE(logados.back().second.find(c.motivo), std::string::npos) << logados.back().second;
  }
  Publicar("tabela_preco", Json::array({{{"tap_idpk", 3}, {"tap_empresa_idpk", 1}, {"tap_descricao", "Atacado"}}}));
  // Row 30 has a decimal comma and must be stored as 4.5. Rows 31 and 32 send "" and null for a
  // link that may be empty, unlike fop_status above, where the same two values refuse the record.
  Publicar("tabela_preco_excecao", Json::array({{{"tpe_idpk", 30}, {"tpe_tabela_preco_idpk", 3}, {"tpe_produto_idpk", 9},
                                                 {"tpe_preco", "4,50"}},
                                                {{"tpe_idpk", 31}, {"tpe_tabela_preco_idpk", 3}, {"tpe_produto_idpk", 8},
                                                 {"tpe_produto_pacote_barra_idpk", ""}},
                                                {{"tpe_idpk", 32}, {"tpe_tabela_preco_idpk", 3}, {"tpe_produto_idpk", 7},
                                                 {"tpe_produto_pacote_barra_idpk", nullptr}}}));
  // Drops the last refusal from the loop, since the next check wants no log row at all.
  logados.clear();
  EXPECT_TRUE(engine->TabelaPreco().Get());
  EXPECT_TRUE(logados.empty()) << ::testing::PrintToString(logados);
  EXPECT_EQ(Count("select count(*) from tabela_preco_excecao where tpe_idpk = 30 and tpe_preco = 4.5"), 1);
  EXPECT_EQ(Count("select count(*) from tabela_preco_excecao where tpe_idpk in (31, 32) and tpe_produto_pacote_barra_idpk is null"), 2);
}

// Both links arrive with an empty padrao, so the stored value is worked out on the device: "S" for
// user 101, set in SetUp, and "N" for user 102.
TEST_F(Mesclas, UsersComeWithTheirProfilesAndTheLoggedUsersLinkIsTheDefault) {
  Publicar("usuario_tipo_permissao", Json::array({{{"upp_idpk", 7}, {"upp_empresa_idpk", 1}, {"upp_usuario_tipo_idpk", 2},
                                                   {"upp_venda_venda", 1}}}));
  // The operator's link and a second link of the supervisor arrive with an empty default.
  Publicar("usuario_empresa", Json::array({{{"use_idpk", 201}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", 1},
                                            {"use_usuario_tipo_idpk", 2}, {"use_status", "A"}, {"padrao", ""}},
                                           {{"use_idpk", 203}, {"use_usuario_idpk", 102}, {"use_empresa_idpk", 1},
                                            {"use_usuario_tipo_idpk", 2}, {"use_status", "A"}, {"padrao", ""}}}));

  EXPECT_TRUE(engine->UsuarioEmpresa().get());
  EXPECT_EQ(Count("select count(*) from usuario"), 2);
  // No password may be stored with the downloaded users.
  EXPECT_EQ(Count("select count(*) from usuario where usu_senha is not null"), 0);
  // The profile is already here before the permissions download below has run: it came along with
  // the users.
  EXPECT_EQ(Count("select count(*) from usuario_tipo_permissao where upp_idpk = 7"), 1);
  EXPECT_EQ(Texto("select padrao from usuario_empresa where use_idpk = 201"), "S");
  EXPECT_EQ(Texto("select padrao from usuario_empresa where use_idpk = 203"), "N");

  EXPECT_TRUE(engine->UsuarioTipoPermissao().Get());
  EXPECT_EQ(Count("select count(*) from usuario_tipo_permissao where upp_venda_venda = 1"), 1);
  auto log = sandbox->LogOf("/api/v1/UsuarioTipo/Permissoes");
  // The log was not cleared, so a single entry also shows that the users download above did not
  // call this route.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["params"]["usuario_idpk"], "101");
}

TEST_F(Mesclas, AUserLinkWithoutAProfileIsStillWritten) {
  // The ready answer has neither a profile id nor permissions in its record. The download must
  // still return true and log nothing, as a missing profile is no error.
  sandbox->AddFault({{"path", "/api/v1/Usuario/Usuario"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"sucesso","registros":[
                        {"use_idpk":305,"use_usuario_idpk":105,"use_empresa_idpk":1,"usuario":{"usu_idpk":105,"usu_nome":"Rita"}}]})"}});
  EXPECT_TRUE(engine->UsuarioEmpresa().get());
  EXPECT_EQ(Count("select count(*) from usuario_empresa where use_idpk = 305 and use_usuario_idpk = 105"), 1);
  EXPECT_EQ(Count("select count(*) from usuario_tipo_permissao"), 0);
  EXPECT_TRUE(logados.empty());
}

// One bad record must not cost the others: 301 is stored with its user 103, while 302 is left out
// whole.
TEST_F(Mesclas, AUserRecordWithoutItsUserIsSkippedReportedAndTheRestWritten) {
  sandbox->AddFault({{"path", "/api/v1/Usuario/Vendedor"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"sucesso","registros":[
                        {"use_idpk":301,"use_usuario_idpk":103,"use_empresa_idpk":1,"usuario":{"usu_idpk":103,"usu_nome":"Vera"}},
                        {"use_idpk":302,"use_usuario_idpk":104,"use_empresa_idpk":1,"usuario":{"usu_nome":"Sem chave"}}]})"}});
  EXPECT_FALSE(engine->Vendedor().get());  // not complete: the mark stays and the record is asked again
  EXPECT_EQ(Count("select count(*) from usuario where usu_idpk = 103"), 1);
  EXPECT_EQ(Count("select count(*) from usuario_empresa where use_idpk = 301"), 1);
  // The link names user 104 in use_usuario_idpk, but the nested user has no usu_idpk. Writing the
  // link alone would leave it pointing to a user that was never stored.
  EXPECT_EQ(Count("select count(*) from usuario_empresa where use_idpk = 302"), 0);
  // Exactly one log row, carrying the link's id, so the skipped record can be found and the good
  // one is not reported.
  ASSERT_EQ(logados.size(), 1u);
  EXPECT_EQ(logados[0].first, "Get");
  EXPECT_NE(logados[0].second.find("use_idpk 302"), std::string::npos) << logados[0].second;
}

TEST_F(Mesclas, AnEmptyUserListStillMakesTheDefaultLinkButAnAnswerWithoutOneDoesNot) {
  Inserir("usuario_empresa", {{"use_idpk", 201}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", 1}, {"padrao", "N"}});
  // The order matters, because the row is not reset between passes: the answer without "registros"
  // must leave "N" before the empty list turns it into "S". Swapped, the first check would find
  // the "S" already written.
  for (const auto& [corpo, padrao] : {std::pair{R"({"status":"sucesso"})", "N"}, std::pair{R"({"status":"sucesso","registros":[]})", "S"}}) {
    SCOPED_TRACE(corpo);
    // Removes what the previous pass queued, so that this pass is answered with its own body.
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Usuario/Vendedor"}, {"kind", "status"}, {"status", 200}, {"body", corpo}});
    engine->Vendedor().get();
    EXPECT_EQ(Texto("select padrao from usuario_empresa where use_idpk = 201"), padrao);
  }
}

// The answer is a 200 and holds a complete permission record; only the envelope's "erro" tells
// that it must not be stored. The download has to check that status before it reads the record.
TEST_F(Mesclas, APermissionAnswerThatIsNotASuccessWritesNothing) {
  sandbox->AddFault({{"path", "/api/v1/UsuarioTipo/Permissoes"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","usuario_tipo_permissao":{"upp_idpk":7,"upp_empresa_idpk":1,"upp_usuario_tipo_idpk":2}})"}});
  EXPECT_FALSE(engine->UsuarioTipoPermissao().Get());
  EXPECT_EQ(Count("select count(*) from usuario_tipo_permissao"), 0);
}

}  // namespace
}  // namespace kv::test
