// A failure in the middle of each multi-statement write of the transaction synchronisers leaves the
// local rows as they were: the failure is raised by a trigger on a table the write reaches after it
// has already changed others.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/engine_fixture.h"
#include "sync/sincronizacao_transacoes.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// Fixture shared by the tests below. They seed device rows with Inserir or Nfce and server rows
// with sandbox->PutRows, run one engine operation, then compare the database and logados, a list
// of tag and message pairs. A test that injects a failure must drop its trigger itself, since this
// class has no TearDown.
class FalhasTransacoes : public EngineTest {
 protected:
  // A fatal assertion inside EntrarNaEmpresa only leaves that function, so ASSERT_NO_FATAL_FAILURE
  // is what stops SetUp as well, and gtest then skips the test body. The base SetUp must run first
  // because the engine and the sandbox come from it.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"venda", "venda_itens", "item_adicional", "venda_forma_pagamento",
                                             "venda_forma_pagamento_parcela", "nfce", "nfce_item", "nfce_forma_pagamento",
                                             "nfce_forma_pagamento_parcela", "financeiro_conta_lancamento", "caixa"},
                                            {1}));
    // The sale hooks are reached through a function, not held by the fixture, so they are put back
    // to their default value here and no test depends on what was set before it.
    sync::GanchosVendaSinc() = {};
  }

  // Every row of the tables, as text, in a fixed order.
  std::string Retrato(const std::vector<std::string>& tabelas) {
    // The text is built table by table in the order given, so two snapshots can be compared only
    // when taken with the same list.
    std::string texto;
    for (const std::string& t : tabelas) {
      db::Query q(core::DM().conexaoEscrita);
      q.Open("select * from " + t);
      std::vector<std::string> linhas;
      for (; !q.Eof(); q.Next()) {
        std::string l;
        // A null is written as ∅ so that a column changed from null to an empty string still shows
        // as a difference. A bar closes each field, so the values 5, null and A give "5|∅|A|" and
        // neighbouring values cannot run together.
        for (int i = 0; i < q.FieldCount(); ++i) l += (q.Fields(i).IsNull() ? std::string("∅") : q.Fields(i).AsString()) + "|";
        linhas.push_back(l);
      }
      // The select has no order by, so the database may return the same rows in another order
      // after a write was undone. Sorting the lines removes that difference, while duplicates stay
      // and still count.
      std::sort(linhas.begin(), linhas.end());
      // The table name is written even when the table has no rows, so an empty table gives just
      // its heading and a row that turned up in another table would not compare equal.
      texto += t + ":\n";
      for (const std::string& l : linhas) texto += "  " + l + "\n";
    }
    return texto;
  }
};

// Each case goes through the same steps: clear, prepare, snapshot, install the trigger, execute,
// remove the trigger, compare. The snapshot proves that nothing changed and the log proves that
// the failure really happened; neither is enough alone, because an operation that stopped before
// the trigger's table would also leave the rows untouched.
TEST_F(FalhasTransacoes, AFailureInsideEachMultiStatementWriteChangesNothing) {
  // The cases fill this struct by position, so the order of the fields matters. Only tags has a
  // default, which lets a case leave it out.
  struct Caso {
    const char* nome;
    // Runs before the snapshot and before the trigger exists, so whatever it writes belongs to the
    // state that must survive, and it may itself call the engine without meeting the failure.
    std::function<void()> preparar;
    // Pasted unchanged after "for" in the create trigger statement, so it must be a table followed
    // by a moment and an event, such as "venda_itens before update".
    const char* gatilho;  // table and event the failure is raised on
    std::function<void()> executar;
    // Only these tables are compared. A table that the operation may rightly change in a separate
    // write has to stay out of the list.
    std::vector<std::string> tabelas;
    std::vector<std::string> tags = {};  // the tags the failure must be logged under, when the case names them
  };
  const std::vector<Caso> casos = {
      {"formas de pagamento locais de venda recebida",
       [&] {
         // The local copy was changed at 09:00 and the server's at 11:00, so the received sale is
         // the newer one. The server is given no payment line for it, which makes payment 3008 one
         // to delete, and the trigger refuses that delete. The sale's header must then keep its
         // old values too.
         Inserir("venda", {{"ven_idpk", 1008}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KE"}, {"ven_status", "Finalizada"},
                           {"sincronizacao", 0}, {"ven_ultima_alteracao", "2026-01-10 09:00:00"}});
         Inserir("venda_forma_pagamento", {{"vfp_idpk", 3008}, {"vfp_venda_idpk", 1008}, {"vfp_empresa_idpk", 1},
                                           {"vfp_classificacao", 1}, {"vfp_forma_pagamento_valor", 10.0}, {"situacao", "A"}});
         sandbox->PutRows("venda", Json::array({{{"ven_idpk", 1008}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KE"},
                                                 {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"},
                                                 {"ven_ultima_alteracao", "10/01/2026 11:00:00"}}}));
       },
       "venda_forma_pagamento before delete", [&] { engine->Venda().Get("1008", ""); },
       {"venda", "venda_forma_pagamento"}, {"GetVenda/ExluindoFormasPgto", "GetVenda/FormaPagamento", "GetVenda"}},
      {"venda recebida pela chave sobre a cópia local",
       [&] {
         // The device knows this sale as -5 and the server as 1001; the shared key KA is what
         // joins them. The item, the payment and the NFC-e all point at -5, so a half-finished
         // change would show as a sale under its new code with rows still on the old one, or the
         // reverse.
         Inserir("venda", {{"ven_idpk", -5}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KA"}, {"ven_status", "Finalizada"},
                           {"sincronizacao", 0}, {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
         Inserir("venda_itens", {{"vei_idpk", -1}, {"vei_venda_idpk", -5}, {"vei_quantidade", 1.0}, {"situacao", "A"}});
         Inserir("venda_forma_pagamento", {{"vfp_idpk", -2}, {"vfp_venda_idpk", -5}, {"vfp_empresa_idpk", 1},
                                           {"vfp_classificacao", 1}, {"vfp_forma_pagamento_valor", 10.0}, {"situacao", "A"}});
         Nfce(-20, "-5", 321, 10);
         sandbox->PutRows("venda", Json::array({{{"ven_idpk", 1001}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KA"},
                                                 {"ven_numero", 7}, {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"},
                                                 {"ven_ultima_alteracao", "10/01/2026 11:00:00"}}}));
         sandbox->PutRows("venda_itens", Json::array({{{"vei_idpk", 2001}, {"vei_venda_idpk", 1001}, {"vei_quantidade", 1}}}));
         sandbox->PutRows("venda_forma_pagamento",
                          Json::array({{{"vfp_idpk", 3001}, {"vfp_venda_idpk", 1001}, {"vfp_empresa_idpk", 1},
                                        {"vfp_classificacao", 1}, {"vfp_forma_pagamento_valor", 10}}}));
       },
       "venda_forma_pagamento before insert", [&] { engine->Venda().Get("", "KA"); },
       {"venda", "venda_itens", "venda_forma_pagamento", "nfce"}, {"GetVenda/FormaPagamento", "GetVenda"}},
      {"NFC-e entregue à do servidor com o mesmo número",
       [&] {
         // The local NFC-e -33 and the server's 7001 agree in series 1, number 321 and total 50,
         // which are the values passed to GetExisteNfce. The trigger stops the update of the
         // items, so the header, the items and the payments must all still be those of -33.
         Nfce(-33, "-3", 321, 50);
         sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                                {"nof_numero", 321}, {"nof_total_nota", 50}}}));
       },
       // A failed hand-over returns no id: the callers would otherwise take the NFC-e as settled.
       "nfce_item before update", [&] { EXPECT_EQ(engine->Nfce().GetExisteNfce("-33", "1", "321", 50, false), ""); },
       {"nfce", "nfce_item", "nfce_forma_pagamento"}, {"GetExisteNfce1"}},
      {"NFC-e de recebimento aceita",
       [&] { Nfce(-50, "", 77, 30, {{"recebimento", "S"}, {"nof_origem", 0}}); },
       "nfce_forma_pagamento before update", [&] { engine->Pdv().PostNfceRecebimento(""); },
       {"nfce", "nfce_item", "nfce_forma_pagamento"}},
      {"lançamento recusado como já existente",
       [&] {
         // The entry below names this cash register, so the register is inserted first, already
         // marked as synchronised and with nothing of its own to send.
         Inserir("caixa", {{"cai_idpk", "CX1"}, {"cai_empresa_idpk", 1}, {"cai_numero", 5}, {"sincronizacao", 0}});
         Inserir("financeiro_conta_lancamento", {{"fcl_idpk", -1}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L1"},
                                                 {"fcl_caixa_idpk", "CX1"}, {"fcl_valor", 10.0},
                                                 {"fcl_descricao", "Suprimento"}, {"sincronizacao", 1}});
         // The first insert was stored, its answer lost (and the resend's after the re-login too, which ends
         // the send); a copy of the server's row came down since.
         sandbox->AddFault({{"path", "/api/v1/FinanceiroContaLancamento/Inserir"}, {"kind", "drop"}, {"times", 2}});
         // This first send happens while preparing, so the trigger does not touch it. What it logs
         // about the lost answers is discarded by the logados.clear() that comes before the step
         // under test.
         engine->FinanceiroContaLancamento().PostPut("", "");
         // The id is read from the sandbox instead of being written into the test, because the
         // server chose it when it stored the entry. The copy inserted next has that id and the
         // same key L1, so the second send starts with two local rows for one server entry.
         const Json servidor = sandbox->Rows("financeiro_conta_lancamento")[0];
         Inserir("financeiro_conta_lancamento", {{"fcl_idpk", servidor["fcl_idpk"]}, {"fcl_empresa_idpk", 1},
                                                 {"fcl_idempotente", "L1"}, {"fcl_caixa_idpk", "CX1"},
                                                 {"fcl_descricao", "Suprimento"}, {"sincronizacao", 0}});
       },
       "financeiro_conta_lancamento before update", [&] { engine->FinanceiroContaLancamento().PostPut("", ""); },
       {"financeiro_conta_lancamento"}},
      {"venda aceita cujas referências não seguem o novo código",
       [&] {
         // The sale is pending (sincronizacao 1) under the local code -6, and its item refers to
         // that code. Once the server accepts the sale both must move to the new code together;
         // with the item's update refused, the sale has to stay at -6 and pending, so that sale
         // and item still match.
         Inserir("venda", {{"ven_idpk", -6}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KB"}, {"ven_status", "Finalizada"},
                           {"sincronizacao", 1}, {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
         Inserir("venda_itens", {{"vei_idpk", -7}, {"vei_venda_idpk", -6}, {"vei_quantidade", 1.0}, {"situacao", "A"}});
       },
       "venda_itens before update", [&] { engine->Pdv().Post("", ""); }, {"venda", "venda_itens"},
       {"AtualizaDadosVenda2", "AtualizaDadosVenda"}},
      // The sale is accepted before its NFC-e (the sale's rows are not part of this write).
      {"NFC-e aceita cujas referências não seguem o novo código",
       [&] {
         // A pending sale with an NFC-e attached, so one Post goes through both acceptances. The
         // failure is placed on the payments of the NFC-e, and nfce_item is in the compared list
         // to show that the items did not move to a new code without them.
         Inserir("venda", {{"ven_idpk", -9}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KC"}, {"ven_status", "Finalizada"},
                           {"sincronizacao", 1}, {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
         Inserir("venda_itens", {{"vei_idpk", -10}, {"vei_venda_idpk", -9}, {"vei_quantidade", 1.0}, {"situacao", "A"}});
         Nfce(-41, "-9", 323, 10);
       },
       "nfce_forma_pagamento before update", [&] { engine->Pdv().Post("", ""); },
       {"nfce_item", "nfce_forma_pagamento"},
       {"AtualizaDadosVenda6", "AtualizaDadosVenda7"}},
      {"cabeçalho de NFC-e recebida",
       [&] {
         // Nothing is inserted locally, so the snapshot should hold only the two table headings.
         // Equality afterwards means that the refused header left no items behind without their
         // NFC-e.
         sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7005}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                                {"nof_numero", 325}, {"nof_total_nota", 50},
                                                {"nof_ultima_alteracao", "10/01/2026 11:00:00"}}}));
       },
       "nfce before insert", [&] { engine->Nfce().Get("7005", ""); }, {"nfce", "nfce_item"}, {"GetNfce/Nfce", "GetNfce"}},
      {"itens locais de venda recebida",
       [&] {
         // The local item is 2006 and the server's is 2007, so taking the server's copy means
         // removing one and storing the other. The trigger refuses the removal; the sale must then
         // keep its 09:00 version, item 2006 and payment 3006, with no trace of 2007.
         Inserir("venda", {{"ven_idpk", 1006}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KD"}, {"ven_status", "Finalizada"},
                           {"sincronizacao", 0}, {"ven_ultima_alteracao", "2026-01-10 09:00:00"}});
         Inserir("venda_itens", {{"vei_idpk", 2006}, {"vei_venda_idpk", 1006}, {"vei_quantidade", 1.0}, {"situacao", "A"}});
         Inserir("venda_forma_pagamento", {{"vfp_idpk", 3006}, {"vfp_venda_idpk", 1006}, {"vfp_empresa_idpk", 1},
                                           {"vfp_classificacao", 1}, {"vfp_forma_pagamento_valor", 10.0}, {"situacao", "A"}});
         sandbox->PutRows("venda", Json::array({{{"ven_idpk", 1006}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KD"},
                                                 {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"},
                                                 {"ven_ultima_alteracao", "10/01/2026 11:00:00"}}}));
         sandbox->PutRows("venda_itens", Json::array({{{"vei_idpk", 2007}, {"vei_venda_idpk", 1006}, {"vei_quantidade", 1}}}));
       },
       "venda_itens before delete", [&] { engine->Venda().Get("1006", ""); },
       {"venda", "venda_itens", "venda_forma_pagamento"}, {"GetVenda/VendaItens", "GetVenda"}},
      {"NFC-e local cujo número o servidor já deu a uma NFC-e recebida",
       [&] {
         // Unlike the case of -33, the server's NFC-e 7002 is already on the device, so -34 is a
         // second local row for number 322. The failure is therefore set on deleting items instead
         // of updating them, and both NFC-e must remain whole.
         Nfce(-34, "-4", 322, 50);
         Nfce(7002, "", 322, 50, {{"nof_idempotente", "NF322S"}, {"sincronizacao", 0}});
         sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7002}, {"nof_empresa_idpk", 1}, {"nof_serie", 1},
                                                {"nof_numero", 322}, {"nof_total_nota", 50}}}));
       },
       "nfce_item before delete", [&] { EXPECT_EQ(engine->Nfce().GetExisteNfce("-34", "1", "322", 50, false), ""); },
       {"nfce", "nfce_item", "nfce_forma_pagamento"}, {"GetExisteNfce2"}},
  };
  // Gives each case its own trigger and exception name, from kv_teste_falha_1 to
  // kv_teste_falha_10, so a name is not used twice within the test.
  int n = 0;
  for (const Caso& c : casos) {
    // The cases share the same assertion lines, so without the trace a failure would not tell
    // which case it came from.
    SCOPED_TRACE(c.nome);
    // Clearing at the start, not at the end, keeps a case independent of what the one before it
    // left, even when that one failed.
    Limpar({"venda", "venda_itens", "venda_forma_pagamento", "nfce", "nfce_item", "nfce_forma_pagamento",
            "financeiro_conta_lancamento", "caixa"});
    c.preparar();
    // Must come after preparar, whose rows belong to the expected state, and before executar.
    const std::string antes = Retrato(c.tabelas);
    const std::string nome = "kv_teste_falha_" + std::to_string(++n);
    // The trigger refers to the exception by name, so the exception is created first and dropped
    // last.
    Exec("create exception " + nome + " 'falha injetada'");
    // For the first case this gives "create trigger kv_teste_falha_1 for venda_forma_pagamento
    // before delete as begin exception kv_teste_falha_1; end". It has no condition, so the first
    // row that meets the event raises the failure.
    Exec("create trigger " + nome + " for " + c.gatilho + " as begin exception " + nome + "; end");
    // Statements the engine kept from earlier cases were prepared without the trigger.
    engine->ConexaoSinc().ClearStatements();
    // Drops the messages logged while preparing, so the checks below see only those of the step
    // under test.
    logados.clear();
    // An EXPECT inside the lambda records its failure and carries on, so the two drops below still
    // run.
    c.executar();
    // The trigger must be gone before the next case: one left on a table would also refuse the
    // rows that Limpar or preparar of that case needs to remove or write.
    Exec("drop trigger " + nome);
    Exec("drop exception " + nome);
    EXPECT_EQ(Retrato(c.tabelas), antes);
    // The failure was met and logged, not skipped.
    bool injetada = false;
    // Searches for the text as a part of the message, since the engine may put its own words
    // around the database's error.
    for (const auto& [tag, mensagem] : logados) injetada |= mensagem.find("falha injetada") != std::string::npos;
    EXPECT_TRUE(injetada) << ::testing::PrintToString(logados);
    // Each named tag, in that order (a stage's own tag before the one of the step around it).
    size_t proximo = 0;
    // Walks the log once and moves forward only when the next expected tag appears, so other tags
    // may stand in between. With "GetVenda/FormaPagamento" then "GetVenda" expected, that order
    // takes proximo from 0 to 2, while the reverse order stops at 1. The size test comes first so
    // that tags is not read past its end.
    for (const auto& [tag, mensagem] : logados)
      if (proximo < c.tags.size() && tag == c.tags[proximo]) ++proximo;
    // A case without tags passes here with 0 equal to 0 and rests on the check for the injected
    // text alone.
    EXPECT_EQ(proximo, c.tags.size()) << ::testing::PrintToString(c.tags) << ::testing::PrintToString(logados);
  }
}

// In each download a record that cannot be written costs only itself: the good record after it is
// stored, the failure is logged under the download's tag and the download does not count as complete.
TEST_F(FalhasTransacoes, ARecordThatCannotBeWrittenCostsOnlyItselfInEachDownload) {
  // These ids are text, so the conditions below put them in quotes. In each pair the first is the
  // record made to fail and the second the one that must be stored.
  const std::string v1 = "VA000000000000000000000000000001", v2 = "VB000000000000000000000000000002";
  const std::string d1 = "D1000000000000000000000000000001", d2 = "D2000000000000000000000000000002";
  // Shared by two cases, one receiving the entries along with their account and one receiving them
  // on their own. Both entries belong to movement 501, so only their ids tell the refused one
  // (7001) from the good one (7002).
  const Json lancamentos = Json::array({{{"fml_idpk", 7001}, {"fml_empresa_idpk", 1}, {"fml_financeiro_movimento_idpk", 501},
                                         {"fml_idempotente", "E1"}, {"fml_valor", -5.0}, {"fml_financeiro_lancar", 1}, {"fml_tipo", "Quitação"},
                                         {"sincronizacao", 0}, {"fml_ultima_alteracao", "10/01/2026 10:00:00"}},
                                        {{"fml_idpk", 7002}, {"fml_empresa_idpk", 1}, {"fml_financeiro_movimento_idpk", 501},
                                         {"fml_idempotente", "E2"}, {"fml_valor", -6.0}, {"fml_financeiro_lancar", 1}, {"fml_tipo", "Quitação"},
                                         {"sincronizacao", 0}, {"fml_ultima_alteracao", "10/01/2026 10:00:00"}}});
  struct Caso {
    const char* nome;
    // Holds two parts split by a colon, table first. It is a std::string because some cases build
    // it from v1 or d1, and a plain pointer into such a temporary would not outlive the
    // expression.
    std::string gatilho;  // table and the condition the failure is raised on
    std::function<void()> preparar;
    std::function<bool()> baixar;
    // Like mau, this is the tail of a "select count(*) from" statement, so it may carry any
    // condition, even a check on another table.
    std::string bom;      // counts 1 afterwards
    std::string mau;      // counts 0 afterwards
    std::string tag;
  };
  const std::vector<Caso> casos = {
      {"caixas", "caixa:new.cai_idpk = 'CX1'",
       [&] {
         // The record to be refused stands before the good one, here and in the other cases. If
         // the download gave up at the first failure, the good record would be missing and the
         // case would fail.
         sandbox->PutRows("caixa", Json::array({{{"cai_idpk", "CX1"}, {"cai_empresa_idpk", 1}, {"cai_numero", 7}, {"cai_operador_idpk", 101},
                                                 {"cai_status", 1}, {"cai_data", "10/01/2026"},
                                                 {"cai_data_abertura", "10/01/2026 08:00:00"}},
                                                {{"cai_idpk", "CX2"}, {"cai_empresa_idpk", 1}, {"cai_numero", 8}, {"cai_operador_idpk", 102},
                                                 {"cai_status", 1}, {"cai_data", "10/01/2026"},
                                                 {"cai_data_abertura", "10/01/2026 08:00:00"}}}));
       },
       [&] { return engine->Caixa().Get(); }, "caixa where cai_idpk = 'CX2'", "caixa where cai_idpk = 'CX1'", "GetCaixas"},
      {"vales", "vale_credito:new.vac_idpk = '" + v1 + "'",
       [&] {
         sandbox->PutRows("vale_credito", Json::array({{{"vac_idpk", v1}, {"vac_empresa_idpk", 1}, {"vac_valor", 10.0}, {"vac_codigo", "000001"},
                                                        {"vac_data_insercao", "10/01/2026 10:00:00"}},
                                                       {{"vac_idpk", v2}, {"vac_empresa_idpk", 1}, {"vac_valor", 20.0}, {"vac_codigo", "000002"},
                                                        {"vac_data_insercao", "10/01/2026 10:00:00"}}}));
       },
       [&] { return engine->ValeCredito().Get("", false); }, "vale_credito where vac_idpk = '" + v2 + "'",
       "vale_credito where vac_idpk = '" + v1 + "'", "GetValeCredito"},
      {"lançamentos de caixa", "financeiro_conta_lancamento:new.fcl_idpk = 3001",
       [&] {
         Inserir("caixa", {{"cai_idpk", "CX1"}, {"cai_empresa_idpk", 1}, {"cai_numero", 5}, {"sincronizacao", 0}});
         sandbox->PutRows("financeiro_conta_lancamento",
                          Json::array({{{"fcl_idpk", 3001}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L1"},
                                        {"fcl_caixa_idpk", "CX1"}, {"fcl_descricao", "Suprimento"}},
                                       {{"fcl_idpk", 3002}, {"fcl_empresa_idpk", 1}, {"fcl_idempotente", "L2"},
                                        {"fcl_caixa_idpk", "CX1"}, {"fcl_descricao", "Sangria"}}}));
       },
       [&] { return engine->FinanceiroContaLancamento().Get(); }, "financeiro_conta_lancamento where fcl_idpk = 3002",
       "financeiro_conta_lancamento where fcl_idpk = 3001", "GetFinanceiroContaLancamento"},
      {"contas a receber", "financeiro_movimento_lancamento:new.fml_idpk = 7001",
       [&] {
         // The account itself must be stored although one of its entries is refused, which is why
         // the condition for the good record also asks that movement 501 exists.
         sandbox->PutRows("financeiro_movimento", Json::array({{{"fmo_idpk", 501}, {"fmo_empresa_idpk", 1},
                                                                {"fmo_status", "Aberta"},
                                                                {"fmo_ultima_alteracao", "10/01/2026 10:00:00"}}}));
         sandbox->PutRows("financeiro_movimento_lancamento", lancamentos);
       },
       [&] { return engine->ContaReceber().Get(false); },
       "financeiro_movimento_lancamento where fml_idpk = 7002 and exists (select 1 from financeiro_movimento where "
       "fmo_idpk = 501)",
       "financeiro_movimento_lancamento where fml_idpk = 7001", "GetFinanceiroMovimento"},
      {"lançamentos de contas", "financeiro_movimento_lancamento:new.fml_idpk = 7001",
       [&] { sandbox->PutRows("financeiro_movimento_lancamento", lancamentos); },
       [&] { return engine->FinanceiroMovimentoLancamento().Get(); }, "financeiro_movimento_lancamento where fml_idpk = 7002",
       "financeiro_movimento_lancamento where fml_idpk = 7001", "GetFinanceiroMovimentoLancamento"},
      {"devoluções", "devolucao:new.dev_idpk = '" + d1 + "'",
       [&] {
         sandbox->PutRows("devolucao", Json::array({{{"dev_idpk", d1}, {"dev_empresa_idpk", 1}, {"dev_valor_total", 5.0},
                                                     {"dev_data_insercao", "10/01/2026 10:00:00"}, {"dev_data_devolucao", "10/01/2026"}},
                                                    {{"dev_idpk", d2}, {"dev_empresa_idpk", 1}, {"dev_valor_total", 6.0},
                                                     {"dev_data_insercao", "10/01/2026 10:00:00"}, {"dev_data_devolucao", "10/01/2026"}}}));
       },
       [&] { return engine->Devolucao().Get("", "", false); }, "devolucao where dev_idpk = '" + d2 + "'",
       "devolucao where dev_idpk = '" + d1 + "'", "GetDevolucao"},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpar({"caixa", "vale_credito", "financeiro_conta_lancamento", "financeiro_movimento_lancamento",
            "financeiro_movimento", "devolucao_item", "devolucao"});
    c.preparar();
    // Splits at the first colon: "caixa:new.cai_idpk = 'CX1'" gives the table "caixa" and, below,
    // the condition "new.cai_idpk = 'CX1'". A condition may contain a colon of its own, but a
    // table name may not.
    const std::string tabela = c.gatilho.substr(0, c.gatilho.find(':'));
    const std::string nome = "kv_teste_baixa_" + std::to_string(++n);
    Exec("create exception " + nome + " 'falha injetada'");
    // The trigger covers insert and update, so the record is refused whichever way the download
    // writes it. The condition limits the failure to that one record; without it the good one
    // would be refused too.
    Exec("create trigger " + nome + " for " + tabela + " before insert or update as begin if (" +
         c.gatilho.substr(c.gatilho.find(':') + 1) + ") then exception " + nome + "; end");
    engine->ConexaoSinc().ClearStatements();
    logados.clear();
    // The result is kept and judged only after the trigger and the exception are gone.
    const bool completo = c.baixar();
    Exec("drop trigger " + nome);
    Exec("drop exception " + nome);
    EXPECT_FALSE(completo);
    // Exactly 1 also rules out a good record stored twice.
    EXPECT_EQ(Count("select count(*) from " + c.bom), 1) << ::testing::PrintToString(logados);
    EXPECT_EQ(Count("select count(*) from " + c.mau), 0);
    bool logada = false;
    // Tag and text must meet in the same log entry; the right tag on one message and the injected
    // text on another would not do.
    for (const auto& [tag, mensagem] : logados) logada |= tag == c.tag && mensagem.find("falha injetada") != std::string::npos;
    EXPECT_TRUE(logada) << ::testing::PrintToString(logados);
  }
}

// A received page with a sale without a usable id and one whose change date does not read: both are
// logged and skipped, the others written, and the receive does not count as complete (the caller
// keeps its watermark). The unreadable one goes to the page's tag, yet costs only itself: the page
// dropped for it would keep its good sales off the device on every receive.
TEST_F(FalhasTransacoes, SalesWithoutIdOrWithAnUnreadableDateAreSkippedAndLogged) {
  // Only the first sale is usable: the second has "x" as its id, and the third a day and an hour
  // that do not exist. The good one comes first here, so the test relies on the messages below to
  // show that both of the others were reached.
  sandbox->PutRows("venda", Json::array({
                                {{"ven_idpk", 1001}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "K1"},
                                 {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"}, {"ven_ultima_alteracao", "10/01/2026 11:00:00"}},
                                {{"ven_idpk", "x"}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "K2"},
                                 {"ven_status", "Finalizada"}, {"ven_ultima_alteracao", "10/01/2026 11:00:00"}},
                                {{"ven_idpk", 1003}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "K3"},
                                 {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"}, {"ven_ultima_alteracao", "31/02/2026 25:00:00"}},
                            }));
  // The result names the sale that was stored and neither of the skipped ones.
  EXPECT_EQ(engine->Venda().Get("", ""), "1001");
  // The outcome is kept by the synchroniser between calls and concerns the latest Get, so it has
  // to be read before another one runs.
  EXPECT_FALSE(engine->Venda().UltimoGetCompleto());
  EXPECT_EQ(Count("select count(*) from venda"), 1);
  // A received sale is stored with sincronizacao 0, unlike the pending sales above that carry 1,
  // so it is not left waiting to be sent back.
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 1001 and sincronizacao = 0"), 1);
  std::string mensagens;
  // The two expected texts may come from different entries, so the messages are joined and
  // searched as one; the line break keeps a match from spanning two of them.
  for (const auto& [tag, mensagem] : logados) mensagens += mensagem + "\n";
  EXPECT_NE(mensagens.find("Venda recebida sem código: x"), std::string::npos) << mensagens;
  EXPECT_NE(mensagens.find("Data de última alteração ilegível na venda 1003"), std::string::npos) << mensagens;
  bool pagina = false;
  for (const auto& [tag, mensagem] : logados) pagina |= tag == "GetVenda/VendaCompleta" && mensagem.find("1003") != std::string::npos;
  EXPECT_TRUE(pagina) << ::testing::PrintToString(logados);
}

// The same for NFC-e: one whose change date does not read while a local copy exists costs only
// itself, logged under the page's tag.
TEST_F(FalhasTransacoes, AnNfceWithAnUnreadableDateCostsOnlyItself) {
  // The local total is 10 and the server's copy says 12, so the total shows which version is in
  // the table afterwards.
  Nfce(7011, "", 331, 10, {{"sincronizacao", 0}, {"nof_ultima_alteracao", "2026-01-10 09:00:00"}});
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7010}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 330},
                                         {"nof_total_nota", 10}, {"nof_idempotente", "NF330"},
                                         {"nof_ultima_alteracao", "10/01/2026 11:00:00"}},
                                        {{"nof_idpk", 7011}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 331},
                                         {"nof_total_nota", 12}, {"nof_idempotente", "NF331"},
                                         {"nof_ultima_alteracao", "31/02/2026 25:00:00"}}}));
  EXPECT_FALSE(engine->Nfce().Get("", ""));
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 7010"), 1);
  // Finding the row with total 10 shows that the local copy was neither overwritten with 12 nor
  // removed.
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 7011 and nof_total_nota = 10"), 1);
  bool pagina = false;
  for (const auto& [tag, mensagem] : logados) pagina |= tag == "GetNfce/NfceCompleta" && mensagem.find("7011") != std::string::npos;
  EXPECT_TRUE(pagina) << ::testing::PrintToString(logados);
}

// An NFC-e the engine refuses (a key longer than its column) is logged like every other refused
// record, naming it, and the rest of its page is stored.
TEST_F(FalhasTransacoes, AnNfceTheEngineRefusesIsLoggedAsARecordNotWritten) {
  // No trigger is needed here: the 40-character key of 7021 makes the database refuse the row by
  // itself, while 7020 has a short key and goes through.
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7020}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 340},
                                         {"nof_total_nota", 10}, {"nof_idempotente", "NF340"},
                                         {"nof_ultima_alteracao", "10/01/2026 11:00:00"}},
                                        {{"nof_idpk", 7021}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 341},
                                         {"nof_total_nota", 12}, {"nof_idempotente", std::string(40, 'A')},
                                         {"nof_ultima_alteracao", "10/01/2026 11:00:00"}}}));
  EXPECT_FALSE(engine->Nfce().Get("", ""));
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 7020"), 1);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = 7021"), 0);
  bool registrado = false;
  // Calling rfind with position 0 and comparing with 0 tests for a prefix, so "GetNfce" and tags
  // that extend it both count. The message is checked only up to the colon, leaving the database's
  // own wording free.
  for (const auto& [tag, mensagem] : logados)
    registrado |= tag.rfind("GetNfce", 0) == 0 && mensagem.rfind("Registro não gravado (nof_idpk 7021): ", 0) == 0;
  EXPECT_TRUE(registrado) << ::testing::PrintToString(logados);
}

// A card receipt that cannot be stored is logged under its own tag and costs only itself: the rest
// of its page is stored and the device's receipt of the same charge takes the server's id.
TEST_F(FalhasTransacoes, ACardReceiptThatFailsCostsOnlyItself) {
  // The device's receipt shares company, origin and the description "Cartão B" with the server's
  // 902; the description is what sets it apart from 901.
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -3}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5},
                                          {"fmc_descricao", "Cartão B"}});
  sandbox->PutRows("financeiro_movimento_cartao",
                   Json::array({{{"fmc_idpk", 901}, {"fmc_empresa_idpk", 1}, {"fmc_descricao", "Cartão A"}, {"fmc_origem", 5},
                                 {"fmc_status", "Confirmado"}},
                                {{"fmc_idpk", 902}, {"fmc_empresa_idpk", 1}, {"fmc_descricao", "Cartão B"}, {"fmc_origem", 5},
                                 {"fmc_status", "Confirmado"}}}));
  Exec("create exception kv_teste_cartao 'falha injetada'");
  // The condition names 901 only, so 902 can be written whether it arrives as a new row or through
  // the device's receipt.
  Exec("create trigger kv_teste_cartao for financeiro_movimento_cartao before insert as begin "
       "if (new.fmc_idpk = 901) then exception kv_teste_cartao; end");
  EXPECT_FALSE(engine->FinanceiroCartao().Get());
  Exec("drop trigger kv_teste_cartao");
  Exec("drop exception kv_teste_cartao");
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk = 901"), 0);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk = 902"), 1);
  // Together with the count for 902 this shows that the receipt changed its id: -3 is gone and the
  // charge is there once, not twice.
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk = -3"), 0);
  bool elemento = false;
  for (const auto& [tag, mensagem] : logados)
    elemento |= tag == "FinanceiroMovimentoCartao" && mensagem.find("falha injetada") != std::string::npos;
  EXPECT_TRUE(elemento) << ::testing::PrintToString(logados);
}

// The server's copy of a sale is the whole of its payments: a record without "formas_de_pagamento"
// leaves the sale with none, and with no instalment behind.
TEST_F(FalhasTransacoes, ARecordWithoutPaymentLinesClearsTheLocalOnes) {
  // The rows form a chain: instalment 72 names payment 71, which names sale 1001. The instalment
  // inserted here carries no sale code, so it can be found only through its payment line, before
  // that link is lost.
  Inserir("venda", {{"ven_idpk", 1001}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "K1"}, {"ven_status", "Finalizada"},
                    {"ven_ultima_alteracao", "2026-01-10 09:00:00"}});
  Inserir("venda_forma_pagamento", {{"vfp_idpk", 71}, {"vfp_venda_idpk", 1001}, {"vfp_classificacao", 5}, {"vfp_valor", 20.0}});
  Inserir("venda_forma_pagamento_parcela", {{"vpp_idpk", 72}, {"vpp_venda_forma_pagamento_idpk", 71}, {"vpp_valor", 20.0}});
  sandbox->PutRows("venda", Json::array({{{"ven_idpk", 1001}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "K1"},
                                          {"ven_status", "Finalizada"}, {"ven_data", "10/01/2026"},
                                          {"ven_ultima_alteracao", "10/01/2026 11:00:00"}}}));
  EXPECT_EQ(engine->Venda().Get("", ""), "1001");
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 1001"), 1);
  // Both counts are over the whole table, without a condition on the sale, so a payment or an
  // instalment left behind without its parent would be counted as well.
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento"), 0);
  EXPECT_EQ(Count("select count(*) from venda_forma_pagamento_parcela"), 0);
}

}  // namespace
}  // namespace kv::test
