// The receivables, returns and voucher screens offscreen on a real database: marks from the list
// reach the receipt, which posts and refuses as its service does; the return wizard saves what it
// shows; the voucher entry refuses a zero value; and each screen drawn at the counter's sizes into
// build/artifacts/screenshots/receber-*.png with no widget outside the window. The detail's PIX QR
// code reads back (zxing) as the charge's fmp_hash.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QApplication>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <atomic>
#include <iostream>

#include "backoffice/cobrancas_conta.h"
#include "backoffice/screens/frm_conta_receber_detalhes.h"
#include "backoffice/screens/frm_conta_receber_recebimento.h"
#include "backoffice/screens/frm_contas_receber.h"
#include "shell/screens/programa.h"
#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_finalizadas.h"
#include "backoffice/screens/frm_vale_credito.h"
#include "core/resource_thread.h"
#include "sale_fixture.h"
#include "support/test_env.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class ReceberTelasTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    qputenv("KORVESSA_HOME", dir.toUtf8());
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
         "fop_cobranca_integrada) values (1, 1, 'Dinheiro', 1, 1, 'N')");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
         "fop_cobranca_integrada) values (17, 1, 'PIX cobrança', 17, 1, 'S')");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
         "values (88, 1, 'Vale-crédito', 88, 1)");
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo) values (4, 1, 'Caixa', 'C')");
    const char* contas[][4] = {{"1", "100", "2026-03-10", "Ana Souza"}, {"2", "50", "2026-03-20", "Ana Souza"},
                               {"3", "80", "2026-04-20", "Bruno Lima"}};
    for (const auto& c : contas)
      Exec(std::string("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, "
                       "fmo_data_vencimento, fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_multa, "
                       "fmo_ultima_alteracao) values (") +
           c[0] + ", 1, 'Aberta', " + c[1] + ", '" + c[2] + "', 9, '" + c[3] + "', 'Parcela " + c[0] + "', 2, current_timestamp)");
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
         "ven_cliente_nome, ven_valor_total) values (100, '42', 1, 'venda', 'Finalizada', '2026-03-19', '10:00:00', "
         "'Ana Souza', 30)");
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
         "vei_valor_total) values (1, 100, 'Caneta azul', 3, 10, 30)");
    caixa = std::make_unique<TCaixa>(*ctx);
  }
  // The finished receipt builds its printouts from this test's database and clock.
  void ImprimirNestaBase(TFrmContaReceberFinalizada& fim) {
    fim.ContextoAtual = [this] {
      printing::TContextoImpressao c;
      c.Leitura = leitura.get();
      c.Agora = relogio.Agora();
      return c;
    };
  }
  void TearDown() override {
    kv::core::TMyThread::Aguardar(5000);  // a list's page still read on a worker uses the database
    if (HasFailure())
      for (const auto& a : notificador.avisos) std::cerr << "aviso: " << a.texto.toStdString() << "\n";
    if (HasFailure())
      for (const auto& e : notificador.erros) std::cerr << "erro: " << e.toStdString() << "\n";
    caixa.reset();
    SaleDbTest::TearDown();
  }
  // Draws the screen at each size into the artifacts folder; every visible child inside the window.
  void Fotografar(QWidget& tela, const QString& nome) {
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    for (const QSize s : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      tela.resize(s);
      tela.show();
      QTest::qWait(30);
      const QRect janela(QPoint(0, 0), s);
      for (QWidget* w : tela.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        const QRect r(w->mapTo(&tela, QPoint(0, 0)), w->size());
        // Children of a scrolled area may lie beyond its view; the area itself is checked.
        bool rolado = false;
        for (QWidget* p = w->parentWidget(); p && p != &tela; p = p->parentWidget())
          if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) rolado = true;
        if (!rolado) EXPECT_TRUE(janela.contains(r)) << nome.toStdString() << " " << w->metaObject()->className() << " "
                                                     << w->objectName().toStdString() << " at " << s.width();
      }
      tela.grab().save(QStringLiteral("%1/receber-%2-%3x%4.png").arg(pasta, nome).arg(s.width()).arg(s.height()));
    }
  }
  // The rows shown once the page, read on a worker, has its cards.
  static QStringList Listados(TFrmContasReceber& lista) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lista.Listando(); }, 5000));
    return lista.IdsListados();
  }
  QString dir = QString::fromStdString(kv::test::NewTempDir("receber_telas"));
  std::unique_ptr<TCaixa> caixa;
};

TEST_F(ReceberTelasTest, MarksFromTheListAreReceivedOnTheReceiptScreen) {
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Caixa = caixa.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  lista.FrameEnter();
  EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  // Each box: its name with its count, then its amount; the total counts and sums the four.
  const QStringList caixas = lista.TextosTotalizadores();
  ASSERT_EQ(caixas.size(), 5);
  const char* esperadas[][2] = {{"Vencidos (1)", "R$ 100,00"}, {"Vencem hoje (1)", "R$ 50,00"}, {"A vencer (1)", "R$ 80,00"},
                                {"Recebidos (0)", "R$ 0,00"},  {"Total (3)", "R$ 230,00"}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(caixas[i], QString::fromUtf8(esperadas[i][0]) + "\n" + QString::fromUtf8(esperadas[i][1]));
  EXPECT_FALSE(lista.BotaoReceber()->isVisible());
  // The first mark moves no card: the next tap lands where the finger aims.
  lista.show();
  const auto topoPrimeiroCard = [&] {
    QApplication::processEvents();
    const auto cards = lista.Itens();
    return cards.empty() ? -1 : cards.front()->mapTo(&lista, QPoint(0, 0)).y();
  };
  const int topo = topoPrimeiroCard();
  ASSERT_GT(topo, 0);
  // Each row is a card named by its order, carrying its receivable's id, tag text and link.
  {
    auto* primeiro = dynamic_cast<TFrmCardContaReceber*>(lista.Itens().front());
    ASSERT_NE(primeiro, nullptr);
    EXPECT_EQ(primeiro->objectName(), QStringLiteral("TFrmCardContaReceber0"));
    EXPECT_EQ(lista.Itens().back()->objectName(),
              QStringLiteral("TFrmCardContaReceber") + QString::number(lista.Itens().size() - 1));
    EXPECT_EQ(primeiro->MovimentoIdpk, QStringLiteral("1"));
    EXPECT_EQ(primeiro->property("MovimentoIdpk").toString(), QStringLiteral("1"));
  }
  lista.SelecionarContaTap("1");
  EXPECT_EQ(topoPrimeiroCard(), topo);
  lista.SelecionarContaTap("2");
  EXPECT_EQ(topoPrimeiroCard(), topo);
  EXPECT_EQ(lista.TextoSelecionadas()->text(), "Contas a receber selecionadas (2)");
  EXPECT_FALSE(lista.BotaoReceber()->isHidden());
  lista.FiltrarSituacao("vencidas");
  EXPECT_EQ(Listados(lista), QStringList({"1"}));
  Fotografar(lista, "lista");

  TAmbienteRecebimento ar;
  ar.Contexto = ctx.get();
  ar.Caixa = caixa.get();
  TFrmContaReceberRecebimento rec(ar);
  rec.resize(1366, 768);
  rec.FrameEnter();
  EXPECT_EQ(rec.Cabecalho()->text(), "Contas a receber selecionadas (2)");
  // The integrated PIX is left off with its reason; a credit voucher is not offered (nothing here would
  // spend it).
  EXPECT_EQ(rec.FormaPagamento()->count(), 1);
  EXPECT_EQ(rec.FormaPagamento()->findText("PIX cobrança"), -1);
  EXPECT_EQ(rec.FormaPagamento()->findText("Vale-crédito"), -1);
  EXPECT_FALSE(rec.FormaPagamento()->toolTip().isEmpty());
  EXPECT_EQ(rec.Totais()[4], "R$ 152,00");  // 100 + 2% fine + 50
  rec.Valor()->setText("abc");
  rec.FormaPagamento()->setCurrentIndex(0);
  rec.Conta()->setCurrentIndex(0);
  rec.btnReceberTap();
  EXPECT_TRUE(notificador.Disse("Obrigatório informar um valor a receber!"));
  rec.Valor()->setText("200,00");
  rec.btnReceberTap();
  EXPECT_TRUE(notificador.Disse("Não é permitido informar o valor a receber maior que o total a receber!"));
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 0);
  Fotografar(rec, "recebimento");
  rec.Valor()->setText("152,00");
  rec.btnReceberTap();
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 2);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where fmo_status = 'Quitada'"), 2);
  rec.FrameExit();

  TFrmContaReceberFinalizada fim(*ctx);
  ImprimirNestaBase(fim);
  fim.SetParams({{"valor_recebido", 152.0}, {"cliente_idpk", "9"}, {"contas_recebidas", {"2;50", "1;102"}},
                 {"forma_pagamento", "Dinheiro"}, {"data_quitacao", "20/03/2026"}});
  fim.FrameEnter();
  EXPECT_EQ(fim.ValorRecebido()->text(), "Valor recebido: R$ 152,00");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fim.Montando(); }, 10000));
  EXPECT_EQ(fim.TituloDocumento()->text(), "Recibo");
  // Below 950 px the summary (550 high) is above the preview (320 x 500); from 950 they sit side by
  // side, the preview 282 wide on the right.
  fim.show();
  fim.resize(900, 700);
  QTest::qWait(50);
  fim.FrameResize();
  EXPECT_EQ(fim.Dados()->height(), 550);
  EXPECT_EQ(fim.Impressao()->size(), QSize(320, 500));
  EXPECT_GE(fim.Impressao()->y(), fim.Dados()->geometry().bottom());
  fim.resize(1366, 768);
  QTest::qWait(50);
  fim.FrameResize();
  EXPECT_EQ(fim.Impressao()->width(), 282);
  EXPECT_EQ(fim.Dados()->size(), QSize(500, 600));
  EXPECT_GT(fim.Impressao()->x(), fim.Dados()->geometry().right());
  Fotografar(fim, "finalizado");
  // Esc, the hardware back key and Enter, the key the back button names, are taken (they lead back to
  // the list; Enter only when its press was made here); other keys pass.
  for (const int tecla : {int(Qt::Key_Escape), int(Qt::Key_Back), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_A)}) {
    int key = tecla;
    fim.FrameKeyUp(key, 0);
    EXPECT_EQ(key, tecla == Qt::Key_A ? tecla : 0) << tecla;
  }

  TFrmContasReceberDetalhes det(*ctx);
  det.AbrirDetalhesContaReceber("1");
  ASSERT_GE(det.Lancamentos().size(), 1u);
  det.Abas()->setCurrentIndex(2);
  Fotografar(det, "detalhe");

  // The receivable's PIX charge: its QR code reads back as the copy-and-paste code; one without a
  // code shows the toast instead.
  const std::string hash =
      "00020101021226900014br.gov.bcb.pix2568pix.exemplo.com.br/qr/v2/cobv/9d36b84fc70b478fb95c12729b90ca255204000053039865802BR5913MERCADO "
      "EXEMPLO6009SAO PAULO62070503***6304ABCD";
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_financeiro_movimento_idpk, fmp_status, "
       "fmp_descricao, fmp_vencimento, fmp_valor, fmp_hash, fmp_excluido) values (7, 1, 4, 1, 'Pendente', 'PIX da parcela', "
       "'2026-04-30', 70, '" + hash + "', 'N')");
  det.AbrirDetalhesContaReceber("1");
  const auto cobrancas = ListarCobrancasConta(*ctx, "1");
  ASSERT_EQ(cobrancas.size(), 1u);
  det.resize(1366, 768);
  det.show();
  det.VisualizarPix(cobrancas[0]);
  ASSERT_TRUE(det.PainelPix()->isVisible());
  // The detail body steps aside while the PIX panel shows, and "Voltar" brings it back.
  EXPECT_FALSE(det.Cartao()->isVisible());
  QPushButton* voltarPix = nullptr;
  for (auto* b : det.PainelPix()->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Voltar")) voltarPix = b;
  ASSERT_NE(voltarPix, nullptr);
  voltarPix->click();
  EXPECT_TRUE(det.Cartao()->isVisible());
  EXPECT_FALSE(det.PainelPix()->isVisible());
  det.VisualizarPix(cobrancas[0]);
  EXPECT_EQ(det.CopiaColaPix()->text().toStdString(), hash);
  const QImage qr = det.QrCodePix()->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
  std::vector<uint8_t> lum(static_cast<size_t>(qr.width()) * qr.height());
  for (int y = 0; y < qr.height(); ++y)
    for (int x = 0; x < qr.width(); ++x) lum[static_cast<size_t>(y) * qr.width() + x] = qGray(qr.pixel(x, y));
  ZXing::DecodeHints dicas;
  dicas.setFormats(ZXing::BarcodeFormat::QRCode);
  const auto lido = ZXing::ReadBarcode(ZXing::ImageView(lum.data(), qr.width(), qr.height(), ZXing::ImageFormat::Lum), dicas);
  ASSERT_TRUE(lido.isValid());
  EXPECT_EQ(lido.text(), hash) << "the QR is the stored fmp_hash";
  // The panel covers the whole overlay; the bitmap (4 modules of quiet zone, 5 px a module) is stretched
  // over the 230 px box unsmoothed: only pure black and white, a white border all round.
  EXPECT_EQ(det.PainelPix()->geometry(), det.rect());
  EXPECT_EQ(qr.size(), QSize(230, 230));
  bool soPretoEBranco = true;
  for (uint8_t v : lum) soPretoEBranco = soPretoEBranco && (v == 0 || v == 255);
  EXPECT_TRUE(soPretoEBranco) << "smoothed scaling";
  for (int i = 0; i < 230; ++i) {
    ASSERT_EQ(lum[static_cast<size_t>(i)], 255) << "top quiet zone, column " << i;
    ASSERT_EQ(lum[static_cast<size_t>(i) * 230], 255) << "left quiet zone, row " << i;
  }
  Fotografar(det, "detalhe-pix");
  auto semCodigo = cobrancas[0];
  semCodigo.Hash.clear();
  det.VisualizarPix(semCodigo);
  EXPECT_TRUE(notificador.Disse("URL para gerar o QRCODE não existe!"));
}

// A receipt whose cash line cannot be written is not made: the operator is told the register's own
// failure, and the receivable stays open with nothing written.
TEST_F(ReceberTelasTest, AReceiptWhoseCashLineFailsSaysSoAndReceivesNothing) {
  parametroControlarCaixa = "S";
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk = 2");
  Falhar("insert", "financeiro_conta_lancamento", "new.fcl_origem = 5");
  TAmbienteRecebimento ar;
  ar.Contexto = ctx.get();
  ar.Caixa = caixa.get();
  TFrmContaReceberRecebimento rec(ar);
  rec.resize(1366, 768);
  rec.FrameEnter();
  rec.FormaPagamento()->setCurrentIndex(0);
  rec.Conta()->setCurrentIndex(0);
  rec.Valor()->setText("50,00");
  notificador.avisos.clear();
  rec.btnReceberTap();
  ASSERT_EQ(notificador.avisos.size(), 1u);
  const Aviso& a = notificador.avisos[0];
  EXPECT_TRUE(a.texto.startsWith(QStringLiteral("Não foi possível lançar o recebimento no caixa!\r\n\r\n")))
      << a.texto.toStdString();
  EXPECT_EQ(a.tipo, "erro");
  EXPECT_EQ(a.segundos, 6);
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 0);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 5"), 0);
  EXPECT_EQ(Str("select fmo_status from financeiro_movimento where fmo_idpk = 2"), "Aberta");
  rec.FrameExit();
}

// The card area is as high as its cards up to five; a sixth scrolls inside it, and the titles leave
// room for the scroll bar. The last card removed leaves the empty marker, and "Receber" then goes
// back once per tap, a double tap included.
// A receipt that cannot be built ends the building: its toast, and no payment proof after it, even
// with a PIX charge that has one.
TEST_F(ReceberTelasTest, AReceiptThatCannotBeBuiltBuildsNoProofAfterIt) {
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, "
       "fmp_financeiro_movimento_idpk, fmp_status, fmp_valor, fmp_excluido) values (8, 1, 4, 1, 'Pago', 100, 'N')");
  TFrmContaReceberFinalizada fim(*ctx);
  ImprimirNestaBase(fim);
  fim.SetParams({{"valor_recebido", 100.0}, {"contas_recebidas", JsonValores::array()}, {"cobranca_idpk", "8"},
                 {"cobranca_tipo", "pix"}, {"forma_pagamento", "PIX cobrança"}});
  fim.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fim.Montando(); }, 10000));
  EXPECT_TRUE(notificador.Disse("Não foi possível gerar as impressões\r\nImpossível gerar recibo: contas_recebidas vazio."));
  EXPECT_TRUE(fim.Documentos().empty());
  EXPECT_EQ(fim.TituloDocumento()->text(), "Nenhum documento para exibir");
  fim.FrameExit();
}

TEST_F(ReceberTelasTest, TheReceiptCardAreaFollowsItsCardsDownToTheEmptyMarker) {
  for (int i = 4; i <= 8; ++i)
    Exec("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, fmo_data_vencimento, "
         "fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_ultima_alteracao) values (" + std::to_string(i) +
         ", 1, 'Aberta', 10, '2026-05-01', 9, 'Ana Souza', 'Parcela', current_timestamp)");
  Exec("update financeiro_movimento set selecionado = 1");
  TAmbienteRecebimento ar;
  ar.Contexto = ctx.get();
  ar.Caixa = caixa.get();
  TFrmContaReceberRecebimento rec(ar);
  rec.resize(1366, 768);
  rec.show();
  rec.FrameEnter();
  const int titulos = rec.TitulosColunas()->height();
  ASSERT_GT(titulos, 0);
  // Cards left after each removal: height of the area, right margin of the titles.
  const struct {
    const char* remover;
    int cards, altura, margem;
  } passos[] = {{nullptr, 8, titulos + 280 + 1, 20}, {"8", 7, titulos + 280 + 1, 20}, {"7", 6, titulos + 280 + 1, 20},
                {"6", 5, titulos + 5 * 55 + 1, 4},  {"5", 4, titulos + 4 * 55 + 1, 4},   {"4", 3, titulos + 3 * 55 + 1, 4},
                {"3", 2, titulos + 2 * 55 + 1, 4},  {"2", 1, titulos + 55 + 1, 4},       {"1", 0, titulos + 1, 4}};
  for (const auto& p : passos) {
    SCOPED_TRACE(p.cards);
    if (p.remover) rec.ContaReceberExcluirTap(p.remover);
    EXPECT_EQ(rec.QuantidadeCards(), p.cards);
    EXPECT_EQ(rec.AreaContas()->height(), p.altura);
    EXPECT_EQ(rec.TitulosColunas()->layout()->contentsMargins().right(), p.margem);
    EXPECT_EQ(rec.NenhumaConta()->isVisible(), p.cards == 0);
  }
  EXPECT_EQ(rec.NenhumaConta()->text(), "Ops,\nnenhuma conta foi encontrada");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), 0);
  const auto voltas = [&] {
    int n = 0;
    for (const auto& a : notificador.avisos) n += a.texto == "Nenhuma conta a receber selecionada!";
    return n;
  };
  QTest::mouseClick(rec.BotaoReceber(), Qt::LeftButton);
  QTest::mouseClick(rec.BotaoReceber(), Qt::LeftButton);
  EXPECT_EQ(voltas(), 1) << "the second tap of a double tap does nothing";
  QTest::qWait(120);
  QTest::mouseClick(rec.BotaoReceber(), Qt::LeftButton);
  EXPECT_EQ(voltas(), 2);
}

// A card lights up under the pointer and goes back to white when it leaves; its border is a plain
// grey line. The payment-method box takes one change per touch: a second within 100 ms is ignored.
TEST_F(ReceberTelasTest, AReceiptCardLightsUnderThePointerAndTheBoxesTakeOneChangePerTouch) {
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
       "fop_cobranca_integrada) values (2, 1, 'Cheque', 2, 1, 'N')");
  Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk = 1");
  TAmbienteRecebimento ar;
  ar.Contexto = ctx.get();
  ar.Caixa = caixa.get();
  TFrmContaReceberRecebimento rec(ar);
  rec.resize(1366, 768);
  rec.show();
  rec.FrameEnter();
  TFrmCardContaReceberSelecionada* card = nullptr;
  for (QFrame* f : rec.findChildren<QFrame*>())
    if (auto* c = dynamic_cast<TFrmCardContaReceberSelecionada*>(f); c && !card) card = c;
  ASSERT_TRUE(card);
  // Named by its place among the cards, with its receivable.
  EXPECT_EQ(card->objectName(), QStringLiteral("TFrmCardContaReceberSelecionada1"));
  ASSERT_NE(card->Conta, nullptr);
  EXPECT_EQ(card->property("MovimentoIdpk").toString(), card->Conta->MovimentoIdpk);
  QApplication::processEvents();
  const auto cor = [&](int x, int y) { return card->grab().toImage().pixelColor(x, y).name(); };
  EXPECT_EQ(cor(0, card->height() / 2), "#e5e7eb");
  EXPECT_EQ(cor(card->width() - 1, card->height() / 2), "#e5e7eb");
  EXPECT_EQ(cor(3, 3), "#ffffff");
  QEvent entra(QEvent::Enter);
  QApplication::sendEvent(card, &entra);
  EXPECT_EQ(cor(3, 3), "#f0f2f4");
  QEvent sai(QEvent::Leave);
  QApplication::sendEvent(card, &sai);
  EXPECT_EQ(cor(3, 3), "#ffffff");

  QComboBox* forma = rec.FormaPagamento();
  ASSERT_EQ(forma->count(), 2);
  forma->setFocus();
  QTest::keyClick(forma, Qt::Key_Down);
  const int primeira = forma->currentIndex();
  ASSERT_GE(primeira, 0);
  QTest::keyClick(forma, Qt::Key_Down);
  EXPECT_EQ(forma->currentIndex(), primeira) << "a change within 100 ms of the last is ignored";
  QTest::qWait(120);
  QTest::keyClick(forma, primeira == 0 ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_NE(forma->currentIndex(), primeira);
  EXPECT_TRUE(forma->isEnabled());

  // A fine and interest changed with an amount typed: "Resta" is the new total less that amount.
  rec.Valor()->setText(QStringLiteral("30,00"));
  rec.DefinirJurosMulta(card->Conta->MovimentoIdpk, QStringLiteral("0,00"));
  EXPECT_EQ(rec.Totais()[4], "R$ 100,00");
  EXPECT_EQ(rec.Resta()->text(), "Resta: R$ 70,00");

  // Leaving the amount: a decimal number stays as typed, anything else goes back to "0,00".
  struct Caso {
    const char *digitado, *fica, *resta;
  };
  for (const Caso& c : {Caso{"12,", "0,00", "R$ 100,00"}, Caso{"1,234", "1,234", "R$ 98,77"}, Caso{",5", ",5", "R$ 99,50"},
                        Caso{"1.000", "0,00", "R$ 100,00"}, Caso{"", "0,00", "R$ 100,00"}}) {
    rec.Valor()->setText(QString::fromUtf8(c.digitado));
    emit rec.Valor()->editingFinished();
    EXPECT_EQ(rec.Valor()->text(), QString::fromUtf8(c.fica)) << c.digitado;
    EXPECT_EQ(rec.Resta()->text(), QStringLiteral("Resta: ") + QString::fromUtf8(c.resta)) << c.digitado;
  }
}

// Opening the list, the first time in a run or again, writes nothing to the database; the first
// opening clears a mark an earlier run left, and that mark alone.
TEST_F(ReceberTelasTest, OpeningTheListWritesNothingAndClearsOnlyALeftMark) {
  const auto escritos = [&] {
    db::Query q(*ctx->Escrita);
    q.Open("select r.mon$record_inserts + r.mon$record_updates + r.mon$record_deletes from mon$attachments a join "
           "mon$record_stats r on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
    return q.Fields(0).AsFloat();
  };
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  {
    TFrmContasReceber lista(amb);
    lista.resize(1366, 768);
    const double antes = escritos();
    lista.PrimeiraAberturaFrame();
    lista.FrameEnter();
    lista.FrameExit();
    lista.FrameEnter();
    EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
    EXPECT_EQ(escritos(), antes);
  }
  Exec("update financeiro_movimento set selecionado = 1 where fmo_idpk = 2");
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  const double antes = escritos();
  lista.PrimeiraAberturaFrame();
  lista.FrameEnter();
  EXPECT_EQ(escritos() - antes, 1);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), 0);
  EXPECT_TRUE(lista.TextoSelecionadas()->isHidden());
}

// "Limpar" on a panel made the day before clears to the month up to today, and leaves the date
// switches as they were; the saved account keys its id as a number.
TEST_F(ReceberTelasTest, ClearingTheFilterUsesTodayAndKeepsTheDateSwitches) {
  QDate hoje(2026, 3, 20);
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [&] { return hoje; };
  TFrmContasReceber lista(amb);
  // Before the first totals run the boxes show their captions.
  EXPECT_EQ(lista.TextosTotalizadores(),
            QStringList({"Vencidos", "Vencem hoje", "A vencer", "Recebidas", "Total do período"}));
  lista.resize(1366, 768);
  lista.PrimeiraAberturaFrame();
  lista.FrameEnter();
  EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  auto* filtro = static_cast<TFrmFiltroContaReceber*>(lista.FiltroPainel());
  ASSERT_NE(filtro, nullptr);
  EXPECT_EQ(filtro->findChild<QFrame*>(QStringLiteral("rctFundoFiltro"))->height(), 420);
  lista.BotaoFiltro()->click();
  // No account is chosen at first ("Todos" is an entry, not the starting choice).
  EXPECT_EQ(filtro->cbbConta->currentIndex(), -1);
  filtro->cbbConta->setCurrentIndex(filtro->cbbConta->findData(QStringLiteral("4")));
  filtro->btnSalvarFiltroTap();
  QFile arquivo(filtro->filtroFilePath);
  ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
  const auto salvo = JsonValores::parse(arquivo.readAll().toStdString());
  EXPECT_TRUE(salvo["cbbConta"]["fco_idpk"].is_number_integer()) << salvo.dump();
  EXPECT_EQ(salvo["cbbConta"]["fco_idpk"], 4);
  EXPECT_EQ(salvo["sql_status"], "") << salvo.dump();
  EXPECT_EQ(salvo["sql_conta"], "(fmo_financeiro_conta_idpk = 4)") << salvo.dump();
  EXPECT_EQ(salvo["where"], "(fmo_financeiro_conta_idpk = 4)") << salvo.dump();

  lista.BotaoFiltro()->click();
  // Each date row takes input only while its switch is on.
  auto* lyVencimento = filtro->findChild<QWidget*>(QStringLiteral("LyDataVencimento"));
  ASSERT_TRUE(lyVencimento);
  EXPECT_FALSE(filtro->DeDataVencimento->isEnabled());
  filtro->SwFiltraVencimento->setChecked(true);
  EXPECT_TRUE(lyVencimento->isEnabled());
  EXPECT_TRUE(filtro->AteDataVencimento->isEnabled());
  EXPECT_FALSE(filtro->findChild<QWidget*>(QStringLiteral("LyDataEmissao"))->isEnabled());
  filtro->btnAplicarTap();
  hoje = QDate(2026, 4, 20);  // the counter was left running for a month
  lista.BotaoFiltro()->click();
  filtro->btnLimparFiltroTap();
  // Closed as cancelled: "Aberta" and no account show, while the list has the cleared filter.
  EXPECT_EQ(filtro->cbbStatus->currentIndex(), 1);
  EXPECT_EQ(filtro->Filtro().Status, 0);
  EXPECT_EQ(filtro->cbbConta->currentIndex(), -1);
  EXPECT_TRUE(filtro->SwFiltraVencimento->isChecked());
  EXPECT_EQ(filtro->Filtro().DeVencimento, QDate(2026, 3, 20));
  EXPECT_EQ(filtro->Filtro().AteVencimento, QDate(2026, 4, 20));
  EXPECT_TRUE(filtro->Filtro().ContaIdpk.isEmpty());
  EXPECT_EQ(Listados(lista), QStringList({"2", "3"}));
  // The "tipo" of the opening parameters is kept.
  filtro->Open(QByteArrayLiteral(R"({"tipo":"receber"})"));
  EXPECT_EQ(filtro->Tipo, QStringLiteral("receber"));
  filtro->btnCancelarTap();
}

// The saved filter's keys in their order; a saved account that is gone keeps its condition and its
// "Conta:" chip until the next "Aplicar"; a cancel puts back the status, the account ("Todos" too) and
// the dates, and leaves the date switches as the operator left them.
TEST_F(ReceberTelasTest, ASavedAccountThatIsGoneKeepsItsChipAndACancelKeepsTheSwitches) {
  const QDate hoje(2026, 3, 20);
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [&] { return hoje; };
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo) values (5, 1, 'Banco', 'B')");
  {
    TFrmContasReceber lista(amb);
    lista.resize(1366, 768);
    lista.PrimeiraAberturaFrame();
    lista.FrameEnter();
    Listados(lista);
    auto* filtro = static_cast<TFrmFiltroContaReceber*>(lista.FiltroPainel());
    lista.BotaoFiltro()->click();
    filtro->cbbConta->setCurrentIndex(filtro->cbbConta->findData(QStringLiteral("5")));
    filtro->btnSalvarFiltroTap();
    EXPECT_EQ(Listados(lista), QStringList());
    QFile arquivo(filtro->filtroFilePath);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const auto salvo = JsonValores::parse(arquivo.readAll().toStdString());
    std::vector<std::string> chaves;
    for (auto it = salvo.begin(); it != salvo.end(); ++it) chaves.push_back(it.key());
    EXPECT_EQ(chaves, (std::vector<std::string>{"sql_status", "sql_conta", "where", "order_by", "cbbStatus", "cbbConta"}))
        << salvo.dump();
  }
  Exec("delete from financeiro_conta where fco_idpk = 5");
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  lista.PrimeiraAberturaFrame();
  lista.FrameEnter();
  auto* filtro = static_cast<TFrmFiltroContaReceber*>(lista.FiltroPainel());
  EXPECT_EQ(Listados(lista), QStringList());
  EXPECT_EQ(filtro->cbbConta->currentIndex(), -1);
  EXPECT_TRUE(lista.Chips().contains(QStringLiteral("Conta: Banco"))) << lista.Chips().join('|').toStdString();
  // Cancelled: the status and the due dates come back, the due switch stays on; the gone account stays in force.
  lista.BotaoFiltro()->click();
  const int status = filtro->cbbStatus->currentIndex();
  filtro->cbbStatus->setCurrentIndex(5);
  filtro->SwFiltraVencimento->setChecked(true);
  filtro->DeDataVencimento->setDate(QDate(2026, 1, 1));
  filtro->btnCancelarTap();
  EXPECT_EQ(filtro->cbbStatus->currentIndex(), status);
  EXPECT_EQ(filtro->DeDataVencimento->date(), hoje.addMonths(-1));
  EXPECT_TRUE(filtro->SwFiltraVencimento->isChecked());
  EXPECT_TRUE(filtro->findChild<QWidget*>(QStringLiteral("LyDataVencimento"))->isEnabled());
  EXPECT_EQ(filtro->Filtro().ContaIdpk, QStringLiteral("5"));
  // The next "Aplicar" takes what the panel shows: no account.
  lista.BotaoFiltro()->click();
  filtro->SwFiltraVencimento->setChecked(false);
  filtro->btnAplicarTap();
  EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  EXPECT_FALSE(lista.Chips().join('|').contains(QStringLiteral("Conta:")));
  // Opened with "Todos", a cancel puts "Todos" back, not an empty account combo.
  lista.BotaoFiltro()->click();
  filtro->cbbConta->setCurrentIndex(0);
  filtro->btnAplicarTap();
  lista.BotaoFiltro()->click();
  filtro->cbbStatus->setCurrentIndex(2);
  filtro->btnCancelarTap();
  EXPECT_EQ(filtro->cbbConta->currentIndex(), 0);
  EXPECT_EQ(filtro->cbbConta->currentText(), QStringLiteral("Todos"));
}

// The list reads each page on a worker under "Listando contas a receber...": the boxes are filled when
// the listing starts, on the main thread; the cards are made only after the page is read and the
// worker's 50 ms pause, and the overlay closes with them.
TEST_F(ReceberTelasTest, TheListReadsItsPageOnAWorkerUnderItsOverlay) {
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  lista.show();
  QStringList carregando;
  bool aberto = false;
  lista.ExibirCarregando = [&](const QString& t) {
    carregando << t;
    aberto = true;
  };
  lista.FecharCarregando = [&] { aberto = false; };
  lista.VerificarPendencias = [] {};
  QThread* principal = QThread::currentThread();
  std::atomic<int> pausas{0}, pausasNoPrincipal{0}, ultimaPausa{0};
  std::atomic<bool> liberar{false};
  lista.PausaListagem = [&](int ms) {
    ++pausas;
    if (QThread::currentThread() == principal) ++pausasNoPrincipal;
    ultimaPausa = ms;
    while (!liberar) QThread::msleep(2);  // held until the test has looked
  };
  lista.FrameEnter();
  EXPECT_TRUE(lista.TextosTotalizadores()[4].startsWith("Total (3)"));
  EXPECT_EQ(carregando, QStringList{"Listando contas a receber..."});
  ASSERT_TRUE(QTest::qWaitFor([&] { return pausas == 1; }, 5000));
  QTest::qWait(60);
  EXPECT_TRUE(lista.Itens().empty()) << "no card before the page's pause has ended";
  EXPECT_TRUE(aberto);
  EXPECT_TRUE(lista.Listando());
  liberar = true;
  EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  EXPECT_FALSE(aberto);
  EXPECT_EQ(pausasNoPrincipal, 0);
  EXPECT_EQ(ultimaPausa, 50);
  // A box tapped lists again the same way: cleared at once, its rows back from a worker.
  lista.FiltrarSituacao("abertas");
  EXPECT_TRUE(lista.Itens().empty());
  EXPECT_TRUE(aberto);
  EXPECT_EQ(Listados(lista), QStringList({"3"}));
  EXPECT_EQ(pausas, 2);
  EXPECT_FALSE(aberto);
  EXPECT_TRUE(notificador.avisos.empty()) << "the boxes and the page read without a failure";
}

// The "Status" title stands 23 from the right while the cards overflow the list, 4 while they fit.
TEST_F(ReceberTelasTest, TheStatusTitleMarginFollowsTheCardsOverflow) {
  for (int i = 10; i < 25; ++i)
    Exec("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, fmo_data_vencimento, "
         "fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_ultima_alteracao) values (" + std::to_string(i) +
         ", 1, 'Aberta', 10, '2026-04-20', 9, 'Ana Souza', 'Parcela', current_timestamp)");
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  TFrmContasReceber lista(amb);
  lista.resize(1366, 500);
  lista.show();
  lista.FrameEnter();
  ASSERT_EQ(Listados(lista).size(), 18);
  QApplication::processEvents();
  const QScrollBar* barra = lista.Rolagem()->verticalScrollBar();
  ASSERT_TRUE(barra->isVisible());
  ASSERT_TRUE(lista.CabecalhoColunas());
  EXPECT_EQ(lista.CabecalhoColunas()->layout()->contentsMargins().right(), 23);
  lista.resize(1366, 1400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !barra->isVisible(); }, 2000));
  EXPECT_EQ(lista.CabecalhoColunas()->layout()->contentsMargins().right(), 4);
}

TEST_F(ReceberTelasTest, TheListsShareLinkAndEnterInTheSearchListingEveryReceivable) {
  Exec("update financeiro_movimento set fmo_link_compartilhamento = 'http://exemplo.com.br/r/2' where fmo_idpk = 2");
  QStringList abertos;
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Caixa = caixa.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  amb.AbrirLink = [&](const QString& url) { abertos << url; };
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_EQ(Listados(lista).size(), 3);
  EXPECT_EQ(lista.BotaoFiltro()->text(), "Filtros") << "no filter in force";
  QStringList ligados;
  for (QWidget* card : lista.Itens()) {
    auto* link = card->findChild<QPushButton*>(QStringLiteral("svgLinkCompartilhamento"));
    ASSERT_TRUE(link);
    if (link->isEnabled()) ligados << card->property("MovimentoIdpk").toString();
    link->click();
  }
  EXPECT_EQ(ligados, QStringList({"2"})) << "a row without a link has its icon disabled";
  EXPECT_EQ(abertos, QStringList({"http://exemplo.com.br/r/2"}));

  // Selected-only mode, then Enter in the search: every receivable again.
  lista.SelecionarContaTap("1");
  lista.BotaoVerSelecionadas()->click();
  // The mode's tap restarts the search's 200 ms timer: the list stays until it runs.
  EXPECT_EQ(lista.IdsListados(), QStringList({"1", "2", "3"}));
  QTest::qWait(300);
  EXPECT_EQ(Listados(lista), QStringList({"1"}));
  EXPECT_EQ(lista.BotaoVerSelecionadas()->text(), "Ver todas as contas");
  EXPECT_EQ(lista.BotaoVerSelecionadas()->width(), 175);
  QTest::keyClick(lista.CampoBusca(), Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  EXPECT_EQ(lista.BotaoVerSelecionadas()->text(), "Ver apenas as contas selecionadas");
  EXPECT_EQ(lista.BotaoVerSelecionadas()->width(), 265);
  // Under the program's style the caption fits its fixed width (the shop sees it whole).
  lista.BotaoVerSelecionadas()->setStyleSheet(kv::shell::EstiloPrograma());
  EXPECT_LE(lista.BotaoVerSelecionadas()->sizeHint().width(), 265);
  lista.BotaoVerSelecionadas()->setStyleSheet(QString());

  // A search in selected-only mode, then the red cross: the mode goes off and the search runs again
  // with the field empty, so the old search's rows do not stay.
  lista.CampoBusca()->setText("Bruno");
  QTest::keyClick(lista.CampoBusca(), Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(Listados(lista), QStringList({"3"}));
  lista.BotaoVerSelecionadas()->click();
  EXPECT_EQ(lista.BotaoVerSelecionadas()->text(), "Ver todas as contas");
  auto* apagar = lista.findChild<QPushButton*>(QStringLiteral("rcApagar"));
  ASSERT_TRUE(apagar && apagar->isVisible());
  apagar->click();
  EXPECT_TRUE(lista.CampoBusca()->text().isEmpty());
  EXPECT_EQ(lista.BotaoVerSelecionadas()->text(), "Ver apenas as contas selecionadas");
  QTest::qWait(300);
  EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));

  // "Desmarcar" in selected-only mode: every receivable again, not an empty list with the mode's
  // button hidden.
  lista.BotaoVerSelecionadas()->click();
  QTest::qWait(300);
  EXPECT_EQ(Listados(lista), QStringList({"1"}));
  lista.BotaoDesmarcar()->click();
  EXPECT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  EXPECT_EQ(lista.BotaoVerSelecionadas()->text(), "Ver apenas as contas selecionadas");
  EXPECT_TRUE(lista.TextoSelecionadas()->isHidden());
}

// A card's body under the mouse, after it, and when tapped for its detail: the tapped one grey, the one
// tapped before white again (a marked one too, its box still blue).
TEST_F(ReceberTelasTest, ACardsBodyFollowsTheMouseTheMarkAndTheTap) {
  QStringList detalhes;
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  amb.AbrirDetalhes = [&](const QString& id) { detalhes << id; };
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  lista.SelecionarContaTap("1");
  QTest::qWait(120);  // past the card's 100 ms against double taps
  const auto enviar = [&](int i, QEvent::Type tipo) {
    QWidget* card = lista.Itens()[static_cast<size_t>(i)];
    if (tipo == QEvent::Enter) {
      QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(card, &e);
    } else if (tipo == QEvent::MouseButtonRelease) {
      QMouseEvent e(tipo, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(card, &e);
    } else {
      QEvent e(tipo);
      QApplication::sendEvent(card, &e);
    }
  };
  struct Passo {
    int card;
    QEvent::Type evento;
    const char* fundos[3];
  } passos[] = {{0, QEvent::Enter, {"#A3EEFF", "white", "white"}},
                {0, QEvent::Leave, {"#E6FBFF", "white", "white"}},
                {1, QEvent::Enter, {"#E6FBFF", "#F0F2F4", "white"}},
                {1, QEvent::Leave, {"#E6FBFF", "white", "white"}},
                {1, QEvent::MouseButtonRelease, {"#E6FBFF", "#F0F2F4", "white"}},
                {0, QEvent::MouseButtonRelease, {"#F0F2F4", "white", "white"}},
                {2, QEvent::MouseButtonRelease, {"white", "white", "#F0F2F4"}},
                {0, QEvent::Leave, {"#E6FBFF", "white", "#F0F2F4"}}};
  for (const Passo& p : passos) {
    enviar(p.card, p.evento);
    QStringList fundos;
    for (QWidget* c : lista.Itens()) fundos << c->property("fundo").toString();
    EXPECT_EQ(fundos, QStringList({p.fundos[0], p.fundos[1], p.fundos[2]})) << p.card << " " << p.evento;
  }
  EXPECT_EQ(detalhes, QStringList({"2", "1", "3"}));
}

// A mark the engine refuses is rolled back and logged, with no toast and the card as it was; the
// refusals of the list itself are toasts.
TEST_F(ReceberTelasTest, AMarkTheEngineRefusesIsLoggedAndTheCardStaysAsItWas) {
  Exec("update financeiro_movimento set fmo_status = 'Quitada' where fmo_idpk = 3");
  Falhar("update", "financeiro_movimento", "new.fmo_idpk = 2 and new.selecionado = 1");
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  lista.FrameEnter();
  ASSERT_EQ(Listados(lista), QStringList({"1", "2", "3"}));
  lista.SelecionarContaTap("2");
  EXPECT_TRUE(notificador.avisos.empty()) << "no engine text reaches the operator";
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("ExecInTransaction: "));
  EXPECT_FALSE(lista.Itens()[1]->property("marcado").toBool());
  EXPECT_TRUE(lista.TextoSelecionadas()->isHidden());
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), 0);
  lista.SelecionarContaTap("3");
  EXPECT_TRUE(notificador.Disse("Não é possível selecionar uma conta quitada!"));
  EXPECT_EQ(notificador.erros.size(), 1u);
  lista.SelecionarContaTap("1");
  EXPECT_EQ(lista.TextoSelecionadas()->text(), "Contas a receber selecionadas (1)");
}

// A relisting counts its boxes and clears the "nenhuma conta" panel before the overlay shows; a page
// that cannot be read is logged with no toast, the cards already shown stay and the overlay closes.
TEST_F(ReceberTelasTest, TheBoxesComeBeforeTheOverlayAndAFailedPageIsOnlyLogged) {
  for (int i = 10; i < 42; ++i)
    Exec("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, fmo_data_vencimento, "
         "fmo_sacado_nome, fmo_descricao, fmo_ultima_alteracao) values (" + std::to_string(i) +
         ", 1, 'Aberta', 10, '2026-05-01', 'Carla Dias', 'Parcela', current_timestamp)");
  TAmbienteContasReceber amb;
  amb.Contexto = ctx.get();
  amb.Hoje = [] { return QDate(2026, 3, 20); };
  TFrmContasReceber lista(amb);
  lista.resize(1366, 768);
  lista.show();
  QStringList vistos;  // at each overlay: the total box, the cards and the panel
  bool aberto = false;
  lista.ExibirCarregando = [&](const QString&) {
    vistos << QStringLiteral("%1|%2|%3").arg(lista.TextosTotalizadores()[4].section('\n', 0, 0)).arg(int(lista.Itens().size())).arg(int(lista.VazioVisivel()));
    aberto = true;
  };
  lista.FecharCarregando = [&] { aberto = false; };
  lista.VerificarPendencias = [] {};
  lista.FrameEnter();
  EXPECT_EQ(Listados(lista).size(), 30);
  EXPECT_EQ(vistos, QStringList({"Total (35)|0|0"}));

  leitura->Disconnect();
  lista.PedirProximaPagina();
  EXPECT_EQ(Listados(lista).size(), 30) << "the cards shown stay";
  EXPECT_FALSE(aberto);
  EXPECT_TRUE(notificador.avisos.empty());
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("Listar: "));
  leitura->Connect();

  lista.CampoBusca()->setText("nenhum cliente assim");
  lista.IniciarListagem(true);
  EXPECT_TRUE(Listados(lista).isEmpty());
  EXPECT_TRUE(lista.VazioVisivel());
  vistos.clear();
  leitura->Disconnect();
  lista.CampoBusca()->clear();
  lista.IniciarListagem(true);
  Listados(lista);
  EXPECT_FALSE(lista.VazioVisivel()) << "a failed relisting says nothing of \"nenhuma conta\"";
  EXPECT_EQ(vistos.size(), 1);
  EXPECT_TRUE(vistos.value(0).endsWith("|0|0")) << vistos.value(0).toStdString();
  EXPECT_FALSE(aberto);
  EXPECT_FALSE(notificador.Disse("Não foi possível listar os registros."));
  leitura->Connect();
}

// The receipt hand-over: no register open where registers are controlled (the toast, then the
// register's opening), the supervisor's password where asked, else the receipt route at once.
TEST_F(ReceberTelasTest, TheReceiptHandOverAsksForARegisterOrThePasswordFirst) {
  struct Caso {
    const char* nome;
    const char *controlarCaixa, *senha, *receberConta;
    bool senhaAceita;
    bool pedeSenha, abreCaixa, abreRota;
  } casos[] = {{"no register open", "S", "123", "S", true, false, true, false},
               {"password refused", "N", "123", "S", false, true, false, false},
               {"password accepted", "N", "123", "S", true, true, false, true},
               {"password not asked for receipts", "N", "123", "N", true, false, false, true},
               {"no password", "N", "", "S", true, false, false, true}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    notificador.avisos.clear();
    ctx->Parametro = [&k](const QString& chave) {
      if (chave == "controlar_caixa") return QString::fromLatin1(k.controlarCaixa);
      if (chave == "senha_supervisor") return QString::fromLatin1(k.senha);
      if (chave == "receber_conta") return QString::fromLatin1(k.receberConta);
      return QString();
    };
    int senhas = 0;
    QStringList rotas, aberturas;
    caixa->AbridorFuncoes = [&](const QString& id, TFuncaoCaixa f, std::function<void()> fechar, const QString&) {
      aberturas << QStringLiteral("%1|%2|%3").arg(id).arg(int(f == TFuncaoCaixa::fcAbertura)).arg(int(static_cast<bool>(fechar)));
    };
    TAmbienteContasReceber amb;
    amb.Contexto = ctx.get();
    amb.Caixa = caixa.get();
    amb.Hoje = [] { return QDate(2026, 3, 20); };
    amb.SenhaSupervisor = [&](std::function<void(bool)> fim) {
      ++senhas;
      fim(k.senhaAceita);
    };
    amb.AbrirRota = [&](const std::string& r, const kv::shell::Json& p) { rotas << QString::fromStdString(r + p.dump()); };
    TFrmContasReceber lista(amb);
    lista.btnReceberTap();
    EXPECT_EQ(senhas, k.pedeSenha ? 1 : 0);
    EXPECT_EQ(aberturas, k.abreCaixa ? QStringList({"|1|0"}) : QStringList());
    EXPECT_EQ(notificador.Disse("Nenhum caixa aberto, é necessário abrir um caixa para fazer recebimento de conta!"), k.abreCaixa);
    EXPECT_EQ(rotas, k.abreRota ? QStringList({"ROUTE/RECEBERCONTA{}"}) : QStringList());
  }
}

TEST_F(ReceberTelasTest, TheDetailOpensItsOriginByNumberAndChargesOnlyAnOpenReceivable) {
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_numero, nof_serie, nof_status) values (-7, 1, 321, 1, 3)");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo, habilitada_emissao) values "
       "(5, 1, 'Banco', 'B', 'S')");
  Exec("update financeiro_movimento set fmo_origem = 1, fmo_origem_id = '100' where fmo_idpk = 1");
  Exec("update financeiro_movimento set fmo_origem = 3, fmo_origem_id = '-7' where fmo_idpk = 2");
  Exec("update financeiro_movimento set fmo_origem = 1, fmo_origem_id = '999', fmo_status = 'Quitada' where fmo_idpk = 3");
  std::vector<std::pair<std::string, std::string>> rotas;
  int sincronizacoes = 0;
  QStringList cobrancas;
  TFrmContasReceberDetalhes det(*ctx);
  det.resize(1366, 768);
  det.show();
  det.AbrirRota = [&](const std::string& r, const kv::shell::Json& p) { rotas.emplace_back(r, p.dump()); };
  det.Sincronizar = [&] { ++sincronizacoes; };
  det.Cobrar = [&](const QString& acao, const QString& tipo, const QString& id, const QString& conta, const QString&,
                   const QDate&) {
    cobrancas << acao + " " + tipo + " " + (acao == QStringLiteral("excluir") ? id : conta);
    return QString();
  };
  struct Caso {
    const char* id;
    const char* tag;
    bool abre;
    const char* rota;
    const char* params;
    bool aba;
  };
  const Caso casos[] = {
      {"1", "VENDA", true, "ROUTE/VENDAS", R"({"acao":"visualizar_venda","venda_numero":"42"})", true},
      {"2", "NFCE", true, "ROUTE/CUPOMFISCALLISTAGEM", R"({"acao":"visualizar_nfce","nfce_numero":"321"})", true},
      {"3", "VENDA", false, "", "", false},  // not on this device, and received
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.id);
    rotas.clear();
    det.AbrirDetalhesContaReceber(c.id);
    EXPECT_EQ(det.TagOrigem()->text(), c.tag);
    EXPECT_EQ(!det.BotaoAbrirOrigem()->isHidden(), c.abre);
    EXPECT_EQ(!det.AvisoOrigem()->isHidden(), !c.abre);
    EXPECT_EQ(det.Abas()->isTabVisible(3), c.aba) << "\"Boleto / PIX\" only for an open receivable";
    det.btnAbrirOrigemTap();
    if (c.abre) {
      ASSERT_EQ(rotas.size(), 1u);
      EXPECT_EQ(rotas[0].first, c.rota);
      EXPECT_EQ(rotas[0].second, c.params);
    } else {
      EXPECT_TRUE(rotas.empty());
    }
    det.show();
  }
  EXPECT_EQ(det.AvisoOrigem()->text(),
            "A venda/nfce não foi encontrada no PDV, portanto não é possivel abrir origem, apenas pelo Web!");
  Fotografar(det, "detalhe-origem");

  // No account chosen: the toast, the combo focused, nothing asked of the server.
  det.AbrirDetalhesContaReceber("1");
  det.Abas()->setCurrentIndex(3);
  det.activateWindow();
  det.GerarCobranca("boleto");
  EXPECT_TRUE(notificador.Disse("Obrigatório informar uma conta!"));
  EXPECT_TRUE(cobrancas.isEmpty());
  EXPECT_TRUE(det.ContaEmissao()->hasFocus() || QApplication::focusWidget() == det.ContaEmissao());
  // Issued: the manual synchronisation follows.
  det.ContaEmissao()->setCurrentIndex(det.ContaEmissao()->findText("Banco"));
  det.GerarCobranca("pix");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sincronizacoes == 1; }, 5000));
  EXPECT_EQ(cobrancas, QStringList({"emitir pix 5"}));
  EXPECT_FALSE(det.FormularioEmissao()->isHidden()) << "nothing came back: still no live charge";
  // A failure inside the server call (nothing says it succeeded: the form stays, no charge is listed):
  // logged under the operation's name, no toast; the overlay closes and the synchronisation follows.
  const auto cobrarAntes = det.Cobrar;
  det.Cobrar = [](const QString&, const QString&, const QString&, const QString&, const QString&, const QDate&) -> QString {
    throw std::runtime_error("falha no envio");
  };
  const size_t avisosAntes = notificador.avisos.size();
  notificador.erros.clear();
  for (const char* tipo : {"boleto", "pix"}) det.GerarCobranca(QString::fromLatin1(tipo));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sincronizacoes == 3; }, 5000));
  EXPECT_EQ(notificador.avisos.size(), avisosAntes);
  EXPECT_FALSE(det.FormularioEmissao()->isHidden());
  EXPECT_TRUE(det.Cobrancas().empty());
  QStringList erros(notificador.erros.begin(), notificador.erros.end());
  erros.sort();
  EXPECT_EQ(erros, QStringList({"GerarBoleto: falha no envio", "GerarPixCobranca: falha no envio"}));
  det.Cobrar = cobrarAntes;
  // A live charge hides the issuing form.
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, "
       "fmp_financeiro_movimento_idpk, fmp_status, fmp_valor, fmp_excluido) values (8, 1, 5, 1, 'Pendente', 100, 'N')");
  det.AbrirDetalhesContaReceber("1");
  EXPECT_TRUE(det.FormularioEmissao()->isHidden());
  // The charge's card: its kind as a tag, its identifier, the PIX buttons; no empty notice.
  const auto cabecalho = [&](const char* nome) {
    QStringList r;
    for (auto* l : det.findChild<QWidget*>(QString::fromLatin1(nome))->findChildren<QLabel*>()) r << l->text();
    return r;
  };
  EXPECT_EQ(cabecalho("cabecalhoBoletoPix"),
            QStringList({"Tipo", "Situação", "Identificador", "Descrição", "Vencimento", "Valor", "Ação"}));
  ASSERT_EQ(det.Cobrancas().size(), 1u);
  TFrmCardBoletoPix* cardPix = det.Cobrancas()[0];
  EXPECT_EQ(cardPix->objectName(), "TFrmCardBoletoPix0");
  EXPECT_EQ(cardPix->TxtIdentificador->text(), "8");
  EXPECT_EQ(cardPix->PixIdpk, "8");
  EXPECT_TRUE(cardPix->BoletoIdpk.isEmpty());
  EXPECT_EQ(cardPix->TxtValor->text(), "100,00");  // the column's title says it is money: no "R$"
  EXPECT_EQ(cardPix->TxtTipo->text(), "PIX");
  EXPECT_TRUE(cardPix->RcTagTipo->styleSheet().contains("#389E0D"));
  EXPECT_FALSE(cardPix->rcBtnVisualizar->isHidden());
  EXPECT_TRUE(cardPix->rcBtnImprimir->isHidden()) << "only a boleto has a PDF to print";
  EXPECT_FALSE(cardPix->rcBtnExcluir->isHidden());
  // Its "Excluir" removes that PIX charge by its id, with no question asked.
  cobrancas.clear();
  det.Abas()->setCurrentIndex(3);
  QTest::mouseClick(cardPix->rcBtnExcluir, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sincronizacoes == 4; }, 5000));
  EXPECT_EQ(cobrancas, QStringList({"excluir pix 8"}));
  EXPECT_TRUE(det.findChild<QLabel*>(QStringLiteral("txtNenhumaCobranca"))->isHidden());
  EXPECT_FALSE(det.findChild<QLabel*>(QStringLiteral("txtNenhumLancamento"))->isHidden()) << "no entry yet";

  // A deleted entry is shown in red and settles nothing.
  Exec("insert into financeiro_movimento_lancamento (fml_idpk, fml_empresa_idpk, fml_financeiro_movimento_idpk, "
       "fml_tipo, fml_valor, fml_data, fml_excluido, fml_usuario, sincronizacao) values (1, 1, 1, 'Quitação', -30, "
       "'2026-03-18', 'N', 'Maria', 1)");
  Exec("insert into financeiro_movimento_lancamento (fml_idpk, fml_empresa_idpk, fml_financeiro_movimento_idpk, "
       "fml_tipo, fml_valor, fml_data, fml_excluido, erro_sincronizacao) values (2, 1, 1, 'Quitação', -20, '2026-03-19', "
       "'S', 'recusado')");
  det.AbrirDetalhesContaReceber("1");
  EXPECT_EQ(cabecalho("cabecalhoLancamentos"),
            QStringList({"Data", "Usuário", "Tipo", "Forma de pgto.", "Descrição", "Valor"}));
  ASSERT_EQ(det.Lancamentos().size(), 2u);
  EXPECT_EQ(det.Lancamentos()[1]->objectName(), "TFrmCardMovimentoLancamento1");
  EXPECT_EQ(det.Lancamentos()[0]->LancamentoIdpk, "1");
  EXPECT_EQ(det.Lancamentos()[0]->TxtUsuario->text(), "Maria");
  // A deleted entry: its texts in red and its body disabled.
  EXPECT_TRUE(det.Lancamentos()[1]->TxtValor->styleSheet().contains("#FF0000"));
  EXPECT_FALSE(det.Lancamentos()[1]->isEnabled());
  EXPECT_FALSE(det.Lancamentos()[0]->TxtValor->styleSheet().contains("#FF0000"));
  EXPECT_TRUE(det.Lancamentos()[0]->isEnabled());
  // Two marks: waiting above the date, the refusal below it; each only when it applies.
  for (auto* c : det.Lancamentos()) {
    EXPECT_EQ(c->ImgPendente->toolTip(), "Venda/Nfce pendente de envio ao KorvessaWeb");
    EXPECT_EQ(c->SvgErroSincronizacao->toolTip(), "Erro na sincronização com o KorvessaWeb");
  }
  EXPECT_FALSE(det.Lancamentos()[0]->ImgPendente->isHidden());
  EXPECT_TRUE(det.Lancamentos()[0]->LyErroSincronizacao->isHidden());
  EXPECT_TRUE(det.Lancamentos()[1]->ImgPendente->isHidden());
  EXPECT_FALSE(det.Lancamentos()[1]->LyErroSincronizacao->isHidden());
  det.Abas()->setCurrentIndex(2);
  Fotografar(det, "detalhe-lancamentos");
  {
    // Only the chosen tab is underlined in blue; the others are white below their caption.
    QTabBar* barra = det.Abas()->tabBar();
    const QImage img = barra->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    for (int i = 0; i < barra->count(); ++i) {
      const QRect r = barra->tabRect(i);
      const QColor sublinhado = img.pixelColor(int(r.center().x() * dpr), int((r.bottom() - 1) * dpr));
      EXPECT_EQ(sublinhado.name(), i == 2 ? "#00acfa" : "#ffffff") << barra->tabText(i).toStdString();
    }
  }
  // The entries' value is a plain number, without the currency sign; no total line repeats "Valor Recebido:".
  EXPECT_EQ(det.Lancamentos()[0]->TxtValor->text(), "-30,00");
  for (auto* l : det.findChildren<QLabel*>()) EXPECT_FALSE(l->text().startsWith(QStringLiteral("Total: "))) << l->text().toStdString();
  EXPECT_TRUE(det.findChild<QLabel*>(QStringLiteral("txtNenhumLancamento"))->isHidden());
  // A reversal takes back part of a payment: 100,00 paid less 30,00 reversed.
  Exec("update financeiro_movimento_lancamento set fml_valor = -100 where fml_idpk = 1");
  Exec("insert into financeiro_movimento_lancamento (fml_idpk, fml_empresa_idpk, fml_financeiro_movimento_idpk, "
       "fml_tipo, fml_valor, fml_data, fml_excluido) values (3, 1, 1, 'Estorno', 30, '2026-03-20', 'N')");
  det.AbrirDetalhesContaReceber("1");
  EXPECT_EQ(det.Lancamentos()[0]->TxtValor->text(), "-100,00");
  // "Geral": every line of the tab, "Desconto:" nothing and "Valor Recebido:" what the entries settled.
  const QString geral = det.findChild<QTabWidget*>()->widget(0)->findChild<QLabel*>()->text();
  for (const char* t : {"<b>Descrição:</b>", "<b>Data do vencimento:</b>", "<b>Status:</b>", "<b>Valor:</b>", "<b>Juros:</b>",
                        "<b>Multa:</b>", "<b>Desconto:</b></td><td>R$ 0,00", "<b>Valor Recebido:</b></td><td>R$ 70,00",
                        "<b>Valor Atualizado:</b>", "<b>Categoria:</b>", "<b>Conta:</b>"})
    EXPECT_TRUE(geral.contains(QString::fromUtf8(t))) << t;
  // "Status:" is the status as stored, also for a cancelled receivable (the list's tag is upper case).
  // Refreshed while on the charges tab after it stopped being open: the charges tab goes, "Geral" shows.
  det.Abas()->setCurrentIndex(3);
  Exec("update financeiro_movimento set fmo_status = 'Cancelada' where fmo_idpk = 1");
  det.AtualizarTela();
  EXPECT_FALSE(det.Abas()->isTabVisible(3));
  EXPECT_EQ(det.Abas()->currentIndex(), 0);
  det.AbrirDetalhesContaReceber("1");
  EXPECT_TRUE(det.findChild<QTabWidget*>()->widget(0)->findChild<QLabel*>()->text().contains(
      QStringLiteral("<b>Status:</b></td><td>Cancelada</td>")));
  Exec("update financeiro_movimento set fmo_status = 'Aberta' where fmo_idpk = 1");

  // A receivable that cannot be loaded (gone since the list was read): logged under the tap's tag, no
  // toast, and the overlay closes.
  const size_t avisos = notificador.avisos.size();
  notificador.erros.clear();
  bool fechou = false;
  det.OnClose = [&] { fechou = true; };
  det.AbrirDetalhesContaReceber("404");
  for (int i = 0; i < 100 && !fechou; ++i) QTest::qWait(5);
  ASSERT_TRUE(fechou);
  EXPECT_EQ(notificador.avisos.size(), avisos);
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("ContaReceberTap/FContaReceberDetalhes: ")) << notificador.erros[0].toStdString();
  EXPECT_FALSE(det.isVisible());
}

// The detail's fine and interest (2% fine, 3% a month) run on what is still open, after the grace
// days, less what was already paid of them; the updated value is the list's: what is still open plus
// both, nothing for a settled receivable.
TEST_F(ReceberTelasTest, TheDetailsFineAndInterestRunOnTheOpenBalance) {
  struct Caso {
    const char* nome;
    const char* status;
    double quitado, liquido, multa, juros, atualizado;
    int carencia;
    QDate hoje;
  } casos[] = {
      {"30 days late, nothing paid", "Aberta", 0, 0, 2.00, 3.00, 105.00, 0, QDate(2026, 4, 9)},
      {"30 days late, 60 paid", "Aberta", 60, 60, 0.80, 1.20, 42.00, 0, QDate(2026, 4, 9)},
      {"30 days late, 60 paid with 2 of interest", "Aberta", 60, 62, 0, 0, 40.00, 0, QDate(2026, 4, 9)},
      {"15 days late, 20 days of grace", "Aberta", 0, 0, 0, 0, 100.00, 20, QDate(2026, 3, 25)},
      {"not yet due", "Aberta", 0, 0, 0, 0, 100.00, 0, QDate(2026, 3, 10)},
      {"settled", "Quitada", 100, 100, 0, 0, 0, 0, QDate(2026, 4, 9)},
      {"settled for less", "Quitada", 90, 90, 0, 0, 0, 0, QDate(2026, 4, 9)},
  };
  for (const Caso& c : casos) {
    Exec(std::string("update financeiro_movimento set fmo_juros_mes = 3, fmo_status = '") + c.status +
         "', fmo_carencia_dias = " + std::to_string(c.carencia) + ", fmo_quitada_valor_bruto = " + std::to_string(c.quitado) +
         ", fmo_quitada_valor_liquido = " + std::to_string(c.liquido) + " where fmo_idpk = 1");
    const TDetalheContaReceber d = DetalharContaReceber(*ctx, "1", c.hoje);
    EXPECT_NEAR(d.Multa, c.multa, 0.001) << c.nome;
    EXPECT_NEAR(d.Juros, c.juros, 0.001) << c.nome;
    EXPECT_NEAR(d.Dados.ValorAtualizado, c.atualizado, 0.001) << c.nome;
  }
}

TEST_F(ReceberTelasTest, TheReturnWizardSavesWhatItShows) {
  TAmbienteDevolucao amb;
  amb.Contexto = ctx.get();
  amb.Caixa = caixa.get();
  TFrmDevolucaoCadastro tela(amb);
  tela.SetParams({{"acao", "insercao"}});
  tela.resize(1366, 768);
  tela.FrameEnter();
  for (int i = 0; i < 3000 && tela.ListandoVendas(); ++i) QTest::qWait(5);  // the page is read on a worker
  ASSERT_EQ(tela.Vendas()->rowCount(), 1);
  Fotografar(tela, "devolucao-vendas");
  tela.EscolherVenda(0);
  for (int i = 0; i < 3000 && tela.ListandoItens(); ++i) QTest::qWait(5);
  EXPECT_EQ(tela.Paginas()->currentIndex(), 1);
  EXPECT_EQ(tela.TotalDevolver()->text(), "30,00");
  tela.Parcial()->click();
  ASSERT_NE(tela.CampoQuantidade(0), nullptr);
  tela.CampoQuantidade(0)->setText("5");
  emit tela.CampoQuantidade(0)->editingFinished();
  EXPECT_TRUE(notificador.Disse("Não é possível preencher a quantidade a devolver maior que 3!"));
  tela.CampoQuantidade(0)->setText("1");
  emit tela.CampoQuantidade(0)->editingFinished();
  EXPECT_EQ(tela.TotalDevolver()->text(), "10,00");
  tela.btnSalvarDevolucaoTap();
  EXPECT_TRUE(notificador.Disse("É necessário informar um tipo financeiro de devolução!"));
  tela.TipoFinanceiro()->setCurrentIndex(3);  // "Vale-crédito", after "Dinheiro"
  Fotografar(tela, "devolucao-formulario");
  tela.btnSalvarDevolucaoTap();
  EXPECT_EQ(Count("devolucao"), 1);
  EXPECT_DOUBLE_EQ(Num("select vac_valor from vale_credito"), 10);

  TFrmDevolucao lista(amb);
  lista.resize(1366, 768);
  lista.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lista.Listando(); }, 5000));
  ASSERT_EQ(lista.IdsListados().size(), 1);
  Fotografar(lista, "devolucoes");
  lista.Selecionar(lista.IdsListados()[0]);
  Fotografar(lista, "devolucoes-opcoes");
  lista.btnCancelarTap();  // never uploaded: deleted here
  EXPECT_TRUE(notificador.Disse("Devolução cancelada com sucesso!"));
  EXPECT_EQ(Count("devolucao"), 0);
  EXPECT_EQ(Count("vale_credito"), 0);
}

TEST_F(ReceberTelasTest, VoucherEntryRefusesZeroAndSavesAUniqueCode) {
  TAmbienteVale amb;
  amb.Contexto = ctx.get();
  TFrmValeCreditoCadastro tela(amb);
  tela.SetParams({{"acao", "insercao"}});
  tela.resize(1366, 768);
  tela.show();
  QApplication::setActiveWindow(&tela);
  tela.FrameEnter();
  // A new voucher starts in "Descrição"; Enter there goes on to the value, selected whole; a click
  // in the value selects it whole too. The customer's label carries the hint on its icon.
  for (int i = 0; i < 200 && !tela.Descricao()->hasFocus(); ++i) QTest::qWait(5);
  EXPECT_TRUE(tela.Descricao()->hasFocus());
  QTest::keyClick(tela.Descricao(), Qt::Key_Return);
  EXPECT_TRUE(tela.Valor()->hasFocus());
  EXPECT_EQ(tela.Valor()->selectedText(), "0,00");
  tela.Valor()->deselect();
  QTest::mouseClick(tela.Valor(), Qt::LeftButton, {}, QPoint(4, tela.Valor()->height() / 2));
  for (int i = 0; i < 200 && !tela.Valor()->hasSelectedText(); ++i) QTest::qWait(5);
  EXPECT_EQ(tela.Valor()->selectedText(), "0,00");
  auto* info = tela.findChild<QLabel*>(QStringLiteral("svgInfoCliente"));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->toolTip().startsWith("Ao não informar um cliente, o vale poderá ser utilizado"));
  tela.btnSalvarClick();
  EXPECT_TRUE(notificador.Disse("Informe um valor de crédito!"));
  EXPECT_EQ(Count("vale_credito"), 0);
  Fotografar(tela, "vale-cadastro");
  tela.Valor()->setText("25,50");
  tela.Descricao()->setText("Troca");
  tela.btnSalvarClick();
  tela.FrameEnter();
  tela.Valor()->setText("10");
  tela.btnSalvarClick();
  EXPECT_EQ(Count("vale_credito"), 2);
  EXPECT_EQ(Num("select count(distinct vac_codigo) from vale_credito"), 2);
  // The upload asks the server first: offline, the voucher waits stored and nothing is sent; online,
  // a send that raises is logged and the screen still goes back.
  {
    bool online = false;
    int envios = 0;
    TAmbienteVale comEnvio = amb;
    comEnvio.ServidorOnline = [&] { return online; };
    comEnvio.EnviarVales = [&]() -> bool {
      ++envios;
      throw std::runtime_error("falha de envio");
    };
    TFrmValeCreditoCadastro envio(comEnvio);
    envio.SetParams({{"acao", "insercao"}});
    envio.FrameEnter();
    envio.Valor()->setText("5");
    envio.btnSalvarClick();
    EXPECT_TRUE(notificador.Disse("Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar o vale-crédito!"));
    EXPECT_EQ(envios, 0);
    online = true;
    envio.FrameEnter();
    envio.Valor()->setText("6");
    envio.btnSalvarClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return envios == 1; }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(Count("vale_credito"), 4);
  }
  TFrmValeCredito lista(amb);
  lista.resize(1366, 768);
  lista.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lista.Listando(); }, 5000));
  ASSERT_EQ(lista.CodigosListados().size(), 4);
  const QString codigo = lista.CodigosListados()[0];
  lista.CampoBusca()->setText(codigo);
  lista.IniciarListagem(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lista.Listando(); }, 5000));
  EXPECT_EQ(lista.CodigosListados(), QStringList{codigo});
  lista.CampoBusca()->clear();
  lista.IniciarListagem(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lista.Listando(); }, 5000));
  Fotografar(lista, "vales");
}

}  // namespace
}  // namespace kv::sale::test
