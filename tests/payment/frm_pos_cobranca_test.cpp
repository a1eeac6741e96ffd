// The card-machine charge against the sandbox's cloud stand-in, on the data module's database: the
// document body, the token rule, paid card / PIX / provider documents, a refusal opening the manual
// entry, a run killed while the machine was paid, instalments, and the cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/conectividade.h"
#include "core/enderecos.h"
#include "payment/acerto_cobrancas_inicio.h"
#include "payment/capturas.h"
#include "payment/cobranca_manual.h"
#include "payment/cobranca_teste.h"
#include "payment/screens/frm_pos_cobranca.h"
#include "sale/contexto_venda.h"
#include "sale/screens/frm_cobranca_dados_manual.h"
#include "sync/engine_fixture.h"

namespace kv::payment {
namespace {

using Json = nlohmann::ordered_json;

using kv::payment::test::Aguardar;
using kv::payment::test::Notas;

TEST(RegraTokenPos, WholeMinutesEitherWaySignInAtAnHourOrAMinuteAndRefreshWithinFive) {
  const QDateTime agora(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);
  core::TConfiguracoes c;
  struct Caso {
    int segundos;
    bool entrar, renovar;
  } casos[] = {{60 * 60, true, false},   {59 * 60 + 59, false, false}, {6 * 60, false, false},
               {5 * 60 + 59, false, true}, {3 * 60, false, true},        {2 * 60, false, true},
               {119, true, true},         {60, true, true},             {-60, true, true},
               {-5 * 60, false, true},    {-30 * 60, false, false},     {-59 * 60, false, false},
               {-60 * 60, true, false}};
  for (const auto& k : casos) {
    c.TokenPosVencimento = agora.addSecs(k.segundos);
    const TAcoesToken a = RegraTokenPos(c, agora);
    EXPECT_EQ(a.Entrar, k.entrar) << k.segundos;
    EXPECT_EQ(a.Renovar, k.renovar) << k.segundos;
  }
  c.TokenPosVencimento = QDateTime();  // never signed in
  EXPECT_TRUE(RegraTokenPos(c, agora).Entrar);
}

TEST(DocumentoCobrancaPos, MembersTypesAndUtcTimes) {
  const QDateTime quando(QDate(2024, 7, 15), QTime(11, 3, 10, 123), Qt::OffsetFromUTC, -3 * 3600);
  const Json d = MontarDocumentoCobrancaPos(3, 2, 1234.5, "COBRANÇA POS - 20240715110310/0042", "pos1@x.com", quando);
  EXPECT_EQ(d.dump(),
            R"({"fields":{"formaPgto":{"integerValue":"2"},"parcelas":{"integerValue":2},"clienteDocumento":{"stringValue":""},)"
            R"("valor":{"doubleValue":"1234.50"},"clienteNome":{"stringValue":""},"descricao":{"stringValue":"COBRANÇA POS - )"
            R"(20240715110310/0042"},"usuarioEmail":{"stringValue":"pos1@x.com"}},"createTime":"2024-07-15T14:03:10.123Z",)"
            R"("updateTime":"2024-07-15T14:03:10.123Z"})");
  for (auto [c, f] : {std::pair{4, "1"}, {10, "3"}, {7, "4"}, {17, "5"}, {77, ""}})
    EXPECT_EQ(FormaPgtoPos(c).toStdString(), f) << c;
  EXPECT_EQ(IdDocumentoPos("projects/p/databases/(default)/documents/Vendas/AbC123"), "AbC123");
  EXPECT_EQ(IdDocumentoPos("XyZ"), "XyZ");
}

class PosCobrancaTest : public kv::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"financeiro_movimento_pix", "financeiro_movimento_cartao",
                                             "venda_forma_pagamento", "financeiro_conta", "financeiro_banco_pos"}));
    sandbox->Request("POST", "/_control/reset", "{}");  // the sample shop's card machines are the accounts
    for (const char* n : {core::kEnderecoIdentidadePos, core::kEnderecoTokenPos, core::kEnderecoLojaPos})
      core::DefinirEnderecoBase(n, sandbox->BaseUrl());
    core::DefinirEnderecoBase(core::kChaveIdentidadePos, "AIzaSyKorvessaSandboxDemoKey0123456789");
    core::DefinirEnderecoBase(core::kProjetoLojaPos, "korvessa-pos");
    // The sandbox is the internet here.
    core::DefinirVerificadorInternet([](bool) { return true; });
    core::Empresa().PreencherDadosMaquininhaPos("1", "4", "pos1@mercadoexemplo.com.br", "pos1");
    ASSERT_TRUE(core::Empresa().AutenticarMaquinhaPos());  // as the company's opening does
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (4, 1, 'B', 'Itaú - cartões')");
    Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_descricao) values (1, 1, 'Maquininha Caixa 01')");
    Inserir("venda_forma_pagamento", {{"vfp_idpk", 401}, {"vfp_empresa_idpk", 1}, {"vfp_venda_idpk", -1},
                                      {"vfp_forma_pagamento_idpk", 104}, {"vfp_classificacao", 4},
                                      {"vfp_forma_pagamento_valor", 1234.5}});
    TTrocaPos::EsquecerDocumentoAberto("401");
    auto& dm = core::DM();
    ctx = std::make_unique<sale::ContextoVenda>(dm.conexaoLeitura, dm.conexaoEscrita, dm.transacaoEscrita);
    ctx->Sessao.EmpresaIdpk = "1";
    ctx->Sessao.EmpresaAbertaIdpk = "1";
    ctx->Notificador = &notas;
    janela.resize(1366, 768);
    janela.show();
  }
  void TearDown() override {
    overlay.reset();
    core::Empresa().LimparDadosMaquininhaPos();
    EngineTest::TearDown();
  }
  TFrmPosCobranca* Abrir(int classificacao, double valor, int resposta = 1) {
    overlay = std::make_unique<TFrmPosCobranca>(*ctx, ContaPosEmpresa(), kv::core::TAtalhosGerais{}, &janela);
    overlay->IntervaloConsulta = 50;
    overlay->PerguntarParcelamento = [resposta] { return resposta; };
    overlay->OnClose = [this](TFrmCobrancaPai*) { ++fechou; };
    overlay->GerarCobrancaPos("-1", kOrigemVenda, "104", "401", "", valor, classificacao);
    return overlay.get();
  }
  // Two instalments confirmed while the store refuses the token the program still counts as good for
  // 30 minutes: no answer, and the cancel and manual-entry buttons come back. Answers the tokens.
  core::TConfiguracoes ParcelasSemResposta(TFrmPosCobranca* o) {
    sandbox->Request("POST", "/_control/maquininha/expirar", "{}");
    const auto cfg = core::Empresa().Configuracoes();
    core::Empresa().DefinirTokensPos(cfg.TokenPos, cfg.TokenRefreshPos, QDateTime::currentDateTimeUtc().addSecs(30 * 60));
    o->edtQtdeParcelas->setText("2");
    QTest::keyClick(o, Qt::Key_Return);
    EXPECT_TRUE(Aguardar([&] { return o->btnCancelarCobranca->isVisible() && !o->Trabalhando(); }));
    return cfg;
  }
  Json Vendas() { return Json::parse(sandbox->Request("GET", "/_control/maquininha/vendas").second); }
  void Pagar(const QString& id, const std::string& tipo, Json extra = Json::object()) {
    extra["id"] = id.toStdString();
    extra["tipo"] = tipo;
    auto r = sandbox->Request("POST", "/_control/maquininha/pagar", extra.dump());
    ASSERT_EQ(r.first, 200) << r.second;
  }
  std::string Linha() {
    db::Query q(core::DM().conexaoEscrita);
    q.Open("select coalesce(vfp_antecipado_cartao_idpk, 0) || '|' || coalesce(vfp_antecipado_pix_idpk, 0) || '|' || "
           "vfp_antecipado_status from venda_forma_pagamento where vfp_idpk = 401");
    return q.Fields(0).AsString();
  }

  QWidget janela;
  Notas notas;
  std::unique_ptr<sale::ContextoVenda> ctx;
  std::unique_ptr<TFrmPosCobranca> overlay;
  int fechou = 0;
};

// The poll runs from the overlay's creation, every 3000 ms; before a charge document exists (here while
// the instalments are asked) each poll only re-arms the timer and asks the store nothing.
TEST_F(PosCobrancaTest, PollingRunsFromCreationAndOnlyReArmsWithoutADocument) {
  overlay = std::make_unique<TFrmPosCobranca>(*ctx, ContaPosEmpresa(), kv::core::TAtalhosGerais{}, &janela);
  EXPECT_TRUE(overlay->tmConsultaPos->isActive());
  EXPECT_EQ(overlay->tmConsultaPos->interval(), 3000);
  overlay.reset();
  auto* o = Abrir(3, 100, 2);
  ASSERT_TRUE(o->lyParcelas->isVisible());
  sandbox->ClearLog();
  o->tmConsultaPos->start(10);
  QTest::qWait(300);
  EXPECT_TRUE(o->tmConsultaPos->isActive());
  EXPECT_EQ(o->tmConsultaPos->interval(), 50);  // re-armed at the overlay's interval
  EXPECT_TRUE(sandbox->Log().empty()) << sandbox->Log().dump();
  EXPECT_TRUE(o->IdCobrancaPosMaquininha().isEmpty());
}

TEST_F(PosCobrancaTest, ADebitDocumentIsWrittenAndThePaidCardIsRecordedOnce) {
  auto* o = Abrir(4, 1234.5);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }))
      << notas.avisos.join("|").toStdString() << o->txtMsgErro->text().toStdString() << sandbox->Log().dump();
  const Json vendas = Vendas();
  ASSERT_EQ(vendas.size(), 1u);
  const Json& corpo = vendas[0]["corpo"];
  EXPECT_EQ(corpo["fields"]["formaPgto"]["integerValue"], "1");
  EXPECT_EQ(corpo["fields"]["parcelas"]["integerValue"], 1);
  EXPECT_EQ(corpo["fields"]["valor"]["doubleValue"], "1234.50");
  EXPECT_EQ(corpo["fields"]["usuarioEmail"]["stringValue"], "pos1@mercadoexemplo.com.br");
  EXPECT_EQ(corpo["createTime"].get<std::string>().back(), 'Z');
  EXPECT_EQ(TTrocaPos::DocumentoAbertoDaLinha("401"), o->IdCobrancaPosMaquininha());
  EXPECT_TRUE(o->btnCancelarCobranca->isVisible());

  Pagar(o->IdCobrancaPosMaquininha(), "cartao");
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  QTest::qWait(200);
  EXPECT_EQ(fechou, 1);
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(o->TipoCobranca(), "cartao");
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_tipo = 1 and fmc_valor = 1234.5 and "
                  "fmc_transacao_rede = 'STONE' and fmc_transacao_cnpj_credenciador = '16501555000157' and "
                  "fmc_financeiro_conta_idpk = 4 and fmc_identificador = '" + o->IdCobrancaPosMaquininha().toStdString() + "'"),
            1);
  EXPECT_EQ(Linha(), o->CobrancaPagaIdpk().toStdString() + "|0|2");
  EXPECT_TRUE(TTrocaPos::DocumentoAbertoDaLinha("401").isEmpty());
}

TEST_F(PosCobrancaTest, PixByTerminalAndByTheProviderAreRecordedAsPix) {
  for (auto [classificacao, tipo] : {std::pair{7, "pix"}, std::pair{17, "ziridov"}}) {
    Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = null, vfp_antecipado_status = 1");
    fechou = 0;
    auto* o = Abrir(classificacao, 50);
    ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); })) << tipo;
    Pagar(o->IdCobrancaPosMaquininha(), tipo);
    ASSERT_TRUE(Aguardar([&] { return fechou > 0; })) << tipo;
    EXPECT_EQ(o->TipoCobranca(), "pix");
    EXPECT_EQ(Linha(), "0|" + o->CobrancaPagaIdpk().toStdString() + "|2");
  }
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix where fmp_status = 'Liquidado' and fmp_valor = 50"), 2);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix where fmp_idpk > 0 and fmp_pagador_nome = 'Cliente Exemplo'"), 1);
}

// A receivable charged on the card machine, by card and by PIX on the terminal, and one whose data
// were typed by hand: every receipt carries its key, so each goes up once and nothing waits after.
TEST_F(PosCobrancaTest, AReceivablesCardAndPixReceiptsGoUpOnceAndNothingIsLeftWaiting) {
  for (auto [classificacao, tipo] : {std::pair{4, "cartao"}, std::pair{7, "pix"}}) {
    fechou = 0;
    overlay = std::make_unique<TFrmPosCobranca>(*ctx, ContaPosEmpresa(), kv::core::TAtalhosGerais{}, &janela);
    overlay->IntervaloConsulta = 50;
    overlay->OnClose = [this](TFrmCobrancaPai*) { ++fechou; };
    overlay->GerarCobrancaPos("601", kOrigemContaReceber, "104", "", "4", 50, classificacao);
    auto* o = overlay.get();
    ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); })) << tipo;
    Pagar(o->IdCobrancaPosMaquininha(), tipo);
    ASSERT_TRUE(Aguardar([&] { return fechou > 0; })) << tipo;
    ASSERT_TRUE(o->CobrancaPaga()) << tipo;
  }
  TCobrancaManual m;
  m.Origem = kOrigemContaReceber;
  m.OrigemIdpk = "602";
  m.Classificacao = 3;
  m.FinanceiroContaIdpk = "4";
  m.Valor = 30;
  TDadosCobrancaManual d;
  d.Nsu = "123";
  d.Rede = "STONE";
  d.Bandeira = "VISA";
  d.Parcelas = "1";
  d.Descricao = "Cartão digitado";
  InserirDadosCobranca(*ctx, m, d);
  m.Classificacao = 7;
  d.CodigoTransacaoPix = "E123";
  InserirDadosCobranca(*ctx, m, d);
  const int cartoes = Count("select count(*) from financeiro_movimento_cartao where fmc_origem = 5");
  const int pixes = Count("select count(*) from financeiro_movimento_pix where fmp_origem = 5");
  EXPECT_GE(cartoes, 2);
  EXPECT_GE(pixes, 2);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where char_length(fmc_idempotente) = 32"), cartoes);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix where char_length(fmp_idempotente) = 32"), pixes);
  engine->FinanceiroCartao().Post("");
  engine->FinanceiroPix().PostPixRecebido("");
  // Every receipt accepted (a receipt the server already holds by its description takes its id).
  const size_t enviosCartao = sandbox->LogOf("/api/v1/Cartao/Inserir").size();
  const size_t enviosPix = sandbox->LogOf("/api/v1/FinanceiroMovimento/PixInstantaneo").size();
  EXPECT_GE(enviosCartao, 2u);
  EXPECT_GE(enviosPix, 2u);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_idpk < 0"), 0);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix where fmp_idpk < 0"), 0);
  // A second synchronisation sends nothing more.
  engine->FinanceiroCartao().Post("");
  engine->FinanceiroPix().PostPixRecebido("");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Cartao/Inserir").size(), enviosCartao);
  EXPECT_EQ(sandbox->LogOf("/api/v1/FinanceiroMovimento/PixInstantaneo").size(), enviosPix);
}

TEST_F(PosCobrancaTest, ADocumentThatCannotBeRecordedOpensTheManualEntry) {
  auto* o = Abrir(7, 50);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  Pagar(o->IdCobrancaPosMaquininha(), "pix", Json{{"sem", {"codTransacao"}}});
  ASSERT_TRUE(Aguardar([&] { return o->CobrancaDadosManual() && o->CobrancaDadosManual()->isVisible(); }));
  EXPECT_TRUE(notas.avisos.join("|").contains("Erro ao processar recebimento POS!\r\nInforme os dados da transação manualmente."));
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix"), 0);
  // Closed without paying: polling resumes, and the charge is still known as paid on the machine.
  o->CobrancaDadosManual()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !o->CobrancaDadosManual(); }));
  EXPECT_EQ(fechou, 0);
  EXPECT_TRUE(o->ErroSalvar());
  // The cancel does not delete a charge the customer paid: it says so and opens the manual entry again.
  notas.avisos.clear();
  const std::string caminho = "/v1/projects/korvessa-pos/databases/(default)/documents/Vendas/" +
                              o->IdCobrancaPosMaquininha().toStdString();
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return o->CobrancaDadosManual() && o->CobrancaDadosManual()->isVisible(); }));
  EXPECT_TRUE(notas.avisos.join("|").contains("A cobrança já foi paga na maquininha POS e não pode ser cancelada!\r\n"
                                              "Informe os dados da transação manualmente."))
      << notas.avisos.join("|").toStdString();
  EXPECT_TRUE(sandbox->LogOf(caminho).empty());
  EXPECT_EQ(fechou, 0);
}

// A PIX-service charge typed in by hand asks no description: the movement takes the charge's own, and
// what the opening put in the hidden field is not written.
TEST_F(PosCobrancaTest, AProviderPixTypedInByHandAsksNoDescription) {
  auto* o = Abrir(17, 50);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  Pagar(o->IdCobrancaPosMaquininha(), "ziridov", Json{{"sem", {"responseAPi"}}});
  ASSERT_TRUE(Aguardar([&] { return o->CobrancaDadosManual() && o->CobrancaDadosManual()->isVisible(); }));
  auto* m = o->CobrancaDadosManual();
  EXPECT_TRUE(m->vsScrollDadosPix->isVisible());
  EXPECT_FALSE(m->edtDescricaoPix->isVisible());
  EXPECT_FALSE(m->lblDescricaoPix->isVisible());
  EXPECT_TRUE(m->edtCodTransacaoPix->isVisible());
  m->edtDescricaoPix->setText("digitada antes");
  m->edtCodTransacaoPix->setText("E18236120202612161400abcdef");
  m->edtCnpjCredenciadoraPix->setText("18.236.120/0001-58");
  ASSERT_TRUE(Aguardar([&] { return m->btnConfirmar->isEnabled(); }));
  m->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_FALSE(notas.avisos.join("|").contains("descrição")) << notas.avisos.join("|").toStdString();
  db::Query q(core::DM().conexaoEscrita);
  q.Open("select coalesce(fmp_descricao, 'null') || '|' || fmp_pagamento_endtoend_id from financeiro_movimento_pix");
  ASSERT_FALSE(q.IsEmpty());
  EXPECT_EQ(q.Fields(0).AsString(), "|E18236120202612161400abcdef");
}

// Paid on the machine after the last poll: the cancel records the payment and closes paid, deleting nothing.
TEST_F(PosCobrancaTest, ACancelAfterThePaymentRecordsItInsteadOfDeleting) {
  auto* o = Abrir(4, 10);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  o->IntervaloConsulta = 60000;
  ASSERT_TRUE(Aguardar([&] { return !o->Trabalhando(); }));
  o->tmConsultaPos->stop();
  const std::string caminho = "/v1/projects/korvessa-pos/databases/(default)/documents/Vendas/" +
                              o->IdCobrancaPosMaquininha().toStdString();
  Pagar(o->IdCobrancaPosMaquininha(), "cartao");
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao"), 1);
  EXPECT_TRUE(sandbox->LogOf(caminho).empty());
}

TEST_F(PosCobrancaTest, ARunKilledWhileTheMachineWasPaidIsRecordedByTheLinesNextCharge) {
  auto* o = Abrir(4, 1234.5);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  const QString id = o->IdCobrancaPosMaquininha();
  o->tmConsultaPos->stop();
  overlay.reset();  // the program went down
  Pagar(id, "cartao");
  o = Abrir(4, 1234.5);
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(Vendas().size(), 1u);  // no second charge
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao"), 1);
}

// The same stop, settled by the next start before any charge screen opens: the paid document is
// recorded against its line once, the device forgets it, and the sale is named to go back to the counter.
TEST_F(PosCobrancaTest, ARunKilledWhileTheMachineWasPaidIsRecordedAtTheNextStart) {
  auto* o = Abrir(4, 1234.5);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  const QString id = o->IdCobrancaPosMaquininha();
  o->tmConsultaPos->stop();
  overlay.reset();  // the program went down
  TTrocaPos troca(ContaPosEmpresa());
  // Not paid yet: left open, nothing recorded.
  TAcertoCobrancas acerto = AcertarCobrancasInicio(*ctx, nullptr, &troca, "1", "4");
  EXPECT_EQ(acerto.Abertas, 1);
  EXPECT_EQ(TTrocaPos::DocumentoAbertoDaLinha("401"), id);
  Pagar(id, "cartao");
  acerto = AcertarCobrancasInicio(*ctx, nullptr, &troca, "1", "4");
  EXPECT_EQ(acerto.VendasPagas, std::vector<QString>{QStringLiteral("-1")});
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao where fmc_status = 'Recebido' and "
                  "fmc_origem_id = '-1' and fmc_identificador = '" + id.toStdString() + "'"),
            1);
  EXPECT_EQ(Linha().substr(Linha().rfind('|')), "|2");
  EXPECT_TRUE(TTrocaPos::DocumentoAbertoDaLinha("401").isEmpty());
  // A second start finds nothing; no second charge was made.
  EXPECT_TRUE(AcertarCobrancasInicio(*ctx, nullptr, &troca, "1", "4").VendasPagas.empty());
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_cartao"), 1);
  EXPECT_EQ(Vendas().size(), 1u);
}

TEST_F(PosCobrancaTest, InstalmentsAreAskedAndOnlyEnterThenConfirms) {
  auto* o = Abrir(3, 100, 2);
  EXPECT_TRUE(o->lyParcelas->isVisible());
  EXPECT_EQ(o->Cartao()->size(), QSize(500, 400));
  o->edtQtdeParcelas->setText("0");
  QTest::keyClick(o, Qt::Key_Return);
  EXPECT_TRUE(notas.avisos.join("|").contains("Não é possível gerar a cobrança com esse parcelamento!"));
  o->edtQtdeParcelas->setText("3");
  EXPECT_EQ(o->txtValorParcelas->text(), "3x de R$ 33,33");
  QTest::keyClick(o, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  EXPECT_TRUE(o->txtTitulo->text().endsWith("\r\n PARCELADO EM 3x DE R$ 33,33"));
  QTest::keyClick(o, Qt::Key_Return);  // waiting: Enter does nothing
  QTest::qWait(150);
  ASSERT_EQ(Vendas().size(), 1u);
  EXPECT_EQ(Vendas()[0]["corpo"]["fields"]["parcelas"]["integerValue"], 3);
}

// The title's instalment value is the preview's, cent for cent (R$ 0,87 in 3x truncates to 0,28).
TEST_F(PosCobrancaTest, TheTitleShowsTheInstalmentAsThePreviewDoes) {
  auto* o = Abrir(3, 0.87, 2);
  o->edtQtdeParcelas->setText("3");
  EXPECT_EQ(o->txtValorParcelas->text(), "3x de R$ 0,28");
  QTest::keyClick(o, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  EXPECT_TRUE(o->txtTitulo->text().endsWith("\r\n PARCELADO EM 3x DE R$ 0,28")) << o->txtTitulo->text().toStdString();
}

TEST_F(PosCobrancaTest, CancelDeletesTheDocumentAndARefusedDeletionKeepsTheChargeOpen) {
  auto* o = Abrir(4, 10);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  const std::string caminho = "/v1/projects/korvessa-pos/databases/(default)/documents/Vendas/" +
                              o->IdCobrancaPosMaquininha().toStdString();
  sandbox->AddFault({{"path", caminho}, {"method", "DELETE"}, {"kind", "500"}});
  // A refused deletion: nothing more happens; the cancel button stays disabled, polling goes on and Esc
  // tries again.
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return !o->Trabalhando() && o->tmConsultaPos->isActive(); }));
  EXPECT_EQ(fechou, 0);
  EXPECT_FALSE(o->btnCancelarCobranca->isEnabled());
  EXPECT_TRUE(notas.avisos.isEmpty()) << notas.avisos.join("|").toStdString();
  EXPECT_EQ(Vendas().size(), 1u);
  // The id token expired at the store while the program still counts 30 minutes: the 401 is no answer,
  // with no sign-in and no second try, and the charge stays open.
  sandbox->Request("POST", "/_control/maquininha/expirar", "{}");
  const auto cfg = core::Empresa().Configuracoes();
  core::Empresa().DefinirTokensPos(cfg.TokenPos, cfg.TokenRefreshPos, QDateTime::currentDateTimeUtc().addSecs(30 * 60));
  QTest::keyClick(o, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !o->Trabalhando() && o->tmConsultaPos->isActive(); }));
  EXPECT_EQ(fechou, 0);
  EXPECT_EQ(Vendas().size(), 1u);
  EXPECT_EQ(core::Empresa().Configuracoes().TokenPos, cfg.TokenPos);
  // Three minutes from the expiry the token is refreshed, and the deletion goes through.
  core::Empresa().DefinirTokensPos(cfg.TokenPos, cfg.TokenRefreshPos, QDateTime::currentDateTimeUtc().addSecs(3 * 60));
  QTest::keyClick(o, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_NE(core::Empresa().Configuracoes().TokenPos, cfg.TokenPos);
  EXPECT_FALSE(o->CobrancaPaga());
  EXPECT_EQ(Vendas().size(), 0u);
  EXPECT_TRUE(TTrocaPos::DocumentoAbertoDaLinha("401").isEmpty());
}

// A refused creation: the toast carries the store's answer as JSON text; the overlay shows its error layout.
TEST_F(PosCobrancaTest, ARefusedCreationShowsTheAnswerAsJsonText) {
  sandbox->AddFault({{"path", "/v1/projects/korvessa-pos/databases/(default)/documents/Vendas/"},
                     {"method", "POST"},
                     {"kind", "status"},
                     {"status", 400},
                     {"body", "{ \"error\" : { \"code\" : 400, \"status\" : \"INVALID_ARGUMENT\" } }"}});
  auto* o = Abrir(4, 10);
  ASSERT_TRUE(Aguardar([&] { return o->lyErro->isVisible(); })) << sandbox->Log().dump();
  EXPECT_TRUE(notas.avisos.join("|").contains(
      "Erro ao gerar cobrança POS!\r\n\r\n{\"error\":{\"code\":400,\"status\":\"INVALID_ARGUMENT\"}}"))
      << notas.avisos.join("|").toStdString();
  EXPECT_EQ(o->txtMsgErro->text(), "Não foi possível gerar a cobrança POS!\r\nTente gerar novamente.");
}

TEST_F(PosCobrancaTest, ACashChargeSignsInAfreshBeforeItsDocument) {
  // Signed in, then holding tokens the store never gave, 30 minutes from their expiry: only the
  // charge's own sign-in lets it through.
  core::Empresa().DefinirTokensPos("eyJvelho", "AMf-velho", QDateTime::currentDateTimeUtc().addSecs(30 * 60));
  auto* o = Abrir(4, 10);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  EXPECT_NE(core::Empresa().Configuracoes().TokenPos, "eyJvelho");
  EXPECT_EQ(Vendas().size(), 1u);
}

TEST_F(PosCobrancaTest, InstalmentsWithoutAnAnswerShowNothingAndTheButtonTriesAgain) {
  auto* o = Abrir(3, 100, 2);
  const auto cfg = ParcelasSemResposta(o);
  EXPECT_TRUE(o->IdCobrancaPosMaquininha().isEmpty());
  EXPECT_FALSE(o->lyErro->isVisible());
  EXPECT_TRUE(notas.avisos.isEmpty()) << notas.avisos.join("|").toStdString();
  EXPECT_EQ(Vendas().size(), 0u);
  QTest::keyClick(o, Qt::Key_Return);  // Enter stays off; the button tries again
  QTest::qWait(150);
  EXPECT_EQ(Vendas().size(), 0u);
  core::Empresa().DefinirTokensPos(cfg.TokenPos, cfg.TokenRefreshPos, QDateTime::currentDateTimeUtc().addSecs(4 * 60));
  o->btnConfirmarParcelas->click();
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  EXPECT_EQ(Vendas()[0]["corpo"]["fields"]["parcelas"]["integerValue"], 2);
}

// After instalments with no answer the cancel is live while "Confirmar parcelamento" posts again; a
// cancel pressed during that post deletes the document it created, so nothing payable is left behind.
TEST_F(PosCobrancaTest, ACancelDuringACreationDeletesTheDocumentItMade) {
  auto* o = Abrir(3, 100, 2);
  const auto cfg = ParcelasSemResposta(o);
  core::Empresa().DefinirTokensPos(cfg.TokenPos, cfg.TokenRefreshPos, QDateTime::currentDateTimeUtc().addSecs(4 * 60));
  sandbox->AddFault({{"path", "/v1/projects/korvessa-pos/databases/(default)/documents/Vendas/"},
                     {"method", "POST"},
                     {"kind", "delay"},
                     {"delay_ms", 400}});
  o->btnConfirmarParcelas->click();
  ASSERT_TRUE(o->Trabalhando());
  QTest::keyClick(o, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_FALSE(o->CobrancaPaga());
  int exclusoes = 0;
  for (const Json& e : sandbox->Log()) exclusoes += e.value("method", "") == "DELETE";
  EXPECT_EQ(exclusoes, 1) << sandbox->Log().dump();
  EXPECT_EQ(Vendas().size(), 0u) << Vendas().dump();
  EXPECT_TRUE(TTrocaPos::DocumentoAbertoDaLinha("401").isEmpty());
}

TEST_F(PosCobrancaTest, TheMinusBoxStopsOnlyAtOne) {
  auto* o = Abrir(3, 100, 2);
  o->rctSub->click();
  EXPECT_EQ(o->edtQtdeParcelas->text(), "1");
  o->edtQtdeParcelas->setText("0");
  o->rctSub->click();
  EXPECT_EQ(o->edtQtdeParcelas->text(), "-1");
  o->rctAdd->click();
  o->rctAdd->click();
  EXPECT_EQ(o->edtQtdeParcelas->text(), "1");
}

TEST_F(PosCobrancaTest, Screenshots) {
  using kv::payment::test::CapturarSobreposicao;
  auto* o = Abrir(4, 1234.5);
  ASSERT_TRUE(Aguardar([&] { return !o->IdCobrancaPosMaquininha().isEmpty(); }));
  CapturarSobreposicao(janela, *o, "maquininha-aguardando");
  overlay.reset();
  TTrocaPos::EsquecerDocumentoAberto("401");
  o = Abrir(3, 300, 2);
  o->edtQtdeParcelas->setText("3");
  EXPECT_TRUE(o->lyParcelas->isVisible());
  CapturarSobreposicao(janela, *o, "maquininha-parcelas");
  overlay.reset();
  TTrocaPos::EsquecerDocumentoAberto("401");
  core::Empresa().LimparDadosMaquininhaPos();
  core::Empresa().PreencherDadosMaquininhaPos("1", "4", "pos1@mercadoexemplo.com.br", "senha-errada");
  o = Abrir(4, 10);
  ASSERT_TRUE(Aguardar([&] { return o->lyErro->isVisible(); }));
  EXPECT_EQ(o->txtMsgErro->text(), "Não foi possível autenticar a maquininha POS (1)!");
  CapturarSobreposicao(janela, *o, "maquininha-erro");
}

}  // namespace
}  // namespace kv::payment
