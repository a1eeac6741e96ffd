// Texts, kinds and signs of cash lines.
#include <gtest/gtest.h>

#include "sale/lancamento_caixa.h"

namespace kv::sale {
namespace {

// Kinds that take cash out (tcSangria, tcFechamento) turn a positive amount negative, and
// tcSuprimento and tcAbertura keep it; editing a line must give the same sign as entering it.
TEST(LancamentoCaixa, ManualSigns) {
  using T = TTipoLancamentoCaixa;
  EXPECT_DOUBLE_EQ(ValorLancamentoManual(T::tcSangria, 100), -100);
  EXPECT_DOUBLE_EQ(ValorLancamentoManual(T::tcFechamento, 300), -300);
  EXPECT_DOUBLE_EQ(ValorLancamentoManual(T::tcSuprimento, 100), 100);
  EXPECT_DOUBLE_EQ(ValorLancamentoManual(T::tcAbertura, 50), 50);
  EXPECT_DOUBLE_EQ(ValorEdicaoLancamento(T::tcSangria, 80), -80);
  EXPECT_DOUBLE_EQ(ValorEdicaoLancamento(T::tcAbertura, 80), 80);
  // A sale is not entered by hand, so its manual text is empty.
  EXPECT_EQ(TextoLancamentoManual(T::tcVenda), "");
}

TEST(LancamentoCaixa, KindsAndTexts) {
  EXPECT_EQ(TipoLinhaVenda(1, false), 4);
  EXPECT_EQ(TipoLinhaVenda(2, false), 4);
  EXPECT_EQ(TipoLinhaVenda(3, false), 5);
  EXPECT_EQ(TipoLinhaVenda(1, true), 6);
  EXPECT_EQ(TipoLinhaVenda(17, true), 7);
  // Reversing must agree with TipoLinhaVenda above: cash gives 4, and 4 reverses to 6, the kind
  // TipoLinhaVenda(1, true) returns directly.
  for (int t : {4, 10, 12}) EXPECT_EQ(TipoLinhaEstorno(t), 6);
  for (int t : {3, 5, 8, 11}) EXPECT_EQ(TipoLinhaEstorno(t), 7);
  EXPECT_EQ(ParteCliente("Ana", "123"), " - Ana");
  // The document stands in only when the name is empty; with neither, the separator goes too.
  EXPECT_EQ(ParteCliente("", "123"), " - 123");
  EXPECT_EQ(ParteCliente("", ""), "");
  EXPECT_EQ(TextoVenda("Dinheiro", " - Ana", true), "Estorno da venda - Dinheiro - Ana");
  EXPECT_EQ(TextoBonificacao("", false), QString::fromUtf8("Bonificação - Sem forma pgto."));
  // The reversal text is cut at 200 characters, however long the source.
  EXPECT_EQ(TextoEstornoLancamento(QString(300, 'x')).size(), 200);
}

TEST(LancamentoCaixa, InsertSaleNumberBeforeFirstDash) {
  // Only the first dash counts, so later parts stay untouched; a text without one comes back
  // unchanged.
  EXPECT_EQ(AtualizaDescricaoLancamento("Venda - Dinheiro - Ana", "1234"), "Venda 1234 - Dinheiro - Ana");
  EXPECT_EQ(AtualizaDescricaoLancamento("Estorno da venda - Pix", "1234"), "Estorno da venda 1234 - Pix");
  EXPECT_EQ(AtualizaDescricaoLancamento("Sangria", "1234"), "Sangria");
}

}  // namespace
}  // namespace kv::sale
