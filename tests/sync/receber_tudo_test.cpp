// A whole receive of a small shop: every master-data download against the sandbox fills its tables,
// and a second receive with nothing changed on the server writes nothing.
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// One second earlier than kDepois. Rows are stamped with this time and the marks are later set to
// kDepois, so at the second receive each stamped row is older than the mark.
constexpr const char* kAntes = "01-01-2026 10:00:00";
// Used twice: parsed with "dd-MM-yyyy HH:mm:ss" to set the marks, then compared as plain text with
// what the requests sent. A new value must keep this exact layout, or the parse yields an invalid
// date and the text no longer matches.
constexpr const char* kDepois = "01-01-2026 10:00:01";

// Server table, rows (in the local column names) and the local tables they fill.
struct Semente {
  const char* tabela;
  // A JSON array of row objects, left mutable because the test stamps "_alteracao" into each row
  // before handing it to the sandbox.
  Json linhas;
};

// One row per table, tied together by id: product 1 uses unit 1, and the stock, photo and price
// rows point back to product 1. Company rows carry company 1, the one SetUp selects. The company,
// its links and the users are not here because the sandbox already has them, and "pais" has no
// rows of its own, though the test expects that table filled. A table added here belongs in
// Tabelas() too, or nothing checks it.
std::vector<Semente> Loja() {
  return {
      {"produto_unidade", Json::array({{{"pru_idpk", 1}, {"pru_descricao", "Unidade"}, {"pru_sigla", "UN"}}})},
      {"produto", Json::array({{{"pro_idpk", 1}, {"pro_empresa_idpk", 1}, {"pro_descricao", "Água mineral 500 ml"},
                                {"pro_tipo", "S"}, {"pro_usa_balanca", 0}, {"pro_produto_unidade_idpk", 1},
                                {"pro_produto_tipo_codigo", "00"}}})},
      {"produto_pacote_barra", Json::array({{{"pcb_idpk", 1}, {"pcb_empresa_idpk", 1}, {"pcb_produto_idpk", 1},
                                             {"pcb_produto_unidade_idpk", 1}, {"pcb_multiplicador", 6}}})},
      {"produto_composicao", Json::array({{{"prc_idpk", 1}, {"prc_empresa_idpk", 1}, {"prc_produto_pai_idpk", 1},
                                           {"prc_produto_filho_idpk", 1}, {"prc_data_insercao", "01/01/2026 09:00:00"}}})},
      {"produto_foto", Json::array({{{"prf_idpk", 1}, {"prf_empresa_idpk", 1}, {"prf_produto_idpk", 1},
                                     {"prf_foto_path", "https://cdn.exemplo/agua.jpg"}}})},
      {"produto_categoria", Json::array({{{"prc_idpk", 1}, {"prc_empresa_idpk", 1}, {"prc_descricao", "Bebidas"}}})},
      {"cidade", Json::array({{{"cid_idpk", 3550308}, {"cid_cidade", "São Paulo"}, {"cid_uf", "SP"}, {"cid_pais_idpk", 1058}}})},
      {"condicao_pagamento", Json::array({{{"cop_idpk", 1}, {"cop_empresa_idpk", 1}}})},
      {"produto_estoque", Json::array({{{"pre_idpk", 1}, {"pre_empresa_idpk", 1}, {"pre_produto_idpk", 1},
                                        {"pre_estoque_inicial", 10}}})},
      {"financeiro_categoria", Json::array({{{"fca_idpk", 1}, {"fca_empresa_idpk", 1}}})},
      {"financeiro_conta", Json::array({{{"fco_idpk", 1}, {"fco_empresa_idpk", 1}, {"fco_tipo", "C"}}})},
      {"financeiro_banco_pos", Json::array({{{"fbp_idpk", 1}, {"fbp_empresa_idpk", 1}}})},
      {"financeiro_banco", Json::array({{{"fba_idpk", 1}}})},
      {"forma_pagamento", Json::array({{{"fop_idpk", 1}, {"fop_empresa_idpk", 1}, {"fop_descricao", "Dinheiro"},
                                        {"fop_classificacao", 1}}})},
      {"ibpt_atualizacao", Json::array({{{"iba_idpk", 1}, {"iba_versao", "1"}}})},
      {"ibpt", Json::array({{{"ibp_ncm", "22021000"}, {"ibp_uf", "SP"}, {"ibp_ibpt_atualizacao_idpk", 1}}})},
      {"produto_ncm", Json::array({{{"prn_ncm", "22021000"}, {"prn_tipo", "N"}, {"prn_descricao", "Águas"}}})},
      {"produto_origem", Json::array({{{"pro_codigo", 0}, {"pro_descricao", "Nacional"}}})},
      {"produto_anp", Json::array({{{"pra_idpk", 1}, {"pra_descricao", "GLP"}}})},
      {"produto_adicional", Json::array({{{"pra_idpk", "G1"}, {"pra_empresa_idpk", 1}, {"pra_nome", "Molhos"},
                                          {"pra_data_insercao", "01/01/2026 09:00:00"}}})},
      {"produto_adicional_item", Json::array({{{"pai_idpk", "I1"}, {"pai_empresa_idpk", 1}, {"pai_produto_idpk", 1},
                                               {"pai_data_insercao", "01/01/2026 09:00:00"}}})},
      {"usuario_tipo_permissao", Json::array({{{"upp_idpk", 1}, {"upp_empresa_idpk", 1}, {"upp_usuario_tipo_idpk", 2}}})},
      {"regra_fiscal", Json::array({{{"ref_idpk", 1}, {"ref_empresa_idpk", 1}}})},
      {"regra_fiscal_icms", Json::array({{{"ric_idpk", 1}, {"ric_empresa_idpk", 1}, {"ric_regra_fiscal_idpk", 1}}})},
      {"nota_fiscal_regra_preenchimento", Json::array({{{"nfr_idpk", 1}, {"nfr_empresa_idpk", 1}}})},
      {"sequencia_fiscal", Json::array({{{"sef_idpk", 1}, {"sef_empresa_idpk", 1}, {"sef_tipo", "NFCe"}, {"sef_serie_nf", 1},
                                         {"sef_numero_nf", 1}, {"sef_numero_homologacao_nf", 1}}})},
      {"fiscal_tabela_preco", Json::array({{{"ftp_idpk", 1}, {"ftp_empresa_idpk", 1}}})},
      {"fiscal_tabela_preco_produto", Json::array({{{"tpp_idpk", 1}, {"tpp_fiscal_tabela_preco_idpk", 1}, {"tpp_produto_idpk", 1}}})},
      {"tabela_preco", Json::array({{{"tap_idpk", 1}, {"tap_empresa_idpk", 1}, {"tap_descricao", "Atacado"}}})},
      {"tabela_preco_excecao", Json::array({{{"tpe_idpk", 1}, {"tpe_tabela_preco_idpk", 1}, {"tpe_produto_idpk", 1}}})},
      {"pessoa", Json::array({{{"pes_idpk", 1}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Exemplo"}}})},
      {"email", Json::array({{{"ema_idpk", 1}, {"ema_empresa_idpk", 1}, {"ema_pessoa_idpk", 1}, {"ema_email", "c@exemplo.com.br"}}})},
      {"endereco", Json::array({{{"end_idpk", 1}, {"end_empresa_idpk", 1}, {"end_pessoa_idpk", 1}, {"end_logradouro", "Rua A"}}})},
      {"telefone", Json::array({{{"tel_idpk", 1}, {"tel_empresa_idpk", 1}, {"tel_pessoa_idpk", 1}, {"tel_telefone", "1133334444"}}})},
      {"cliente", Json::array({{{"cli_idpk", 1}, {"cli_empresa_idpk", 1}, {"cli_pessoa_idpk", 1}}})},
      {"cliente_usuario", Json::array({{{"clu_empresa_idpk", 1}, {"clu_cliente_idpk", 1}, {"clu_usuario_idpk", 101}}})},
      {"sistema_integrado_parametro", Json::array({{{"sip_idpk", 1}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 1},
                                                    {"sip_dados", Json::array()}, {"sip_ultima_alteracao", "01/01/2026 09:00:00"}}})},
      {"personalizacao", Json::array({{{"per_idpk", "P1"}, {"per_empresa_idpk", 1}, {"per_referencia", "KORVESSA_LOCAL_BANNER_VENDA"},
                                       {"per_valor", Json::array()}, {"per_ultima_alteracao", "01/01/2026 09:00:00"}}})},
  };
}

// Local tables a receive writes (the company's own row among them).
const std::vector<std::string>& Tabelas() {
  // Built once and returned by reference, so Tabelas().rbegin() and Tabelas().rend() from two
  // separate calls belong to the same vector; returning a copy would pair iterators of different
  // vectors. Deletes walk it backwards, which takes cliente_usuario before cliente and
  // regra_fiscal_icms before regra_fiscal. "empresa" is not listed: SetUp clears it by name and
  // the test does not count it.
  static const std::vector<std::string> t = {
      "produto", "produto_unidade", "produto_pacote_barra", "produto_composicao", "produto_foto", "produto_categoria",
      "cidade", "pais", "condicao_pagamento", "produto_estoque", "financeiro_categoria", "financeiro_conta",
      "financeiro_banco_pos", "financeiro_banco", "forma_pagamento", "ibpt", "ibpt_atualizacao", "produto_ncm",
      "produto_origem", "produto_anp", "produto_adicional", "produto_adicional_item", "usuario_tipo_permissao",
      "regra_fiscal", "regra_fiscal_icms", "nota_fiscal_regra_preenchimento", "sequencia_fiscal", "fiscal_tabela_preco",
      "fiscal_tabela_preco_produto", "tabela_preco", "tabela_preco_excecao", "usuario", "usuario_empresa", "pessoa",
      "email", "endereco", "telefone", "cliente", "cliente_usuario", "empresa_ramo_atividade", "empresa_slug",
      "sistema_integrado_parametro", "personalizacao"};
  return t;
}

class ReceberTudo : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A reversed copy, so the entries listed later come first in the clearing list.
    std::vector<std::string> limpar(Tabelas().rbegin(), Tabelas().rend());
    // These tables are not counted by the test, so they are named only here. They go in front of
    // the reversed list.
    limpar.insert(limpar.begin(), {"venda", "nfce", "devolucao", "vale_credito", "regra_fiscal_ipi", "regra_fiscal_pis",
                                   "regra_fiscal_cofins", "regra_fiscal_informacoes", "regra_fiscal_is", "regra_fiscal_ibscbs",
                                   "financeiro_conta_ziridov", "financeiro_conta_banco"});
    // Goes last, after the tables whose rows carry a company id.
    limpar.push_back("empresa");
    Limpar(limpar);
    // A failed login is fatal here, and googletest then skips the test body, so the receives never
    // run without a session.
    ASSERT_TRUE(Login());
    // Same company id as the seeded rows.
    engine->SetEmpresaIdpk("1");
    engine->SetUsuarioIdpk("101");
    // These two downloads take the user id through their own setters, besides the one given to the
    // engine. 101 is also the user in the seeded cliente_usuario row.
    engine->UsuarioEmpresa().SetUsuarioIdpk("101");
    engine->Vendedor().SetUsuarioIdpk("101");
  }
  // Every download of a full receive, in the service's order (the company first); true when all
  // reached their end.
  bool Receber() {
    auto& e = *engine;
    // The running result: once false it stays false, whatever the later downloads return.
    bool ok = e.Empresa().get();
    // The call stands to the left of && on purpose. With "ok && call" the first failure would skip
    // all later downloads; this way, if this one returns false, Categoria still runs and the table
    // counts show everything that is missing.
    ok = e.Cidade().get() && ok;
    ok = e.Categoria().Get() && ok;
    ok = e.ProdutoUnidade().get() && ok;
    ok = e.Produto().Get() && ok;
    ok = e.ProdutoPacoteBarra().get() && ok;
    ok = e.CondicaoPgto().Get() && ok;
    ok = e.ProdutoEstoque().get() && ok;
    ok = e.FinanceiroCategoria().Get() && ok;
    ok = e.FinanceiroConta().Get() && ok;
    ok = e.FinanceiroBancoPos().Get() && ok;
    ok = e.FinanceiroBanco().Get() && ok;
    ok = e.FormaPgto().Get() && ok;
    // The state matches the "SP" of the seeded ibpt row.
    ok = e.Ibpt().get("SP") && ok;
    ok = e.ProdutoNcm().Get() && ok;
    ok = e.ProdutoOrigem().get() && ok;
    ok = e.ProdutoAnp().get() && ok;
    // Groups and their items are two separate downloads of the same object, groups first.
    ok = e.ProdutoAdicional().GetGrupoAdicionais() && ok;
    ok = e.ProdutoAdicional().GetItensAdicionais() && ok;
    ok = e.UsuarioTipoPermissao().Get() && ok;
    ok = e.RegraFiscal().get() && ok;
    ok = e.NotaFiscalRegraPreenchimento().Get() && ok;
    ok = e.SequenciaFiscal().get() && ok;
    ok = e.FiscalTabelaPreco().get() && ok;
    ok = e.TabelaPreco().Get() && ok;
    ok = e.UsuarioEmpresa().get() && ok;
    ok = e.Vendedor().get() && ok;
    // No call here is named after pessoa, email, endereco or telefone, yet the test expects rows
    // in them, so a download in this list must write more than its own table.
    ok = e.Cliente().get() && ok;
    ok = e.SistemaIntegrado().GetParametro() && ok;
    ok = e.Personalizacao().Get() && ok;
    return ok;
  }
};

TEST_F(ReceberTudo, AFirstReceiveFillsEveryTableAndASecondWithNoChangeWritesNothing) {
  // The sample shop's own company, users and links are stamped now; bring them before the mark too.
  for (const char* t : {"empresa", "empresa_ramo_atividade", "empresa_slug", "usuario", "usuario_empresa"}) {
    Json rows = sandbox->Rows(t);
    // Overwrites the stamp the row came with; a later one would put it after the mark and the
    // second receive could get it again.
    for (Json& r : rows) r["_alteracao"] = kAntes;
    sandbox->PutRows(t, rows);
  }
  // The loop takes a mutable reference, so the stamp lands in the same rows that are then put in
  // the sandbox.
  for (Semente& s : Loja()) {
    for (Json& r : s.linhas) r["_alteracao"] = kAntes;
    sandbox->PutRows(s.tabela, s.linhas);
  }

  EXPECT_TRUE(Receber());
  // Checked table by table with the name in the message, so one run lists every table left empty.
  for (const auto& t : Tabelas()) EXPECT_GT(Count("select count(*) from " + t), 0) << t;
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(logados.empty()) << logados.front().first << ": " << logados.front().second;

  // Nothing changed since the mark: every answer is empty, so rows removed locally stay removed.
  for (auto* s : engine->Sincronizadores())
    s->SetultimaSincronizacao(QDateTime::fromString(kDepois, "dd-MM-yyyy HH:mm:ss"));
  // Users have no mark: their download always sends every link.
  const std::vector<std::string> semMarca = {"usuario", "usuario_empresa", "usuario_tipo_permissao", "pais"};
  // Emptying the tables is what makes a write visible: a row written again over an identical one
  // would leave the count at 1 either way, while here it turns 0 into 1. The tables in semMarca
  // keep their rows.
  for (auto it = Tabelas().rbegin(); it != Tabelas().rend(); ++it)
    if (std::find(semMarca.begin(), semMarca.end(), *it) == semMarca.end()) Exec("delete from " + *it);
  // Drops the requests of the first receive, which ran before the marks were set and would fail
  // the check on the log below.
  sandbox->ClearLog();

  // An empty answer still has to count as a download that reached its end.
  EXPECT_TRUE(Receber());
  for (const auto& t : Tabelas())
    if (std::find(semMarca.begin(), semMarca.end(), t) == semMarca.end())
      EXPECT_EQ(Count("select count(*) from " + t), 0) << t;
  // The empty tables alone don't show that the mark was sent, so each logged request is checked as
  // well.
  for (const Json& e : sandbox->Log()) {
    const std::string caminho = e["path"];
    // Exempt by path, not by table: a table in semMarca whose request goes to another path must
    // still send the mark.
    if (caminho == "/api/v1/Usuario/Usuario" || caminho == "/api/v1/Login/Logar") continue;
    // A request without the parameter reads as "", which differs from kDepois, so a forgotten mark
    // fails with its path in the message.
    EXPECT_EQ(e["params"].value("ultima_alteracao", ""), kDepois) << caminho;
  }
}

}  // namespace
}  // namespace kv::test
