// The product list on a real local database: the search by package barcode, code and words (digit
// order, hyphen, apostrophe, wildcards, 50 digits), zero prices, the category with its subcategories,
// the counts per type, paging without repeats, and the screen with its type boxes and chips.
#include <httplib.h>

#include <QBuffer>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>
#include <functional>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/resource_thread.h"
#include "backoffice/consulta_preco.h"
#include "backoffice/lista_fotos.h"
#include "backoffice/produtos.h"
#include "backoffice/screens/frm_preco_consulta.h"
#include "backoffice/screens/frm_produto.h"
#include "backoffice/screens/frm_visualizador_imagem.h"
#include "backoffice/screens/registro_backoffice.h"
#include "core/conectividade.h"
#include "core/imagens.h"
#include "sale_fixture.h"
#include "support/test_env.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

// The list's cards once the listing under way (read on a worker) has shown its page.
auto ProdutosLidos(TFrmProduto& tela) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tela.Listando(); }, 10000));
  return tela.Cards();
}

class ProdutosTest : public SaleDbTest {
 protected:
  // A list's page still read on a worker uses the database.
  void TearDown() override {
    kv::core::TMyThread::Aguardar(5000);
    SaleDbTest::TearDown();
  }
  void SetUp() override {
    SaleDbTest::SetUp();
    Produto(1, 5.0, "pro_descricao = 'Suco de Laranja', pro_codigo_interno = 123, pro_cod_barra = '7891000', pro_sku = 'SUC-1'");
    Produto(2, 0.0, "pro_descricao = 'Água Mineral', pro_codigo_interno = 124, pro_cod_barra = '555', pro_sku = 'AGUA'");
    Produto(3, 8.0, "pro_descricao = 'Pão d''Água 100%', pro_tipo = 'K', pro_codigo_interno = 9, pro_sku = '123-4'");
    Produto(4, 2.0, "pro_descricao = 'Suco laranja lata', pro_codigo_interno = 1234, pro_cod_barra = '999', pro_tipo = 'F'");
    Produto(5, 3.0, "pro_descricao = 'Variação 123', pro_produto_pai_idpk = 1, pro_codigo_interno = 77, pro_cod_barra = '77'");
    Produto(6, 3.0, "pro_descricao = 'Inativo', pro_inativo = 2, pro_codigo_interno = 66, pro_cod_barra = '66'");
    Pacote(1, 4, 6, 1, 10);
    Exec("update produto_pacote_barra set pcb_cod_barra = '4444' where pcb_idpk = 1");
    for (const char* c : {"10, 1, 'Bebidas', 'Bebidas', '01'", "11, 1, 'Sucos', 'Bebidas > Sucos', '0101'",
                          "12, 1, 'Padaria', 'Padaria', '02'"})
      Exec(std::string("insert into produto_categoria (prc_idpk, prc_empresa_idpk, prc_descricao, prc_caminho, prc_sequencia) "
                       "values (") + c + ")");
    Exec("update produto set pro_produto_categoria_idpk = 11 where pro_idpk = 1");
    Exec("update produto set pro_produto_categoria_idpk = 10 where pro_idpk = 2");
    Exec("update produto set pro_produto_categoria_idpk = 12 where pro_idpk = 3");
  }
  QStringList Ids(const QString& busca, bool palavras = false, bool zero = true, TFiltroProdutoValores f = {}) {
    TConsultaProdutos c;
    c.EmpresaIdpk = "1";
    c.Busca = busca;
    c.PalavrasChave = palavras;
    c.ExibirPrecoZero = zero;
    c.Filtro = f;
    c.Quantidade = 100;
    QStringList r;
    for (const auto& d : BuscarProdutos(*ctx, c)) r << d.ProdutoIdpk;
    r.sort();
    return r;
  }
};

// Two rice products that differ only at the end of the name, in rows as wide as the list at 1024x768
// with the side menu open: each name breaks over the lines it needs and is read whole (on one line
// both read "Arroz Branco Tipo 1 Ti…"); the row holds every line of the longest one.
TEST(CardProduto, NamesAreReadWholeAt1024) {
  QWidget lista;
  auto* colunas = new QVBoxLayout(&lista);
  colunas->setContentsMargins(0, 0, 0, 0);
  std::vector<TFrmCardProduto*> cards;
  for (const char* nome : {"Arroz Branco Tipo 1 Tio João 5kg", "Arroz Branco Tipo 1 Camil 1kg",
                           "Aparelho de Barbear Gillette Prestobarba 3 Ultragrip com 4 Unidades"}) {
    TDadosProdutos d;
    d.ProdutoIdpk = QString::number(cards.size() + 1);
    d.Nome = QString::fromUtf8(nome);
    d.CodigoInterno = QStringLiteral("1001");
    d.CodigoBarras = QStringLiteral("7891000000083");
    d.Unidade = QStringLiteral("UN");
    d.Sku = QStringLiteral("SKU-01001");
    d.PrecoVenda = 27.9;
    cards.push_back(new TFrmCardProduto(d, &lista));
    colunas->addWidget(cards.back());
  }
  colunas->addStretch();
  lista.resize(784, 200);
  lista.show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (auto* c : cards) {
    SCOPED_TRACE(c->Dados.Nome.toStdString());
    const QString mostrado = c->txtNomeProduto->text();
    EXPECT_EQ(QString(mostrado).replace(QLatin1Char('\n'), QLatin1Char(' ')), c->Dados.Nome) << mostrado.toStdString();
    EXPECT_GE(c->txtNomeProduto->height(), c->txtNomeProduto->sizeHint().height());  // every line drawn
    EXPECT_GE(c->height(), 50);
    EXPECT_LE(c->txtNomeProduto->geometry().bottom(), c->height());
  }
  EXPECT_GE(cards[2]->txtNomeProduto->text().count(QLatin1Char('\n')), 2);
  // Three lines still fit the 50 (the row's 2 + 2 around them); the row is never shorter than they are.
  EXPECT_GE(cards[2]->height(), cards[2]->txtNomeProduto->sizeHint().height() + 4);
}

TEST_F(ProdutosTest, SearchByCodesAndWords) {
  struct {
    const char* busca;
    bool palavras;
    QStringList esperado;
  } casos[] = {
      {"4444", false, {"4"}},            // a package barcode
      {"123", false, {"1"}},             // an exact internal code before the digits in names
      {"7891000", false, {"1"}},
      {"1234", false, {"4"}},
      {"100", false, {"3"}},             // no code: the description holds "100"
      {"123-4", false, {"3"}},           // a hyphen: a text search (the barcode is not looked up)
      {"suco laranja", false, {"4"}},    // one piece
      {"suco laranja", true, {"1", "4"}},
      {"LARANJA", false, {"1", "4"}},
      {"agua", false, {"2", "3"}},       // no accents, no case
      {"d'agua", false, {"3"}},
      {"100%", false, {"3"}},
      {"%", false, {"1", "2", "3", "4", "5"}},  // typed wildcards act as such
      {" 123 ", false, {"3", "5"}},      // digits with blanks around them: a text search (no code)
      {"suc-1", false, {"1"}},           // the SKU
      {"12345678901234567890123456789012345678901234567890", false, {}},
      {"   ", false, {"1", "2", "3", "4", "5"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca);
    EXPECT_EQ(Ids(QString::fromUtf8(c.busca), c.palavras), c.esperado);
  }
  EXPECT_EQ(Ids("", false, false), (QStringList{"1", "3", "4", "5"}));  // price 0 hidden
}

TEST_F(ProdutosTest, FilterCategorySubtreeCountsAndPaging) {
  TFiltroProdutoValores f;
  f.CategoriaIdpk = "10";
  EXPECT_EQ(Ids("", false, true, f), (QStringList{"1", "2"}));  // Bebidas and Sucos under it
  f.CategoriaIdpk = "11";
  EXPECT_EQ(Ids("", false, true, f), QStringList{"1"});
  f = {};
  f.Status = 0;
  EXPECT_EQ(Ids("", false, true, f).size(), 6);
  f.Status = 2;
  EXPECT_EQ(Ids("", false, true, f), QStringList{"6"});
  f = {};
  f.Tipo = 2;
  EXPECT_EQ(Ids("", false, true, f), QStringList{"3"});
  TConsultaProdutos c;
  c.EmpresaIdpk = "1";
  c.Filtro.Tipo = 2;  // the type does not narrow the counts
  const auto n = ContarTiposProdutos(*ctx, c);
  EXPECT_EQ(n[0], 2);  // Simples: 1, 2 (5 is a variation, 6 inactive)
  EXPECT_EQ(n[1], 1);
  EXPECT_EQ(n[2], 1);
  EXPECT_EQ(n[3], 0);
  EXPECT_EQ(n[4], 4);
  // Saved values round trip, with a category that keeps its id.
  f = {};
  f.CategoriaIdpk = "11";
  f.CategoriaNome = "Bebidas > Sucos";
  f.Ordenacao = 4;
  const auto lido = TFiltroProdutoValores::DeJson(f.ParaJson());
  EXPECT_EQ(lido.CategoriaIdpk, "11");
  EXPECT_EQ(lido.Ordenacao, 4);
  EXPECT_EQ(lido.Status, 1);
  EXPECT_EQ(TFiltroProdutoValores::DeJson(JsonValores::object()).Status, 1);
  // Same names and prices: the id breaks the tie, pages neither repeat nor skip.
  for (int i = 100; i < 165; ++i) Produto(i, 1.0, "pro_descricao = 'Igual'");
  QStringList todos;
  for (int pular = 0; pular < 200; pular += 30) {
    TConsultaProdutos p;
    p.EmpresaIdpk = "1";
    p.Busca = "igual";
    p.Pular = pular;
    p.Quantidade = 30;
    for (const auto& d : BuscarProdutos(*ctx, p)) todos << d.ProdutoIdpk;
  }
  EXPECT_EQ(todos.size(), 65);
  EXPECT_EQ(todos.removeDuplicates(), 0);
}

// The list opens on its first page in name order: a grown catalogue reads about the rows it shows,
// walking the name index, however many products there are.
TEST_F(ProdutosTest, TheFirstPageReadsAboutTheRowsItShowsWhateverTheCatalogue) {
  CriarIndices({"produto", "produto_estoque", "produto_foto", "produto_unidade"});
  const auto primeiraPagina = [&](int ordem, size_t& mostrados, std::vector<std::string>* planos = nullptr) {
    TConsultaProdutos c;
    c.EmpresaIdpk = "1";
    c.ExibirPrecoZero = false;  // the default rule: zero prices left out
    c.Filtro.Ordenacao = ordem;
    return LidosPor(*ctx->Leitura, [&] {
      if (planos) planos->clear();
      c.Planos = planos;
      mostrados = BuscarProdutos(*ctx, c).size();
    });
  };
  size_t mostrados = 0;
  EXPECT_LE(primeiraPagina(0, mostrados), 30.0);  // the six products of the fixture
  EXPECT_EQ(mostrados, 4u);  // active and priced, the variation included
  int total = 1000;
  for (int tamanho : {1000, 100000}) {
    Exec("execute block as declare i int = " + std::to_string(total) + "; begin while (i < " + std::to_string(1000 + tamanho) +
         ") do begin insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
         "pro_preco_venda, pro_inativo, pro_tipo, pro_favorito) values (:i, 1, 'Produto ' || lpad(:i, 6, '0'), :i, "
         "'789' || :i, mod(:i, 50) + 1, iif(mod(:i, 40) = 0, 2, 1), iif(mod(:i, 9) = 0, 'K', 'S'), 0); "
         "insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, pre_estoque_atual, "
         "pre_estoque_reservado, pre_estoque_disponivel) values (:i, 1, :i, 0, mod(:i, 7), 0, mod(:i, 7)); "
         "i = i + 1; end end");
    total = 1000 + tamanho;
    RecalcularEstatisticas({"produto", "produto_estoque"});
    SCOPED_TRACE(std::to_string(tamanho) + " products");
    std::vector<std::string> planos;
    const double n = primeiraPagina(0, mostrados, &planos);
    EXPECT_EQ(mostrados, 30u);
    // 30 products and their stock rows, plus the inactive and zero-priced products the walk passes
    // over (about one in forty): about three reads a row shown at every size.
    EXPECT_LE(n, 3 * 30.0 + 10) << (planos.empty() ? std::string() : planos.front());
    ASSERT_FALSE(planos.empty());
    EXPECT_NE(planos.front().find("IDX_PRO_EMP_DESC_ID"), std::string::npos) << planos.front();
  }
  // The type boxes come from the kept counts, equal to counting the catalogue through every kind of
  // change, and their opening reads a handful of rows, not the catalogue.
  Exec("update produto set pro_tipo = 'F' where pro_idpk between 2000 and 2099");
  Exec("update produto set pro_inativo = 2 where pro_idpk between 2100 and 2149");
  Exec("update produto set pro_produto_pai_idpk = 1 where pro_idpk between 2150 and 2159");
  Exec("update produto set pro_preco_venda = 9 where pro_idpk between 2160 and 2260");
  Exec("delete from produto_estoque where pre_produto_idpk between 2300 and 2309");
  Exec("delete from produto where pro_idpk between 2300 and 2309");
  for (int status : {0, 1, 2}) {
    SCOPED_TRACE("status " + std::to_string(status));
    TConsultaProdutos c;
    c.EmpresaIdpk = "1";
    c.Filtro.Status = status;
    const std::string estado = status == 0 ? "" : " and pro_inativo = " + std::to_string(status);
    const auto contar = [&](const std::string& tipo) {
      return static_cast<int>(Num("select count(*) from produto where pro_empresa_idpk = 1 and pro_produto_pai_idpk is null" +
                                  estado + (tipo.empty() ? "" : " and pro_tipo = '" + tipo + "'")));
    };
    std::vector<std::string> planos;
    std::array<int, 5> n{};
    EXPECT_LE(LidosPor(*ctx->Leitura, [&] {
                planos.clear();
                c.Planos = &planos;
                n = ContarTiposProdutos(*ctx, c);
              }),
              10.0);
    EXPECT_EQ(n[0], contar("S"));
    EXPECT_EQ(n[1], contar("K"));
    EXPECT_EQ(n[2], contar("F"));
    EXPECT_EQ(n[3], contar("A"));
    EXPECT_EQ(n[4], contar(""));
    ASSERT_FALSE(planos.empty());
    EXPECT_EQ(planos.front().find("PRO "), std::string::npos) << planos.front();
  }
  {
    // A filter the kept counts do not know (a category, favourites) counts the catalogue as before.
    TConsultaProdutos c;
    c.EmpresaIdpk = "1";
    c.Filtro.Favoritos = 1;
    Exec("update produto set pro_favorito = 1 where pro_idpk in (2001, 2002, 3001)");
    const auto n = ContarTiposProdutos(*ctx, c);
    EXPECT_EQ(n[4], 3);
    EXPECT_EQ(n[2], 2);
  }
  {
    // The opening's one statement shows what the page and the counts read apart, whatever the filter,
    // the search or the order, with a unit, photos and stock in the rows; run twice (the kept
    // statement) and after another filter.
    Exec("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (1, 'KG', 'QUILO')");
    Exec("update produto set pro_produto_unidade_idpk = 1 where pro_idpk between 1000 and 1005");
    Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_descricao, "
         "prf_foto_principal) values (9002, 1, 1001, 'b.png', 'b', 1)");
    Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_descricao, "
         "prf_foto_principal) values (9001, 1, 1001, 'a.png', 'a', 1)");
    Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_descricao, "
         "prf_foto_principal) values (9000, 1, 1001, 'z.png', 'z', 0)");
    struct Caso {
      const char* nome;
      std::function<void(TConsultaProdutos&)> ajustar;
    };
    const Caso casos[] = {
        {"default", [](TConsultaProdutos&) {}},
        {"default again", [](TConsultaProdutos&) {}},
        {"all states", [](TConsultaProdutos& c) { c.Filtro.Status = 0; }},
        {"inactive", [](TConsultaProdutos& c) { c.Filtro.Status = 2; }},
        {"favourites", [](TConsultaProdutos& c) { c.Filtro.Favoritos = 1; }},
        {"category", [](TConsultaProdutos& c) { c.Filtro.CategoriaIdpk = "10"; }},
        {"type", [](TConsultaProdutos& c) { c.Filtro.Tipo = 2; }},
        {"words", [](TConsultaProdutos& c) { c.Busca = "produto 0010"; }},
        {"code", [](TConsultaProdutos& c) { c.Busca = "1001"; }},
        {"nothing found", [](TConsultaProdutos& c) { c.Busca = "nenhum produto assim"; }},
        {"stock order", [](TConsultaProdutos& c) { c.Filtro.Ordenacao = 3; }},
        {"dearest", [](TConsultaProdutos& c) { c.Filtro.Ordenacao = 4; }},
        {"zero prices hidden", [](TConsultaProdutos& c) { c.ExibirPrecoZero = false; }},
        {"default after others", [](TConsultaProdutos&) {}},
    };
    const auto texto = [](const TDadosProdutos& d) {
      return QStringList{d.ProdutoIdpk, d.Nome, d.CodigoBarras, d.Unidade, d.Sku, d.CodigoInterno, d.Foto, d.TipoProduto,
                         QString::number(d.PrecoVenda), QString::number(d.EstoqueAtual), d.Favorito ? "fav" : ""}
          .join(QLatin1Char('|'));
    };
    bool viuFoto = false, viuUnidade = false;
    for (const Caso& k : casos) {
      SCOPED_TRACE(k.nome);
      TConsultaProdutos c;
      c.EmpresaIdpk = "1";
      k.ajustar(c);
      const auto abertura = AbrirProdutos(*ctx, c);
      const auto pagina = BuscarProdutos(*ctx, c);
      ASSERT_EQ(abertura.Linhas.size(), pagina.size());
      for (size_t i = 0; i < pagina.size(); ++i) {
        EXPECT_EQ(texto(abertura.Linhas[i]), texto(pagina[i])) << i;
        viuFoto = viuFoto || pagina[i].Foto == "a.png";
        viuUnidade = viuUnidade || pagina[i].Unidade == "KG";
      }
      EXPECT_EQ(abertura.Tipos, ContarTiposProdutos(*ctx, c));
    }
    EXPECT_TRUE(viuFoto);  // the first principal photo by id
    EXPECT_TRUE(viuUnidade);
  }
  // The order is the same as a plain sort of the whole catalogue.
  TConsultaProdutos c;
  c.EmpresaIdpk = "1";
  c.Filtro.Ordenacao = 4;  // dearest first
  c.Pular = 30;
  const auto pagina = BuscarProdutos(*ctx, c);
  ASSERT_EQ(pagina.size(), 30u);
  for (size_t i = 1; i < pagina.size(); ++i) {
    EXPECT_GE(pagina[i - 1].PrecoVenda, pagina[i].PrecoVenda);
    if (pagina[i - 1].PrecoVenda == pagina[i].PrecoVenda)
      EXPECT_LT(pagina[i - 1].ProdutoIdpk.toLongLong(), pagina[i].ProdutoIdpk.toLongLong());
  }
  EXPECT_DOUBLE_EQ(pagina.front().PrecoVenda, 50.0);
  EXPECT_EQ(pagina.front().EstoqueAtual, Num("select pre_estoque_atual from produto_estoque where pre_produto_idpk = " +
                                             pagina.front().ProdutoIdpk.toStdString()));
}

TEST_F(ProdutosTest, ScreenTypeBoxesAndChips) {
  TAmbienteProdutos amb;
  amb.Contexto = ctx.get();
  TFrmProduto tela(amb);
  tela.resize(1200, 700);
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtros");  // before the first listing
  tela.FrameEnter();
  EXPECT_EQ(ProdutosLidos(tela).size(), 5u);
  EXPECT_EQ(tela.Totais(), (QStringList{"Simples 2", "Kits 1", "Fabricado 1", "Com adicional 0", "Todos 4"}));
  EXPECT_EQ(tela.Chips(), QStringList{"Status: Ativos"});
  tela.SelecionarTipoProduto("kits");
  ASSERT_EQ(ProdutosLidos(tela).size(), 1u);
  EXPECT_EQ(ProdutosLidos(tela)[0]->txtTipoProduto->text(), "KIT");
  EXPECT_EQ(tela.Chips(), (QStringList{"Status: Ativos", "Tipo: Kits"}));
  EXPECT_EQ(tela.Totais()[4], "Todos 4");
  EXPECT_EQ(tela.TotalDestacado(), "kits");
  EXPECT_FALSE(ProdutosLidos(tela)[0]->imgProduto->isEnabled());  // no photo: nothing to open
  // A chip's tap removes its filter and lists again: the type back to every type, then the status
  // to "Todos" (the inactive product shows too).
  const size_t antes = 5;
  tela.RemoverFiltroChip(1);
  EXPECT_EQ(tela.Chips(), QStringList{"Status: Ativos"});
  EXPECT_EQ(tela.TotalDestacado(), "todos");
  EXPECT_EQ(ProdutosLidos(tela).size(), antes);
  tela.RemoverFiltroChip(0);
  EXPECT_TRUE(tela.Chips().isEmpty());
  EXPECT_EQ(tela.Filtro()->cbbStatus->currentIndex(), 0);
  EXPECT_GT(ProdutosLidos(tela).size(), antes);
}

// A full page (30 rows, taller than the list's box) at 1024x768: the product whose name takes three
// or more lines gets a row tall enough for every line, the short names keep their 50, and the column
// titles stand 4 and the bar's width from the right while the scroll bar shows, 4 once the list fits.
TEST_F(ProdutosTest, AFullPageGrowsTheRowOfALongNameAndItsTitlesLeaveRoomForTheBar) {
  const QString longo = QStringLiteral(
      "Aparelho de Barbear Gillette Prestobarba 3 Ultragrip com 4 Unidades Pele Sensível Embalagem Econômica Leve "
      "Mais Pague Menos Edição Especial de Verão");
  Produto(100, 9.9, "pro_descricao = '" + longo.toStdString() + "', pro_codigo_interno = 100");
  for (int i = 101; i < 135; ++i)
    Produto(i, 1.0 + i, "pro_descricao = 'Biscoito " + std::to_string(i) + "', pro_codigo_interno = " + std::to_string(i));
  TAmbienteProdutos amb;
  amb.Contexto = ctx.get();
  TFrmProduto tela(amb);
  tela.resize(1024, 768);
  tela.show();
  tela.FrameEnter();
  const auto cards = ProdutosLidos(tela);
  ASSERT_EQ(cards.size(), 30u);
  QTest::qWait(50);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QApplication::processEvents();
  ASSERT_TRUE(tela.Rolagem()->verticalScrollBar()->isVisible());
  TFrmCardProduto* comprido = nullptr;
  for (TFrmCardProduto* c : cards) {
    if (c->Dados.Nome == longo) comprido = c;
    else EXPECT_EQ(c->height(), 50) << c->Dados.Nome.toStdString();
  }
  ASSERT_TRUE(comprido);
  QLabel* nome = comprido->txtNomeProduto;
  const int linhas = nome->text().count(QLatin1Char('\n')) + 1;
  EXPECT_GE(linhas, 3) << nome->text().toStdString();
  EXPECT_EQ(QString(nome->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')), longo);
  // Every line drawn inside the row.
  EXPECT_GE(nome->height(), linhas * nome->fontMetrics().lineSpacing());
  EXPECT_LE(nome->geometry().bottom(), comprido->height());
  EXPECT_GT(comprido->height(), 50);
  {
    // The page as the owner sees it, among the build's screenshots.
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    tela.grab().save(pasta + QStringLiteral("/produtos-pagina-cheia-1024x768.png"));
  }
  EXPECT_EQ(tela.CabecalhoColunas()->layout()->contentsMargins().right(), 4 + tela.Rolagem()->verticalScrollBar()->width());
  tela.resize(1024, 2400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Rolagem()->verticalScrollBar()->isVisible(); }, 3000));
  EXPECT_EQ(tela.CabecalhoColunas()->layout()->contentsMargins().right(), 4);
}

// The hardware Back key is consumed with nothing open, and closes the filter panel also when one of the
// panel's combos has the focus (the panel then leaves the key to the screen); with the on-screen
// keyboard shown the key is left alone.
TEST_F(ProdutosTest, TheBackKeyClosesTheFilterPanelEvenWithAComboFocused) {
  TAmbienteProdutos amb;
  amb.Contexto = ctx.get();
  TFrmProduto tela(amb);
  tela.resize(1200, 700);
  tela.show();
  tela.FrameEnter();
  int key = Qt::Key_Back;
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
  TFrmFiltroProduto* f = tela.Filtro();
  ASSERT_NE(f, nullptr);
  tela.BotaoFiltro()->click();
  ASSERT_TRUE(f->isVisible());
  f->cbbStatus->setFocus();
  key = Qt::Key_Back;
  if (tela.window()->focusWidget()) {
    f->FrameKeyUp(key, 0);
    EXPECT_EQ(key, Qt::Key_Back);
  }
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f->isVisible(); }, 2000));
  tela.KeyboardVisible = true;
  key = Qt::Key_Back;
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, Qt::Key_Back);
}

// Every combo of the panel has a remove icon, shown while the combo filters (the ordering's whenever
// one is chosen); its tap resets that combo alone.
TEST_F(ProdutosTest, EachFilterComboHasARemoveIconThatResetsOnlyIt) {
  TAmbienteProdutos amb;
  amb.Contexto = ctx.get();
  TFrmProduto tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  TFrmFiltroProduto* f = tela.Filtro();
  ASSERT_NE(f, nullptr);
  const auto icone = [&](const char* nome) { return f->findChild<QPushButton*>(QString::fromLatin1(nome)); };
  // The start: ordering 0 and status "Ativos" show theirs.
  EXPECT_FALSE(icone("svgRemOrdenacao")->isHidden());
  EXPECT_FALSE(icone("svgRemStatus")->isHidden());
  for (const char* n : {"svgRemFavoritos", "SkSvg1", "svgRemTipoTrib", "svgRemTipo"}) EXPECT_TRUE(icone(n)->isHidden()) << n;
  struct Caso {
    QComboBox* combo;
    const char* icone;
  };
  for (const Caso& c : {Caso{f->cbbFavoritos, "svgRemFavoritos"}, Caso{f->cbbCategoria, "SkSvg1"},
                        Caso{f->cbbTipoTrib, "svgRemTipoTrib"}, Caso{f->cbbTipo, "svgRemTipo"},
                        Caso{f->cbbOrdenacao, "svgRemOrdenacao"}, Caso{f->cbbStatus, "svgRemStatus"}}) {
    for (QComboBox* outro : {f->cbbFavoritos, f->cbbTipoTrib, f->cbbTipo, f->cbbOrdenacao, f->cbbStatus, f->cbbCategoria})
      outro->setCurrentIndex(1);
    c.combo->setCurrentIndex(2);
    ASSERT_NE(icone(c.icone), nullptr) << c.icone;
    EXPECT_FALSE(icone(c.icone)->isHidden()) << c.icone;
    icone(c.icone)->click();
    EXPECT_EQ(c.combo->currentIndex(), 0) << c.icone;
    if (c.combo != f->cbbOrdenacao) EXPECT_TRUE(icone(c.icone)->isHidden()) << c.icone;
    for (QComboBox* outro : {f->cbbFavoritos, f->cbbTipoTrib, f->cbbTipo, f->cbbOrdenacao, f->cbbStatus, f->cbbCategoria})
      if (outro != c.combo) EXPECT_EQ(outro->currentIndex(), 1) << c.icone;
  }
}

// A card shows its product's cached photo; a type tapped on one visit is not highlighted on the next,
// whose new panel lists every type.
TEST_F(ProdutosTest, CardsShowTheirPhotosAndANewVisitHighlightsTodos) {
  const std::string url = "http://127.0.0.1:9/p/suco.png";
  Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_foto_principal) "
       "values (1, 1, 1, '" + url + "', 1)");
  const QString cache = QString::fromStdString(core::ArquivoCacheImagem(core::TTipoImagem::Produto, url));
  QDir().mkpath(QFileInfo(cache).absolutePath());
  QImage vermelho(100, 100, QImage::Format_RGB32);
  vermelho.fill(Qt::red);
  ASSERT_TRUE(vermelho.save(cache, "PNG"));
  TAmbienteProdutos amb;
  amb.Contexto = ctx.get();
  TFrmProduto tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  TFrmCardProduto* suco = nullptr;
  for (auto* c : ProdutosLidos(tela))
    if (c->Dados.ProdutoIdpk == "1") suco = c;
  ASSERT_NE(suco, nullptr);
  EXPECT_TRUE(suco->imgProduto->isEnabled());
  EXPECT_TRUE(suco->imgProduto->property("fotoCarregada").toBool());
  const QImage mostrada = suco->imgProduto->icon().pixmap(QSize(42, 42)).toImage();
  EXPECT_EQ(mostrada.pixelColor(21, 21), QColor(Qt::red));

  tela.SelecionarTipoProduto("kits");
  EXPECT_EQ(tela.TotalDestacado(), "kits");
  // A refresh within the visit (as after a sync) keeps the type that still limits the list highlighted.
  tela.AtualizarTela();
  EXPECT_EQ(tela.Filtro()->cbbTipo->currentIndex(), 2);
  EXPECT_EQ(tela.TotalDestacado(), "kits");
  tela.FrameExit();
  tela.FrameEnter();
  EXPECT_EQ(tela.Filtro()->cbbTipo->currentIndex(), 0);
  EXPECT_EQ(tela.TotalDestacado(), "todos");
  EXPECT_EQ(ProdutosLidos(tela).size(), 5u);
  // A saved file without the status reads it as "Todos": the inactive product is listed too; a file that
  // is just "{}" is a saved filter as well, not an absent one.
  const QString arquivo = tela.Filtro()->filtroFilePath;
  for (const char* conteudo : {R"({"cbbFavoritos":0})", "{}"}) {
    SCOPED_TRACE(conteudo);
    tela.FrameExit();
    {
      QFile f(arquivo);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(conteudo);
    }
    tela.FrameEnter();
    EXPECT_EQ(tela.Filtro()->cbbStatus->currentIndex(), 0);
    EXPECT_EQ(ProdutosLidos(tela).size(), 6u);
    // The type counts follow the saved filter from the first listing: the inactive product is counted.
    EXPECT_EQ(tela.Totais(), (QStringList{"Simples 3", "Kits 1", "Fabricado 1", "Com adicional 0", "Todos 5"}));
  }
  // Saved: the conditions and the ordering as statement text first, the category as its whole row; the
  // next visit lists the saved type while "Todos" is highlighted.
  TFrmFiltroProduto* f = tela.Filtro();
  f->cbbStatus->setCurrentIndex(1);
  f->cbbCategoria->setCurrentIndex(f->cbbCategoria->findText("Bebidas"));
  f->cbbTipo->setCurrentIndex(2);
  f->cbbOrdenacao->setCurrentIndex(0);
  f->btnSalvarFiltroTap();
  ProdutosLidos(tela);
  {
    QFile in(arquivo);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const JsonValores salvo = JsonValores::parse(in.readAll().toStdString());
    std::vector<std::string> chaves;
    for (auto it = salvo.begin(); it != salvo.end(); ++it) chaves.push_back(it.key());
    ASSERT_GE(chaves.size(), 2u);
    EXPECT_EQ(chaves[0], "where");
    EXPECT_EQ(chaves[1], "order_by");
    EXPECT_EQ(salvo.value("where", ""),
              "(pro_inativo = 1) and (pro_produto_categoria_idpk in (select prc_idpk from produto_categoria where "
              "(prc_empresa_idpk = 1) and (prc_sequencia like '01%'))) and (pro_tipo = 'K')");
    EXPECT_EQ(salvo.value("order_by", ""), "pro_descricao");
    ASSERT_TRUE(salvo.contains("cbbCategoria"));
    EXPECT_EQ(salvo["cbbCategoria"].value("prc_descricao", ""), "Bebidas");
    EXPECT_EQ(salvo["cbbCategoria"].value("prc_sequencia", ""), "01");
  }
  tela.FrameExit();
  tela.FrameEnter();
  EXPECT_EQ(tela.Filtro()->cbbTipo->currentIndex(), 2);
  EXPECT_EQ(tela.Filtro()->cbbCategoria->currentText(), "Bebidas");
  EXPECT_EQ(tela.TotalDestacado(), "todos");
  ProdutosLidos(tela);
  tela.FrameExit();
  QFile::remove(arquivo);
}

TEST_F(ProdutosTest, ViewerWalksThePhotosAndShowsOnlyTheSelectedOne) {
  auto foto = [&](int id, int produto, const char* url, const char* nome, int principal) {
    Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_descricao, prf_foto_principal) "
         "values (" + std::to_string(id) + ", 1, " + std::to_string(produto) + ", '" + url + "', " +
         (nome ? "'" + std::string(nome) + "'" : std::string("null")) + ", " + std::to_string(principal) + ")");
  };
  foto(1, 1, "http://h/a/foto.png", "Frente", 0);
  foto(2, 1, "http://h/b/foto.png", "Principal", 1);
  foto(3, 1, "http://h/c/x.png", nullptr, 0);
  foto(4, 2, "http://h/d/unica.png", "Única", 1);
  // Two addresses that end alike are two cache files.
  EXPECT_NE(core::ArquivoCacheImagem(core::TTipoImagem::Produto, "http://h/a/foto.png"),
            core::ArquivoCacheImagem(core::TTipoImagem::Produto, "http://h/b/foto.png"));
  EXPECT_TRUE(QString::fromStdString(core::NomeCacheUrl("http://h/a/foto.png")).endsWith("_foto.png"));
  EXPECT_EQ(QString::fromStdString(core::NomeCacheUrl("..")).section('_', 1), "imagem");

  // The loads are kept and answered by the test, in any order.
  std::vector<std::pair<QString, std::function<bool(const QString&)>>> pedidos;
  TAmbienteVisualizador amb;
  amb.Contexto = ctx.get();
  QStringList pastas;
  amb.CarregarFoto = [&](const QString& url, const QString& pasta, std::function<bool(const QString&)> c) {
    pedidos.emplace_back(url, c);
    pastas << pasta;
  };
  QTemporaryDir cache;
  amb.PastaFotos = cache.filePath("visualizador");
  TFrmVisualizadorImagem tela(amb);
  tela.resize(800, 600);
  tela.SetParams(kv::shell::Json{{"tipo", "produto"}, {"produto_idpk", "1"}});
  tela.FrameEnter();
  EXPECT_EQ(tela.NomeImagem(), "Principal");
  EXPECT_FALSE(tela.Anterior()->isEnabled());
  EXPECT_TRUE(tela.Proxima()->isEnabled());
  EXPECT_FALSE(tela.Barra()->isHidden());
  tela.imgFatAntClick();
  EXPECT_EQ(tela.Lista().index(), 0);
  tela.imgFatProxClick();
  EXPECT_EQ(tela.NomeImagem(), "Frente");
  tela.imgFatProxClick();
  EXPECT_EQ(tela.NomeImagem(), "Imagem 3");
  EXPECT_FALSE(tela.Proxima()->isEnabled());
  // A disabled arrow keeps its colour, faded to 0.3.
  const auto opacidade = [](QPushButton* seta) {
    auto* e = qobject_cast<QGraphicsOpacityEffect*>(seta->graphicsEffect());
    return e ? e->opacity() : -1.0;
  };
  EXPECT_DOUBLE_EQ(opacidade(tela.Proxima()), 0.3);
  EXPECT_DOUBLE_EQ(opacidade(tela.Anterior()), 1.0);
  tela.imgFatProxClick();
  EXPECT_EQ(tela.Lista().index(), 2);
  ASSERT_EQ(pedidos.size(), 3u);
  // The list's folder is where the photos are kept; setting it made the folder.
  EXPECT_EQ(tela.Lista().pathFiles(), amb.PastaFotos);
  EXPECT_TRUE(QDir(amb.PastaFotos).exists());
  EXPECT_EQ(pastas, QStringList(3, amb.PastaFotos));
  QTemporaryDir dir;
  const QString png = dir.filePath("f.png");
  QImage(20, 20, QImage::Format_RGB32).save(png);
  // The first photo's download arrives late: it is not shown over the third.
  EXPECT_TRUE(pedidos[0].second(png));
  EXPECT_FALSE(tela.ComFoto());
  EXPECT_TRUE(pedidos[2].second(png));
  EXPECT_TRUE(tela.ComFoto());
  // Another product: the placeholder until its own photo comes, no arrows for one photo.
  tela.FrameExit();
  EXPECT_TRUE(tela.Anterior()->isEnabled() && tela.Proxima()->isEnabled()) << "leaving enables both arrows";
  EXPECT_DOUBLE_EQ(opacidade(tela.Proxima()), 1.0);
  tela.SetParams(kv::shell::Json{{"tipo", "produto"}, {"produto_idpk", "2"}});
  tela.FrameEnter();
  EXPECT_FALSE(tela.ComFoto());
  EXPECT_EQ(tela.NomeImagem(), "Única");
  EXPECT_TRUE(tela.Barra()->isHidden());
  tela.FrameExit();
  tela.SetParams(kv::shell::Json{{"tipo", "produto"}, {"produto_idpk", ""}});
  tela.FrameEnter();
  EXPECT_TRUE(notificador.Disse("Nenhum produto foi encontrado."));
  EXPECT_EQ(tela.Lista().count(), 0);
}

// The program's viewer keeps each photo at its own size apart from the list's 100 x 100 copies: the
// list and the viewer asking for the same photo at once end with a file each, each its own size.
TEST_F(ProdutosTest, TheViewersFullSizePhotoLivesApartFromTheListsCopy) {
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    QImage foto(400, 300, QImage::Format_RGB32);
    foto.fill(Qt::darkGreen);
    ASSERT_TRUE(foto.save(&b, "PNG"));
  }
  httplib::Server servidor;
  std::atomic<bool> liberar{false};
  std::atomic<int> downloads{0};
  servidor.Get("/fotos/suco.png", [&](const httplib::Request&, httplib::Response& res) {
    ++downloads;
    // Held until both have asked, as a slow connection holds it.
    for (int i = 0; i < 1000 && !liberar; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.set_content(png.toStdString(), "image/png");
  });
  const int porta = servidor.bind_to_any_port("127.0.0.1");
  std::thread escuta([&] { servidor.listen_after_bind(); });
  while (!servidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  core::DefinirRedimensionadorImagem([](const std::string& de, const std::string& para, int w, int h) {
    return QImage(QString::fromStdString(de)).scaled(w, h).save(QString::fromStdString(para));
  });
  core::DefinirVerificadorInternet([](bool) { return true; });  // the loopback server is the internet here
  const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/fotos/suco.png";
  Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_descricao, prf_foto_principal) "
       "values (1, 1, 1, '" + url + "', 'Frente', 1)");

  // The list's card asks first; the viewer opens on the product while that download still waits.
  QSize naLista;
  core::LoadProductPicturures(url, [&](const std::string& arquivo) {
    naLista = QImage(QString::fromStdString(arquivo)).size();
    return !naLista.isEmpty();
  });
  TAmbienteVisualizador amb;
  amb.Contexto = ctx.get();
  DefinirCacheFotosVisualizador(amb);
  TFrmVisualizadorImagem tela(amb);
  tela.SetParams(kv::shell::Json{{"tipo", "produto"}, {"produto_idpk", "1"}});
  tela.FrameEnter();
  liberar = true;
  ASSERT_TRUE(core::TMyThread::Aguardar(10000));
  servidor.stop();
  escuta.join();
  core::DefinirRedimensionadorImagem({});
  core::DefinirVerificadorInternet({});

  EXPECT_EQ(naLista, QSize(100, 100));
  EXPECT_TRUE(tela.ComFoto());
  const QString doVisualizador = QDir(tela.Lista().pathFiles()).filePath(QString::fromStdString(core::NomeCacheUrl(url)));
  EXPECT_EQ(QImage(doVisualizador).size(), QSize(400, 300)) << "the viewer's photo at its own size";
  const QString daLista = QString::fromStdString(core::ArquivoCacheImagem(core::TTipoImagem::Produto, url));
  EXPECT_EQ(QImage(daLista).size(), QSize(100, 100));
  EXPECT_EQ(downloads, 2);
  tela.FrameExit();
  QFile::remove(doVisualizador);
  QFile::remove(daLista);
}

// The price check's code search: an inactive product's exact code does not stop the search (the
// descriptions are read next), and a SKU that contains the digits answers with the exact codes.
TEST_F(ProdutosTest, PriceCheckCodeSearchKeepsToActiveProductsAndSkusThatContainTheCode) {
  Produto(7, 4.0, "pro_descricao = 'Copo 66 ml', pro_codigo_interno = 700, pro_cod_barra = '700'");
  Produto(8, 4.0, "pro_descricao = 'Caixa', pro_codigo_interno = 800, pro_cod_barra = '800', pro_sku = 'CX-5550'");
  const auto consulta = [&](const char* codigo) {
    QStringList r;
    for (const QString& id : BuscarProdutoConsulta(*ctx, "1", codigo, false, 100)) r << id;
    r.sort();
    return r;
  };
  EXPECT_EQ(consulta("66"), QStringList{"7"});  // product 6's barcode, but it is inactive
  EXPECT_EQ(consulta("555"), (QStringList{"2", "8"}));
  // Blanks around the digits: a text search, the description with the blanks ("Variação 123" lacks the
  // last one), the SKU trimmed; not product 1's internal code 123.
  EXPECT_EQ(consulta(" 123 "), QStringList{"3"});
  // The SKU as typed: an accented, upper-case SKU typed exactly is found, another case is not.
  Produto(9, 4.0, "pro_descricao = 'Tampa', pro_codigo_interno = 900, pro_sku = 'TAMPÃO-X'");
  EXPECT_EQ(consulta("TAMPÃO-X"), QStringList{"9"});
  EXPECT_TRUE(consulta("tampão-x").isEmpty());
  // The product list keeps the exact match alone.
  EXPECT_EQ(Ids("555"), QStringList{"2"});
}

TEST_F(ProdutosTest, PriceCheckCodesNamesAndThePicker) {
  struct {
    const char* codigo;
    const char* esperado;
  } codigos[] = {
      {"2999912345678", "1234567"},  // package prefix
      {"2000150012345", "15"},       // scale label, 5 digits
      {"2000000012345", "1"},
      {"20001", "20001"},            // 8 characters or fewer: as read
      {"2 litros de suco", "2 litros de suco"},  // a name
      {" 123 ", " 123 "},            // blanks around the digits: no code, searched as typed
  };
  for (const auto& c : codigos) EXPECT_EQ(CodigoConsultaPreco(QString::fromUtf8(c.codigo), 5), QString::fromUtf8(c.esperado)) << c.codigo;
  EXPECT_EQ(CodigoConsultaPreco("2001500012345", 4), "15");  // "0015" without zeros

  Estoque(1, 12.5);
  QStringList abertos;
  std::function<void(const QString&)> escolher;
  TAmbientePrecoConsulta amb;
  amb.Contexto = ctx.get();
  amb.AbrirSeletor = [&](QWidget*, const QString& busca, std::function<void(const QString&)> e) {
    abertos << busca;
    escolher = e;
  };
  TFrmPrecoConsulta tela(amb);
  tela.SetParams(kv::shell::Json{{"acao", "consulta_preco"}});
  EXPECT_EQ(tela.Nome(), "NENHUM PRODUTO BUSCADO!");
  tela.CampoBusca()->setText("7891000");
  tela.BuscarProduto(tela.CampoBusca()->text());
  EXPECT_EQ(tela.Nome(), "SUCO DE LARANJA");
  EXPECT_EQ(tela.Preco(), "R$ 5,00");
  EXPECT_EQ(tela.Estoque(), "12,50");
  EXPECT_TRUE(tela.CampoBusca()->text().isEmpty());
  tela.CampoBusca()->setText("inativo");
  tela.BuscarProduto("inativo");  // inactive products are never found
  EXPECT_EQ(tela.Nome(), QStringLiteral("PRODUTO NÃO ENCONTRADO!"));
  EXPECT_EQ(tela.Preco(), "R$ 0,00");
  EXPECT_EQ(tela.CampoBusca()->text(), "inativo");
  tela.BuscarProduto("   ");
  EXPECT_EQ(tela.Nome(), QStringLiteral("PRODUTO NÃO ENCONTRADO!"));
  // Enter searches; a moment later the text left for correction is selected whole.
  tela.CampoBusca()->setText("inativo");
  tela.edtBuscarKeyDown();
  EXPECT_EQ(tela.Nome(), QStringLiteral("PRODUTO NÃO ENCONTRADO!"));
  EXPECT_TRUE(tela.CampoBusca()->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return tela.CampoBusca()->selectedText() == "inativo"; }, 2000));
  tela.BuscarProduto("ÁGUA");  // two products: the picker
  EXPECT_EQ(abertos, QStringList{"ÁGUA"});
  EXPECT_TRUE(tela.SeletorAberto());
  // Esc does not leave the screen while the picker is open.
  auto* fechar = tela.findChild<QAction*>(QStringLiteral("ActFechar"));
  ASSERT_NE(fechar, nullptr);
  EXPECT_FALSE(fechar->isEnabled());
  escolher("2");
  EXPECT_TRUE(fechar->isEnabled());
  EXPECT_EQ(tela.Nome(), QStringLiteral("ÁGUA MINERAL"));
  EXPECT_EQ(tela.Preco(), "R$ 0,00");
  tela.BuscarProduto("suco laranja");  // one product: shown, no picker
  EXPECT_EQ(abertos.size(), 1);
  EXPECT_FALSE(tela.SeletorAberto());
  tela.BuscarProduto("ÁGUA");
  ASSERT_EQ(abertos.size(), 2);
  escolher("");  // cancelled
  EXPECT_EQ(tela.Nome(), QStringLiteral("PRODUTO NÃO ENCONTRADO!"));
  EXPECT_TRUE(tela.Foto()->pixmap().isNull());  // the photo cleared
}

// Enter on a term that opens the picker leaves the focus in the picker (the scanner's and arrows' keys
// go to it); a single match gives the focus back to the search field, its text selected.
TEST_F(ProdutosTest, PriceCheckLeavesTheFocusToAnOpenPicker) {
  TAmbientePrecoConsulta amb;
  amb.Contexto = ctx.get();
  QLineEdit* campoSeletor = nullptr;
  amb.AbrirSeletor = [&](QWidget* dono, const QString&, std::function<void(const QString&)>) {
    campoSeletor = new QLineEdit(dono);
    campoSeletor->show();
    campoSeletor->setFocus();
  };
  TFrmPrecoConsulta tela(amb);
  tela.resize(900, 600);
  tela.show();
  tela.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
  tela.SetParams(kv::shell::Json{{"acao", "consulta_preco"}});
  tela.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tela.CampoBusca()->hasFocus(); }, 1000));
  tela.CampoBusca()->setText(QStringLiteral("ÁGUA"));
  QTest::keyClick(tela.CampoBusca(), Qt::Key_Return);
  ASSERT_NE(campoSeletor, nullptr);
  QTest::qWait(60);
  EXPECT_TRUE(campoSeletor->hasFocus());
  EXPECT_FALSE(tela.CampoBusca()->hasFocus());
}

// The price check opens the picker with the zero prices and package rows the settings give, the same
// as the counter: a product priced 0 and a package barcode's row are listed only when they say so.
TEST_F(ProdutosTest, ThePriceChecksPickerListsZeroPricesAndPackagesAsTheSettingsSay) {
  QMap<QString, QString> parametros;
  ctx->Parametro = [&](const QString& k) { return parametros.value(k); };
  struct {
    const char* pacoteBarra;
    bool precoZero;
    const char* pacoteConfig;
    bool listaZero, listaPacote;
  } casos[] = {{"", true, "0", true, true},
               {"1", false, "1", false, false},
               {"2", true, "2", true, false},
               {" 0 ", false, "0", false, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.pacoteBarra) + (c.precoZero ? " zero" : ""));
    parametros[QStringLiteral("sincronizar_produto_pacote_barra")] = QString::fromUtf8(c.pacoteBarra);
    const sale::TConfigSeletorProduto config = ConfigSeletorConsultaPreco(*ctx, c.precoZero);
    EXPECT_EQ(config.EmpresaIdpk, ctx->Sessao.EmpresaAbertaIdpk);
    EXPECT_EQ(config.PacoteBarra, QString::fromUtf8(c.pacoteConfig));
    EXPECT_EQ(config.ExibirPrecoZero, c.precoZero);
    EXPECT_FALSE(config.PalavrasChave);
    bool zero = false, pacote = false;
    for (const auto& l : BuscarProdutosSeletor(*leitura, config, QString(), 0, 100)) {
      zero = zero || l.ProdutoIdpk == QLatin1String("2");
      pacote = pacote || !l.PacoteIdpk.isEmpty();
    }
    EXPECT_EQ(zero, c.listaZero);
    EXPECT_EQ(pacote, c.listaPacote);
  }
  parametros[QStringLiteral("utilizar_busca_produtos_palavras_chave")] = QStringLiteral("S");
  EXPECT_TRUE(ConfigSeletorConsultaPreco(*ctx, false).PalavrasChave);
}

}  // namespace
}  // namespace kv::sale::test
