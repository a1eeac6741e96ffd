// The cash register on a real local database: open, close, reopen, numbering, the previous
// balance, and every kind of cash line with its sign, kind and text.
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

// Each test drives one TCaixa over the fixture's database and judges it twice: by the object's own
// fields (Status, Idpk, Numero) and by SQL reads of the rows it wrote. States that are awkward to
// reach by calls, such as an audited register or another operator's, are inserted directly. Many
// reads carry no where clause and hold only while the table has the single row the test expects,
// so a line added to a test can break the checks after it.
class CaixaTest : public SaleDbTest {
 protected:
  // The register is built on *ctx, so the base fixture has to be set up first.
  void SetUp() override {
    SaleDbTest::SetUp();
    caixa = std::make_unique<TCaixa>(*ctx);
  }
  // Undoes SetUp in reverse: the register built on the context goes before the base fixture is
  // torn down.
  void TearDown() override {
    caixa.reset();
    SaleDbTest::TearDown();
  }
  // Both arguments are pasted into the SQL and the id is not quoted, so it must be a numeric line
  // id such as "-2". A register's text id would not work here.
  double Linha(const QString& id, const char* col) {
    return Num(std::string("select ") + col + " from financeiro_conta_lancamento where fcl_idpk = " + id.toStdString());
  }
  QString LinhaTxt(const QString& id, const char* col) {
    return Str(std::string("select ") + col + " from financeiro_conta_lancamento where fcl_idpk = " + id.toStdString());
  }
  // Inserts a register without going through TCaixa, so none of its checks apply. fechamento is
  // pasted as an SQL expression: "null", "current_timestamp" or a full timestamp literal. The
  // tests use status 1 for open, 2 for closed and 3 for audited. The opening date is the
  // database's current time for each row, so only the closing date and the number can order them.
  void CaixaDe(const std::string& id, int empresa, int operador, int status, int numero, const std::string& fechamento,
               double saldo) {
    Exec("insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_numero, cai_data, "
         "cai_data_abertura, cai_data_fechamento, cai_saldo_final) values ('" + id + "', " + std::to_string(empresa) +
         ", " + std::to_string(operador) + ", " + std::to_string(status) + ", " + std::to_string(numero) +
         ", current_date, current_timestamp, " + fechamento + ", " + std::to_string(saldo) + ")");
  }
  // Held by pointer because the object can only be built once SetUp has a context to give it.
  std::unique_ptr<TCaixa> caixa;
};

// Not open before the first fill: an open status with an empty id showed an open register with no number.
TEST_F(CaixaTest, ANewRegisterObjectStartsClosedWithNoId) {
  EXPECT_EQ(caixa->Status, TStatusCaixa::scFechado);
  EXPECT_TRUE(caixa->Idpk.isEmpty());
  EXPECT_FALSE(caixa->ExisteCaixaAberto());
}

TEST_F(CaixaTest, OpenCloseReopenAndNumbering) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  ASSERT_EQ(caixa->Status, TStatusCaixa::scAberto);
  // A register opened locally takes a negative number, counting down from -1; positive numbers are
  // the server's.
  EXPECT_EQ(caixa->Numero, -1);
  EXPECT_EQ(caixa->Idpk.size(), 32);
  EXPECT_TRUE(caixa->PendenteSincronizacao);
  EXPECT_EQ(caixa->Data, QDate(2026, 3, 20));
  // Copied now because closing clears Idpk, and the id is needed later to reopen this register.
  const QString primeiro = caixa->Idpk;

  // A second one is refused while the first is open.
  caixa->AbrirNovoCaixa(relogio.Agora());
  // The refusal is a notice and not an exception, so the row count is what proves that no second
  // register was written.
  EXPECT_TRUE(notificador.Disse("Ja existe um caixa aberto, não é possível abrir outro caixa sem fechar o atual primeiro!"));
  EXPECT_EQ(Count("caixa"), 1);

  // Puts a text in the column so that the close has something to clear; without this the empty
  // check below would pass on an untouched column.
  Exec("update caixa set cai_fechamento_cego = 'contagem'");
  caixa->FecharCaixa(123.456);
  EXPECT_EQ(caixa->Status, TStatusCaixa::scFechado);
  EXPECT_TRUE(caixa->Idpk.isEmpty());
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  // The closing balance is stored rounded to two decimals: 123.456 becomes 123.46.
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 123.46);
  EXPECT_TRUE(Str("select cai_fechamento_cego from caixa").isEmpty());
  // Closing with only a balance while nothing is open ends in a notice. The form that also takes a
  // withdrawal throws in the same situation.
  caixa->FecharCaixa(1);
  EXPECT_TRUE(notificador.Disse("Não existe caixa aberto!"));

  caixa->AbrirNovoCaixa(relogio.Agora());
  // The closed first register still holds -1 in the table, so the next local number is -2.
  EXPECT_EQ(caixa->Numero, -2);
  // Reopening is refused while another register is open, so this one is closed first.
  caixa->FecharCaixa(0);

  // Reopening posts its mark line of value 0 in the reopened register.
  caixa->ReabrirCaixa(primeiro);
  EXPECT_EQ(caixa->Idpk, primeiro);
  EXPECT_TRUE(notificador.Disse("Caixa reaberto!"));
  // The reads without a where clause work because the mark line is the only line posted so far;
  // neither opening nor closing added one.
  EXPECT_EQ(Str("select fcl_descricao from financeiro_conta_lancamento"), "Reabertura de caixa");
  EXPECT_EQ(Str("select fcl_caixa_idpk from financeiro_conta_lancamento"), primeiro);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento"), 0);

  caixa->FecharCaixa(0);
  caixa->ReabrirCaixa("NAOEXISTE");
  EXPECT_TRUE(notificador.Disse("Nenhum caixa encontrado!"));
  // Still the one line of the successful reopening: an unknown id posts no mark.
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);

  // Once every register carries a server number, the next new one is -1 again.
  Exec("update caixa set cai_numero = 40, cai_status = 2");
  // The update above went straight to the table, so the object is filled again from it. Both
  // registers now carry 40, no negative number is left, and the count restarts at -1.
  caixa->PreencheCaixaAberto();
  caixa->AbrirNovoCaixa(relogio.Agora());
  EXPECT_EQ(caixa->Numero, -1);
}

// The open register is the operator's in the open company; the id of the operator's open register
// is looked up in any company.
TEST_F(CaixaTest, OnlyTheOperatorsRegisterInTheOpenCompanyCounts) {
  Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (2, 2)");
  CaixaDe("OUTROOPERADOR", 1, 8, 1, 11, "null", 0);
  // The session's operator is 7. Operator 8's open register in the same company is not taken for
  // theirs.
  EXPECT_TRUE(caixa->PegaIdpkCaixaAberto().isEmpty());
  CaixaDe("OUTRAEMPRESA", 2, 7, 1, 10, "null", 0);
  EXPECT_FALSE(caixa->ExisteCaixaAberto());
  EXPECT_EQ(caixa->PegaIdpkCaixaAberto(), QStringLiteral("OUTRAEMPRESA"));
  // Removed so that the id found below can only be the new register's. Operator 8's register stays
  // open throughout and does not stop operator 7 from opening one.
  Exec("delete from caixa where cai_idpk = 'OUTRAEMPRESA'");
  caixa->AbrirNovoCaixa(relogio.Agora());
  EXPECT_EQ(caixa->Status, TStatusCaixa::scAberto);
  EXPECT_EQ(caixa->PegaIdpkCaixaAberto(), caixa->Idpk);

  // The register is still open in the database, but with no operator in the session the refill
  // matches nothing and must put the object back to closed, not leave the old register in it.
  ctx->Sessao.UsuarioIdpk.clear();
  caixa->PreencheCaixaAberto();
  EXPECT_EQ(caixa->Status, TStatusCaixa::scFechado);
  EXPECT_FALSE(caixa->ExisteCaixaAberto());
}

TEST_F(CaixaTest, ReopeningIsRefusedWhileAnotherIsOpenAndAnAuditedRegisterReopens) {
  CaixaDe("AUDITADO", 1, 7, 3, 5, "current_timestamp", 10);
  CaixaDe("FECHADO", 1, 7, 2, 6, "current_timestamp", 10);
  caixa->AbrirNovoCaixa(relogio.Agora());
  // The register opened just above blocks this call, so FECHADO has to keep status 2.
  caixa->ReabrirCaixa("FECHADO");
  EXPECT_EQ(Num("select cai_status from caixa where cai_idpk = 'FECHADO'"), 2);
  caixa->FecharCaixa(0);
  // An audited register reopens like a closed one: status 1, marked for upload, its reopening line posted.
  caixa->ReabrirCaixa("AUDITADO");
  EXPECT_TRUE(notificador.Disse("Caixa reaberto!"));
  EXPECT_EQ(Num("select cai_status from caixa where cai_idpk = 'AUDITADO'"), 1);
  EXPECT_EQ(Num("select sincronizacao from caixa where cai_idpk = 'AUDITADO'"), 1);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_caixa_idpk = 'AUDITADO' "
                "and fcl_descricao = 'Reabertura de caixa' and fcl_valor = 0"),
            1);
  EXPECT_EQ(caixa->Idpk, "AUDITADO");
  // Once reopened, the formerly audited register closes like any other, which frees the way for
  // FECHADO.
  caixa->FecharCaixa(0);
  caixa->ReabrirCaixa("FECHADO");
  EXPECT_EQ(Num("select cai_status from caixa where cai_idpk = 'FECHADO'"), 1);
  EXPECT_EQ(caixa->Idpk, "FECHADO");
}

TEST_F(CaixaTest, PreviousBalanceIsTheLastClosedByClosingDate) {
  // Starts with a value in it so that the check below proves the call empties it when there is no
  // previous register, and does not merely leave it alone.
  std::optional<TCaixaFechado> anterior = TCaixaFechado{};
  EXPECT_DOUBLE_EQ(caixa->BuscarSaldoAnterior(&anterior), 0);
  EXPECT_FALSE(anterior.has_value());
  // Local numbers are negative: -2 was closed after -1, and 15 (from the server) before both.
  CaixaDe("A", 1, 7, 2, -1, "timestamp '2026-03-18 18:00:00'", 100);
  // This is the expected answer. The highest number would pick C with 300, and ignoring the
  // operator would pick D with 400, closed two hours later.
  CaixaDe("B", 1, 7, 2, -2, "timestamp '2026-03-19 18:00:00'", 200);
  CaixaDe("C", 1, 7, 2, 15, "timestamp '2026-03-10 18:00:00'", 300);
  CaixaDe("D", 1, 8, 2, -3, "timestamp '2026-03-19 20:00:00'", 400);  // another operator
  CaixaDe("E", 1, 7, 1, -4, "null", 500);                             // still open
  // The out parameter is optional; the balance is the same with or without it.
  EXPECT_DOUBLE_EQ(caixa->BuscarSaldoAnterior(), 200);
  EXPECT_DOUBLE_EQ(caixa->BuscarSaldoAnterior(&anterior), 200);
  ASSERT_TRUE(anterior.has_value());
  EXPECT_EQ(anterior->Numero, -2);
  EXPECT_EQ(anterior->DataFechamento, QDateTime(QDate(2026, 3, 19), QTime(18, 0)));
  EXPECT_DOUBLE_EQ(anterior->SaldoFinal, 200);
  // A failed read reaches the caller instead of passing for "no previous balance".
  ctx->Sessao.EmpresaAbertaIdpk = QStringLiteral("1x");
  // The company id no longer reads as a number, so the query itself fails instead of finding no
  // rows.
  EXPECT_ANY_THROW(caixa->BuscarSaldoAnterior());
}

// Without a withdrawal a failed closing is logged and the register stays open; with one, the line
// and the closing commit together or not at all, and the failure reaches the caller.
TEST_F(CaixaTest, ClosingWithAWithdrawalIsOneWriteThatRaisesAndWithoutOneIsLogged) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  const QString primeiro = caixa->Idpk;
  // Arguments are the balance, the withdrawal, the closing count text and the id of the register
  // meant to be closed. The withdrawal is given as a positive 30 and stored as a line of -30,
  // while the balance is rounded from 70.456 to 70.46.
  caixa->FecharCaixa(70.456, 30.0, QStringLiteral("{\"saldo_atual\":{}}"), primeiro);
  EXPECT_EQ(caixa->Status, TStatusCaixa::scFechado);
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 70.46);
  EXPECT_EQ(Str("select cai_fechamento_cego from caixa"), "{\"saldo_atual\":{}}");
  EXPECT_EQ(Str("select fcl_descricao from financeiro_conta_lancamento"), "Fechamento de caixa");
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento"), -30);
  // The line belongs to the register being closed, checked against the saved id because the
  // object's own is empty by now.
  EXPECT_EQ(Str("select fcl_caixa_idpk from financeiro_conta_lancamento"), primeiro);
  // A register no longer open, or none named, takes no second closing line.
  const std::string fechado = DumpAll();
  // A withdrawal of 0.0 still selects the strict form: passing the argument is what turns the
  // notice into ECaixaNaoAberto.
  EXPECT_THROW(caixa->FecharCaixa(1, 0.0, QString(), primeiro), ECaixaNaoAberto);
  EXPECT_THROW(caixa->FecharCaixa(1, 0.0), ECaixaNaoAberto);
  EXPECT_EQ(DumpAll(), fechado);

  caixa->AbrirNovoCaixa(relogio.Agora());
  const QString segundo = caixa->Idpk;
  // Makes only the step to status 2 fail, so a withdrawal line written in the same closing has to
  // be undone with it.
  Falhar("update", "caixa", "new.cai_status = 2");
  // Compared after both failed closings, so it covers the register row as well as the withdrawal
  // line of 5.
  const std::string aberto = DumpAll();
  notificador.erros.clear();
  EXPECT_NO_THROW(caixa->FecharCaixa(10));
  ASSERT_FALSE(notificador.erros.empty());
  EXPECT_TRUE(notificador.erros.front().startsWith("FecharCaixa:")) << notificador.erros.front().toStdString();
  // The object must agree with the database after a failure: the register is still open there, so
  // its id is kept.
  EXPECT_EQ(caixa->Idpk, segundo);
  notificador.erros.clear();
  EXPECT_ANY_THROW(caixa->FecharCaixa(10, 5.0, QString(), segundo));
  ASSERT_EQ(notificador.erros.size(), 1u);  // logged here, under the register's own name
  EXPECT_TRUE(notificador.erros.front().startsWith("FecharCaixa:")) << notificador.erros.front().toStdString();
  EXPECT_EQ(DumpAll(), aberto);
  EXPECT_EQ(caixa->Idpk, segundo);
}

TEST_F(CaixaTest, RegisterOfADocumentIsReportedOnlyWhenClosed) {
  CaixaDe("ABERTO", 1, 7, 1, -1, "null", 0);
  CaixaDe("FECHADO", 1, 7, 2, -2, "current_timestamp", 0);
  CaixaDe("AUDITADO", 1, 7, 3, 9, "current_timestamp", 0);
  struct Caso { int venda; const char* caixa; const char* esperado; };
  // Only status 2 yields a number. Open and audited registers, an id with no register row and a
  // sale without a register all give an empty text.
  const Caso casos[] = {{1, "ABERTO", ""}, {2, "FECHADO", "-2"}, {3, "AUDITADO", ""}, {4, "SUMIU", ""}, {5, nullptr, ""}};
  for (const auto& c : casos) {
    Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_caixa_idpk) values (" + std::to_string(c.venda) +
         ", 1, current_date, " + (c.caixa ? "'" + std::string(c.caixa) + "'" : std::string("null")) + ")");
    EXPECT_EQ(caixa->CaixaDaVendaAberto(QString::number(c.venda)), c.esperado) << c.venda;
  }
  // A sale that does not exist also gives an empty text.
  EXPECT_TRUE(caixa->CaixaDaVendaAberto("77").isEmpty());
  // A return's id is a 32-character GUID: its closed register is named too.
  const std::string guid = "0F3A9C2E7B414D5C8E6A1B2C3D4E5F60";
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_data_insercao, dev_data_devolucao, dev_caixa_idpk) "
       "values ('" + guid + "', 1, current_timestamp, current_date, 'FECHADO')");
  // The document's id is compared as text here, where a sale's is a number.
  EXPECT_EQ(caixa->CaixaDaDevolucaoAberto(QString::fromStdString(guid)), QStringLiteral("-2"));
  Exec("update devolucao set dev_caixa_idpk = 'ABERTO'");
  EXPECT_TRUE(caixa->CaixaDaDevolucaoAberto(QString::fromStdString(guid)).isEmpty());
  // Shows that the empty answers above were real results and not failed reads that were logged and
  // passed over.
  EXPECT_TRUE(notificador.erros.empty());
}

TEST_F(CaixaTest, ManualLinesSignsAndEdits) {
  // With no open register the returned line id is empty, which is how a caller tells that nothing
  // was posted.
  EXPECT_TRUE(caixa->LancarMovimento(TTipoLancamentoCaixa::tcSangria, 100, "").isEmpty());
  EXPECT_TRUE(notificador.Disse("Não existe caixa aberto, não é possível efetuar lançamento!"));
  caixa->AbrirNovoCaixa(relogio.Agora());
  struct Caso { TTipoLancamentoCaixa tipo; double valor; double gravado; const char* texto; };
  // Values are given as positive amounts and the kind decides the sign: opening and supply go in,
  // withdrawal and closing go out, so a Sangria of 100 is stored as -100. The order matters,
  // because the edits below address these lines by the ids they receive.
  const Caso casos[] = {{TTipoLancamentoCaixa::tcAbertura, 50, 50, "Abertura de caixa"},
                        {TTipoLancamentoCaixa::tcSangria, 100, -100, "Sangria"},
                        {TTipoLancamentoCaixa::tcSuprimento, 100, 100, "Suprimento"},
                        {TTipoLancamentoCaixa::tcFechamento, 300, -300, "Fechamento de caixa"}};
  for (const auto& c : casos) {
    const QString id = caixa->LancarMovimento(c.tipo, c.valor, "obs");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_DOUBLE_EQ(Linha(id, "fcl_valor"), c.gravado) << c.texto;
    EXPECT_EQ(LinhaTxt(id, "fcl_descricao"), c.texto);
    EXPECT_EQ(LinhaTxt(id, "fcl_lancamento_tipo"), "M");
    EXPECT_EQ(Linha(id, "fcl_tipo"), 3);
    EXPECT_EQ(LinhaTxt(id, "fcl_caixa_idpk"), caixa->Idpk);
  }
  // Line ids count down from -1 in posting order, so -1 is the opening and -2 the withdrawal.
  EXPECT_EQ(Str("select list(fcl_idpk) from (select fcl_idpk from financeiro_conta_lancamento order by 1 desc)"),
            "-1,-2,-3,-4");
  // An edit keeps the line's id and applies the kind's sign again, so 80 is stored as -80. The
  // empty note replaces the earlier "obs" instead of leaving it.
  EXPECT_EQ(caixa->EditarLancamento(TTipoLancamentoCaixa::tcSangria, 80, "", "-2"), "-2");
  EXPECT_DOUBLE_EQ(Linha("-2", "fcl_valor"), -80);
  EXPECT_TRUE(LinhaTxt("-2", "fcl_observacao").isEmpty());
  caixa->EditarLancamento(TTipoLancamentoCaixa::tcAbertura, 80, "x", "-1");
  EXPECT_DOUBLE_EQ(Linha("-1", "fcl_valor"), 80);
}

TEST_F(CaixaTest, AReversalIsMadeOnceAndOnlyOfALineThatExists) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  const QString sangria = caixa->LancarMovimento(TTipoLancamentoCaixa::tcSangria, 100, "");
  EXPECT_FALSE(caixa->LancarMovimentoEstorno("-999"));
  EXPECT_FALSE(caixa->LancarMovimentoEstorno(""));
  ASSERT_TRUE(caixa->LancarMovimentoEstorno(sangria));
  // The withdrawal took id -1, so its reversal is -2, with the opposite value.
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_idpk = -2"), 100);
  EXPECT_EQ(Num("select fcl_tipo from financeiro_conta_lancamento where fcl_idpk = -2"), 7);
  // A manual line has no origin, so its reversal has none either.
  EXPECT_TRUE(Str("select fcl_origem from financeiro_conta_lancamento where fcl_idpk = -2").isEmpty());
  EXPECT_EQ(Str("select fcl_descricao from financeiro_conta_lancamento where fcl_idpk = -2"),
            "Estorno do lancamento - Sangria");
  EXPECT_FALSE(caixa->LancarMovimentoEstorno(sangria));  // not twice

  // Two withdrawals alike take two reversals, never a third.
  const QString outra = caixa->LancarMovimento(TTipoLancamentoCaixa::tcSangria, 100, "");
  // This line matches the first in value and text, yet the first one's reversal must not count as
  // its own. After it there are two of each, and both further attempts are refused.
  EXPECT_TRUE(caixa->LancarMovimentoEstorno(outra));
  EXPECT_FALSE(caixa->LancarMovimentoEstorno(outra));
  EXPECT_FALSE(caixa->LancarMovimentoEstorno(sangria));
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 4);
  // Two lines of -100 and two of +100 cancel out.
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento"), 0);
}

TEST_F(CaixaTest, ReversingASaleLineKeepsItsOriginAndOnlyAnOpenRegistersLineIsReversed) {
  CaixaDe("ANTIGO", 1, 7, 2, -1, "current_timestamp", 0);
  // The 190-character description is there to overflow its reversal: the prefix "Estorno do
  // lancamento - " adds 24, making 214, which has to be cut to the 200 checked below.
  Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_forma_pagamento_idpk, "
       "fcl_lancamento_tipo, fcl_valor, fcl_descricao, fcl_tipo, fcl_origem, fcl_origem_id) values (-1, 1, 'ANTIGO', "
       "101, 'A', 50, '" + std::string(190, 'x') + "', 4, 1, '-5')");
  caixa->AbrirNovoCaixa(relogio.Agora());
  // A line of a closed register is not reversed; once it belongs to the open one it is.
  EXPECT_FALSE(caixa->LancarMovimentoEstorno("-1"));
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);
  // No where clause is needed, since this is the only line in the table.
  Exec("update financeiro_conta_lancamento set fcl_caixa_idpk = '" + caixa->Idpk.toStdString() + "'");
  ASSERT_TRUE(caixa->LancarMovimentoEstorno("-1"));
  db::Query q(*escrita);
  q.Open("select * from financeiro_conta_lancamento where fcl_idpk = -2");
  // The reversed value is negative here and the type is 6, where reversing a withdrawal into a
  // positive value gave 7.
  EXPECT_DOUBLE_EQ(q.FieldByName("fcl_valor").AsFloat(), -50);
  EXPECT_EQ(q.FieldByName("fcl_tipo").AsInteger(), 6);
  EXPECT_EQ(q.FieldByName("fcl_lancamento_tipo").AsString(), "M");
  EXPECT_EQ(q.FieldByName("fcl_origem").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("fcl_origem_id").AsString(), "-5");
  EXPECT_EQ(q.FieldByName("fcl_forma_pagamento_idpk").AsInteger(), 101);
  // The reversal goes into the register that is open now, whose id the line was given above.
  EXPECT_EQ(QString::fromStdString(q.FieldByName("fcl_caixa_idpk").AsString()), caixa->Idpk);
  EXPECT_EQ(q.FieldByName("fcl_descricao").AsString().size(), 200u);

  // A line whose register is gone, or that never had one, is reversed into the open register.
  Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_lancamento_tipo, "
       "fcl_valor, fcl_descricao, fcl_tipo) values (-10, 1, 'SUMIU', 'M', -30, 'Sangria', 3)");
  Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_lancamento_tipo, fcl_valor, "
       "fcl_descricao, fcl_tipo) values (-11, 1, 'M', 15, 'Suprimento', 3)");
  for (const char* id : {"-10", "-11"}) {
    // Measured on each pass because the first reversal changes the sum. It starts at -15 (50 - 50
    // - 30 + 15), reaches 15 once the -30 is reversed, and 0 once the 15 is.
    const double antes = Num("select sum(fcl_valor) from financeiro_conta_lancamento");
    ASSERT_TRUE(caixa->LancarMovimentoEstorno(id)) << id;
    EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento"),
                     antes - Num(std::string("select fcl_valor from financeiro_conta_lancamento where fcl_idpk = ") + id));
    // The new line takes an id below all existing ones, so the lowest id is the reversal just
    // made.
    EXPECT_EQ(Str("select fcl_caixa_idpk from financeiro_conta_lancamento where fcl_idpk = "
                  "(select min(fcl_idpk) from financeiro_conta_lancamento)"),
              caixa->Idpk);
  }
}

TEST_F(CaixaTest, ReturnsPostBySignOfTheRefund) {
  Exec("insert into forma_pagamento (fop_idpk, fop_descricao, fop_classificacao) values (1, 'Dinheiro', 1)");
  Exec("insert into forma_pagamento (fop_idpk, fop_descricao, fop_classificacao) values (2, 'Vale', 88)");
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (1, 1, 'Bia')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (5, 1, 1)");
  // D1 and D2 are alike, 40 each for the same customer, except for the payment form, so any
  // difference in their postings comes from the form's classification.
  for (int i : {1, 2})
    Exec("insert into devolucao (sincronizacao, metodo_sincronizacao, gerar_nfe_devolucao, dev_idpk, dev_empresa_idpk, "
         "dev_data_insercao, dev_tipo, dev_cliente_idpk, dev_data_devolucao, dev_forma_pagamento_idpk, "
         "dev_total_produtos, dev_desconto_tipo, dev_desconto_valor, dev_acrescimo, dev_valor_total, "
         "dev_financeiro_lancado, dev_estoque_lancado, dev_excluido) values (1, 1, 0, 'D" + std::to_string(i) +
         "', 1, current_timestamp, 1, 5, current_date, " + std::to_string(i) + ", 40, '$', 0, 0, 40, 0, 0, 0)");
  caixa->AbrirNovoCaixa(relogio.Agora());
  struct Caso { const char* dev; bool estorno; int tipo; double valor; const char* texto; };
  // Cash leaves the register on a return (-40) and comes back when it is reversed (+40). The form
  // with classification 88 posts +40 both ways, so there only the type and the text tell the
  // return from its reversal.
  const Caso casos[] = {{"D1", false, 12, -40, "Devolução - Dinheiro - Bia"},
                        {"D1", true, 6, 40, "Estorno da devolução - Dinheiro - Bia"},
                        {"D2", false, 13, 40, "Devolução - Vale - Bia"},
                        {"D2", true, 7, 40, "Estorno da devolução - Vale - Bia"}};
  for (const auto& c : casos) {
    // Leaves one line per case, which the reads without a where clause below depend on.
    Exec("delete from financeiro_conta_lancamento");
    ASSERT_TRUE(caixa->PostarFinanceiroDevolucao(c.dev, c.estorno));
    EXPECT_EQ(Num("select fcl_tipo from financeiro_conta_lancamento"), c.tipo) << c.texto;
    EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento"), c.valor) << c.texto;
    EXPECT_EQ(Str("select fcl_descricao from financeiro_conta_lancamento"), QString::fromUtf8(c.texto));
    EXPECT_EQ(Num("select fcl_origem from financeiro_conta_lancamento"), 11);
  }
}

// A posting that fails is logged under its operation's name once, whichever caller raised it, and the
// log-only entries of the sale and bonus postings do not log it a second time.
TEST_F(CaixaTest, AFailedPostingIsLoggedOnceUnderItsOperation) {
  Exec("insert into forma_pagamento (fop_idpk, fop_descricao, fop_classificacao) values (1, 'Dinheiro', 1)");
  Exec("insert into devolucao (sincronizacao, metodo_sincronizacao, gerar_nfe_devolucao, dev_idpk, dev_empresa_idpk, "
       "dev_data_insercao, dev_tipo, dev_data_devolucao, dev_forma_pagamento_idpk, dev_total_produtos, "
       "dev_desconto_tipo, dev_desconto_valor, dev_acrescimo, dev_valor_total, dev_financeiro_lancado, "
       "dev_estoque_lancado, dev_excluido) values (1, 1, 0, 'D1', 1, current_timestamp, 1, current_date, 1, 40, '$', "
       "0, 0, 40, 0, 0, 0)");
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_valor_total) values (7, 1, current_date, 25)");
  // Opened before inserts are made to fail, so that the postings get as far as writing their line.
  caixa->AbrirNovoCaixa(relogio.Agora());
  Falhar("insert", "financeiro_conta_lancamento", "1 = 1");
  struct Caso { const char* tag; std::function<void()> postar; };
  // The Postar calls raise and the Lancar one does not: it has no guard around it, so an exception
  // escaping it would fail the test. The expected tag is the Lancar name in both cases.
  const Caso casos[] = {
      {"LancarFinanceiroDevolucao", [&] { EXPECT_ANY_THROW(caixa->PostarFinanceiroDevolucao("D1", false)); }},
      {"LancarFinanceiroBonificacao", [&] { EXPECT_ANY_THROW(caixa->PostarFinanceiroBonificacao("7", true)); }},
      {"LancarFinanceiroBonificacao", [&] { caixa->LancarFinanceiroBonificacao("7", true); }},
  };
  for (const auto& c : casos) {
    // Cleared for each case so that a count of one means this posting logged exactly once.
    notificador.erros.clear();
    c.postar();
    ASSERT_EQ(notificador.erros.size(), 1u) << c.tag;
    EXPECT_TRUE(notificador.erros.front().startsWith(QString::fromLatin1(c.tag) + ":"))
        << notificador.erros.front().toStdString();
  }
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento"), 0);
}

// A receivable's payment goes only into an open register; a missing row is said in the register's own
// words.
TEST_F(CaixaTest, AReceivablePaymentNeedsAnOpenRegisterAndItsRows) {
  Exec("insert into forma_pagamento (fop_idpk, fop_descricao, fop_classificacao) values (1, 'Dinheiro', 1)");
  Exec("insert into financeiro_movimento (selecionado, fmo_idpk, fmo_empresa_idpk, fmo_excluido, fmo_status, "
       "fmo_original_valor, fmo_valor, fmo_parcela, fmo_link_pagamento_tipo, fmo_ultima_alteracao, fmo_descricao) "
       "values (0, 70, 1, 0, 'Quitada', 120, 120, 1, 0, current_timestamp, 'Parcela 1/3')");
  // The payment is stored as -120 and dated two days before the test's clock; both matter in the
  // checks below.
  Exec("insert into financeiro_movimento_lancamento (sincronizacao, fml_idpk, fml_empresa_idpk, fml_financeiro_lancar, "
       "fml_lancamento_tipo, fml_valor, fml_tipo, fml_estorno_aceita, fml_excluido, fml_data, "
       "fml_financeiro_movimento_idpk, fml_forma_pagamento_idpk) values (1, 80, 1, 0, 'M', -120, 1, 0, 0, "
       "date '2026-03-18', 70, 1)");
  // The account and its payment both exist, so the missing open register is the only thing left to
  // refuse this.
  EXPECT_ANY_THROW(caixa->PostarFinanceiroRecebimentoConta("70", "80", false));
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 0);

  caixa->AbrirNovoCaixa(relogio.Agora());
  // The last argument marks a grouped receipt, which adds "(Agrupada)" to the description.
  caixa->PostarFinanceiroRecebimentoConta("70", "80", true);
  db::Query q(*escrita);
  q.Open("select * from financeiro_conta_lancamento");
  ASSERT_EQ(q.RecordCount(), 1);
  // The stored -120 enters the register as +120, under the payment's own date, 18 March, and not
  // the clock's 20 March. The origin id is the account's, 70, not the payment's.
  EXPECT_DOUBLE_EQ(q.FieldByName("fcl_valor").AsFloat(), 120);
  EXPECT_EQ(q.FieldByName("fcl_tipo").AsInteger(), 10);
  EXPECT_EQ(q.FieldByName("fcl_data").AsDate(), QDate(2026, 3, 18));
  EXPECT_EQ(q.FieldByName("fcl_origem").AsInteger(), 5);
  EXPECT_EQ(q.FieldByName("fcl_origem_id").AsString(), "70");
  EXPECT_EQ(q.FieldByName("fcl_descricao").AsString(), "Recebimento de conta (Agrupada) - Dinheiro - Parcela 1/3");

  // Each case breaks one id and keeps the other valid, so the two texts show which lookup came
  // back empty.
  const struct {
    const char *conta, *lancamento, *texto;
  } faltas[] = {{"71", "80", "Não foi possível encontrar a conta a receber quitada para lançar a movimentação no caixa"},
                {"70", "81",
                 "Não foi possível encontrar o lancamento de recebimento da conta a receber quitada para lançar a "
                 "movimentação no caixa"}};
  for (const auto& f : faltas) {
    try {
      caixa->PostarFinanceiroRecebimentoConta(f.conta, f.lancamento, false);
      // Reached only if the call did not throw. It records the failure without stopping, so the
      // second case still runs.
      ADD_FAILURE() << f.texto;
    } catch (const ELancamentoCaixa& e) {
      EXPECT_EQ(e.Texto, QString::fromUtf8(f.texto));
      EXPECT_STREQ(e.Tipo, "aviso");
      EXPECT_EQ(e.Segundos, 5);
    }
  }
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);

  // A read that fails is logged under the posting's name and raised on, with nothing posted.
  notificador.erros.clear();
  // Unlike the missing ids above, which read cleanly and find no row, this id makes the read
  // itself fail, so it ends in the log under the posting's name.
  EXPECT_ANY_THROW(caixa->PostarFinanceiroRecebimentoConta("70", "", false));
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("LancarFinanceiroRecebimentoConta: ")) << notificador.erros[0].toStdString();
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);
}

}  // namespace
}  // namespace kv::sale::test
