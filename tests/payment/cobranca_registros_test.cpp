// The records a paid charge leaves, writer by writer: the exact columns of each movement, the mark on
// the payment line, the local ids, the upserts of server ids, and a failure leaving nothing behind.
#include <gtest/gtest.h>

#include "payment/cobranca_manual.h"
#include "payment/cobranca_registros.h"
#include "payment/tef_cobranca.h"
#include "sale/sale_fixture.h"

namespace kv::payment {
namespace {

using kv::sale::test::SaleDbTest;

// Shared ground for the tests that need a database: one account, one card machine and three
// payment lines on sale -1. A test builds a charge with Venda, hands it to a writer and compares
// the stored row, joined with '|', against a literal. In SQL a null makes the whole joined text
// null, so columns that may be null are wrapped in coalesce.
class CobrancaRegistrosTest : public SaleDbTest {
 public:
  // The base set-up has to run first, because the inserts below use the database it prepares.
  void SetUp() override {
    SaleDbTest::SetUp();
    // The card movement copies this account's name and type, so 'Banco Central' and 'B' come back
    // in the expected rows. Account 56 is left out here and inserted only by the tests whose
    // server answer names it.
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (55, 1, 'B', "
         "'Banco Central')");
    // Machine id 4 is what the document tests pass as the second reference value; its description
    // ends up in fmc_pos_descricao.
    Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_descricao) values (4, 1, 'Maquininha 1')");
    Pagamento(301, "-1", 3, 100, "CREDITO");
    Pagamento(302, "-1", 17, 50, "PIX");
    Pagamento(303, "-1", 17, 20, "PIX 2");
    // The default acquirer is a process-wide hook. The PIX screen writer falls back to this number
    // when the answer brings no CNPJ; a machine or provider document with a blank CNPJ stores an
    // empty text instead.
    CnpjCredenciadoraPixPadrao() = [] { return QStringLiteral("18236120000158"); };
  }
  void TearDown() override {
    // The hook outlives the fixture, so it is cleared here or later tests in the same program
    // would inherit this number.
    CnpjCredenciadoraPixPadrao() = nullptr;
    SaleDbTest::TearDown();
  }
  // Builds a charge on sale -1 with account 55. An empty linha means the charge belongs to no
  // payment line, so no line may be marked for it. Tests that need a blank account or another
  // origin change the field after the call.
  TCamposCobranca Venda(int classificacao, const char* linha, double valor) {
    TCamposCobranca c;
    c.Origem = kOrigemVenda;
    c.OrigemIdpk = "-1";
    c.FormaPgtoIdpk = "103";
    c.VendaFormaPgtoIdpk = linha;
    c.ValorCobranca = valor;
    c.DescricaoCobranca = "COBRANCA TESTE";
    c.FormaPgtoClassificacao = classificacao;
    c.FinanceiroContaIdpk = "55";
    return c;
  }
  // Reads a line's mark as card link, PIX link, status, type and account. "null|4410|1|1|55" is a
  // line linked to PIX charge 4410 but not yet paid; "null|4410|2|2|55" is the same line once the
  // payment is recorded.
  std::string Linha(int id) {
    return Str("select coalesce(vfp_antecipado_cartao_idpk, 'null') || '|' || coalesce(vfp_antecipado_pix_idpk, 'null') "
               "|| '|' || vfp_antecipado_status || '|' || vfp_tipo || '|' || coalesce(vfp_financeiro_conta_idpk, 'null') "
               "from venda_forma_pagamento where vfp_idpk = " + std::to_string(id)).toStdString();
  }
};

// Parsing throws on malformed text, so a typing error in a literal fails the test instead of
// passing as an empty document.
Json Doc(const std::string& texto) { return Json::parse(texto); }

// The same writer serves both kinds and picks the table from the classification: 3 gives a card
// movement, 7 a PIX one.
TEST_F(CobrancaRegistrosTest, TefCardAndPixWriteTheResponseValuesAndMarkTheLine) {
  // The TEF mark sets the card link only; the line's PIX link is left as it is.
  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = 77 where vfp_idpk = 301");
  TCamposCobranca c = Venda(3, "301", 100);
  c.ParceladoVezes = 3;
  // The values go in as NSU, authorization code, brand, network, reference and acquirer CNPJ, as
  // the expected row shows. The CNPJ is stored as digits only: "01.027.058/0001-91" becomes
  // 01027058000191.
  ProcessaRecebimentoTef(*ctx, c, {"123456", "AUT99", "VISA", "CIELO", "REF68", "01.027.058/0001-91"});
  EXPECT_EQ(c.CobrancaPagaIdpk, "-1");
  EXPECT_EQ(c.TipoCobranca, "cartao");
  // The idempotency key is checked by its length of 32 and not by value. The machine id stays
  // null, since a TEF charge does not come from a registered machine.
  EXPECT_EQ(Str("select fmc_empresa_idpk || '|' || fmc_financeiro_conta_idpk || '|' || fmc_conta_nome || '|' || "
                "fmc_conta_tipo || '|' || fmc_status || '|' || fmc_tipo || '|' || fmc_qtde_parcelas || '|' || fmc_valor "
                "|| '|' || fmc_transacao_valor_liquido || '|' || fmc_transacao_ref || '|' || fmc_transacao_nsu || '|' || "
                "fmc_transacao_rede || '|' || fmc_transacao_bandeira || '|' || fmc_transacao_cnpj_credenciador || '|' "
                "|| fmc_transacao_codigo || '|' || fmc_origem || '|' || fmc_origem_id || '|' || "
                "fmc_forma_pagamento_idpk || '|' || char_length(fmc_idempotente) || '|' || "
                "coalesce(fmc_financeiro_banco_pos_idpk, 'null') from financeiro_movimento_cartao")
                .toStdString(),
            "1|55|Banco Central|B|Recebido|2|3|100.00|100.00|REF68|123456|CIELO|VISA|01027058000191|AUT99|1|-1|103|32|"
            "null");
  EXPECT_EQ(Linha(301), "-1|77|2|2|55");

  // PIX by the terminal for a receivable: origin 5, no line, the network's acquirer when none came.
  TCamposCobranca p = Venda(7, "", 30);
  // Origin 5 with id 880 must reach the movement unchanged, as there is no payment line from which
  // a sale could be read.
  p.Origem = kOrigemContaReceber;
  p.OrigemIdpk = "880";
  // Only the NSU and the network are filled. The NSU then serves as both transaction id and
  // end-to-end id, and the charge's 30 fills the value, the amount received and the net amount.
  ProcessaRecebimentoTef(*ctx, p, {"NSU777", "", "", "bin", "", ""});
  EXPECT_EQ(p.CobrancaPagaIdpk, "-1");
  EXPECT_EQ(p.TipoCobranca, "pix");
  EXPECT_EQ(Str("select fmp_status || '|' || fmp_pix_tipo || '|' || fmp_ziridov_tipo || '|' || fmp_origem || '|' || "
                "fmp_origem_id || '|' || fmp_valor || '|' || fmp_cobranca_valor_recebido || '|' || "
                "fmp_cobranca_valor_liquido || '|' || fmp_pagamento_transacao_id || '|' || fmp_pagamento_endtoend_id "
                "|| '|' || fmp_cnpj_credenciador || '|' || char_length(fmp_idempotente) from financeiro_movimento_pix")
                .toStdString(),
            "Liquidado|I|B|5|880|30.00|30.00|30.00|NSU777|NSU777|02038232000164|32");
  EXPECT_EQ(Linha(302), "null|null|1|1|55");
}

// An approved TEF card is recorded whether its account is unknown on the device or blank (the picker
// closed with none), without the account, its reference cut to the column; a TEF PIX with no account is
// refused and leaves nothing.
TEST_F(CobrancaRegistrosTest, TefWritersWithoutAReadableAccount) {
  // Both cases must end with a null account, not the text "999": the id is kept only when the
  // account can be read. The 24-character reference is cut to 20, so "REF68-0123456789ABCDEFGH"
  // loses "EFGH".
  for (const char* conta : {"999", ""}) {
    // Emptying the table on each pass makes the next local id -1 again and leaves one row for the
    // select.
    Exec("delete from financeiro_movimento_cartao");
    TCamposCobranca c = Venda(3, "301", 100);
    c.FinanceiroContaIdpk = conta;
    ProcessaRecebimentoTef(*ctx, c, {"123456", "AUT99", "VISA", "CIELO", "REF68-0123456789ABCDEFGH", ""});
    EXPECT_EQ(c.CobrancaPagaIdpk, "-1") << conta;
    EXPECT_EQ(Str("select coalesce(fmc_financeiro_conta_idpk, 'null') || '|' || coalesce(fmc_conta_nome, '') || '|' || "
                  "fmc_transacao_nsu || '|' || fmc_transacao_ref from financeiro_movimento_cartao")
                  .toStdString(),
              "null||123456|REF68-0123456789ABCD")
        << conta;
  }
  // The snapshot covers the whole database, so a stray movement or a changed line would show in
  // the final comparison.
  const std::string antes = DumpAll();
  // An account made only of spaces counts as blank, just like the empty one.
  for (const char* conta : {"", "  "}) {
    TCamposCobranca p = Venda(7, "302", 30);
    p.FinanceiroContaIdpk = conta;
    try {
      ProcessaRecebimentoTef(*ctx, p, {"NSU777", "", "", "bin", "", ""});
      ADD_FAILURE() << "PIX recorded without an account";
    } catch (const ECobranca& e) {
      EXPECT_STREQ(e.what(), "Conta financeira não informada para a cobrança PIX.");
    }
    // The movement id must stay empty after a refusal, or the caller would hold a charge that
    // looks recorded.
    EXPECT_TRUE(p.CobrancaPagaIdpk.isEmpty());
  }
  EXPECT_EQ(DumpAll(), antes);
}

// A local id is one below the lowest id in the table, but never above -1: an empty table gives -1,
// a lowest id of 5 also gives -1, and -7 gives -8. Negative numbers keep local rows apart from the
// positive ids the server hands out.
TEST_F(CobrancaRegistrosTest, LocalIdsFollowTheLowestIdOfTheTable) {
  struct Caso {
    const char* existente;
    const char* esperado;
  } casos[] = {{nullptr, "-1"}, {"5", "-1"}, {"-7", "-8"}};
  for (const auto& k : casos) {
    Exec("delete from financeiro_movimento_cartao");
    if (k.existente)
      Exec(std::string("insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_status, fmc_tipo) "
                       "values (") + k.existente + ", 1, 'Recebido', 1)");
    TCamposCobranca c = Venda(4, "301", 10);
    c.Origem = kOrigemContaReceber;
    ProcessaRecebimentoTef(*ctx, c, {"1", "", "", "", "", ""});
    EXPECT_EQ(c.CobrancaPagaIdpk, k.esperado) << (k.existente ? k.existente : "vazia");
  }
}

// A card document may carry its amount as text, "1234.50", and its date with the day first,
// 15/07/2024. Its blank CNPJ is filled from the network name, so "Sipag" gives 02038232000164.
TEST_F(CobrancaRegistrosTest, MachineCardTakesTheDocumentAndTheAcquirerRule) {
  const Json doc = Doc(R"({"fields":{"valor":{"doubleValue":"1234.50"},"dataHoraTransacao":{"stringValue":"15/07/2024 14:03:10"},
    "nsu":{"stringValue":"998"},"rede":{"stringValue":"Sipag"},"bandeira":{"stringValue":"ELO"},
    "cnpjCredenciador":{"stringValue":""},"codTransacao":{"stringValue":"AB12"}}})");
  TCamposCobranca c = Venda(10, "301", 1234.5);
  // Unlike PIX, a card charge is accepted without an account; the row then has a null account, an
  // empty name and a type of one space.
  c.FinanceiroContaIdpk = "";
  // The pair is the document id and the machine id. They land in fmc_identificador and
  // fmc_financeiro_banco_pos_idpk.
  const QString id = ProcessarDocumentoPos(*ctx, c, doc, {"DocX1", "4"});
  EXPECT_EQ(id, "-1");
  EXPECT_EQ(c.TipoCobranca, "cartao");
  EXPECT_EQ(Str("select coalesce(fmc_financeiro_conta_idpk, 'null') || '|' || fmc_conta_nome || '|' || fmc_conta_tipo "
                "|| '|' || fmc_financeiro_banco_pos_idpk || '|' || fmc_pos_descricao || '|' || fmc_tipo || '|' || "
                "fmc_identificador || '|' || fmc_data || '|' || fmc_transacao_data || '|' || fmc_valor || '|' || "
                "fmc_transacao_nsu || '|' || fmc_transacao_rede || '|' || fmc_transacao_bandeira || '|' || "
                "fmc_transacao_cnpj_credenciador || '|' || fmc_transacao_codigo || '|' || "
                "iif(fmc_idempotente is null, 'null', 'chave') from financeiro_movimento_cartao")
                .toStdString(),
            "null|| |4|Maquininha 1|3|DocX1|2024-07-15 14:03:10.0000|2024-07-15 14:03:10.0000|1234.50|998|Sipag|ELO|"
            "02038232000164|AB12|chave");
  // The mark copies the charge's account to the line even when it is blank, so the 55 seen on
  // untouched lines becomes null here.
  EXPECT_EQ(Linha(301), "-1|null|2|2|null");

  // Both acquirer sources blank: NULL; a date that is no date: now.
  const Json semRede = Doc(R"({"fields":{"valor":{"doubleValue":5},"dataHoraTransacao":{"stringValue":"ontem"}}})");
  // Classification 77 falls to card type 0, an origin the writer does not know becomes null, and
  // so does the blank document id. The expected date, 2026-03-20 10:15:30, is the current time as
  // the fixture sets it. The row is -2 because the first charge took -1.
  TCamposCobranca d = Venda(77, "", 5);
  d.Origem = "outra";
  ProcessarDocumentoPos(*ctx, d, semRede, {"", ""});
  EXPECT_EQ(Str("select coalesce(fmc_transacao_cnpj_credenciador, 'null') || '|' || fmc_tipo || '|' || fmc_data || '|' "
                "|| coalesce(fmc_origem, 'null') || '|' || coalesce(fmc_identificador, 'null') from "
                "financeiro_movimento_cartao where fmc_idpk = -2")
                .toStdString(),
            "null|0|2026-03-20 10:15:30.0000|null|null");
}

TEST_F(CobrancaRegistrosTest, MachinePixRecordsThePaidAmountAndRefusesIncompleteDocuments) {
  const Json doc = Doc(R"({"fields":{"valor":{"doubleValue":10.5},"codTransacao":{"stringValue":"E2E123"},
    "cnpjCredenciador":{"stringValue":"18.236.120/0001-58"}}})");
  // The charge asks for 12 but the document says 10.5, and the document wins: both amounts are
  // stored as 10.50. The transaction code E2E123 fills the transaction id and the end-to-end id,
  // while Doc7 goes to fmp_transacao_id.
  TCamposCobranca c = Venda(7, "302", 12);
  EXPECT_EQ(ProcessarDocumentoPos(*ctx, c, doc, {"Doc7", "4"}), "-1");
  EXPECT_EQ(c.TipoCobranca, "pix");
  EXPECT_EQ(Str("select fmp_valor || '|' || fmp_cobranca_valor_recebido || '|' || fmp_transacao_id || '|' || "
                "fmp_pagamento_transacao_id || '|' || fmp_pagamento_endtoend_id || '|' || fmp_cnpj_credenciador || '|' "
                "|| fmp_financeiro_conta_idpk from financeiro_movimento_pix")
                .toStdString(),
            "10.50|10.50|Doc7|E2E123|E2E123|18236120000158|55");
  EXPECT_EQ(Linha(302), "null|-1|2|2|55");
  // No acquirer in the document: an empty text, not NULL.
  TCamposCobranca semCnpj = Venda(7, "303", 4);
  ProcessarDocumentoPos(*ctx, semCnpj, Doc(R"({"fields":{"valor":{"doubleValue":4},"codTransacao":{"stringValue":"E9"}}})"),
                        {"Doc8", "4"});
  EXPECT_EQ(Str("select coalesce(fmp_cnpj_credenciador, 'null') from financeiro_movimento_pix where fmp_idpk = -2")
                .toStdString(),
            "");

  // Each row lacks something its writer requires and names the exact message. The second has
  // neither amount nor code and must complain about the amount, so that check comes first. An
  // amount of 0 or "abc" counts as missing, and classification 17 has its own path and message.
  struct Caso {
    int classificacao;
    const char* doc;
    const char* conta;
    const char* mensagem;
  } casos[] = {
      {7, R"({"error":{"code":404}})", "55", "Retorno POS sem fields da cobranca PIX."},
      {7, R"({"fields":{"valor":{"doubleValue":0}}})", "55", "Retorno POS sem valor da cobranca PIX."},
      {7, R"({"fields":{"valor":{"doubleValue":3}}})", "55", "Retorno POS sem código da transacao PIX."},
      {7, R"({"fields":{"valor":{"doubleValue":3},"codTransacao":{"stringValue":"x"}}})", "",
       "Conta financeira nao informada para cobranca PIX."},
      {3, R"({"fields":null})", "55", "Retorno POS sem fields da cobranca de cartao."},
      {3, R"({"fields":{"valor":{"doubleValue":"abc"}}})", "55", "Retorno POS sem valor da cobranca de cartao."},
      {17, R"({"fields":{}})", "", "Retorno Ziridov sem dados do movimento PIX."},
  };
  // Taken after the two good charges above, so the later comparison shows only what the refused
  // documents may have written.
  const std::string antes = DumpAll();
  for (const auto& k : casos) {
    TCamposCobranca x = Venda(k.classificacao, "303", 3);
    x.FinanceiroContaIdpk = k.conta;
    try {
      ProcessarDocumentoPos(*ctx, x, Doc(k.doc), {"D", ""});
      ADD_FAILURE() << k.doc;
    } catch (const ECobranca& e) {
      EXPECT_STREQ(e.what(), k.mensagem);
    }
    EXPECT_TRUE(x.CobrancaPagaIdpk.isEmpty());
  }
  EXPECT_EQ(DumpAll(), antes);
}

// Wraps one provider record in the nested typed form of a machine document. The ids are spliced in
// as text, which lets a caller pass "" or "12a" where a number belongs.
Json DocZiridov(const char* idpk, const char* conta) {
  return Doc(std::string(R"({"fields":{"dataHoraTransacao":{"stringValue":"01/02/2025 09:00:00"},
    "cnpjCredenciador":{"stringValue":""},"responseAPi":{"mapValue":{"fields":{"registros":{"arrayValue":{"values":[
    {"mapValue":{"fields":{"fmp_idpk":{"integerValue":")") + idpk + R"("},"fmp_financeiro_conta_idpk":{"integerValue":")" +
             conta + R"("},"pagamento":{"mapValue":{"fields":{"fmp_pagador_nome":{"stringValue":"Maria"},
    "fmp_pagador_documento":{"stringValue":"12345678909"},"fmp_cobranca_valor_recebido":{"doubleValue":49.9},
    "fmp_pagamento_transacao_id":{"stringValue":"TX1"},"fmp_pagamento_endtoend_id":{"stringValue":"E2E9"}}}}}}}]}}}}}}})");
}

// The row is found by the server's id and updated in place: the status moves from 'Aguardando' to
// 'Liquidado' while HASHX, which the document does not carry, survives. The date 01/02/2025 is
// read as the first of February.
TEST_F(CobrancaRegistrosTest, ProviderPixUpdatesARowAlreadyDownloaded) {
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status, "
       "fmp_hash) values (900, 1, 55, 'Aguardando', 'HASHX')");
  TCamposCobranca c = Venda(17, "302", 49.9);
  c.FinanceiroContaIdpk = "";
  EXPECT_EQ(ProcessarDocumentoPos(*ctx, c, DocZiridov("900", "55"), {"DocZ", ""}), "900");
  EXPECT_EQ(c.FinanceiroContaIdpk, "55");
  EXPECT_EQ(Count("financeiro_movimento_pix"), 1);
  EXPECT_EQ(Str("select fmp_status || '|' || fmp_valor || '|' || fmp_cobranca_valor_recebido || '|' || fmp_hash || '|' "
                "|| fmp_pagador_nome || '|' || fmp_pagador_documento || '|' || fmp_pagamento_endtoend_id || '|' || "
                "fmp_transacao_id || '|' || fmp_data from financeiro_movimento_pix")
                .toStdString(),
            "Liquidado|49.90|49.90|HASHX|Maria|12345678909|E2E9|DocZ|2025-02-01 09:00:00.0000");
  EXPECT_EQ(Linha(302), "null|900|2|2|55");
  EXPECT_EQ(Str("select coalesce(fmp_cnpj_credenciador, 'null') from financeiro_movimento_pix").toStdString(), "");

  // An account of "0" is treated as missing, even though the id 901 beside it is valid.
  for (auto [id, conta, msg] : {std::tuple{"", "55", "Retorno Ziridov sem fmp_idpk."},
                                std::tuple{"12a", "55", "Retorno Ziridov com fmp_idpk inválido."},
                                std::tuple{"901", "0", "Retorno Ziridov sem fmp_financeiro_conta_idpk."}}) {
    TCamposCobranca x = Venda(17, "303", 1);
    // The inner catch checks the message and rethrows, so the macro still sees the exception.
    // Without the rethrow, the outer check would fail on a correct refusal.
    EXPECT_THROW(
        {
          try {
            ProcessarDocumentoPos(*ctx, x, DocZiridov(id, conta), {"D", ""});
          } catch (const ECobranca& e) {
            EXPECT_STREQ(e.what(), msg);
            throw;
          }
        },
        ECobranca);
  }
  // Id 901 passed its own check, so this also shows that nothing is inserted before the account is
  // verified.
  EXPECT_EQ(Count("financeiro_movimento_pix"), 1);
}

// Builds the server's answer for the PIX screen. Its account is 56 while the charges use 55, so a
// test can tell which one went where. Passing false for pagamento gives a settled record with no
// payment data.
Json RespostaPix(const std::string& idpk, const std::string& status, bool pagamento = true) {
  Json r = {{"status", "sucesso"},
            {"registros", Json::array({{{"fmp_idpk", idpk},
                                        {"fmp_status", status},
                                        {"fmp_empresa_idpk", 1},
                                        {"fmp_financeiro_conta_idpk", 56},
                                        {"fmp_descricao", "COBRANÇA PIX - 20260320101530"}}})}};
  if (pagamento)
    r["registros"][0]["pagamento"] = {{"fmp_cobranca_valor_recebido", 50},
                                      {"fmp_cobranca_valor_liquido", 49.5},
                                      {"fmp_pagamento_transacao_id", "TXP"},
                                      {"fmp_pagamento_endtoend_id", "E2EP"},
                                      {"fmp_pagador_nome", "Joao"},
                                      {"fmp_pagador_link_url", "https://x/comprovante"}};
  return r;
}

TEST_F(CobrancaRegistrosTest, PixScreenRecordsASettledChargeOnceAndOnlyThen) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (56, 1, 'B', 'Pix')");
  TCamposCobranca c = Venda(17, "302", 50);
  QString pix = "4410";
  // Linking happens before payment: it writes the charge id on the line but leaves status and type
  // at 1. Both turn to 2 only when the settled answer is recorded.
  VincularCobrancaPix(*ctx, c, pix);
  EXPECT_EQ(Linha(302), "null|4410|1|1|55");
  // A charge still waiting, or an error answer with no records, returns false without throwing, so
  // a caller can simply ask again.
  EXPECT_FALSE(ProcessaRecebimentoPix(*ctx, c, pix, RespostaPix("4410", "Aguardando")));
  EXPECT_FALSE(ProcessaRecebimentoPix(*ctx, c, pix, Json{{"status", "erro"}}));
  EXPECT_FALSE(c.CobrancaPaga);
  EXPECT_EQ(Count("financeiro_movimento_pix"), 0);

  EXPECT_TRUE(ProcessaRecebimentoPix(*ctx, c, pix, RespostaPix("4410", "Liquidado")));
  EXPECT_TRUE(c.CobrancaPaga);
  EXPECT_EQ(c.CobrancaPagaIdpk, "4410");
  // A new row keeps 0 as its value and holds the amount received apart; the line keeps its own account.
  EXPECT_EQ(Str("select fmp_valor || '|' || fmp_cobranca_valor_recebido || '|' || fmp_cobranca_valor_liquido || '|' || "
                "fmp_financeiro_conta_idpk || '|' || fmp_cnpj_credenciador || '|' || fmp_origem || '|' || "
                "fmp_pagador_link_url || '|' || fmp_pix_tipo || '|' || fmp_ziridov_tipo from financeiro_movimento_pix")
                .toStdString(),
            "0.00|50.00|49.50|56|18236120000158|1|https://x/comprovante|I|M");
  // The movement took account 56 from the answer, but the line keeps 55 from the charge.
  EXPECT_EQ(Linha(302), "null|4410|2|2|55");
  // Recorded again (a second poll): still one row.
  EXPECT_TRUE(ProcessaRecebimentoPix(*ctx, c, pix, RespostaPix("4410", "Liquidado")));
  // The server's id is the key, so a repeated answer updates row 4410 instead of adding another.
  EXPECT_EQ(Count("financeiro_movimento_pix"), 1);
  // The acquirer's CNPJ the server sends is kept as it comes.
  Json comCnpj = RespostaPix("4410", "Liquidado");
  // Only the outer spaces are removed and the punctuation stays, unlike the terminal and machine
  // writers, which store digits only.
  comCnpj["registros"][0]["pagamento"]["fmp_cnpj_credenciador"] = " 12.345.678/0001-95 ";
  EXPECT_TRUE(ProcessaRecebimentoPix(*ctx, c, pix, comCnpj));
  EXPECT_EQ(Str("select fmp_cnpj_credenciador from financeiro_movimento_pix").toStdString(), "12.345.678/0001-95");
}

TEST_F(CobrancaRegistrosTest, PixScreenKeepsTheChargedAmountOfARowDownloadedBefore) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (56, 1, 'B', 'Pix')");
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status, "
       "fmp_valor, fmp_hash) values (4410, 1, 56, 'Aguardando', 60, 'HASH')");
  TCamposCobranca c = Venda(17, "302", 60);
  QString pix = "4410";
  ASSERT_TRUE(ProcessaRecebimentoPix(*ctx, c, pix, RespostaPix("4410", "Liquidado")));
  EXPECT_EQ(Str("select fmp_valor || '|' || fmp_cobranca_valor_recebido || '|' || fmp_status || '|' || fmp_hash "
                "from financeiro_movimento_pix").toStdString(),
            "60.00|50.00|Liquidado|HASH");
}

// A charge whose sale the upload renumbered while it was on its way (a restart recording what a stop
// left, a journal entry settled later): its movement names the sale the line belongs to now, and a
// second settling of the same TEF transaction still finds the first record.
TEST_F(CobrancaRegistrosTest, AMovementNamesTheSaleItsLineBelongsToNow) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (56, 1, 'B', 'Pix')");
  TCamposCobranca tefPix = Venda(7, "303", 20);
  // Recorded while the sale is still -1, so this movement is the one a later settling with the
  // same NSU has to find.
  RegistrarCobrancaTefUmaVez(*ctx, tefPix, {"NSU9", "", "", "bin", "", ""});
  // The upload: the sale -1 is now 1234, its lines and movements follow.
  Exec("update venda_forma_pagamento set vfp_venda_idpk = 1234");
  // The movement is renumbered together with the lines, but charges built after this point still
  // carry sale -1. The writers must therefore take the sale from the payment line and not from the
  // charge.
  Exec("update financeiro_movimento_pix set fmp_origem_id = '1234' where fmp_origem_id = '-1'");
  TCamposCobranca tef = Venda(3, "301", 100);
  ProcessaRecebimentoTef(*ctx, tef, {"123456", "AUT99", "VISA", "CIELO", "REF68", ""});
  TCamposCobranca tela = Venda(17, "302", 50);
  QString pix = "4410";
  ASSERT_TRUE(ProcessaRecebimentoPix(*ctx, tela, pix, RespostaPix("4410", "Liquidado")));
  TCamposCobranca denovo = Venda(7, "303", 20);
  RegistrarCobrancaTefUmaVez(*ctx, denovo, {"NSU9", "", "", "bin", "", ""});
  EXPECT_EQ(denovo.CobrancaPagaIdpk, tefPix.CobrancaPagaIdpk);
  EXPECT_EQ(Str("select fmc_origem_id from financeiro_movimento_cartao").toStdString(), "1234");
  // Two rows are expected: the single NSU9 movement and screen charge 4410.
  EXPECT_EQ(Str("select list(fmp_origem_id) from financeiro_movimento_pix").toStdString(), "1234,1234");
  EXPECT_EQ(Count("financeiro_movimento_pix"), 2);
  // A receivable's charge keeps its own origin.
  TCamposCobranca conta = Venda(3, "", 10);
  // With no line to look up, the origin given by the charge, 880, is the one stored.
  conta.Origem = kOrigemContaReceber;
  conta.OrigemIdpk = "880";
  ProcessaRecebimentoTef(*ctx, conta, {"654321", "AUT1", "VISA", "CIELO", "REF1", ""});
  EXPECT_EQ(Str("select fmc_origem_id from financeiro_movimento_cartao where fmc_origem = 5").toStdString(), "880");
}

// A refusal by this writer throws, leaves the charge unpaid and also logs one error with the
// server's answer. The id must be a plain number: text that merely begins with one, such as "1 or
// 1=1", is refused.
TEST_F(CobrancaRegistrosTest, PixScreenRefusesIncompleteOrForeignAnswersWithoutPaying) {
  struct Caso {
    Json resposta;
    const char* mensagem;
  } casos[] = {
      {RespostaPix("", "Liquidado"), "Retorno Ziridov sem fmp_idpk do recebimento PIX."},
      {RespostaPix("1 or 1=1", "Liquidado"), "Retorno Ziridov com fmp_idpk inválido do recebimento PIX."},
      {RespostaPix("4410", "Liquidado", false), "Retorno Ziridov sem dados do pagamento PIX."},
  };
  for (auto& k : casos) {
    TCamposCobranca c = Venda(17, "302", 50);
    // The id starts empty, so the writer has only the one in the answer to rely on.
    QString pix;
    try {
      ProcessaRecebimentoPix(*ctx, c, pix, k.resposta);
      ADD_FAILURE() << k.mensagem;
    } catch (const ECobranca& e) {
      EXPECT_STREQ(e.what(), k.mensagem);
    }
    EXPECT_FALSE(c.CobrancaPaga);
    // The log row carries the answer, indented, as its object.
    ASSERT_FALSE(notificador.objetos.empty());
    // The preceding assert stops the test when nothing was logged, since reading the last element
    // of an empty list is undefined.
    EXPECT_EQ(notificador.objetos.back(), k.resposta.dump(2));
  }
  EXPECT_EQ(Count("financeiro_movimento_pix"), 0);
  // Three refused answers give exactly three errors and three objects, so none is logged twice.
  EXPECT_EQ(notificador.erros.size(), 3u);
  EXPECT_EQ(notificador.objetos.size(), 3u);
}

TEST_F(CobrancaRegistrosTest, CancellingAPixChargeUnlinksOnlyItsOwnLine) {
  TCamposCobranca a = Venda(17, "302", 50);
  TCamposCobranca b = Venda(17, "303", 20);
  VincularCobrancaPix(*ctx, a, "11");
  VincularCobrancaPix(*ctx, b, "12");
  DesvincularCobrancaPix(*ctx, a, "11");
  EXPECT_EQ(Linha(302), "null|null|1|1|55");
  EXPECT_EQ(Linha(303), "null|12|1|1|55");
  // A receivable touches no line.
  b.Origem = kOrigemContaReceber;
  DesvincularCobrancaPix(*ctx, b, "12");
  EXPECT_EQ(Linha(303), "null|12|1|1|55");
}

TEST_F(CobrancaRegistrosTest, AFailingLineMarkLeavesNoMovement) {
  // Makes the update that marks a line as paid fail. Movement and mark have to succeed or be
  // undone together; otherwise a payment would stay recorded against a line that still looks open.
  Falhar("update", "venda_forma_pagamento", "new.vfp_antecipado_status = 2");
  const std::string antes = DumpAll();
  TCamposCobranca c = Venda(3, "301", 100);
  // The terminal, machine and PIX screen writers are each tried, since each one has to undo its
  // own movement.
  EXPECT_ANY_THROW(ProcessaRecebimentoTef(*ctx, c, {"1", "", "", "", "", ""}));
  const Json doc = Doc(R"({"fields":{"valor":{"doubleValue":5},"codTransacao":{"stringValue":"E"}}})");
  TCamposCobranca p = Venda(7, "302", 5);
  EXPECT_ANY_THROW(ProcessarDocumentoPos(*ctx, p, doc, {"D", ""}));
  TCamposCobranca z = Venda(17, "302", 50);
  QString pix;
  EXPECT_ANY_THROW(ProcessaRecebimentoPix(*ctx, z, pix, RespostaPix("4410", "Liquidado")));
  // The charge in memory must agree with the database: after the undo it may not claim to be paid
  // or hold a movement id.
  EXPECT_FALSE(z.CobrancaPaga);
  EXPECT_TRUE(c.CobrancaPagaIdpk.isEmpty());
  EXPECT_EQ(DumpAll(), antes);
}

// A PIX charge, by either of its two codes, is asked for its PIX data and recorded as PIX; every other
// code for card data.
TEST(CobrancaManualPix, OsDoisCodigosDePixPedemOsDadosDoPix) {
  // Only the PIX fields are filled, so the same data is complete for a PIX code and incomplete for
  // a card code.
  TDadosCobrancaManual pix;
  pix.DescricaoPix = "Pix recebido";
  pix.CodigoTransacaoPix = "E123";
  pix.CnpjCredenciadoraPix = "12345678000199";
  for (auto [classificacao, ehPix] : {std::pair{7, true}, {17, true}, {3, false}, {4, false}, {77, false}}) {
    // The validator returns a value when it finds a problem, so an empty result means the data was
    // accepted. Codes 7 and 17 pass, while 3, 4 and 77 are refused for lack of card data.
    // MovimentoPix must agree, or a charge would be asked for one kind of data and recorded as the
    // other.
    EXPECT_EQ(!ValidarDadosCobrancaManual(classificacao, pix).has_value(), ehPix) << classificacao;
    EXPECT_EQ(MovimentoPix(classificacao), ehPix) << classificacao;
  }
}

}  // namespace
}  // namespace kv::payment
