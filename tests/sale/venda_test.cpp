// The current sale on a real local database: start, items, kits, totals, price tables, payments,
// finishing, cancelling and clean-up.
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <thread>

#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

class VendaTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    caixa = std::make_unique<TCaixa>(*ctx);
    venda = std::make_unique<TVenda>(*ctx, caixa.get());
  }
  void TearDown() override {
    venda.reset();
    caixa.reset();
    SaleDbTest::TearDown();
  }
  double Item(const QString& id, const char* col) {
    return Num(std::string("select ") + col + " from venda_itens where vei_idpk = " + id.toStdString());
  }
  double Venda(const char* col) {
    return Num(std::string("select ") + col + " from venda where ven_idpk = " + venda->VendaIdpk.toStdString());
  }
  QString VendaTxt(const char* col) {
    return Str(std::string("select ") + col + " from venda where ven_idpk = " + venda->VendaIdpk.toStdString());
  }
  std::vector<double> Partes(const QString& kit, const char* col) {
    db::Query q(*escrita);
    q.Open(std::string("select ") + col + " from venda_itens where vei_item_pai_idpk = " + kit.toStdString() +
           " order by vei_composicao_rateio_percentual, vei_idpk desc");
    std::vector<double> v;
    for (q.First(); !q.Eof(); q.Next()) v.push_back(q.Fields(0).AsFloat());
    return v;
  }
  // A kit (id 50, price 10,00) of three parts at 33,33 % each.
  void Kit() {
    Produto(50, 10.00, "pro_tipo = 'K'");
    for (int p : {51, 52, 53}) {
      Produto(p, 4.00);
      Composicao(50, p, p - 50, 1, 33.33);
    }
  }
  std::unique_ptr<TCaixa> caixa;
  std::unique_ptr<TVenda> venda;
};

// ---------------------------------------------------------------------------------------------
// Starting a sale

TEST_F(VendaTest, StartingASaleTakesTheNextFreeNegativeId) {
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaIdpk, "-1");
  EXPECT_EQ(venda->VendaNumero, "-1");
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(venda->IdEmpotente).hasMatch());
  EXPECT_EQ(VendaTxt("ven_tipo"), "pedido");
  EXPECT_EQ(VendaTxt("ven_status"), "Pendente");
  EXPECT_EQ(VendaTxt("ven_idempotente"), venda->IdEmpotente);
  EXPECT_EQ(VendaTxt("ven_vendedor_nome"), "Operadora Ana");
  EXPECT_EQ(Venda("sincronizacao"), 1);
  EXPECT_EQ(Venda("ven_usuario_idpk"), 7);

  // Leftover payment rows of sale -7 keep their id out of use.
  Pagamento(1, "-7", 1, 10, "Dinheiro");
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaIdpk, "-8");
}

// The provisional numbering goes on after the server numbered the earlier sales and after a restart:
// the counter never shows "-1" twice; and a number still in the database is never repeated.
TEST_F(VendaTest, ProvisionalNumbersNeverStartAgain) {
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaNumero, "-1");
  EXPECT_EQ(VendaTxt("ven_numero"), "-1");
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaNumero, "-2");
  // The upload gives both rows the server's ids and numbers; the program restarts.
  Exec("update venda set ven_numero = cast(-ven_idpk as varchar(10)), ven_idpk = 100 - ven_idpk, sincronizacao = 0");
  venda.reset();
  venda = std::make_unique<TVenda>(*ctx, caixa.get());
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaIdpk, "-1");  // the local id may come again
  EXPECT_EQ(venda->VendaNumero, "-3");  // the number does not
  // A provisional number in the database beyond the counter (a copied database) is not given again.
  Exec("update venda set ven_numero = '-40' where ven_idpk = -1");
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaNumero, "-41");
}

TEST_F(VendaTest, AnIdStillReferencedByAnNfceIsFreedFirst) {
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, nof_origem_id, nof_numero) values (9, 1, 1, '-1', 123)");
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaIdpk, "-1");
  EXPECT_EQ(Count("nfce"), 1);
  EXPECT_TRUE(Str("select nof_origem_id from nfce").isEmpty());
  EXPECT_EQ(Num("select nof_numero from nfce"), 123);
}

TEST_F(VendaTest, AnIdAlreadyInUseAbortsTheStart) {
  // A row the read connection cannot see yet: the computed id collides with it.
  escrita->DefaultTransaction().StartTransaction();
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data) values (-1, 1, current_date)");
  venda->IniciarNovaVenda();
  escrita->DefaultTransaction().Rollback();
  EXPECT_TRUE(venda->VendaIdpk.isEmpty());
  EXPECT_TRUE(venda->IdEmpotente.isEmpty());
  EXPECT_TRUE(notificador.Disse("Não foi possível iniciar a venda!\r\n\r\nErro: O ven_idpk -1 calculado para a nova "
                                "venda já está em uso."));
  EXPECT_EQ(Count("venda"), 0);
}

TEST_F(VendaTest, TheUsersDefaultTableIsAppliedAtStart) {
  Tabela(3, 1, 10);
  ctx->Sessao.TabelaPrecoIdpk = "3";
  venda->LimparDadosVenda();
  venda->IniciarNovaVenda();
  EXPECT_EQ(Venda("ven_tabela_preco_idpk"), 3);
  EXPECT_TRUE(venda->TabelaPrecoVendedor);
  EXPECT_FALSE(venda->TabelaPrecoCliente);
}

TEST_F(VendaTest, APartialSaleCopiesTheOrdersCustomer) {
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_cliente_idpk, ven_cliente_nome, ven_cliente_uf, "
       "ven_catalogo_pagar_entrega) values (40, 1, current_date, 5, 'Bia', 'SP', null)");
  venda->IniciarNovaVendaParcial("40");
  ASSERT_EQ(venda->VendaIdpk, "-1");
  EXPECT_TRUE(venda->VendaParcial);
  EXPECT_EQ(venda->OrigemIdpk, "40");
  EXPECT_EQ(VendaTxt("ven_origem_id"), "40");
  EXPECT_EQ(Venda("ven_origem"), 1);
  EXPECT_EQ(VendaTxt("ven_cliente_nome"), "Bia");
  EXPECT_EQ(VendaTxt("ven_cliente_uf"), "SP");
  EXPECT_TRUE(VendaTxt("ven_usuario_idpk").isEmpty());
  EXPECT_TRUE(venda->ClienteIdpk.isEmpty());  // the split screen fills the rest
  venda->IniciarNovaVendaParcial("41");      // no such order
  EXPECT_TRUE(venda->VendaIdpk.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Items

TEST_F(VendaTest, QuantityAndLabelAmounts) {
  Produto(1, 4.00);
  Produto(2, 3.00);
  venda->IniciarNovaVenda();
  const QString um = venda->InsereProdutoVenda(0, 0, "1", "");
  EXPECT_DOUBLE_EQ(Item(um, "vei_quantidade"), 1);
  EXPECT_DOUBLE_EQ(Item(um, "vei_valor_total"), 4.00);
  const QString etiqueta = venda->InsereProdutoVenda(0, 10.00, "1", "");
  EXPECT_DOUBLE_EQ(Item(etiqueta, "vei_quantidade"), 2.5);
  EXPECT_DOUBLE_EQ(Item(etiqueta, "vei_valor_total"), 10.00);
  // A label whose amount does not divide evenly keeps its amount as the line total.
  const QString terco = venda->InsereProdutoVenda(0, 10.00, "2", "");
  EXPECT_DOUBLE_EQ(Item(terco, "vei_quantidade"), 3.333333);
  EXPECT_DOUBLE_EQ(Item(terco, "vei_valor_total"), 10.00);
  EXPECT_EQ(um, "-1");
  EXPECT_EQ(etiqueta, "-2");
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 24.00);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 24.00);
  EXPECT_TRUE(venda->AtualizarTelaVenda);
  venda->AtualizaTotalQuantidadeProdutosVenda();
  EXPECT_DOUBLE_EQ(venda->TotalQuantidadeProdutos, 6.83);
}

TEST_F(VendaTest, APackageOfTwelve) {
  Produto(1, 2.00);
  Pacote(40, 1, 12, 1, 0);
  Estoque(1, 30);
  venda->IniciarNovaVenda();
  const QString id = venda->InsereProdutoVenda(2, 0, "1", "40");
  ASSERT_FALSE(id.isEmpty());
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_unitario"), 24.00);
  EXPECT_DOUBLE_EQ(Item(id, "vei_pacote_barra_multiplicador"), 12);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_custo"), 18.00);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_total"), 48.00);
  EXPECT_EQ(Str("select vei_produto_nome from venda_itens where vei_idpk = " + id.toStdString()), "Produto 1 CX 12");
  // 24 units are taken: 30 - 24 leaves 6, so another package is refused.
  EXPECT_TRUE(venda->InsereProdutoVenda(1, 0, "1", "40").isEmpty());
  EXPECT_TRUE(notificador.Disse("O Produto não pode ser liberado para a venda pois não tem estoque!"));
  EXPECT_EQ(Count("venda_itens"), 1);
}

// A price label's line: from the counter its total is quantity × the line's unit price to 3 decimals
// (after the price table); from elsewhere the label's amount stays the total, table or not.
TEST_F(VendaTest, APriceLabelsTotalFollowsThePathItCameBy) {
  Produto(1, 8.00);
  Tabela(5, 1, 10);  // +10 %
  venda->IniciarNovaVenda();
  struct Caso { bool tabela, tela; double total; };
  const Caso casos[] = {{false, true, 12.0}, {true, true, 13.2}, {false, false, 12.0}, {true, false, 12.0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.tabela) + "/" + std::to_string(c.tela));
    venda->TabelaPrecoIdpk = c.tabela ? "5" : "";
    const TResultadoInsercao r = venda->InserirProduto(1, 12.00, "1", "", c.tela);
    ASSERT_FALSE(r.VendaItemIdpk.isEmpty());
    EXPECT_DOUBLE_EQ(Item(r.VendaItemIdpk, "vei_quantidade"), 1.5);
    EXPECT_DOUBLE_EQ(Item(r.VendaItemIdpk, "vei_valor_total"), c.total);
  }
  // Three decimals are kept: a label of 1,00 at 2,33 buys 0,429185; at the table's 2,56 that is 1,099.
  Produto(2, 2.33);
  venda->TabelaPrecoIdpk = "5";
  const TResultadoInsercao r = venda->InserirProduto(1, 1.00, "2", "", true);
  EXPECT_DOUBLE_EQ(Item(r.VendaItemIdpk, "vei_quantidade"), 0.429185);
  EXPECT_DOUBLE_EQ(Item(r.VendaItemIdpk, "vei_valor_total"), 1.099);
}

TEST_F(VendaTest, RefusalsWriteNothing) {
  Produto(1, 5.00, "pro_preco_minimo = 5.00");
  Produto(2, 5.00, "pro_preco_minimo = 5.01");
  Produto(3, 0);
  Produto(4, 0, "pro_permite_mudar_preco = 1");
  Produto(5, -5, "pro_permite_mudar_preco = 1");  // a negative price as the server sent it
  venda->IniciarNovaVenda();
  EXPECT_FALSE(venda->InsereProdutoVenda(1, 1, "1", "").isEmpty());  // equal to the minimum passes
  struct Caso { const char* produto; TRecusaInsercao recusa; bool aviso; };
  const Caso casos[] = {{"2", TRecusaInsercao::PrecoMinimo, true},
                        {"3", TRecusaInsercao::SemPreco, true},
                        {"4", TRecusaInsercao::SemPreco, true},  // the price may be typed, but not here
                        {"5", TRecusaInsercao::SemPreco, true},  // negative: no price, as zero
                        {"999", TRecusaInsercao::SemPreco, true}};
  for (const auto& c : casos) {
    notificador.avisos.clear();
    const TResultadoInsercao r = venda->InserirProduto(1, 0, c.produto, "");
    EXPECT_EQ(r.Recusa, c.recusa) << c.produto;
    EXPECT_TRUE(r.VendaItemIdpk.isEmpty());
    EXPECT_EQ(!notificador.avisos.empty(), c.aviso) << c.produto;
  }
  // From the counter the price may be typed: no notice, the screen opens the item dialog instead.
  notificador.avisos.clear();
  EXPECT_EQ(venda->InserirProduto(1, 0, "4", "", true).Recusa, TRecusaInsercao::SemPreco);
  EXPECT_TRUE(notificador.avisos.empty());
  // A negative price outside the counter: the no-price notice.
  notificador.avisos.clear();
  venda->InserirProduto(1, 0, "5", "");
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_EQ(notificador.avisos[0].texto, QStringLiteral("Não é possivel inserir produto sem preço de venda!"));
  // A price table whose discount takes the price below zero writes no negative line.
  Tabela(5, 2, 120);
  venda->TabelaPrecoIdpk = "5";
  notificador.avisos.clear();
  EXPECT_EQ(venda->InserirProduto(1, 0, "1", "").Recusa, TRecusaInsercao::SemPreco);
  EXPECT_TRUE(notificador.Disse("Não é possivel inserir produto sem preço de venda!"));
  venda->TabelaPrecoIdpk.clear();
  venda->ExisteCrediario = true;
  EXPECT_EQ(venda->InserirProduto(1, 0, "1", "").Recusa, TRecusaInsercao::PagamentoAntecipado);
  EXPECT_TRUE(notificador.Disse("Não é possivel inserir produto depois de possuir recebimento(s) antecipado(s)!"));
  EXPECT_EQ(Count("venda_itens"), 1);
}

// A negative own price at the counter: the stock is judged first; a package or a table exception that
// prices it above zero sells; still negative, the no-price notice without leave to type a price, and
// with it one refusal in the dialog's words before the dialog (and its supervisor loop) is reached.
TEST_F(VendaTest, ANegativeOwnPriceAtTheCounter) {
  Produto(1, -5, "pro_permite_mudar_preco = 1");
  Produto(2, -5);
  Produto(3, -5);
  Estoque(3, 0);
  Produto(4, -5);
  Pacote(40, 4, 6, 4, 18.00);  // a fixed package price
  Produto(5, -5);
  Tabela(7, 1, 10);
  Excecao(7, 5, 1, 4.50);  // the table's own price for product 5
  venda->IniciarNovaVenda();
  struct Caso { const char* produto; const char* pacote; const char* tabela; TRecusaInsercao recusa; const char* aviso; double unitario; };
  const Caso casos[] = {
      {"1", "", "", TRecusaInsercao::PrecoNegativo, "O valor não pode ser negativo.", 0},
      {"2", "", "", TRecusaInsercao::SemPreco, "Não é possivel inserir produto sem preço de venda!", 0},
      {"3", "", "", TRecusaInsercao::SemEstoque, "O Produto não pode ser liberado para a venda pois não tem estoque!", 0},
      {"4", "40", "", TRecusaInsercao::Nenhuma, nullptr, 18.00},
      {"5", "", "7", TRecusaInsercao::Nenhuma, nullptr, 4.50},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.produto);
    notificador.avisos.clear();
    venda->TabelaPrecoIdpk = c.tabela;
    const TResultadoInsercao r = venda->InserirProduto(1, 0, c.produto, c.pacote, true);
    EXPECT_EQ(r.Recusa, c.recusa);
    if (c.aviso) {
      ASSERT_EQ(notificador.avisos.size(), 1u);
      EXPECT_TRUE(notificador.avisos[0].texto.startsWith(QString::fromUtf8(c.aviso)));
    } else {
      ASSERT_FALSE(r.VendaItemIdpk.isEmpty());
      EXPECT_DOUBLE_EQ(Item(r.VendaItemIdpk, "vei_valor_unitario"), c.unitario);
    }
  }
  EXPECT_EQ(Count("venda_itens"), 2);
}

// A failed write at the counter is logged by the transaction (the sale screen logs it again); the
// domain's own insertion logs it under its name.
TEST_F(VendaTest, AFailedInsertIsLoggedByThePathItCameBy) {
  Produto(1, 5.00);
  venda->IniciarNovaVenda();
  Falhar("insert", "venda_itens", "1 = 1");
  notificador.erros.clear();
  EXPECT_EQ(venda->InserirProduto(1, 0, "1", "", true).Recusa, TRecusaInsercao::FalhaGravacao);
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("ExecInTransaction: ")) << notificador.erros[0].toStdString();
  notificador.erros.clear();
  EXPECT_EQ(venda->InserirProduto(1, 0, "1", "").Recusa, TRecusaInsercao::FalhaGravacao);
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("InsereProdutoVenda: ")) << notificador.erros[0].toStdString();
}

// The one insertion rule of the program: refusals in the order advance payment, price, minimum
// price, stock; the quantity typed is kept to 3 decimals and a label's quantity to 6; the price is
// judged after the package and the table.
TEST_F(VendaTest, InsertionRuleOrderAndRounding) {
  Produto(1, 5.00, "pro_preco_minimo = 6.00");
  Estoque(1, 0);
  Produto(2, 5.00);
  Tabela(3, 1, 10);
  Excecao(3, 2, 6, 5.00);  // the table brings product 2 down to 0,00
  Produto(3, 2.00);
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->InserirProduto(1, 0, "1", "").Recusa, TRecusaInsercao::PrecoMinimo);  // not the stock
  venda->PreencherTabelaPrecoVenda("3", false, false);
  EXPECT_EQ(venda->InserirProduto(1, 0, "2", "").Recusa, TRecusaInsercao::SemPreco);
  venda->PreencherTabelaPrecoVenda("", false, false);
  // The counter keeps 3 decimals of a typed quantity; other callers' quantities are written as given.
  const QString id = venda->InsereProdutoVenda(1.23456, 0, "3", "");
  EXPECT_DOUBLE_EQ(Item(id, "vei_quantidade"), 1.23456);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_total"), 2.47);
  const QString daTela = venda->InserirProduto(1.23456, 0, "3", "", true).VendaItemIdpk;
  EXPECT_DOUBLE_EQ(Item(daTela, "vei_quantidade"), 1.235);
  EXPECT_DOUBLE_EQ(Item(daTela, "vei_valor_total"), 2.47);
  const TResultadoInsercao negativa = venda->InserirProduto(-2, 0, "3", "");
  EXPECT_EQ(negativa.Recusa, TRecusaInsercao::Nenhuma);
  EXPECT_DOUBLE_EQ(Item(negativa.VendaItemIdpk, "vei_quantidade"), 1);
  TVenda semVenda(*ctx);
  EXPECT_EQ(semVenda.InserirProduto(1, 0, "3", "").Recusa, TRecusaInsercao::SemVenda);
}

TEST_F(VendaTest, StockCountsTheWholeSale) {
  Produto(1, 1.00);
  Estoque(1, 1);
  venda->IniciarNovaVenda();
  Exec("update produto_estoque set pre_estoque_disponivel = 3");
  const QString id = venda->InsereProdutoVenda(2, 0, "1", "");
  Exec("update produto_estoque set pre_estoque_disponivel = 1");
  // The line goes from 2 to 3 with 1 unit available: 2 - 2 + 3 = 3 > 1.
  EXPECT_FALSE(venda->VerificaEstoqueDisponivel("1", 3, 2, true));
  EXPECT_TRUE(notificador.Disse("Produto sem estoque disponível!"));
  EXPECT_TRUE(venda->VerificaEstoqueDisponivel("1", 1, 2, false));
  Exec("update produto set pro_permite_estoque_negativo = 1");
  EXPECT_TRUE(venda->VerificaEstoqueDisponivel("1", 300, 0, false));
}

TEST_F(VendaTest, KitPartsAddUpToTheKit) {
  Kit();
  venda->IniciarNovaVenda();
  const QString kit = venda->InsereProdutoVenda(1, 0, "50", "");
  ASSERT_FALSE(kit.isEmpty());
  EXPECT_EQ(Partes(kit, "vei_valor_total"), (std::vector<double>{3.33, 3.33, 3.34}));
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 10.00);  // parts do not count in the total
  EXPECT_TRUE(venda->VerificaKitTemProdutoComposto(kit, false));
  EXPECT_FALSE(venda->VerificaKitTemProdutoComposto(kit, true));
  EXPECT_TRUE(venda->ExisteItensVenda(venda->VendaIdpk));
  EXPECT_FALSE(venda->ExisteItensVenda("-99"));

  // A "$" discount of 1,00 on the kit line, then the parts refreshed: updated, not added.
  venda->AlteraProdutoVenda("10,00", "1,00", "$", "9,00", "1", kit, "");
  ctx->ExecInTransaction([&] { venda->InsereAlteraProdutoCompostoVenda(kit, ""); });
  EXPECT_EQ(Count("venda_itens"), 4);
  EXPECT_EQ(Partes(kit, "vei_desconto_valor"), (std::vector<double>{0.33, 0.33, 0.34}));
  EXPECT_EQ(Partes(kit, "vei_valor_total"), (std::vector<double>{3.00, 3.00, 3.00}));

  // A "%" discount gives every part the same percentage.
  venda->AlteraProdutoVenda("10,00", "10", "%", "9,00", "1", kit, "");
  ctx->ExecInTransaction([&] { venda->InsereAlteraProdutoCompostoVenda(kit, ""); });
  EXPECT_EQ(Partes(kit, "vei_desconto_valor"), (std::vector<double>{10, 10, 10}));
  EXPECT_EQ(Partes(kit, "vei_valor_total"), (std::vector<double>{3.00, 3.00, 3.01}));
}

TEST_F(VendaTest, FreightIsSpreadToTheCentAndClearedWithTheSale) {
  Produto(1, 5.00);
  venda->IniciarNovaVenda();
  std::vector<QString> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(venda->InsereProdutoVenda(1, 0, "1", ""));
  venda->ValorTotalFrete = 10.00;
  venda->AtualizaProdutosFreteSeguroOutrasDespesas();
  EXPECT_DOUBLE_EQ(Item(ids[0], "vei_frete"), 3.33);
  EXPECT_DOUBLE_EQ(Item(ids[1], "vei_frete"), 3.33);
  EXPECT_DOUBLE_EQ(Item(ids[2], "vei_frete"), 3.34);
  venda->AtualizaTotalVenda();
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 25.00);
  venda->ValorTotalFrete = 0;
  venda->AtualizaProdutosFreteSeguroOutrasDespesas();
  EXPECT_DOUBLE_EQ(Num("select sum(vei_frete) from venda_itens"), 0);
}

TEST_F(VendaTest, TotalsOfAnotherSaleUseItsOwnChargesAndLeaveTheCurrentSaleAlone) {
  Produto(1, 5.00);
  venda->IniciarNovaVenda();
  venda->InsereProdutoVenda(2, 0, "1", "");
  const QString outra = venda->VendaIdpk;
  Exec("update venda set ven_total_frete = 1.50 where ven_idpk = " + outra.toStdString());
  venda->IniciarNovaVenda();
  venda->ValorTotalFrete = 7.00;
  venda->InsereProdutoVenda(1, 0, "1", "");
  ASSERT_DOUBLE_EQ(venda->ValorTotalVenda, 12.00);  // 5,00 + the current sale's freight
  venda->AtualizaTotalVenda(outra);
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda where ven_idpk = " + outra.toStdString()), 11.50);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 12.00);
  // A sale without active lines totals 0 whatever its charges.
  Exec("update venda_itens set situacao = 'C' where vei_venda_idpk = " + outra.toStdString());
  venda->AtualizaTotalVenda(outra);
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda where ven_idpk = " + outra.toStdString()), 0);
}

TEST_F(VendaTest, AlteringALineFromTheEditorTexts) {
  Produto(1, 5.00);
  venda->IniciarNovaVenda();
  const QString id = venda->InsereProdutoVenda(1, 0, "1", "");
  venda->AlteraProdutoVenda("5,00", "0", "$", "5,00", "abc", id, "sem cebola");
  EXPECT_DOUBLE_EQ(Item(id, "vei_quantidade"), 1);
  EXPECT_EQ(Str("select vei_detalhes from venda_itens"), "sem cebola");
  venda->AlteraProdutoVenda("1.234,50", "0", "$", "2.469,00", "2", id, "");
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_total"), 2469.00);
  // A magnitude past the line's bounds, either sign: the field and the text typed, as an error; the line stays.
  struct Caso {
    const char *unitario, *desconto, *total, *qtde, *texto;
  };
  const Caso casos[] = {
      {"5,00", "0", "5,00", "1000000000", "Quantidade invalido para atualizar item da venda: 1000000000"},
      {"5,00", "0", "5,00", "-1000000000", "Quantidade invalido para atualizar item da venda: -1000000000"},
      {"1000000000,00", "0", "5,00", "1", "Valor unitario invalido para atualizar item da venda: 1000000000,00"},
      {"5,00", "0", "100000000000,00", "1", "Valor total invalido para atualizar item da venda: 100000000000,00"},
      {"5,00", "100000000000", "5,00", "1", "Valor desconto invalido para atualizar item da venda: 100000000000"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    notificador.avisos.clear();
    EXPECT_FALSE(venda->AlteraProdutoVenda(c.unitario, c.desconto, "$", c.total, c.qtde, id, ""));
    ASSERT_EQ(notificador.avisos.size(), 1u);
    EXPECT_EQ(notificador.avisos[0].texto,
              QStringLiteral("Não foi possível atualizar os valor do produto da venda!\r\n") + c.texto);
    EXPECT_EQ(notificador.avisos[0].tipo, "erro");
    EXPECT_EQ(notificador.avisos[0].segundos, 3);
    EXPECT_DOUBLE_EQ(Item(id, "vei_quantidade"), 2);
    EXPECT_DOUBLE_EQ(Item(id, "vei_valor_total"), 2469.00);
  }
  // Right at the bounds the line is written.
  EXPECT_TRUE(venda->AlteraProdutoVenda("999999999,999999", "99999999999,9999", "$", "99999999999,99",
                                        "999999999,999999", id, ""));
  EXPECT_DOUBLE_EQ(Item(id, "vei_quantidade"), 999999999.999999);
  venda->AlteraProdutoVenda("5,00", "0", "$", "5,00", "1", "x1", "");
  EXPECT_TRUE(notificador.Disse("Item da venda invalido para atualizar: x1"));
}

// ---------------------------------------------------------------------------------------------
// Price tables

TEST_F(VendaTest, PriceTableRulesAndClearing) {
  Produto(1, 20.00);
  Produto(2, 20.00);
  Produto(3, 20.00);
  Tabela(3, 1, 10);
  Excecao(3, 2, 5, 3.00);
  Excecao(3, 3, 2, 0);
  venda->IniciarNovaVenda();
  const QString a = venda->InsereProdutoVenda(1, 0, "1", "");
  const QString b = venda->InsereProdutoVenda(1, 0, "2", "");
  const QString c = venda->InsereProdutoVenda(1, 0, "3", "");
  venda->AlteraProdutoVenda("20,00", "10", "%", "18,00", "1", c, "");
  venda->PreencherTabelaPrecoVenda("3", false, false);
  EXPECT_EQ(Venda("ven_tabela_preco_idpk"), 3);
  EXPECT_DOUBLE_EQ(Item(a, "vei_valor_unitario"), 22.00);
  EXPECT_DOUBLE_EQ(Item(a, "valor_unitario_tabela_preco"), 22.00);
  EXPECT_DOUBLE_EQ(Item(b, "vei_valor_unitario"), 23.00);  // exception 5: the table's 10 % does not apply
  EXPECT_DOUBLE_EQ(Item(c, "vei_valor_unitario"), 20.00);  // exception 2: outside the table
  EXPECT_DOUBLE_EQ(Item(c, "valor_unitario_tabela_preco"), 0);
  EXPECT_DOUBLE_EQ(Item(c, "vei_valor_total"), 18.00);     // the 10 % discount is kept
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 63.00);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 63.00);
  // Rung up at the counter the same exception keeps the price and gives it as the table price too;
  // the domain's insertion follows the table's rule (0).
  const QString tela = venda->InserirProduto(1, 0, "3", "", true).VendaItemIdpk;
  EXPECT_DOUBLE_EQ(Item(tela, "vei_valor_unitario"), 20.00);
  EXPECT_DOUBLE_EQ(Item(tela, "valor_unitario_tabela_preco"), 20.00);
  const QString dominio = venda->InsereProdutoVenda(1, 0, "3", "");
  EXPECT_DOUBLE_EQ(Item(dominio, "valor_unitario_tabela_preco"), 0);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 103.00);
  Exec("delete from venda_itens where vei_idpk in (" + tela.toStdString() + ", " + dominio.toStdString() + ")");
  venda->AtualizaTotalVenda();

  venda->PreencherTabelaPrecoVenda("", false, false);
  EXPECT_EQ(VendaTxt("ven_tabela_preco_idpk"), "");
  EXPECT_DOUBLE_EQ(Item(a, "vei_valor_unitario"), 20.00);
  EXPECT_DOUBLE_EQ(Item(a, "valor_unitario_tabela_preco"), 0);
  EXPECT_DOUBLE_EQ(Item(b, "vei_valor_unitario"), 20.00);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 58.00);
}

TEST_F(VendaTest, ALineInsertedUnderATableTotalsAtTheTablePrice) {
  Produto(1, 3.00);
  Tabela(4, 2, 2.5);
  venda->IniciarNovaVenda();
  venda->PreencherTabelaPrecoVenda("4", false, false);
  // A label of 10,00 buys 3,333333 units at 3,00; the table sells them at 2,92 (2,925 rounded), and
  // the label's amount stays the line's total.
  const QString id = venda->InsereProdutoVenda(0, 10.00, "1", "");
  EXPECT_DOUBLE_EQ(Item(id, "vei_quantidade"), 3.333333);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_unitario"), 2.92);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_total"), 10.00);
}

// A line's total is its quantity times its unit price as stored, to the cent.
TEST_F(VendaTest, ALineTotalIsItsQuantityTimesItsStoredUnitPrice) {
  Produto(1, 1.99);
  Tabela(4, 1, 2.5);
  venda->IniciarNovaVenda();
  venda->PreencherTabelaPrecoVenda("4", false, false);
  const QString id = venda->InsereProdutoVenda(100, 0, "1", "");
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_unitario"), 2.04);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_total"), 204.00);
}

// A line and the sale's total, and a table and the lines' prices, are written together or not at all.
TEST_F(VendaTest, ALineOrATableWhoseTotalsCannotBeWrittenIsNotMade) {
  Produto(1, 10.00);
  Tabela(4, 1, 10);
  venda->IniciarNovaVenda();
  const QString antes = venda->InsereProdutoVenda(1, 0, "1", "");
  Falhar("update", "venda", "new.ven_valor_total <> old.ven_valor_total");
  EXPECT_TRUE(venda->InsereProdutoVenda(1, 0, "1", "").isEmpty());
  EXPECT_EQ(Count("venda_itens"), 1);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 10.00);
  Exec("drop trigger falha_1");

  Falhar("update", "venda_itens", "1 = 1");
  venda->PreencherTabelaPrecoVenda("4", false, false);
  EXPECT_EQ(VendaTxt("ven_tabela_preco_idpk"), "");
  EXPECT_TRUE(venda->TabelaPrecoIdpk.isEmpty());
  EXPECT_DOUBLE_EQ(Item(antes, "vei_valor_unitario"), 10.00);
}

// Re-pricing a kit spreads its new price over its parts again, so the parts still add up to the kit
// (priced by their own products they did not, and the NFC-e's parts differed from the sale); a line
// whose product left the catalogue keeps its price instead of going to 0.
TEST_F(VendaTest, RepricingKeepsAKitsPartsAddingUpAndALineWithoutProductAsItWas) {
  Produto(1, 10.00);
  Produto(2, 4.00);
  Produto(3, 20.00, "pro_tipo = 'K'");
  Produto(4, 5.00);
  Composicao(3, 1, 1, 1, 70);
  Composicao(3, 2, 2, 2, 30);
  Tabela(4, 1, 10);
  venda->IniciarNovaVenda();
  const QString kit = venda->InsereProdutoVenda(1, 0, "3", "");
  const QString solta = venda->InsereProdutoVenda(1, 0, "4", "");
  Exec("delete from produto where pro_idpk = 4");
  venda->PreencherTabelaPrecoVenda("4", false, false);
  EXPECT_DOUBLE_EQ(Item(kit, "vei_valor_total"), 22.00);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_valor_total) from venda_itens where vei_item_pai_idpk = " + kit.toStdString()), 22.00);
  EXPECT_DOUBLE_EQ(Item(solta, "vei_valor_unitario"), 5.00);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 27.00);
}

// A cancelled kit is re-priced but its parts stay cancelled: spread again they came back active, were
// taken from stock at the finish and went up as sold.
TEST_F(VendaTest, RepricingLeavesACancelledKitsPartsCancelled) {
  Kit();
  for (int p : {51, 52, 53}) Estoque(p, 10);
  Produto(1, 5.00);
  Tabela(4, 1, 10);
  venda->IniciarNovaVenda();
  const QString kit = venda->InsereProdutoVenda(1, 0, "50", "");
  venda->InsereProdutoVenda(1, 0, "1", "");
  Exec("update venda_itens set situacao = 'C' where vei_idpk = " + kit.toStdString() +
       " or vei_item_pai_idpk = " + kit.toStdString());
  venda->PreencherTabelaPrecoVenda("4", false, false);
  EXPECT_DOUBLE_EQ(Item(kit, "vei_valor_unitario"), 11.00);
  EXPECT_EQ(Count("venda_itens where situacao = 'C'"), 4);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 5.50);
  Pagamento(1, venda->VendaIdpk, 1, 5.50, "Dinheiro");
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_DOUBLE_EQ(Num("select sum(pre_estoque_disponivel) from produto_estoque"), 30);
}

// Re-pricing writes the unit and table prices as the rule gives them, unrounded; the total is cents.
TEST_F(VendaTest, RepricingWritesThePricesUnrounded) {
  Produto(1, 3.00);
  Tabela(4, 1, 2.5);
  venda->IniciarNovaVenda();
  const QString id = venda->InsereProdutoVenda(2, 0, "1", "");
  venda->PreencherTabelaPrecoVenda("4", false, false);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_unitario"), 3.075);
  EXPECT_DOUBLE_EQ(Item(id, "valor_unitario_tabela_preco"), 3.075);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_total"), 6.15);
}

TEST_F(VendaTest, ALineWithAnActiveAddOnKeepsItsPrice) {
  Produto(1, 20.00);
  Tabela(3, 1, 10);
  venda->IniciarNovaVenda();
  const QString id = venda->InsereProdutoVenda(1, 0, "1", "");
  Exec("insert into item_adicional (metodo_sincronizacao, situacao, ita_idpk, ita_empresa_idpk, ita_data_insercao, "
       "ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, "
       "ita_valor_unitario, ita_quantidade, ita_valor_total) values (0, 'A', 'A1', 1, current_timestamp, 'G', 'I', -1, " +
       id.toStdString() + ", 2, 1, 2)");
  venda->PreencherTabelaPrecoVenda("3", false, false);
  EXPECT_DOUBLE_EQ(Item(id, "vei_valor_unitario"), 20.00);
}

TEST_F(VendaTest, RemovingTheCustomerFallsBackToTheUsersTable) {
  Produto(1, 20.00);
  Tabela(3, 1, 10);
  Tabela(4, 1, 50);
  venda->IniciarNovaVenda();
  venda->InsereProdutoVenda(1, 0, "1", "");
  Exec("update venda set ven_cliente_idpk = 5, ven_cliente_nome = 'Bia', ven_cliente_consumidorfinal = 1");
  venda->ClienteIdpk = "5";
  venda->ClienteInformado = true;
  venda->PreencherTabelaPrecoVenda("4", false, true);
  ASSERT_DOUBLE_EQ(venda->ValorTotalVenda, 30.00);

  ctx->Sessao.TabelaPrecoIdpk = "3";
  venda->RemoverClienteVenda();
  EXPECT_FALSE(venda->ClienteInformado);
  EXPECT_TRUE(Str("select ven_cliente_nome from venda").isEmpty());
  EXPECT_EQ(Num("select ven_cliente_consumidorfinal from venda"), 1);
  EXPECT_EQ(venda->TabelaPrecoIdpk, "3");
  EXPECT_TRUE(venda->TabelaPrecoVendedor);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 22.00);
}

TEST_F(VendaTest, CustomerStatus) {
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_situacaocadastro) values (5, 1, 1, 2)");
  venda->IniciarNovaVenda();
  venda->VerificarSituacaoClienteVenda();
  EXPECT_EQ(venda->ClienteSituacao, TSituacaoCliente::scAprovado);
  venda->ClienteIdpk = "99";
  venda->VerificarSituacaoClienteVenda();
  EXPECT_EQ(venda->ClienteSituacao, TSituacaoCliente::scAprovado);
  EXPECT_TRUE(notificador.avisos.empty());
  venda->ClienteIdpk = "5";
  venda->VerificarSituacaoClienteVenda();
  EXPECT_EQ(venda->ClienteSituacao, TSituacaoCliente::scBloqueado);
  EXPECT_TRUE(notificador.Disse("Cliente em situação irregular!"));
}

// ---------------------------------------------------------------------------------------------
// Loading an order

TEST_F(VendaTest, LoadingAnOrder) {
  Tabela(3, 1, 10);
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_tabela_preco_idpk) values (5, 1, 1, 3)");
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk, use_status, padrao, "
       "use_tabela_preco_idpk) values (1, 8, 1, 1, 1, 3)");
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_tipo, ven_status, ven_idempotente, ven_numero, "
       "ven_vendedor_idpk, ven_vendedor_nome, ven_cliente_idpk, ven_cliente_nome, ven_tabela_preco_idpk, "
       "ven_total_frete, erro_sincronizacao, sincronizacao) values (120, 1, current_date, 'pedido', 'Pendente', "
       "'ABC', '120', 8, 'Caio', 5, '', 3, 2.5, 'erro', 0)");
  venda->CarregaPedidoNaVenda("120");
  EXPECT_EQ(venda->VendaIdpk, "120");
  EXPECT_TRUE(venda->EditandoPedido);
  EXPECT_TRUE(venda->TransformandoPedidoParaVenda);
  EXPECT_TRUE(venda->JaPediuConsumidor);
  EXPECT_EQ(venda->VendedorNome, "Caio");
  EXPECT_TRUE(venda->ClienteInformado);
  EXPECT_TRUE(venda->TabelaPrecoCliente);  // the customer's and the seller's: the customer's wins
  EXPECT_FALSE(venda->TabelaPrecoVendedor);
  EXPECT_DOUBLE_EQ(venda->ValorTotalFrete, 2.50);
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = 120"), 1);
  EXPECT_TRUE(Str("select erro_sincronizacao from venda where ven_idpk = 120").isEmpty());
}

// An order id without a row leaves the object cleared and writes nothing: its items would go under a
// sale that does not exist.
TEST_F(VendaTest, LoadingAMissingOrderLeavesTheSaleClosed) {
  const std::string antes = DumpAll();
  venda->CarregaPedidoNaVenda("987");
  EXPECT_TRUE(venda->VendaIdpk.isEmpty());
  EXPECT_FALSE(venda->EditandoPedido);
  EXPECT_EQ(DumpAll(), antes);
}

TEST_F(VendaTest, StampingASaleMarksItChangedNowAndWaitingToBeSent) {
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_idempotente, sincronizacao, ven_ultima_alteracao) "
       "values (130, 1, current_date, 'K130', 0, '2025-01-01 08:00:00')");
  venda->AtualizaUltimaAlteracaoVenda("130");
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = 130"), 1);
  EXPECT_EQ(Str("select ven_ultima_alteracao from venda where ven_idpk = 130"),
            Str("select cast('2026-03-20 10:15:30' as timestamp) from rdb$database"));
  EXPECT_TRUE(notificador.avisos.empty());
}

// The server's copy of an order the device sent carries 0 where the device had no id (its upload
// writes "none" so): loaded, it has no customer and no price table (the counter showed an empty
// price-table box with its clear button).
TEST_F(VendaTest, AnOrderBackFromTheServerWithZeroIdsHasNoCustomerNorPriceTable) {
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_tipo, ven_status, ven_idempotente, ven_numero, "
       "ven_vendedor_idpk, ven_vendedor_nome, ven_cliente_idpk, ven_cliente_nome, ven_tabela_preco_idpk, sincronizacao) "
       "values (121, 1, current_date, 'pedido', 'Pendente', 'ABD', '121', 8, 'Caio', 0, '', 0, 0)");
  venda->CarregaPedidoNaVenda("121");
  EXPECT_EQ(venda->VendaIdpk, "121");
  EXPECT_FALSE(venda->ClienteInformado);
  EXPECT_TRUE(venda->ClienteIdpk.isEmpty());
  EXPECT_TRUE(venda->TabelaPrecoIdpk.isEmpty());
  EXPECT_EQ(venda->VendedorNome, "Caio");
}

// ---------------------------------------------------------------------------------------------
// Finishing, cancelling and clean-up

TEST_F(VendaTest, FinishingByMode) {
  Produto(1, 40.00);
  struct Caso { TModoFechamento modo; const char* tipo; const char* status; };
  const Caso casos[] = {{TModoFechamento::mfVenda, "venda", "Finalizada"},
                        {TModoFechamento::mfPedido, "pedido", "Pendente"},
                        {TModoFechamento::mfBonificacao, "bonificação", "Finalizada"},
                        {TModoFechamento::mfDevolucao, "venda", "Finalizada"}};
  for (const auto& c : casos) {
    venda->IniciarNovaVenda();
    venda->InsereProdutoVenda(1, 0, "1", "");
    static int pagamento = 0;
    Pagamento(++pagamento, venda->VendaIdpk, 1, 40.00, "Dinheiro");  // a sale is finished paid
    relogio.Definir(QDateTime(QDate(2026, 3, 21), QTime(18, 0)));
    Exec("update venda set sincronizacao = 0");  // as left by an upload whose later mark failed
    venda->ModoFechamento = c.modo;
    ASSERT_TRUE(venda->FinalizarVenda());
    EXPECT_EQ(VendaTxt("ven_tipo"), QString::fromUtf8(c.tipo));
    EXPECT_EQ(VendaTxt("ven_status"), c.status);
    const bool pedido = c.modo == TModoFechamento::mfPedido;
    EXPECT_EQ(VendaTxt("ven_data_pedido").isEmpty(), !pedido);  // a sale rung up directly loses its order date
    // An order keeps the row as the sale left it: no date of its own, not even the change stamp.
    if (pedido) EXPECT_TRUE(VendaTxt("ven_ultima_alteracao").contains("10:15:30")) << VendaTxt("ven_ultima_alteracao").toStdString();
    EXPECT_EQ(VendaTxt("ven_data_venda").isEmpty(), pedido);
    if (!pedido) EXPECT_EQ(VendaTxt("sincronizacao"), "1");  // the finish goes up
    EXPECT_TRUE(VendaTxt("ven_caixa_idpk").isEmpty());
    relogio.Definir(QDateTime(QDate(2026, 3, 20), QTime(10, 15, 30)));
  }
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 0);  // the register is not controlled
}

TEST_F(VendaTest, FinishingAControlledSalePostsItsCashLinesWithIt) {
  parametroControlarCaixa = "S";
  Produto(1, 80.00);
  venda->IniciarNovaVenda();
  venda->InsereProdutoVenda(1, 0, "1", "");
  Pagamento(1, venda->VendaIdpk, 1, 50.00, "Dinheiro");
  Pagamento(2, venda->VendaIdpk, 3, 30.00, "Cartão crédito");
  Pagamento(3, venda->VendaIdpk, 1, 99.00, "Dinheiro", "C");

  // Without an open register the sale cannot be finished.
  EXPECT_FALSE(venda->FinalizarVenda());
  EXPECT_TRUE(notificador.Disse("Não foi possível finalizar a venda!"));
  EXPECT_EQ(VendaTxt("ven_status"), "Pendente");

  caixa->AbrirNovoCaixa(relogio.Agora());
  ASSERT_EQ(caixa->Status, TStatusCaixa::scAberto);
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(VendaTxt("ven_caixa_idpk"), caixa->Idpk);
  db::Query q(*escrita);
  q.Open("select fcl_tipo, fcl_valor, fcl_origem, fcl_origem_id, fcl_lancamento_tipo, fcl_descricao, fcl_caixa_idpk "
         "from financeiro_conta_lancamento order by fcl_tipo");
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("fcl_tipo").AsInteger(), 4);
  EXPECT_DOUBLE_EQ(q.FieldByName("fcl_valor").AsFloat(), 50.00);
  EXPECT_EQ(q.FieldByName("fcl_origem").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("fcl_origem_id").AsString(), venda->VendaIdpk.toStdString());
  EXPECT_EQ(q.FieldByName("fcl_lancamento_tipo").AsString(), "A");
  EXPECT_EQ(q.FieldByName("fcl_descricao").AsString(), "Venda - Dinheiro");
  q.Next();
  EXPECT_EQ(q.FieldByName("fcl_tipo").AsInteger(), 5);
  EXPECT_DOUBLE_EQ(q.FieldByName("fcl_valor").AsFloat(), 30.00);

  // Its cancellation.
  Exec("update venda set ven_cliente_nome = 'Ana Souza'");
  caixa->LancarFinanceiroVenda(venda->VendaIdpk, true);
  q.Open("select fcl_tipo, fcl_valor, fcl_descricao from financeiro_conta_lancamento where fcl_tipo in (6, 7) "
         "order by fcl_tipo");
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("fcl_tipo").AsInteger(), 6);
  EXPECT_DOUBLE_EQ(q.FieldByName("fcl_valor").AsFloat(), -50.00);
  EXPECT_EQ(QString::fromStdString(q.FieldByName("fcl_descricao").AsString()), "Estorno da venda - Dinheiro - Ana Souza");
  q.Next();
  EXPECT_EQ(q.FieldByName("fcl_tipo").AsInteger(), 7);
  EXPECT_DOUBLE_EQ(q.FieldByName("fcl_valor").AsFloat(), -30.00);
}

TEST_F(VendaTest, FinishingTwicePostsTheCashLinesOnce) {
  parametroControlarCaixa = "S";
  Produto(1, 50.00);
  caixa->AbrirNovoCaixa(relogio.Agora());
  venda->IniciarNovaVenda();
  venda->InsereProdutoVenda(1, 0, "1", "");
  Pagamento(1, venda->VendaIdpk, 1, 50.00, "Dinheiro");
  ASSERT_TRUE(venda->FinalizarVenda());
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);
}

TEST_F(VendaTest, FinishingABonusPostsItsValue) {
  parametroControlarCaixa = "S";
  Produto(1, 20.00);
  caixa->AbrirNovoCaixa(relogio.Agora());
  venda->IniciarNovaVenda();
  venda->InsereProdutoVenda(1, 0, "1", "");
  venda->ModoFechamento = TModoFechamento::mfBonificacao;
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Num("select fcl_tipo from financeiro_conta_lancamento"), 8);
  EXPECT_EQ(Num("select fcl_valor from financeiro_conta_lancamento"), 20.00);
  EXPECT_TRUE(Str("select fcl_forma_pagamento_idpk from financeiro_conta_lancamento").isEmpty());
  // The sale posting has no payment line of a bonus to reverse: its cancellation needs the bonus one.
  caixa->LancarFinanceiroVenda(venda->VendaIdpk, true);
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);
  caixa->LancarFinanceiroBonificacao(venda->VendaIdpk, true);
  EXPECT_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_tipo = 9"), -20.00);
}

TEST_F(VendaTest, CancellingASale) {
  Produto(1, 20.00);
  venda->IniciarNovaVenda();
  venda->InsereProdutoVenda(1, 0, "1", "");
  Pagamento(1, venda->VendaIdpk, 3, 20.00, "Cartão");
  venda->InserirCobrancaNaoIntegrada("cartao", "103", "1", "55", 3, 20.00);
  Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, situacao) values (1, 1, 'A')");
  Exec("insert into item_adicional (metodo_sincronizacao, situacao, ita_idpk, ita_empresa_idpk, ita_data_insercao, "
       "ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_venda_idpk, ita_valor_unitario, "
       "ita_quantidade, ita_valor_total) values (0, 'A', 'A1', 1, current_timestamp, 'G', 'I', -1, 2, 1, 2)");

  // Refused while an NFC-e made from it exists (matched by its key).
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, origem_idempotente) values (9, 1, 1, '" +
       venda->IdEmpotente.toStdString() + "')");
  const std::string antes = DumpAll();
  EXPECT_FALSE(venda->CancelarVendaEmAndamento());
  EXPECT_TRUE(notificador.Disse("Não é possível cancelar uma venda com NFC-e gerada pelo PDV!"));
  EXPECT_EQ(DumpAll(), antes);

  Exec("delete from nfce");
  EXPECT_TRUE(venda->CancelarVendaEmAndamento());
  for (const char* t : {"venda", "venda_itens", "item_adicional", "venda_forma_pagamento",
                        "venda_forma_pagamento_parcela", "financeiro_movimento_cartao"})
    EXPECT_EQ(Count(t), 0) << t;
}

TEST_F(VendaTest, CleanUpDeletesOnlyEmptyPendingLocalSales) {
  struct Caso { int id; double total; int sinc; const char* status; bool itemAtivo; bool apagada; };
  const Caso casos[] = {
      {-1, 0, 1, "Pendente", false, true},    // an empty local order waiting to be sent
      {-2, 0, 1, "Pendente", false, false},   // the open sale
      {5, 0, 1, "Pendente", false, false},    // numbered by the server
      {-3, 10, 1, "Pendente", false, false},  // has a value
      {-4, 0, 0, "Pendente", false, false},   // already sent
      {-5, 0, 1, "Finalizada", false, false}, // a finished sale of no value (a bonus of free goods)
      {-6, 0, 1, "Pendente", true, false},    // has an active line of no value
  };
  for (const auto& c : casos) {
    Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_tipo, ven_status, ven_valor_total, "
         "sincronizacao) values (" + std::to_string(c.id) + ", 1, current_date, 'pedido', '" + c.status + "', " +
         std::to_string(c.total) + ", " + std::to_string(c.sinc) + ")");
    if (c.itemAtivo)
      Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_quantidade, vei_pacote_barra_multiplicador, "
           "vei_custo_medio, vei_valor_custo, vei_valor_unitario, vei_valor_total, situacao) values (" +
           std::to_string(c.id * 10) + ", " + std::to_string(c.id) + ", 1, 1, 0, 0, 0, 0, 'A')");
  }
  Exec("insert into item_adicional (metodo_sincronizacao, situacao, ita_idpk, ita_empresa_idpk, ita_data_insercao, "
       "ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_venda_idpk, ita_valor_unitario, "
       "ita_quantidade, ita_valor_total) values (0, 'C', 'A1', 1, current_timestamp, 'G', 'I', -1, 2, 1, 2)");
  Pagamento(1, "-1", 1, 0, "Dinheiro");
  TVenda::ExcluirVendasVazias(*ctx, "-2");
  for (const auto& c : casos)
    EXPECT_EQ(Num("select count(*) from venda where ven_idpk = " + std::to_string(c.id)), c.apagada ? 0 : 1) << c.id;
  EXPECT_EQ(Count("item_adicional"), 0);
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
}

// The clean-up takes a leftover sale's add-ons with it: its line ids come again from MinCode, and an
// add-on left behind would belong to the next sale's line of the same id.
TEST_F(VendaTest, CleanUpTakesTheAddOnsWhoseLineIdsComeAgain) {
  Produto(1, 5.00);
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_tipo, ven_status, ven_valor_total, sincronizacao) "
       "values (-1, 1, current_date, 'pedido', 'Pendente', 0, 1)");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_quantidade, vei_pacote_barra_multiplicador, "
       "vei_custo_medio, vei_valor_custo, vei_valor_unitario, vei_valor_total, situacao) values (-1, -1, 1, 1, 0, 0, "
       "5, 5, 'C')");
  Exec("insert into item_adicional (metodo_sincronizacao, situacao, ita_idpk, ita_empresa_idpk, ita_data_insercao, "
       "ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, "
       "ita_valor_unitario, ita_quantidade, ita_valor_total) values (0, 'A', 'A1', 1, current_timestamp, 'G', 'I', -1, "
       "-1, 2, 1, 2)");
  TVenda::ExcluirVendasVazias(*ctx, "");
  venda->IniciarNovaVenda();
  const QString linha = venda->InsereProdutoVenda(1, 0, "1", "");
  ASSERT_EQ(linha, "-1");  // the cleaned-up sale's line id, given again
  EXPECT_EQ(Num("select count(*) from item_adicional where ita_venda_itens_idpk = -1"), 0);
}

// The total update: the object takes the lines' totals read on the read connection; a write that fails
// leaves the row as it was and says so; a read that fails is said and logged too, never raised.
TEST_F(VendaTest, TotalUpdateThatCannotWriteOrRead) {
  Produto(1, 5.00);
  venda->IniciarNovaVenda();
  const QString id = venda->InsereProdutoVenda(1, 0, "1", "");
  Exec("update venda_itens set vei_quantidade = 3, vei_valor_total = 15 where vei_idpk = " + id.toStdString());
  Falhar("update", "venda", "1 = 1");
  venda->AtualizarTelaVenda = false;
  venda->AtualizaTotalVenda();
  EXPECT_TRUE(notificador.Disse("Não foi possível atualizar o total da venda!"));
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 15.00);  // the object holds the new totals
  EXPECT_DOUBLE_EQ(venda->ValorTotalProdutos, 15.00);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 5.00);  // the row is unchanged
  EXPECT_FALSE(venda->AtualizarTelaVenda);

  notificador.avisos.clear();
  leitura->Disconnect();
  EXPECT_NO_THROW(venda->AtualizaTotalVenda());
  EXPECT_TRUE(notificador.Disse("Não foi possível atualizar o total da venda!"));
  leitura->Connect();
}

TEST_F(VendaTest, LocalCopiesGoOnceTheServersCopyIsStored) {
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_idempotente) values (-3, 1, current_date, 'K1')");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_quantidade, vei_pacote_barra_multiplicador, "
       "vei_custo_medio, vei_valor_custo, vei_valor_unitario, vei_valor_total, situacao) values (-1, -3, 1, 1, 0, 0, "
       "1, 1, 'A')");
  TVenda::ExcluirVendasComIdpkNegativo(*ctx, "K1");
  EXPECT_EQ(Count("venda"), 1);  // no server copy yet
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_idempotente) values (900, 1, current_date, 'K1')");
  TVenda::ExcluirVendasComIdpkNegativo(*ctx, "K1");
  EXPECT_EQ(Str("select list(ven_idpk) from venda"), "900");
  EXPECT_EQ(Count("venda_itens"), 0);
}

TEST_F(VendaTest, TheReceiversCleanUpWaitsForTheMainThreadsWrite) {
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_idempotente) values (-3, 1, current_date, 'K1')");
  // The main thread is in the middle of a write that stores the server's copy.
  escrita->DefaultTransaction().StartTransaction();
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_idempotente) values (900, 1, current_date, 'K1')");
  std::atomic<bool> terminou{false};
  std::thread receptor([&] {
    TVenda::ExcluirVendasComIdpkNegativo(*ctx, "K1");
    terminou = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(terminou.load());  // it waits for the write gate
  escrita->DefaultTransaction().Commit();
  receptor.join();
  EXPECT_EQ(Str("select list(ven_idpk) from venda"), "900");
}

// ---------------------------------------------------------------------------------------------
// Payments and charges

TEST_F(VendaTest, DroppingPaymentsOfLocalAndServerSales) {
  venda->IniciarNovaVenda();
  Pagamento(1, venda->VendaIdpk, 3, 20.00, "Cartão");
  const QString mov = venda->InserirCobrancaNaoIntegrada("cartao", "103", "1", "55", 3, 20.00);
  Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, situacao) values (1, 1, 'A')");
  venda->ExcluirFormasPagamentoVenda();
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 0);
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 0);

  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data) values (300, 1, current_date)");
  Pagamento(2, "300", 1, 10.00, "Dinheiro");
  Pagamento(3, "300", 4, 10.00, "Débito");
  Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, situacao) values (2, 3, 'A')");
  venda->VendaIdpk = "300";
  venda->ExcluirFormasPagamentoVenda();
  EXPECT_EQ(Str("select list(distinct situacao) from venda_forma_pagamento"), "C");
  EXPECT_EQ(Str("select list(distinct situacao) from venda_forma_pagamento_parcela"), "C");
}

TEST_F(VendaTest, NonIntegratedChargesAreRecordedOnce) {
  venda->IniciarNovaVenda();
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao, fco_saldo_atual) values "
       "(55, 1, 'B', 'Banco', 0)");
  Pagamento(1, venda->VendaIdpk, 3, 30.00, "Crédito");
  Pagamento(2, venda->VendaIdpk, 7, 12.50, "Pix");
  Pagamento(3, venda->VendaIdpk, 1, 5.00, "Dinheiro");
  venda->VerificarInserirCobrancasNaoIntegradas();
  venda->VerificarInserirCobrancasNaoIntegradas();
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 1);
  EXPECT_EQ(Count("financeiro_movimento_pix"), 1);
  EXPECT_EQ(Str("select fmc_status from financeiro_movimento_cartao"), "Recebido");
  EXPECT_EQ(Num("select fmc_tipo from financeiro_movimento_cartao"), 2);
  EXPECT_EQ(Str("select fmc_conta_nome from financeiro_movimento_cartao"), "Banco");
  EXPECT_EQ(Str("select fmc_descricao from financeiro_movimento_cartao"), QString::fromUtf8("COBRANÇA CARTÃO - 20260320101530"));
  EXPECT_EQ(Str("select fmp_status from financeiro_movimento_pix"), "Liquidado");
  EXPECT_DOUBLE_EQ(Num("select fmp_valor from financeiro_movimento_pix"), 12.50);
  EXPECT_EQ(Num("select vfp_antecipado_pix_idpk from venda_forma_pagamento where vfp_idpk = 2"), -1);
  EXPECT_EQ(Num("select vfp_antecipado_status from venda_forma_pagamento where vfp_idpk = 2"), 2);
}

TEST_F(VendaTest, PaymentQuestions) {
  venda->IniciarNovaVenda();
  const QString v = venda->VendaIdpk;
  EXPECT_FALSE(TVenda::ExisteCobrancaPendenteVenda(*ctx, v));
  Pagamento(1, v, 3, 30.00, "Crédito", "A", "N");
  EXPECT_FALSE(TVenda::ExisteCobrancaPendenteVenda(*ctx, v));  // outside the integrations: never pending
  Pagamento(2, v, 3, 30.00, "Crédito TEF", "A", "S");
  EXPECT_TRUE(TVenda::ExisteCobrancaPendenteVenda(*ctx, v));   // integrated, no movement yet
  EXPECT_FALSE(TVenda::ExisteCobrancaRecebidaVenda(*ctx, v));
  Exec("insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_status, fmc_tipo, fmc_qtde_parcelas, "
       "fmc_taxa, fmc_transacao_valor_recebido, fmc_transacao_valor_liquido, fmc_antecipacao_taxa) values "
       "(-5, 1, 'Confirmado', 2, 0, 0, 30, 30, 0)");
  Exec("update venda_forma_pagamento set vfp_antecipado_cartao_idpk = -5 where vfp_idpk = 2");
  EXPECT_FALSE(TVenda::ExisteCobrancaPendenteVenda(*ctx, v));
  EXPECT_TRUE(TVenda::ExisteCobrancaRecebidaVenda(*ctx, v));

  Pagamento(3, v, 88, 10.00, "Vale", "C");
  EXPECT_FALSE(TVenda::ExisteValeCreditoVenda(*ctx, v));
  Exec("update venda_forma_pagamento set situacao = 'A' where vfp_idpk = 3");
  EXPECT_TRUE(TVenda::ExisteValeCreditoVenda(*ctx, v));

  EXPECT_FALSE(TVenda::ExisteParcelasVenda(*ctx, v));
  Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, situacao) values (1, 1, 'C')");
  EXPECT_TRUE(TVenda::ExisteParcelasVenda(*ctx, v));  // a cancelled instalment of an active payment

  // Abandoning the order records why it cannot be sent.
  venda->CancelarTransformacaoPedidoEmVenda();
  EXPECT_EQ(VendaTxt("erro_sincronizacao"), "Não é possível sincronizar um pedido com forma de pagamento vale-crédito");
}

}  // namespace
}  // namespace kv::sale::test
