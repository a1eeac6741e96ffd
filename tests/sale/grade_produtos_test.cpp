// The tile grid's pages and prices on a real local database.
#include "sale/grade_produtos.h"

#include "core/db/schema.h"
#include "core/db/update_db.h"

#include "sale_fixture.h"

#include <set>

namespace kv::sale::test {
namespace {

class GradeProdutos : public SaleDbTest {
 protected:
  std::vector<TTileProduto> Pagina(int pular, TConsultaTiles c = {}) {
    if (c.EmpresaIdpk.isEmpty()) c.EmpresaIdpk = "1";
    return BuscarProdutosCardsCategorias(*ctx, pular, 50, c);
  }
};

TEST(PrecoTile, PackagesAndPriceTables) {
  struct Caso {
    TPrecoTile p;
    double preco;
  };
  auto pacote = [](int tipo, double valor, double mult) {
    TPrecoTile p;
    p.ProPrecoVenda = 2.00;
    p.Pacote = true;
    p.PcbTipoPreco = tipo;
    p.PcbValor = valor;
    p.PcbMultiplicador = mult;
    return p;
  };
  auto tabela = [](double base, std::optional<int> tpe, double tpePreco, int variacao, double pct) {
    TPrecoTile p;
    p.ProPrecoVenda = base;
    p.ComTabela = true;
    p.TpeTipoPreco = tpe;
    p.TpePreco = tpePreco;
    p.TapTipoVariacao = variacao;
    p.TapPercentual = pct;
    return p;
  };
  for (const Caso& c : {Caso{pacote(1, 0, 12), 24.00}, Caso{pacote(2, 10, 6), 13.20}, Caso{pacote(3, 10, 12), 21.60},
                        Caso{pacote(4, 25, 6), 25.00}, Caso{pacote(9, 0, 6), 2.00},
                        Caso{tabela(10, std::nullopt, 0, 1, 10), 11.00}, Caso{tabela(10, std::nullopt, 0, 2, 10), 9.00},
                        Caso{tabela(10, 6, 1.5, 1, 10), 8.50}, Caso{tabela(10, 1, 7.25, 1, 10), 7.25},
                        Caso{tabela(10, 3, 10, 1, 0), 11.00}, Caso{tabela(10, 5, 2, 1, 0), 12.00}}) {
    EXPECT_NEAR(PrecoTile(c.p), c.preco, 1e-9);
  }
  // An exception of type 2 gives the product's own price, also for a package tile.
  TPrecoTile p = pacote(1, 0, 6);
  p.ComTabela = true;
  p.TpeTipoPreco = 2;
  EXPECT_DOUBLE_EQ(PrecoTile(p), 2.00);
  EXPECT_EQ(TextoPrecoTile(1234.5), "R$1.234,50");
}

TEST_F(GradeProdutos, PagesOfFiftyInOrderWithoutRepeats) {
  // 120 products, many with the same description: the order still decides every page.
  for (int i = 1; i <= 120; ++i)
    Produto(i, 1.0 + i, i % 3 ? "pro_descricao = 'Mesmo nome'" : "pro_descricao = 'Outro " + std::to_string(1000 + i) + "'");
  Produto(500, 0.0);                                    // priced 0
  Produto(501, 5.0, "pro_inativo = 0");                 // not for sale
  Produto(502, 5.0, "pro_favorito = 1, pro_descricao = 'A favorito'");
  std::vector<QString> vistos;
  for (int pagina = 0;; ++pagina) {
    auto tiles = Pagina(static_cast<int>(vistos.size()));
    if (tiles.empty()) break;
    if (pagina == 1) EXPECT_EQ(tiles.size(), 50u) << "page 2 holds tiles 51-100";
    for (const auto& t : tiles) vistos.push_back(t.ProdutoIdpk);
  }
  EXPECT_EQ(vistos.size(), 121u);
  EXPECT_EQ(std::set<QString>(vistos.begin(), vistos.end()).size(), 121u);
  EXPECT_EQ(vistos.front(), "502");

  TConsultaTiles favoritos;
  favoritos.Categoria = kCategoriaFavoritos;
  auto fav = Pagina(0, favoritos);
  ASSERT_EQ(fav.size(), 1u);
  EXPECT_EQ(fav[0].ProdutoIdpk, "502");

  TConsultaTiles comZero;
  comZero.ExibirPrecoZero = true;
  EXPECT_EQ(Pagina(0, comZero).size(), 50u);
  EXPECT_EQ(Pagina(100, comZero).size(), 22u);  // the product priced 0 is listed too
}

TEST_F(GradeProdutos, ExactlyFiftyGiveOneMoreEmptyPage) {
  for (int i = 1; i <= 50; ++i) Produto(i, 3.0);
  EXPECT_EQ(Pagina(0).size(), 50u);
  EXPECT_TRUE(Pagina(50).empty());
}

TEST_F(GradeProdutos, PackageTilesFollowTheirProductAndThePriceTable) {
  Produto(7, 2.00, "pro_descricao = 'Refrigerante'");
  Produto(8, 10.00, "pro_descricao = 'Sabão', pro_usa_balanca = 1");
  Pacote(71, 7, 6, 2, 10);
  Pacote(72, 7, 12, 4, 20);
  Exec("update produto_pacote_barra set pcb_descricao = 'Caixa' where pcb_produto_idpk = 7");
  TConsultaTiles c;
  c.SincronizarPacotes = "0";
  auto tiles = Pagina(0, c);
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].NomeProduto, "Refrigerante");
  EXPECT_EQ(tiles[1].NomeProduto, "Refrigerante Caixa");
  EXPECT_EQ(tiles[1].ProdutoPacoteBarraIdpk, "71");
  EXPECT_NEAR(tiles[1].PrecoVenda, 13.20, 1e-9);
  EXPECT_NEAR(tiles[2].PrecoVenda, 20.00, 1e-9);
  EXPECT_TRUE(tiles[3].UsaBalanca);
  c.SincronizarPacotes = "1";
  EXPECT_EQ(Pagina(0, c).size(), 2u);

  Tabela(3, 1, 10);
  Excecao(3, 8, 6, 1.50);
  c.TabelaPrecoIdpk = "3";
  tiles = Pagina(0, c);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_NEAR(tiles[0].PrecoVenda, 2.20, 1e-9);
  EXPECT_NEAR(tiles[1].PrecoVenda, 8.50, 1e-9);
}

// Each row of the query is a tile: a second principal photo repeats the product's tile and each of
// its package tiles, a second price exception the tile it prices; the pages count every one.
TEST_F(GradeProdutos, RepeatedRowsAreTilesOfTheirOwn) {
  Produto(7, 2.00, "pro_descricao = 'Refrigerante'");
  Produto(8, 3.00, "pro_descricao = 'Suco'");
  Pacote(71, 7, 6, 1, 0);
  for (int foto : {1, 2})
    Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_foto_principal) "
         "values (" + std::to_string(foto) + ", 1, 7, 'foto" + std::to_string(foto) + ".png', 1)");
  TConsultaTiles c;
  c.SincronizarPacotes = "0";
  auto tiles = Pagina(0, c);
  ASSERT_EQ(tiles.size(), 5u);  // 2 product rows, 2 package rows, Suco
  std::multiset<QString> fotos;
  for (int i : {0, 1}) {
    EXPECT_EQ(tiles[i].ProdutoIdpk, "7");
    EXPECT_TRUE(tiles[i].ProdutoPacoteBarraIdpk.isEmpty());
    fotos.insert(tiles[i].FotoPath);
  }
  EXPECT_EQ(fotos, (std::multiset<QString>{"foto1.png", "foto2.png"}));
  for (int i : {2, 3}) EXPECT_EQ(tiles[i].ProdutoPacoteBarraIdpk, "71");
  EXPECT_EQ(tiles[4].ProdutoIdpk, "8");
  // A page that starts inside the repeated rows.
  auto resto = BuscarProdutosCardsCategorias(*ctx, 3, 50, [&] { auto k = c; k.EmpresaIdpk = "1"; return k; }());
  ASSERT_EQ(resto.size(), 2u);
  EXPECT_EQ(resto[0].ProdutoPacoteBarraIdpk, "71");
  EXPECT_EQ(resto[1].ProdutoIdpk, "8");

  Tabela(3, 1, 10);
  Excecao(3, 8, 6, 1.50);
  Excecao(3, 8, 1, 9.00);
  c.TabelaPrecoIdpk = "3";
  c.SincronizarPacotes = "1";
  tiles = Pagina(0, c);
  ASSERT_EQ(tiles.size(), 4u);
  std::multiset<double> precos{tiles[2].PrecoVenda, tiles[3].PrecoVenda};
  EXPECT_EQ(precos, (std::multiset<double>{1.50, 9.00}));
}

TEST_F(GradeProdutos, PagesWalkTheIndexInsteadOfSortingTheCatalogue) {
  // The start lists the first page: with every setting it must read the products in the order of an
  // index (a sort of the whole catalogue takes seconds at 200,000 products), whatever the statistics,
  // and reach the packages, photos and price exceptions through indexes.
  for (const auto& ix : kv::db::SchemaIndexes())
    if (ix.table == "produto" || ix.table == "produto_pacote_barra" || ix.table == "produto_foto" ||
        ix.table == "tabela_preco_excecao")
      Exec(kv::db::CreateIndexStatement(ix));
  Produto(7, 2.00, "pro_descricao = 'Refrigerante', pro_favorito = 1");
  Pacote(71, 7, 6, 2, 10);
  Tabela(3, 1, 10);
  Exec("execute block as declare i integer = 100; begin while (i < 2100) do begin "
       "insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_preco_venda, pro_inativo) "
       "values (:i, 1, 'Item ' || :i, 1, 1); "
       "if (mod(i, 5) < 2) then insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, "
       "pcb_produto_unidade_idpk, pcb_multiplicador) values (:i, 1, :i, 1, 6); i = i + 1; end end");
  // Once with the statistics of indexes built on empty tables, once as a receive leaves them.
  for (int vez = 0; vez < 2; ++vez) {
  if (vez == 1) {
    auto& tx = ctx->Escrita->DefaultTransaction();
    tx.StartTransaction();
    kv::db::RecomputeIndexStatistics(tx, {"produto", "produto_pacote_barra", "produto_foto", "tabela_preco_excecao"});
    tx.Commit();
  }
  // The favourites (the tab the counter opens on) are a handful among the catalogue: walking the
  // description index to find them reads every product.
  struct Caso {
    const char* nome;
    TConsultaTiles c;
    const char* indice;
  } casos[] = {{"all", {}, "IDX_PRO_EMP_DESC_ID"},
               {"packages as tiles", {kCategoriaTodos, "", "", "0", false}, "IDX_PRO_EMP_DESC_ID"},
               {"price table, packages, price 0 shown", {kCategoriaTodos, "3", "", "0", true}, "IDX_PRO_EMP_DESC_ID"},
               {"favourites", {kCategoriaFavoritos, "", "", "1", false}, "IDX_PRO_EMP_FAV_DESC_ID"},
               {"favourites, price table, packages", {kCategoriaFavoritos, "3", "", "0", true}, "IDX_PRO_EMP_FAV_DESC_ID"}};
  for (auto caso : casos) {
    caso.c.EmpresaIdpk = "1";
    std::vector<std::string> planos;
    EXPECT_FALSE(BuscarProdutosCardsCategorias(*ctx, 0, 50, caso.c, &planos).empty()) << caso.nome;
    ASSERT_FALSE(planos.empty()) << caso.nome;
    // Only the page's rows may be sorted, never the catalogue: the products come in the index's order.
    EXPECT_NE(planos[0].find(std::string("PRO P ORDER ") + caso.indice), std::string::npos)
        << caso.nome << "\n" << planos[0];
    for (const auto& plano : planos) EXPECT_EQ(plano.find("NATURAL"), std::string::npos) << caso.nome << "\n" << plano;
  }
  }
}

}  // namespace
}  // namespace kv::sale::test
