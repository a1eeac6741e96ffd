// The load filled from the catalogue as the settings screen fills it: only the company's products
// flagged for scale use, unit sale only for the unit "UN", shelf life only when enabled, department by
// category or the general sector, and a code the load cannot hold refused.
#include <gtest/gtest.h>

#include "core/dm.h"
#include "scales/krv_carga_bal_produtos.h"
#include "support/db_template.h"

namespace kv::scales::teste {
namespace {

// SetUp runs before each TEST_F, so both tests begin from the same seeded rows. Rows go in through
// the write connection and the fills read through the read connection, so both must see the same
// database.
class ProdutosCargaBal : public ::testing::Test {
 protected:
  // Products 1, 2 and 3 belong to company 1 with pro_usa_balanca at 1; product 4 has the flag at 0
  // and product 5 belongs to company 2. Another flagged row for company 1 would change the count
  // of 3 asserted below.
  void SetUp() override {
    kv::test::OpenFreshDatabase(dm);
    for (const char* sql : {
             "insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)",
             "insert into empresa (emp_idpk, emp_sistema_idpk) values (2, 1)",
             "insert into produto_unidade (pru_idpk, pru_descricao, pru_sigla) values (1, 'Unidade', 'UN')",
             "insert into produto_unidade (pru_idpk, pru_descricao, pru_sigla) values (2, 'Unidade', 'un')",
             "insert into produto_unidade (pru_idpk, pru_descricao, pru_sigla) values (3, 'Quilo', 'KG')",
             "insert into produto_categoria (prc_idpk, prc_empresa_idpk, prc_descricao) values (6, 1, 'Frios')",
             // code, description, price, shelf life on/off and days, unit, category, company, scale
             "insert into produto (pro_idpk, pro_codigo_interno, pro_descricao, pro_preco_venda, pro_balanca_validade, "
             "pro_balanca_validade_dias, pro_produto_unidade_idpk, pro_produto_categoria_idpk, pro_empresa_idpk, "
             "pro_usa_balanca) values (1, 42, 'Queijo Minas', 29.905, 1, 10, 3, 6, 1, 1)",
             "insert into produto (pro_idpk, pro_codigo_interno, pro_descricao, pro_preco_venda, pro_balanca_validade, "
             "pro_balanca_validade_dias, pro_produto_unidade_idpk, pro_produto_categoria_idpk, pro_empresa_idpk, "
             "pro_usa_balanca) values (2, 7, 'Pão de queijo', 0.75, 0, 30, 1, null, 1, 1)",
             "insert into produto (pro_idpk, pro_codigo_interno, pro_descricao, pro_preco_venda, pro_balanca_validade, "
             "pro_balanca_validade_dias, pro_produto_unidade_idpk, pro_produto_categoria_idpk, pro_empresa_idpk, "
             "pro_usa_balanca) values (3, 8, 'Broa', 1, 1, 0, 2, null, 1, 1)",
             "insert into produto (pro_idpk, pro_codigo_interno, pro_descricao, pro_preco_venda, pro_empresa_idpk, "
             "pro_usa_balanca) values (4, 9, 'Sem balança', 1, 1, 0)",
             "insert into produto (pro_idpk, pro_codigo_interno, pro_descricao, pro_preco_venda, pro_empresa_idpk, "
             "pro_usa_balanca) values (5, 10, 'Outra loja', 1, 2, 1)"})
      kv::core::CriarQuery(&dm.conexaoEscrita, nullptr, sql);
  }

  // Gives the first item with that code, or nullptr when there is none. The pointer goes into the
  // list itself, so look the item up again after another fill instead of keeping it.
  const TKrvCargaBalItem* Item(TKrvCargaBal& c, int codigo) {
    for (int i = 0; i < c.Produtos.Count(); ++i)
      if (c.Produtos.Items(i).Codigo == codigo) return &c.Produtos.Items(i);
    return nullptr;
  }

  kv::core::TDM dm;
};

TEST_F(ProdutosCargaBal, PreencheComoATelaDeConfiguracoes) {
  TKrvCargaBal c;
  c.Produtos.New();  // what was there goes
  TOpcoesSetorCargaBal setor;
  setor.PorCategoria = true;
  ASSERT_EQ(PreencherProdutosCargaBal(dm.conexaoLeitura, 1, setor, c), 3);
  const TKrvCargaBalItem* queijo = Item(c, 42);
  ASSERT_NE(queijo, nullptr);
  EXPECT_EQ(queijo->Descricao, "Queijo Minas");
  // The price is an integer with four decimals: 29.905 becomes 299050 and its third decimal is
  // kept.
  EXPECT_EQ(queijo->ValorVenda.Raw(), 299050);
  EXPECT_EQ(queijo->Tipo, tpvPeso);
  EXPECT_EQ(queijo->Validade, 10);
  EXPECT_EQ(queijo->ModeloEtiqueta, 1);
  EXPECT_EQ(queijo->Setor.Codigo, 6);
  EXPECT_EQ(queijo->Setor.Descricao, "Frios");
  EXPECT_EQ(queijo->Lote, "0");  // the rest keeps its defaults
  const TKrvCargaBalItem* pao = Item(c, 7);
  ASSERT_NE(pao, nullptr);
  EXPECT_EQ(pao->Tipo, tpvUnidade);
  EXPECT_EQ(pao->Validade, 0);  // shelf life not enabled
  EXPECT_EQ(pao->Setor.Codigo, 1);  // no category: the general sector
  EXPECT_EQ(pao->Setor.Descricao, "GERAL");
  const TKrvCargaBalItem* broa = Item(c, 8);
  ASSERT_NE(broa, nullptr);
  EXPECT_EQ(broa->Tipo, tpvPeso);  // "un" is not "UN"
  EXPECT_EQ(broa->Validade, 0);    // enabled, but no days

  setor.PorCategoria = false;
  // With PorCategoria off, category 6 of product 42 no longer counts and the general sector
  // replaces it. The text "9" is read as sector 9, while "x" is no number and falls back to 1.
  for (const auto& [texto, codigo] : std::vector<std::pair<std::string, int>>{{"9", 9}, {"", 1}, {"x", 1}}) {
    setor.CodigoSetorGeral = texto;
    ASSERT_EQ(PreencherProdutosCargaBal(dm.conexaoLeitura, 1, setor, c), 3);
    EXPECT_EQ(Item(c, 42)->Setor.Codigo, codigo) << texto;
    EXPECT_EQ(Item(c, 42)->Setor.Descricao, "GERAL");
  }
  // No product belongs to company 3: the answer is a count of 0, not an exception.
  EXPECT_EQ(PreencherProdutosCargaBal(dm.conexaoLeitura, 3, setor, c), 0);
}

TEST_F(ProdutosCargaBal, CodigoAlemDoCampoDaCargaERecusado) {
  // 3000000000 is above 2147483647, the largest signed 32-bit number. Cut to 32 bits it would wrap
  // to -1294967296, so the message must quote the code as the database has it.
  kv::core::CriarQuery(&dm.conexaoEscrita, nullptr,
                       "insert into produto (pro_idpk, pro_codigo_interno, pro_descricao, pro_empresa_idpk, "
                       "pro_usa_balanca) values (6, 3000000000, 'Código enorme', 1, 1)");
  TKrvCargaBal c;
  try {
    PreencherProdutosCargaBal(dm.conexaoLeitura, 1, {}, c);
    // FAIL returns from the test with a failure, so a fill that throws nothing cannot pass by
    // skipping the catch.
    FAIL();
  } catch (const EKrvCargaBal& e) {
    EXPECT_NE(std::string(e.what()).find("Produto 3000000000 (Código enorme): Codigo grande demais para a balança"),
              std::string::npos)
        << e.what();
  }
  // The refusal leaves the list empty, so a caller that catches it does not go on with part of the
  // catalogue.
  EXPECT_EQ(c.Produtos.Count(), 0);
}

}  // namespace
}  // namespace kv::scales::teste
