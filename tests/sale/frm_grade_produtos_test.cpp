// The tile grid driven offscreen: the favourites first, the next page on scrolling to the last tile,
// a tap handing its tile over, the banner in place of the grid, and screenshots.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <fstream>

#include "core/resource_device.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sample_shop.h"
#include "sale_fixture.h"
#include "support/test_env.h"
#include "shell/screens/util_telas.h"

namespace kv::sale::test {
namespace {

class TelaGrade : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    for (int i = 1; i <= 120; ++i) {
      char nome[64];
      std::snprintf(nome, sizeof nome, "pro_descricao = 'Produto de teste %03d'%s", i, i <= 3 ? ", pro_favorito = 1" : "");
      Produto(i, 1.0 + i, nome);
    }
    grade = std::make_unique<TFrmGradeProdutos>(
        *ctx, [] { TConsultaTiles c; c.EmpresaIdpk = "1"; return c; },
        [this](const TTileProduto& t) { tocados.push_back(t); }, [this] { return bannerAberto; },
        [this](bool aberto) { bannerAberto = aberto; });
    grade->resize(1000, 700);
    grade->show();
    grade->ExibirCategorias();
    grade->ListarCardProdutos();
  }
  void TearDown() override {
    grade.reset();
    SaleDbTest::TearDown();
  }
  void Processar(int ms = 100) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  static void Clicar(QWidget* w) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
  bool bannerAberto = false;
  std::unique_ptr<TFrmGradeProdutos> grade;
  std::vector<TTileProduto> tocados;
};

TEST_F(TelaGrade, FavouritesFirstThenAllInPagesOfFifty) {
  ASSERT_EQ(grade->Categorias().size(), 2u);
  EXPECT_EQ(grade->CategoriaSelecionada()->TxtCategoria->text(), "Favoritos");
  EXPECT_EQ(grade->Tiles().size(), 3u);
  // Three favourites are the whole list: painting them asks for no further page.
  Processar(60);
  EXPECT_EQ(grade->PaginasPedidas(), 1);

  Clicar(grade->Categorias()[0]);  // "Todos"
  EXPECT_EQ(grade->CategoriaSelecionada()->TxtCategoria->text(), "Todos");
  ASSERT_EQ(grade->Tiles().size(), 50u);
  EXPECT_EQ(grade->Tiles()[0]->TxtPrecoVenda->text(), "R$2,00");
  // Scrolling to the last tile lists tiles 51 to 100, then 101 to 120; that short page ends it.
  const int paginas = grade->PaginasPedidas();
  for (int i = 0; i < 6; ++i) {
    grade->lbCardsProdutos->scrollToBottom();
    Processar(60);
  }
  EXPECT_EQ(grade->Tiles().size(), 120u);
  EXPECT_EQ(grade->Tiles()[50]->TxtNomeProduto->text(), "Produto de teste 051");
  EXPECT_EQ(grade->PaginasPedidas(), paginas + 2);
}

TEST_F(TelaGrade, ATapHandsTheTileOverAndTheBannerReplacesTheGrid) {
  Clicar(grade->Tiles()[1]);
  ASSERT_EQ(tocados.size(), 1u);
  EXPECT_EQ(tocados[0].ProdutoIdpk, "2");
  EXPECT_DOUBLE_EQ(tocados[0].PrecoVenda, 3.0);
  EXPECT_DOUBLE_EQ(tocados[0].QtdeProduto, 1);

  grade->rcBtnBanner->click();
  EXPECT_TRUE(bannerAberto);
  EXPECT_TRUE(grade->Tiles().empty());
  EXPECT_FALSE(grade->lbCardsProdutos->isVisible());
  EXPECT_TRUE(grade->imgBannerEmpresa->isVisible());
  EXPECT_EQ(grade->CategoriaSelecionada(), nullptr);
  grade->ListarCardProdutos();  // nothing while the banner shows
  EXPECT_TRUE(grade->Tiles().empty());
  Clicar(grade->Categorias()[0]);
  EXPECT_FALSE(bannerAberto);
  EXPECT_EQ(grade->Tiles().size(), 50u);
  // A company whose banner was open opens on it.
  bannerAberto = true;
  grade->CarregarBanner(QString());
  EXPECT_TRUE(grade->imgBannerEmpresa->isVisible());
  // One whose flag is off, loaded while the banner shows, lists all products with no category marked.
  bannerAberto = false;
  grade->CarregarBanner(QString());
  EXPECT_TRUE(grade->lbCardsProdutos->isVisible());
  EXPECT_FALSE(grade->imgBannerEmpresa->isVisible());
  EXPECT_EQ(grade->CategoriaSelecionada(), nullptr);
  EXPECT_EQ(grade->Tiles().size(), 50u);
}

// A double tap (two taps within 100 ms) on a tile, a category or the banner button acts once.
TEST_F(TelaGrade, ADoubleTapActsOnce) {
  Clicar(grade->Tiles()[0]);
  Clicar(grade->Tiles()[0]);
  EXPECT_EQ(tocados.size(), 1u);
  Processar(120);
  Clicar(grade->Tiles()[0]);
  EXPECT_EQ(tocados.size(), 2u);

  const int paginas = grade->PaginasPedidas();
  Clicar(grade->Categorias()[0]);
  Clicar(grade->Categorias()[0]);
  EXPECT_EQ(grade->PaginasPedidas(), paginas + 1);

  grade->rcBtnBanner->click();
  ASSERT_TRUE(grade->imgBannerEmpresa->isVisible());
  Clicar(grade->Categorias()[1]);  // another control: taken at once
  ASSERT_FALSE(grade->imgBannerEmpresa->isVisible());
  grade->rcBtnBanner->click();  // the banner's second tap within 100 ms
  EXPECT_FALSE(grade->imgBannerEmpresa->isVisible());
  Processar(120);
  grade->rcBtnBanner->click();
  EXPECT_TRUE(grade->imgBannerEmpresa->isVisible());
}

// The sample shop's catalogue with the pictures the sandbox makes, as the cache holds them.
// The tabs keep their sizes at any width (categories 150 x 60, "Banner" 100 x 60, 8 apart, in that
// order); a strip narrower than them scrolls, and the selected tab is brought wholly into view, on
// the screen's first opening at that width as on a change of width.
TEST_F(TelaGrade, TheCategoryStripKeepsItsTabSizesAndShowsTheSelectedOne) {
  auto* faixa = grade->findChild<QScrollArea*>(QStringLiteral("hsCategorias"));
  ASSERT_NE(faixa, nullptr);
  const auto conferir = [&] {
    Processar(50);
    ASSERT_EQ(grade->Categorias().size(), 2u);
    for (QWidget* aba : grade->Categorias()) EXPECT_EQ(aba->size(), QSize(150, 60));
    EXPECT_EQ(grade->rcBtnBanner->size(), QSize(100, 60));
    const QWidget* todos = grade->Categorias()[0];
    const QWidget* favoritos = grade->Categorias()[1];
    EXPECT_EQ(favoritos->x() - todos->x(), 158);
    EXPECT_EQ(grade->rcBtnBanner->x() - favoritos->x(), 158);
    const QWidget* sel = grade->CategoriaSelecionada();
    ASSERT_NE(sel, nullptr);
    const QRect vista = faixa->viewport()->rect();
    EXPECT_TRUE(vista.contains(QRect(sel->mapTo(faixa->viewport(), QPoint(0, 0)), sel->size())))
        << sel->mapTo(faixa->viewport(), QPoint(0, 0)).x() << " of " << vista.width();
  };
  for (int largura : {178, 200, 336, 494, 652, 1000, 178}) {
    SCOPED_TRACE(largura);
    // The window changes size, then the screen builds its tabs at that width (its first opening).
    grade->resize(largura, 700);
    conferir();
    grade->ExibirCategorias();
    conferir();
  }
  // "Todos" chosen at the strip's far end is brought back into view.
  grade->resize(178, 700);
  faixa->horizontalScrollBar()->setValue(faixa->horizontalScrollBar()->maximum());
  Clicar(grade->Categorias()[0]);
  grade->resize(190, 700);
  conferir();
  EXPECT_EQ(grade->CategoriaSelecionada(), grade->Categorias()[0]);
}

TEST_F(TelaGrade, Screenshots) {
  Exec("delete from produto");
  const std::string cache = core::PegarDiretorioAplicacao() + "produto_fotos/";
  QDir().mkpath(QString::fromStdString(cache));
  int n = 0;
  const auto loja = kv::sandbox::SampleShop();
  for (const auto& p : loja["produto"]) {
    if (++n > 60) break;
    const int id = p["pro_idpk"].get<int>();
    std::string descricao = p["pro_descricao"].get<std::string>();
    for (size_t i = descricao.find('\''); i != std::string::npos; i = descricao.find('\'', i + 2))
      descricao.insert(i, 1, '\'');
    Produto(id, p["pro_preco_venda"].get<double>(), "pro_descricao = '" + descricao + "'");
    const std::string nome = "produto_" + std::to_string(id) + ".png";
    Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_foto_principal) "
         "values (" + std::to_string(id) + ", 1, " + std::to_string(id) + ", 'http://127.0.0.1:9/arquivos/produto_fotos/" +
         nome + "', 1)");
    std::ofstream(cache + "resized_" + nome, std::ios::binary) << *kv::sandbox::SamplePicture("produto_fotos", nome);
  }
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("screenshots"));
  QDir().mkpath(pasta);
  Clicar(grade->Categorias()[0]);
  EXPECT_EQ(grade->Tiles().size(), 50u);
  EXPECT_TRUE(notificador.erros.empty()) << (notificador.erros.empty() ? "" : notificador.erros[0].toStdString());
  for (QSize tamanho : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    grade->resize(tamanho);
    Processar(50);
    const QImage img = grade->grab().toImage();
    EXPECT_EQ(img.size(), tamanho);
    EXPECT_EQ(kv::shell::WidgetsForaDaJanela(grade.get()), QStringList()) << tamanho.width();
    EXPECT_TRUE(img.save(pasta + QStringLiteral("/grade_%1x%2.png").arg(tamanho.width()).arg(tamanho.height())));
  }
}

}  // namespace
}  // namespace kv::sale::test
