// The payment of the current sale on a real local database: the rules by classification code, the
// payment lines with change, what is still due, the sale discount and other values spread over the
// items, the instalment plan, the credit voucher and the checks before finishing.
#include <algorithm>

#include "pagamento_fixture.h"

namespace kv::sale::test {
namespace {

// ---------------------------------------------------------------------------------------------
// The rules by classification code

TEST(RegraFormaPagamento, ClassificationTable) {
  const TContasPagamento contas{"10", "30", "40", "7", false, false};
  TPermissoesPagamento todas;
  TPermissoesPagamento semCartao;
  semCartao.Cartao = false;
  TPermissoesPagamento semPix;
  semPix.Pix = false;
  TPermissoesPagamento semVale;
  semVale.ValeCredito = false;
  using A = TAcaoForma;
  struct Caso {
    int codigo;
    bool integrada;
    const char* contaForma;
    TPermissoesPagamento permissoes;
    QString gaveta, vale;  // abrir_gaveta_pagamento_dinheiro, utilizar_vale_credito
    bool oferecida;
    const char* conta;
    bool troco;
    A acao;
  };
  const Caso casos[] = {
      {1, false, "55", todas, "N", "", true, "55", true, A::Nenhuma},
      {1, false, "", todas, "S", "", true, "10", true, A::AbrirGaveta},
      {2, false, "55", todas, "", "", true, "10", true, A::Nenhuma},
      {3, false, "", todas, "", "", true, "10", false, A::DadosManuais},
      {3, false, "20", todas, "", "", true, "20", false, A::DadosManuais},
      {3, true, "20", todas, "", "", true, "20", false, A::CobrancaIntegrada},
      {4, true, "", semCartao, "", "", false, "", false, A::CobrancaIntegrada},
      {10, false, "", todas, "", "", true, "10", false, A::DadosManuais},
      {10, false, "", semCartao, "", "", false, "10", false, A::DadosManuais},
      {7, false, "", todas, "", "", true, "10", false, A::DadosManuais},
      {7, true, "", semPix, "", "", false, "", false, A::CobrancaIntegrada},
      {17, true, "99", todas, "", "", true, "30", false, A::CobrancaIntegrada},
      {17, true, "", semPix, "", "", false, "30", false, A::CobrancaIntegrada},
      {66, false, "60", todas, "", "", true, "60", false, A::Crediario},
      {66, false, "60", semPix, "", "", false, "60", false, A::Crediario},
      {5, false, "60", todas, "", "", true, "10", false, A::Crediario},
      {15, false, "", todas, "", "", false, "", false, A::Crediario},
      {16, false, "", todas, "", "", true, "10", false, A::Nenhuma},
      {18, false, "61", todas, "", "", true, "10", false, A::Nenhuma},
      {19, false, "", todas, "", "", true, "10", false, A::Nenhuma},
      {99, false, "", todas, "", "", true, "10", false, A::Nenhuma},
      {88, false, "55", todas, "", "", true, "", false, A::ValeCredito},
      {88, false, "", todas, "", "N", false, "", false, A::ValeCredito},
      {88, false, "", semVale, "", "S", false, "", false, A::ValeCredito},
      {6, false, "", todas, "", "", false, "", false, A::Nenhuma},
      {77, true, "", todas, "", "", false, "", false, A::Nenhuma},
      {42, false, "77", todas, "", "", true, "77", false, A::Nenhuma},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << "código " << c.codigo << " integrada " << c.integrada);
    const auto param = [&](const QString& k) {
      if (k == "abrir_gaveta_pagamento_dinheiro") return c.gaveta;
      if (k == "utilizar_vale_credito") return c.vale;
      return QString();
    };
    const TRegraForma r = RegraFormaPagamento(c.codigo, c.integrada, c.contaForma, c.permissoes, contas, param);
    EXPECT_EQ(r.Oferecida, c.oferecida);
    EXPECT_EQ(r.Conta, QString(c.conta));
    EXPECT_EQ(r.AceitaTroco, c.troco);
    EXPECT_EQ(r.AoAdicionar, c.acao);
  }
}

TEST(RegraFormaPagamento, WarningsOfFormsWithoutAccount) {
  const auto semParam = [](const QString& k) { return k == "usa_tef" ? QStringLiteral("N") : QString(); };
  TContasPagamento semConta;
  // A card machine's form: POS active without TEF takes the machine's account.
  TContasPagamento pos{"", "", "40", "7", false, true};
  EXPECT_EQ(RegraFormaPagamento(4, true, "", {}, pos, semParam).Conta, "40");
  const TRegraForma semMaquina = RegraFormaPagamento(4, true, "", {}, semConta, semParam);
  EXPECT_TRUE(semMaquina.Aviso.startsWith("Não é possível gerar cobrança POS/TEF sem maquininha ativada no PDV!"));
  EXPECT_EQ(semMaquina.AoEscolherComAviso, TAcaoAviso::EscolherPos);
  const TRegraForma semTef = RegraFormaPagamento(4, true, "", {}, semConta, {});
  EXPECT_EQ(semTef.Aviso, "Nenhuma maquininha POS ativada!");
  const TRegraForma dinheiro = RegraFormaPagamento(1, false, "", {}, semConta, {});
  EXPECT_EQ(dinheiro.Aviso, "Nenhuma conta caixa vinculada à essa forma de pagamento!");
  EXPECT_EQ(dinheiro.AoEscolherComAviso, TAcaoAviso::EscolherContaCaixa);
  EXPECT_EQ(RegraFormaPagamento(3, false, "", {}, semConta, {}).AoEscolherComAviso, TAcaoAviso::AvisoContaBancaria);
  // Store credit and vouchers need no account.
  EXPECT_TRUE(RegraFormaPagamento(5, false, "", {}, semConta, {}).Aviso.isEmpty());
  EXPECT_TRUE(RegraFormaPagamento(88, false, "", {}, semConta, {}).Aviso.isEmpty());
}

TEST_F(PagamentoTest, TheGridListsOfferedFormsAndPutsAVoucherBalanceFirst) {
  Formas();
  VendaDe({100});
  Exec("update forma_pagamento set fop_status = 2 where fop_idpk = 199");
  std::vector<int> codigos;
  for (const auto& f : pagamento->ListarFormasPagamento()) codigos.push_back(f.Classificacao);
  EXPECT_EQ(codigos, (std::vector<int>{1, 2, 3, 4, 5, 7, 16, 17, 66, 88}));  // no boleto, no inactive form

  Cliente();
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_cliente_idpk, vac_data_insercao, vac_codigo, "
       "vac_status, vac_valor, vac_valor_utilizado) values ('V1', 1, 500, current_timestamp, '1', 1, 80, 30)");
  const auto formas = pagamento->ListarFormasPagamento();
  EXPECT_EQ(formas.front().Classificacao, 88);
  EXPECT_DOUBLE_EQ(formas.front().SaldoVale, 50.00);
}

// ---------------------------------------------------------------------------------------------
// Lines, what is due and change

TEST_F(PagamentoTest, FaltaAndTrocoAcrossSales) {
  Formas();
  struct Linha {
    int codigo;
    double valor;
    bool aceita;
  };
  struct Caso {
    const char* nome;
    double total;
    std::vector<Linha> linhas;
    TSituacaoPagamento situacao;
    double indicador;
  };
  const Caso casos[] = {
      {"pagamento exato", 100, {{1, 100, true}}, TSituacaoPagamento::Pago, 0},
      {"troco em dinheiro", 100, {{1, 150, true}}, TSituacaoPagamento::Troco, 50},
      {"troco em cheque", 100, {{2, 120, true}}, TSituacaoPagamento::Troco, 20},
      {"duas linhas", 100, {{1, 30, true}, {1, 70, true}}, TSituacaoPagamento::Pago, 0},
      {"parcial", 100, {{4, 80, true}}, TSituacaoPagamento::Falta, 20},
      {"débito acima do total", 100, {{4, 150, false}}, TSituacaoPagamento::Falta, 100},
      {"depois de pago", 100, {{1, 100, true}, {1, 5, false}}, TSituacaoPagamento::Pago, 0},
      {"valor zero", 100, {{1, 0, false}}, TSituacaoPagamento::Falta, 100},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    VendaDe({c.total});
    pagamento->CarregarLinhas();
    for (const auto& l : c.linhas) EXPECT_EQ(pagamento->AdicionarLinha(Forma(l.codigo), l.valor).Gravada, l.aceita);
    EXPECT_EQ(pagamento->FaltaTroco().Situacao, c.situacao);
    EXPECT_DOUBLE_EQ(pagamento->FaltaTroco().Valor, c.indicador);
  }
  EXPECT_TRUE(notificador.Disse("Apenas a forma de pagamento \"Dinheiro\" e \"Cheque\" aceita valor maior que o total!"));
  EXPECT_TRUE(notificador.Disse("O valor a pagar ja foi pago"));
  EXPECT_TRUE(notificador.Disse("Favor informar o valor a pagar"));
}

TEST_F(PagamentoTest, ChangeIsStoredOnTheCashLine) {
  Formas();
  VendaDe({100});
  const TResultadoLinha r = pagamento->AdicionarLinha(Forma(1), 150);
  ASSERT_TRUE(r.Gravada);
  EXPECT_DOUBLE_EQ(r.Troco, 50);
  const std::string id = r.Linha.VendaFormaPgtoIdpk.toStdString();
  EXPECT_EQ(Num("select vfp_forma_pagamento_valor_recebido from venda_forma_pagamento where vfp_idpk = " + id), 150);
  EXPECT_EQ(Num("select vfp_forma_pagamento_troco from venda_forma_pagamento where vfp_idpk = " + id), 50);
  EXPECT_EQ(Num("select vfp_forma_pagamento_valor from venda_forma_pagamento where vfp_idpk = " + id), 100);
  EXPECT_EQ(Str("select vfp_financeiro_conta_idpk from venda_forma_pagamento where vfp_idpk = " + id), "10");
  EXPECT_DOUBLE_EQ(venda->ValorTotalPago, 150);
  // Reloaded, the card shows what was received.
  const auto linhas = pagamento->CarregarLinhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_DOUBLE_EQ(linhas[0].Valor, 150);
  EXPECT_DOUBLE_EQ(venda->ValorTotalPago, 150);
}

// A line whose row the database refuses takes nothing into the amount paid and leaves no row behind:
// a plain line is only logged (its card goes again), a voucher line is said to the operator in Portuguese.
TEST_F(PagamentoTest, ALineTheDatabaseRefusesTakesNothing) {
  Formas();
  VendaDe({100});
  const std::string antes = DumpAll();
  Falhar("insert", "venda_forma_pagamento", "1 = 1");
  const TResultadoLinha r = pagamento->AdicionarLinha(Forma(1), 40);
  EXPECT_FALSE(r.Gravada);
  EXPECT_DOUBLE_EQ(venda->ValorTotalPago, 0);
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_TRUE(notificador.avisos.empty());
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("AdicionarFormaPgtoVenda/BD: ")) << notificador.erros[0].toStdString();

  EXPECT_FALSE(pagamento->AdicionarVale(Forma(88), "11", 40).Gravada);
  EXPECT_DOUBLE_EQ(venda->ValorTotalPago, 0);
  EXPECT_EQ(DumpAll(), antes);
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_TRUE(notificador.avisos[0].texto.startsWith("Não foi possível adicionar a forma de pagamento na venda\r\n"));
  EXPECT_EQ(notificador.avisos[0].tipo, "erro");
  EXPECT_FALSE(notificador.avisos[0].texto.contains("falha_injetada")) << notificador.avisos[0].texto.toStdString();
  ASSERT_EQ(notificador.erros.size(), 2u);
  EXPECT_TRUE(notificador.erros[1].startsWith("AdicionarFormaPgtoValeCreditoVenda/BD: ")) << notificador.erros[1].toStdString();
}

TEST_F(PagamentoTest, RemovingAndAddingAgainLeavesNoFloatingResidue) {
  Formas();
  VendaDe({33.33, 33.33, 33.34});
  std::vector<TLinhaPagamento> linhas;
  for (double v : {10.10, 20.20, 0.7}) linhas.push_back(pagamento->AdicionarLinha(Forma(4), v).Linha);
  ASSERT_TRUE(pagamento->ExcluirLinha(linhas[1]));
  EXPECT_TRUE(pagamento->AdicionarLinha(Forma(16), 20.20).Gravada);
  EXPECT_TRUE(pagamento->AdicionarLinha(Forma(99), pagamento->Falta()).Gravada);
  EXPECT_EQ(pagamento->FaltaTroco().Situacao, TSituacaoPagamento::Pago);
  EXPECT_TRUE(pagamento->PrepararFinalizacao());
}

TEST_F(PagamentoTest, ASaleOfTotalZeroCannotBeFinished) {
  Formas();
  VendaDe({0.01});
  Exec("update venda_itens set vei_valor_unitario = 0, vei_valor_total = 0");
  ASSERT_TRUE(pagamento->AtualizarTotais());
  EXPECT_FALSE(pagamento->PrepararFinalizacao());
  EXPECT_TRUE(notificador.Disse("Não é possivel finalizar a venda sem ter todo o valor pago!"));
}

TEST_F(PagamentoTest, DroppingLocalAndServerLines) {
  Formas();
  VendaDe({100});
  TResultadoLinha local = pagamento->AdicionarLinha(Forma(4), 40);
  ASSERT_TRUE(local.Gravada);
  pagamento->ReceberSemIntegracao(local.Linha, 40);
  const std::string id = local.Linha.VendaFormaPgtoIdpk.toStdString();
  Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, vpp_valor) values (-1, " +
       id + ", 40)");
  ASSERT_TRUE(pagamento->ExcluirLinha(local.Linha));
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 0);
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 0);

  Pagamento(7, venda->VendaIdpk, 1, 60, "Dinheiro");
  Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, vpp_valor) values (-2, 7, 60)");
  TLinhaPagamento servidor;
  servidor.VendaFormaPgtoIdpk = "7";
  servidor.Valor = 60;
  ASSERT_TRUE(pagamento->ExcluirLinha(servidor));
  EXPECT_EQ(Str("select situacao from venda_forma_pagamento where vfp_idpk = 7"), "C");
  EXPECT_EQ(Str("select situacao from venda_forma_pagamento_parcela where vpp_idpk = -2"), "C");
}

// A PIX charge the server made for a line is kept by the line, also when the screen is entered again:
// "COBRAR" passes the line's PixIdpk to the charge screen, which asks the server for that charge
// before making another. Removing the line deletes only a movement the device made, never the copy
// of the server's charge.
TEST_F(PagamentoTest, APixChargeTheServerHoldsStaysWithItsLine) {
  Formas(true);
  VendaDe({100});
  const TResultadoLinha r = pagamento->AdicionarLinha(Forma(17), 60);
  ASSERT_TRUE(r.Gravada);
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 40).Gravada);
  const std::string id = r.Linha.VendaFormaPgtoIdpk.toStdString();
  // What the charge screen stores when the server answers: the line's link, no movement until paid.
  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = 5001 where vfp_idpk = " + id);
  const auto linhaPix = [&] {
    for (const auto& l : pagamento->CarregarLinhas())
      if (l.VendaFormaPgtoIdpk == r.Linha.VendaFormaPgtoIdpk) return l;
    ADD_FAILURE() << "linha PIX não carregada";
    return TLinhaPagamento{};
  };
  TLinhaPagamento pix = linhaPix();
  EXPECT_EQ(pix.PixIdpk, "5001");
  EXPECT_FALSE(pix.Recebido);

  // The server's charge brought down unpaid: removing the line leaves it.
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status) "
       "values (5001, 1, 55, 'Pendente')");
  pix = linhaPix();
  ASSERT_EQ(pix.PixIdpk, "5001");
  ASSERT_TRUE(pagamento->ExcluirLinha(pix));
  EXPECT_EQ(Num("select count(*) from venda_forma_pagamento where vfp_idpk = " + id), 0);
  EXPECT_EQ(Str("select fmp_status from financeiro_movimento_pix where fmp_idpk = 5001"), "Pendente");

  // A movement of the device goes with its line.
  TResultadoLinha maquina = pagamento->AdicionarLinha(Forma(7), 60);
  ASSERT_TRUE(maquina.Gravada);
  ASSERT_LT(pagamento->ReceberSemIntegracao(maquina.Linha, 60).toLongLong(), 0);
  ASSERT_TRUE(pagamento->ExcluirLinha(maquina.Linha));
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_pix"), 1);
}

TEST_F(PagamentoTest, StaleLinesGoWithTheirInstalmentsAndMovements) {
  Formas();
  VendaDe({100});
  TResultadoLinha r = pagamento->AdicionarLinha(Forma(3), 90);
  pagamento->ReceberSemIntegracao(r.Linha, 90);
  Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, vpp_valor) values (-1, " +
       r.Linha.VendaFormaPgtoIdpk.toStdString() + ", 90)");
  EXPECT_TRUE(pagamento->CarregarLinhas().empty());
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 0);
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 0);
  EXPECT_DOUBLE_EQ(venda->ValorTotalPago, 0);
}

// A line whose card-machine or TEF charge still waits is the only record of money the customer may
// yet pay: items changed since (the sale's total no longer matches) do not take it away.
TEST_F(PagamentoTest, StaleLinesStayWhileTheirChargeWaits) {
  Formas();
  VendaDe({100});
  Pagamento(1, venda->VendaIdpk, 3, 90.00, "Crédito TEF", "A", "S");
  ASSERT_TRUE(TVenda::ExisteCobrancaPendenteVenda(*ctx, venda->VendaIdpk));
  EXPECT_EQ(pagamento->CarregarLinhas().size(), 1u);
  EXPECT_EQ(Count("venda_forma_pagamento"), 1);
}

TEST_F(PagamentoTest, ALineForASaleDeletedUnderTheScreenWritesNothing) {
  Formas();
  VendaDe({100});
  const TFormaPagamento dinheiro = Forma(1);
  Exec("delete from venda_itens");
  Exec("delete from venda");
  EXPECT_THROW(pagamento->AdicionarLinha(dinheiro, 100), EVendaNaoEncontrada);
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
  EXPECT_DOUBLE_EQ(venda->ValorTotalPago, 0);
}

TEST_F(PagamentoTest, StoreCreditForABlockedCustomerIsRefusedBeforeAnyWrite) {
  Formas();
  VendaDe({100});
  Cliente(2);
  EXPECT_FALSE(pagamento->AdicionarLinha(Forma(5), 100).Gravada);
  EXPECT_TRUE(notificador.Disse("situação cadastral bloqueada"));
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
}

// ---------------------------------------------------------------------------------------------
// Discount, freight, insurance and other expenses

TEST_F(PagamentoTest, APercentDiscountIsSharedOverTheItems) {
  VendaDe({100, 100, 50});
  ASSERT_TRUE(pagamento->ValidarDesconto("10", true).isEmpty());
  ASSERT_TRUE(pagamento->AplicarDesconto("10", true));
  db::Query q(*escrita);
  q.Open("select vei_desconto_valor, vei_valor_total, vei_desconto_tipo from venda_itens order by vei_idpk desc");
  std::vector<double> descontos;
  for (q.First(); !q.Eof(); q.Next()) descontos.push_back(q.Fields(0).AsFloat());
  EXPECT_EQ(descontos, (std::vector<double>{10, 10, 5}));
  EXPECT_DOUBLE_EQ(Venda("ven_desconto_valor"), 25);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 225);
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, 225);
  EXPECT_DOUBLE_EQ(pagamento->DescontoPercentual(), 10);
  EXPECT_TRUE(pagamento->AlterouDesconto);
}

TEST_F(PagamentoTest, TheRoundingRemainderGoesToTheLastItemRead) {
  VendaDe({33.33, 33.33, 33.34});
  ASSERT_TRUE(pagamento->AplicarDesconto("10,00", false));
  EXPECT_DOUBLE_EQ(Num("select sum(vei_desconto_valor) from venda_itens"), 10.00);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_valor_total) from venda_itens"), 90.00);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 90.00);
  // The same discount again leaves the items alone; 0 clears every item discount, also a "%" one.
  Exec("update venda_itens set vei_desconto_tipo = '%' where vei_idpk = (select max(vei_idpk) from venda_itens)");
  ASSERT_TRUE(pagamento->AplicarDesconto("10,00", false));
  EXPECT_EQ(Num("select count(*) from venda_itens where vei_desconto_tipo = '%'"), 1);
  ASSERT_TRUE(pagamento->AplicarDesconto("0", false));
  EXPECT_DOUBLE_EQ(Num("select sum(vei_desconto_valor) from venda_itens"), 0);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 100.00);
}

// A discount whose shares round up on many equal items: 1 % of six items of 1,50 is 0,09, and every
// share of 0,015 rounds to 0,02. The sale takes off what was asked, no item gets a negative discount
// and the items add up to the sale's total.
TEST_F(PagamentoTest, ADiscountWhoseSharesRoundUpTakesOffWhatWasAsked) {
  VendaDe({1.50, 1.50, 1.50, 1.50, 1.50, 1.50});
  ASSERT_TRUE(pagamento->AplicarDesconto("1", true));
  EXPECT_EQ(Num("select count(*) from venda_itens where vei_desconto_valor < 0"), 0);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_desconto_valor) from venda_itens"), 0.09);
  EXPECT_DOUBLE_EQ(Venda("ven_desconto_valor"), 0.09);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 8.91);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_valor_total) from venda_itens"), 8.91);
}

// Freight shared the same way: 0,09 over six equal items gives no item a negative share.
TEST_F(PagamentoTest, FreightWhoseSharesRoundUpGivesNoItemANegativeShare) {
  VendaDe({1.50, 1.50, 1.50, 1.50, 1.50, 1.50});
  ASSERT_TRUE(pagamento->AplicarOutrosValores("0,09", "0,00", "0,00"));
  EXPECT_DOUBLE_EQ(Num("select sum(vei_frete) from venda_itens"), 0.09);
  EXPECT_EQ(Num("select count(*) from venda_itens where vei_frete < 0"), 0);
}

TEST_F(PagamentoTest, DiscountRefusals) {
  VendaDe({200, 50});
  const QString maior = "Não é permitido o valor de desconto maior ou igual ao valor total dos produtos!";
  EXPECT_EQ(pagamento->ValidarDesconto("250,00", false), maior);
  EXPECT_EQ(pagamento->ValidarDesconto("100", true), maior);
  EXPECT_TRUE(pagamento->ValidarDesconto("99,99", true).isEmpty());
  // Read by the one money reader: thousands points in whole groups are a number; a third decimal, a
  // second comma, letters and a minus are not.
  EXPECT_EQ(pagamento->ValidarDesconto("1.000,00", false), maior);
  for (const char* invalido : {"1,2,3", "12,345", "10a", "-5", "1.00,00"})
    EXPECT_EQ(pagamento->ValidarDesconto(invalido, false), "Valor inválido!") << invalido;
}

TEST_F(PagamentoTest, ADiscountOnASaleWithoutProductValueSharesNothing) {
  VendaDe({10});
  Exec("update venda set ven_produtos_valor = 0");
  ASSERT_TRUE(pagamento->AplicarDesconto("5", false));
  EXPECT_DOUBLE_EQ(Num("select sum(vei_desconto_valor) from venda_itens"), 5);  // the last item takes it all
}

TEST_F(PagamentoTest, FreightInsuranceAndOtherExpensesAreSharedAndCleared) {
  VendaDe({100, 100, 50});
  ASSERT_TRUE(pagamento->AplicarOutrosValores("10,00", "3,33", "0,01"));
  EXPECT_DOUBLE_EQ(Num("select sum(vei_frete) from venda_itens"), 10.00);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_seguro) from venda_itens"), 3.33);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_outras_despesas) from venda_itens"), 0.01);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 263.34);
  EXPECT_DOUBLE_EQ(Venda("ven_total_frete"), 10.00);
  EXPECT_TRUE(pagamento->AlterouDesconto);

  int campo = -1;
  EXPECT_FALSE(pagamento->AplicarOutrosValores("10,,5", "0", "0", &campo));
  EXPECT_FALSE(pagamento->AplicarOutrosValores("12,505", "0", "0", &campo));
  EXPECT_EQ(campo, 0);
  EXPECT_TRUE(notificador.Disse("Valor de frete inválido!"));

  ASSERT_TRUE(pagamento->AplicarOutrosValores("0,00", "0,00", "0,00"));
  EXPECT_DOUBLE_EQ(Num("select sum(vei_frete + vei_seguro + vei_outras_despesas) from venda_itens"), 0);
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 250);
}

TEST_F(PagamentoTest, AFailedSpreadChangesNothing) {
  VendaDe({100, 50});
  const std::string antes = DumpAll();
  Falhar("update", "venda_itens", "new.vei_frete > 0");
  EXPECT_FALSE(pagamento->AplicarOutrosValores("9,00", "0", "0"));
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_DOUBLE_EQ(venda->ValorTotalFrete, 0);
}

// ---------------------------------------------------------------------------------------------
// Instalment plan

TEST(Parcelas, ThreeOfOneHundred) {
  const QDate base(2026, 3, 20);
  const auto p = GerarParcelas(100, 3, base);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ((std::vector<double>{p[0].Valor, p[1].Valor, p[2].Valor}), (std::vector<double>{33.33, 33.33, 33.34}));
  EXPECT_EQ(p[0].Vencimento, QDate(2026, 4, 19));
  EXPECT_EQ(p[1].Vencimento, QDate(2026, 5, 19));
  EXPECT_EQ(p[2].Vencimento, QDate(2026, 6, 18));
  EXPECT_EQ(p[2].Dias, 90);
  EXPECT_TRUE(GerarParcelas(100, 0, base).empty());
}

TEST(Parcelas, EditingOneSpreadsTheBalanceOverTheLaterOnes) {
  auto p = GerarParcelas(100, 3, QDate(2026, 3, 20));
  ASSERT_TRUE(RedistribuirParcelas(p, 1, 50, 100));
  EXPECT_EQ((std::vector<double>{p[0].Valor, p[1].Valor, p[2].Valor}), (std::vector<double>{50, 25, 25}));
  p = GerarParcelas(100, 3, QDate(2026, 3, 20));
  EXPECT_FALSE(RedistribuirParcelas(p, 2, 99.99, 100));  // leaves -33,32 for the last one
  EXPECT_DOUBLE_EQ(p[1].Valor, 33.33);
  ASSERT_TRUE(RedistribuirParcelas(p, 3, 40, 100));  // the last one never redistributes
  EXPECT_DOUBLE_EQ(SomaParcelas(p), 106.66);
}

TEST_F(PagamentoTest, AnInstalmentPlanIsSavedWhole) {
  Formas();
  VendaDe({100});
  Cliente();
  TResultadoLinha r = pagamento->AdicionarLinha(Forma(5), 100);
  ASSERT_TRUE(r.Gravada);
  EXPECT_EQ(r.Acao, TAcaoForma::Crediario);
  TCrediario crediario(*ctx, *venda);
  EXPECT_EQ(crediario.ClienteVenda().Nome, "José da Silva");
  const auto parcelas = GerarParcelas(100, 3, relogio.Hoje());
  ASSERT_TRUE(crediario.Salvar(r.Linha.VendaFormaPgtoIdpk, 5, 100, parcelas, "3x"));
  const std::string id = r.Linha.VendaFormaPgtoIdpk.toStdString();
  EXPECT_EQ(Num("select vfp_forma_pagamento_parcelas from venda_forma_pagamento where vfp_idpk = " + id), 3);
  EXPECT_EQ(Str("select vfp_condicao_pagamento from venda_forma_pagamento where vfp_idpk = " + id), "3x");
  db::Query q(*escrita);
  q.Open("select vpp_parcela, vpp_vencimento, vpp_dias, vpp_valor, vpp_venda_forma_pagamento_idpk from "
         "venda_forma_pagamento_parcela order by vpp_parcela");
  const QDate datas[] = {QDate(2026, 4, 19), QDate(2026, 5, 19), QDate(2026, 6, 18)};
  const double valores[] = {33.33, 33.33, 33.34};
  ASSERT_EQ(q.RecordCount(), 3);
  for (int k = 0; k < 3; ++k, q.Next()) {
    EXPECT_EQ(q.Fields(0).AsInteger(), k + 1);
    EXPECT_EQ(q.Fields(1).AsDate(), datas[k]);
    EXPECT_EQ(q.Fields(2).AsInteger(), 30 * (k + 1));
    EXPECT_DOUBLE_EQ(q.Fields(3).AsFloat(), valores[k]);
    EXPECT_EQ(q.Fields(4).AsString(), id);
  }
  EXPECT_TRUE(venda->ExisteCrediario);

  // Dropping the line recomputes the flag from what is left.
  r.Linha.Parcelas = 3;
  ASSERT_TRUE(pagamento->ExcluirLinha(r.Linha));
  EXPECT_FALSE(venda->ExisteCrediario);
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 0);
}

TEST_F(PagamentoTest, RefusedPlansWriteNothing) {
  Formas();
  VendaDe({100});
  TResultadoLinha r = pagamento->AdicionarLinha(Forma(5), 100);
  ASSERT_TRUE(r.Gravada);
  TCrediario crediario(*ctx, *venda);
  const QString id = r.Linha.VendaFormaPgtoIdpk;
  // A customer typed by name only is not a registered customer.
  Exec("update venda set ven_cliente_nome = 'Maria'");
  venda->ClienteInformado = true;
  EXPECT_FALSE(crediario.Salvar(id, 5, 100, GerarParcelas(100, 2, relogio.Hoje()), "2x"));
  EXPECT_TRUE(notificador.Disse("É necessário informar o cliente para gerar o crediário!"));
  Exec("update venda set ven_cliente_nome = null");
  Cliente(2);
  EXPECT_FALSE(crediario.Salvar(id, 5, 100, GerarParcelas(100, 2, relogio.Hoje()), "2x"));
  EXPECT_TRUE(notificador.Disse("situação cadastral bloqueada"));
  Exec("update cliente set cli_situacaocadastro = 0");
  venda->VerificarSituacaoClienteVenda();
  auto desiguais = GerarParcelas(100, 2, relogio.Hoje());
  desiguais[1].Valor = 10;
  EXPECT_FALSE(crediario.Salvar(id, 5, 100, desiguais, "2x"));
  EXPECT_TRUE(notificador.Disse("Total das parcelas não é igual ao valor da total da cobrança\r\n\r\nValor da cobrança: "
                                "R$100,00\r\nTotal das parcelas: R$ 60,00"));
  EXPECT_FALSE(crediario.Salvar(id, 5, 100, {}, "0x"));
  // A boleto plan needs the customer's address.
  EXPECT_FALSE(crediario.Salvar(id, 15, 100, GerarParcelas(100, 2, relogio.Hoje()), "2x"));
  EXPECT_TRUE(notificador.Disse("Obrigatório informar o CEP do cliente.\r\n"));
  EXPECT_TRUE(notificador.Disse("Obrigatório informar a UF do cliente."));
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 0);
  EXPECT_EQ(Num("select vfp_forma_pagamento_parcelas from venda_forma_pagamento"), 0);
  EXPECT_FALSE(venda->ExisteCrediario);
}

TEST_F(PagamentoTest, AFailingInstalmentSaveLeavesNothingBehind) {
  Formas();
  VendaDe({100});
  Cliente();
  TResultadoLinha r = pagamento->AdicionarLinha(Forma(5), 100);
  const std::string antes = DumpAll();
  Falhar("insert", "venda_forma_pagamento_parcela", "new.vpp_parcela = 3");
  TCrediario crediario(*ctx, *venda);
  EXPECT_FALSE(crediario.Salvar(r.Linha.VendaFormaPgtoIdpk, 5, 100, GerarParcelas(100, 3, relogio.Hoje()), "3x"));
  EXPECT_TRUE(notificador.Disse("Não foi possível salvar as parcelas no banco de dados"));
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_FALSE(venda->ExisteCrediario);
}

// ---------------------------------------------------------------------------------------------
// Credit voucher

TEST_F(PagamentoTest, VoucherPickerListsAndLimits) {
  Formas();
  VendaDe({80});
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (501, 1, "
       "'Ana Lima', '11144477735')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (501, 1, 501)");
  Cliente();
  const auto vale = [&](const char* id, const char* cliente, const char* quando, double valor, double usado, int status,
                        const char* obs = "Troca") {
    Exec(std::string("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_cliente_idpk, vac_data_insercao, "
                     "vac_codigo, vac_status, vac_valor, vac_valor_utilizado, vac_observacao) values ('") +
         id + "', 1, " + cliente + ", '" + quando + "', '" + id + "', " + std::to_string(status) + ", " +
         std::to_string(valor) + ", " + std::to_string(usado) + ", '" + obs + "')");
  };
  vale("11", "500", "2026-03-01 10:00:00", 100, 30, 1);
  vale("12", "null", "2026-03-10 10:00:00", 50, 0, 1, "Devolução de José");
  vale("13", "500", "2026-03-05 10:00:00", 40, 40, 2);  // used: not offered
  vale("14", "501", "2026-03-11 10:00:00", 60, 0, 1);   // another customer's
  TValeCreditoSelecao selecao(*ctx, *venda);
  std::vector<QString> ids;
  for (const auto& v : selecao.Listar(0, 20, "")) ids.push_back(v.Idpk);
  EXPECT_EQ(ids, (std::vector<QString>{"11", "12"}));
  ids.clear();
  for (const auto& v : selecao.Listar(0, 20, "jose")) ids.push_back(v.Idpk);
  EXPECT_EQ(ids, (std::vector<QString>{"11", "12"}));  // the customer's name and a description
  EXPECT_EQ(selecao.Listar(1, 20, "").size(), 1u);
  EXPECT_EQ(selecao.Listar(0, 20, "12").size(), 1u);

  // 20,00 of voucher 11 already used by a sale not yet sent.
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, sincronizacao, ven_status, ven_data) values (-90, 1, 1, "
       "'Finalizada', '2026-03-19')");
  Exec("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_valor, vfp_classificacao, "
       "vfp_vale_credito_idpk) values (-90, -90, 20, 88, '11')");
  const auto aberto = selecao.Abrir("11");
  ASSERT_TRUE(aberto.has_value());
  EXPECT_DOUBLE_EQ(aberto->Disponivel, 50);
  EXPECT_DOUBLE_EQ(TValeCreditoSelecao::ValorProposto(aberto->Disponivel, 80), 50);  // smaller than what is due
  EXPECT_DOUBLE_EQ(TValeCreditoSelecao::ValorProposto(aberto->Disponivel, 10), 10);  // larger than what is due
  EXPECT_EQ(TValeCreditoSelecao::ValidarValor(60, 50, 80),
            "Não é possível informar o valor maior que o valor disponível do vale!");
  EXPECT_EQ(TValeCreditoSelecao::ValidarValor(10.01, 50, 10),
            "Não é possível informar o valor maior que o faltante a receber!");
  EXPECT_FALSE(TValeCreditoSelecao::ValidarValor(0, 50, 10).isEmpty());
  EXPECT_FALSE(selecao.Abrir("99").has_value());

  const TResultadoLinha r = pagamento->AdicionarVale(Forma(88), "11", 50);
  ASSERT_TRUE(r.Gravada);
  EXPECT_EQ(Str("select vfp_vale_credito_idpk from venda_forma_pagamento where vfp_idpk = " +
                r.Linha.VendaFormaPgtoIdpk.toStdString()),
            "11");
  EXPECT_TRUE(Str("select vfp_financeiro_conta_idpk from venda_forma_pagamento where vfp_idpk = " +
                  r.Linha.VendaFormaPgtoIdpk.toStdString())
                  .isEmpty());
  EXPECT_TRUE(venda->ExisteValeCredito);
  EXPECT_FALSE(pagamento->AdicionarVale(Forma(88), "12", 0).Gravada);
  EXPECT_FALSE(pagamento->AdicionarVale(Forma(88), "12", -5).Gravada);
  EXPECT_DOUBLE_EQ(pagamento->Falta(), 30);
}

// ---------------------------------------------------------------------------------------------
// Finishing

TEST_F(PagamentoTest, FinishingChecks) {
  Formas(true);
  VendaDe({100});
  TResultadoLinha r = pagamento->AdicionarLinha(Forma(4), 100);
  ASSERT_TRUE(r.Gravada);
  EXPECT_EQ(r.Acao, TAcaoForma::CobrancaIntegrada);
  EXPECT_FALSE(pagamento->PrepararFinalizacao());  // the charge is not paid
  EXPECT_TRUE(notificador.Disse("Não é possivel finalizar a venda sem ter recebido o pagamento!"));
  ASSERT_TRUE(pagamento->ExcluirLinha(r.Linha));
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(16), 100).Gravada);

  // NFC-e rows of the sale: cancelled or reversed (4, 6) and issued (3) ones are kept; any other, also
  // an incorrect (2) or rejected (5) one, was not issued and is deleted.
  const auto nfce = [&](int id, int status) {
    Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id) values (" +
         std::to_string(id) + ", 1, " +
         std::to_string(status) + ", 1, '" + venda->VendaIdpk.toStdString() + "')");
  };
  nfce(-1, 1);
  nfce(-2, 2);
  nfce(-5, 5);
  nfce(-4, 4);
  nfce(-6, 6);
  nfce(-3, 3);
  nfce(-7, 0);
  // The deletions go through the fiscal module's (it also gives their number back).
  std::vector<QString> excluidas;
  const auto excluir = [&](const QString& id) {
    excluidas.push_back(id);
    Exec("delete from nfce where nof_idpk = " + id.toStdString());
  };
  // Without the deletion the rows stay and the sale is not finished.
  pagamento->ExcluirNfce = nullptr;
  EXPECT_FALSE(pagamento->PrepararFinalizacao());
  EXPECT_TRUE(notificador.Disse("Não foi possível finalizar a venda!"));
  EXPECT_EQ(Count("nfce"), 7);
  pagamento->ExcluirNfce = excluir;
  // An incorrect one marked as sent without the authority's answer may be authorised: nothing is
  // deleted and the cashier is sent to the issue, which asks the authority first.
  Exec("update nfce set nof_erro = 'Envio sem resposta da receita (tempo esgotado)' where nof_idpk = -2");
  EXPECT_FALSE(pagamento->PrepararFinalizacao());
  EXPECT_TRUE(notificador.Disse("A NFC-e desta venda foi enviada à SEFAZ sem resposta e pode ter sido autorizada."));
  EXPECT_TRUE(excluidas.empty());
  EXPECT_EQ(Count("nfce"), 7);
  Exec("update nfce set nof_erro = 'Rejeição: Duplicidade de NF-e' where nof_idpk = -2");
  EXPECT_TRUE(pagamento->PrepararFinalizacao());
  std::sort(excluidas.begin(), excluidas.end());
  EXPECT_EQ(excluidas, (std::vector<QString>{QStringLiteral("-1"), QStringLiteral("-2"), QStringLiteral("-5"),
                                             QStringLiteral("-7")}));
  EXPECT_EQ(Count("nfce"), 3);
}

// The finish stores the totals from the items again (also a row that agrees, with the time of the
// change), and then what is missing refuses the finish.
TEST_F(PagamentoTest, FinishingRewritesTheTotals) {
  Formas();
  VendaDe({60, 40});
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 100).Gravada);
  const std::string id = venda->VendaIdpk.toStdString();
  Exec("update venda set ven_ultima_alteracao = '2020-01-01 00:00:00' where ven_idpk = " + id);
  Exec("update venda set sincronizacao = 0 where ven_idpk = " + id);
  ASSERT_TRUE(pagamento->PrepararFinalizacao());
  EXPECT_GT(Num("select extract(year from ven_ultima_alteracao) from venda where ven_idpk = " + id), 2020);
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = " + id), 1);

  Exec("update venda set ven_valor_total = 90, ven_peso_bruto = 7 where ven_idpk = " + id);
  ASSERT_TRUE(pagamento->PrepararFinalizacao());
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 100);
  EXPECT_DOUBLE_EQ(Venda("ven_peso_bruto"), 0);

  Exec("update venda_itens set vei_valor_unitario = 50, vei_valor_total = 50 where vei_venda_idpk = " + id +
       " and vei_valor_unitario = 40");
  EXPECT_FALSE(pagamento->PrepararFinalizacao());
  EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), 110);
  EXPECT_TRUE(notificador.Disse("Não é possivel finalizar a venda sem ter todo o valor pago!"));
}

TEST_F(PagamentoTest, AFailingChargeCheckStopsTheFinish) {
  Formas();
  VendaDe({100});
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 100).Gravada);
  Exec("drop table financeiro_movimento_pix");
  EXPECT_FALSE(pagamento->PrepararFinalizacao());
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_TRUE(notificador.avisos[0].texto.startsWith("Não foi possível verificar as cobranças da venda!\r\n"));
  // The engine's words stay in the log.
  EXPECT_FALSE(notificador.avisos[0].texto.contains("FINANCEIRO_MOVIMENTO_PIX", Qt::CaseInsensitive))
      << notificador.avisos[0].texto.toStdString();
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("btnFinalizarVendaTap: ")) << notificador.erros[0].toStdString();
}

// An unissued NFC-e of the sale that cannot be deleted stops the finish with a word to the cashier,
// in Portuguese; the engine's text goes to the log.
TEST_F(PagamentoTest, AFailingNfceDeletionStopsTheFinishAndSaysSo) {
  Formas();
  VendaDe({100});
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 100).Gravada);
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id) values (-1, 1, 1, 1, '" +
       venda->VendaIdpk.toStdString() + "')");
  Falhar("delete", "nfce", "1 = 1");
  pagamento->ExcluirNfce = [&](const QString& id) { Exec("delete from nfce where nof_idpk = " + id.toStdString()); };
  EXPECT_FALSE(pagamento->PrepararFinalizacao());
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_TRUE(notificador.avisos[0].texto.startsWith("Não foi possível finalizar a venda!\r\n\r\n"));
  EXPECT_EQ(notificador.avisos[0].tipo, "erro");
  EXPECT_FALSE(notificador.avisos[0].texto.contains("falha_injetada", Qt::CaseInsensitive))
      << notificador.avisos[0].texto.toStdString();
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("btnFinalizarVendaTap: ")) << notificador.erros[0].toStdString();
  EXPECT_EQ(Count("nfce"), 1);
}

// Totals that cannot be written stop the finish: nothing after them runs (the card line stays
// unrecorded) and the cashier is told.
TEST_F(PagamentoTest, TotalsThatCannotBeWrittenStopTheFinish) {
  Formas();
  VendaDe({100});
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(3), 100).Gravada);
  Falhar("update", "venda", "1 = 1");
  EXPECT_FALSE(pagamento->PrepararFinalizacao());
  EXPECT_TRUE(notificador.Disse("Não foi possível atualizar os totais da venda"));
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 0);
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("AtualizarTotais1: ")) << notificador.erros[0].toStdString();
}

TEST_F(PagamentoTest, NonIntegratedCardLinesAreRecordedBeforeTheFinish) {
  Formas();
  VendaDe({100});
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(3), 100).Gravada);
  ASSERT_TRUE(pagamento->PrepararFinalizacao());
  EXPECT_EQ(Str("select fmc_status from financeiro_movimento_cartao"), "Recebido");
}

TEST_F(PagamentoTest, FinishingPostsTheCashLinesAndTakesTheStock) {
  parametros["controlar_caixa"] = "S";
  Formas();
  VendaDe({60, 40});
  Estoque(1, 10);
  caixa->AbrirNovoCaixa(relogio.Agora());
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 50).Gravada);
  // Not everything is paid: the domain refuses to finish whatever the screen did.
  EXPECT_FALSE(venda->FinalizarVenda());
  EXPECT_EQ(Str("select ven_status from venda"), "Pendente");
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 0);
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(16), 50).Gravada);
  ASSERT_TRUE(pagamento->PrepararFinalizacao());
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Str("select ven_status from venda"), "Finalizada");
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 2);
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento"), 100);
  EXPECT_DOUBLE_EQ(Num("select pre_estoque_disponivel from produto_estoque where pre_produto_idpk = 1"), 9);
  // Finishing again posts nothing and takes nothing more.
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 2);
  EXPECT_DOUBLE_EQ(Num("select pre_estoque_disponivel from produto_estoque where pre_produto_idpk = 1"), 9);
}

TEST_F(PagamentoTest, FinishingTakesEachStockedProductOnceInItsUnitsAndMakesNoRowOfItsOwn) {
  Formas();
  VendaDe({10, 20, 30, 40, 50});
  Estoque(1, 10);
  Estoque(2, 5);
  // Product 3 keeps stock but has no row yet; 4 has a row but keeps no stock; 5 neither.
  Exec("update produto set pro_controlar_estoque = 1 where pro_idpk = 3");
  Exec("insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, "
       "pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) values (-7, 1, 4, 0, 5, 0, 5)");
  // Product 1 sold in boxes of 6 (2 boxes); product 2 on two lines, one of them cancelled.
  Exec("update venda_itens set vei_quantidade = 2, vei_pacote_barra_multiplicador = 6 where vei_produto_idpk = 1");
  Exec("update venda_itens set vei_quantidade = 1.5 where vei_produto_idpk = 2");
  const QString cancelada = venda->InsereProdutoVenda(3, 0, "2", "");
  ASSERT_FALSE(cancelada.isEmpty());
  Exec("update venda_itens set situacao = 'C' where vei_idpk = " + cancelada.toStdString());
  venda->InsereProdutoVenda(2, 0, "3", "");
  ASSERT_TRUE(pagamento->AtualizarTotais());
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), Venda("ven_valor_total")).Gravada);
  ASSERT_TRUE(pagamento->PrepararFinalizacao());
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Dump("(select pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, pre_estoque_atual, "
                 "pre_estoque_reservado, pre_estoque_disponivel from produto_estoque)"),
            "-7|1|4|0|5|0|5|\n"
            "1|1|1|0|-2|0|-2|\n"
            "2|1|2|0|3.5|0|3.5|\n");
  // The server's row of product 3 comes with the next download (stored by its id): the product is
  // then found once, not beside a local row of its own.
  Exec("insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, "
       "pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) values (3, 1, 3, 0, 7, 0, 7)");
  EXPECT_EQ(Count("produto pro left join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk "
                  "where pro.pro_idpk = 3"),
            1);
}

TEST_F(PagamentoTest, SaleMarkedFinishedByItsNfceIssueIsStillPostedAndTakenFromStock) {
  parametros["controlar_caixa"] = "S";
  Formas();
  VendaDe({100});
  Estoque(1, 10);
  caixa->AbrirNovoCaixa(relogio.Agora());
  ASSERT_TRUE(pagamento->AdicionarLinha(Forma(1), 100).Gravada);
  // The NFC-e issue marks the sale before it sends the document.
  Exec("update venda set ven_status = 'Finalizada', ven_tipo = 'venda', ven_nota_gerada = 'S', sincronizacao = 1");
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);
  EXPECT_DOUBLE_EQ(Num("select pre_estoque_disponivel from produto_estoque where pre_produto_idpk = 1"), 9);
  ASSERT_TRUE(venda->FinalizarVenda());
  EXPECT_EQ(Count("financeiro_conta_lancamento"), 1);
}

}  // namespace
// The sale's totals from its items, to the cent, whether the engine sums them (every item on whole
// cents, no discount in percent) or they are summed item by item: the expected values are worked out
// by hand with the half-to-even rounding of the cent (a half cent goes to the even cent).
TEST_F(PagamentoTest, TheTotalsAreThoseOfTheItemsToTheCent) {
  struct Item {
    double unitario, quantidade, desconto;
    const char* tipo;
    int volumes;
    double liquido, bruto;
  };
  struct Caso {
    const char* nome;
    std::vector<Item> itens;
    double produtos, desconto, total, volumes, liquido, bruto;
  };
  const std::vector<Caso> casos = {
      // 4.11 + 5.00; a discount of half a cent: 0.005 goes to 0.00 and 9.105 to 9.10.
      {"whole cents", {{1.37, 3, 0, "$", 0, 0, 0}, {2.50, 2, 0.005, "$", 0, 0, 0}}, 9.11, 0, 9.10, 0, 0, 0},
      // 3.00 for 1.5 units of two volumes each (3), 2 units of one volume; weights by the quantity.
      {"volumes and weights", {{2, 1.5, 0, "$", 2, 0.5, 0.6}, {1, 2, 0.10, "$", 1, 1, 1.25}}, 5, 0.10, 4.90, 5, 2.75, 3.4},
      // 12.99 × 0.337 = 4.37763 → 4.38, with 1.00.
      {"weighed", {{12.99, 0.337, 0, "$", 0, 0, 0}, {1, 1, 0, "$", 0, 0, 0}}, 5.38, 0, 5.38, 0, 0, 0},
      // 0.25 × 0.5 = 0.125: half a cent, to the even cent 0.12 (not 0.13).
      {"half cent", {{0.25, 0.5, 0, "$", 0, 0, 0}, {3, 1, 0, "$", 0, 0, 0}}, 3.12, 0, 3.12, 0, 0, 0},
      // 10 % of 100.00, with 0.30.
      {"percent", {{100, 1, 10, "%", 0, 0, 0}, {0.10, 3, 0, "$", 0, 0, 0}}, 100.30, 10, 90.30, 0, 0, 0},
  };
  Formas();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const int primeiro = proximoProduto;
    venda->IniciarNovaVenda();
    for (size_t i = 0; i < c.itens.size(); ++i) {
      const int id = proximoProduto++;
      Produto(id, 1);
      venda->InsereProdutoVenda(1, 0, QString::number(id), "");
    }
    for (size_t i = 0; i < c.itens.size(); ++i) {
      const Item& it = c.itens[i];
      std::ostringstream sql;
      sql << "update venda_itens set vei_valor_unitario = " << it.unitario << ", vei_quantidade = " << it.quantidade
          << ", vei_desconto_valor = " << it.desconto << ", vei_desconto_tipo = '" << it.tipo
          << "', vei_volume_qtde = " << it.volumes << ", vei_peso_liquido = " << it.liquido
          << ", vei_peso_bruto = " << it.bruto << " where vei_venda_idpk = " << venda->VendaIdpk.toStdString()
          << " and vei_produto_idpk = " << primeiro + int(i);
      Exec(sql.str());
    }
    ASSERT_TRUE(pagamento->AtualizarTotais());
    EXPECT_DOUBLE_EQ(Venda("ven_produtos_valor"), c.produtos);
    EXPECT_DOUBLE_EQ(Venda("ven_desconto_valor"), c.desconto);
    EXPECT_DOUBLE_EQ(Venda("ven_valor_total"), c.total);
    EXPECT_NEAR(Venda("ven_volume_qtde"), c.volumes, 1e-9);
    EXPECT_NEAR(Venda("ven_peso_liquido"), c.liquido, 1e-4);
    EXPECT_NEAR(Venda("ven_peso_bruto"), c.bruto, 1e-4);
    // The finish's own check reads the same totals: nothing to write again.
    EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, c.total);
  }
}

}  // namespace kv::sale::test
