// Price, rounding and splitting rules of sale lines, to the cent.
#include <gtest/gtest.h>

#include "sale/arredondamento.h"
#include "sale/rateio.h"
#include "sale/regra_preco.h"

namespace kv::sale {
namespace {

// Ties are judged on the decimal value as written. The double nearest 2.675 lies slightly below
// it, so a rounding that looked only at the stored binary value would give 2.67 and fail here.
TEST(Arredondamento, AbntHalfGoesToEvenAndSignIsRestored) {
  struct Caso { double v; int casas; double esperado; };
  // A dropped 5 rounds up after an odd digit (2.675 gives 2.68) and falls away after an even one
  // (2.665 gives 2.66). Digits past the 5 end the tie, so 3.3451 gives 3.35.
  const Caso casos[] = {
      {3.335, 2, 3.34}, {3.345, 2, 3.34}, {2.675, 2, 2.68}, {2.665, 2, 2.66}, {3.3451, 2, 3.35},
      {-3.335, 2, -3.34}, {1.0005, 3, 1.0}, {0.1 + 0.2, 2, 0.3}, {10.0 / 3.0, 6, 3.333333},
      {9.999999, 2, 10.0}, {0, 2, 0}};
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(Arredondar(c.v, c.casas), c.esperado) << c.v;
}

TEST(RegraPreco, PackageRules) {
  struct Caso { int tipo; double valor; double mult; double preco; double esperado; };
  // Types 1 to 3 start from price times multiplier: type 2 adds the percentage (12.00 + 1.20),
  // type 3 takes it off. Type 4 uses the value itself and ignores the multiplier.
  const Caso casos[] = {
      {1, 0, 12, 2.00, 24.00},   // 12-unit package at the product's price
      {2, 10, 6, 2.00, 13.20},
      {3, 10, 6, 2.00, 10.80},   // 12,00 - 1,20
      {3, 10, 12, 2.00, 21.60},
      {4, 15.5, 6, 2.00, 15.50},
      {9, 10, 6, 2.00, 2.00},    // unknown type: the product's own price
      {4, 0, 6, 2.00, 2.00},     // a rule that gives nothing falls back
  };
  for (const auto& c : casos)
    EXPECT_NEAR(PrecoBase(c.preco, PacotePreco{c.tipo, c.valor, c.mult}), c.esperado, 1e-9) << c.tipo;
}

TEST(RegraPreco, PriceTableAndExceptions) {
  struct Caso { const char* nome; TabelaPrecoRegra t; double unit; double tabela; };
  // An exception replaces the table's own percentage instead of adding to it: type 3 gives 20.00 +
  // 5% = 21.00, not 5% on top of 22.00. Types 2 and 7 leave the base price, and a table price of 0
  // marks that no table price applied.
  const Caso casos[] = {
      {"acrescimo 10%", {1, 10, {}}, 22.00, 22.00},
      {"desconto 2,5%", {2, 2.5, {}}, 19.50, 19.50},
      {"excecao 1 preco fixo", {1, 10, ExcecaoTabelaPreco{1, 17.00}}, 17.00, 17.00},
      {"excecao 2 fora da tabela", {1, 10, ExcecaoTabelaPreco{2, 99}}, 20.00, 0},
      {"excecao 3 +%", {1, 10, ExcecaoTabelaPreco{3, 5}}, 21.00, 21.00},
      {"excecao 4 -%", {1, 10, ExcecaoTabelaPreco{4, 5}}, 19.00, 19.00},
      {"excecao 5 +valor", {1, 10, ExcecaoTabelaPreco{5, 3}}, 23.00, 23.00},
      {"excecao 6 -valor", {1, 10, ExcecaoTabelaPreco{6, 3}}, 17.00, 17.00},
      {"excecao de tipo desconhecido", {1, 10, ExcecaoTabelaPreco{7, 3}}, 20.00, 0},
  };
  for (const auto& c : casos) {
    const PrecoLinha p = CalcularPrecoLinha(20.00, std::nullopt, c.t);
    EXPECT_NEAR(p.unitario, c.unit, 1e-9) << c.nome;
    EXPECT_NEAR(p.tabela, c.tabela, 1e-9) << c.nome;
  }
  const PrecoLinha semTabela = CalcularPrecoLinha(20.00, std::nullopt, std::nullopt);
  EXPECT_DOUBLE_EQ(semTabela.unitario, 20.00);
  EXPECT_DOUBLE_EQ(semTabela.tabela, 0);
  // The table applies to the package price, not to the unit price.
  const PrecoLinha pacote = CalcularPrecoLinha(2.00, PacotePreco{3, 10, 6}, TabelaPrecoRegra{1, 10, {}});
  // The package comes first: 2.00 x 6 = 12.00, less 10% is 10.80. The table then adds 10%, giving
  // 11.88.
  EXPECT_NEAR(pacote.unitario, 11.88, 1e-9);
}

TEST(Rateio, KitPartsAddUpToTheKit) {
  const std::vector<double> terco = {33.33, 33.33, 33.33};
  // Rounding each third alone would give 9.99, so the last part takes the remainder: 10.00 - 6.66
  // = 3.34. The vectors are compared exactly, so the parts must come out as clean cent values.
  EXPECT_EQ(RatearPorPercentual(10.00, terco), (std::vector<double>{3.33, 3.33, 3.34}));
  EXPECT_EQ(RatearPorPercentual(1.00, terco), (std::vector<double>{0.33, 0.33, 0.34}));
  // Percentages that add up to more than 100 still give parts that add up to the kit.
  const auto acima = RatearPorPercentual(10.00, {60, 60});
  EXPECT_DOUBLE_EQ(acima[0], 6.00);
  EXPECT_DOUBLE_EQ(acima[1], 4.00);
  EXPECT_EQ(RatearPorPercentual(0, terco), (std::vector<double>{0, 0, 0}));
  EXPECT_TRUE(RatearPorPercentual(10.00, {}).empty());
}

TEST(Rateio, FreightOverLines) {
  EXPECT_EQ(RatearProporcional(10.00, {5, 5, 5}), (std::vector<double>{3.33, 3.33, 3.34}));
  EXPECT_EQ(RatearProporcional(0, {5, 5, 5}), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(RatearProporcional(10.00, {30, 10}), (std::vector<double>{7.50, 2.50}));
  // Lines of no value: the last one carries the whole amount.
  EXPECT_EQ(RatearProporcional(10.00, {0, 0}), (std::vector<double>{0, 10.00}));
  // A quarter of 0.07 is 0.0175, so the parts cannot be equal cents. Only the total is checked, by
  // cent, because adding doubles can leave a tiny error.
  const auto partes = RatearProporcional(0.07, {1, 1, 1, 1});
  double soma = 0;
  for (double p : partes) soma += p;
  EXPECT_TRUE(MesmoCentavo(soma, 0.07));
}

TEST(Rateio, LineDiscount) {
  EXPECT_DOUBLE_EQ(ValorDescontoLinha(50.00, "%", 10), 5.00);
  EXPECT_DOUBLE_EQ(ValorDescontoLinha(50.00, "$", 3), 3.00);
  // An unknown kind or a negative amount gives no discount, rather than an error or a surcharge.
  EXPECT_DOUBLE_EQ(ValorDescontoLinha(50.00, "x", 3), 0);
  EXPECT_DOUBLE_EQ(ValorDescontoLinha(50.00, "$", -3), 0);
}

}  // namespace
}  // namespace kv::sale
