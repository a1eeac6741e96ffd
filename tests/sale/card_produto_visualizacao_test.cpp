// The read-only item card of the order and sale lists: its two looks and its width-dependent columns.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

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
