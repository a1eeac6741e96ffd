// Fine and interest of a receivable paid late.
#include <gtest/gtest.h>

#include <vector>

#include "sale/classe_conta_receber_recebimento.h"

namespace kv::sale {
namespace {

class ContaReceberTest : public ::testing::Test {
 protected:
  RelogioFixo relogio{QDateTime(QDate(2026, 3, 20), QTime(15, 30))};
  TContaReceber Conta(int diasAtraso, double original = 1000.00, double quitado = 0) {
    TContaReceber c(relogio);
    c.Status = "Aberta";
    c.ValorOriginal = original;
    c.ValorQuitado = quitado;
    c.PercentualMulta = 2;
    c.PercentualJurosMes = 3;
    c.CarenciaDias = 5;
    c.DataVencimento = QDateTime(QDate(2026, 3, 20).addDays(-diasAtraso), QTime(0, 0));
    return c;
  }
};

TEST_F(ContaReceberTest, FineAndInterestByDaysLate) {
  struct Caso { int dias; double multa; double juros; };
  const Caso casos[] = {{10, 20.00, 10.00}, {6, 20.00, 6.00}, {5, 0, 0}, {0, 0, 0}, {-3, 0, 0}};
  for (const auto& c : casos) {
    TContaReceber conta = Conta(c.dias);
    EXPECT_NEAR(conta.ValorJurosMulta(), c.multa + c.juros, 1e-9) << c.dias;
    EXPECT_NEAR(conta.MultaCalculada(), c.multa, 1e-9) << c.dias;
    EXPECT_NEAR(conta.JurosCalculado(), c.juros, 1e-9) << c.dias;
  }
  TContaReceber dez = Conta(10);
  EXPECT_NEAR(dez.ValorAtualizado(), 1030.00, 1e-9);
}

TEST_F(ContaReceberTest, NoGraceChargesFromTheNextDay) {
  TContaReceber c = Conta(1);
  c.CarenciaDias = 0;
  EXPECT_NEAR(c.ValorJurosMulta(), 20.00 + 1.00, 1e-9);
}

TEST_F(ContaReceberTest, SettledIsNeverChargedOtherStatusesAre) {
  for (const char* status : {"Quitada", "Perdida", "Prevista", "Aberta"}) {
    TContaReceber c = Conta(10);
    c.Status = status;
    EXPECT_NEAR(c.ValorJurosMulta(), QString(status) == "Quitada" ? 0 : 30.00, 1e-9) << status;
  }
}

TEST_F(ContaReceberTest, BalanceBasesAndManualAmount) {
  TContaReceber parcial = Conta(10, 500.00, 200.00);
  EXPECT_DOUBLE_EQ(parcial.SaldoDevedor(), 300.00);
  EXPECT_NEAR(parcial.ValorJurosMulta(), 6.00 + 3.00, 1e-9);
  EXPECT_NEAR(parcial.ValorTotalReceber(), 509.00, 1e-9);

  TContaReceber pagoAMais = Conta(10, 100.00, 150.00);
  EXPECT_DOUBLE_EQ(pagoAMais.SaldoDevedor(), 0);
  EXPECT_DOUBLE_EQ(pagoAMais.ValorJurosMulta(), 0);

  TContaReceber manual = Conta(-5);
  manual.UsaJurosMultaManual = true;
  manual.JurosMultaManual = 12.34;
  EXPECT_DOUBLE_EQ(manual.ValorJurosMulta(), 12.34);
  EXPECT_NEAR(manual.ValorAtualizado(), 1012.34, 1e-9);
}

// Due day 0 with 1.000,00, 2 % fine, 3 %/month, 5 days of grace; a part payment on day 10 settled
// `juros` of fine and interest and `principal` of the amount. Interest runs again on what is left
// from the payment's day, and what was due that day is never charged twice.
TEST_F(ContaReceberTest, AfterAPartPaymentInterestRunsOnTheBalanceLeft) {
  struct Caso { double juros, principal; int hoje; double devidos; };
  const Caso casos[] = {
      {30, 500, 10, 0},       // the same day: nothing more
      {30, 500, 20, 5.00},    // days 11-20 on 500,00
      {20, 0, 10, 10.00},     // short of the fine and interest: the rest stays due
      {20, 0, 20, 20.00},     // that rest, plus days 11-20 on 1.000,00
      {30, 1000, 20, 0},      // nothing left open
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.hoje);
    relogio.Definir(QDateTime(QDate(2026, 3, 10).addDays(c.hoje), QTime(9, 0)));
    TContaReceber conta = Conta(0);
    conta.DataVencimento = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    conta.DefinirQuitado(c.principal, c.principal + c.juros);
    conta.Quitacoes = {{QDate(2026, 3, 20), c.principal + c.juros}};
    EXPECT_NEAR(conta.ValorJurosMulta(), c.devidos, 1e-9);
    EXPECT_NEAR(conta.ValorAtualizado(), 1000 - c.principal + c.devidos, 1e-9);
  }
}

// The same receivable paid in several parts (days counted from the due date): each payment settles
// what was due on its own day, interest runs on each balance between payments, and what a payment
// left unpaid stays due. `principal` is what the payments settled of the amount.
TEST_F(ContaReceberTest, SeveralPartPaymentsAreReplayedDayByDay) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<int, double>> pagamentos;
    double principal;
    int hoje;
    double devidos;
  };
  const Caso casos[] = {
      // Day 20 owes 5,00 on 500,00; 3,00 paid leaves 2,00, and days 21-30 add 5,00.
      {"a payment short of the interest, then ten days", {{10, 530}, {20, 3}}, 500, 30, 7.00},
      // Day 20: 5,00 of interest and 200,00; days 21-30 run on 300,00.
      {"two payments, each past the interest", {{10, 530}, {20, 205}}, 700, 30, 3.00},
      // Within the grace nothing is due: the fine and every day of interest fall on what is left.
      {"a payment within the grace", {{3, 400}}, 400, 10, 18.00},
      // 10 and then 1.020 on day 10 settle what 1.030 once would.
      {"two parts the same day", {{10, 10}, {10, 1020}}, 1000, 10, 0},
      {"two parts the same day, ten days on", {{10, 10}, {10, 520}}, 500, 20, 5.00},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    relogio.Definir(QDateTime(QDate(2026, 3, 10).addDays(c.hoje), QTime(9, 0)));
    TContaReceber conta = Conta(0);
    conta.DataVencimento = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    double pago = 0;
    QString lista;
    for (const auto& [dia, valor] : c.pagamentos) {
      pago += valor;
      lista += QDate(2026, 3, 10).addDays(dia).toString(Qt::ISODate) + '=' + QString::number(valor, 'f', 2) + ';';
    }
    conta.DefinirQuitado(c.principal, pago);
    conta.DefinirQuitacoes(lista);
    EXPECT_NEAR(conta.ValorJurosMulta(), c.devidos, 1e-9);
    EXPECT_NEAR(conta.MultaCalculada() + conta.JurosCalculado(), c.devidos, 1e-9);
  }
}

}  // namespace
}  // namespace kv::sale
