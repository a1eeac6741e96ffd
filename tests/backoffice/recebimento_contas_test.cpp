// The receipt of marked receivables on a real local database: the amount spread smallest first to
// the cent, fine and interest on the open balance, several customers, the cash lines and card/PIX
// rows, another company's marks untouched, the checks' messages, and a failure at each write
// leaving the database (and the marks) as before.
#include "backoffice/contas_receber.h"
#include "backoffice/recebimento_contas.h"
#include "core/db/update_db.h"
#include "core/valor_monetario.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class RecebimentoTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (2, 2)");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
         "fop_cobranca_integrada) values (1, 1, 'Dinheiro', 1, 1, 'N')");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
         "fop_cobranca_integrada) values (3, 1, 'Crédito', 3, 1, 'N')");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
         "fop_cobranca_integrada) values (7, 1, 'PIX', 7, 1, 'N')");
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo) values (4, 1, 'Caixa', 'C')");
    caixa = std::make_unique<TCaixa>(*ctx);
    rec = std::make_unique<TRecebimentoContas>(*ctx, caixa.get());
  }
  void TearDown() override {
    rec.reset();
    caixa.reset();
    SaleDbTest::TearDown();
  }
  // A marked receivable: id, company, customer, amount, due day, paid so far, fine %, interest %/month, grace.
  void Conta(int id, double valor, const char* vencimento, int cliente = 9, int empresa = 1, double quitado = 0,
             double multa = 0, double juros = 0, int carencia = 0, const char* status = "Aberta") {
    Exec("insert into financeiro_movimento (selecionado, fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, "
         "fmo_data_vencimento, fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_quitada_valor_bruto, "
         "fmo_quitada_valor_liquido, fmo_multa, fmo_juros_mes, fmo_carencia_dias, fmo_ultima_alteracao) values (1, " +
         std::to_string(id) + ", " + std::to_string(empresa) + ", '" + status + "', " + std::to_string(valor) + ", '" +
         vencimento + "', " + std::to_string(cliente) + ", 'Cliente " + std::to_string(cliente) + "', 'Conta " +
         std::to_string(id) + "', " + std::to_string(quitado) + ", " + std::to_string(quitado) + ", " +
         std::to_string(multa) + ", " + std::to_string(juros) + ", " + std::to_string(carencia) +
         ", current_timestamp)");
  }
  TDadosRecebimento Dados(const char* valor, const char* forma = "1", int classificacao = 1) {
    TDadosRecebimento d;
    d.DataQuitacao = QDate(2026, 3, 20);
    d.Descricao = "Recebimento";
    d.FormaPagamentoIdpk = forma;
    d.Classificacao = classificacao;
    d.FinanceiroContaIdpk = "4";
    d.ValorTexto = valor;
    return d;
  }
  double Pago(int id) {
    return Num("select coalesce(-sum(fml_valor), 0) from financeiro_movimento_lancamento where "
               "fml_financeiro_movimento_idpk = " + std::to_string(id));
  }
  QString Status(int id) { return Str("select fmo_status from financeiro_movimento where fmo_idpk = " + std::to_string(id)); }
  void TirarFalhas() {
    std::vector<std::string> nomes;
    {
      db::Query q(*escrita);
      q.Open("select trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_name starting with 'FALHA_'");
      for (q.First(); !q.Eof(); q.Next()) nomes.push_back(q.Fields(0).AsString());
    }
    for (const auto& n : nomes) Exec("drop trigger " + n);
  }
  std::unique_ptr<TCaixa> caixa;
  std::unique_ptr<TRecebimentoContas> rec;
};

TEST_F(RecebimentoTest, LessThanTheTotalPaysSmallestFirstAndTheRestOnTheLast) {
  parametroControlarCaixa = "S";
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  Conta(10, 300, "2026-04-10");
  Conta(11, 100, "2026-04-10");
  Conta(12, 200, "2026-04-10");
  Conta(20, 50, "2026-04-10", 9, 2);  // another company's marked row
  rec->ListarContasSelecionadas();
  ASSERT_EQ(rec->Contas().size(), 3u);
  // The cards come as the rows are stored; only the posting goes by value.
  EXPECT_EQ(rec->Contas()[0]->MovimentoIdpk, "10");
  EXPECT_EQ(rec->Contas()[2]->MovimentoIdpk, "12");
  EXPECT_TRUE(rec->ContasReceberMesmoCliente);
  EXPECT_DOUBLE_EQ(rec->TotalValorAtualizado(), 600);
  const QStringList r = rec->Receber(Dados("350,00"));
  EXPECT_EQ(r, QStringList({"11;100", "12;200", "10;50"}));
  EXPECT_DOUBLE_EQ(Pago(11), 100);
  EXPECT_DOUBLE_EQ(Pago(12), 200);
  EXPECT_DOUBLE_EQ(Pago(10), 50);
  EXPECT_EQ(Status(11), "Quitada");
  EXPECT_EQ(Status(12), "Quitada");
  EXPECT_EQ(Status(10), "Aberta");
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_bruto from financeiro_movimento where fmo_idpk = 10"), 50);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1 and fmo_empresa_idpk = 1"), 0);
  EXPECT_EQ(Num("select selecionado from financeiro_movimento where fmo_idpk = 20"), 1);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_lancamento where fml_financeiro_movimento_idpk = 20"), 0);
  // One cash line per entry, grouped, for the amount applied.
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 5"), 3);
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento where fcl_origem = 5"), 350);
  EXPECT_EQ(Str("select first 1 fcl_descricao from financeiro_conta_lancamento where fcl_origem = 5"),
            "Recebimento de conta (Agrupada) - Dinheiro - Conta 11");
}

TEST_F(RecebimentoTest, OverdueWithInterestInFractionsOfACentPaysExactlyToTheCent) {
  // 100 overdue 17 days, 2% fine, 1%/month: 100 + 2 + 100 × 0.01/30 × 17 = 102.5666... → 102,57.
  Conta(30, 100, "2026-03-03", 9, 1, 0, 2, 1, 0);
  // 80 with 20 already paid, overdue 3 days within a grace of 5: no fine.
  Conta(31, 80, "2026-03-17", 9, 1, 20, 2, 1, 5);
  // 33,33 overdue past its grace of 1 day: fine and interest on it.
  Conta(32, 33.33, "2026-03-10", 9, 1, 0, 2, 2.5, 1);
  rec->ListarContasSelecionadas();
  auto* a = rec->BuscarContaReceber("30");
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->ValorAtualizado(), 102.56667, 1e-4);
  EXPECT_DOUBLE_EQ(rec->BuscarContaReceber("31")->ValorAtualizado(), 60);
  // 33,33 + 0,6666 + 33,33 × 0,025/30 × 10 = 34,27416... → 34,27
  const double total = rec->TotalValorAtualizado();
  EXPECT_DOUBLE_EQ(total, 102.57 + 60 + 34.27);
  const QStringList r = rec->Receber(Dados("196,84"));
  EXPECT_EQ(r, QStringList({"32;34,27", "31;60", "30;102,57"}));
  for (int id : {30, 31, 32}) EXPECT_EQ(Status(id), "Quitada") << id;
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_bruto from financeiro_movimento where fmo_idpk = 31"), 80);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where fmo_quitada_data = '2026-03-20'"), 3);

  // Two of 10 overdue one day at 2%/month, 10,00666... each: the total is their cents, 20,02 (not
  // 20,0133... rounded to 20,01), and receiving it settles both.
  Conta(33, 10, "2026-03-19", 9, 1, 0, 0, 2, 0);
  Conta(34, 10, "2026-03-19", 9, 1, 0, 0, 2, 0);
  rec->ListarContasSelecionadas();
  EXPECT_DOUBLE_EQ(rec->TotalValorAtualizado(), 20.02);
  QStringList duas = rec->Receber(Dados("20,02"));
  duas.sort();
  EXPECT_EQ(duas, QStringList({"33;10,01", "34;10,01"}));
  for (int id : {33, 34}) EXPECT_EQ(Status(id), "Quitada") << id;
}

TEST_F(RecebimentoTest, APartPaymentIsPaidWholeAndTheFineAndInterestRunOnWhatIsLeft) {
  // 100 overdue 30 days, 2% fine and 1%/month: 100 + 2 + 1 = 103. Each amount is paid whole, fine and
  // interest included; what is left the same day is the balance it left with 3 % on it, the same in
  // the receipt and in the list.
  struct Caso {
    const char* valor;
    double pago, resta;
    const char* status;
  };
  const Caso casos[] = {{"50,00", 50, 51.5, "Aberta"}, {"2,00", 2, 100.94, "Aberta"}, {"3,00", 3, 99.91, "Aberta"},
                        {"0,01", 0.01, 102.99, "Aberta"}, {"103,00", 103, 0, "Quitada"}};
  int id = 80;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    Conta(++id, 100, "2026-02-18", 9, 1, 0, 2, 1, 0);
    rec->ListarContasSelecionadas();
    ASSERT_EQ(core::ParaCentavos(rec->TotalValorAtualizado()), 10300);
    rec->Receber(Dados(c.valor));
    EXPECT_EQ(Status(id), c.status);
    for (const char* coluna : {"fmo_quitada_valor_bruto", "fmo_quitada_valor_liquido"})
      EXPECT_EQ(core::ParaCentavos(Num(std::string("select ") + coluna + " from financeiro_movimento where fmo_idpk = " +
                                       std::to_string(id))),
                core::ParaCentavos(c.pago))
          << coluna;
    Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk = " + std::to_string(id));
    rec->ListarContasSelecionadas();
    if (std::string(c.status) == "Aberta")
      EXPECT_EQ(core::ParaCentavos(rec->TotalValorAtualizado()), core::ParaCentavos(c.resta));
    TConsultaContasReceber q;
    q.EmpresaIdpk = "1";
    q.Hoje = QDate(2026, 3, 20);
    q.Busca = QString("Conta %1").arg(id);
    const auto linhas = ListarContasReceber(*ctx, q, 0);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(core::ParaCentavos(linhas[0].ValorAtualizado), core::ParaCentavos(c.resta));
    EXPECT_EQ(core::ParaCentavos(linhas[0].ValorQuitado), core::ParaCentavos(c.pago)) << "all that was paid";
    Exec("update financeiro_movimento set selecionado = 0 where fmo_idpk = " + std::to_string(id));
  }
  // A part payment of a lost receivable opens it again.
  Conta(89, 100, "2026-04-01", 9, 1, 0, 0, 0, 0, "Perdida");
  rec->ListarContasSelecionadas();
  rec->Receber(Dados("10,00"));
  EXPECT_EQ(Status(89), "Aberta");
  Exec("update financeiro_movimento set selecionado = 0 where fmo_idpk = 89");
  // Two part payments the same day: 50 and 20 paid leave 30 with 3 % on it.
  Conta(90, 100, "2026-02-18", 9, 1, 0, 2, 1, 0);
  for (const char* v : {"50,00", "20,00"}) {
    Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk = 90");
    rec->ListarContasSelecionadas();
    rec->Receber(Dados(v));
  }
  Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk = 90");
  rec->ListarContasSelecionadas();
  EXPECT_EQ(core::ParaCentavos(rec->TotalValorAtualizado()), 3090);
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_bruto from financeiro_movimento where fmo_idpk = 90"), 70);
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_liquido from financeiro_movimento where fmo_idpk = 90"), 70);
}

// The fine and interest typed by hand (1,50 on 27,90) with 5,00 received: 5,00 is what is paid, as the
// server records it, and the list asks the balance left with its own fine and interest on it.
TEST_F(RecebimentoTest, AFineAndInterestTypedByHandArePaidWithTheWholeAmount) {
  Conta(75, 27.9, "2026-03-10", 9, 1, 0, 2, 3, 0);
  rec->ListarContasSelecionadas();
  rec->BuscarContaReceber("75")->JurosMultaManual = 1.5;
  rec->BuscarContaReceber("75")->UsaJurosMultaManual = true;
  ASSERT_EQ(core::ParaCentavos(rec->TotalValorAtualizado()), 2940);
  EXPECT_EQ(rec->Receber(Dados("5,00")), QStringList({"75;5"}));
  EXPECT_EQ(Status(75), "Aberta");
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_bruto from financeiro_movimento where fmo_idpk = 75"), 5);
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_liquido from financeiro_movimento where fmo_idpk = 75"), 5);
  TConsultaContasReceber q;
  q.EmpresaIdpk = "1";
  q.Hoje = QDate(2026, 3, 20);
  const auto linhas = ListarContasReceber(*ctx, q, 0);
  ASSERT_EQ(linhas.size(), 1u);
  // 22,90 + 2 % (0,458) + ten days at 3 % a month (0,229).
  EXPECT_EQ(core::ParaCentavos(linhas[0].ValorAtualizado), 2359);
}

// 1.000,00 due on the 10th, 2 % fine, 3 %/month, 5 days of grace: 530,00 paid ten days late leaves
// 470,00, on which fine and interest run from the due date; 3,00 more leaves 467,00. The receipt, the
// list and the detail ask the same amount each time.
TEST_F(RecebimentoTest, InterestRunsOnTheBalanceEachPartPaymentLeft) {
  Conta(70, 1000, "2026-03-10", 9, 1, 0, 2, 3, 5);
  rec->ListarContasSelecionadas();
  ASSERT_EQ(core::ParaCentavos(rec->TotalValorAtualizado()), 103000);
  rec->Receber(Dados("530,00"));
  const auto devido = [&](const QDate& hoje, long long centavos, long long saldo) {
    SCOPED_TRACE(hoje.toString(Qt::ISODate).toStdString());
    relogio.Definir(QDateTime(hoje, QTime(9, 0)));
    Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk = 70");
    rec->ListarContasSelecionadas();
    EXPECT_EQ(core::ParaCentavos(rec->TotalValorAtualizado()), centavos);
    TConsultaContasReceber q;
    q.EmpresaIdpk = "1";
    q.Hoje = hoje;
    const auto linhas = ListarContasReceber(*ctx, q, 0);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(core::ParaCentavos(linhas[0].ValorAtualizado), centavos);
    const TDetalheContaReceber d = DetalharContaReceber(*ctx, "70", hoje);
    EXPECT_EQ(core::ParaCentavos(d.Dados.ValorAtualizado), centavos);
    EXPECT_EQ(core::ParaCentavos(d.Multa + d.Juros), centavos - saldo);
  };
  // 470 + 9,40 of fine + 20 days of interest (9,40).
  devido(QDate(2026, 3, 30), 48880, 47000);
  TDadosRecebimento tres = Dados("3,00");
  tres.DataQuitacao = QDate(2026, 3, 30);
  rec->Receber(tres);
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_bruto from financeiro_movimento where fmo_idpk = 70"), 533);
  devido(QDate(2026, 3, 30), 48568, 46700);
  devido(QDate(2026, 4, 9), 49035, 46700);
  TDadosRecebimento resto = Dados("490,35");
  resto.DataQuitacao = QDate(2026, 4, 9);
  rec->Receber(resto);
  EXPECT_EQ(Status(70), "Quitada");
}

// A row an earlier receipt left with the fine and interest it settled apart from the principal (the net
// above the gross) is still asked its day-by-day amount: its payments are replayed, on the list's page
// (read for such rows alone), at its opening and in the detail alike.
TEST_F(RecebimentoTest, ARowWithFineAndInterestPaidApartStillReplaysItsPayments) {
  Conta(71, 1000, "2026-03-10", 9, 1, 0, 2, 3, 5);
  Conta(72, 100, "2026-04-10");
  Exec("update financeiro_movimento set selecionado = 0, fmo_quitada_valor_bruto = 500, fmo_quitada_valor_liquido = 530 "
       "where fmo_idpk = 71");
  Exec("insert into financeiro_movimento_lancamento (fml_idpk, fml_financeiro_movimento_idpk, fml_empresa_idpk, fml_data, "
       "fml_tipo, fml_valor, fml_excluido) values (-71, 71, 1, '2026-03-20', 'Quitação', -530, 'N')");
  const QDate hoje(2026, 3, 30);
  TConsultaContasReceber q;
  q.EmpresaIdpk = "1";
  q.Hoje = hoje;
  // 500 left from the 20th, ten days of interest on it: 505.
  const auto linhas = ListarContasReceber(*ctx, q, 0);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(core::ParaCentavos(linhas[0].ValorAtualizado), 50500);
  EXPECT_EQ(core::ParaCentavos(linhas[1].ValorAtualizado), 10000);
  const auto abertura = AbrirContasReceber(*ctx, q, 30, false);
  ASSERT_EQ(abertura.Linhas.size(), 2u);
  EXPECT_EQ(core::ParaCentavos(abertura.Linhas[0].ValorAtualizado), 50500);
  EXPECT_EQ(core::ParaCentavos(DetalharContaReceber(*ctx, "71", hoje).Dados.ValorAtualizado), 50500);
}

// A marked row the amount did not reach is written back too: "Aberta" (a lost one as well), unmarked,
// with what it had settled before.
TEST_F(RecebimentoTest, AMarkedRowTheAmountDidNotReachEndsOpenWithItsEarlierSettlement) {
  Conta(60, 10, "2026-04-10");
  Conta(61, 100, "2026-04-10", 9, 1, 25, 0, 0, 0, "Perdida");
  rec->ListarContasSelecionadas();
  rec->Receber(Dados("10,00"));
  EXPECT_EQ(Status(60), "Quitada");
  EXPECT_EQ(Status(61), "Aberta");
  EXPECT_EQ(Num("select selecionado from financeiro_movimento where fmo_idpk = 61"), 0);
  EXPECT_DOUBLE_EQ(Num("select fmo_quitada_valor_bruto from financeiro_movimento where fmo_idpk = 61"), 25);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_lancamento where fml_financeiro_movimento_idpk = 61"), 0);
}

TEST_F(RecebimentoTest, TotalsCountRowsWhosePaidAmountsCameDownNull) {
  Conta(95, 100, "2026-03-10");
  Conta(96, 40, "2026-03-20");
  Conta(97, 60, "2026-04-20");
  Exec("update financeiro_movimento set fmo_quitada_valor_bruto = null, fmo_quitada_valor_liquido = null");
  TConsultaContasReceber c;
  c.EmpresaIdpk = "1";
  c.Hoje = QDate(2026, 3, 20);
  const auto t = TotalizarContasReceber(*ctx, c);
  EXPECT_DOUBLE_EQ(t.Vencidos.Valor, 100);
  EXPECT_DOUBLE_EQ(t.VencemHoje.Valor, 40);
  EXPECT_DOUBLE_EQ(t.AVencer.Valor, 60);
  EXPECT_DOUBLE_EQ(t.Total.Valor, 200);
  EXPECT_EQ(t.Total.Qtde, 3);
}

TEST_F(RecebimentoTest, SeveralCustomersTakeTheWholeTotal) {
  // A row without a customer between two customers' rows does not make them one customer.
  Conta(37, 1, "2026-04-01", 1);
  Conta(38, 1, "2026-04-01", 0);
  Conta(39, 1, "2026-04-01", 2);
  Exec("update financeiro_movimento set fmo_cliente_idpk = null where fmo_idpk = 38");
  rec->ListarContasSelecionadas();
  EXPECT_FALSE(rec->ContasReceberMesmoCliente);
  Exec("update financeiro_movimento set selecionado = 0 where fmo_idpk in (37, 38, 39)");
  Conta(40, 10.10, "2026-04-01", 1);
  Conta(41, 20.20, "2026-04-01", 2);
  rec->ListarContasSelecionadas();
  EXPECT_FALSE(rec->ContasReceberMesmoCliente);
  EXPECT_TRUE(rec->ContaReceberIdpk.isEmpty());
  rec->Receber(Dados("30,30"));
  EXPECT_EQ(Status(40), "Quitada");
  EXPECT_EQ(Status(41), "Quitada");
}

TEST_F(RecebimentoTest, CardAndPixRowsNameTheirOwnReceivable) {
  Conta(50, 10, "2026-04-01");
  Conta(51, 20, "2026-04-01");
  rec->ListarContasSelecionadas();
  rec->Receber(Dados("30,00", "3", 3));
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 2);
  EXPECT_DOUBLE_EQ(Num("select fmc_valor from financeiro_movimento_cartao where fmc_origem_id = '51'"), 20);
  EXPECT_EQ(Num("select fmc_tipo from financeiro_movimento_cartao where fmc_origem_id = '50'"), 2);
  EXPECT_EQ(Num("select min(fml_financeiro_lancar) from financeiro_movimento_lancamento"), 2);
  Conta(52, 15, "2026-04-01");
  rec->ListarContasSelecionadas();
  rec->Receber(Dados("15", "7", 7));
  EXPECT_EQ(Str("select fmp_origem_id from financeiro_movimento_pix"), "52");
  EXPECT_EQ(Str("select fmp_status from financeiro_movimento_pix"), "Liquidado");
}

TEST_F(RecebimentoTest, ChecksRefuseWithTheirMessagesAndWriteNothing) {
  Conta(60, 100, "2026-04-01");
  Conta(61, 50, "2026-04-01", 9, 1, 0, 0, 0, 0, "Cancelada");
  rec->ListarContasSelecionadas();
  EXPECT_EQ(rec->Validar(Dados("10")), "Não é possível receber a conta \"Conta 61\": ela está CANCELADA.");
  rec->Desmarcar("61");
  Conta(62, 50, "2026-04-01", 9, 1, 0, 0, 0, 0, "Prevista");
  rec->ListarContasSelecionadas();
  EXPECT_EQ(rec->Validar(Dados("10")), "Não é possível receber a conta \"Conta 62\": ela está PREVISTA.");
  rec->Desmarcar("62");
  EXPECT_EQ(Num("select selecionado from financeiro_movimento where fmo_idpk = 61"), 0);
  const std::string antes = DumpAll();
  struct {
    const char* valor;
    const char* conta;
    const char* forma;
    const char* msg;
  } casos[] = {
      {"100,01", "4", "1", "Não é permitido informar o valor a receber maior que o total a receber!"},
      {"10", "", "1", "Obrigatório informar uma conta!"},
      {"10", "4", "", "Obrigatório informar uma forma de pagamento!"},
      {"0", "4", "1", "Obrigatório informar um valor a receber!"},
      {"abc", "4", "1", "Obrigatório informar um valor a receber!"},
      {"1,0,0", "4", "1", "Obrigatório informar um valor a receber!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    auto d = Dados(c.valor, c.forma);
    d.FinanceiroContaIdpk = c.conta;
    EXPECT_EQ(rec->Validar(d), QString::fromUtf8(c.msg));
    EXPECT_THROW(rec->Receber(d), ERecebimentoConta);
  }
  auto d = Dados("10");
  d.CobrancaVisivel = true;
  EXPECT_EQ(rec->Validar(d), "Não é possível finalizar sem ter RECEBIDO a transação!");
  EXPECT_EQ(DumpAll(), antes);
  // A register controlled and none open.
  parametroControlarCaixa = "S";
  EXPECT_THROW(rec->Receber(Dados("10")), ERecebimentoConta);
  EXPECT_EQ(DumpAll(), antes);
}

TEST_F(RecebimentoTest, ARowChangedOrMarkedSinceListedRefusesAndNothingIsWritten) {
  Conta(70, 100, "2026-04-01");
  rec->ListarContasSelecionadas();
  Exec("update financeiro_movimento set fmo_valor = 90 where fmo_idpk = 70");
  const std::string antes = DumpAll();
  EXPECT_THROW(rec->Receber(Dados("50")), EContasAlteradas);
  EXPECT_EQ(DumpAll(), antes);
  rec->ListarContasSelecionadas();
  Conta(71, 10, "2026-04-01");  // marked elsewhere after the listing
  EXPECT_THROW(rec->Receber(Dados("50")), EContasAlteradas);
  rec->ListarContasSelecionadas();
  EXPECT_EQ(rec->Receber(Dados("50")), QStringList({"71;10", "70;40"}));
}

TEST_F(RecebimentoTest, AFailureAtEachWriteLeavesTheDatabaseAsBeforeAndARetryPostsOnce) {
  parametroControlarCaixa = "S";
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  Conta(80, 10, "2026-04-01");
  Conta(81, 20, "2026-04-01");
  const char* falhas[][3] = {
      {"insert", "financeiro_movimento_lancamento", "new.fml_financeiro_movimento_idpk = 81"},
      {"insert", "financeiro_movimento_cartao", "new.fmc_origem_id = '81'"},
      {"insert", "financeiro_conta_lancamento", "new.fcl_origem_id = '81'"},
      {"update", "financeiro_movimento", "new.fmo_idpk = 81"},
  };
  const std::string antes = DumpAll();
  for (const auto& f : falhas) {
    SCOPED_TRACE(f[1]);
    Falhar(f[0], f[1], f[2]);
    rec->ListarContasSelecionadas();
    notificador.avisos.clear();
    EXPECT_ANY_THROW(rec->Receber(Dados("30", "3", 3)));
    EXPECT_EQ(DumpAll(), antes);
    // The card row's own failure is said as such before the receipt's.
    EXPECT_EQ(notificador.Disse("Não foi possivel salvar a transação do cartão!"),
              std::string(f[1]) == "financeiro_movimento_cartao");
    TirarFalhas();
  }
  rec->ListarContasSelecionadas();
  rec->Receber(Dados("30", "3", 3));
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 2);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 5"), 2);
}


TEST(TagContaReceber, FromStatusAndDueDate) {
  const QDate hoje(2026, 3, 20);
  struct {
    const char* status;
    QDate venc;
    const char* tag;
  } casos[] = {{"Aberta", hoje, "VENCENDO"},         {"Aberta", hoje.addDays(6), "VENCENDO"},
               {"Aberta", hoje.addDays(7), "ABERTA"}, {"Aberta", hoje.addDays(-1), "VENCIDA"},
               {"Quitada", hoje.addDays(-9), "QUITADA"}, {"Prevista", hoje, "PREVISTA"},
               {"Perdida", hoje, "PERDIDA"},          {"Cancelada", hoje.addDays(-3), "CANCELADA"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tag);
    const QString tag = TagStatusContaReceber(c.status, c.venc, hoje);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(ContaPermiteRecebimento(tag), QString(c.tag) != "QUITADA" && QString(c.tag) != "PREVISTA" &&
                                                QString(c.tag) != "CANCELADA");
  }
}

TEST_F(RecebimentoTest, ListSearchFilterTotalsAndMarksOfTheOpenCompany) {
  Conta(1, 100, "2026-03-10", 9, 1, 40, 2, 0, 0);  // overdue, 60 open: 60 + 1,20 fine
  Conta(2, 50, "2026-03-20");                        // due today
  Conta(3, 70, "2026-04-20", 9, 1, 70, 0, 0, 0, "Quitada");
  Conta(4, 30, "2026-04-20", 9, 1, 0, 0, 0, 0, "Cancelada");
  Conta(5, 10, "2026-04-20", 9, 1, 0, 0, 0, 0, "Renegociada");
  Conta(6, 20, "2026-04-01", 9, 2);  // another company
  Exec("update financeiro_movimento set fmo_sacado_nome = 'João D''Ávila' where fmo_idpk = 2");
  TConsultaContasReceber c;
  c.EmpresaIdpk = "1";
  c.Hoje = QDate(2026, 3, 20);
  auto ids = [&] {
    QStringList r;
    for (const auto& d : ListarContasReceber(*ctx, c, 0)) r << d.Idpk;
    return r;
  };
  EXPECT_EQ(ids(), QStringList({"1", "2", "3", "4"}));
  const auto linhas = ListarContasReceber(*ctx, c, 0);
  EXPECT_DOUBLE_EQ(linhas[0].ValorAtualizado, 61.2);
  EXPECT_EQ(linhas[3].Tag, "CANCELADA");
  EXPECT_DOUBLE_EQ(linhas[3].ValorAtualizado, 0);
  c.Busca = "joao d'avila";
  EXPECT_EQ(ids(), QStringList({"2"}));
  c.Busca = "%";  // a typed wildcard is one
  EXPECT_EQ(ids(), QStringList({"1", "2", "3", "4"}));
  // A search of blanks lists everything while the boxes (and the opening's boxes) filter with it; a
  // blank after the name is searched for as typed.
  c.Busca = "   ";
  EXPECT_EQ(ids(), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(TotalizarContasReceber(*ctx, c).Total.Qtde, 0);
  const auto brancos = AbrirContasReceber(*ctx, c);
  EXPECT_EQ(brancos.Linhas.size(), 4u);
  EXPECT_EQ(brancos.Totais.Total.Qtde, 0);
  c.Busca = "joao d'avila ";
  EXPECT_EQ(ids(), QStringList());
  c.Busca.clear();
  c.Filtro.Status = 2;  // "Vencida"
  EXPECT_EQ(ids(), QStringList({"1"}));
  c.Filtro.Status = 6;  // "Cancelada"
  EXPECT_EQ(ids(), QStringList({"4"}));
  // A cancelled receivable is owed nothing: not in a narrowed list's boxes, not among the open ones.
  const auto tc = TotalizarContasReceber(*ctx, c);
  EXPECT_EQ(tc.AVencer.Qtde, 0);
  EXPECT_DOUBLE_EQ(tc.AVencer.Valor, 0);
  c.Filtro.Status = 0;
  c.Situacao = "abertas";
  EXPECT_EQ(ids(), QStringList());
  c.Situacao.clear();
  c.Filtro.Status = 0;
  c.Situacao = "vencem_hoje";
  EXPECT_EQ(ids(), QStringList({"2"}));
  c.Situacao.clear();
  const auto t = TotalizarContasReceber(*ctx, c);
  EXPECT_DOUBLE_EQ(t.Vencidos.Valor, 60);
  EXPECT_EQ(t.Vencidos.Qtde, 1);
  EXPECT_DOUBLE_EQ(t.VencemHoje.Valor, 50);
  EXPECT_DOUBLE_EQ(t.Recebidos.Valor, 110);
  EXPECT_EQ(t.Recebidos.Qtde, 2);
  EXPECT_EQ(t.AVencer.Qtde, 0);
  EXPECT_EQ(t.Total.Qtde, 4);
  // The emission range takes its last day whole: a row emitted that afternoon is in, the next midnight's is not.
  Exec("update financeiro_movimento set fmo_data_emissao = '2026-03-15 15:00:00' where fmo_idpk = 1");
  Exec("update financeiro_movimento set fmo_data_emissao = '2026-03-16 00:00:00' where fmo_idpk = 2");
  Exec("update financeiro_movimento set fmo_data_emissao = '2026-02-28 23:59:59' where fmo_idpk in (3, 4)");
  c.Filtro.FiltraEmissao = true;
  c.Filtro.DeEmissao = QDate(2026, 3, 1);
  c.Filtro.AteEmissao = QDate(2026, 3, 15);
  EXPECT_EQ(ids(), QStringList({"1"}));
  const auto te = TotalizarContasReceber(*ctx, c);
  EXPECT_EQ(te.Vencidos.Qtde, 1);
  EXPECT_EQ(te.VencemHoje.Qtde, 0);
  c.Filtro.FiltraEmissao = false;

  // Marks: a received or cancelled row cannot be marked; another company's mark is not shown here, and
  // clearing clears it too.
  EXPECT_THROW(MarcarContaReceber(*ctx, "3", true), TRecusaMarcaConta);
  EXPECT_THROW(MarcarContaReceber(*ctx, "4", true), TRecusaMarcaConta);
  EXPECT_THROW(MarcarContaReceber(*ctx, "6", true), TRecusaMarcaConta);  // not the open company's
  QStringList marcadas;
  for (const auto& m : ContasReceberSelecionadas(*ctx, c.Hoje)) marcadas << m.first;
  EXPECT_EQ(marcadas, QStringList({"1", "2", "3", "4", "5"}));
  // A row marked before it came down received is not unmarked by a tap either; clearing all clears it.
  EXPECT_THROW(MarcarContaReceber(*ctx, "3", false), TRecusaMarcaConta);
  marcadas.clear();
  for (const auto& m : ContasReceberSelecionadas(*ctx, c.Hoje)) marcadas << m.first;
  EXPECT_EQ(marcadas, QStringList({"1", "2", "3", "4", "5"}));
  LimparContasReceberSelecionadas(*ctx);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), 0);
  MarcarContaReceber(*ctx, "2", true);
  const auto sel = ContasReceberSelecionadas(*ctx, c.Hoje);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].second, "VENCENDO");
}

// The boxes of the whole list come from the figures kept per company, due month and due day: after
// every kind of write to the receivables (from this connection and another, a database that had
// receivables before the figures were kept included) they equal the grouped sums over the receivables
// themselves, whichever day of the month today is.
TEST_F(RecebimentoTest, TheKeptTotalsEqualTheSumsOverTheReceivablesAfterEveryWrite) {
  // Today in the middle of its month, on its first and last days, and a month later.
  const QDate hojes[] = {QDate(2026, 3, 20), QDate(2026, 3, 1), QDate(2026, 3, 31), QDate(2026, 4, 20)};
  // What the boxes must show, summed over the receivables (company 1): received, then due later,
  // today and before, each as value and count.
  const auto somados = [&](const QDate& hoje) {
    db::Query q(*escrita);
    q.SetSQL("select coalesce(sum(iif(fmo_quitada_valor_liquido > 0, fmo_quitada_valor_liquido, 0)), 0), "
           "coalesce(sum(iif(fmo_quitada_valor_liquido > 0, 1, 0)), 0), "
           "coalesce(sum(iif(fmo_data_vencimento > :h and fmo_status not in ('Quitada', 'Cancelada'), "
           "coalesce(fmo_valor, 0) - coalesce(fmo_quitada_valor_bruto, 0), 0)), 0), "
           "coalesce(sum(iif(fmo_data_vencimento > :h and fmo_status not in ('Quitada', 'Cancelada'), 1, 0)), 0), "
           "coalesce(sum(iif(fmo_data_vencimento = :h and fmo_status not in ('Quitada', 'Cancelada'), "
           "coalesce(fmo_valor, 0) - coalesce(fmo_quitada_valor_bruto, 0), 0)), 0), "
           "coalesce(sum(iif(fmo_data_vencimento = :h and fmo_status not in ('Quitada', 'Cancelada'), 1, 0)), 0), "
           "coalesce(sum(iif(fmo_data_vencimento < :h and fmo_status not in ('Quitada', 'Cancelada'), "
           "coalesce(fmo_valor, 0) - coalesce(fmo_quitada_valor_bruto, 0), 0)), 0), "
           "coalesce(sum(iif(fmo_data_vencimento < :h and fmo_status not in ('Quitada', 'Cancelada'), 1, 0)), 0) "
           "from financeiro_movimento where fmo_empresa_idpk = 1 and fmo_excluido = 'N' and fmo_status <> 'Renegociada'");
    q.ParamByName("h").SetValue(db::Value(hoje));
    q.Open();
    std::vector<long long> r;
    for (int i = 0; i < 8; ++i) r.push_back(i % 2 ? q.Fields(i).AsInteger() : core::ParaCentavos(q.Fields(i).AsFloat()));
    return r;
  };
  const auto mostrados = [&](const QDate& hoje) {
    TConsultaContasReceber c;
    c.EmpresaIdpk = "1";
    c.Hoje = hoje;
    const auto t = TotalizarContasReceber(*ctx, c);
    std::vector<long long> r;
    for (const auto* x : {&t.Recebidos, &t.AVencer, &t.VencemHoje, &t.Vencidos}) {
      r.push_back(core::ParaCentavos(x->Valor));
      r.push_back(x->Qtde);
    }
    EXPECT_EQ(core::ParaCentavos(t.Total.Valor), r[0] + r[2] + r[4] + r[6]);
    // The opening shows the same boxes.
    const auto a = AbrirContasReceber(*ctx, c).Totais;
    EXPECT_EQ(core::ParaCentavos(a.Vencidos.Valor), r[6]);
    EXPECT_EQ(a.Vencidos.Qtde, r[7]);
    EXPECT_EQ(a.Total.Qtde, t.Total.Qtde);
    return r;
  };
  const auto iguais = [&] {
    for (const QDate& h : hojes) {
      SCOPED_TRACE(h.toString(Qt::ISODate).toStdString());
      EXPECT_EQ(mostrados(h), somados(h));
    }
  };
  Conta(1, 100, "2026-03-10", 9, 1, 40);
  Conta(2, 50, "2026-03-20");
  Conta(3, 70.35, "2026-04-20");
  Conta(4, 30, "2026-04-20", 9, 2);  // another company's
  Conta(8, 12.5, "2026-02-28");
  Conta(9, 7.25, "2026-05-01");
  const char* mudancas[] = {
      "update financeiro_movimento set fmo_quitada_valor_bruto = 20, fmo_quitada_valor_liquido = 21.5 where fmo_idpk = 2",
      "update financeiro_movimento set fmo_status = 'Quitada', fmo_quitada_valor_bruto = 70.35, "
      "fmo_quitada_valor_liquido = 70.35 where fmo_idpk = 3",
      "update financeiro_movimento set fmo_status = 'Cancelada' where fmo_idpk = 2",
      "update financeiro_movimento set fmo_status = 'Renegociada' where fmo_idpk = 1",
      "update financeiro_movimento set fmo_status = 'Aberta' where fmo_idpk in (1, 2)",
      "update financeiro_movimento set fmo_excluido = 'S' where fmo_idpk = 2",
      "update financeiro_movimento set fmo_data_vencimento = '2026-03-21' where fmo_idpk = 1",
      "update financeiro_movimento set fmo_data_vencimento = null, fmo_quitada_valor_liquido = 5 where fmo_idpk = 1",
      "update financeiro_movimento set fmo_quitada_valor_bruto = null, fmo_quitada_valor_liquido = null",
      "update financeiro_movimento set fmo_empresa_idpk = 1 where fmo_idpk = 4",
      "update financeiro_movimento set fmo_valor = 31.01, fmo_data_vencimento = '2026-03-19' where fmo_idpk = 4",
      "delete from financeiro_movimento where fmo_idpk = 3",
  };
  iguais();
  for (const char* m : mudancas) {
    SCOPED_TRACE(m);
    Exec(m);
    iguais();
  }
  // A second connection writes rows of its own; a mark changes no figure and writes none.
  {
    ContextoFilho outra(path.c_str());
    outra.ctx->ExecInTransaction(
        [&] { outra.ctx->Escrever("update financeiro_movimento set fmo_valor = 12.34 where fmo_idpk = 4"); });
  }
  iguais();
  const double linhas = Num("select count(*) from financeiro_movimento_total") +
                        Num("select count(*) from financeiro_movimento_total_mes");
  MarcarContaReceber(*ctx, "4", true);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_total") + Num("select count(*) from financeiro_movimento_total_mes"),
            linhas);
  // A database whose receivables came before the kept figures gets them computed once.
  Exec("alter trigger TRG_FMO_TOTAL inactive");
  Exec("alter trigger TRG_FMO_TOTAL_MES inactive");
  Conta(5, 80, "2026-03-01");
  Conta(6, 9.99, "2026-05-01", 9, 1, 3);
  db::UpdateTriggers(*escrita);
  iguais();
  Conta(7, 1, "2026-03-20");
  iguais();
}

// The opening reads in one statement what the page, the boxes and the marks read on their own, under
// a search, a filter, a box tapped and the marked-only view alike; the first opening in a run clears
// the open company's marks alone and shows none.
TEST_F(RecebimentoTest, TheOpeningShowsWhatThePageTheBoxesAndTheMarksShow) {
  const QDate hoje(2026, 3, 20);
  for (int i = 1; i <= 45; ++i) {
    const QDate venc = hoje.addDays(i * 3 - 60);
    Conta(i, 10 + i, venc.toString(Qt::ISODate).toUtf8().constData(), i % 4, i % 9 == 0 ? 2 : 1, i % 5 == 0 ? 10 + i : 0,
          2, 1, 0, i % 11 == 0 ? "Cancelada" : (i % 5 == 0 ? "Quitada" : "Aberta"));
  }
  Exec("update financeiro_movimento set selecionado = iif(mod(fmo_idpk, 3) = 0, 1, 0)");
  struct Caso {
    const char *nome, *busca, *situacao;
    int status;
    bool soSelecionadas;
  } casos[] = {{"default", "", "", 0, false},      {"search", "cliente 1", "", 0, false}, {"overdue", "", "", 2, false},
               {"box tapped", "", "abertas", 0, false}, {"marked only", "", "", 0, true},
               {"box with none", "", "vencem_hoje", 0, false}};  // the one due today is paid: the boxes alone
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TConsultaContasReceber c;
    c.EmpresaIdpk = "1";
    c.Hoje = hoje;
    c.Busca = QString::fromUtf8(k.busca);
    c.Situacao = QString::fromUtf8(k.situacao);
    c.Filtro.Status = k.status;
    c.SoSelecionadas = k.soSelecionadas;
    const auto a = AbrirContasReceber(*ctx, c);
    const auto pagina = ListarContasReceber(*ctx, c, 0);
    ASSERT_EQ(a.Linhas.size(), pagina.size());
    EXPECT_EQ(pagina.empty(), c.Situacao == "vencem_hoje");
    for (size_t i = 0; i < pagina.size(); ++i) {
      EXPECT_EQ(a.Linhas[i].Idpk, pagina[i].Idpk);
      EXPECT_EQ(a.Linhas[i].Tag, pagina[i].Tag);
      EXPECT_EQ(a.Linhas[i].Selecionado, pagina[i].Selecionado);
      EXPECT_EQ(core::ParaCentavos(a.Linhas[i].ValorAtualizado), core::ParaCentavos(pagina[i].ValorAtualizado));
    }
    const auto t = TotalizarContasReceber(*ctx, c);
    // Without a page (the list's pages are read on a worker): the same boxes and marks, no row.
    const auto semPagina = AbrirContasReceber(*ctx, c, 0);
    EXPECT_TRUE(semPagina.Linhas.empty());
    const TTotalizadorConta* x[] = {&a.Totais.Vencidos, &a.Totais.VencemHoje, &a.Totais.AVencer, &a.Totais.Recebidos, &a.Totais.Total};
    const TTotalizadorConta* y[] = {&t.Vencidos, &t.VencemHoje, &t.AVencer, &t.Recebidos, &t.Total};
    const TTotalizadorConta* z[] = {&semPagina.Totais.Vencidos, &semPagina.Totais.VencemHoje, &semPagina.Totais.AVencer,
                                    &semPagina.Totais.Recebidos, &semPagina.Totais.Total};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(core::ParaCentavos(x[i]->Valor), core::ParaCentavos(y[i]->Valor)) << i;
      EXPECT_EQ(x[i]->Qtde, y[i]->Qtde) << i;
      EXPECT_EQ(core::ParaCentavos(z[i]->Valor), core::ParaCentavos(y[i]->Valor)) << i;
      EXPECT_EQ(z[i]->Qtde, y[i]->Qtde) << i;
    }
    EXPECT_GT(a.Totais.Total.Qtde, 0);
    EXPECT_EQ(a.Selecionadas, ContasReceberSelecionadas(*ctx, hoje));
    EXPECT_EQ(semPagina.Selecionadas, a.Selecionadas);
  }
  TConsultaContasReceber c;
  c.EmpresaIdpk = "1";
  c.Hoje = hoje;
  const double outras = Num("select count(*) from financeiro_movimento where selecionado = 1 and fmo_empresa_idpk = 2");
  ASSERT_GT(outras, 0);
  const auto a = AbrirContasReceber(*ctx, c, 30, true);
  EXPECT_TRUE(a.Selecionadas.empty());
  ASSERT_EQ(a.Linhas.size(), 30u);
  for (const auto& d : a.Linhas) EXPECT_FALSE(d.Selecionado) << d.Idpk.toStdString();
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), 0) << "no company's mark survives a restart";
}

// Years of receivables stay on the device: opening the list (its first page in its order, the five
// boxes, the marks shown) reads about the rows it shows plus the few kept figures the boxes split at
// today, whatever the receivables kept, and writes nothing; the page walks its own index whatever the
// search, filter or box tapped.
TEST_F(RecebimentoTest, OpeningTheListReadsAboutTheRowsShownAndWritesNothing) {
  CriarIndices({"financeiro_movimento", "financeiro_movimento_lancamento", "financeiro_movimento_total",
                "financeiro_movimento_total_mes"});
  const QDate hoje(2026, 3, 20);
  TConsultaContasReceber c;
  c.EmpresaIdpk = "1";
  c.Hoje = hoje;
  const auto escritos = [&](db::Connection& con) {
    db::Query q(con);
    q.Open("select r.mon$record_inserts + r.mon$record_updates + r.mon$record_deletes from mon$attachments a join "
           "mon$record_stats r on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
    return q.Fields(0).AsFloat();
  };
  size_t mostrados = 0;
  const auto abrir = [&] { mostrados = AbrirContasReceber(*ctx, c, 30, true).Linhas.size(); };  // the first in a run
  // Due days over a year; every 10th received, every 50th deleted, some renegotiated; half in company 2.
  const auto contas = [&](int de, int ate) {
    Exec("execute block as declare i int = " + std::to_string(de) + "; begin while (i <= " + std::to_string(ate) +
         ") do begin insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, "
         "fmo_data_vencimento, fmo_sacado_nome, fmo_descricao, fmo_quitada_valor_liquido, fmo_excluido, "
         "fmo_ultima_alteracao) values (:i, 1 + mod(:i, 2), iif(mod(:i, 10) = 0, 'Quitada', iif(mod(:i, 37) = 0, "
         "'Renegociada', 'Aberta')), 10 + mod(:i, 90), dateadd(mod(:i, 365) - 180 day to date '2026-03-20'), "
         "'Cliente ' || :i, 'Parcela ' || :i, iif(mod(:i, 10) = 0, 10 + mod(:i, 90), 0), iif(mod(:i, 50) = 1, 'S', 'N'), "
         "current_timestamp); i = i + 1; end end");
  };
  struct Tamanho {
    int ate;
    size_t mostrados;
  };
  int feitos = 0;
  // Company 1 holds half: none, 1,000 and 100,000 receivables.
  double lidosEmMil = 0;
  for (const Tamanho& t : {Tamanho{0, 0}, Tamanho{2000, 30}, Tamanho{200000, 30}}) {
    SCOPED_TRACE(t.ate);
    if (t.ate > feitos) contas(feitos + 1, t.ate);
    feitos = t.ate;
    RecalcularEstatisticas({"financeiro_movimento", "financeiro_movimento_total", "financeiro_movimento_total_mes"});
    // The kept rows the boxes need: the company's whole and the months after this one, and this
    // month's days from today on (the year of due days is never read).
    const double mantidas =
        Num("select count(*) from financeiro_movimento_total_mes where fmm_empresa_idpk = 1 and (fmm_mes is null or "
            "fmm_mes >= '2026-04-01')") +
        Num("select count(*) from financeiro_movimento_total where fmt_empresa_idpk = 1 and fmt_vencimento >= "
            "'2026-03-20' and fmt_vencimento < '2026-04-01'");
    EXPECT_LE(mantidas, 1 + 12 + 12);
    const double antes = escritos(*ctx->Escrita);
    const double lidos = LidosPor(*ctx->Leitura, abrir) + LidosPor(*ctx->Escrita, abrir);
    EXPECT_EQ(mostrados, t.mostrados);
    // A few reads a listing makes whatever the table holds (none of them receivables).
    EXPECT_LE(lidos, 3.0 * t.mostrados + mantidas + 20) << mantidas << " kept rows";
    if (t.ate == 2000) lidosEmMil = lidos;
    if (t.ate > 2000) EXPECT_LE(lidos, 1.5 * lidosEmMil);
    EXPECT_EQ(escritos(*ctx->Escrita), antes);
  }
  // The page's plan, whatever narrows it: the company's rows in the list's order, never the table
  // read whole and sorted; the boxes of the whole list from the kept figures.
  struct Caso {
    const char *nome, *busca, *situacao;
    int status;
  } casos[] = {{"default", "", "", 0},       {"search", "cliente 12", "", 0}, {"overdue", "", "", 2},
               {"received", "", "", 5},      {"box tapped", "", "vencidas", 0}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TConsultaContasReceber q = c;
    q.Busca = QString::fromUtf8(k.busca);
    q.Situacao = QString::fromUtf8(k.situacao);
    q.Filtro.Status = k.status;
    std::vector<std::string> planos;
    q.Planos = &planos;
    ListarContasReceber(*ctx, q, 0);
    ASSERT_EQ(planos.size(), 1u);
    EXPECT_NE(planos[0].find("ORDER IDX_FMO_EMP_EXC_ID"), std::string::npos) << planos[0];
    EXPECT_EQ(planos[0].find("NATURAL"), std::string::npos) << planos[0];
    EXPECT_EQ(planos[0].find("SORT"), std::string::npos) << planos[0];
  }
  std::vector<std::string> planos;
  c.Planos = &planos;
  TotalizarContasReceber(*ctx, c);
  AbrirContasReceber(*ctx, c);
  // The totals, then the opening's boxes and its page.
  ASSERT_EQ(planos.size(), 3u);
  for (const auto& p : planos) {
    if (&p != &planos[2]) {
      EXPECT_NE(p.find("IDX_FMT_EMP_VENC"), std::string::npos) << p;
      EXPECT_NE(p.find("IDX_FMM_EMP_MES"), std::string::npos) << p;
    }
    // The device's few companies are read whole by the count of those holding marks; no other table is.
    std::string resto = p;
    for (size_t i; (i = resto.find("EMPRESA NATURAL")) != std::string::npos;) resto.erase(i, 15);
    EXPECT_EQ(resto.find("NATURAL"), std::string::npos) << p;
  }
  // The opening: its marks walk their index, its page the list's.
  EXPECT_NE(planos[1].find("IDX_FMO_EMP_SEL"), std::string::npos) << planos[1];
  EXPECT_NE(planos[2].find("ORDER IDX_FMO_EMP_EXC_ID"), std::string::npos) << planos[2];
  EXPECT_EQ(planos[2].find("SORT"), std::string::npos) << planos[2];
  // The first page is the company's first ids shown, and the marks left behind are cleared alone.
  c.Planos = nullptr;
  const auto pagina = ListarContasReceber(*ctx, c, 0);
  ASSERT_EQ(pagina.size(), 30u);
  EXPECT_EQ(pagina[0].Idpk, "2");
  EXPECT_EQ(pagina[1].Idpk, "4");
  Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk in (2, 3, 4)");
  const double antes = escritos(*ctx->Escrita);
  LimparContasReceberSelecionadas(*ctx);
  EXPECT_EQ(escritos(*ctx->Escrita) - antes, 3);  // company 2's mark too
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), 0);
}

TEST(FiltroContaReceber, SavedValuesOnlyAndVencidaTakesTodayWhenBuilt) {
  TFiltroContaReceberValores f;
  f.Status = 2;
  f.ContaIdpk = "4";
  f.ContaNome = "Caixa";
  const auto j = f.ComoJson();
  EXPECT_FALSE(j.dump().find("fmo_") != std::string::npos);  // no statement text is saved
  const auto lido = TFiltroContaReceberValores::DeJson(j, QDate(2026, 5, 1));
  EXPECT_EQ(lido.Status, 2);
  EXPECT_EQ(lido.ContaIdpk, "4");
  const auto cond = CondicaoFiltroContaReceber(lido, QDate(2026, 5, 1));
  ASSERT_FALSE(cond.parametros.empty());
  EXPECT_EQ(cond.parametros[0].second.AsDate(), QDate(2026, 5, 1));
  // Values out of range or of the wrong kind read as none.
  const auto ruim = TFiltroContaReceberValores::DeJson(JsonValores::parse(R"({"cbbStatus": 99, "cbbConta": {"fco_idpk": "1 or 1=1"}})"),
                                                       QDate(2026, 5, 1));
  EXPECT_EQ(ruim.Status, 0);
  EXPECT_TRUE(ruim.ContaIdpk.isEmpty());
  EXPECT_EQ(ChipsFiltroContaReceber(lido), QStringList({"Status: Vencida", "Conta: Caixa"}));
}

// The texts the saved file keeps: each condition bracketed, "Vencendo" running from the day it is read.
TEST(FiltroContaReceber, SavedTextsAreBracketedAndDueSoonFollowsTheCurrentDate) {
  const QDate hoje(2026, 5, 1);
  struct Caso {
    int status;
    const char* conta;
    const char* sqlStatus;
    const char* where;
  };
  const Caso casos[] = {
      {0, "", "", ""},
      {0, "4", "", "(fmo_financeiro_conta_idpk = 4)"},
      {2, "", "((fmo_status = 'Aberta') and (fmo_data_vencimento < '2026-05-01'))",
       "((fmo_status = 'Aberta') and (fmo_data_vencimento < '2026-05-01'))"},
      {3, "4",
       "((fmo_status = 'Aberta') and (fmo_data_vencimento >= CURRENT_DATE) and (fmo_data_vencimento < CURRENT_DATE + 7))",
       "((fmo_status = 'Aberta') and (fmo_data_vencimento >= CURRENT_DATE) and (fmo_data_vencimento < CURRENT_DATE + 7))"
       " and (fmo_financeiro_conta_idpk = 4)"},
      {6, "4", "(upper(fmo_status) = 'CANCELADA')", "(upper(fmo_status) = 'CANCELADA') and (fmo_financeiro_conta_idpk = 4)"},
  };
  for (const Caso& c : casos) {
    TFiltroContaReceberValores f;
    f.Status = c.status;
    f.ContaIdpk = QString::fromUtf8(c.conta);
    EXPECT_EQ(TextoSqlStatus(f, hoje), c.sqlStatus) << c.status;
    EXPECT_EQ(TextoSqlConta(f), *c.conta ? std::string("(fmo_financeiro_conta_idpk = ") + c.conta + ")" : "");
    EXPECT_EQ(TextoWhereContaReceber(f, hoje), c.where) << c.status << " " << c.conta;
  }
}

TEST(EntradaContaRecebida, ShortestPtBrDecimal) {
  EXPECT_EQ(EntradaContaRecebida("-7", 120.5), "-7;120,5");
  EXPECT_EQ(EntradaContaRecebida("3", 100), "3;100");
  EXPECT_EQ(EntradaContaRecebida("3", 0.1 + 0.2), "3;0,3");
}

}  // namespace
}  // namespace kv::sale::test
