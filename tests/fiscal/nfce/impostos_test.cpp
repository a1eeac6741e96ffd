// Item taxes from the fiscal rules, on one product of the sample shop given a rule of the test's
// own (rule 90) per case: the sub-rule chosen by score, ICMS with reduction, margin, price list and
// deferral, the CFOP made in-state, PIS/COFINS, IS, IBS/CBS, the additional information and IBPT.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/classe_empresa.h"
#include "loja_nfce_fixture.h"

namespace kv::nfce::test {
namespace {

using Impostos = LojaNfce;

// Turns a column prefix into its rule table. "rib" has no line of its own and comes out through
// the last return, as would a mistyped prefix, so a new table needs its own test before that
// return.
const char* Tabela(const std::string& p) {
  if (p == "ric") return "regra_fiscal_icms";
  if (p == "rpi") return "regra_fiscal_pis";
  if (p == "rco") return "regra_fiscal_cofins";
  if (p == "rin") return "regra_fiscal_informacoes";
  if (p == "rfi") return "regra_fiscal_is";
  return "regra_fiscal_ibscbs";
}

// A sub-rule of rule 90: prefix, id, "tipo,motivo,destino,tipo_cliente", extra columns and values.
std::string Sub(const std::string& p, int id, const std::string& selecao, std::string cols = "", std::string vals = "") {
  // The classification columns the tables require.
  if (p == "rib" && cols.find("rib_cclasstrib") == std::string::npos) {
    // The column and its value both go to the front of their lists, so the two stay in step:
    // "rib_cst" with "'410'" becomes "rib_cclasstrib, rib_cst" with "'000001', '410'". A case that
    // names the column itself skips this, since an insert may not list a column twice.
    cols = "rib_cclasstrib" + (cols.empty() ? "" : ", " + cols);
    vals = "'000001'" + (vals.empty() ? "" : ", " + vals);
  }
  // The four numbers of selecao fill tipo, motivo, destino and tipo_cliente in that order, and the
  // client profile is always written as 0; a test that needs another profile updates the row
  // afterwards. Text values must arrive already quoted, because the lists are pasted into the SQL
  // as they are.
  return "insert into " + std::string(Tabela(p)) + " (" + p + "_idpk, " + p + "_empresa_idpk, " + p +
         "_regra_fiscal_idpk, " + p + "_tipo, " + p + "_motivo, " + p + "_destino, " + p + "_tipo_cliente, " + p +
         "_perfil_cliente" + (cols.empty() ? "" : ", " + cols) + ") values (" + std::to_string(id) + ", 1, 90, " +
         selecao + ", 0" + (vals.empty() ? "" : ", " + vals) + ")";
}

// One sale of one line and the columns expected from it. The product in linha is overwritten by
// the test, so a case sets only quantity, price and discount. Expected values are text and may
// hold the marks @DIF and @IBPTN, which the test replaces before comparing.
struct Caso {
  const char* nome;
  std::vector<std::string> subregras;
  LinhaVenda linha;
  std::vector<std::pair<const char*, const char*>> esperado;  // column of item 1 (or "nof_..." of the header)
  std::string produto = "";                                   // extra product columns
};

// Accepts the text only when strtod consumes all of it, so "5.4" is a number while "A1B2C3" and
// "UN" are not. The empty test is needed because strtod leaves its end pointer on the terminator
// of an empty string, which would otherwise pass as 0.
bool Numero(const std::string& s, double& v) {
  char* fim = nullptr;
  v = std::strtod(s.c_str(), &fim);
  return !s.empty() && fim && *fim == 0;
}

// The text for a sale of 100.00 at 18 % with 33.3333 % deferred: the ICMS is 18.00, and 33.3333 %
// of it is 5.999994, shown as 6,00. Changing the price or the rates of the two deferral cases
// means changing these amounts too.
const std::string kDiferimento =
    "Diferimento de ICMS parcial no valor de R$6,00 (33,3333% x R$18,00) conforme III, art. I Apendice II, secao I, "
    "item XXVI K do RICMS";

// The company's regime (emp_crt_idpk), reloaded as the company load does; back to the sample's
// Simples Nacional at the end of the test.
class RegimeDaEmpresa {
 public:
  explicit RegimeDaEmpresa(int crt) { Crt(crt); }
  // Runs on every way out of the scope, including an ASSERT that returns early, so the next test
  // does not inherit the regime. It writes a fixed 1 and does not restore a remembered value.
  ~RegimeDaEmpresa() { Crt(1); }
  // Updating the table is not enough: the company held in memory is loaded again so that the note
  // is computed under the new regime.
  static void Crt(int crt) {
    LojaNfce::Exec("update empresa set emp_crt_idpk = " + std::to_string(crt) + " where emp_idpk = 1");
    kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  }
};

TEST_F(Impostos, RulesToItemTaxes) {
  Exec("update or insert into regra_fiscal (ref_idpk, ref_empresa_idpk, ref_descricao) values (90, 1, 'Teste') matching (ref_idpk)");
  // The ICMS computation proper is that of a normal-regime company; the regime's own choice is tested below.
  RegimeDaEmpresa normal(3);
  // Plain 18 % on modality 3, shared by the cases that look at something other than the ICMS rule,
  // such as PIS, IBPT and the Simples credit.
  const std::string icms18 = Sub("ric", 9001, "2,1,1,1", "ric_cfop_codigo, ric_cst, ric_icms_modalidade, ric_icms_percentual",
                                 "5102, '00', 3, 18");
  // How the less obvious values come about. PIS: 100 less 18 of ICMS is 82, and 1.65 % of it is
  // 1.353, stored 1.35. Effective rate: 5 % reduced by half is 2.5 %, so 10 % deferral on 100
  // takes 0.25 from the 0.90 that the 0.9 % gives, leaving 0.65. CBS: 0.9 % of 200 is 1.80, less
  // 0.18 deferred is 1.62, which the header adds to the note total. Simples credit: 4 x 25 less 20
  // is 80, and 1.25 % of it is 1.
  const std::vector<Caso> casos = {
      {"scores: (2,1,1,1)=6 beats (2,1,0,0)=4; (1,1,1,1) is no candidate",
       {Sub("ric", 9001, "2,1,0,0", "ric_cfop_codigo", "5102"), Sub("ric", 9002, "1,1,1,1", "ric_cfop_codigo", "5103"),
        Sub("ric", 9003, "2,1,1,1", "ric_cfop_codigo", "5101"), Sub("ric", 9004, "2,1,1,1", "ric_cfop_codigo", "5104")},
       {.unitario = 10},
       {{"nfi_cfop_codigo", "5101"}}},
      {"the only candidate scores 0 and is chosen",
       {Sub("ric", 9001, "2,1,2,2", "ric_cfop_codigo", "5933")}, {.unitario = 10}, {{"nfi_cfop_codigo", "5933"}}},
      {"CFOP of another state stored in-state", {Sub("ric", 9001, "2,1,1,1", "ric_cfop_codigo", "6405")},
       {.unitario = 10}, {{"nfi_cfop_codigo", "5405"}}},
      {"rate 18 on 3 x 10", {icms18}, {.quantidade = 3, .unitario = 10},
       {{"nfi_icms_base", "30"}, {"nfi_icms_valor", "5.4"}, {"nfi_icms_aliquota", "18"}, {"nfi_icms_cst", "00"}}},
      {"reduction 33.33 %: base 20.001 stored 20.00, ICMS 3.60",
       {Sub("ric", 9001, "2,1,1,1", "ric_icms_modalidade, ric_icms_percentual, ric_icms_reducao_bc", "3, 18, 33.33")},
       {.quantidade = 3, .unitario = 10},
       {{"nfi_icms_base", "20"}, {"nfi_icms_valor", "3.6"}, {"nfi_icms_reducao", "33.33"}}},
      {"margin 40 % on modality 0", {Sub("ric", 9001, "2,1,1,1", "ric_icms_modalidade, ric_icms_percentual, ric_icmsst_percentual_mva", "0, 18, 40")},
       {.unitario = 100}, {{"nfi_icms_base", "140"}, {"nfi_icms_valor", "25.2"}}},
      {"rate 0: no base whatever the reduction or margin",
       {Sub("ric", 9001, "2,1,1,1", "ric_icms_modalidade, ric_icms_percentual, ric_icms_reducao_bc, ric_icmsst_percentual_mva", "0, 0, 10, 40")},
       {.unitario = 100}, {{"nfi_icms_base", "0"}, {"nfi_icms_valor", "0"}}},
      {"deferral 33.3333 % of 18.00",
       {Sub("ric", 9001, "2,1,1,1", "ric_icms_modalidade, ric_icms_percentual, ric_icms_diferido_percentual", "3, 18, 33.3333")},
       {.unitario = 100},
       {{"nfi_icms_diferido_valor", "6"}, {"nfi_icms_valor", "12"}, {"nfi_icmsop_diferido_valor", "18"},
        {"nfi_icms_diferido_percentual", "33.3333"},
        {"nfi_informacoes_adicionais_automaticamente", "@DIF"}}},
      {"deferral text then the rule's text",
       {Sub("ric", 9001, "2,1,1,1", "ric_icms_modalidade, ric_icms_percentual, ric_icms_diferido_percentual", "3, 18, 33.3333"),
        Sub("rin", 9005, "2,1,1,1", "rin_informacoes", "'Produto sujeito a regime especial'")},
       {.unitario = 100},
       {{"nfi_informacoes_adicionais_automaticamente", "@DIF / Produto sujeito a regime especial /"}}},
      {"the rule's text alone", {Sub("rin", 9005, "2,1,1,1", "rin_informacoes", "'Linha 1\r\nLinha 2 – fim'")},
       {.unitario = 10}, {{"nfi_informacoes_adicionais_automaticamente", "/ Linha 1 / Linha 2 - fim /"}}},
      {"price list of modality 1",
       {Sub("ric", 9001, "2,1,1,1", "ric_icms_modalidade, ric_icms_percentual, ric_icms_fiscal_tabela_preco_idpk", "1, 10, 9100")},
       {.quantidade = 2, .unitario = 10}, {{"nfi_icms_pauta_valor", "12.5"}, {"nfi_icms_base", "25"}, {"nfi_icms_valor", "2.5"}}},
      {"PIS 1.65 % without the item's ICMS",
       {icms18, Sub("rpi", 9002, "2,1,1,1", "rpi_cst_pis, rpi_pis_percentual, rpi_pis_descontar_icms, rpi_tipo_tributacao", "'01', 1.65, 'S', 0")},
       {.unitario = 100},
       {{"nfi_pis_base", "82"}, {"nfi_pis_valor", "1.35"}, {"nfi_pis_aliquota", "1.65"}, {"nfi_pis_cst", "01"},
        {"nfi_pis_descontar_icms", "S"}}},
      {"COFINS rate 0: base, rate and value 0; PIS per unit",
       {Sub("rco", 9003, "2,1,1,1", "rco_cst_cofins, rco_cofins_percentual, rco_tipo_tributacao", "'06', 0, 0"),
        Sub("rpi", 9002, "2,1,1,1", "rpi_cst_pis, rpi_tipo_tributacao, rpi_pis_valor", "'03', 1, 0.5")},
       {.quantidade = 3, .unitario = 10},
       {{"nfi_cofins_base", "0"}, {"nfi_cofins_valor", "0"}, {"nfi_cofins_cst", "06"}, {"nfi_pis_valor", "1.5"},
        {"nfi_pis_valor_unidade", "0.5"}, {"nfi_pis_base", "0"},
        {"nfi_pis_descontar_icms", "N"}, {"nfi_cofins_descontar_icms", "N"}}},  // a rule with no flag set
      {"IS 10 % on 5 x 2 less 1",
       {Sub("rfi", 9006, "2,1,1,1", "rfi_cst, rfi_cclasstribis, rfi_pis", "'000', '000001', 10")},
       {.quantidade = 2, .unitario = 5, .desconto = 1},
       {{"nfi_isel_vbcis", "9"}, {"nfi_isel_vis", "0.9"}, {"nfi_isel_qtrib", "2"}, {"nfi_isel_utrib", "UN"},
        {"nof_total_imp_istot_vis", "0.9"}, {"nof_total_imp_vnftot", "9.9"}}},
      {"state IBS 0.1 % reduced 60 %",
       {Sub("rib", 9007, "2,1,1,1", "rib_cst, rib_cclasstrib, rib_uf_pibsuf, rib_uf_predaliq", "'000', '000001', 0.1, 60")},
       {.unitario = 100},
       {{"nfi_ibscbs_gibscbs_gibsuf_vibsuf", "0.04"}, {"nfi_ibscbs_gibscbs_vibs", "0.04"}, {"nfi_ibscbs_gibscbs_vbc", "100"}}},
      {"effective rate wins, deferral from the reduced rate still subtracted",
       {Sub("rib", 9007, "2,1,1,1", "rib_uf_pibsuf, rib_uf_predaliq, rib_uf_paliqefet, rib_uf_pdif", "5, 50, 0.9, 10")},
       {.unitario = 100},
       {{"nfi_ibscbs_gibscbs_gibsuf_vdif", "0.25"}, {"nfi_ibscbs_gibscbs_gibsuf_vibsuf", "0.65"}}},
      {"CBS 0.9 % with 10 % deferral on 200",
       {Sub("rib", 9007, "2,1,1,1", "rib_cbs_pcbs, rib_cbs_pdif", "0.9, 10")},
       {.unitario = 200},
       {{"nfi_ibscbs_gibscbs_gcbs_vdif", "0.18"}, {"nfi_ibscbs_gibscbs_gcbs_vcbs", "1.62"},
        {"nof_total_imp_ibscbstot_gcbs_vcbs", "1.62"}, {"nof_total_imp_vnftot", "201.62"}}},
      {"no rates and no values: no base", {Sub("rib", 9007, "2,1,1,1", "rib_cst", "'410'")}, {.unitario = 100},
       {{"nfi_ibscbs_gibscbs_vbc", "0"}, {"nfi_ibscbs_cst", "410"}}},
      {"IBPT of the NCM in the company's state", {icms18}, {.quantidade = 2, .unitario = 10},
       {{"nfi_ibpt_total_nacional", "@IBPTN"}, {"nof_ibpt_chave", "A1B2C3"}, {"nof_ibpt_fonte", "IBPT/empresometro.com.br"}}},
      {"NCM 00000000: no IBPT and the header's key cleared", {icms18}, {.unitario = 10},
       {{"nfi_ibpt_total_nacional", "0"}, {"nfi_ibpt_total_estadual", "0"}, {"nof_ibpt_chave", ""}},
       "pro_ncm = '00000000'"},
      {"Simples credit of the company (1.25 %)", {icms18}, {.quantidade = 4, .unitario = 25, .desconto = 20},
       {{"nfi_simples_credito_aliquota", "1.25"}, {"nfi_simples_credito_valor", "1"}}},
  };
  // The price list that the modality 1 case refers to by id 9100. Its 12.5 per unit replaces the
  // sale price of 10 in the base: 2 x 12.5 = 25, and 10 % of that is 2.5.
  Exec("update or insert into fiscal_tabela_preco (ftp_idpk, ftp_empresa_idpk) values (9100, 1) matching (ftp_idpk)");
  Exec("update or insert into fiscal_tabela_preco_produto (tpp_idpk, tpp_fiscal_tabela_preco_idpk, tpp_produto_idpk, "
       "tpp_valor) values (9100, 9100, 1126, 12.5) matching (tpp_idpk)");
  // Read from the table instead of written into the case, so that new IBPT rates in the sample do
  // not break the test.
  const double ibptN = Num("select ibp_nacionalfederal from ibpt where ibp_ncm = '34022000' and ibp_uf = 'SP'");
  // With a rate of 0 the expected tax would be 0 as well, and the case could not tell a found rate
  // from a missing one.
  ASSERT_GT(ibptN, 0);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // All six tables are emptied, not just those the case fills: a sub-rule left by the case
    // before would compete on score, and the cases use the same ids again.
    for (const char* p : {"ric", "rpi", "rco", "rin", "rfi", "rib"})
      Exec(std::string("delete from ") + Tabela(p) + " where " + p + "_regra_fiscal_idpk = 90");
    for (const auto& s : c.subregras) Exec(s);
    // The NCM is written for every case, otherwise the 00000000 of one case would carry over into
    // the next and remove its IBPT values.
    Produto(1126, "pro_produto_regra_fiscal_idpk = 90, " + (c.produto.empty() ? std::string("pro_ncm = '34022000'") : c.produto));
    LinhaVenda l = c.linha;
    l.produto = 1126;
    // The payment stays at 1 whatever the line adds up to; no expected column concerns the
    // payment.
    const std::string id = modulo().GerarNfce(std::to_string(Venda({l}, {{.valor = 1}})));
    for (const auto& [coluna, esperado] : c.esperado) {
      const std::string col = coluna;
      // The coalesce makes a null read as empty text, which is how the cleared IBPT key is
      // expected. A numeric column left null therefore fails against "0" instead of passing as
      // zero.
      std::string valor = col.rfind("nof_", 0) == 0
                              ? Str("select coalesce(" + col + ", '') from nfce where nof_idpk = " + id)
                              : Str("select coalesce(" + col + ", '') from nfce_item where nfi_item = 1 and nfi_nfce_idpk = " + id);
      std::string e = esperado;
      // Only the four characters of the mark are replaced; what follows, such as the rule's own
      // text, stays behind the deferral sentence.
      if (e.rfind("@DIF", 0) == 0) e = kDiferimento + e.substr(4);
      // The sale is 2 x 10 = 20, so 20 times the percentage is the tax in cents; it is rounded
      // there and divided by 100. A rate of 13.45 would give 269 cents, or 2.69.
      if (e == "@IBPTN") e = std::to_string(std::round(20 * ibptN) / 100);
      double a = 0, b = 0;
      // Numbers are compared by value because the database may return "30.00" for an expected
      // "30". Codes made of digits take this path too, so "06" would also match "6".
      if (Numero(valor, a) && Numero(e, b)) EXPECT_NEAR(a, b, 1e-9) << col << " = " << valor;
      else EXPECT_EQ(valor, e) << col;
    }
  }
  // Gives the product back the sample's rule and NCM for the tests that follow.
  Produto(1126, "pro_produto_regra_fiscal_idpk = 1, pro_ncm = '34022000'");
}

// A rule serves both regimes and carries a CST, a CSOSN and a rate; the code of the company's regime
// decides whether the item has an ICMS base at all (the sample shop's rule 1: CST 00, CSOSN 102, 18 %).
TEST_F(Impostos, TheCompanysRegimeDecidesWhetherTheItemHasABase) {
  Exec("update or insert into regra_fiscal (ref_idpk, ref_empresa_idpk, ref_descricao) values (90, 1, 'Teste') matching (ref_idpk)");
  // Base and value are those of 5 x 10 = 50: 18 % gives 9, and the 50 % reduction gives a base of
  // 25 and a value of 4.5.
  struct Caso {
    int crt;
    const char* cst;
    const char* csosn;
    double base, valor;
  } casos[] = {
      {1, "00", "102", 0, 0},      // ICMSSN102: no base, whatever the rule's CST and rate
      {1, "60", "500", 0, 0},
      {1, "00", "900", 50, 9},     // ICMSSN900 carries the operation's base
      {3, "00", "102", 50, 9},
      {3, "20", "102", 25, 4.5},   // with the rule's 50 % reduction
      {3, "40", "103", 0, 0},      // ICMS40 and ICMS60 have no base
      {3, "60", "500", 0, 0},
      {2, "00", "102", 50, 9},     // over the Simples limit: the regular codes
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.crt) + " " + c.cst + "/" + c.csosn);
    // Lives for one pass of the loop, so the regime is set before the note is generated and
    // returns to 1 before the next row sets its own.
    RegimeDaEmpresa regime(c.crt);
    Exec("delete from regra_fiscal_icms where ric_regra_fiscal_idpk = 90");
    // The reduction goes only into the CST 20 row; the others get 0, so their base is either the
    // full 50 or nothing.
    Exec(Sub("ric", 9001, "2,1,1,1", "ric_cfop_codigo, ric_cst, ric_csosn, ric_icms_modalidade, ric_icms_percentual, ric_icms_reducao_bc",
             "5102, '" + std::string(c.cst) + "', '" + c.csosn + "', 3, 18, " + (std::string(c.cst) == "20" ? "50" : "0")));
    Produto(1126, "pro_produto_regra_fiscal_idpk = 90");
    const std::string id = modulo().GerarNfce(std::to_string(Venda({{.produto = 1126, .quantidade = 5, .unitario = 10}}, {{.valor = 50}})));
    const std::string item = " from nfce_item where nfi_item = 1 and nfi_nfce_idpk = " + id;
    EXPECT_NEAR(Num("select nfi_icms_base" + item), c.base, 1e-9);
    EXPECT_NEAR(Num("select nfi_icms_valor" + item), c.valor, 1e-9);
    // The sale has a single item, so the header's total must equal that item's base, including
    // when it is 0.
    EXPECT_NEAR(Num("select nof_total_imp_icms_base from nfce where nof_idpk = " + id), c.base, 1e-9);
    // Both codes are stored under every regime tested; the regime decides the base, not which code
    // is kept.
    EXPECT_EQ(Str("select nfi_icms_cst || '/' || nfi_simples_csosn" + item), std::string(c.cst) + "/" + c.csosn);
  }
  Produto(1126, "pro_produto_regra_fiscal_idpk = 1");
}

// A sub-rule is a candidate here only with tipo 2 and motivo 1. Among candidates the highest score
// wins, and empty text means that none was found.
TEST_F(Impostos, ChoosingTheSubRule) {
  Exec("update or insert into regra_fiscal (ref_idpk, ref_empresa_idpk, ref_descricao) values (90, 1, 'Teste') matching (ref_idpk)");
  // The table is emptied first because the next line expects rule 90 to have no PIS sub-rule at
  // all.
  Exec("delete from regra_fiscal_pis where rpi_regra_fiscal_idpk = 90");
  EXPECT_EQ(modulo().FiltrarRegraFiscal("rpi_", "90"), "");
  Exec(Sub("rpi", 9101, "1,1,1,1"));
  Exec(Sub("rpi", 9102, "2,2,1,1"));
  EXPECT_EQ(modulo().FiltrarRegraFiscal("rpi_", "90"), "");  // rows, but no candidate
  Exec(Sub("rpi", 9103, "2,1,0,1"));   // 3 + 2
  Exec(Sub("rpi", 9104, "2,1,1,0"));   // 4 + 1: equal, the first stays
  EXPECT_EQ(modulo().FiltrarRegraFiscal("rpi_", "90"), "9103");
  // Breaks the tie of 5 to 5: asked for profile 7, sub-rule 9104 reaches 5.5 and wins. Asked for
  // profile 0 it gains nothing, and 9103 is returned again.
  Exec("update regra_fiscal_pis set rpi_perfil_cliente = 7 where rpi_idpk = 9104");
  EXPECT_EQ(modulo().FiltrarRegraFiscal("rpi_", "90", 7), "9104");  // the profile's half point
  EXPECT_EQ(modulo().FiltrarRegraFiscal("rpi_", "90", 0), "9103");
  EXPECT_EQ(modulo().FiltrarRegraFiscal("rpi_", "1"), "12");        // the sample's rule
  // An unknown prefix raises an error, so it cannot be mistaken for a rule without candidates,
  // which returns empty text.
  EXPECT_THROW(modulo().FiltrarRegraFiscal("xyz_", "1"), EDmFiscal);
}

TEST(FormatInfAdic, OneLineText) {
  EXPECT_EQ(TDmFiscal::FormatInfAdic("  a\r\nb  "), "a / b");
  // Separators with nothing between them become one. The result keeps a space at its end, so the
  // outer trimming seen in the first check does not apply to what this merging leaves.
  EXPECT_EQ(TDmFiscal::FormatInfAdic(" / a /  / b /  /"), "/ a / b / ");
  // The three escaped bytes are the UTF-8 en dash, which becomes a plain hyphen.
  EXPECT_EQ(TDmFiscal::FormatInfAdic("x \xE2\x80\x93 y"), "x - y");
  EXPECT_EQ(TDmFiscal::FormatInfAdic(""), "");
}

}  // namespace
}  // namespace kv::nfce::test
