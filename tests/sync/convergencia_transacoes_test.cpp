// The counter's documents reach the server exactly once under a link that fails: repeated send and
// receive runs while the sandbox commits and then drops every 3rd request, drops every 5th before
// doing anything, refuses a token now and then and lets tokens expire; then one run without faults.
// Afterwards the server and the device hold the same documents, each once, every local row with its
// server id and nothing waiting, and every link pointing at a row that exists.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// Fills the device with a day of linked documents waiting to go up, sends and receives them six
// times under faults and once without, then compares both sides by key. Dia builds the rows,
// Rodada makes one pass through the engine, and Servidor and Local read the keys each side ended
// with. The compared documents get their key when they are created, so a row can still be matched
// after the server's id replaces its local one. The exact totals in the checks come from the loops
// in Dia, so the two must change together.
std::string Chave(const std::string& prefixo, int n) {
  std::string numero = std::to_string(n);
  // Pads with zeros to 32 characters: prefix "VEN" and 7 give "VEN", 28 zeros and "7". Prefix and
  // number together must not exceed 32, since the subtraction is unsigned and would wrap round to
  // a huge length.
  return prefixo + std::string(32 - prefixo.size() - numero.size(), '0') + numero;
}

class ConvergenciaTransacoes : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The checks expect exact totals over whole tables, so rows left over in a counted table would
    // make them fail.
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa(
        {"venda", "venda_itens", "item_adicional", "venda_forma_pagamento", "venda_forma_pagamento_parcela", "nfce",
         "nfce_item", "nfce_forma_pagamento", "nfce_forma_pagamento_parcela", "financeiro_movimento_cartao",
         "financeiro_movimento_pix", "financeiro_conta_lancamento", "caixa", "devolucao", "devolucao_item",
         "vale_credito", "financeiro_movimento", "financeiro_movimento_lancamento"}));
  }

  // What the counter made during a day.
  void Dia() {
    for (int c = 1; c <= 3; ++c) {
      // The text key is final from the start; what marks this row as not yet settled is the
      // negative cai_numero, which the later check looks for.
      Inserir("caixa", {{"cai_idpk", Chave("CX", c)}, {"cai_empresa_idpk", 1}, {"cai_numero", -c}, {"sincronizacao", 1},
                        {"cai_operador_idpk", 101}});
      // Ids run from -11 to -32 (c = 2, l = 1 gives -21), clear of the sales' own entries at -1001
      // to -1060. These six entries have no fcl_origem, unlike the sales' entries.
      for (int l = 1; l <= 2; ++l)
        Inserir("financeiro_conta_lancamento",
                {{"fcl_idpk", -(c * 10 + l)}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", Chave("FCL", c * 10 + l)},
                 {"fcl_caixa_idpk", Chave("CX", c)}, {"fcl_valor", 10.0 * l}, {"fcl_descricao", "Suprimento"},
                 {"sincronizacao", 1}});
    }
    // These counters run on across all the sales because the number of child rows varies: sale 4
    // takes items -4 and -5, so sale 5 starts at -6.
    long long item = -1, linha = -1, parcela = -1, nfceItem = -1, nfcePagamento = -1;
    for (int v = 1; v <= 60; ++v) {
      const long long id = -v;
      Json venda = {{"ven_idpk", id}, {"ven_empresa_idpk", 1}, {"ven_idempotente", Chave("VEN", v)},
                    {"ven_status", "Finalizada"}, {"ven_valor_total", 30.0}, {"sincronizacao", 1},
                    {"ven_caixa_idpk", Chave("CX", 1 + v % 3)}, {"ven_ultima_alteracao", "2026-01-10 10:00:00"}};
      if (v == 59 || v == 60) {  // split from the order of sale 1
        // Sales 59 and 60 hold the local id of sale 1 as text. Once sale 1 gets its server id this
        // link has to follow it, which the ven_origem check at the end verifies.
        venda["ven_origem"] = 1;
        venda["ven_origem_id"] = "-1";
      }
      Inserir("venda", venda);
      // Kept for every sale, kit or not, because the component and the additional item below refer
      // to this line by its id. Sales divisible by 4 get a second line, so 15 of the 60 have two.
      const long long kit = item--;
      Inserir("venda_itens", {{"vei_idpk", kit}, {"vei_venda_idpk", id}, {"vei_produto_tipo", v % 4 == 0 ? "K" : "P"},
                              {"vei_quantidade", 1.0}, {"situacao", "A"}});
      if (v % 4 == 0)
        Inserir("venda_itens", {{"vei_idpk", item--}, {"vei_venda_idpk", id}, {"vei_item_pai_idpk", kit},
                                {"vei_produto_tipo", "P"}, {"vei_quantidade", 1.0}, {"situacao", "A"}});
      if (v % 5 == 0)
        Inserir("item_adicional", {{"ita_idpk", Chave("ITA", v)}, {"ita_empresa_idpk", 1}, {"ita_venda_idpk", id},
                                   {"ita_venda_itens_idpk", kit}, {"ita_produto_adicional_idpk", "1"}, {"situacao", "A"}});
      // Payment: card and PIX paid in advance, or store credit in two instalments.
      const int tipo = v % 3;
      // The remainder splits the 60 sales into three groups of 20: sale 3 pays by card, sale 1 by
      // PIX and sale 2 by store credit. The line id is kept because the instalments point at it.
      const long long l = linha--;
      Json pagamento = {{"vfp_idpk", l}, {"vfp_venda_idpk", id}, {"vfp_empresa_idpk", 1},
                        {"vfp_forma_pagamento_valor", 30.0}, {"situacao", "A"}};
      if (tipo == 0) {
        pagamento["vfp_classificacao"] = 3;
        // The payment points at the card row by its local id, -v, so the link must be rewritten
        // when that row receives its server id. The PIX branch works the same way.
        pagamento["vfp_antecipado_cartao_idpk"] = -v;
        Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -v}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                                {"fmc_idempotente", Chave("FMC", v)}, {"fmc_descricao", "Cartão " + std::to_string(v)}});
      } else if (tipo == 1) {
        pagamento["vfp_classificacao"] = 17;
        pagamento["vfp_antecipado_pix_idpk"] = -v;
        Inserir("financeiro_movimento_pix", {{"fmp_idpk", -v}, {"fmp_empresa_idpk", 1}, {"fmp_origem", 5},
                                             {"fmp_idempotente", Chave("FMP", v)}, {"fmp_descricao", "Pix " + std::to_string(v)}});
      } else {
        pagamento["vfp_classificacao"] = 5;
      }
      Inserir("venda_forma_pagamento", pagamento);
      // Two instalments of 15 add up to the payment's 30. Across the 20 store-credit sales this
      // makes 40 rows.
      if (tipo == 2)
        for (int p = 0; p < 2; ++p)
          Inserir("venda_forma_pagamento_parcela",
                  {{"vpp_idpk", parcela--}, {"vpp_venda_forma_pagamento_idpk", l}, {"vpp_valor", 15.0}, {"situacao", "A"}});
      // One entry for each sale, linked through fcl_origem_id, which holds the sale's local id as
      // text. Sale 7 gives entry -1007 pointing at "-7".
      Inserir("financeiro_conta_lancamento",
              {{"fcl_idpk", -(1000 + v)}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", Chave("FCLV", v)},
               {"fcl_caixa_idpk", Chave("CX", 1 + v % 3)}, {"fcl_origem", 1}, {"fcl_origem_id", std::to_string(id)},
               {"fcl_valor", 30.0}, {"fcl_descricao", "Venda - Cliente"}, {"sincronizacao", 1}});
      // Even sales only, which gives 30 NFC-e. The NFC-e reuses the sale's number as its id, but
      // the two are in different tables, so -2 here and -2 in venda are separate rows.
      if (v % 2 == 0) {
        const long long nfce = -v;
        Inserir("nfce", {{"nof_idpk", nfce}, {"nof_empresa_idpk", 1}, {"nof_origem", 1}, {"nof_origem_id", std::to_string(id)},
                         {"nof_serie", 1}, {"nof_numero", 1000 + v}, {"nof_status", 3}, {"nof_total_nota", 30.0},
                         {"sincronizacao", 1}, {"recebimento", "N"}, {"nof_idempotente", Chave("NOF", v)}});
        Inserir("nfce_item", {{"nfi_idpk", nfceItem--}, {"nfi_nfce_idpk", nfce}, {"nfi_item", 1}, {"nfi_quantidade", 1.0}});
        Json np = {{"nfp_idpk", nfcePagamento--}, {"nfp_nfce_idpk", nfce}, {"nfp_classificacao", tipo == 0 ? 3 : 1},
                   {"nfp_forma_pagamento_valor", 30.0}, {"nfp_forma_pagamento_valor_recebido", 30.0}};
        // Sales that are both even and paid by card, such as 6, have two rows pointing at the same
        // card row: the sale's payment and this one. Both links must follow when the card's id
        // changes; there are ten such sales.
        if (tipo == 0) np["nfp_antecipado_cartao_idpk"] = -v;
        Inserir("nfce_forma_pagamento", np);
      }
    }
    for (int d = 1; d <= 2; ++d) {
      // The returns belong to sales 1 and 2, again by local id. Their own keys are text and final,
      // so only sincronizacao shows whether they are settled.
      Inserir("devolucao", {{"dev_idpk", Chave("DEV", d)}, {"dev_empresa_idpk", 1}, {"dev_venda_idpk", -d},
                            {"sincronizacao", 1}, {"metodo_sincronizacao", 1}, {"gerar_nfe_devolucao", "N"},
                            {"dev_valor_total", 10.0}});
      Inserir("devolucao_item", {{"dei_idpk", Chave("DEI", d)}, {"dei_devolucao_idpk", Chave("DEV", d)},
                                 {"dei_qtde_devolvida", 1.0}});
    }
    for (int v = 1; v <= 3; ++v)
      Inserir("vale_credito", {{"vac_idpk", Chave("VAC", v)}, {"vac_empresa_idpk", 1}, {"vac_valor", 10.0 * v},
                               {"sincronizacao", 1}, {"metodo_sincronizacao", 1}});
    // Receipts of receivables held by the server.
    Json contas = Json::array();
    for (int r = 1; r <= 3; ++r)
      contas.push_back({{"fmo_idpk", 500 + r}, {"fmo_empresa_idpk", 1}, {"fmo_status", "VENCIDA"}, {"fmo_valor", 50.0},
                        {"fmo_ultima_alteracao", "10/01/2026 10:00:00"}});
    sandbox->PutRows("financeiro_movimento", contas);
    // The receipts point at receivables 501 to 503, which already have server ids, so only the
    // receipt's own negative id has to be replaced.
    for (int r = 1; r <= 3; ++r)
      Inserir("financeiro_movimento_lancamento",
              {{"fml_idpk", -r}, {"fml_empresa_idpk", 1}, {"fml_idempotente", Chave("FML", r)},
               {"fml_financeiro_movimento_idpk", 500 + r}, {"fml_valor", 25.0}, {"sincronizacao", 1}});
  }

  // One run: everything waiting goes up, then what changed comes down.
  void Rodada() {
    auto& e = *engine;
    // Parents go up before the rows that refer to them: the caixa rows before their entries, and
    // the sales before the returns. Results are ignored here, so a step that reports failure does
    // not keep the later ones from being tried.
    e.Caixa().PostPut("");
    e.FinanceiroContaLancamento().PostPut("", "");
    e.ValeCredito().Post("");
    e.Pdv().Post("", "");
    // A second pass over the entries, now that the sales have been sent: 60 of them refer to a
    // sale that still had its local id during the first pass.
    e.FinanceiroContaLancamento().PostPut("", "");
    e.FinanceiroCartao().Get();
    e.FinanceiroCartao().Post("");
    e.FinanceiroPix().GetPixInstantaneo("");
    e.FinanceiroPix().PostPixRecebido("");
    e.FinanceiroMovimentoLancamento().Post("");
    e.Devolucao().Post("");
    // The receives of sales and the other documents come after the sends, so they meet rows that
    // may already have been stored by the server while the device never got the answer.
    e.Venda().Get("", "");
    e.Nfce().Get("", "");
    e.Caixa().Get();
    e.FinanceiroContaLancamento().Get();
    e.ValeCredito().Get("", false);
    e.Devolucao().Get("", "", false);
    e.ContaReceber().Get(false);
  }

  std::multiset<std::string> Servidor(const std::string& tabela, const std::string& coluna) {
    std::multiset<std::string> s;
    for (const Json& r : sandbox->Rows(tabela))
      if (r.contains(coluna) && r[coluna].is_string()) s.insert(r[coluna].get<std::string>());
    return s;
  }
  std::multiset<std::string> Local(const std::string& sql) {
    std::multiset<std::string> s;
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    for (; !q.Eof(); q.Next()) s.insert(q.Fields(0).AsString());
    return s;
  }
};

TEST_F(ConvergenciaTransacoes, RepeatedRunsUnderFaultsLeaveEveryDocumentOnceOnBothSides) {
  Dia();
  // With "times" at -1 these faults stay in force through all six runs, until ClearFaults. A drop
  // stores the document and loses the answer, so a resend must not create it twice; a hang does
  // nothing, so the resend must create it.
  sandbox->AddFault({{"path", "*"}, {"kind", "drop"}, {"every", 3}, {"times", -1}});
  sandbox->AddFault({{"path", "*"}, {"kind", "hang"}, {"delay_ms", 20}, {"every", 5}, {"times", -1}});
  // A refused token on the resources (a login refused would sign the operator out for good).
  for (const char* caminho : {"/api/v1/PDV/Venda", "/api/v1/Venda/Venda", "/api/v1/Caixa/Inserir",
                              "/api/v1/FinanceiroContaLancamento/Inserir", "/api/v1/Cartao/Inserir",
                              "/api/v1/ValeCredito/Inserir", "/api/v1/Nfce/Consultar"})
    sandbox->AddFault({{"path", caminho}, {"kind", "401"}, {"every", 4}, {"times", -1}});
  for (int run = 0; run < 6; ++run) {
    // Runs 1, 3 and 5 start with expired tokens and the others do not, so both starts are mixed
    // with the other faults.
    if (run % 2 == 1) sandbox->ExpireTokens();
    Rodada();
  }
  sandbox->ClearFaults();
  logados.clear();  // under faults, failures are logged and retried; the clean run logs none
  Rodada();
  EXPECT_GT(senhaUsuario.size(), 0u) << "the operator was signed out";

  // One kind of document to compare: where its key is held on the server, how to read the same
  // keys locally, which local rows still count as waiting, and how many Dia made.
  struct Familia {
    const char* tabela;
    const char* chave;
    const char* local;  // keys of the local rows
    const char* pendentes;  // local rows not settled
    size_t quantidade;
  };
  // The totals follow from Dia: 66 entries are 3 x 2 plus one for each of the 60 sales, 30 NFC-e
  // come from the even sales, and card and PIX have 20 each. Card and PIX rows are judged by their
  // id alone; returns and vouchers by sincronizacao alone, since their keys never change.
  const Familia familias[] = {
      {"venda", "ven_idempotente", "select ven_idempotente from venda",
       "select count(*) from venda where ven_idpk < 0 or sincronizacao <> 0", 60},
      {"nfce", "nof_idempotente", "select nof_idempotente from nfce",
       "select count(*) from nfce where nof_idpk < 0 or sincronizacao <> 0", 30},
      {"caixa", "cai_idpk", "select cai_idpk from caixa", "select count(*) from caixa where cai_numero < 0 or sincronizacao <> 0", 3},
      {"financeiro_conta_lancamento", "fcl_idempotente", "select fcl_idempotente from financeiro_conta_lancamento",
       "select count(*) from financeiro_conta_lancamento where fcl_idpk < 0 or sincronizacao <> 0", 66},
      {"financeiro_movimento_cartao", "fmc_idempotente", "select fmc_idempotente from financeiro_movimento_cartao",
       "select count(*) from financeiro_movimento_cartao where fmc_idpk < 0", 20},
      {"financeiro_movimento_pix", "fmp_idempotente", "select fmp_idempotente from financeiro_movimento_pix",
       "select count(*) from financeiro_movimento_pix where fmp_idpk < 0", 20},
      {"devolucao", "dev_idpk", "select dev_idpk from devolucao", "select count(*) from devolucao where sincronizacao <> 0", 2},
      {"vale_credito", "vac_idpk", "select vac_idpk from vale_credito", "select count(*) from vale_credito where sincronizacao <> 0", 3},
      {"financeiro_movimento_lancamento", "fml_idempotente", "select fml_idempotente from financeiro_movimento_lancamento",
       "select count(*) from financeiro_movimento_lancamento where fml_idpk < 0 or sincronizacao <> 0", 3},
  };
  for (const Familia& f : familias) {
    const auto servidor = Servidor(f.tabela, f.chave);
    // The total catches lost documents, the set comparison catches a key stored twice, and the
    // equality with the local keys catches a document held on one side only. A loss and a
    // duplicate that cancel out in the total are still caught by the set.
    EXPECT_EQ(servidor.size(), f.quantidade) << f.tabela;
    EXPECT_EQ(std::set<std::string>(servidor.begin(), servidor.end()).size(), servidor.size()) << f.tabela << ": duplicates";
    EXPECT_EQ(Local(f.local), servidor) << f.tabela;
    EXPECT_EQ(Count(f.pendentes), 0) << f.tabela;
  }
  // The sandbox's advance-payment statuses are words: each one is stored empty with its own note, by design.
  for (const auto& [tag, m] : logados)
    if (m.rfind("Status de antecipação não numérico", 0) != 0) ADD_FAILURE() << "log " << tag << ": " << m.substr(0, 200);
  {
    // The same condition as the pending count for sales, but it returns the rows themselves so
    // that a failure shows which ones are stuck and with what error. The coalesce calls matter
    // because joining text with a null would make the whole line null.
    const auto v = Local("select ven_idpk || ':' || ven_idempotente || ':' || sincronizacao || ':' || "
                         "coalesce(ven_origem_id, '') || ':' || coalesce(erro_sincronizacao, '') from venda where ven_idpk < 0 or sincronizacao <> 0");
    EXPECT_TRUE(v.empty()) << ::testing::PrintToString(v);
    // nof_origem_id is text while ven_idpk is a number, hence the cast. An NFC-e still pointing at
    // "-2" after sale 2 has its server id would be listed here.
    const auto n = Local("select nof_idpk || ':' || nof_origem_id || ':' || sincronizacao || ':' || coalesce(erro_sincronizacao, '') "
                         "from nfce where not exists (select 1 from venda where cast(ven_idpk as varchar(20)) = nof_origem_id)");
    EXPECT_TRUE(n.empty()) << ::testing::PrintToString(n);
  }
  // Child rows: the same on both sides.
  EXPECT_EQ(Count("select count(*) from venda_itens"), static_cast<long long>(sandbox->Rows("venda_itens").size()));
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento"),
            static_cast<long long>(sandbox->Rows("venda_forma_pagamento").size()));
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento_parcela"),
            static_cast<long long>(sandbox->Rows("venda_forma_pagamento_parcela").size()));
  EXPECT_EQ(Count("select count(*) from nfce_item"), static_cast<long long>(sandbox->Rows("nfce_item").size()));
  // 60 main lines plus 15 kit components. The comparison with the server alone would also pass if
  // both sides had lost the same rows.
  EXPECT_EQ(Count("select count(*) from venda_itens"), 75);
  // Every link lands on a row that exists.
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where coalesce(vfp_antecipado_cartao_idpk, 0) <> 0 and not exists "
                  "(select 1 from financeiro_movimento_cartao where fmc_idpk = vfp_antecipado_cartao_idpk)"), 0);
  // A zero or null link means the payment was not made by PIX, so those rows are passed over; the
  // card checks work the same way.
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento where coalesce(vfp_antecipado_pix_idpk, 0) <> 0 and not exists "
                  "(select 1 from financeiro_movimento_pix where fmp_idpk = vfp_antecipado_pix_idpk)"), 0);
  EXPECT_EQ(Count("select count(*) from nfce_forma_pagamento where coalesce(nfp_antecipado_cartao_idpk, 0) <> 0 and not exists "
                  "(select 1 from financeiro_movimento_cartao where fmc_idpk = nfp_antecipado_cartao_idpk)"), 0);
  // The condition on fcl_origem leaves out the six entries that belong to no sale.
  EXPECT_EQ(Count("select count(*) from financeiro_conta_lancamento where fcl_origem = 1 and not exists "
                  "(select 1 from venda where cast(ven_idpk as varchar(20)) = fcl_origem_id)"), 0);
  EXPECT_EQ(Count("select count(*) from nfce where nof_origem = 1 and not exists "
                  "(select 1 from venda where cast(ven_idpk as varchar(20)) = nof_origem_id)"), 0);
  // The inner table needs its alias: without the venda. prefix, ven_origem_id would be read from
  // the inner row and the link of sales 59 and 60 would not be tested.
  EXPECT_EQ(Count("select count(*) from venda where ven_origem = 1 and not exists "
                  "(select 1 from venda o where cast(o.ven_idpk as varchar(20)) = venda.ven_origem_id)"), 0);
  EXPECT_EQ(Count("select count(*) from venda_itens where not exists (select 1 from venda where ven_idpk = vei_venda_idpk)"), 0);
}

}  // namespace
}  // namespace kv::test
