// The product picker's rows: code and text searches, package rows, prices per package rule and price
// table, stock in the row's unit, and paging.
#include "sale/seletor_produtos.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

TEST(PrecoSeletor, PackageRuleThenPriceTable) {
  struct Caso {
    TPrecoSeletor p;
    double preco;
  } casos[] = {
      {{5.00, true, 2, 10, 12}, 66.00},                       // 12 × 5,00 + 10 %
      {{5.00, true, 3, 10, 12}, 54.00},                       // 12 × 5,00 − 10 %
      {{5.00, true, 4, 50, 12}, 50.00},                       // fixed price
      {{5.00, true, 9, 50, 12}, 5.00},                        // unknown rule: the product's price
      {{10.00, false, 0, 0, 1, true, false, 0, 0, 1, 10}, 11.00},  // table, surcharge 10 %
      {{10.00, false, 0, 0, 1, true, false, 0, 0, 2, 10}, 9.00},   // table, any other kind: discount
      {{10.00, false, 0, 0, 1, true, true, 1, 7.5}, 7.50},         // exception: fixed price
      {{10.00, false, 0, 0, 1, true, true, 5, 2}, 12.00},          // exception: plus an amount
      {{10.00, false, 0, 0, 1, true, true, 2, 99}, 10.00},         // exception kind 2: unchanged
  };
  for (const auto& c : casos) EXPECT_NEAR(PrecoSeletor(c.p), c.preco, 1e-9);
}

class SeletorProdutosTest : public SaleDbTest {};

TEST_F(SeletorProdutosTest, CodeTextPackagesStockAndPages) {
  Produto(1, 5.00, "pro_descricao = 'Cerveja Lata', pro_cod_barra = '789100', pro_codigo_interno = 77");
  Produto(2, 10.00, "pro_descricao = 'Água Mineral 500ml', pro_sku = 'ag-500'");
  Produto(3, 0, "pro_descricao = 'Sacola 100% reciclada'");
  Estoque(1, 24);
  Pacote(11, 1, 12, 2, 10);
  Exec("update produto_pacote_barra set pcb_descricao = 'CAIXA 12', pcb_cod_barra = '1789100' where pcb_idpk = 11");
  TConfigSeletorProduto c;
  c.EmpresaIdpk = "1";
  auto nomes = [&](const QString& t) {
    QStringList n;
    for (const auto& l : BuscarProdutosSeletor(*leitura, c, t, 0)) n << l.Nome;
    return n.join(",");
  };
  EXPECT_EQ(nomes("789100"), "Cerveja Lata");            // barcode
  EXPECT_EQ(nomes(" 789100 "), "Cerveja Lata");          // a scanned code with stray blanks still finds it
  EXPECT_EQ(nomes("77"), "Cerveja Lata,Cerveja Lata CAIXA 12");  // internal code: the product and its package
  EXPECT_EQ(nomes("1789100"), "Cerveja Lata CAIXA 12");  // package barcode, shown apart
  EXPECT_EQ(nomes("agua"), "Água Mineral 500ml");        // accents and case ignored
  EXPECT_EQ(nomes("AG-500"), "Água Mineral 500ml");      // a hyphen makes it a text search (SKU, lower-cased text)
  EXPECT_EQ(nomes("100%"), "");                          // no price: hidden unless the shop shows them
  c.ExibirPrecoZero = true;
  EXPECT_EQ(nomes("100%"), "Sacola 100% reciclada");
  EXPECT_EQ(nomes("sac_la%recic"), "Sacola 100% reciclada");  // % and _ typed are wildcards
  EXPECT_EQ(nomes("o'brien"), "");
  const auto linhas = BuscarProdutosSeletor(*leitura, c, "cerveja", 0);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_NEAR(linhas[1].Preco, 66.00, 1e-9);
  EXPECT_NEAR(linhas[1].Estoque, 2.00, 1e-9);  // 24 units in boxes of 12
  EXPECT_EQ(linhas[1].Multiplicador, 12);
  c.PacoteBarra = "1";
  EXPECT_EQ(nomes("cerveja"), "Cerveja Lata");  // packages grouped under their product
  // Pages: all active products by name, a window at a time.
  EXPECT_EQ(BuscarProdutosSeletor(*leitura, c, "", 0, 1).at(0).Nome, "Cerveja Lata");
  EXPECT_EQ(BuscarProdutosSeletor(*leitura, c, "", 1, 30).size(), 2u);
  EXPECT_EQ(BuscarProdutosSeletor(*leitura, c, "", 3, 30).size(), 0u);
  // A price table re-prices the rows.
  Tabela(5, 1, 10);
  c.TabelaPrecoIdpk = "5";
  EXPECT_NEAR(BuscarProdutosSeletor(*leitura, c, "agua", 0).at(0).Preco, 11.00, 1e-9);
}

// The SKU is compared as stored with the lower-cased text, and a package row's name (without keywords)
// keeps its accents: "acucar" finds the product's own row but not its package's.
TEST_F(SeletorProdutosTest, SkuAsStoredAndPackageNamesWithTheirAccents) {
  Produto(1, 4.00, "pro_descricao = 'Açúcar Cristal', pro_sku = 'ACU-1'");
  Pacote(11, 1, 5, 1, 0);
  Exec("update produto_pacote_barra set pcb_descricao = 'FARDO', pcb_cod_barra = '1789300' where pcb_idpk = 11");
  TConfigSeletorProduto c;
  c.EmpresaIdpk = "1";
  auto nomes = [&](const QString& t) {
    QStringList n;
    for (const auto& l : BuscarProdutosSeletor(*leitura, c, t, 0)) n << l.Nome;
    return n.join(",");
  };
  EXPECT_EQ(nomes("ACU-1"), "");
  EXPECT_EQ(nomes("acucar"), "Açúcar Cristal");
  EXPECT_EQ(nomes("cristal fardo"), "Açúcar Cristal FARDO");
}

TEST_F(SeletorProdutosTest, PackageRowsFollowTheProductsOwnRow) {
  Produto(1, 2.50, "pro_descricao = 'Refrigerante Lata', pro_cod_barra = '789200'");
  Estoque(1, 60);
  Pacote(21, 1, 12, 1, 0);   // 12 × the unit price
  Pacote(22, 1, 6, 4, 25);   // a fixed price for six
  Exec("update produto_pacote_barra set pcb_descricao = 'CX 12', pcb_cod_barra = '1789200' where pcb_idpk = 21");
  Exec("update produto_pacote_barra set pcb_descricao = null, pcb_cod_barra = null where pcb_idpk = 22");
  struct Esperado {
    const char* nome;
    const char* pacote;
    double preco, estoque, multiplicador;
    const char* barra;
  } esperados[] = {
      {"Refrigerante Lata", "", 2.50, 60, 1, "789200"},
      {"Refrigerante Lata CX 12", "21", 30.00, 5, 12, "1789200"},
      {"Refrigerante Lata", "22", 25.00, 10, 6, "789200"},  // no barcode or description of its own
  };
  const auto linhas = ListarPacotesBarra(*leitura, "1", "");
  ASSERT_EQ(linhas.size(), 3u);
  for (size_t i = 0; i < linhas.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(linhas[i].Nome, esperados[i].nome);
    EXPECT_EQ(linhas[i].PacoteIdpk, esperados[i].pacote);
    EXPECT_NEAR(linhas[i].Preco, esperados[i].preco, 1e-9);
    EXPECT_NEAR(linhas[i].Estoque, esperados[i].estoque, 1e-9);
    EXPECT_EQ(linhas[i].Multiplicador, esperados[i].multiplicador);
    EXPECT_EQ(linhas[i].CodigoBarra, esperados[i].barra);
  }
  // The sale's price table reprices each unit: its exception for the box, its general rate elsewhere.
  Tabela(5, 1, 10);
  Excecao(5, 1, 1, 28.00, "21");
  const auto tabela = ListarPacotesBarra(*leitura, "1", "5");
  ASSERT_EQ(tabela.size(), 3u);
  EXPECT_NEAR(tabela[0].Preco, 2.75, 1e-9);
  EXPECT_NEAR(tabela[1].Preco, 28.00, 1e-9);
  EXPECT_NEAR(tabela[2].Preco, 27.50, 1e-9);
  EXPECT_TRUE(ListarPacotesBarra(*leitura, "99", "").empty());
}

// A product with two photos marked main (two devices set one each before a sync) is still one row, and
// so is each of its packages; the row shows one of those photos.
TEST_F(SeletorProdutosTest, TwoMainPhotosStillListTheProductOnce) {
  Produto(1, 3.00, "pro_descricao = 'Biscoito Recheado', pro_cod_barra = '789400'");
  Pacote(31, 1, 10, 1, 0);
  Exec("update produto_pacote_barra set pcb_descricao = 'FARDO', pcb_cod_barra = '1789400' where pcb_idpk = 31");
  for (int foto : {1, 2})
    Exec("insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, prf_foto_principal) "
         "values (" + std::to_string(foto) + ", 1, 1, 'foto" + std::to_string(foto) + ".png', 1)");
  TConfigSeletorProduto c;
  c.EmpresaIdpk = "1";
  for (const char* termo : {"biscoito", "789400", ""}) {
    SCOPED_TRACE(termo);
    const auto linhas = BuscarProdutosSeletor(*leitura, c, termo, 0);
    QStringList nomes;
    for (const auto& l : linhas) {
      nomes << l.Nome;
      EXPECT_TRUE(l.Foto == "foto1.png" || l.Foto == "foto2.png") << l.Foto.toStdString();
    }
    EXPECT_EQ(nomes.join(",").toStdString(),
              *termo == '7' ? "Biscoito Recheado" : "Biscoito Recheado,Biscoito Recheado FARDO");
  }
  EXPECT_EQ(ListarPacotesBarra(*leitura, "1", "").size(), 2u);
}

}  // namespace
}  // namespace kv::sale::test
