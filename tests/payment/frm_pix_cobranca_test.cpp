// The PIX charge screen against the sandbox's PIX service, on the data module's database: the QR
// read back, paid by the control and recorded within one poll, reloads paid and unpaid, refusals
// with "personalizado", cancels (twice, paid meanwhile, refused), and faults of the polls.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/db/query.h"
#include "core/dm.h"
#include "payment/impressao_cobranca_pix.h"
#include "payment/screens/frm_pix_cobranca.h"
#include "payment/capturas.h"
#include "payment/cobranca_teste.h"
#include "printing/leitura_codigos.h"
#include "sale/contexto_venda.h"
#include "sync/engine_fixture.h"

namespace kv::payment {
namespace {

using Json = nlohmann::ordered_json;

using kv::payment::test::Aguardar;
using kv::payment::test::Notas;

class PixCobrancaTest : public kv::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"financeiro_movimento_pix", "venda_forma_pagamento"}));
    Inserir("venda_forma_pagamento", {{"vfp_idpk", 301}, {"vfp_empresa_idpk", 1}, {"vfp_venda_idpk", -1},
                                      {"vfp_forma_pagamento_idpk", 117}, {"vfp_classificacao", 17},
                                      {"vfp_forma_pagamento_valor", 12.5}, {"vfp_financeiro_conta_idpk", 3}});
    auto& dm = core::DM();
    ctx = std::make_unique<sale::ContextoVenda>(dm.conexaoLeitura, dm.conexaoEscrita, dm.transacaoEscrita);
    ctx->Sessao.EmpresaIdpk = "1";
    ctx->Sessao.EmpresaAbertaIdpk = "1";
    ctx->Notificador = &notas;
    servico = ServicoPixSincronizacao(engine->FinanceiroPix(), [] { return std::string("1"); });
    janela.resize(1366, 768);
    janela.show();
  }
  void TearDown() override {
    overlay.reset();
    EngineTest::TearDown();
  }
  TFrmPixCobranca* Abrir(const QString& pix, double valor = 12.5, int intervalo = 100) {
    overlay = std::make_unique<TFrmPixCobranca>(*ctx, *servico, kv::core::TAtalhosGerais{}, &janela);
    overlay->IntervaloConsulta = intervalo;
    overlay->OnClose = [this](TFrmCobrancaPai*) { ++fechou; };
    overlay->GerarCobrancaPix("-1", kOrigemVenda, "117", "301", pix, valor);
    return overlay.get();
  }
  std::string Linha() {
    db::Query q(core::DM().conexaoEscrita);
    q.Open("select coalesce(vfp_antecipado_pix_idpk, 0) || '|' || vfp_antecipado_status || '|' || vfp_tipo from "
           "venda_forma_pagamento where vfp_idpk = 301");
    return q.Fields(0).AsString();
  }
  void Pagar(const QString& id) {
    auto r = sandbox->Request("POST", "/_control/pix/pagar",
                              Json{{"fmp_idpk", id.toLongLong()}, {"pagador", {{"nome", "Maria Pagadora"}}}}.dump());
    ASSERT_EQ(r.first, 200) << r.second;
  }
  // A charge made on the server beforehand (as a reload finds it).
  QString CobrancaExistente() {
    auto r = servico->PostPixInstantaneo(Json{{"fmp_descricao", "anterior"}, {"fmp_valor", 12.5}, {"fmp_origem", 1}});
    EXPECT_TRUE(r.has_value());
    return QString::number((*r)["registros"][0]["fmp_idpk"].get<long long>());
  }
  size_t CobrancasNoServidor() { return sandbox->Rows("pix_instantaneo").size(); }

  QWidget janela;
  Notas notas;
  std::unique_ptr<sale::ContextoVenda> ctx;
  std::unique_ptr<IServicoPix> servico;
  std::unique_ptr<TFrmPixCobranca> overlay;
  int fechou = 0;
};

TEST_F(PixCobrancaTest, TheQrReadsBackAsTheChargeAndAPaymentIsRecordedWithinOnePoll) {
  auto* o = Abrir("", 12.5, 60000);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  EXPECT_EQ(o->txtTitulo->text(), "EFETUE O PAGAMENTO DO PIX!");
  EXPECT_EQ(o->txtValorCobranca->text(), "R$ 12,50");
  const std::string hash = o->LinkqrCode().toStdString();
  EXPECT_EQ(kv::printing::test::LerQrDeImagem(o->QRCodeBitmap()), hash);
  EXPECT_EQ(o->edtCopiaColaPix->text().toStdString(), hash);
  // 5 pixels a module with a quiet zone of 4: the picture is a whole number of modules.
  EXPECT_EQ(o->QRCodeBitmap().width() % 5, 0);
  EXPECT_NE(hash.find("54" "05" "12.50"), std::string::npos);  // the amount
  const Json servidor = sandbox->Rows("pix_instantaneo");
  ASSERT_EQ(servidor.size(), 1u);
  EXPECT_EQ(servidor[0]["fmp_hash"].get<std::string>(), hash);
  EXPECT_EQ(Linha(), o->PixIdpk().toStdString() + "|1|1");  // linked while open
  // The QR print-out is built once the charge shows, before any print is asked for.
  ASSERT_TRUE(Aguardar([&] { return !o->Documentos().empty(); }));
  ASSERT_EQ(o->Documentos().size(), 1u);
  const auto& doc = *o->Documentos().front();
  EXPECT_EQ(doc.Text, "Qrcode_pix");
  EXPECT_EQ(doc.NomeArquivo, "qrCode_" + o->PixIdpk().toStdString());
  EXPECT_TRUE(doc.Frame);
  EXPECT_EQ(o->TextoImpressaoESCPOS(), doc.TextoImpressaoESCPOS);
  EXPECT_EQ(o->TextoImpressaoESCPOS().rfind("</zera></ce><n>[COBRANÇA VIA PIX GERADA]</n>", 0), 0u);
  EXPECT_NE(o->TextoImpressaoESCPOS().find("<e><n>R$ 12,50</n></e>"), std::string::npos);
  // The QR as the receipt printer's model takes it: a picture copy for the Custom printer, else the code.
  const std::string bmp = kv::printing::ContextoImpressaoAtual().Modelo == kv::printing::TKrvPosPrinterModelo::ppCustomPos
                              ? "<bmp>"
                              : "<qrcode>" + hash + "</qrcode>";
  EXPECT_NE(o->TextoImpressaoESCPOS().find(bmp), std::string::npos) << o->TextoImpressaoESCPOS();

  Pagar(o->PixIdpk());
  o->IntervaloConsulta = 100;
  o->tmConsultaPix->start(10);
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  QTest::qWait(150);
  EXPECT_EQ(fechou, 1);
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(o->CobrancaPagaIdpk(), o->PixIdpk());
  EXPECT_EQ(Linha(), o->PixIdpk().toStdString() + "|2|2");
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix where fmp_status = 'Liquidado' and fmp_valor = 0 "
                  "and fmp_cobranca_valor_recebido = 12.5 and fmp_pagador_nome = 'Maria Pagadora' and fmp_idpk = " + o->PixIdpk().toStdString()), 1);
}

TEST_F(PixCobrancaTest, ThePanelFitsTheWindowAndTheQrIsASquareOfWhatTheCodeLeaves) {
  for (auto [altura, painel] : {std::pair{768, 728}, {1200, 950}}) {
    janela.resize(1366, altura);
    auto* o = Abrir("", 12.5, 60000);
    ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(o->lyQrCode->parentWidget()->height(), painel) << altura;
    EXPECT_EQ(o->lyQrCode->parentWidget()->width(), 800);
    EXPECT_EQ(o->pbQrCode->width(), o->pbQrCode->height());
    EXPECT_EQ(o->pbQrCode->height(), o->lyQrCode->height() - o->rcCopiaCola->height() - 40) << altura;
    EXPECT_EQ(o->lyLoading->height(), 50);
    overlay.reset();
  }
}

// A charge the line was linked to is asked for before any other is made: paid, it is recorded and the
// overlay closes paid; still open, the same charge is shown again; expired, a new one replaces it.
TEST_F(PixCobrancaTest, AReloadRecordsAPaidChargeShowsAnOpenOneAgainAndReplacesAnExpiredOne) {
  const QString paga = CobrancaExistente();
  Pagar(paga);
  auto* o = Abrir(paga);
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_FALSE(o->lyQrCode->isVisible());
  EXPECT_EQ(Linha(), paga.toStdString() + "|2|2");

  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = null, vfp_antecipado_status = 1, vfp_tipo = 1");
  overlay.reset();
  fechou = 0;
  const QString aberta = CobrancaExistente();
  std::string hash;
  for (const auto& r : sandbox->Rows("pix_instantaneo"))
    if (QString::number(r["fmp_idpk"].get<long long>()) == aberta) hash = r["fmp_hash"].get<std::string>();
  const size_t antes = CobrancasNoServidor();
  o = Abrir(aberta);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  EXPECT_EQ(o->PixIdpk(), aberta);
  EXPECT_EQ(o->LinkqrCode().toStdString(), hash);
  EXPECT_EQ(CobrancasNoServidor(), antes);
  // Paid while shown again: recorded within a poll.
  Pagar(aberta);
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(o->CobrancaPagaIdpk(), aberta);

  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = null, vfp_antecipado_status = 1, vfp_tipo = 1");
  overlay.reset();
  const QString vencida = CobrancaExistente();
  const auto r = sandbox->Request("POST", "/_control/pix/expirar", Json{{"fmp_idpk", vencida.toLongLong()}}.dump());
  ASSERT_EQ(r.first, 200) << r.second;
  o = Abrir(vencida);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  EXPECT_NE(o->PixIdpk(), vencida);
  EXPECT_EQ(Linha(), o->PixIdpk().toStdString() + "|1|1");

  // An open charge whose answer lacks its code cannot have been scanned: it is removed (and the line
  // unlinked) before a new charge is made.
  overlay.reset();
  const QString semCodigo = CobrancaExistente();
  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = " + semCodigo.toStdString());
  const std::string respostaSemCodigo =
      R"({"status":"sucesso","registros":[{"fmp_idpk":)" + semCodigo.toStdString() + R"(,"fmp_status":"Aguardando"}]})";
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo/" + semCodigo.toStdString()}, {"kind", "status"}, {"status", 200},
                     {"body", respostaSemCodigo}});
  const size_t depois = CobrancasNoServidor();
  o = Abrir(semCodigo);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  EXPECT_NE(o->PixIdpk(), semCodigo);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Pix/Remover/" + semCodigo.toStdString()).size(), 1u);
  EXPECT_EQ(CobrancasNoServidor(), depois);  // one removed, one made
  EXPECT_EQ(Linha(), o->PixIdpk().toStdString() + "|1|1");

  // Its removal refused: no second charge; the old one is kept, linked and polled.
  overlay.reset();
  const QString presa = CobrancaExistente();
  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = " + presa.toStdString());
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo/" + presa.toStdString()}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"sucesso","registros":[{"fmp_idpk":)" + presa.toStdString() +
                                  R"(,"fmp_status":"Aguardando"}]})"}});
  sandbox->AddFault({{"path", "/api/v1/Pix/Remover/" + presa.toStdString()}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"Cobrança em processamento"})"}});
  const size_t antesPresa = CobrancasNoServidor();
  o = Abrir(presa);
  ASSERT_TRUE(Aguardar([&] { return o->lyErro->isVisible(); }));
  EXPECT_EQ(o->PixIdpk(), presa);
  EXPECT_EQ(o->txtMsgErro->text(), "Não foi possível remover a cobrança PIX existente. A consulta será repetida.");
  EXPECT_EQ(CobrancasNoServidor(), antesPresa);
  EXPECT_EQ(Linha(), presa.toStdString() + "|1|1");
  ASSERT_TRUE(Aguardar([&] { return sandbox->LogOf("/api/v1/Pix/Instantaneo/" + presa.toStdString()).size() >= 2; }));

  // No answer to the reload: the old charge (perhaps already paid) is kept and polled, no second one.
  overlay.reset();
  const QString muda = CobrancaExistente();
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo/" + muda.toStdString()}, {"kind", "drop"}});
  const size_t antesMuda = CobrancasNoServidor();
  o = Abrir(muda);
  ASSERT_TRUE(Aguardar([&] { return o->lyErro->isVisible(); }));
  EXPECT_EQ(o->PixIdpk(), muda);
  EXPECT_EQ(o->txtMsgErro->text(), "Não foi possível consultar a cobrança PIX existente. A consulta será repetida.");
  EXPECT_EQ(CobrancasNoServidor(), antesMuda);
}

TEST_F(PixCobrancaTest, RefusalsShowTheServersMessageAndNothingIsPaid) {
  // "personalizado" wins over "mensagem".
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"Erro geral","personalizado":{"list":[{"message":"Conta PIX não configurada"}]}})"}});
  auto* o = Abrir("");
  ASSERT_TRUE(Aguardar([&] { return o->lyErro->isVisible(); }));
  EXPECT_EQ(o->txtMsgErro->text(), "Conta PIX não configurada");
  EXPECT_TRUE(o->btnCancelarCobranca->isVisible());
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_FALSE(o->CobrancaPaga());

  struct Caso {
    double valor;
    Json falha;
    QString texto;  // the error block's; empty: the screen stays generating with no message
  } casos[] = {
      // No amount: the server's refusal.
      {0, Json(), "O valor da cobrança deve ser maior que zero."},
      {-3, Json(), "O valor da cobrança deve ser maior que zero."},
      {5, Json{{"path", "/api/v1/Pix/Instantaneo"}, {"kind", "nonjson"}}, ""},
      // An error status with the server's words is a refusal like any other.
      {5, Json{{"path", "/api/v1/Pix/Instantaneo"}, {"kind", "500"}}, "Erro interno do servidor."},
      {5, Json{{"path", "/api/v1/Pix/Instantaneo"}, {"kind", "status"}, {"status", 200},
               {"body", R"({"status":"sucesso","registros":[{"status":"sucesso","fmp_idpk":"12x","fmp_hash":"000201"}]})"}},
       "Não foi possível gerar a cobrança PIX!\nCancele a cobrança e tente novamente."},
  };
  for (const auto& k : casos) {
    sandbox->ClearFaults();
    if (!k.falha.is_null()) sandbox->AddFault(k.falha);
    fechou = 0;
    o = Abrir("", k.valor);
    ASSERT_TRUE(Aguardar([&] { return o->btnCancelarCobranca->isVisible(); })) << k.texto.toStdString();
    EXPECT_EQ(o->lyErro->isVisible(), !k.texto.isEmpty()) << k.falha.dump();
    if (!k.texto.isEmpty()) EXPECT_EQ(o->txtMsgErro->text(), k.texto);
    else EXPECT_EQ(o->txtTitulo->text(), "AGUARDE! GERANDO COBRANÇA PIX.");
    EXPECT_FALSE(o->lyQrCode->isVisible());
    EXPECT_TRUE(notas.avisos.isEmpty()) << notas.avisos.join("|").toStdString();
    QTest::keyClick(o, Qt::Key_Escape);  // Esc is back: it cancels
    ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
    overlay.reset();
  }
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix"), 0);
  EXPECT_EQ(Linha(), "0|1|1");
}

TEST_F(PixCobrancaTest, CancelRemovesOnceClosesPaidWhenPaidMeanwhileAndSaysWhenTheChargeStaysOpen) {
  auto* o = Abrir("", 12.5, 60000);
  o->ImprimirQrCode = [](const std::shared_ptr<kv::printing::TDocumento>&) {};
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  const QString id = o->PixIdpk();
  ASSERT_TRUE(Aguardar([&] { return o->btnImprimirQrCode->isVisible(); }));
  QTest::keyClick(o, Qt::Key_Escape);
  // While cancelling the screen stays as it was: the cancel button only ignores taps, the print button is untouched.
  EXPECT_TRUE(o->btnCancelarCobranca->isEnabled());
  EXPECT_TRUE(o->btnCancelarCobranca->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(o->btnImprimirQrCode->isVisible());
  EXPECT_TRUE(o->btnImprimirQrCode->isEnabled());
  o->btnCancelarCobrancaClick();  // a second press does nothing
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  QTest::qWait(150);
  EXPECT_EQ(fechou, 1);
  EXPECT_FALSE(o->CobrancaPaga());
  EXPECT_EQ(CobrancasNoServidor(), 0u);
  EXPECT_EQ(Linha(), "0|1|1");
  EXPECT_EQ(sandbox->LogOf("/api/v1/Pix/Remover/" + id.toStdString()).size(), 1u);

  // Paid between the last poll and the cancel: recorded, closed paid, nothing removed.
  fechou = 0;
  o = Abrir("", 12.5, 60000);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  Pagar(o->PixIdpk());
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(Linha(), o->PixIdpk().toStdString() + "|2|2");

  // A refused removal: the operator is told the charge stays open; the line keeps its link.
  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = null, vfp_antecipado_status = 1, vfp_tipo = 1");
  fechou = 0;
  o = Abrir("", 12.5, 60000);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  sandbox->AddFault({{"path", "/api/v1/Pix/Remover/" + o->PixIdpk().toStdString()}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"x","personalizado":{"list":[{"message":"Cobrança em processamento"}]}})"}});
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_FALSE(o->CobrancaPaga());
  EXPECT_TRUE(notas.avisos.join("|").contains("A cobrança PIX continua em aberto no servidor!\r\nCobrança em processamento"));
  EXPECT_EQ(Linha(), o->PixIdpk().toStdString() + "|1|1");

  // No answer to the removal: the same warning, with nothing appended.
  notas.avisos.clear();
  fechou = 0;
  o = Abrir("", 12.5, 60000);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  sandbox->AddFault({{"path", "/api/v1/Pix/Remover/" + o->PixIdpk().toStdString()}, {"kind", "drop"}});
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_EQ(notas.avisos.join("|"), "A cobrança PIX continua em aberto no servidor!");

  // The print button shows with the built print-out, and the first print hands over that document.
  notas.avisos.clear();
  fechou = 0;
  overlay = std::make_unique<TFrmPixCobranca>(*ctx, *servico, kv::core::TAtalhosGerais{}, &janela);
  o = overlay.get();
  o->IntervaloConsulta = 60000;
  std::vector<std::shared_ptr<kv::printing::TDocumento>> impressos;
  o->ImprimirQrCode = [&](const std::shared_ptr<kv::printing::TDocumento>& d) { impressos.push_back(d); };
  o->OnClose = [this](TFrmCobrancaPai*) { ++fechou; };
  o->GerarCobrancaPix("-1", kOrigemVenda, "117", "301", "", 12.5);
  ASSERT_TRUE(Aguardar([&] { return o->btnImprimirQrCode->isVisible(); }));
  ASSERT_EQ(o->Documentos().size(), 1u);
  const auto construido = o->Documentos().front();
  o->btnImprimirQrCodeClick();
  ASSERT_EQ(impressos.size(), 1u);
  EXPECT_EQ(impressos[0], construido);
  // The print loop removed the picture copy of the first print; the second gets a print-out of its own.
  for (const auto& a : construido->Frame->ArquivosTemporarios) QFile::remove(QString::fromStdString(a));
  o->btnImprimirQrCodeClick();
  ASSERT_EQ(impressos.size(), 2u);
  EXPECT_EQ(impressos[1], o->Documentos().front());
  EXPECT_NE(impressos[1], construido);
  for (const auto& a : impressos[1]->Frame->ArquivosTemporarios) EXPECT_TRUE(QFile::exists(QString::fromStdString(a)));
  // A print that raises: a Portuguese toast, the printer's own text only in the log.
  o->ImprimirQrCode = [](const std::shared_ptr<kv::printing::TDocumento>&) { throw std::runtime_error("printer offline"); };
  o->btnImprimirQrCodeClick();
  EXPECT_EQ(notas.avisos.join("|"), "Não foi possível imprimir o QRCODE do PIX!");
  EXPECT_TRUE(notas.erros.join("|").contains("btnImprimirQrCodeClick: printer offline"));
}

TEST_F(PixCobrancaTest, AFailingPollIsLoggedNotShownAndPollingResumes) {
  auto* o = Abrir("", 12.5, 60000);
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  const std::string caminho = "/api/v1/Pix/Instantaneo/" + o->PixIdpk().toStdString();
  // A settled answer without its payment data: an error, not a payment.
  sandbox->AddFault({{"path", caminho}, {"kind", "status"}, {"status", 200},
                     {"body", Json{{"status", "sucesso"}, {"registros", {{{"fmp_idpk", o->PixIdpk().toStdString()},
                                                                          {"fmp_status", "Liquidado"},
                                                                          {"fmp_financeiro_conta_idpk", 3}}}}}.dump()}});
  sandbox->AddFault({{"path", caminho}, {"kind", "500"}});
  o->IntervaloConsulta = 50;
  o->tmConsultaPix->start(10);
  ASSERT_TRUE(Aguardar([&] { return sandbox->LogOf(caminho).size() >= 2; }));
  EXPECT_FALSE(o->lyErro->isVisible());
  EXPECT_EQ(o->txtTitulo->text(), "EFETUE O PAGAMENTO DO PIX!");
  EXPECT_TRUE(notas.avisos.isEmpty()) << notas.avisos.join("|").toStdString();
  EXPECT_FALSE(o->CobrancaPaga());
  ASSERT_TRUE(Aguardar([&] { return sandbox->LogOf(caminho).size() >= 3; }));
  Pagar(o->PixIdpk());
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_pix"), 1);
}

// A poll that finds the charge unpaid (expired on the provider's side, or no answer from the server)
// shows nothing: the QR code stays under "EFETUE O PAGAMENTO DO PIX!" and the polling goes on.
TEST_F(PixCobrancaTest, AnUnpaidPollShowsNothingAndThePollingGoesOn) {
  for (const bool expirada : {true, false}) {
    SCOPED_TRACE(expirada ? "expirada" : "sem resposta");
    fechou = 0;
    auto* o = Abrir("", 12.5, 60000);
    ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
    const std::string caminho = "/api/v1/Pix/Instantaneo/" + o->PixIdpk().toStdString();
    if (expirada) {
      auto r = sandbox->Request("POST", "/_control/pix/expirar", Json{{"fmp_idpk", o->PixIdpk().toLongLong()}}.dump());
      ASSERT_EQ(r.first, 200) << r.second;
    } else {
      sandbox->AddFault({{"path", caminho}, {"kind", "drop"}, {"times", 1000}});
    }
    const size_t antes = sandbox->LogOf(caminho).size();
    o->IntervaloConsulta = 50;
    o->tmConsultaPix->start(10);
    ASSERT_TRUE(Aguardar([&] { return sandbox->LogOf(caminho).size() >= antes + 3; }));
    EXPECT_TRUE(o->lyQrCode->isVisible());
    EXPECT_FALSE(o->lyErro->isVisible());
    EXPECT_EQ(o->txtTitulo->text(), "EFETUE O PAGAMENTO DO PIX!");
    EXPECT_TRUE(notas.avisos.isEmpty()) << notas.avisos.join("|").toStdString();
    EXPECT_FALSE(o->CobrancaPaga());
    EXPECT_EQ(fechou, 0);
    sandbox->ClearFaults();
    overlay.reset();
  }
}

// A charge made on the server whose creation (an answer without the copy-and-paste code) or reload (a
// settled answer without its payment) fails: the operator is told on the screen, the cause goes to the
// log, the charge stays linked, and the cancel removes it on the server.
TEST_F(PixCobrancaTest, AFailedCreationOrReloadTellsTheOperatorAndTheCancelRemovesTheCharge) {
  for (const bool recarga : {false, true}) {
    SCOPED_TRACE(recarga ? "recarga" : "criação");
    fechou = 0;
    notas.erros.clear();
    const QString feita = CobrancaExistente();
    if (recarga) {
      Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = " + feita.toStdString());
      sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo/" + feita.toStdString()}, {"kind", "status"}, {"status", 200},
                         {"body", R"({"status":"sucesso","registros":[{"fmp_status":"Liquidado","fmp_idpk":)" +
                                      feita.toStdString() + "}]}"}});
    } else {
      sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo"}, {"method", "POST"}, {"kind", "status"}, {"status", 200},
                         {"body", R"({"status":"sucesso","registros":[{"status":"sucesso","fmp_idpk":)" +
                                      feita.toStdString() + "}]}"}});
    }
    auto* o = Abrir(recarga ? feita : QString());
    ASSERT_TRUE(Aguardar([&] { return o->btnCancelarCobranca->isVisible(); }));
    EXPECT_FALSE(o->lyQrCode->isVisible());
    EXPECT_FALSE(o->lyLoading->isVisible());
    EXPECT_FALSE(o->txtTitulo->isVisible());  // no "AGUARDE!" over the failure
    ASSERT_TRUE(o->lyErro->isVisible());
    EXPECT_EQ(o->txtMsgErro->text(), "Não foi possível gerar a cobrança PIX!\nCancele a cobrança e tente novamente.");
    EXPECT_EQ(o->PixIdpk(), feita);
    EXPECT_EQ(Linha(), feita.toStdString() + "|1|1");
    EXPECT_TRUE(notas.erros.join("|").contains(recarga ? "Retorno Ziridov sem dados do pagamento PIX."
                                                       : "Retorno Ziridov sem o código copia e cola da cobrança PIX."));
    QTest::keyClick(o, Qt::Key_Escape);
    ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
    EXPECT_FALSE(o->CobrancaPaga());
    EXPECT_EQ(sandbox->LogOf("/api/v1/Pix/Remover/" + feita.toStdString()).size(), 1u);
    EXPECT_EQ(CobrancasNoServidor(), 0u);
    EXPECT_EQ(Linha(), "0|1|1");
    overlay.reset();
  }
}

// A reload whose old charge is not settled goes on to a new charge under "GERANDO"; when that new charge
// is refused, the old id is still the overlay's, so the cancel removes the old charge and unlinks the line.
TEST_F(PixCobrancaTest, AReloadWhoseNewChargeFailsKeepsTheOldChargeForTheCancel) {
  const QString antiga = CobrancaExistente();
  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = " + antiga.toStdString());
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo/" + antiga.toStdString()}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"Consulta indisponível"})"}});
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo"}, {"method", "POST"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"Conta PIX bloqueada"})"}});
  auto* o = Abrir(antiga);
  ASSERT_TRUE(Aguardar([&] { return o->lyErro->isVisible(); }));
  EXPECT_EQ(o->txtMsgErro->text(), "Conta PIX bloqueada");
  EXPECT_EQ(o->txtTitulo->text(), "AGUARDE! GERANDO COBRANÇA PIX.");
  EXPECT_EQ(o->PixIdpk(), antiga);
  EXPECT_EQ(Linha(), antiga.toStdString() + "|1|1");
  o->btnCancelarCobrancaClick();
  ASSERT_TRUE(Aguardar([&] { return fechou > 0; }));
  EXPECT_EQ(sandbox->LogOf("/api/v1/Pix/Remover/" + antiga.toStdString()).size(), 1u);
  EXPECT_EQ(CobrancasNoServidor(), 0u);
  EXPECT_EQ(Linha(), "0|1|1");
}

TEST_F(PixCobrancaTest, Screenshots) {
  using kv::payment::test::CapturarSobreposicao;
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo"}, {"kind", "delay"}, {"delay_ms", 3000}});
  auto* o = Abrir("", 44.38, 60000);
  CapturarSobreposicao(janela, *o, "pix-gerando");
  ASSERT_TRUE(Aguardar([&] { return o->lyQrCode->isVisible(); }));
  CapturarSobreposicao(janela, *o, "pix-qrcode");
  overlay.reset();
  sandbox->AddFault({{"path", "/api/v1/Pix/Instantaneo"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"x","personalizado":{"list":[{"message":"A conta PIX da empresa não está ativa."}]}})"}});
  o = Abrir("", 44.38, 60000);
  ASSERT_TRUE(Aguardar([&] { return o->lyErro->isVisible(); }));
  CapturarSobreposicao(janela, *o, "pix-recusada");
}

}  // namespace
}  // namespace kv::payment
