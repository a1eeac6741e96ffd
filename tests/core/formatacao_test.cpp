/*
 * Pins the exact text the formatting helpers return for Brazilian documents, postal codes,
 * telephones, money, dates, accents and padding. The tests share no fixture or state, so their
 * order does not matter. Input that fits no mask is part of the contract too: depending on the
 * helper it comes back empty, unchanged or as zero, and callers can tell these apart.
 */
#include <gtest/gtest.h>

#include "core/formatacao.h"

using namespace kv::core;

TEST(Formatacao, DocumentNumbersAndPostalCodes) {
  EXPECT_EQ(FormatarCpfCnpj("123.456.789-09"), "123.456.789-09");
  EXPECT_EQ(FormatarCpfCnpj("12345678909"), "123.456.789-09");
  EXPECT_EQ(FormatarCpfCnpj("11222333000181"), "11.222.333/0001-81");
  // Fourteen characters take the 2.3.3/4-2 mask even with letters among them, and the letters come
  // back in upper case.
  EXPECT_EQ(FormatarCpfCnpj("12abc34501de35"), "12.ABC.345/01DE-35");
  EXPECT_EQ(FormatarCpfCnpj("1234"), "");
  EXPECT_EQ(FormatarCpfCnpj("   "), "");
  // Blanks around, control blanks, and text that does not clean to a document but has its length
  // as written; a non-ASCII text takes the same rules.
  EXPECT_EQ(FormatarCpfCnpj("\t 123.456.789-09\r\n"), "123.456.789-09");
  // Trimmed, this is 11 characters as written, hyphens included, so it is cut 3-3-3-2 into "ABC",
  // "-DE", "F-G" and "HI".
  EXPECT_EQ(FormatarCpfCnpj(" ABC-DEF-GHI "), "ABC.-DE.F-G-HI");
  EXPECT_EQ(FormatarCpfCnpj("12.345.678/0001-9"), "");
  // The last letter takes two bytes but counts as one character; counted in bytes the text would
  // be 12 long and fit no mask.
  EXPECT_EQ(FormatarCpfCnpj("1234567890\xc3\xa9"), "123.456.789-0\xc3\xa9");
  EXPECT_EQ(LimparCpfCnpj("  123.456.789-09 "), "12345678909");
  EXPECT_EQ(LimparCpfCnpj("12.345"), "12.345");
  EXPECT_EQ(FormatarCep("01310100"), "01.310-100");
  EXPECT_EQ(FormatarCep("0131"), "0131");
  EXPECT_EQ(ExtrairDigitos("(11) 9a8"), "1198");
  EXPECT_EQ(ExtrairNumeros(""), "");
}

TEST(Formatacao, Telephones) {
  EXPECT_EQ(FormatarTelefone("11987654321"), "(11) 9 8765-4321");
  EXPECT_EQ(FormatarTelefone("1187654321"), "(11) 8765-4321");
  EXPECT_EQ(FormatarTelefone(""), "");
  // Length alone does not pick the mask: "011987654321" and "551187654321" both have 12 digits,
  // yet the first splits 1+2+9 and the second 2+2+8.
  struct {
    const char* in;
    const char* out;
  } masks[] = {{"011987654321", "0(11) 9 8765-4321"}, {"(11) 98765-4321", "(11) 9 8765-4321"},
               {"87654321", "8765-4321"},            {"987654321", "9 8765-4321"},
               {"1187654321", "(11) 8765-4321"},     {"551187654321", "55(11)8765-4321"},
               {"5511987654321", "55(11)9 8765-4321"}, {"123", "123"},
               {"abc", ""}};
  for (const auto& m : masks) EXPECT_EQ(AplicarMascaraTelefone(m.in), m.out) << m.in;
}

TEST(Formatacao, MoneyTextAndDates) {
  EXPECT_DOUBLE_EQ(ConverterMoedaParaFloat("R$ 1.234,56"), 1234.56);
  EXPECT_DOUBLE_EQ(ConverterMoedaParaFloat("R$ 0,99"), 0.99);
  EXPECT_EQ(ConverterMoedaParaFloat("abc"), 0);
  EXPECT_EQ(FormatarDataPorExtenso(QDate(2023, 1, 1)), "Domingo, 01 de janeiro de 2023");
  EXPECT_EQ(FormatarDataPorExtenso(QDate(2025, 3, 5)), "Quarta, 05 de março de 2025");
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(FormatarDataHoraHoje(QDateTime(now.date(), QTime(9, 5, 7))), "Hoje às 09:05:07");
  EXPECT_EQ(FormatarDataHoraHoje(QDateTime(QDate(2020, 2, 3), QTime(9, 5, 7))), "03/02/2020 09:05:07");
}

TEST(Formatacao, AccentsAndFilling) {
  EXPECT_EQ(RemoverAcentos("Ação Ünica"), "Acao Ünica");
  EXPECT_EQ(SubstituirCaracteresAcentuados("Ação Ünica"), "Acao Unica");
  EXPECT_EQ(RemoverAcentos("Configurações"), "Configuracoes");
  EXPECT_EQ(CompletarTexto("7", 3, "E", "0"), "007");
  // Three fill characters around a centred text split unevenly, one on the left and two on the
  // right.
  EXPECT_EQ(CompletarTexto("ab", 5, "M", "*"), "*ab**");
  // Text longer than the width is cut here, while CompletarZerosEsquerda below leaves "123456"
  // whole at width 3.
  EXPECT_EQ(CompletarTexto("abcdef", 3, "E", "0"), "abc");
  EXPECT_EQ(CompletarTexto("ab", 4, "X", "*"), "ab");
  EXPECT_EQ(CompletarTexto("ã", 3, "D", "-"), "ã--");
  EXPECT_EQ(CompletarZerosEsquerdaInteiro(42, 5), "00042");
  EXPECT_EQ(CompletarZerosEsquerda("123456", 3), "123456");
  EXPECT_EQ(RemoverZerosEsquerda("000"), "0");
  EXPECT_EQ(RemoverZerosEsquerda("00120"), "120");
  EXPECT_EQ(FormatarEntreParenteses(" F8 "), " (F8)");
  EXPECT_EQ(FormatarEntreParenteses(""), "");
  // The explicit length keeps the null byte in the string; built from the literal alone it would
  // end at "a".
  EXPECT_EQ(RemoverCaracteresNulos(std::string("a\0b", 3)), "ab");
  EXPECT_TRUE(EhPar(-4));
  EXPECT_FALSE(EhPar(-3));
}
