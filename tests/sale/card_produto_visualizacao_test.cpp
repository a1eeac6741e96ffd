// The read-only item card of the order and sale lists: its two looks and its width-dependent columns.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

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

// Two rice products that differ only at the end of the name, at the width the open orders give the
// card at 1024x768 with the side menu open: each name breaks between words inside its column and is
// read whole (both used to read "1- Arroz Branco Ti…"), the card growing to hold the lines.
TEST(CardProdutoVisualizacao, ALongNameWrapsWholeInsideItsColumn) {
  QWidget lista;
  auto* colunas = new QVBoxLayout(&lista);
  colunas->setContentsMargins(0, 0, 0, 0);
  const QString nomes[] = {QStringLiteral("Arroz Branco Tipo 1 Tio João 5kg"),
                           QStringLiteral("Arroz Branco Tipo 1 Camil 1kg"),
                           QStringLiteral("Cereal Matinal Sucrilhos Kellogg's Original 300g")};
  std::vector<TFrmCardProdutoVisualizacao*> cards;
  for (const QString& n : nomes) {
    auto* card = new TFrmCardProdutoVisualizacao(&lista);
    card->FOrdemProduto = static_cast<int>(cards.size()) + 1;
    card->Preencher(n, "", "1", "27,90", "0,00", "R$ 27,90");
    colunas->addWidget(card);
    cards.push_back(card);
  }
  colunas->addStretch();
  lista.resize(450, 600);
  lista.show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(nomes[i].toStdString());
    auto* card = cards[i];
    auto* nome = card->TxtNomeProduto;
    EXPECT_EQ(nome->text(), QStringLiteral("%1- %2").arg(i + 1).arg(nomes[i]));
    EXPECT_TRUE(nome->wordWrap());
    // Every line drawn: the label is as tall as its lines at its width, and none is wider than the column.
    EXPECT_GE(nome->height(), nome->heightForWidth(nome->width()));
    for (const QString& palavra : nome->text().split(QLatin1Char(' ')))
      EXPECT_LE(nome->fontMetrics().horizontalAdvance(palavra), nome->contentsRect().width());
    EXPECT_LE(nome->geometry().right(), card->txtQuantidade->geometry().left());
    EXPECT_GE(card->height(), 50);
    EXPECT_LE(nome->mapTo(card, QPoint(0, nome->height())).y(), card->height());
  }
  // Three lines do not fit the 50 pixels of a one-line card: that card grew.
  EXPECT_GT(cards[2]->TxtNomeProduto->heightForWidth(cards[2]->TxtNomeProduto->width()),
            2 * cards[2]->TxtNomeProduto->fontMetrics().lineSpacing());
  EXPECT_GT(cards[2]->height(), 50);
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
