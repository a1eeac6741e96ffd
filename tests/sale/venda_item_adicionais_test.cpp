// Saving a sale item with its add-ons on a real local database: prices, the add-on rows' life from
// insert to cancel, the stock check of an edited item, and one transaction for the whole save.
#include "sale/venda_item_adicionais.h"

#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

class ItemAdicionais : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    venda = std::make_unique<TVenda>(*ctx);
    venda->IniciarNovaVenda();
    Produto(10, 10.00);
  }
  void TearDown() override {
    venda.reset();
    SaleDbTest::TearDown();
  }
  static TAdicionalSelecionado Escolha(const char* pai, double qtde, double preco, const QString& ita = {}) {
    TAdicionalSelecionado a;
    a.PaiIdpk = pai;
    a.PaiGrupoAdicionalIdpk = "G1";
    a.ItaIdpk = ita;
    a.Quantidade = qtde;
    a.ValorUnitario = preco;
    return a;
  }
  TResultadoItemAdicionais Gravar(const QString& itemIdpk, double qtde, double total,
                                  std::vector<TAdicionalSelecionado> escolhas) {
    TItemComAdicionais item;
    item.ProdutoIdpk = "10";
    item.VendaItemIdpk = itemIdpk;
    item.Quantidade = qtde;
    item.ValorTotal = total;
    item.Detalhes = "sem cebola";
    item.Selecionados = std::move(escolhas);
    return GravarItemComAdicionais(*venda, *ctx, item);
  }
  // "pai:situacao:metodo" of the item's add-on rows, by add-on.
  std::string Adicionais(const QString& item) {
    db::Query q(*escrita);
    q.Open("select ita_produto_adicional_item_idpk || ':' || situacao || ':' || metodo_sincronizacao from "
           "item_adicional where ita_venda_itens_idpk = " + item.toStdString() + " order by 1");
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += q.Fields(0).AsString() + " ";
    return out;
  }
  QString Ita(const char* pai) {
    return Str(std::string("select ita_idpk from item_adicional where situacao = 'A' and "
                           "ita_produto_adicional_item_idpk = '") + pai + "'");
  }
  std::unique_ptr<TVenda> venda;
};

TEST_F(ItemAdicionais, PricesOfTheItem) {
  // 10,00 + 1,50 of add-ons at quantity 3.
  EXPECT_DOUBLE_EQ(ValorTotalItemAdicionais(10.0, 1.5, 3), 34.5);
  EXPECT_DOUBLE_EQ(ValorUnitarioItemAdicionais(34.5, 3), 11.5);
  // A group that lowers the price below zero counts as zero.
  EXPECT_DOUBLE_EQ(ValorTotalItemAdicionais(10.0, -12.0, 2), 0);
  // A price-type-3 group (average) of 1 × 1,00 and 2 × 0,50.
  TVendaAdicionalController c;
  c.GruposAdicionais().push_back({"G1", false, 0, 999, 1, 3, "Molhos"});
  c.AdicionarAdicional(Escolha("A", 1, 1.00));
  c.AdicionarAdicional(Escolha("B", 2, 0.50));
  const double total = ValorTotalItemAdicionais(10.0, c.CalcularTotal(), 1);
  EXPECT_NEAR(total, 10.0 + 2.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(ValorUnitarioItemAdicionais(total, 1), 10.666667);

  auto r = Gravar("", 1, total, {Escolha("A", 1, 1.00), Escolha("B", 2, 0.50)});
  ASSERT_TRUE(r.Ok());
  EXPECT_DOUBLE_EQ(Num("select vei_valor_unitario from venda_itens where vei_idpk = " + r.VendaItemIdpk.toStdString()),
                   10.666667);
  EXPECT_NEAR(Num("select vei_valor_total from venda_itens where vei_idpk = " + r.VendaItemIdpk.toStdString()),
              10.6667, 1e-4);  // the column keeps 4 decimals of the unrounded total
  EXPECT_DOUBLE_EQ(Num("select ita_valor_total from item_adicional where ita_produto_adicional_item_idpk = 'B'"), 1.0);
}

TEST_F(ItemAdicionais, NewItemGetsTheNextNegativeIdAndTheSaleItsTotal) {
  auto r = Gravar("", 3, 34.5, {Escolha("A", 1, 1.50)});
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.VendaItemIdpk, "-1");
  const std::string id = r.VendaItemIdpk.toStdString();
  EXPECT_DOUBLE_EQ(Num("select vei_valor_unitario from venda_itens where vei_idpk = " + id), 11.5);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + id), 34.5);
  EXPECT_EQ(Str("select vei_detalhes || '|' || vei_desconto_tipo || '|' || vei_produto_nome from venda_itens where "
                "vei_idpk = " + id),
            "sem cebola|$|Produto 10");
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda where ven_idpk = " + venda->VendaIdpk.toStdString()), 34.5);
  EXPECT_EQ(Adicionais(r.VendaItemIdpk), "A:A:1 ");
  EXPECT_EQ(Gravar("", 1, 10, {}).VendaItemIdpk, "-2");
}

// The transitions of the stored add-ons of one item on each save.
TEST_F(ItemAdicionais, StoredAddOnsFollowTheChoice) {
  auto r = Gravar("", 1, 14, {Escolha("A", 1, 1), Escolha("B", 1, 1), Escolha("C", 1, 1), Escolha("D", 1, 1)});
  ASSERT_TRUE(r.Ok());
  const QString item = r.VendaItemIdpk;
  // The server has seen C and D (metodo 2 after an upload).
  Exec("update item_adicional set metodo_sincronizacao = 2 where ita_produto_adicional_item_idpk in ('C', 'D')");
  const QString a = Ita("A"), c = Ita("C");
  // Kept: A (metodo 1) and C (metodo 2); dropped: B (metodo 1) and D (metodo 2); new: E.
  ASSERT_TRUE(Gravar(item, 1, 13, {Escolha("A", 2, 1, a), Escolha("C", 1, 1, c), Escolha("E", 1, 1)}).Ok());
  EXPECT_EQ(Adicionais(item), "A:A:2 C:A:2 D:C:2 E:A:1 ");
  EXPECT_EQ(Ita("A"), a);  // same row, new values
  EXPECT_DOUBLE_EQ(Num("select ita_quantidade from item_adicional where ita_idpk = '" + a.toStdString() + "'"), 2);
  // Unchosen: E goes (the server never saw it), C stays cancelled; re-choosing D makes a new row.
  ASSERT_TRUE(Gravar(item, 1, 11, {Escolha("D", 1, 1)}).Ok());
  EXPECT_EQ(Adicionais(item), "A:C:2 C:C:2 D:A:1 D:C:2 ");
}

TEST_F(ItemAdicionais, EditingChecksStockAgainstTheStoredQuantity) {
  Exec("update produto set pro_controlar_estoque = 1, pro_permite_estoque_negativo = 0 where pro_idpk = 10");
  Estoque(10, 3);
  auto r = Gravar("", 3, 30, {});
  ASSERT_TRUE(r.Ok());
  // The 3 stored units are this item's own: keeping 3 is allowed, 4 is not.
  EXPECT_TRUE(Gravar(r.VendaItemIdpk, 3, 30, {Escolha("A", 1, 1)}).Ok());
  const std::string antes = DumpAll();
  auto recusa = Gravar(r.VendaItemIdpk, 4, 40, {});
  EXPECT_EQ(recusa.Falha, TFalhaItemAdicionais::SemEstoque);
  EXPECT_TRUE(notificador.Disse("O Produto não pode ser liberado para a venda pois não tem estoque!"));
  EXPECT_EQ(DumpAll(), antes);
  // A new item of the same product finds the stock taken.
  EXPECT_EQ(Gravar("", 1, 10, {}).Falha, TFalhaItemAdicionais::SemEstoque);
}

TEST_F(ItemAdicionais, AFailingAddOnRowLeavesNothingWritten) {
  auto r = Gravar("", 1, 11, {Escolha("A", 1, 1)});
  ASSERT_TRUE(r.Ok());
  Falhar("insert", "item_adicional", "new.ita_produto_adicional_item_idpk = 'X'");
  const std::string antes = DumpAll();
  auto f = Gravar(r.VendaItemIdpk, 2, 24, {Escolha("X", 1, 2)});
  EXPECT_EQ(f.Falha, TFalhaItemAdicionais::GravacaoAdicionais);
  EXPECT_TRUE(notificador.Disse("Não foi possíve inserir os adicionais do produto na venda!"));
  EXPECT_EQ(DumpAll(), antes);  // neither the item's new quantity nor the cancellations stay
  // The same for a new item: no line is left without its add-ons.
  EXPECT_EQ(Gravar("", 1, 12, {Escolha("X", 1, 2)}).Falha, TFalhaItemAdicionais::GravacaoAdicionais);
  EXPECT_EQ(DumpAll(), antes);

  TItemComAdicionais semProduto;
  semProduto.ProdutoIdpk = "999";
  EXPECT_EQ(GravarItemComAdicionais(*venda, *ctx, semProduto).Falha, TFalhaItemAdicionais::GravacaoItem);
}

// A failure outside the read and the writes (here the stock check, reading an item id that is no number)
// is logged under the save's own tag, shown to nobody, and writes nothing.
TEST_F(ItemAdicionais, AFailingStockCheckIsLoggedAndWritesNothing) {
  Exec("update produto set pro_controlar_estoque = 1, pro_permite_estoque_negativo = 0 where pro_idpk = 10");
  Estoque(10, 3);
  const std::string antes = DumpAll();
  auto f = Gravar("x", 1, 10, {Escolha("A", 1, 1)});
  EXPECT_EQ(f.Falha, TFalhaItemAdicionais::GravacaoItem);
  EXPECT_TRUE(notificador.avisos.empty());
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("AdicionarAtualizarProdutoVenda: ")) << notificador.erros[0].toStdString();
  EXPECT_EQ(DumpAll(), antes);
}

}  // namespace
}  // namespace kv::sale::test
