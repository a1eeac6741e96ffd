// Amounts typed into the payment: the program's one money reader decides what a text is worth
// (or why it is refused), and whatever is accepted,
// the sale's stored lines add up to its total to the cent.
#include <random>

#include "core/valor_monetario.h"
#include "pagamento_fixture.h"

namespace kv::sale::test {
namespace {

class ValoresPagamento : public PagamentoTest {
 protected:
  void SetUp() override {
    PagamentoTest::SetUp();
    Formas();
  }
  long long Centavos(const std::string& sql) { return std::llround(Num(sql) * 100); }
  long long SomaAplicada() {
    return Centavos("select coalesce(sum(vfp_forma_pagamento_valor), 0) from venda_forma_pagamento where situacao = 'A' "
                    "and vfp_venda_idpk = " + venda->VendaIdpk.toStdString());
  }
};

// The table of inputs on a sale of 27,90 paid in cash: what the field's text gives, and the lines.
TEST_F(ValoresPagamento, TypedCashAmountsOnASaleOf27_90) {
  struct Caso {
    const char* texto;
    const char* recusa;      // the reader's or the payment's message; empty when a line is stored
    long long troco;         // the change of the stored line, in cents
  };
  const Caso casos[] = {
      {"10,,5", "uma só vírgula", 0},
      {"12,345", "dois dígitos de centavos", 0},
      {"1.000,00", "", 97210},
      {"99999999999999", "máximo permitido", 0},
      {"-1", "não pode ser negativo", 0},
      {"0", "Favor informar o valor a pagar", 0},
      {"abc", "Valor inválido", 0},
      {"27,90", "", 0},
      {"10.027,90", "", 1000000},
      {"10.028,00", "", 1000010},           // far above what is due: taken, the rest is change
      {"999.999.999,99", "", 99999997209},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    VendaDe({27.90});
    notificador.avisos.clear();
    const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(c.texto);
    QString recusa = lido.Valido ? QString() : QString::fromStdString(lido.Mensagem);
    if (lido.Valido) {
      const TResultadoLinha r = pagamento->AdicionarLinha(Forma(1), lido.Valor);
      if (!r.Gravada) recusa = notificador.avisos.empty() ? QStringLiteral("?") : notificador.avisos.back().texto;
    }
    if (*c.recusa) {
      EXPECT_TRUE(recusa.contains(QString::fromUtf8(c.recusa))) << recusa.toStdString();
      EXPECT_EQ(SomaAplicada(), 0);
      continue;
    }
    ASSERT_TRUE(recusa.isEmpty()) << recusa.toStdString();
    // The line keeps what was received, what it pays and the change, and they add up.
    const std::string onde = " from venda_forma_pagamento where vfp_venda_idpk = " + venda->VendaIdpk.toStdString();
    EXPECT_EQ(SomaAplicada(), 2790);
    EXPECT_EQ(Centavos("select vfp_forma_pagamento_troco" + onde), c.troco);
    EXPECT_EQ(Centavos("select vfp_forma_pagamento_valor_recebido" + onde), 2790 + c.troco);
    EXPECT_TRUE(pagamento->Pago());
  }
}

// Only forms that give change take more than is due.
TEST_F(ValoresPagamento, ACardAboveWhatIsDueIsRefused) {
  VendaDe({27.90});
  EXPECT_FALSE(pagamento->AdicionarLinha(Forma(4), 28).Gravada);
  EXPECT_TRUE(notificador.Disse("Apenas a forma de pagamento \"Dinheiro\" e \"Cheque\" aceita valor maior que o total!"));
  EXPECT_TRUE(pagamento->AdicionarLinha(Forma(2), 50000).Gravada);
}

// Random sales paid by random lines (partial cards, then cash with or without change): the active
// lines' applied amounts always sum to the total in cents, and each line's received amount is its
// applied amount plus its change.
TEST_F(ValoresPagamento, RandomPaymentsAlwaysSumToTheTotalInCents) {
  std::mt19937 gerador(20261213);
  std::uniform_int_distribution<int> centavos(1, 99999);
  std::uniform_int_distribution<int> itens(1, 4);
  for (int rodada = 0; rodada < 25; ++rodada) {
    SCOPED_TRACE(rodada);
    venda->IniciarNovaVenda();
    for (int i = itens(gerador); i > 0; --i) {
      const int id = proximoProduto++;
      Produto(id, centavos(gerador) / 100.0);
      venda->InsereProdutoVenda(1, 0, QString::number(id), "");
    }
    ASSERT_TRUE(pagamento->AtualizarTotais());
    const long long total = kv::core::ParaCentavos(venda->ValorTotalVenda);
    // Up to three card lines of random parts of what is due, then cash with a random excess.
    for (int i = std::uniform_int_distribution<int>(0, 3)(gerador); i > 0 && !pagamento->Pago(); --i) {
      const long long falta = kv::core::ParaCentavos(pagamento->Falta());
      const long long parte = std::uniform_int_distribution<long long>(1, falta)(gerador);
      ASSERT_TRUE(pagamento->AdicionarLinha(Forma(4), kv::core::DeCentavos(parte) + 0.0000001).Gravada);
    }
    if (!pagamento->Pago()) {
      const long long excesso = std::uniform_int_distribution<long long>(0, 500000)(gerador);
      const double dinheiro = pagamento->Falta() + kv::core::DeCentavos(excesso);
      ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), dinheiro).Gravada);
    }
    EXPECT_TRUE(pagamento->Pago());
    EXPECT_EQ(SomaAplicada(), total);
    EXPECT_EQ(Num("select count(*) from venda_forma_pagamento where vfp_forma_pagamento_valor_recebido <> "
                  "vfp_forma_pagamento_valor + vfp_forma_pagamento_troco and vfp_venda_idpk = " +
                  venda->VendaIdpk.toStdString()),
              0);
  }
}

}  // namespace
}  // namespace kv::sale::test
