// The product list on a real local database: the search by package barcode, code and words (digit
// order, hyphen, apostrophe, wildcards, 50 digits), zero prices, the category with its subcategories,
// the counts per type, paging without repeats, and the screen with its type boxes and chips.
#include <QLineEdit>
#include <QPushButton>

#include "backoffice/produtos.h"
#include "backoffice/screens/frm_produto.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class ProdutosTest : public SaleDbTest {
 protected:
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
      {"%", false, {"3"}},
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

TEST_F(ProdutosTest, ScreenTypeBoxesAndChips) {
  TAmbienteProdutos amb;
  amb.Contexto = ctx.get();
  TFrmProduto tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  EXPECT_EQ(tela.Cards().size(), 5u);
  EXPECT_EQ(tela.Totais(), (QStringList{"Simples 2", "Kits 1", "Fabricado 1", "Com adicional 0", "Todos 4"}));
  EXPECT_EQ(tela.Chips(), QStringList{"Status: Ativos"});
  tela.SelecionarTipoProduto("kits");
  ASSERT_EQ(tela.Cards().size(), 1u);
  EXPECT_EQ(tela.Cards()[0]->txtTipoProduto->text(), "KIT");
  EXPECT_EQ(tela.Chips(), (QStringList{"Status: Ativos", "Tipo: Kits"}));
  EXPECT_EQ(tela.Totais()[4], "Todos 4");
  EXPECT_EQ(tela.TotalDestacado(), "kits");
  EXPECT_FALSE(tela.Cards()[0]->imgProduto->isEnabled());  // no photo: nothing to open
}

}  // namespace
}  // namespace kv::sale::test
