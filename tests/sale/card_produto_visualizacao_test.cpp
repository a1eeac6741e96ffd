// The read-only item card of the order and sale lists: its two looks and its width-dependent columns.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "sale/screens/card_produto_visualizacao.h"

namespace kv::sale::test {
namespace {

TEST(CardProdutoVisualizacao, DiscountAndPictureFollowTheWidth) {
  struct Caso {
    int de, para;
    bool desconto, imagem;
  } casos[] = {
      {500, 600, false, false},  // narrow hides the discount; the middle band keeps it hidden
      {700, 600, true, false},   // wide shows it; the middle band keeps it shown
      {600, 700, true, true},
      {700, 550, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.de << " -> " << c.para);
    TFrmCardProdutoVisualizacao card;
    card.resize(c.de, 50);
    card.show();
    card.resize(c.para, 50);
    card.show();
    EXPECT_EQ(!card.txtDesconto->isHidden(), c.desconto);
    EXPECT_EQ(!card.rcImagem->isHidden(), c.imagem);
    if (c.desconto) {
      // Just left of the total.
      EXPECT_LT(card.txtDesconto->geometry().right(), card.txtTotal->geometry().left());
      EXPECT_GT(card.txtDesconto->geometry().right(), card.txtValor->geometry().right());
    }
  }
}

// A name longer than its column at the width the open orders give the card at 1024x768 ends in "…"
// inside the column, not cut at the quantity's column ("1- Cereal Matinal Su"); the whole name is kept
// and is the hint.
TEST(CardProdutoVisualizacao, ALongNameEndsInAnEllipsisInsideItsColumn) {
  TFrmCardProdutoVisualizacao card;
  card.FOrdemProduto = 1;
  card.Preencher("Cereal Matinal Sucrilhos Kellogg's 300g", "", "1", "18,90", "0,00", "R$ 18,90");
  card.resize(564, 50);
  card.show();
  auto* nome = card.TxtNomeProduto;
  EXPECT_EQ(nome->text(), QStringLiteral("1- Cereal Matinal Sucrilhos Kellogg's 300g"));
  const QString mostrado = nome->TextoMostrado();
  EXPECT_TRUE(mostrado.endsWith(QChar(0x2026))) << mostrado.toStdString();
  EXPECT_LE(nome->fontMetrics().horizontalAdvance(mostrado), nome->contentsRect().width());
  EXPECT_LE(nome->geometry().right(), card.txtQuantidade->geometry().left());
  EXPECT_EQ(nome->toolTip(), QStringLiteral("Cereal Matinal Sucrilhos Kellogg's 300g"));
}

// A long add-on line stays one line, ending in "…", and the card stays 50 high.
TEST(CardProdutoVisualizacao, ALongAddOnLineKeepsTheCardOneLineTall) {
  QWidget lista;
  auto* colunas = new QVBoxLayout(&lista);
  auto& card = *new TFrmCardProdutoVisualizacao(&lista);
  colunas->addWidget(&card);
  colunas->addStretch(1);
  const QString adicionais = QStringLiteral("+ Bacon, + Cheddar, + Cebola Caramelizada, + Ovo, + Picles, + Molho Especial, "
                                            "+ Alface, + Tomate, + Maionese Verde");
  card.Preencher("X-Tudo", adicionais, "1", "32,90", "0,00", "32,90");
  lista.resize(580, 400);
  lista.show();
  EXPECT_EQ(card.height(), 50);
  EXPECT_TRUE(card.TxtAdicionais->TextoMostrado().endsWith(QChar(0x2026)));
  EXPECT_FALSE(card.TxtAdicionais->TextoMostrado().contains(QLatin1Char('\n')));
  EXPECT_EQ(card.TxtAdicionais->toolTip(), adicionais);
}

TEST(CardProdutoVisualizacao, CancelledLookAndBackToActive) {
  TFrmCardProdutoVisualizacao card;
  int excluir = 0, retornar = 0;
  card.OnExcluir = [&] { ++excluir; };
  card.OnRetornar = [&] { ++retornar; };
  card.FOrdemProduto = 3;
  card.Preencher("Cerveja Lata", "ITENS QUE COMPÕEM O KIT", "2,00", "3,50", "0,00", "7,00");
  card.resize(800, 50);
  card.show();
  EXPECT_EQ(card.TxtNomeProduto->text(), QStringLiteral("3- Cerveja Lata"));
  card.svgExcluiProduto->click();
  EXPECT_EQ(excluir, 1);

  // Cancelled with a total of 0: the return shows but cannot be tapped.
  card.AtualizarParaProdutoExcluido(false);
  EXPECT_TRUE(card.svgExcluiProduto->isHidden());
  EXPECT_FALSE(card.svgRetornarProduto->isHidden());
  EXPECT_FALSE(card.svgRetornarProduto->isEnabled());
  EXPECT_TRUE(card.txtTotal->font().strikeOut());
  EXPECT_TRUE(card.TxtNomeProduto->styleSheet().contains("#FF0000"));
  card.svgRetornarProduto->click();
  card.svgExcluiProduto->click();  // hidden: answers nothing
  EXPECT_EQ(retornar, 0);
  EXPECT_EQ(excluir, 1);

  card.AtualizarParaProdutoExcluido(true);
  card.svgRetornarProduto->click();
  EXPECT_EQ(retornar, 1);

  card.AtualizarRetornoProduto();
  EXPECT_FALSE(card.txtTotal->font().strikeOut());
  EXPECT_FALSE(card.TxtNomeProduto->font().strikeOut());
  EXPECT_TRUE(card.TxtNomeProduto->styleSheet().contains("#000000"));
  EXPECT_FALSE(card.svgExcluiProduto->isHidden());
  EXPECT_TRUE(card.svgRetornarProduto->isHidden());
}

}  // namespace
}  // namespace kv::sale::test
