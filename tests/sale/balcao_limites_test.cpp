// Numbers beyond what a sale line may hold, at the counter: refused before the database with the
// operator's words, never an engine text; large but valid lines add up without overflow.
#include <QLineEdit>
#include <QTest>

#include "balcao_fixture.h"
#include "sale/limites_venda.h"
#include "sale/screens/card_produto_adicionado_venda.h"

using namespace kv::sale;
using namespace kv::sale::test;

namespace {

class BalcaoLimitesTest : public BalcaoTest {
 protected:
  // No notice the operator saw carries an engine or library text.
  void SemTextoDoMotor() {
    for (const auto& a : notificador.avisos)
      for (const char* w : {"overflow", "Integer", "arithmetic", "exception", "numeric"})
        EXPECT_FALSE(a.texto.contains(QLatin1String(w))) << a.texto.toStdString();
  }
};

}  // namespace

TEST_F(BalcaoLimitesTest, AHugeQuantityIsRefusedInPortugueseAndNothingIsStored) {
  // 999.999.999 × R$ 27,90 fits the line's columns but not the sale's products total.
  Ler("999999999*7891000100103");
  EXPECT_TRUE(Disse("Total da venda acima do limite permitido (R$ 999.999.999,99)."))
      << (notificador.avisos.empty() ? "" : notificador.avisos.back().texto.toStdString());
  EXPECT_EQ(Count("venda_itens"), 0);
  EXPECT_TRUE(tela->Cards().empty());
  Ler("1000000000*7891000100103");
  EXPECT_TRUE(Disse("Quantidade acima do limite permitido (999.999.999,999999)."));
  EXPECT_EQ(Count("venda_itens"), 0);

  // A large line that fits is stored and summed (quantity × price once overflowed the engine's sum).
  Ler("400000*7891000100103");
  ASSERT_EQ(tela->Cards().size(), 1u);
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda"), 11160000.0);
  EXPECT_DOUBLE_EQ(venda->ValorTotalProdutos, 11160000.0);

  // On the card: a quantity beyond the line's bound, or one that takes the sale past its total, is
  // refused; the stored one stays and the stored total still matches the lines.
  auto* card = tela->Cards()[0];
  for (const char* qtde : {"1000000000", "40000000"}) {
    notificador.avisos.clear();
    QTest::mouseClick(card->edtQtde, Qt::LeftButton);
    card->edtQtde->setText(QString::fromLatin1(qtde));
    QTest::keyClick(card->edtQtde, Qt::Key_Return);
    EXPECT_TRUE(Disse(std::string(qtde) == "40000000" ? "Total da venda acima do limite permitido"
                                                       : "Quantidade informada é inválida!")) << qtde;
    EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens"), 400000.0);
    EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda"), 11160000.0);
  }
  SemTextoDoMotor();
}

TEST(LimitesVenda, EachBoundHasItsRefusal) {
  struct Caso {
    double qtde, unitario, total, outros;
    const char* trecho;  // empty: fits
  } casos[] = {
      {1, 10, 10, 0, ""},
      {kQuantidadeMaximaItem, 0.5, kQuantidadeMaximaItem / 2, 0, ""},
      {kQuantidadeMaximaItem + 0.001, 1, 1, 0, "Quantidade acima do limite permitido (999.999.999,999999)"},
      {1, kValorUnitarioMaximo + 0.01, 1, 0, "Valor unitário acima do limite permitido (R$ 999.999.999,999999)"},
      {1, 1, kValorTotalMaximo + 1, 0, "Total do produto acima do limite permitido (R$ 99.999.999.999,9999)"},
      {1, 10, 10, kValorTotalVendaMaximo - 5, "Total da venda acima do limite permitido (R$ 999.999.999,99)"},
      {1000, 1000000, 1, 0, "Total da venda acima do limite permitido"},
      {-1, 10, 10, 0, "não podem ser negativos"},
      {1, -10, 10, 0, "não podem ser negativos"},
      {std::nan(""), 10, 10, 0, "não podem ser negativos"},
  };
  for (const auto& c : casos) {
    const QString r = RecusaLimitesItem(c.qtde, c.unitario, c.total, c.outros);
    if (!*c.trecho)
      EXPECT_TRUE(r.isEmpty()) << r.toStdString();
    else
      EXPECT_TRUE(r.contains(QString::fromUtf8(c.trecho))) << c.qtde << " " << r.toStdString();
  }
}

// "Quantidade de produtos" sums the lines' quantities: a line sold by weight counts its kilograms.
TEST_F(BalcaoLimitesTest, TheProductCountSumsTheQuantitiesWeighedLinesToo) {
  Ler("2001230015000");  // banana, a label of R$ 15,00: 2,149 kg at 6,98
  Ler("3*121");          // three beans
  ASSERT_EQ(tela->Cards().size(), 2u);
  EXPECT_TRUE(tela->TextoQuantidadeProdutos().endsWith(QStringLiteral(": 5,15"))) << tela->TextoQuantidadeProdutos().toStdString();
}
