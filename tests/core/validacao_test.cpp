/*
 * Pins which document numbers, telephones, decimals and product codes the validators accept. The
 * longer lists run as tables whose rows print their text on failure; the rest are single calls.
 * Documents and telephones may carry punctuation, while a dotted NCM is refused.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/validacao.h"

using namespace kv::core;

// Repeated digits need a rule of their own: 111.111.111-11 satisfies the check-digit arithmetic,
// since its weighted sums 54 and 65 both leave 10 modulo 11 and so give the digit 1.
TEST(Validacao, CpfAndCnpj) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"529.982.247-25", true},      {"52998224725", true},         {"52998224726", false},
      {"111.111.111-11", false},     {"5299822472A", false},        {"", false},
      {"11.222.333/0001-81", true},  {"11222333000181", true},      {"11222333000182", false},
      {"00000000000000", false},     {"12ABC34501DE35", true},      {"12abc34501de35", true},
      {"12ABC34501DE36", false},     {"12*BC34501DE35", false},     {"123456789012", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidarCpfCnpj(c.text), c.valid) << c.text;
  EXPECT_TRUE(ValidarCpf("529.982.247-25"));
  EXPECT_FALSE(ValidarCpf("11222333000181"));
  EXPECT_TRUE(ValidarCnpj("11.222.333/0001-81"));
  EXPECT_FALSE(ValidarCnpj("529.982.247-25"));
  // The value is the character code less 48: 'A' is 65 - 48 = 17, and digits keep their face
  // value.
  EXPECT_EQ(ValorCaractereCnpj('A'), 17);
  EXPECT_EQ(ValorCaractereCnpj('Z'), 42);
  EXPECT_EQ(ValorCaractereCnpj('7'), 7);
  EXPECT_THROW(ValorCaractereCnpj('*'), std::invalid_argument);
}

TEST(Validacao, Telephones) {
  EXPECT_TRUE(ValidarCelular("(11) 98765-4321"));
  EXPECT_TRUE(ValidarCelular("11987654321"));
  EXPECT_FALSE(ValidarCelular("1134567890"));
  EXPECT_FALSE(ValidarCelular(""));
  EXPECT_TRUE(ValidarTelefoneFixo("1134567890"));
  EXPECT_FALSE(ValidarTelefoneFixo("11987654321"));
  EXPECT_FALSE(ValidarTelefoneFixo("  "));
}

TEST(Validacao, DecimalNcmCest) {
  struct {
    const char* text;
    bool valid;
  } decimals[] = {{"12,5", true}, {",5", true}, {"5", true}, {"5,", false}, {"1,2,3", false},
                  {"", false},    {"1.5", false}, {"-1", false}};
  for (const auto& c : decimals) EXPECT_EQ(ValidarNumeroDecimal(c.text), c.valid) << c.text;
  // Vacuously true, so a caller that needs content must test for empty itself.
  EXPECT_TRUE(ContemSomenteDigitos(""));
  EXPECT_FALSE(ContemSomenteDigitos("12a"));
  EXPECT_FALSE(ValidarNcm("8471.30.12"));
  EXPECT_TRUE(ValidarNcm("84713012"));
  EXPECT_FALSE(ValidarNcm("8471301"));
  EXPECT_TRUE(ValidarCest("0100100"));
  EXPECT_FALSE(ValidarCest("01001000"));
  EXPECT_FALSE(ValidarCest("01001a0"));
}
