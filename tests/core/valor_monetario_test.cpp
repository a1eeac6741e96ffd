/*
 * Checks how typed money text becomes integer cents and how computed doubles are rounded to cents.
 * The table drives the default mode, each row giving either an amount or a fragment of the refusal
 * message; negatives and rounding have tests of their own.
 */
#include <gtest/gtest.h>

#include "core/valor_monetario.h"

using namespace kv::core;

namespace {

struct Caso {
  const char* texto;
  bool valido;
  long long centavos;   // when valid
  const char* mensagem;  // part of the refusal, when not
};

// The amounts people type into money fields, and what each gives.
const Caso kCasos[] = {
    {"10,,5", false, 0, "uma só vírgula"},
    {"12,345", false, 0, "dois dígitos"},
    {"1.000,00", true, 100000, ""},
    {"99999999999999", false, 0, "máximo"},
    {"-1", false, 0, "negativo"},
    {"0", true, 0, ""},
    {"abc", false, 0, "inválido"},
    {"", false, 0, "Informe o valor"},
    {"   ", false, 0, "Informe o valor"},
    {"27,90", true, 2790, ""},
    {"R$ 1.234,56", true, 123456, ""},
    {"  50  ", true, 5000, ""},
    {"10,", true, 1000, ""},
    {",5", true, 50, ""},
    {"10,5", true, 1050, ""},
    {"0,01", true, 1, ""},
    {"1.000", false, 0, "ambíguo"},
    {"12.5", false, 0, "ambíguo"},
    {"1.00,00", false, 0, "grupos de três"},
    {"1000.000,00", false, 0, "grupos de três"},
    {".5", false, 0, "ambíguo"},
    {"1,5.0", false, 0, "depois da vírgula"},
    {",", false, 0, "inválido"},
    {"R$", false, 0, "inválido"},
    {"1e5", false, 0, "inválido"},
    {"1 000,00", false, 0, "inválido"},
    {"999.999.999,99", true, 99999999999LL, ""},
    {"1.000.000.000,00", false, 0, "máximo"},
    {"0000000000000000000001,00", true, 100, ""},
    {"-0", true, 0, ""},
};

// A dot only groups thousands and needs a comma after it, so 1.000 is refused as ambiguous while
// 1.000,00 gives 100000. The ceiling is on the value, not the length: a long run of leading zeros
// passes.
TEST(ValorMonetario, TableOfTypedAmounts) {
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.texto);
    const TValorDigitado r = LerValorMonetario(c.texto);
    ASSERT_EQ(r.Valido, c.valido) << r.Mensagem;
    if (c.valido) {
      EXPECT_EQ(r.Centavos, c.centavos);
      EXPECT_DOUBLE_EQ(r.Valor, c.centavos / 100.0);
      EXPECT_TRUE(r.Mensagem.empty());
    } else {
      EXPECT_NE(r.Mensagem.find(c.mensagem), std::string::npos) << r.Mensagem;
    }
  }
}

TEST(ValorMonetario, NegativeOnlyWhereTheFieldAllowsIt) {
  const auto r = LerValorMonetario("-R$ 5,00", true);
  ASSERT_TRUE(r.Valido);
  EXPECT_EQ(r.Centavos, -500);
  // The sign may also follow R$, and a single decimal means tenths: 1.234,5 is 123450 cents.
  EXPECT_EQ(LerValorMonetario("R$ -1.234,5", true).Centavos, -123450);
  EXPECT_FALSE(LerValorMonetario("--5", true).Valido);
  EXPECT_FALSE(LerValorMonetario("-5,00").Valido);
}

TEST(ValorMonetario, CentsOfComputedAmountsFollowTheProgramRounding) {
  EXPECT_EQ(ParaCentavos(27.9), 2790);
  EXPECT_EQ(ParaCentavos(0.1 + 0.2), 30);
  EXPECT_EQ(ParaCentavos(1.005), 100);   // half to even on the cent
  // The tie is judged on the decimal value: 1.015 is stored slightly below it, yet counts as 101.5
  // and goes to the even 102.
  EXPECT_EQ(ParaCentavos(1.015), 102);
  EXPECT_EQ(ParaCentavos(-2.675), -268);
  // Huge amounts saturate at this bound instead of overflowing the integer.
  EXPECT_EQ(ParaCentavos(1e300), 9'000'000'000'000'000LL);
}

}  // namespace
