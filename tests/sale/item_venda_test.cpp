// The item rules under the sale screen, over a real database: card texts and order, quantity
// changes with both kinds of discount, cancelling a kit, and the item dialog's pricing and checks.
#include <gtest/gtest.h>

#include "sale/item_venda_acoes.h"
#include "sale/item_venda_card.h"
#include "sale/item_venda_dialogo.h"
#include "sale/senha_supervisor.h"
#include <QMap>
#include "sale_fixture.h"

using namespace kv::sale;

namespace {

class ItemVendaTest : public test::SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    ctx->Parametro = [this](const QString& k) { return k == "senha_supervisor" ? senha : QString(); };
    venda = std::make_unique<TVenda>(*ctx);
    venda->IniciarNovaVenda();
    ASSERT_FALSE(venda->VendaIdpk.isEmpty());
  }
  QString Inserir(int produto, double q = 1, const QString& pacote = {}) {
    return venda->InserirProduto(q, 0, QString::number(produto), pacote).VendaItemIdpk;
  }
  ItemVendaCard Card(const QString& id) {
    return *CarregarItemVenda(*leitura, "1", venda->VendaIdpk, id);
  }
  std::unique_ptr<TVenda> venda;
  QString senha;
};

TEST(ItemVendaTextos, NameDiscountAndDescriptionLines) {
  ItemVendaCard c;
  c.OrdemItem = 3;
  c.NomeProduto = "Arroz 5kg";
  c.CodigoInterno = "120";
  EXPECT_EQ(MontaNomeProduto(c), QStringLiteral("3 - ARROZ 5KG  (120)"));
  c.DetalheProduto = "sem casca";
  EXPECT_EQ(MontaNomeProduto(c), QStringLiteral("3 - ARROZ 5KG SEM CASCA (120)"));
  c.TemAdicional = true;  // the comment goes under the add-ons
  EXPECT_EQ(MontaNomeProduto(c), QStringLiteral("3 - ARROZ 5KG  (120)"));
  c.DescontoProduto = 3;
  c.DescontoPorcentagemProduto = 10;
  EXPECT_EQ(TextoDesconto(c), QStringLiteral("DESCONTO DE 10% = R$ 3,00"));
  EXPECT_EQ(TextoDescricaoVenda("7891 ARROZ", 2, 3.5, 7), QStringLiteral("7891 ARROZ (2x3,5=R$7,00)"));
  EXPECT_EQ(TextoDescricaoVenda("X", 0.5, 10, 5), QStringLiteral("X (0,5x10=R$5,00)"));
  EXPECT_EQ(TextoDescricaoVenda("X", 1, 22.9, 22.9), QStringLiteral("X (1x22,9=R$22,90)"));
  EXPECT_EQ(TextoDescricaoVenda("X", 3, 1.2345, 3.7), QStringLiteral("X (3x1,2345=R$3,70)"));
  EXPECT_EQ(TextoDescricaoVenda("X", 1, 10, 0), QStringLiteral("X"));
}

TEST_F(ItemVendaTest, CardsComeInInsertionOrderNumberedWithoutCancelledOnes) {
  Produto(1, 10);
  Produto(2, 5, "pro_descricao = 'Unidade longa', pro_produto_unidade_idpk = 9");
  Exec("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (9, 'PCT', 'Pacote')");
  const QString a = Inserir(1), b = Inserir(2), c = Inserir(1, 2);
  Exec("update venda_itens set situacao = 'C' where vei_idpk = " + b.toStdString());
  const QString d = Inserir(2);
  Exec("update venda_itens set situacao = 'C', vei_valor_total = 0 where vei_idpk = " + d.toStdString());
  const auto cards = CarregarItensVenda(*leitura, "1", venda->VendaIdpk);
  ASSERT_EQ(cards.size(), 3u);  // the cancelled line of total 0 is left out
  EXPECT_EQ(cards[0].VendaItemIdpk, a);
  EXPECT_EQ(cards[1].VendaItemIdpk, b);
  EXPECT_EQ(cards[2].VendaItemIdpk, c);
  EXPECT_EQ(cards[0].OrdemItem, 1);
  EXPECT_TRUE(cards[1].Excluido);
  EXPECT_EQ(cards[1].OrdemItem, 0);
  EXPECT_EQ(cards[2].OrdemItem, 2);
  EXPECT_EQ(cards[1].Unidade, QStringLiteral("PC"));  // cut to two characters
  EXPECT_TRUE(cards[0].DescricaoAdicional.isEmpty());

  // The same lines after the sale went up and took a server id keep the order they were added in
  // (ordering by the id's sign alone turned them upside down).
  Exec("update venda_itens set vei_venda_idpk = 900");
  const auto servidor = CarregarItensVenda(*leitura, "1", "900");
  ASSERT_EQ(servidor.size(), 3u);
  EXPECT_EQ(servidor[0].VendaItemIdpk, a);
  EXPECT_EQ(servidor[1].VendaItemIdpk, b);
  EXPECT_EQ(servidor[2].VendaItemIdpk, c);
}

TEST_F(ItemVendaTest, QuantityChangesKeepMoneyDiscountsAndScalePercentages) {
  Produto(1, 10);
  const QString id = Inserir(1);
  Exec("update venda_itens set vei_desconto_valor = 2, vei_desconto_tipo = '$', vei_valor_total = 8");
  ItemVendaCard c = Card(id);
  ASSERT_EQ(AlterarQuantidadeItem(*ctx, *venda, c, 3), TResultadoAlteracao::Alterado);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens"), 28);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 28);

  Exec("update venda_itens set vei_quantidade = 1, vei_desconto_valor = 10, vei_desconto_tipo = '%', vei_valor_total = 9");
  c = Card(id);
  ASSERT_EQ(AlterarQuantidadeItem(*ctx, *venda, c, 3), TResultadoAlteracao::Alterado);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens"), 27);
  EXPECT_DOUBLE_EQ(c.DescontoProduto, 3);
  EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens"), 10);

  // A percentage with more places than two keeps them, and the line's total follows from it.
  Exec("update venda_itens set vei_quantidade = 1, vei_desconto_valor = 12.345, vei_valor_total = 8.77");
  c = Card(id);
  ASSERT_EQ(AlterarQuantidadeItem(*ctx, *venda, c, 2), TResultadoAlteracao::Alterado);
  EXPECT_NEAR(Num("select vei_desconto_valor from venda_itens"), 12.345, 1e-9);
  EXPECT_NEAR(Num("select vei_valor_total from venda_itens"), 17.53, 1e-9);  // 20,00 − 2,469
}

TEST_F(ItemVendaTest, QuantityChangesUseTheUnitPriceTheCardShows) {
  Produto(1, 10);
  const QString id = Inserir(1);
  // Three for 10,00: a unit price with more places than the card shows (3,33).
  Exec("update venda_itens set vei_quantidade = 3, vei_valor_unitario = 3.333333, vei_valor_total = 10");
  ItemVendaCard c = Card(id);
  ASSERT_EQ(AlterarQuantidadeItem(*ctx, *venda, c, 4), TResultadoAlteracao::Alterado);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens"), 13.32);  // 4 × 3,33, not 13,33
  EXPECT_DOUBLE_EQ(Num("select vei_valor_unitario from venda_itens"), 3.33);
  EXPECT_DOUBLE_EQ(c.ValorTotal, 13.32);
}

// A money discount stays the same money when the quantity goes down: a line brought to exactly 0,00 is
// written, one below it refused; 3 × 3,30 reads as a hair under 9,90 in binary, and still is 0,00.
TEST_F(ItemVendaTest, QuantityDownToTheMoneyDiscountLeavesALineOfZero) {
  const struct {
    double preco, desconto, q;
    TResultadoAlteracao resultado;
    double total;
  } casos[] = {
      {10.00, 10.00, 1, TResultadoAlteracao::Alterado, 0},
      {3.30, 9.90, 3, TResultadoAlteracao::Alterado, 0},
      {10.00, 10.01, 1, TResultadoAlteracao::DescontoMaior, 10.01},
  };
  int produto = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.desconto);
    Exec("delete from venda_itens");
    Produto(++produto, c.preco);
    const QString id = Inserir(produto, 4);
    Exec("update venda_itens set vei_desconto_valor = " + std::to_string(c.desconto) +
         ", vei_desconto_tipo = '$', vei_valor_total = vei_quantidade * vei_valor_unitario - " +
         std::to_string(c.desconto));
    const double antes = Num("select vei_valor_total from venda_itens");
    ItemVendaCard card = Card(id);
    EXPECT_EQ(AlterarQuantidadeItem(*ctx, *venda, card, c.q), c.resultado);
    const bool alterado = c.resultado == TResultadoAlteracao::Alterado;
    EXPECT_DOUBLE_EQ(Num("select vei_quantidade from venda_itens"), alterado ? c.q : 4);
    EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens"), alterado ? c.total : antes);
    EXPECT_DOUBLE_EQ(Num("select vei_desconto_valor from venda_itens"), c.desconto);
    if (alterado) EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, c.total);
  }
}

TEST_F(ItemVendaTest, RefusedQuantityChangesLeaveTheLine) {
  Produto(1, 10);
  const QString id = Inserir(1, 2);
  Exec("update venda_itens set vei_desconto_valor = 15, vei_desconto_tipo = '$', vei_valor_total = 5");
  const std::string antes = Dump("venda_itens");
  ItemVendaCard c = Card(id);
  EXPECT_EQ(AlterarQuantidadeItem(*ctx, *venda, c, 1), TResultadoAlteracao::DescontoMaior);
  EXPECT_EQ(AlterarQuantidadeItem(*ctx, *venda, c, 1000000000), TResultadoAlteracao::QuantidadeInvalida);
  venda->ExisteValeCredito = true;
  EXPECT_EQ(AlterarQuantidadeItem(*ctx, *venda, c, 3), TResultadoAlteracao::Bloqueado);
  EXPECT_FALSE(MudarSituacaoItem(*ctx, *venda, c, true));
  EXPECT_EQ(Dump("venda_itens"), antes);
  EXPECT_DOUBLE_EQ(c.Quantidade, 2);
  EXPECT_TRUE(notificador.Disse("Não é possível dar um desconto maior que o total da venda do produto!"));
  EXPECT_TRUE(notificador.Disse("Não é possivel excluir produto depois de possuir recebimento(s) antecipado(s)!"));
  EXPECT_EQ(QuantidadePedida(",", TOrigemQuantidade::Digitada), std::nullopt);
  EXPECT_EQ(QuantidadePedida("1", TOrigemQuantidade::Menos), 1.0);
  EXPECT_EQ(QuantidadePedida("0", TOrigemQuantidade::Digitada), 1.0);
  EXPECT_EQ(QuantidadePedida("1,5", TOrigemQuantidade::Mais), 2.5);
}

TEST_F(ItemVendaTest, CancellingAKitMovesItsParts) {
  Produto(1, 10);
  Produto(2, 4);
  Produto(3, 20, "pro_tipo = 'K'");
  Composicao(3, 1, 1, 1, 70);
  Composicao(3, 2, 2, 2, 30);
  const QString kit = Inserir(3);
  const ItemVendaCard c = Card(kit);
  EXPECT_EQ(c.DescricaoAdicional, QStringLiteral("ITENS QUE COMPÕEM O KIT\n1x Produto 1\n2x Produto 2"));
  // A component's note follows its name directly on the single card (the full rebuild puts " - ").
  Exec("update venda_itens set vei_detalhes = 'gelado' where vei_produto_idpk = 2 and vei_item_pai_idpk = " +
       kit.toStdString());
  EXPECT_EQ(Card(kit).DescricaoAdicional, QStringLiteral("ITENS QUE COMPÕEM O KIT\n1x Produto 1\n2x Produto 2gelado"));
  ASSERT_TRUE(MudarSituacaoItem(*ctx, *venda, c, true));
  EXPECT_EQ(Num("select count(*) from venda_itens where situacao = 'C'"), 3);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 0);
  ASSERT_TRUE(MudarSituacaoItem(*ctx, *venda, c, false));
  EXPECT_EQ(Num("select count(*) from venda_itens where situacao = 'A'"), 3);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 20);
}

// A kit with add-ons: the rebuilt list shows the add-ons in place of the kit's lines; a single card
// refreshed after an insertion or an edit shows them after the kit's lines.
TEST_F(ItemVendaTest, AKitsAddOnsReplaceItsLinesOnARebuildAndFollowThemOnOneCard) {
  Produto(1, 10);
  Produto(3, 20, "pro_tipo = 'K'");
  Composicao(3, 1, 1, 1, 100);
  const QString kit = Inserir(3);
  Exec("insert into produto_adicional (pra_idpk, pra_empresa_idpk, pra_data_insercao, pra_status, pra_nome, "
       "pra_obrigatorio, pra_tipo_selecao, pra_quantidade_minima, pra_quantidade_maxima, pra_tipo_preco, "
       "pra_ordenacao) values ('G1', 1, '2026-01-15 09:00:00', 1, 'Extras', 'N', 1, 0, 3, 1, 1)");
  Exec("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, pai_produto_idpk, "
       "pai_produto_adicional_idpk, pai_status, pai_nome, pai_valor_unitario, pai_aceita_multiplos) values "
       "('A1', 1, '2026-01-15 10:00:00', 3, 'G1', 1, 'Bacon', 1.50, 'S')");
  Exec("insert into item_adicional (metodo_sincronizacao, situacao, ita_idpk, ita_empresa_idpk, ita_data_insercao, "
       "ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, "
       "ita_valor_unitario, ita_quantidade, ita_valor_total) values (0, 'A', 'I1', 1, current_timestamp, 'G1', 'A1', " +
       venda->VendaIdpk.toStdString() + ", " + kit.toStdString() + ", 1.5, 1, 1.5)");
  EXPECT_EQ(Card(kit).DescricaoAdicional, QStringLiteral("ITENS QUE COMPÕEM O KIT\n1x Produto 1\nExtras: 1x Bacon"));
  const auto lista = CarregarItensVenda(*leitura, "1", venda->VendaIdpk);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].DescricaoAdicional, QStringLiteral("Extras: 1x Bacon"));
}

// A kit's parts are listed in the order they were added (their ids), not in the order the engine
// stored their rows.
TEST_F(ItemVendaTest, AKitsPartsComeInTheOrderTheyWereAdded) {
  Produto(1, 10, "pro_descricao = 'Parte A'");
  Produto(2, 10, "pro_descricao = 'Parte B'");
  Produto(3, 20, "pro_tipo = 'K'");
  Composicao(3, 1, 1, 1, 50);
  Composicao(3, 2, 2, 1, 50);
  const QString kit = Inserir(3);
  EXPECT_EQ(Card(kit).DescricaoAdicional, QStringLiteral("ITENS QUE COMPÕEM O KIT\n1x Parte A\n1x Parte B"));
  // The rows trade ids: B's row, stored second, now holds the id of the part added first.
  const std::string a = Str("select vei_idpk from venda_itens where vei_produto_idpk = 1").toStdString();
  const std::string b = Str("select vei_idpk from venda_itens where vei_produto_idpk = 2").toStdString();
  Exec("update venda_itens set vei_idpk = -999999 where vei_idpk = " + a);
  Exec("update venda_itens set vei_idpk = " + a + " where vei_idpk = " + b);
  Exec("update venda_itens set vei_idpk = " + b + " where vei_idpk = -999999");
  EXPECT_EQ(Card(kit).DescricaoAdicional, QStringLiteral("ITENS QUE COMPÕEM O KIT\n1x Parte B\n1x Parte A"));
  EXPECT_EQ(CarregarItensVenda(*leitura, "1", venda->VendaIdpk)[0].DescricaoAdicional,
            QStringLiteral("ITENS QUE COMPÕEM O KIT\n1x Parte B\n1x Parte A"));
}

TEST_F(ItemVendaTest, DialogPricesPackagesAndTables) {
  Produto(1, 2, "pro_permite_mudar_preco = 1");
  Pacote(10, 1, 12, 3, 10);  // 24 − 10 %
  Tabela(5, 1, 10);
  TItemVendaDialogo d(*ctx, *venda);
  d.CarregarInsercao("1", "10", 1, 0);
  EXPECT_DOUBLE_EQ(d.ValorUnitario, 21.6);
  EXPECT_DOUBLE_EQ(d.MultiplicadorQtde, 12);
  ASSERT_EQ(d.Pacotes().size(), 2u);
  EXPECT_TRUE(d.Pacotes()[1].Selecionado);
  EXPECT_TRUE(d.EscolherPacote(""));
  EXPECT_DOUBLE_EQ(d.ValorUnitario, 2);
  EXPECT_FALSE(d.EscolherPacote(""));
  venda->TabelaPrecoIdpk = "5";
  d.CarregarInsercao("1", "", 1, 12);  // a label's 12,00 buys 6 at the product's own price
  EXPECT_DOUBLE_EQ(d.Quantidade, 6);
  EXPECT_DOUBLE_EQ(d.ValorUnitario, 2.2);
  EXPECT_EQ(d.AvisoPreco(), QStringLiteral("Valor pela tabela de preço: 2,20"));
}

// The dialog's own price rules: an exception of type 2 keeps the price and holds it as the table
// price (its notice shows); a package of an unknown price type opens at the product's own price and,
// picked in the dialog, sells at the package's base price.
TEST_F(ItemVendaTest, DialogTableExceptionTypeTwoAndUnknownPackageTypes) {
  Produto(1, 2, "pro_permite_mudar_preco = 1");
  Pacote(10, 1, 6, 9, 0);
  Tabela(5, 1, 10);
  Excecao(5, 1, 2, 0);
  venda->TabelaPrecoIdpk = "5";
  TItemVendaDialogo d(*ctx, *venda);
  d.CarregarInsercao("1", "", 1, 0);
  EXPECT_DOUBLE_EQ(d.ValorUnitario, 2);
  EXPECT_DOUBLE_EQ(d.ValorTabelaPreco, 2);
  EXPECT_EQ(d.AvisoPreco(), QStringLiteral("Valor pela tabela de preço: 2,00"));
  d.ValorUnitario = 1.99;
  EXPECT_TRUE(d.AbaixoDaTabela());
  // A table price with more than two decimals is held to the cent the field shows: 2,00 + 28,15 % is
  // 2,563, and the 2,56 shown passes.
  Exec("update tabela_preco_excecao set tpe_tipo_preco = 3, tpe_preco = 28.15");
  d.CarregarInsercao("1", "", 1, 0);
  EXPECT_NEAR(d.ValorTabelaPreco, 2.563, 1e-9);
  EXPECT_DOUBLE_EQ(d.ValorUnitario, 2.56);
  using Caso = std::pair<double, bool>;
  for (const auto& [unitario, abaixo] : {Caso{2.56, false}, Caso{2.57, false}, Caso{2.55, true}}) {
    d.ValorUnitario = unitario;
    EXPECT_EQ(d.AbaixoDaTabela(), abaixo) << unitario;
    EXPECT_EQ(d.Validar("1").Mensagem.startsWith(QStringLiteral("Não é possível informar o valor de venda menor")), abaixo)
        << unitario;
  }

  venda->TabelaPrecoIdpk.clear();
  d.CarregarInsercao("1", "10", 1, 0);
  EXPECT_DOUBLE_EQ(d.ValorUnitario, 2);  // the product's own price
  EXPECT_TRUE(d.EscolherPacote(""));
  EXPECT_TRUE(d.EscolherPacote("10"));
  EXPECT_DOUBLE_EQ(d.ValorUnitario, 12);  // 6 × 2,00
}

TEST_F(ItemVendaTest, DialogLabelTotalWithoutPriceKeepsTheQuantity) {
  Produto(1, 0, "pro_permite_mudar_preco = 1");
  TItemVendaDialogo d(*ctx, *venda);
  d.CarregarInsercao("1", "", 2, 12);
  EXPECT_DOUBLE_EQ(d.Quantidade, 2);
  EXPECT_EQ(d.Validar("2").Mensagem, QStringLiteral("Informe um valor unitário válido para o produto!"));
}

TEST_F(ItemVendaTest, DialogChecksInOrder) {
  Produto(1, 10, "pro_preco_minimo = 8");
  TItemVendaDialogo d(*ctx, *venda);
  d.CarregarInsercao("1", "", 2, 0);
  const struct {
    double qtde, unit, desconto;
    bool pct;
    const char* texto;
    const char* msg;
  } casos[] = {
      {2, 10, 0, false, "2", ""},
      {0, 10, 0, false, "0", "Informe uma quantidade válida para o produto!"},
      {2, 10, 0, false, "1234567890123456", "Informe uma quantidade válida para o produto!"},
      {2, 10, 4, false, "2", ""},   // 8,00 net each: the minimum is a unit price
      {2, 10, 4.02, false, "2", "Não é possível salvar com um preço de venda menor que o preço mínimo de venda!"},
      {2, 10, 25, true, "2", "Não é possível salvar com um preço de venda menor que o preço mínimo de venda!"},
      // The line total is not the unit price: 3 × 5,00 = 15,00 still sells below the minimum of 8,00 each,
      // and half a unit at full price does not.
      {3, 5, 0, false, "3", "Não é possível salvar com um preço de venda menor que o preço mínimo de venda!"},
      {0.5, 10, 0, false, "0,5", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    d.Quantidade = c.qtde;
    d.ValorUnitario = c.unit;
    d.Desconto = c.desconto;
    d.DescontoPercentual = c.pct;
    EXPECT_EQ(d.Validar(c.texto).Mensagem, QString::fromUtf8(c.msg));
  }
  // A net total below zero lies below any minimum, a minimum of 0 (none set) included; a net total of
  // exactly 0 is a discount as large as the total.
  const QString minimo = QStringLiteral("Não é possível salvar com um preço de venda menor que o preço mínimo de venda!");
  const QString desconto = QStringLiteral("Não é possível dar um desconto maior que o total da venda do produto!");
  for (const double preco : {8.0, 0.0}) {
    SCOPED_TRACE(preco);
    Exec("update produto set pro_preco_minimo = " + std::to_string(preco));
    const struct {
      double qtde, desconto;
      const char* texto;
      QString msg;
    } limites[] = {
        {1, 12, "1", minimo},        // a discount beyond the gross total
        {-0.5, 0, "-0,5", minimo},   // minus from 0,5
        {-0.5, 1, "-0,5", minimo},
        {1, 10, "1", preco > 0 ? minimo : desconto},  // net exactly 0
    };
    for (const auto& c : limites) {
      SCOPED_TRACE(c.texto);
      d.CarregarInsercao("1", "", 1, 0);
      d.Quantidade = c.qtde;
      d.Desconto = c.desconto;
      EXPECT_EQ(d.Validar(c.texto).Mensagem, c.msg);
    }
  }
}

// Not enough stock: the domain's own toast first, then the dialog's options.
TEST_F(ItemVendaTest, DialogStockRefusalShowsBothNotices) {
  Produto(1, 10);
  Estoque(1, 2);
  TItemVendaDialogo d(*ctx, *venda);
  d.CarregarInsercao("1", "", 3, 0);
  const auto r = d.Validar("3");
  EXPECT_TRUE(r.Mensagem.startsWith(QStringLiteral("O Produto não pode ser liberado para a venda pois não tem estoque!")));
  ASSERT_FALSE(notificador.avisos.empty());
  EXPECT_TRUE(notificador.avisos.front().texto.startsWith(QStringLiteral("Produto sem estoque disponível!")));
  d.Quantidade = 2;
  EXPECT_TRUE(d.Validar("2").Mensagem.isEmpty());
}

TEST_F(ItemVendaTest, DialogSavesInsertAndEditAndAsksForChangedDiscounts) {
  Produto(1, 10);
  TItemVendaDialogo d(*ctx, *venda);
  d.CarregarInsercao("1", "", 3, 0);
  d.Desconto = 10;
  d.DescontoPercentual = true;
  EXPECT_FALSE(d.DescontoPedeSenha());  // no supervisor password
  senha = "9";
  EXPECT_TRUE(d.DescontoPedeSenha());   // any discount of a new line asks
  ASSERT_TRUE(d.Salvar());
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens"), 27);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 27);

  TItemVendaDialogo e(*ctx, *venda);
  e.CarregarEdicao("1", d.VendaItemIdpk, 0, 3);
  EXPECT_TRUE(e.DescontoPercentual);
  EXPECT_DOUBLE_EQ(e.Desconto, 10);
  EXPECT_FALSE(e.DescontoPedeSenha());  // unchanged
  e.Desconto = 20;
  EXPECT_TRUE(e.DescontoPedeSenha());
  e.Quantidade = 1;
  ASSERT_TRUE(e.Salvar());
  EXPECT_EQ(Count("venda_itens"), 1);
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens"), 8);
}

}  // namespace

namespace {

TEST(SenhaSupervisor, WhoAsksAndWhatMatches) {
  QMap<QString, QString> p;
  // The rule reads only the settings; the context's connections are not used.
  kv::db::Connection c("x");
  kv::db::Transaction t(c);
  ContextoVenda ctx(c, c, t);
  ctx.Parametro = [&](const QString& k) { return p.value(k); };
  p["excluir_item_venda"] = "S";
  EXPECT_FALSE(ExigeSenhaSupervisor(ctx, "excluir_item_venda"));  // no password: nobody asks
  p["senha_supervisor"] = "1234";
  EXPECT_TRUE(ExigeSenhaSupervisor(ctx, "excluir_item_venda"));
  EXPECT_TRUE(ExigeSenhaSupervisor(ctx, "trocar_modo_venda"));   // missing switch: its default "S"
  EXPECT_FALSE(ExigeSenhaSupervisor(ctx, "editar_valor_abertura_caixa", "N"));
  p["excluir_item_venda"] = "N";
  EXPECT_FALSE(ExigeSenhaSupervisor(ctx, "excluir_item_venda"));

  EXPECT_TRUE(SenhaSupervisorConfere("1234", "1234", false));
  EXPECT_FALSE(SenhaSupervisorConfere("1234 ", "1234", false));
  EXPECT_FALSE(SenhaSupervisorConfere("", "", false));
  EXPECT_TRUE(SenhaSupervisorConfere("  #857Tqlv!ZonKed946& ", "", true));
  EXPECT_FALSE(SenhaSupervisorConfere("1234", "1234", true));
}

}  // namespace
