// Splitting an order into partial sales and undoing them, on a real local database: what moves,
// the discounts divided to the cent, kits and add-ons, and the invariant that no quantity is ever in
// both sales or in neither, over a table of split and undo sequences.
#include <map>

#include "sale/divisao_pedido.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

// The order of every test: 3 × 10,00 with 1,00 off (line of product 1), 2 × 5,00 with 10 % off
// (product 2), 2 kits of 10,00 (product 50, three parts of one unit each), 4 × 2,50 with two active
// add-ons and a cancelled one (product 3).
class DivisaoPedidoTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    venda = std::make_unique<TVenda>(*ctx);
    divisao = std::make_unique<TDivisaoPedido>(*ctx, *venda);
    Produto(1, 10.00);
    Produto(2, 5.00);
    Produto(3, 2.50);
    Produto(4, 7.00);
    Produto(50, 10.00, "pro_tipo = 'K'");
    for (int p : {51, 52, 53}) {
      Produto(p, 4.00);
      Composicao(50, p, p - 50, 1, 33.33);
    }
    venda->IniciarNovaVenda();
    pedido = venda->VendaIdpk;
    linha[1] = venda->InsereProdutoVenda(3, 0, "1", "");
    linha[2] = venda->InsereProdutoVenda(2, 0, "2", "");
    linha[50] = venda->InsereProdutoVenda(2, 0, "50", "");
    linha[3] = venda->InsereProdutoVenda(4, 0, "3", "");
    Exec("update venda_itens set vei_desconto_tipo = '$', vei_desconto_valor = 1, vei_valor_total = 29 where vei_idpk = " +
         linha[1].toStdString());
    Exec("update venda_itens set vei_desconto_tipo = '%', vei_desconto_valor = 10, vei_valor_total = 9 where vei_idpk = " +
         linha[2].toStdString());
    int n = 0;
    for (const char* sit : {"A", "A", "C"})
      Exec(std::string("insert into item_adicional (metodo_sincronizacao, situacao, ita_idpk, ita_empresa_idpk, "
                       "ita_data_insercao, ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_venda_idpk, "
                       "ita_venda_itens_idpk, ita_valor_unitario, ita_quantidade, ita_valor_total) values (0, '") +
           sit + "', 'AD" + std::to_string(++n) + "', 1, current_timestamp, 'G', 'I" + std::to_string(n) + "', " +
           pedido.toStdString() + ", " + linha[3].toStdString() + ", 0.5, 1, 0.5)");
    venda->AtualizaTotalVenda();
    original = Quantidades();
  }
  void TearDown() override {
    divisao.reset();
    venda.reset();
    SaleDbTest::TearDown();
  }

  // Loads the order and splits the chosen quantities (product → quantity) off it.
  QString Dividir(const std::map<int, double>& escolha) {
    venda->CarregaPedidoNaVenda(pedido);
    std::vector<TProdutosVenda> linhas;
    for (const auto& [produto, q] : escolha) {
      TProdutosVenda p;
      p.VendaProdutoIdpk = LinhaAtualDoPedido(produto);
      p.QuantidadeDividida = q;
      linhas.push_back(p);
    }
    EXPECT_TRUE(divisao->IniciarVendaParcial(pedido));
    divisao->InserirProdutosVendaParcial(pedido, linhas);
    return venda->VendaIdpk;
  }
  void Desfazer(const QString& parcial) {
    venda->CarregaPedidoNaVenda(parcial);
    ASSERT_TRUE(venda->VendaParcial);
    EXPECT_EQ(divisao->DesfazerVendaParcial(), pedido);
    venda->LimparDadosVenda();
  }
  // The order's active (else latest) top-level line of a product.
  QString LinhaAtualDoPedido(int produto) {
    return Str("select first 1 vei_idpk from venda_itens where vei_item_pai_idpk is null and vei_venda_idpk = " +
               pedido.toStdString() + " and vei_produto_idpk = " + std::to_string(produto) +
               " order by situacao, vei_idpk desc");
  }
  // Per product: its quantity on the order's lines (any state) plus what the partial sales took.
  std::map<int, double> Quantidades() {
    std::map<int, double> r;
    db::Query q(*escrita);
    q.Open("select vei_produto_idpk, sum(vei_quantidade) from venda_itens where vei_item_pai_idpk is null and "
           "vei_venda_idpk = " + pedido.toStdString() + " group by vei_produto_idpk");
    for (q.First(); !q.Eof(); q.Next()) r[q.Fields(0).AsInteger()] += q.Fields(1).AsFloat();
    db::Query p(*escrita);
    p.Open("select vei_produto_idpk, sum(origem_quantidade) from venda_itens i join venda v on v.ven_idpk = "
           "i.vei_venda_idpk where v.ven_origem = 1 and v.ven_origem_id = '" + pedido.toStdString() +
           "' and i.origem_idpk is not null and i.vei_item_pai_idpk is null group by vei_produto_idpk");
    for (p.First(); !p.Eof(); p.Next()) r[p.Fields(0).AsInteger()] += p.Fields(1).AsFloat();
    return r;
  }
  // Every active kit line's parts match its quantity; a cancelled kit line has no active part.
  void ConferirKits() {
    db::Query q(*escrita);
    q.Open("select k.vei_idpk, k.vei_quantidade, k.situacao, (select count(*) from venda_itens c where "
           "c.vei_item_pai_idpk = k.vei_idpk and c.situacao = 'A'), (select count(*) from venda_itens c where "
           "c.vei_item_pai_idpk = k.vei_idpk and c.situacao = 'A' and c.vei_quantidade = k.vei_quantidade) "
           "from venda_itens k where k.vei_produto_tipo = 'K'");
    for (q.First(); !q.Eof(); q.Next()) {
      SCOPED_TRACE("kit line " + q.Fields(0).AsString());
      if (q.Fields(2).AsString() == "A") {
        EXPECT_EQ(q.Fields(3).AsInteger(), 3);
        EXPECT_EQ(q.Fields(4).AsInteger(), 3);
      } else {
        EXPECT_EQ(q.Fields(3).AsInteger(), 0);
      }
    }
  }
  // The money discount of product 1 over the order and every partial sale: always the 1,00 it had.
  double DescontoProduto1() {
    return Num("select sum(vei_desconto_valor) from venda_itens where vei_produto_idpk = 1 and vei_item_pai_idpk is null");
  }
  double Total(const QString& venda) { return Num("select ven_valor_total from venda where ven_idpk = " + venda.toStdString()); }

  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TDivisaoPedido> divisao;
  QString pedido;
  std::map<int, QString> linha;
  std::map<int, double> original;
};

TEST_F(DivisaoPedidoTest, TheWorkedExamplesOfMoneyAndPercentageDiscounts) {
  const QString parcial = Dividir({{1, 1}, {2, 1}});
  // 3 × 10,00 with 1,00 off, one taken: 0,33 goes, 0,67 stays (to the cent, nothing lost).
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where origem_idpk = " + linha[1].toStdString()), 0.33);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where origem_idpk = " + linha[1].toStdString()), 9.67);
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where vei_idpk = " + linha[1].toStdString()), 0.67);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + linha[1].toStdString()), 19.33);
  // 2 × 5,00 with 10 %: one unit at 4,50 on each side, the percentage kept.
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where origem_idpk = " + linha[2].toStdString()), 4.50);
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where origem_idpk = " + linha[2].toStdString()), 10);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + linha[2].toStdString()), 4.50);
  // Both sales' totals were stored with the move; the sale object shows the partial sale's.
  EXPECT_DOUBLE_EQ(Total(parcial), 14.17);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 14.17);
  EXPECT_DOUBLE_EQ(Total(pedido), 19.33 + 4.50 + 20.00 + 10.00);
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = " + pedido.toStdString()), 1);
  // The new lines carry where they came from.
  EXPECT_EQ(Str("select origem_desconto_tipo from venda_itens where origem_idpk = " + linha[1].toStdString()), "$");
  EXPECT_DOUBLE_EQ(Num("select origem_desconto_valor from venda_itens where origem_idpk = " + linha[1].toStdString()), 1);
  EXPECT_EQ(Str("select ven_origem_id from venda where ven_idpk = " + parcial.toStdString()), pedido);
}

// Lines outside the fixture's usual shape: a money discount of a type that is neither "$" nor "%" is
// shared as money (kept whole on the order it counted twice), a line without an internal code splits
// (an empty text in the number column failed the split), and a percentage line whose totals have
// sub-cent digits stores them to the cent: 3 × 3,33 at 7 %, one taken, is 3,10 + 6,19 = 9,29 as before.
TEST_F(DivisaoPedidoTest, OtherDiscountTypesLinesWithoutInternalCodeAndSubCentTotals) {
  Exec("update venda_itens set vei_desconto_tipo = '', vei_produto_codigo_interno = null where vei_idpk = " +
       linha[1].toStdString());
  Exec("update venda_itens set vei_quantidade = 3, vei_valor_unitario = 3.33, vei_desconto_valor = 7, "
       "vei_valor_total = 9.29 where vei_idpk = " + linha[2].toStdString());
  const QString parcial = Dividir({{1, 1}, {2, 1}});
  ASSERT_FALSE(parcial.isEmpty());
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where origem_idpk = " + linha[1].toStdString()), 0.33);
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where vei_idpk = " + linha[1].toStdString()), 0.67);
  EXPECT_DOUBLE_EQ(DescontoProduto1(), 1);
  EXPECT_EQ(Str("select coalesce(cast(vei_produto_codigo_interno as varchar(20)), 'nulo') from venda_itens where "
                "origem_idpk = " + linha[1].toStdString()),
            "nulo");
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where origem_idpk = " + linha[2].toStdString()), 3.10);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + linha[2].toStdString()), 6.19);
}

// The taken line keeps its package multiplier (a 12-pack line taken as single units took the wrong
// stock) and takes the table price's default, as a line the partial sale priced itself.
TEST_F(DivisaoPedidoTest, TheTakenLineKeepsItsPackageMultiplierAndNoTablePrice) {
  Exec("update venda_itens set vei_pacote_barra_multiplicador = 12, valor_unitario_tabela_preco = 9.5 where vei_idpk = " +
       linha[1].toStdString());
  Dividir({{1, 1}});
  EXPECT_DOUBLE_EQ(Num("select vei_pacote_barra_multiplicador from venda_itens where origem_idpk = " + linha[1].toStdString()), 12);
  EXPECT_DOUBLE_EQ(Num("select valor_unitario_tabela_preco from venda_itens where origem_idpk = " + linha[1].toStdString()), 0);
}

TEST_F(DivisaoPedidoTest, TakingALineWholeCancelsItOnTheOrderAndTheAddOnsAreCopied) {
  Dividir({{3, 4}, {1, 1}});
  EXPECT_EQ(Str("select situacao from venda_itens where vei_idpk = " + linha[3].toStdString()), "C");
  EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens where vei_idpk = " + linha[3].toStdString()), 0);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + linha[3].toStdString()), 0);
  const std::string nova = Str("select vei_idpk from venda_itens where origem_idpk = " + linha[3].toStdString()).toStdString();
  // The two active add-ons, with new ids, as new rows to upload; the order's three stay as they were.
  EXPECT_EQ(Num("select count(*) from item_adicional where situacao = 'A' and metodo_sincronizacao = 1 and "
                "ita_venda_itens_idpk = " + nova),
            2);
  EXPECT_EQ(Num("select sum(ita_valor_total) from item_adicional where ita_venda_itens_idpk = " + nova), 1.0);
  EXPECT_EQ(Num("select count(*) from item_adicional where ita_idpk like 'AD%' and metodo_sincronizacao = 0"), 3);
  // Each new line has its own negative id, one below the other.
  EXPECT_EQ(Num("select count(distinct vei_idpk) from venda_itens where origem_idpk is not null"), 2);
}

TEST_F(DivisaoPedidoTest, ALineChangedSinceTheScreenListedItIsTakenAsItIsNow) {
  venda->CarregaPedidoNaVenda(pedido);
  ASSERT_TRUE(divisao->IniciarVendaParcial(pedido));
  const QString parcial = venda->VendaIdpk;
  // A receive brought the line down to 2 units after the screen listed 3.
  Exec("update venda_itens set vei_quantidade = 2, vei_valor_total = 19 where vei_idpk = " + linha[1].toStdString());
  const std::string antes = DumpAll();
  TProdutosVenda p;
  p.VendaProdutoIdpk = linha[1];
  p.QuantidadeOriginal = 3;
  p.QuantidadeDividida = 3;
  EXPECT_THROW(divisao->InserirProdutosVendaParcial(pedido, {p}), EDivisaoPedido);
  EXPECT_EQ(DumpAll(), antes);
  // Two of the two left: the whole line moves with all its discount, from the row as it is now.
  p.QuantidadeDividida = 2;
  divisao->InserirProdutosVendaParcial(pedido, {p});
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where origem_idpk = " + linha[1].toStdString()), 1);
  EXPECT_EQ(Str("select situacao from venda_itens where vei_idpk = " + linha[1].toStdString()), "C");
  EXPECT_EQ(venda->VendaIdpk, parcial);
}

TEST_F(DivisaoPedidoTest, AFailureInTheMiddleLeavesBothSalesAsTheyWere) {
  venda->CarregaPedidoNaVenda(pedido);
  ASSERT_TRUE(divisao->IniciarVendaParcial(pedido));
  const QString parcial = venda->VendaIdpk;
  const std::string antes = DumpAll();
  // The second line's add-on copy fails after the first line moved; then the totals' write.
  using TFalha = std::tuple<std::string, std::string, std::string>;
  for (const auto& [evento, tabela, condicao] : {TFalha{"insert", "item_adicional", "new.metodo_sincronizacao = 1"},
                                                 TFalha{"update", "venda", "new.ven_idpk = " + parcial.toStdString()}}) {
    SCOPED_TRACE(tabela);
    Falhar(evento, tabela, condicao);
    std::vector<TProdutosVenda> linhas(2);
    linhas[0].VendaProdutoIdpk = linha[1];
    linhas[0].QuantidadeDividida = 1;
    linhas[1].VendaProdutoIdpk = linha[3];
    linhas[1].QuantidadeDividida = 2;
    notificador.erros.clear();
    EXPECT_ANY_THROW(divisao->InserirProdutosVendaParcial(pedido, linhas));
    EXPECT_EQ(DumpAll(), antes);
    // The failed transaction is logged once, under its own name; the screen logs it again.
    ASSERT_EQ(notificador.erros.size(), 1u);
    EXPECT_TRUE(notificador.erros[0].startsWith(QStringLiteral("ExecInTransaction: "))) << notificador.erros[0].toStdString();
    Exec("drop trigger " + Str("select first 1 trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_name "
                               "starting with 'FALHA_'").toStdString());
  }
  // The next confirm adds the lines to the partial sale already started.
  ASSERT_TRUE(divisao->IniciarVendaParcial(pedido));
  EXPECT_EQ(venda->VendaIdpk, parcial);
}

TEST_F(DivisaoPedidoTest, UndoingWhileTheOrderLineIsActiveAddsTheTakenQuantityBack) {
  const QString parcial = Dividir({{1, 2}, {50, 1}, {3, 1}});
  Desfazer(parcial);
  EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens where vei_idpk = " + linha[1].toStdString()), 3);
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where vei_idpk = " + linha[1].toStdString()), 1);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + linha[1].toStdString()), 29);
  EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens where vei_idpk = " + linha[50].toStdString()), 2);
  EXPECT_EQ(Num("select count(*) from venda where ven_idpk = " + parcial.toStdString()), 0);
  EXPECT_EQ(Num("select count(*) from venda_itens where vei_venda_idpk = " + parcial.toStdString()), 0);
  EXPECT_EQ(Num("select count(*) from item_adicional where ita_venda_idpk = " + parcial.toStdString()), 0);
  EXPECT_DOUBLE_EQ(Total(pedido), 29 + 9 + 20 + 10);
  ConferirKits();
}

// A taken row whose origin id now names a kit's part line is not poured into that part: it comes back
// to the order as a line of its own, and the kit keeps its parts.
TEST_F(DivisaoPedidoTest, AnOriginThatNamesAKitPartTakesNothingBack) {
  const QString parcial = Dividir({{1, 2}});
  const QString parte = Str("select first 1 vei_idpk from venda_itens where vei_item_pai_idpk = " + linha[50].toStdString());
  const double qtdeParte = Num("select vei_quantidade from venda_itens where vei_idpk = " + parte.toStdString());
  Exec("update venda_itens set origem_idpk = " + parte.toStdString() + " where vei_venda_idpk = " + parcial.toStdString());
  Desfazer(parcial);
  EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens where vei_idpk = " + parte.toStdString()), qtdeParte);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_quantidade) from venda_itens where vei_item_pai_idpk is null and situacao = 'A' "
                       "and vei_produto_idpk = 1 and vei_venda_idpk = " + pedido.toStdString()),
                   3);
  ConferirKits();
}

// A percentage line gets its discounts back as a new percentage, stored to the cent, while its total
// keeps the money off exactly: 3 × 100,00 at 10 %, one taken and its discount made 20,00 in the
// partial sale; back on the order 40,00 off is 13,333… %, stored 13,33, and the total is 260,00 (not
// the 260,01 that 13,33 % would give).
TEST_F(DivisaoPedidoTest, UndoingIntoAPercentageLineKeepsTheMoneyOffInItsTotal) {
  Exec("update venda_itens set vei_quantidade = 3, vei_valor_unitario = 100, vei_valor_total = 270 where vei_idpk = " +
       linha[2].toStdString());
  const QString parcial = Dividir({{2, 1}});
  Exec("update venda_itens set vei_desconto_tipo = '$', vei_desconto_valor = 20, vei_valor_total = 80 where "
       "origem_idpk = " + linha[2].toStdString());
  Desfazer(parcial);
  EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens where vei_idpk = " + linha[2].toStdString()), 3);
  EXPECT_EQ(Str("select vei_desconto_tipo from venda_itens where vei_idpk = " + linha[2].toStdString()), "%");
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where vei_idpk = " + linha[2].toStdString()), 13.33);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + linha[2].toStdString()), 260);
}

// A line taken whole left the order line emptied and cancelled: the undo brings the taken row back to
// the order (the cancelled line is not revived), so the order again holds it once, active.
TEST_F(DivisaoPedidoTest, ALineTakenWholeComesBackAsTheTakenRow) {
  Desfazer(Dividir({{3, 4}, {50, 2}}));
  for (int produto : {3, 50}) {
    SCOPED_TRACE(produto);
    EXPECT_EQ(Str("select situacao from venda_itens where vei_idpk = " + linha[produto].toStdString()), "C");
    EXPECT_EQ(Num("select count(*) from venda_itens where vei_item_pai_idpk is null and situacao = 'A' and "
                  "vei_venda_idpk = " + pedido.toStdString() + " and vei_produto_idpk = " + std::to_string(produto)),
              1);
  }
  EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens where vei_item_pai_idpk is null and situacao = 'A' and "
                       "vei_produto_idpk = 3"),
                   4);
  EXPECT_DOUBLE_EQ(Total(pedido), 29 + 9 + 20 + 10);
  ConferirKits();
}

// The order's discount back to the cent, its total from the discount it stores: 3 × 10,01 with 0,01
// off, one taken and made 50 % in the partial sale (5,005 off). Back on the order 5,015 off is stored
// 5,02 and the total is 25,01 = 30,03 − 5,02 (from the whole 5,015 it would be 25,02).
TEST_F(DivisaoPedidoTest, UndoingKeepsTheOrderLineTotalEqualToGrossMinusItsStoredDiscount) {
  Exec("update venda_itens set vei_valor_unitario = 10.01, vei_desconto_valor = 0.01, vei_valor_total = 30.02 where "
       "vei_idpk = " + linha[1].toStdString());
  const QString parcial = Dividir({{1, 1}});
  Exec("update venda_itens set vei_desconto_tipo = '%', vei_desconto_valor = 50, vei_valor_total = 5.01 where "
       "origem_idpk = " + linha[1].toStdString());
  Desfazer(parcial);
  EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens where vei_idpk = " + linha[1].toStdString()), 3);
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens where vei_idpk = " + linha[1].toStdString()), 5.02);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = " + linha[1].toStdString()), 25.01);
}

// The undo first stamps the order on its own; a stamp that fails is said and logged, and the undo goes on.
TEST_F(DivisaoPedidoTest, UndoingStampsTheOrderFirst) {
  const QString parcial = Dividir({{1, 1}});
  // Only a write that leaves the total as it was fails: the stamp, not the order's total write.
  Falhar("update", "venda", "new.ven_idpk = " + pedido.toStdString() +
                                " and new.ven_valor_total = old.ven_valor_total");
  notificador.avisos.clear();
  notificador.erros.clear();
  Desfazer(parcial);
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_TRUE(notificador.avisos[0].texto.startsWith("Não foi possível atualizar a data de ultima alteração da venda!\r\n"));
  EXPECT_EQ(notificador.avisos[0].tipo, "erro");
  EXPECT_EQ(notificador.avisos[0].segundos, 3);
  ASSERT_EQ(notificador.erros.size(), 2u);
  EXPECT_TRUE(notificador.erros[0].startsWith("AtualizarUltimaAlteracaoVenda: "));
  EXPECT_TRUE(notificador.erros[1].startsWith("AtualizaUltimaAlteracaoVenda: "));
  EXPECT_EQ(Num("select count(*) from venda where ven_idpk = " + parcial.toStdString()), 0);
  EXPECT_DOUBLE_EQ(Total(pedido), 29 + 9 + 20 + 10);
}

TEST_F(DivisaoPedidoTest, UndoRefusedForASaleWithAnNfceOrNoOrigin) {
  const QString parcial = Dividir({{1, 1}});
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, nof_origem_id) values (-1, 1, 1, '" +
       parcial.toStdString() + "')");
  const std::string antes = DumpAll();
  venda->CarregaPedidoNaVenda(parcial);
  EXPECT_THROW(divisao->DesfazerVendaParcial(), EDivisaoPedido);
  EXPECT_EQ(DumpAll(), antes);
  venda->CarregaPedidoNaVenda(pedido);
  EXPECT_THROW(divisao->DesfazerVendaParcial(), EDivisaoPedido);
}

// Undoing deletes the partial sale: refused, with nothing changed, when its order is gone (the taken
// lines would go nowhere) or when it holds a received charge (its payment record would go with it).
TEST_F(DivisaoPedidoTest, UndoRefusedWithoutTheOrderOrWithAReceivedCharge) {
  const QString parcial = Dividir({{1, 1}});
  venda->CarregaPedidoNaVenda(parcial);
  ASSERT_TRUE(venda->VendaParcial);
  const std::string antes = DumpAll();
  venda->OrigemIdpk = QStringLiteral("987654");
  EXPECT_THROW(divisao->DesfazerVendaParcial(), EDivisaoPedido);
  EXPECT_EQ(DumpAll(), antes);
  venda->CarregaPedidoNaVenda(parcial);
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status) "
       "values (900, 1, 55, 'Liquidado')");
  Exec("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_classificacao, vfp_forma_pagamento_valor, "
       "vfp_antecipado_status, vfp_antecipado_pix_idpk, vfp_cobranca_integrada, situacao) values (-9, " +
       parcial.toStdString() + ", 17, 10, 2, 900, 'S', 'A')");
  const std::string comCobranca = DumpAll();
  EXPECT_THROW(divisao->DesfazerVendaParcial(), EDivisaoPedido);
  EXPECT_EQ(DumpAll(), comCobranca);
}

// One step of a sequence: a split (product → quantity), the undo of the n-th partial sale, the order
// line of a product cancelled on the order, an item added to or cancelled in the last partial sale.
struct TPasso {
  enum { Dividir, Desfazer, CancelarNoPedido, IncluirNaParcial, CancelarNaParcial } tipo;
  std::map<int, double> escolha;
  int n = 0;
};

struct TSequencia {
  const char* nome;
  std::vector<TPasso> passos;
};

class InvarianteDivisao : public DivisaoPedidoTest, public ::testing::WithParamInterface<TSequencia> {};

TEST_P(InvarianteDivisao, NothingInBothSalesNorInNeither) {
  std::vector<QString> parciais;
  for (const TPasso& p : GetParam().passos) {
    switch (p.tipo) {
      case TPasso::Dividir: parciais.push_back(Dividir(p.escolha)); break;
      case TPasso::Desfazer: Desfazer(parciais.at(p.n)); break;
      case TPasso::CancelarNoPedido: {
        // As the orders list cancels an item: the line with its kit parts.
        const std::string id = LinhaAtualDoPedido(p.n).toStdString();
        Exec("update venda_itens set situacao = 'C' where vei_idpk = " + id + " or vei_item_pai_idpk = " + id);
        break;
      }
      case TPasso::IncluirNaParcial:
        venda->CarregaPedidoNaVenda(parciais.back());
        venda->InsereProdutoVenda(1, 0, QString::number(p.n), "");
        break;
      case TPasso::CancelarNaParcial:
        Exec("update venda_itens set situacao = 'C' where vei_venda_idpk = " + parciais.back().toStdString() +
             " and vei_produto_idpk = " + std::to_string(p.n));
        break;
    }
    EXPECT_EQ(Quantidades(), original);
    EXPECT_NEAR(DescontoProduto1(), 1.0, 1e-9);
    ConferirKits();
  }
  // Items added in a partial sale never reach the order.
  EXPECT_EQ(Num("select count(*) from venda_itens where vei_produto_idpk = 4 and vei_venda_idpk = " + pedido.toStdString()), 0);
}

using P = TPasso;
INSTANTIATE_TEST_SUITE_P(
    Sequencias, InvarianteDivisao,
    ::testing::Values(
        TSequencia{"UmaDivisaoDesfeita", {{P::Dividir, {{1, 1}, {2, 1}}}, {P::Desfazer, {}, 0}}},
        TSequencia{"TresDivisoesDaMesmaLinhaAteOFim",
                   {{P::Dividir, {{1, 1}}}, {P::Dividir, {{1, 1}}}, {P::Dividir, {{1, 1}, {50, 2}}}, {P::Desfazer, {}, 1}}},
        TSequencia{"KitPartidoEDesfeitoForaDeOrdem",
                   {{P::Dividir, {{50, 1}}}, {P::Dividir, {{50, 1}, {3, 4}}}, {P::Desfazer, {}, 0}, {P::Desfazer, {}, 1}}},
        TSequencia{"LinhaCanceladaNoPedidoAntesDoDesfazer",
                   {{P::Dividir, {{1, 2}, {50, 1}}}, {P::CancelarNoPedido, {}, 1}, {P::CancelarNoPedido, {}, 50},
                    {P::Desfazer, {}, 0}}},
        TSequencia{"ItensIncluidosECanceladosNaParcial",
                   {{P::Dividir, {{1, 1}, {3, 2}}}, {P::IncluirNaParcial, {}, 4}, {P::CancelarNaParcial, {}, 3},
                    {P::Desfazer, {}, 0}}},
        TSequencia{"LinhaInteiraLevadaEDevolvida", {{P::Dividir, {{1, 3}, {50, 2}}}, {P::Desfazer, {}, 0}}}),
    [](const auto& info) { return std::string(info.param.nome); });

// A typed split quantity is read as money text whatever the unit: fractions of a counted unit and
// more than 3 decimals pass, a text that is no number (or a negative) reads 0.
TEST(QuantidadeDivisao, TypedQuantitiesAreReadAsMoneyText) {
  struct {
    const char* texto;
    double esperado;
  } casos[] = {
      {"2", 2.0}, {"2,5", 2.5}, {"0,125", 0.125}, {"0,1255", 0.1255}, {"-1", 0.0},
      {"", 0.0},  {"1.5", 15},  {"abc", 0.0},     {"1,", 1.0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_DOUBLE_EQ(LerQuantidadeDivisao(QString::fromUtf8(c.texto)), c.esperado);
  }
  EXPECT_EQ(CasasDecimaisUnidade("UN", 3), 0);
  EXPECT_EQ(CasasDecimaisUnidade("UN", 2.5), 3);
  EXPECT_EQ(CasasDecimaisUnidade("kg", 3), 3);
}

}  // namespace
}  // namespace kv::sale::test
