// The search field's grammar: multiplier, the shop's own barcodes, scale labels of both kinds and
// code sizes, and what stays plain text.
#include <gtest/gtest.h>

#include "sale/codigo_busca.h"

using namespace kv::sale;

namespace {

struct Caso {
  const char* texto;
  const char* modelo;   // modelo_codbarras_balanca
  const char* tamanho;  // tamanho_codigo_balanca
  const char* termo;
  double quantidade;
  double valorTotal;
  bool etiqueta;
  bool multiplicador;
};

const Caso kCasos[] = {
    {"7891000100103", "1", "5", "7891000100103", 1, 0, false, false},
    {"3*7891000100103", "1", "5", "7891000100103", 3, 0, false, true},
    {"1,5*120", "1", "5", "120", 1.5, 0, false, true},
    {"abc*7891", "1", "5", "abc*7891", 1, 0, false, true},
    {"*7891", "1", "5", "*7891", 1, 0, false, true},
    {"arroz", "1", "5", "arroz", 1, 0, false, false},
    // The shop's own barcodes carrying an internal code (check digit ignored).
    {"2999900012348", "1", "5", "1234", 1, 0, false, false},
    {"2990000001233", "1", "5", "123", 1, 0, false, false},
    {"2880000004561", "1", "5", "456", 1, 0, false, false},
    // Scale labels: weight in grams or price in cents, 4-, 5- and 6-digit product codes.
    {"2001230012503", "2", "5", "123", 1.25, 0, true, false},
    {"2001230012503", "1", "5", "123", 1, 12.50, true, false},
    {"2000123012503", "2", "6", "123", 1.25, 0, true, false},
    {"2012300012503", "2", "4", "123", 1.25, 0, true, false},
    {"2001230012503", "2", "x", "123", 1.25, 0, true, false},
    {"2000123012503", "2", "7", "1230", 1, 0, true, false},  // no value read; code = characters 2 to 8
    {"2000000012503", "2", "5", "1", 1.25, 0, true, false},
    {"2*2001230012503", "1", "5", "123", 2, 12.50, true, true},
};

TEST(CodigoBusca, ReadsTheCounterGrammar) {
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.texto);
    ConfigCodigoBusca cfg{QString::fromLatin1(c.modelo), QString::fromLatin1(c.tamanho)};
    const CodigoLido r = LerCodigoBusca(QString::fromLatin1(c.texto), 0, cfg);
    EXPECT_FALSE(r.Falha);
    EXPECT_EQ(r.Termo, QString::fromLatin1(c.termo));
    EXPECT_DOUBLE_EQ(r.Quantidade, c.quantidade);
    EXPECT_DOUBLE_EQ(r.ValorTotal, c.valorTotal);
    EXPECT_EQ(r.EtiquetaBalanca, c.etiqueta);
    EXPECT_EQ(r.ComMultiplicador, c.multiplicador);
  }
}

TEST(CodigoBusca, ALabelWithLettersInItsValueIsAFailure) {
  const CodigoLido r = LerCodigoBusca(QStringLiteral("20012300A2503"), 0, {});
  EXPECT_TRUE(r.Falha);
}

TEST(CodigoBusca, AWeightReadBeforehandIsTheQuantityAndKeepsTheStar) {
  const CodigoLido r = LerCodigoBusca(QStringLiteral("2*7891"), 0.734, {});
  EXPECT_DOUBLE_EQ(r.Quantidade, 0.734);
  EXPECT_EQ(r.Termo, QStringLiteral("2*7891"));
  EXPECT_FALSE(r.ComMultiplicador);
}

}  // namespace
