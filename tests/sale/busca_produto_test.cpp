// The catalogue lookup over a real database: codes, packages by setting, text searches with
// quotes and percent signs, SKU, the price filter and the internal-code guards.
#include <gtest/gtest.h>

#include "core/db/update_db.h"
#include "sale/busca_produto.h"
#include "sale_fixture.h"

using namespace kv::sale;

namespace {

class BuscaProdutoTest : public test::SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    Produto(1, 27.9, "pro_descricao = 'Arroz Tipo 1 5kg', pro_cod_barra = '7891000100103', pro_sku = 'ARZ-5'");
    Produto(2, 3.5, "pro_descricao = 'Água Mineral d''agua 500ml', pro_cod_barra = '7891000200200'");
    Produto(3, 9.9, "pro_descricao = 'Sabão 50% off', pro_cod_barra = '7891000300300'");
    Produto(4, 0, "pro_descricao = 'Brinde sem preço', pro_cod_barra = '7891000400400'");
    Produto(5, 4.2, "pro_descricao = 'Arroz Integral 1kg', pro_cod_barra = '7891000500500', pro_inativo = 0");
    Produto(6, 12.0, "pro_descricao = 'Feijão Preto 1kg', pro_cod_barra = '7891000600600', pro_usa_balanca = 1");
    // Product 7's barcode is product 8's internal code: found twice.
    Produto(7, 2.0, "pro_descricao = 'Bala', pro_cod_barra = '88'");
    Produto(8, 2.0, "pro_descricao = 'Chiclete', pro_codigo_interno = 88, pro_cod_barra = '7891000800800'");
    Pacote(10, 1, 6, 1, 0);  // barcode PCB10, "CX 6"
    Exec("update produto_pacote_barra set pcb_cod_barra = '17891000100100' where pcb_idpk = 10");
  }
  ResultadoBuscaProduto Buscar(const QString& termo, const QString& pacote = "0", bool palavras = false,
                               bool precoZero = false) {
    ConfigBuscaProduto cfg{"1", pacote, palavras, precoZero};
    return BuscarProdutosCatalogo(*leitura, termo, cfg);
  }
  static QStringList Ids(const ResultadoBuscaProduto& r) {
    QStringList l;
    for (const auto& p : r.Linhas) l << p.ProdutoIdpk + (p.PacoteIdpk.isEmpty() ? "" : "/" + p.PacoteIdpk);
    l.sort();
    return l;
  }
};

TEST_F(BuscaProdutoTest, CodesFindTheirProductOrPackage) {
  EXPECT_EQ(Ids(Buscar("7891000100103")), QStringList{"1"});
  EXPECT_EQ(Ids(Buscar("3")), QStringList{"3"});  // internal code
  EXPECT_EQ(Ids(Buscar("17891000100100")), QStringList{"1/10"});
  EXPECT_EQ(Ids(Buscar("88")), (QStringList{"7", "8"}));  // two hits: the product list
  EXPECT_TRUE(Buscar("7891000500500").Linhas.empty());    // inactive
  EXPECT_TRUE(Buscar("999999").Linhas.empty());
  EXPECT_TRUE(Buscar("6").Linhas.front().UsaBalanca);
}

TEST_F(BuscaProdutoTest, PackageSettingDecidesWhetherPackagesAreFoundAndTaken) {
  EXPECT_FALSE(Buscar("17891000100100", "0").PacoteEncontrado);
  EXPECT_TRUE(Buscar("17891000100100", "1").PacoteEncontrado);
  EXPECT_TRUE(Buscar("17891000100100", "2").Linhas.empty());
  // Text search lists packages only when they are shown apart.
  EXPECT_EQ(Ids(Buscar("arroz tipo", "0")), (QStringList{"1", "1/10"}));
  EXPECT_EQ(Ids(Buscar("arroz tipo", "1")), QStringList{"1"});
}

TEST_F(BuscaProdutoTest, TextSearchIsBoundAndIgnoresCaseAndAccents) {
  EXPECT_EQ(Ids(Buscar("d'agua")), QStringList{"2"});
  EXPECT_EQ(Ids(Buscar("AGUA MINERAL")), QStringList{"2"});
  EXPECT_EQ(Ids(Buscar("50% off")), QStringList{"3"});
  EXPECT_EQ(Ids(Buscar("sabao")), QStringList{"3"});
  // A part of the SKU as stored, against the lower-case text: an upper-case SKU is found by its
  // description only.
  EXPECT_TRUE(Buscar("ARZ").Linhas.empty());
  Exec("update produto set pro_sku = 'arz-5' where pro_idpk = 1");
  EXPECT_EQ(Ids(Buscar("ARZ")), (QStringList{"1", "1/10"}));
  EXPECT_TRUE(Buscar("1kg feijao").Linhas.empty());
  EXPECT_EQ(Ids(Buscar("1kg feijao", "0", true)), QStringList{"6"});  // keyword search
}

TEST_F(BuscaProdutoTest, ProductsWithoutPriceAreFoundOnlyByTheirOwnCode) {
  EXPECT_TRUE(Buscar("brinde").Linhas.empty());
  EXPECT_EQ(Ids(Buscar("7891000400400")), QStringList{"4"});
  EXPECT_EQ(Ids(Buscar("brinde", "0", false, true)), QStringList{"4"});
}

TEST_F(BuscaProdutoTest, LongCodesAreNoInternalCodesAndZeroIsOne) {
  // A "0" is compared as the internal code it reads as: the products whose code is 0 are found.
  Exec("insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_preco_venda, pro_inativo) "
       "values (20, 1, 'Sem codigo', 1, 1)");
  EXPECT_TRUE(Ids(Buscar("0")).contains("20"));
  EXPECT_TRUE(Buscar("1234567890123456789012").Linhas.empty());
  Exec("update produto set pro_cod_barra = '1234567890123456789012' where pro_idpk = 20");
  EXPECT_EQ(Ids(Buscar("1234567890123456789012")), QStringList{"20"});
}

TEST_F(BuscaProdutoTest, CodeLookupsUseIndexesWhateverTheStatistics) {
  // A catalogue large enough for a walk to matter, with the statistics the indexes were built with
  // (none: they were created on empty tables). Every code lookup, in every package setting and with
  // products without price shown, must reach its rows through indexes only.
  for (const auto& ix : kv::db::SchemaIndexes())
    if (ix.table == "produto" || ix.table == "produto_pacote_barra") Exec(kv::db::CreateIndexStatement(ix));
  Exec("execute block as declare i integer = 100; begin while (i < 3100) do begin "
       "insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_preco_venda, pro_inativo, "
       "pro_codigo_interno, pro_cod_barra, pro_sku) values (:i, 1, 'Item ' || :i, 1, 1, :i, '789' || :i, 'S' || :i); "
       "insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, pcb_produto_unidade_idpk, "
       "pcb_multiplicador, pcb_cod_barra) values (:i, 1, :i, 1, 12, '1789' || :i); i = i + 1; end end");
  // Then once more with the statistics a receive leaves.
  for (const bool recalculadas : {false, true}) {
    if (recalculadas) {
      auto& tx = ctx->Escrita->DefaultTransaction();
      tx.StartTransaction();
      kv::db::RecomputeIndexStatistics(tx, {"produto", "produto_pacote_barra"});
      tx.Commit();
    }
    for (const char* pacote : {"0", "1", "2"})
      for (const char* termo : {"7891000100103", "17891000100100", "150", "1789150", "999999"}) {
        std::vector<std::string> planos;
        ConfigBuscaProduto cfg{"1", pacote, false, true, &planos};
        BuscarProdutosCatalogo(*leitura, termo, cfg);
        ASSERT_FALSE(planos.empty());
        for (const auto& plano : planos) {
          const QString p = QString::fromStdString(plano).toUpper();
          EXPECT_FALSE(p.contains("NATURAL")) << termo << " " << pacote << " " << recalculadas << "\n" << plano;
          EXPECT_FALSE(p.contains("IDX_PRO_EMPRESA")) << termo << " " << pacote << " " << recalculadas << "\n" << plano;
        }
      }
  }
  EXPECT_EQ(Ids(Buscar("1789150")), QStringList{"150/150"});
  EXPECT_EQ(Ids(Buscar("150")), (QStringList{"150", "150/150"}));
}

}  // namespace
