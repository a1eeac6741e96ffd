// The sale screen with the add-on dialog and the touch grid: a product with add-on groups goes
// through the dialog and its card shows the chosen add-ons; a tapped tile is sold at the price it
// shows (packages and the sale's price table included); the banner takes the grid's place.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "balcao_fixture.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_mensagem_valor.h"
#include "sale/screens/frm_venda_produto_adicional.h"

using namespace kv::sale;
using namespace kv::sale::test;

namespace {

class VendaPdvAdicionaisTest : public BalcaoTest {
 public:
  void SetUp() override {
    usarAdicionais = true;
    BalcaoTest::SetUp();
    Produto(150, 10.00, "pro_descricao = 'X-Burguer', pro_cod_barra = '7891001500150'");
    Exec("insert into produto_adicional (pra_idpk, pra_empresa_idpk, pra_data_insercao, pra_status, pra_nome, "
         "pra_obrigatorio, pra_tipo_selecao, pra_quantidade_minima, pra_quantidade_maxima, pra_tipo_preco, "
         "pra_ordenacao) values ('G1', 1, '2026-01-15 09:00:00', 1, 'Extras', 'N', 1, 0, 3, 1, 1)");
    Exec("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, pai_produto_idpk, "
         "pai_produto_adicional_idpk, pai_status, pai_nome, pai_valor_unitario, pai_aceita_multiplos) values "
         "('A1', 1, '2026-01-15 10:00:00', 150, 'G1', 1, 'Bacon', 1.50, 'S')");
  }
};

TEST_F(VendaPdvAdicionaisTest, AProductWithAddOnsIsSoldThroughTheDialogAndItsCardShowsThem) {
  Ler("7891001500150");
  ASSERT_TRUE(Aguardar([&] { return tela->DialogoAdicionais() && tela->DialogoAdicionais()->isVisible(); }));
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_TRUE(tela->OverlayAberto());
  auto* d = tela->DialogoAdicionais();
  // The dim layer covers the whole window, its top bar included, not only the sale screen.
  ASSERT_NE(janela->CamadaSobreposicao(), nullptr);
  EXPECT_EQ(d->parentWidget(), janela->CamadaSobreposicao());
  EXPECT_EQ(d->geometry(), janela->CamadaSobreposicao()->rect());
  EXPECT_EQ(d->mapTo(janela.get(), QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(d->size(), janela->size());
  d->AdicionalAdicaoTap(d->CardDe("A1"));
  d->imgAddClick();
  d->imgAddClick();
  d->mmComentario->setPlainText("sem cebola");
  d->btnAdicionarClick();
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 1 && !tela->DialogoAdicionais(); }));
  auto* card = tela->Cards()[0];
  // (10,00 + 1,50) x 3
  EXPECT_EQ(card->TextoTotal(), QStringLiteral("34,50"));
  EXPECT_EQ(card->TextoAdicional(), QStringLiteral("Extras: 1x Bacon\nComentário: sem cebola"));
  EXPECT_EQ(card->TextoNome(), QStringLiteral("1 - X-BURGUER  (150)"));
  EXPECT_EQ(Num("select count(*) from item_adicional where situacao = 'A' and ita_venda_itens_idpk = " +
                card->Dados.VendaItemIdpk.toStdString()),
            1);
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 34,50"));

  // Editing the card reopens the dialog on the stored item; taking the add-on off refreshes the card
  // (the add-on was uploaded meanwhile, so its row stays, cancelled).
  Exec("update item_adicional set metodo_sincronizacao = 0");
  tela->ProdutoAlterarTap(card);
  ASSERT_TRUE(Aguardar([&] { return tela->DialogoAdicionais() && tela->DialogoAdicionais()->isVisible(); }));
  d = tela->DialogoAdicionais();
  EXPECT_EQ(d->Acao, QStringLiteral("edicao"));
  d->AdicionalSubtracaoTap(d->CardDe("A1"));
  d->btnAdicionarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoAdicionais() && tela->Cards()[0]->TextoTotal() == "30,00"; }));
  EXPECT_EQ(tela->Cards().size(), 1u);
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 30,00"));

  // With every add-on taken off (its row cancelled), the item still opens the add-on screen, not the
  // item editor.
  ASSERT_FALSE(tela->Cards()[0]->Dados.TemAdicional);
  ASSERT_EQ(Num("select count(*) from item_adicional where situacao = 'C'"), 1);
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  ASSERT_TRUE(Aguardar([&] { return tela->DialogoAdicionais() && tela->DialogoAdicionais()->isVisible(); }));
  EXPECT_FALSE(tela->DialogoItem());
  tela->DialogoAdicionais()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoAdicionais(); }));
}

TEST_F(VendaPdvAdicionaisTest, CancellingTheDialogAddsNothingAndFreesTheScreen) {
  Ler("7891001500150");
  ASSERT_TRUE(Aguardar([&] { return tela->DialogoAdicionais() != nullptr; }));
  tela->DialogoAdicionais()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoAdicionais(); }));
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_FALSE(tela->OverlayAberto());
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("PDV DISPONÍVEL"));
  Ler("7891000100103");
  EXPECT_EQ(tela->Cards().size(), 1u);
}

class VendaPdvGradeTest : public BalcaoTest {
 public:
  void SetUp() override {
    usarGrade = true;
    BalcaoTest::SetUp();
  }
  TFrmCardProdutoCategoria* Tile(const QString& produto, const QString& pacote) {
    for (auto* t : tela->GradeProdutos()->Tiles())
      if (t->Tile.ProdutoIdpk == produto && t->Tile.ProdutoPacoteBarraIdpk == pacote) return t;
    return nullptr;
  }
  void Todos() {
    auto* g = tela->GradeProdutos();
    g->CategoriaTap(g->Categorias()[0]);
  }
};

TEST_F(VendaPdvGradeTest, ATappedTileIsSoldAtThePriceItShows) {
  ASSERT_NE(tela->GradeProdutos(), nullptr);
  Tabela(7, 1, 10);
  Excecao(7, 121, 6, 1.50);
  struct Caso {
    const char* tabela;
    const char* produto;
    const char* pacote;
    const char* preco;
  };
  const Caso casos[] = {
      {"", "120", "", "27,90"},
      {"", "140", "141", "18,90"},   // 6 x 3,50 less 10 %
      {"", "140", "142", "36,00"},   // fixed price of the box
      {"7", "120", "", "30,69"},     // table +10 %
      {"7", "121", "", "6,99"},      // exception: 1,50 off
      {"7", "140", "141", "20,79"},  // package, then the table
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.tabela) + "/" + c.produto + "/" + c.pacote);
    if (venda->TabelaPrecoIdpk != c.tabela) {
      venda->TabelaPrecoIdpk = c.tabela;
      tela->AtualizaTelaTabelaPrecoVenda();
    }
    Todos();
    auto* t = Tile(c.produto, c.pacote);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TxtPrecoVenda->text(), QStringLiteral("R$") + c.preco);
    QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
    ASSERT_TRUE(Aguardar([&] { return static_cast<int>(tela->Cards().size()) == n + 1; }));
    EXPECT_EQ(tela->Cards().back()->TextoUnitario(), QString::fromLatin1(c.preco));
    EXPECT_EQ(tela->Cards().back()->edtQtde->text(), QStringLiteral("1"));
    ++n;
  }
}

// A weighed product's tile with no scale asks for the weight, with the comma neither first nor last
// (",5" adds nothing); the typed code's prompt takes ",5" as half a kilo.
TEST_F(VendaPdvGradeTest, AWeighedTilesPromptWantsItsCommaBetweenDigits) {
  const auto digitar = [&](const QString& texto) {
    ASSERT_TRUE(Aguardar([] { return MensagemValorAberta(); }));
    MensagemValor()->edtValor->setText(texto);
    QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Return);
    Esperar(150);
  };
  const auto tocar = [&] {
    Todos();
    auto* t = Tile("123", "");
    ASSERT_NE(t, nullptr);
    QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
  };
  for (const char* texto : {",5", "1,"}) {
    SCOPED_TRACE(texto);
    tocar();
    digitar(QString::fromLatin1(texto));
    EXPECT_TRUE(tela->Cards().empty());
  }
  tocar();
  digitar(QStringLiteral("1,250"));
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 1; }));
  EXPECT_EQ(tela->Cards()[0]->edtQtde->text(), QStringLiteral("1,25"));
  Ler("123");
  digitar(QStringLiteral(",5"));
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 2; }));
  EXPECT_EQ(tela->Cards()[1]->edtQtde->text(), QStringLiteral("0,5"));
}

// Tile prices follow the sale's price table: every refresh of the table's state (a cleared sale
// included) lists the tiles again from the first page.
TEST_F(VendaPdvGradeTest, EveryPriceTableRefreshListsTheTilesAgainFromTheStart) {
  auto* g = tela->GradeProdutos();
  ASSERT_NE(g, nullptr);
  const int inicio = g->PaginasPedidas();
  ASSERT_GE(inicio, 1);
  tela->LimparDadosVenda();
  EXPECT_EQ(g->PaginasPedidas(), inicio + 1);
  Tabela(7, 1, 10);
  venda->TabelaPrecoIdpk = "7";
  tela->AtualizaTelaTabelaPrecoVenda();
  EXPECT_EQ(g->PaginasPedidas(), inicio + 2);
  tela->AtualizaTelaTabelaPrecoVenda();
  EXPECT_EQ(g->PaginasPedidas(), inicio + 3);
}

// A company load reloads the banner only; tiles still listed for the company loaded before are listed
// again, so none of them can sell another company's product.
TEST_F(VendaPdvGradeTest, ACompanyLoadListsTheTilesAgainOnlyForAnotherCompany) {
  auto* g = tela->GradeProdutos();
  ASSERT_NE(g, nullptr);
  const int inicio = g->PaginasPedidas();
  tela->CarregarBanner();
  EXPECT_EQ(g->PaginasPedidas(), inicio);
  ctx->Sessao.EmpresaAbertaIdpk = ctx->Sessao.EmpresaAbertaIdpk + "0";
  tela->CarregarBanner();
  EXPECT_EQ(g->PaginasPedidas(), inicio + 1);
  tela->CarregarBanner();
  EXPECT_EQ(g->PaginasPedidas(), inicio + 1);
}

TEST_F(VendaPdvGradeTest, TheGridStartsOnFavouritesAndTheBannerButtonClearsIt) {
  auto* g = tela->GradeProdutos();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->CategoriaSelecionada()->TxtCategoria->text(), QStringLiteral("Favoritos"));
  EXPECT_TRUE(g->Tiles().empty());  // no favourite in the catalogue
  Todos();
  EXPECT_FALSE(g->Tiles().empty());
  g->rcBtnBanner->click();
  EXPECT_TRUE(g->Tiles().empty());
  EXPECT_TRUE(g->imgBannerEmpresa->isVisible());
  EXPECT_FALSE(g->lbCardsProdutos->isVisible());
  // The view is the open company's flag, which the program keeps at its end.
  EXPECT_TRUE(bannerAberto);
  Todos();
  EXPECT_FALSE(bannerAberto);
}

// A synchronisation newer than the tiles lists the tiles again on entry, of the category the operator
// chose.
TEST_F(VendaPdvGradeTest, ANewerSynchronisationListsTheChosenCategoryAgain) {
  auto* g = tela->GradeProdutos();
  ASSERT_NE(g, nullptr);
  Todos();
  const size_t tiles = g->Tiles().size();
  ASSERT_GT(tiles, 0u);
  const int paginas = g->PaginasPedidas();
  janela->SetDataHoraUltimaSincronizacao(QDateTime::currentDateTime().addSecs(60), false);
  tela->AtualizarTela();
  EXPECT_GT(g->PaginasPedidas(), paginas);
  ASSERT_NE(g->CategoriaSelecionada(), nullptr);
  EXPECT_EQ(g->CategoriaSelecionada()->TxtCategoria->text(), QStringLiteral("Todos"));
  EXPECT_EQ(g->Tiles().size(), tiles);
}

// Every entry loads the company's banner; an order brought to the counter lists the tiles again (its
// price table prices them), and so does an entry with no sale, which clears the screen.
class VendaPdvEntradaTest : public VendaPdvGradeTest {
 public:
  void SetUp() override {
    ajustarAmbiente = [this](TAmbienteVendaPdv& a) {
      a.UrlBanner = [this] {
        ++banners;
        return QString();
      };
    };
    VendaPdvGradeTest::SetUp();
  }
  int banners = 0;
};

TEST_F(VendaPdvEntradaTest, EveryEntryLoadsTheBannerAndAnOrderListsTheTilesAgain) {
  auto* g = tela->GradeProdutos();
  ASSERT_NE(g, nullptr);
  int antes = banners;
  int paginas = g->PaginasPedidas();
  tela->AtualizarTela();
  EXPECT_EQ(banners, antes + 1);
  EXPECT_GT(g->PaginasPedidas(), paginas);
  paginas = g->PaginasPedidas();
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_tipo, ven_status, ven_numero, ven_idempotente, "
       "sincronizacao) values (500, 1, current_date, 'pedido', 'Pendente', '500', 'P500', 0)");
  tela->SetParams(kv::shell::Json{{"acao", "pedido"}, {"ven_idpk", "500"}});
  antes = banners;
  tela->AtualizarTela();
  EXPECT_EQ(venda->VendaIdpk, "500");
  EXPECT_GT(g->PaginasPedidas(), paginas);
  EXPECT_EQ(banners, antes + 1);
}

class VendaPdvBannerTest : public VendaPdvGradeTest {
 public:
  void SetUp() override {
    bannerAberto = true;
    VendaPdvGradeTest::SetUp();
  }
};

TEST_F(VendaPdvBannerTest, TheCompanysBannerShowsInPlaceOfTheGrid) {
  auto* g = tela->GradeProdutos();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->imgBannerEmpresa->isVisible());
  EXPECT_FALSE(g->lbCardsProdutos->isVisible());
  EXPECT_TRUE(g->Tiles().empty());
  EXPECT_EQ(g->CategoriaSelecionada(), nullptr);
  // A price-table change does not bring the tiles back behind the banner.
  venda->TabelaPrecoIdpk.clear();
  tela->AtualizaTelaTabelaPrecoVenda();
  EXPECT_TRUE(g->Tiles().empty());
  Todos();
  EXPECT_FALSE(g->Tiles().empty());
  EXPECT_FALSE(g->imgBannerEmpresa->isVisible());
}

// A company loaded while the banner shows, whose own flag is off: the grid comes back with the tiles of
// all products and no category marked, not empty.
TEST_F(VendaPdvBannerTest, ACompanyWithoutTheBannerBringsBackEveryProduct) {
  auto* g = tela->GradeProdutos();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->imgBannerEmpresa->isVisible());
  bannerAberto = false;
  tela->CarregarBanner();
  EXPECT_FALSE(g->imgBannerEmpresa->isVisible());
  EXPECT_TRUE(g->lbCardsProdutos->isVisible());
  EXPECT_EQ(g->CategoriaSelecionada(), nullptr);
  EXPECT_FALSE(g->Tiles().empty());
}

}  // namespace
