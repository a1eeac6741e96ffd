// A shift at the counter through the cash functions' rules and the cash domain: opening, sales,
// withdrawal, top-up and the ordinary closing with a withdrawal at closing, to the cent; the blind
// closing's comparison and stored document; reopening; the refusals that write nothing.
#include <thread>

#include "caixa_fixture.h"
#include "cash/fechamento_cego.h"
#include "cash/lancamentos_caixa.h"

namespace kv::cash::test {
namespace {

using sale::TFuncaoCaixa;
using sale::TStatusCaixa;
using sale::TTipoLancamentoCaixa;

class TurnoCaixaTest : public CaixaDbTest {
 protected:
  // A sale rung up and finished through the domain, paid in cash.
  void VendaDinheiro(int produto, double valor, int pagamento) {
    Produto(produto, valor);
    venda->IniciarNovaVenda();
    ASSERT_FALSE(venda->InsereProdutoVenda(1, 0, QString::number(produto), "").isEmpty());
    Pagamento(pagamento, venda->VendaIdpk, 1, valor, "Dinheiro");
    ASSERT_TRUE(venda->FinalizarVenda());
  }
  void SetUp() override {
    CaixaDbTest::SetUp();
    venda = std::make_unique<sale::TVenda>(*ctx, caixa.get());
  }
  void TearDown() override {
    venda.reset();
    CaixaDbTest::TearDown();
  }
  std::unique_ptr<sale::TVenda> venda;
};

TEST_F(TurnoCaixaTest, AShiftFromOpeningToClosingAddsUpToTheCent) {
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
  EXPECT_FALSE(permitirSinc);  // no automatic cycle while the overlay is open
  ASSERT_TRUE(f.ConfirmarAbertura(relogio.Agora(), "100,00"));
  f.Liberar();
  EXPECT_TRUE(permitirSinc);
  const QString id = caixa->Idpk;
  ASSERT_FALSE(id.isEmpty());

  VendaDinheiro(1, 35.50, 1);
  VendaDinheiro(2, 12.25, 2);

  f.Preparar(id, TFuncaoCaixa::fcLancamento, {});
  EXPECT_NEAR(CalcularTotaisCaixa(*ctx, id).SaldoEsperado(), 147.75, 1e-9);
  EXPECT_FALSE(f.ConfirmarLancamento(TTipoLancamentoCaixa::tcSangria, "50,00", " banco ").isEmpty());
  EXPECT_FALSE(f.ConfirmarLancamento(TTipoLancamentoCaixa::tcSuprimento, "20,00", "").isEmpty());
  f.Liberar();

  f.Preparar(id, TFuncaoCaixa::fcFechamento, {});
  const TTotaisCaixa t = f.CarregarFechamento().Totais;
  EXPECT_NEAR(t.SaldoInicial, 100.00, 1e-9);
  EXPECT_NEAR(t.Vendas, 47.75, 1e-9);
  EXPECT_NEAR(t.Entradas(), 67.75, 1e-9);
  EXPECT_NEAR(t.Saidas(), 50.00, 1e-9);
  EXPECT_NEAR(t.SaldoEsperado(), 117.75, 1e-9);
  EXPECT_NEAR(f.SaldoAposRetirada("100,00"), 17.75, 1e-9);
  Exec("update caixa set sincronizacao = 0");
  f.ConfirmarFechamento("100,00");
  f.Liberar();
  EXPECT_TRUE(f.AtualizarExibicao);

  EXPECT_EQ(caixa->Status, TStatusCaixa::scFechado);
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 17.75);
  EXPECT_EQ(Num("select sincronizacao from caixa"), 1);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"),
                   -100.00);
  EXPECT_EQ(Str("select fcl_observacao from financeiro_conta_lancamento where fcl_descricao = 'Sangria'"), "banco");
  // After the closing the register's balance is the stored final balance, and the entries list's
  // columns add up to the same figures.
  const TTotaisCaixa depois = CalcularTotaisCaixa(*ctx, id);
  EXPECT_NEAR(depois.SaldoEsperado(), 17.75, 1e-9);
  double entradas = 0, saidas = 0;
  for (const auto& d : BuscarLancamentos(*ctx, id, 0, 100, {})) {
    const TColunasLancamento c = ColunaLancamento(d);
    if (c.Coluna == TColunaLancamento::Entrada) entradas += c.Valor;
    if (c.Coluna == TColunaLancamento::Saida) saidas -= c.Valor;  // shown as stored, negative
  }
  EXPECT_NEAR(entradas, depois.SaldoInicial + depois.Entradas(), 1e-9);
  EXPECT_NEAR(saidas, depois.Saidas(), 1e-9);
  EXPECT_NEAR(entradas - saidas, Num("select cai_saldo_final from caixa"), 1e-9);
}

TEST_F(TurnoCaixaTest, OpeningWhileOneIsOpenAddsNothingToIt) {
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
  ASSERT_TRUE(f.ConfirmarAbertura(relogio.Agora(), "10,00"));
  const std::string antes = DumpAll();
  EXPECT_FALSE(f.ConfirmarAbertura(relogio.Agora(), "99,00"));
  EXPECT_TRUE(notificador.Disse("Ja existe um caixa aberto"));
  EXPECT_EQ(DumpAll(), antes);
}

TEST_F(TurnoCaixaTest, AnOpeningThatFailsHalfWayLeavesNoRegisterAndNoLine) {
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
  const std::string antes = DumpAll();
  caixa->EtapaAbertura = [](const char*) { throw std::runtime_error("disco cheio"); };
  EXPECT_FALSE(f.ConfirmarAbertura(relogio.Agora(), "80,00"));
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_EQ(caixa->Status, TStatusCaixa::scFechado);
  // The operator is told in Portuguese; the cause only goes to the log.
  EXPECT_TRUE(notificador.Disse(
      "Não foi possível abrir o caixa. Nada foi gravado e o caixa continua fechado; tente novamente."));
  EXPECT_FALSE(notificador.Disse("disco cheio"));
  // Tried again, the register and its opening line come together.
  caixa->EtapaAbertura = nullptr;
  ASSERT_TRUE(f.ConfirmarAbertura(relogio.Agora(), "80,00"));
  EXPECT_EQ(Count("caixa"), 1);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Abertura de caixa'"),
                   80.00);
  EXPECT_EQ(Str("select fcl_caixa_idpk from financeiro_conta_lancamento"), caixa->Idpk);
  f.Liberar();
}

TEST_F(TurnoCaixaTest, TwoRacingOpeningsMakeOneRegister) {
  sale::TCaixa outro(*ctx);
  std::atomic<int> abertos{0};
  std::atomic<bool> largar{false};
  const auto abrir = [&](sale::TCaixa& c) {
    while (!largar) std::this_thread::yield();
    if (c.AbrirNovoCaixa(relogio.Agora())) ++abertos;
  };
  std::thread a(abrir, std::ref(*caixa)), b(abrir, std::ref(outro));
  largar = true;
  a.join();
  b.join();
  EXPECT_EQ(abertos, 1);
  EXPECT_EQ(Count("caixa"), 1);
}

TEST_F(TurnoCaixaTest, RefusedValuesWriteNothing) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar(caixa->Idpk, TFuncaoCaixa::fcLancamento, {});
  const std::string antes = DumpAll();
  for (const char* v : {"0,00", "", "abc", "1,2,3", "-5,00", "12,345"}) {
    EXPECT_TRUE(TFuncoesCaixa::RecusaValor(QString::fromUtf8(v)).has_value()) << v;
    EXPECT_TRUE(f.ConfirmarLancamento(TTipoLancamentoCaixa::tcSangria, QString::fromUtf8(v), "x").isEmpty()) << v;
  }
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_EQ(*TFuncoesCaixa::RecusaValor("0,00"), "É necessário informar um valor a ser lançado!");
  for (const char* v : {"0,01", "1.250,00", "7"}) EXPECT_FALSE(TFuncoesCaixa::RecusaValor(v).has_value()) << v;
  struct Caso { const char* texto; bool valido; };
  for (const Caso c : {Caso{"", true}, {"12", true}, {"12,", true}, {"12,5", true}, {"12,50", true}, {"12,501", false},
                       {",5", true}, {"1,2,", false}, {"a", false}, {"1.000", false}, {"-1", false}, {" 1", false},
                       {",", true}, {"999999999,99", true}, {"9999999999", false}, {"99999999999999", false}})
    EXPECT_EQ(TextoMoedaValido(QString::fromUtf8(c.texto)), c.valido) << c.texto;
  EXPECT_DOUBLE_EQ(LerMoeda("1.250,00"), 1250);
}

TEST_F(TurnoCaixaTest, TheAutomaticSynchronisationHoldIsReleasedOnEveryWayOut) {
  {
    TFuncoesCaixa f(*ctx, *caixa, Servicos());
    f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
    f.Preparar({}, TFuncaoCaixa::fcLancamento, {});  // a new mode while open holds once
    EXPECT_FALSE(permitirSinc);
    f.Liberar();
    EXPECT_TRUE(permitirSinc);
    f.Liberar();
    EXPECT_TRUE(permitirSinc);
    f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
    EXPECT_FALSE(permitirSinc);
  }  // the object ends (an exception unwinding through its owner) and releases it
  EXPECT_TRUE(permitirSinc);
}

TEST_F(TurnoCaixaTest, OpeningProposesTheLastClosedBalanceWhenAsked) {
  Caixa("A", 2, 7, "2026-03-18 18:00:00");
  Caixa("B", 2, 8, "2026-03-19 18:30:00");
  Exec("update caixa set cai_saldo_final = 1234.5 where cai_idpk = 'B'");
  Caixa("C", 2, 9, "2026-03-19 19:00:00", 9);  // another operator's
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  EXPECT_EQ(f.PrepararAbertura().SaldoProposto, "0,00");
  EXPECT_TRUE(f.PrepararAbertura().DescricaoSaldoAnterior.isEmpty());
  parametros["buscar_saldo_anterior_caixa"] = "S";
  const auto a = f.PrepararAbertura();
  EXPECT_EQ(a.SaldoProposto, "1.234,50");
  EXPECT_EQ(a.DescricaoSaldoAnterior, "Saldo anterior R$1.234,50 do caixa número 8 fechado em 19/03/2026 18:30");
  EXPECT_FALSE(a.SaldoBloqueado);
  // Registers closed on the device keep negative numbers until the server numbers them, the newest
  // the lowest: the one closed last is proposed, not the highest number.
  Caixa("D", 2, -1, "2026-03-20 12:00:00");
  Caixa("E", 2, -2, "2026-03-20 18:00:00");
  Exec("update caixa set cai_saldo_final = 80 where cai_idpk = 'E'");
  EXPECT_EQ(f.PrepararAbertura().DescricaoSaldoAnterior,
            "Saldo anterior R$80,00 do caixa número -2 fechado em 20/03/2026 18:00");
  // A failed read is logged and the opening proposes 0,00 with no description.
  const QString empresa = ctx->Sessao.EmpresaAbertaIdpk;
  ctx->Sessao.EmpresaAbertaIdpk = QStringLiteral("1x");
  notificador.erros.clear();
  EXPECT_EQ(f.PrepararAbertura().SaldoProposto, "0,00");
  EXPECT_TRUE(f.PrepararAbertura().DescricaoSaldoAnterior.isEmpty());
  ASSERT_FALSE(notificador.erros.empty());
  EXPECT_TRUE(notificador.erros.front().startsWith("PrepararAberturaCaixa:"));
  ctx->Sessao.EmpresaAbertaIdpk = empresa;
  parametros["editar_valor_abertura_caixa"] = "S";
  EXPECT_FALSE(f.PrepararAbertura().SaldoBloqueado);  // no supervisor password: no lock
  parametros["senha_supervisor"] = "123";
  EXPECT_TRUE(f.PrepararAbertura().SaldoBloqueado);
}

// ---------------------------------------------------------------------------------------------
// Blind closing

TEST(FechamentoCegoRegras, ComparisonAndNumberForms) {
  struct Caso { double informado, calculado; TResultadoComparacao r; const char* texto; };
  const Caso casos[] = {{100, 80, TResultadoComparacao::Sobra, "Sobra: 20,00"},
                        {80, 100, TResultadoComparacao::Falta, "Falta: 20,00"},
                        {50, 50, TResultadoComparacao::Correto, "Correto"},
                        {0.1 + 0.2, 0.3, TResultadoComparacao::Correto, "Correto"},
                        {1250, 1000, TResultadoComparacao::Sobra, "Sobra: 250,00"}};
  for (const auto& c : casos) {
    const auto r = CompararCego(c.informado, c.calculado);
    EXPECT_EQ(r.Resultado, c.r) << c.texto;
    EXPECT_EQ(r.Texto, QString::fromUtf8(c.texto));
  }
  EXPECT_EQ(CompararCego(1, 2).Cor, "#FFFF4D4F");
  EXPECT_EQ(CompararCego(2, 1).Cor, "#FF00ACFA");
  for (const auto& [v, t] : std::vector<std::pair<double, std::string>>{
           {100, "100"}, {35.5, "35.5"}, {-20, "-20"}, {0.1 + 0.2, "0.3"}, {1250, "1250"}, {-0.0, "0"}, {12.25, "12.25"}})
    EXPECT_EQ(NumeroJson(v), t);
}

TEST_F(TurnoCaixaTest, BlindClosingClosesOnceAndStoresTheComparison) {
  Forma(101, "Dinheiro", 1);
  Forma(103, "Cartão crédito", 3);
  Forma(106, "Crediário", 6);           // classification 6: no card
  Forma(107, "Cheque antigo", 2, 0);    // inactive
  Forma(108, "Pix outra loja", 17, 1, 2);  // another company
  caixa->AbrirNovoCaixa(relogio.Agora());
  const std::string id = caixa->Idpk.toStdString();
  Linha(id, 3, 100, "Abertura de caixa");
  Linha(id, 4, 80, "Venda - Dinheiro", "1", "101");
  Linha(id, 5, 30, "Venda - Cartão crédito", "1", "103");
  Linha(id, 3, -50, "Sangria");
  Linha(id, 3, 20, "Suprimento");

  TFechamentoCego cego(*ctx, *caixa);
  cego.Carregar(caixa->Idpk);
  EXPECT_DOUBLE_EQ(cego.Calculado().SaldoInicial, 100);
  EXPECT_DOUBLE_EQ(cego.Calculado().Suprimentos, 20);
  EXPECT_DOUBLE_EQ(cego.Calculado().Sangrias, 50);
  EXPECT_DOUBLE_EQ(cego.Calculado().SaldoFinal, 150);
  ASSERT_EQ(cego.Formas().size(), 2u);
  EXPECT_EQ(cego.Formas()[0].Descricao, "Cartão crédito");
  EXPECT_DOUBLE_EQ(cego.Formas()[0].Total, 30);
  EXPECT_DOUBLE_EQ(cego.Formas()[1].Total, 80);

  TDocumentoCego d;
  d.SaldoInicial = {{}, {}, 100, 100};
  d.Sangria = {{}, {}, 40, 50};
  d.Suprimento = {{}, {}, 25, 20};
  d.SaldoAtual = {{}, {}, LerMoeda("1.250,00"), 150};
  d.FormasPagamento = {{"Cartão crédito", "103", 30, 30}, {"Dinheiro", "101", 70, 80}};
  ASSERT_TRUE(cego.Confirmar(d));
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 1250);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"), 0);
  EXPECT_EQ(Str("select cai_fechamento_cego from caixa").toStdString(),
            R"({"saldo_inicial":{"valor_informado":100,"valor_calculado":100,"valor_diferenca":0},)"
            R"("sangria":{"valor_informado":40,"valor_calculado":50,"valor_diferenca":-10},)"
            R"("suprimento":{"valor_informado":25,"valor_calculado":20,"valor_diferenca":5},)"
            R"("saldo_atual":{"valor_informado":1250,"valor_calculado":150,"valor_diferenca":1100},)"
            R"("formas_pagamento":[{"nome":"Cart\u00e3o cr\u00e9dito","idpk_forma_pgto":"103","valor_informado":30,)"
            R"("valor_calculado":30,"valor_diferenca":0},{"nome":"Dinheiro","idpk_forma_pgto":"101",)"
            R"("valor_informado":70,"valor_calculado":80,"valor_diferenca":-10}]})");

  // Editing after the closing: the domain refuses the closing line and the closing with its two
  // warnings; the document is replaced and the register goes up again (an upload made since the
  // closing would otherwise keep the old comparison on the server); it stays closed with its first
  // final balance and gets no second closing line.
  Exec("update caixa set sincronizacao = 0");
  notificador.avisos.clear();
  d.SaldoAtual.Informado = 150;
  d.FormasPagamento.clear();
  ASSERT_TRUE(cego.Confirmar(d));
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 1250);
  EXPECT_EQ(Num("select sincronizacao from caixa"), 1);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"), 1);
  ASSERT_EQ(notificador.avisos.size(), 2u);
  EXPECT_EQ(notificador.avisos[0].texto, "Não existe caixa aberto, não é possível efetuar lançamento!");
  EXPECT_EQ(notificador.avisos[1].texto, "Não existe caixa aberto!");
  EXPECT_TRUE(Str("select cai_fechamento_cego from caixa")
                  .endsWith(R"("saldo_atual":{"valor_informado":150,"valor_calculado":150,"valor_diferenca":0},"formas_pagamento":[]})"));
}

// A document that fails half-way: the operator is told, the register still closes, and what was built
// of the document is what is kept.
TEST_F(TurnoCaixaTest, BlindClosingWhoseDocumentFailsHalfWayClosesAndKeepsWhatWasBuilt) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  TFechamentoCego cego(*ctx, *caixa);
  cego.Carregar(caixa->Idpk);
  cego.EtapaDocumento = [](const char* parte) {
    if (std::string(parte) == "sangria") throw std::runtime_error("sem memoria");
  };
  TDocumentoCego d;
  d.SaldoInicial = {{}, {}, 10, 0};
  d.Sangria = {{}, {}, 0, 0};
  d.SaldoAtual = {{}, {}, 75, 0};
  ASSERT_TRUE(cego.Confirmar(d));
  EXPECT_TRUE(cego.JaFechou());
  EXPECT_TRUE(notificador.Disse("Não foi possível gerar o JSON de fechamento de caixa cego!"));
  EXPECT_FALSE(notificador.Disse("sem memoria"));
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 75);
  EXPECT_EQ(Str("select cai_fechamento_cego from caixa").toStdString(),
            R"({"saldo_inicial":{"valor_informado":10,"valor_calculado":0,"valor_diferenca":10},)"
            R"("sangria":{"valor_informado":0,"valor_calculado":0,"valor_diferenca":0})");
}

// A payment form's computed figure is what the drawer holds of it: with returns refunded in cash and in
// vouchers, a return cancelled, vouchers spent in sales and a sale cancelled, counting the drawer's cash
// and the vouchers taken right shows "Correto" on both cards.
TEST_F(TurnoCaixaTest, BlindClosingCountsEachFormsReturnsAndReversalsAsTheyMovedTheDrawer) {
  parametroControlarCaixa = "S";
  Forma(101, "Dinheiro", 1);
  Forma(188, "Vale-crédito", 88);
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  const auto vendaCom = [&](int produto, int linha, int classificacao, double valor, const char* forma) {
    Produto(produto, valor);
    venda->IniciarNovaVenda();
    EXPECT_FALSE(venda->InsereProdutoVenda(1, 0, QString::number(produto), "").isEmpty());
    Pagamento(linha, venda->VendaIdpk, classificacao, valor, forma);
    EXPECT_TRUE(venda->FinalizarVenda());
    return venda->VendaIdpk;
  };
  const auto devolucao = [&](const std::string& id, int forma, double valor) {
    Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_data_insercao, "
         "dev_valor_total, dev_excluido, dev_forma_pagamento_idpk) values ('" + id + "', 1, 1, '2026-03-20', "
         "'2026-03-20 10:00:00', " + std::to_string(valor) + ", 'N', " +
         std::to_string(forma) + ")");
    EXPECT_TRUE(caixa->PostarFinanceiroDevolucao(QString::fromStdString(id), false));
  };
  vendaCom(1, 1, 1, 50, "Dinheiro");
  vendaCom(2, 2, 88, 40, "Vale-crédito");                             // a voucher spent
  const QString cancelada = vendaCom(3, 3, 88, 27.9, "Vale-crédito");  // spent, then the sale cancelled
  caixa->LancarFinanceiroVenda(cancelada, true);
  devolucao("R1", 188, 27.9);  // a voucher issued
  devolucao("R2", 188, 27.9);  // issued, then the return cancelled
  EXPECT_TRUE(caixa->PostarFinanceiroDevolucao("R2", true));
  devolucao("R3", 101, 10);  // cash handed back
  ASSERT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_forma_pagamento_idpk = 188"), 6);

  TFechamentoCego cego(*ctx, *caixa);
  cego.Carregar(caixa->Idpk);
  ASSERT_EQ(cego.Formas().size(), 2u);
  EXPECT_EQ(cego.Formas()[0].Descricao, "Dinheiro");
  EXPECT_DOUBLE_EQ(cego.Formas()[0].Total, 40);  // 50 in, 10 out
  EXPECT_EQ(cego.Formas()[1].Descricao, "Vale-crédito");
  // The drawer holds the 40,00 of vouchers taken in sales; the vouchers issued went to the customers.
  EXPECT_DOUBLE_EQ(cego.Formas()[1].Total, 40);
  EXPECT_EQ(CompararCego(40, cego.Formas()[1].Total).Texto, "Correto");
  EXPECT_DOUBLE_EQ(cego.Calculado().SaldoFinal, 40);  // the drawer's own figure agrees with the cash card
}

// A closing confirmed for a register closed meanwhile: the domain's two warnings, nothing posted,
// and the overlay goes on to the printouts.
TEST_F(TurnoCaixaTest, ClosingARegisterAlreadyClosedSaysSoAndGoesOn) {
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
  ASSERT_TRUE(f.ConfirmarAbertura(relogio.Agora(), "100,00"));
  const QString id = caixa->Idpk;
  f.Preparar(id, TFuncaoCaixa::fcFechamento, {});
  f.CarregarFechamento();
  Exec("update caixa set cai_status = 2, cai_saldo_final = 10");
  notificador.avisos.clear();
  EXPECT_TRUE(f.ConfirmarFechamento("30,00"));
  EXPECT_TRUE(f.AtualizarExibicao);
  ASSERT_EQ(notificador.avisos.size(), 2u);
  EXPECT_EQ(notificador.avisos[0].texto, "Não existe caixa aberto, não é possível efetuar lançamento!");
  EXPECT_EQ(notificador.avisos[1].texto, "Não existe caixa aberto!");
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 10);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"), 0);
}

// ---------------------------------------------------------------------------------------------
// Reopening and the refusals of closed and reconciled registers

TEST_F(TurnoCaixaTest, ReopeningAndClosingAgainCountsTheEarlierClosing) {
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
  ASSERT_TRUE(f.ConfirmarAbertura(relogio.Agora(), "100,00"));
  const QString id = caixa->Idpk;
  f.Preparar(id, TFuncaoCaixa::fcFechamento, {});
  f.CarregarFechamento();
  f.ConfirmarFechamento("30,00");
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 70);

  caixa->ReabrirCaixa(id);
  EXPECT_EQ(caixa->Idpk, id);
  EXPECT_EQ(Num("select cai_status from caixa"), 1);
  f.Preparar(id, TFuncaoCaixa::fcFechamento, {});
  const TTotaisCaixa t = f.CarregarFechamento().Totais;
  EXPECT_NEAR(t.Fechamentos, -30, 1e-9);  // "Fechamentos anteriores"
  EXPECT_NEAR(t.SaldoEsperado(), 70, 1e-9);
  f.ConfirmarFechamento("0,00");
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 70);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"), 2);
}

// A closed register's entries wait for it to be reopened; a reconciled register's entries are edited
// and reversed (the reversal a line of the open register).
TEST_F(TurnoCaixaTest, EntriesOfClosedRegistersAreNeitherEditedNorReversedAndReconciledOnesAre) {
  Caixa("FECHADO", 2, 42, "2026-03-19 18:00:00");
  Caixa("CONFERIDO", 3, 43, "2026-03-19 19:00:00");
  const int sangriaFechado = Linha("FECHADO", 3, -10, "Sangria");
  const int recebimentoConferido = Linha("CONFERIDO", 10, 50, "Recebimento de conta - Dinheiro - Bia", "5");
  caixa->AbrirNovoCaixa(relogio.Agora());
  const int recebimentoAberto = Linha(caixa->Idpk.toStdString(), 10, 50, "Recebimento de conta - Dinheiro - Ana", "5");

  EXPECT_EQ(*RecusaAlteracaoLancamento(*ctx, QString::number(sangriaFechado), false),
            "Não é possível editar o lançamento efetuado em outro caixa!\r\n\r\nÉ necessário reabrir o caixa número "
            "000042 que o lançamento foi feito.");
  EXPECT_FALSE(RecusaAlteracaoLancamento(*ctx, QString::number(recebimentoConferido), true).has_value());
  EXPECT_FALSE(RecusaAlteracaoLancamento(*ctx, QString::number(recebimentoConferido), false).has_value());
  EXPECT_FALSE(RecusaAlteracaoLancamento(*ctx, QString::number(recebimentoAberto), true).has_value());
  Exec("update caixa set cai_numero = -7 where cai_idpk = 'FECHADO'");  // not numbered by the server yet: as stored
  const auto recusa = RecusaAlteracaoLancamento(*ctx, QString::number(sangriaFechado), true);
  ASSERT_TRUE(recusa.has_value());
  EXPECT_TRUE(recusa->contains("caixa número -7 que")) << recusa->toStdString();

  // The domain refuses a closed register's entry too, whoever calls it, and writes nothing.
  const std::string antes2 = DumpAll();
  EXPECT_TRUE(caixa->EditarLancamento(TTipoLancamentoCaixa::tcSangria, 99, "", QString::number(sangriaFechado)).isEmpty());
  EXPECT_TRUE(notificador.Disse("Não é possível editar o lançamento de um caixa fechado!"));
  EXPECT_FALSE(caixa->LancarMovimentoEstorno(QString::number(sangriaFechado)));
  EXPECT_EQ(DumpAll(), antes2);

  // The reconciled register's receipt is reversed into the open register.
  ASSERT_TRUE(caixa->LancarMovimentoEstorno(QString::number(recebimentoConferido)));
  EXPECT_EQ(Str("select fcl_caixa_idpk from financeiro_conta_lancamento where fcl_tipo = 6"), caixa->Idpk);
  Exec("delete from financeiro_conta_lancamento where fcl_tipo = 6");

  // A reversal of the open register's receipt is made once.
  ASSERT_TRUE(caixa->LancarMovimentoEstorno(QString::number(recebimentoAberto)));
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_tipo = 6"), -50);
  EXPECT_FALSE(caixa->LancarMovimentoEstorno(QString::number(recebimentoAberto)));
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 6"), 1);

  // An audited register reopens: status 1 and its reopening line.
  caixa->FecharCaixa(0);
  caixa->ReabrirCaixa("CONFERIDO");
  EXPECT_EQ(Num("select cai_status from caixa where cai_idpk = 'CONFERIDO'"), 1);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_caixa_idpk = 'CONFERIDO'"), 2);
  EXPECT_EQ(caixa->Status, TStatusCaixa::scAberto);
}

}  // namespace
}  // namespace kv::cash::test
