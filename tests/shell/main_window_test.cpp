// The main window driven offscreen: toasts of every kind and their timing (also from a worker), the
// wait and question overlays with Enter and Esc, a question opened from an answer, the keypad, the
// shortcuts per top-bar state, the side menu per registered screen, the support screen, the
// shutdown's questions and order, switching screens, and the screen card's shadow.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <tuple>

#include "core/encerramento.h"
#include "core/registro_excecao.h"
#include "core/resource_device.h"
#include "core/transferencias.h"
#include "support/processo_filho.h"
#include "support/servidor_tls.h"
#include "sync/resource_api.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/suporte_screen.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"
#include "shell/shell_services.h"
#include "support/toque.h"

using namespace kv::shell;

namespace {

void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename F>
bool WaitFor(F cond, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices() = TShellServices{};
    RegisterShellScreens();
    w = std::make_unique<TFrmBackGround>();
    w->resize(1366, 768);
    w->show();
    Wait(20);
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    w.reset();
    ShellServices() = TShellServices{};
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
  }
  std::unique_ptr<TFrmBackGround> w;
};

TEST_F(MainWindowTest, ToastKindsTitlesAndTiming) {
  const struct {
    const char* tipo;
    const char* titulo;
  } cases[] = {{"sucesso", "Sucesso!"}, {"aplicado", "Feito!"}, {"info", "Informação!"},
               {"erro", "Erro!"},       {"aviso", "Aviso!"},    {"Erro", "Aviso!"}};
  for (const auto& c : cases) {
    w->ExibirMensagemAviso("Mensagem", QString::fromLatin1(c.tipo), "TopCentro", 0);
    EXPECT_EQ(w->MensagemAviso()->Titulo(), QString::fromUtf8(c.titulo));
    EXPECT_TRUE(w->MensagemAviso()->isVisible());
    EXPECT_FALSE(w->MensagemAviso()->TimerAtivo());  // 0 keeps it
  }
  EXPECT_EQ(w->MensagemAviso()->pos(), QPoint((1366 - 400) / 2, 10));
  EXPECT_EQ(w->MensagemAviso()->height(), 110);
  // Its shadow lies around it, within the window, just under it; it goes with it.
  auto* sombra = w->findChild<QWidget*>(QStringLiteral("sombraMensagemAviso"));
  ASSERT_NE(sombra, nullptr);
  EXPECT_TRUE(sombra->isVisible());
  EXPECT_TRUE(sombra->geometry().contains(w->MensagemAviso()->geometry().adjusted(-8, 0, 8, 8)));
  EXPECT_TRUE(w->rect().contains(sombra->geometry()));
  const auto irmaos = w->children();
  EXPECT_EQ(irmaos.indexOf(sombra) + 1, irmaos.indexOf(w->MensagemAviso()));
  w->MensagemAviso()->Fechar();
  EXPECT_FALSE(sombra->isVisible());
  w->ExibirMensagemAviso("Mensagem", "sucesso", "TopCentro", 0);
  EXPECT_TRUE(sombra->isVisible());

  w->ExibirMensagemAviso("Some logo", "info", "TopDireita", 1);
  EXPECT_EQ(w->MensagemAviso()->TimerIntervalo(), 1000);
  Wait(600);
  EXPECT_TRUE(w->MensagemAviso()->isVisible());
  EXPECT_TRUE(WaitFor([&] { return !w->MensagemAviso()->isVisible(); }, 1500));

  // A position outside the four centres it across the window and keeps its height.
  w->ExibirMensagemAviso("Mensagem", "aviso", "TopEsquerda", 0);
  ASSERT_EQ(w->MensagemAviso()->pos(), QPoint(10, 10));
  w->ExibirMensagemAviso("Mensagem", "aviso", "Rodape", 0);
  EXPECT_EQ(w->MensagemAviso()->pos(), QPoint((1366 - 400) / 2, 10));

  // A long text grows the card downwards.
  w->ExibirMensagemAviso(QString("Uma linha muito longa de aviso. ").repeated(12), "erro", "TopCentro", 0);
  EXPECT_GT(w->MensagemAviso()->height(), 110);
}

// The certificate's data: its 40-digit serial number, in the toast's 16-point text, is wider than the
// toast. It breaks where the line is full and every piece is drawn inside the toast; the message the
// callers read stays the text they gave.
TEST_F(MainWindowTest, AToastWordWiderThanTheToastBreaksInsideIt) {
  auto* rotulo = w->MensagemAviso()->findChild<QLabel*>(QStringLiteral("txtMensagemAviso"));
  ASSERT_TRUE(rotulo);
  QFont f = rotulo->font();
  f.setPointSize(16);  // as the program's style sheet draws it
  rotulo->setFont(f);
  const QString serie = QStringLiteral("792A44A70B198D81494A147420A4541B2B33D3B0");
  const QString texto = QStringLiteral("DADOS DO CERTIFICADO DIGITAL\r\n\r\nNúmero Série: ") + serie +
                        QStringLiteral("\r\nData Vencimento: 17/12/2027 10:00:00\r\nRazão Social: MERCADO EXEMPLO\r\nCNPJ: 11222333000181");
  w->ExibirMensagemAviso(texto, "sucesso", "TopCentro", 0);
  ASSERT_GT(rotulo->fontMetrics().horizontalAdvance(serie), rotulo->contentsRect().width());  // the fault's setting
  EXPECT_EQ(w->MensagemAviso()->Mensagem(), texto);
  const QString mostrado = rotulo->text();
  EXPECT_EQ(QString(mostrado).remove(QChar(0x200B)), texto);
  for (const QString& pedaco : mostrado.split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]+")), Qt::SkipEmptyParts))
    EXPECT_LE(rotulo->fontMetrics().horizontalAdvance(pedaco), rotulo->contentsRect().width()) << pedaco.toStdString();
  EXPECT_GE(rotulo->height(), rotulo->heightForWidth(rotulo->width()));
  w->MensagemAviso()->Fechar();
}

// The toast is drawn once, hidden, soon after the window first shows: neither it nor its shadow shows.
TEST_F(MainWindowTest, TheToastDrawnAheadStaysOutOfSight) {
  auto* sombra = w->findChild<QWidget*>(QStringLiteral("sombraMensagemAviso"));
  ASSERT_NE(sombra, nullptr);
  w->MensagemAviso()->Preparar();
  EXPECT_FALSE(w->MensagemAviso()->isVisible());
  EXPECT_FALSE(sombra->isVisible());
  // Shown afterwards, it says what it is given, not what it was drawn with.
  w->ExibirMensagemAviso("Mensagem", "erro", "TopCentro", 0);
  EXPECT_EQ(w->MensagemAviso()->Titulo(), "Erro!");
  EXPECT_EQ(w->MensagemAviso()->Mensagem(), "Mensagem");
  EXPECT_TRUE(sombra->isVisible());
}

TEST_F(MainWindowTest, ToastFromAWorkerThread) {
  std::atomic<bool> returned{false};
  QThread* t = QThread::create([&] {
    w->ExibirMensagemAviso("Do trabalho", "sucesso", "TopCentro", 3);
    returned = true;
  });
  t->start();
  EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
  t->wait();
  delete t;
  EXPECT_EQ(w->MensagemAviso()->Mensagem(), "Do trabalho");
  EXPECT_TRUE(w->MensagemAviso()->isVisible());
}

TEST_F(MainWindowTest, WaitOverlayLastCallWinsAndOneCloseHidesIt) {
  w->ExibirAguardando("Primeira");
  w->ExibirAguardando("Segunda", nullptr, true, false);
  EXPECT_TRUE(w->Aguardando()->isVisible());
  EXPECT_EQ(w->Aguardando()->Mensagem(), "Segunda");
  EXPECT_TRUE(w->Aguardando()->ModoLista());
  EXPECT_FALSE(w->Aguardando()->Animando());
  w->FecharAguardando();
  EXPECT_FALSE(w->Aguardando()->isVisible());

  w->ExibirCarregandoLista("Carregando");
  w->ExibirCarregandoLista("Outra");  // shown once
  EXPECT_EQ(w->CarregandoLista()->Mensagem(), "Carregando");
  EXPECT_TRUE(w->TelaBloqueada());
  w->FecharCarregandoLista();
  EXPECT_FALSE(w->CarregandoLista()->isVisible());
  EXPECT_FALSE(w->TelaBloqueada());
}

TEST_F(MainWindowTest, QuestionAnsweredWithEnterAndEsc) {
  std::vector<std::string> log;
  MyShowMessage("Confirmar?", [&] { log.push_back("sim"); }, [&] { log.push_back("nao"); },
                [&] { log.push_back("fechar"); });
  auto* q = w->MensagemPergunta();
  EXPECT_TRUE(q->isVisible());
  EXPECT_EQ(q->CaptionSim(), "Sim (Enter)");
  EXPECT_EQ(q->CaptionNao(), QStringLiteral("Não (Esc)"));
  EXPECT_EQ(q->AlturaCartao(), 250);
  Key(Qt::Key_Return);
  EXPECT_EQ(log, (std::vector<std::string>{"sim", "fechar"}));
  EXPECT_FALSE(q->isVisible());

  log.clear();
  MyShowMessage("De novo?", [&] { log.push_back("sim"); }, [&] { log.push_back("nao"); });
  Key(Qt::Key_Escape);
  EXPECT_EQ(log, (std::vector<std::string>{"nao"}));

  // A notice ignores Esc and closes with Enter.
  log.clear();
  MyShowMessage(QString("Linha longa de aviso. ").repeated(40), [&] { log.push_back("fechar"); }, "Ok", "erro");
  EXPECT_GT(q->AlturaCartao(), 250);
  EXPECT_EQ(q->CaptionFechar(), "Ok (Enter)");
  Key(Qt::Key_Escape);
  EXPECT_TRUE(q->isVisible());
  Key(Qt::Key_Enter);
  EXPECT_FALSE(q->isVisible());
  EXPECT_EQ(log, (std::vector<std::string>{"fechar"}));
}

// The yes button is drawn on the card as the no button is: full colour, a little lighter under the
// pointer. It once vanished (an opacity effect inside the card's shadow effect) while Enter pressed it.
TEST_F(MainWindowTest, TheYesButtonIsSeenAndFadesUnderThePointer) {
  qApp->setStyleSheet(EstiloPrograma());
  w->resize(1024, 768);
  MyShowMessage(QStringLiteral("Deseja informar os dados da transação manualmente?"), TProc(), TProc(), TProc());
  auto* q = w->MensagemPergunta();
  ASSERT_TRUE(WaitFor([&] { return q->isVisible(); }));
  QPushButton* sim = nullptr;
  for (auto* b : q->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Sim (Enter)")) sim = b;
  ASSERT_NE(sim, nullptr);
  Wait(50);
  // The share of the button's inner pixels that are not the card's white, and their mean colour.
  auto medir = [&](QColor& media) {
    const QImage img = w->grab().toImage();
    const QRect r(sim->mapTo(w.get(), QPoint(8, 8)), sim->size() - QSize(16, 16));
    int coloridos = 0, total = 0;
    long long rs = 0, gs = 0, bs = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        ++total;
        rs += c.red(), gs += c.green(), bs += c.blue();
        coloridos += c.red() < 235 || c.green() < 235 || c.blue() < 235;
      }
    media = QColor(int(rs / total), int(gs / total), int(bs / total));
    return double(coloridos) / total;
  };
  QColor cheio, claro;
  EXPECT_GT(medir(cheio), 0.8);
  QEvent entrar(QEvent::Enter);
  QApplication::sendEvent(sim, &entrar);
  Wait(20);
  EXPECT_GT(medir(claro), 0.5);
  EXPECT_GT(claro.lightness(), cheio.lightness());
  QEvent sair(QEvent::Leave);
  QApplication::sendEvent(sim, &sair);
  Wait(20);
  QColor devolta;
  medir(devolta);
  EXPECT_EQ(devolta, cheio);
  Key(Qt::Key_Escape);
}

TEST_F(MainWindowTest, QuestionOpenedFromAnAnswerStaysShown) {
  std::vector<std::string> log;
  MyShowMessage("Primeira?", [&] {
    MyShowMessage("Segunda?", [&] { log.push_back("segunda-sim"); }, TProc(), TProc());
  }, TProc(), [&] { log.push_back("primeira-fechar"); });
  Key(Qt::Key_Return);
  auto* q = w->MensagemPergunta();
  ASSERT_TRUE(q->isVisible());
  EXPECT_EQ(q->Mensagem(), "Segunda?");
  Key(Qt::Key_Return);
  EXPECT_FALSE(q->isVisible());
  EXPECT_EQ(log, (std::vector<std::string>{"segunda-sim"}));
}

// 150 ms after a question or a notice shows, its backdrop is drawn again; once, and not for a message
// already closed.
TEST_F(MainWindowTest, TheBackdropIsDrawnAgain150MsAfterAMessageShows) {
  w->resize(1024, 768);
  w->show();
  MyShowMessage("Pergunta?", TProc(), TProc(), TProc());
  auto* q = w->MensagemPergunta();
  struct TPinturas : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      n += e->type() == QEvent::Paint;
      return false;
    }
  } pinturas;
  q->installEventFilter(&pinturas);
  const int antes = q->RedesenhosFundo();
  Wait(100);
  EXPECT_EQ(q->RedesenhosFundo(), antes);
  pinturas.n = 0;
  Wait(200);
  EXPECT_EQ(q->RedesenhosFundo(), antes + 1);
  EXPECT_GE(pinturas.n, 1);
  Key(Qt::Key_Escape);
  MyShowMessage("Aviso", TProc(), QStringLiteral("Fechar"), QStringLiteral("informacao"));
  Wait(300);
  EXPECT_EQ(q->RedesenhosFundo(), antes + 2);
  Key(Qt::Key_Return);
  ASSERT_FALSE(q->isVisible());
  MyShowMessage("Outra?", TProc(), TProc(), TProc());
  Key(Qt::Key_Escape);
  Wait(300);
  EXPECT_EQ(q->RedesenhosFundo(), antes + 2);  // closed before its 150 ms
  q->removeEventFilter(&pinturas);
}

TEST_F(MainWindowTest, KeypadTypesConfirmsAndGoesBack) {
  w->resize(1024, 768);
  w->show();
  w->activateWindow();
  QLabel preco("15,5");
  int after = 0;
  int atalhos = 0;
  auto* atalho = new QAction(w.get());
  atalho->setShortcut(Qt::Key_F12);
  w->addAction(atalho);
  QObject::connect(atalho, &QAction::triggered, [&] { ++atalhos; });
  w->KeyboardOpen(&preco, TTecTypeFormat::ttFloat, "Quantidade", nullptr, [&] { ++after; });
  TTeclado* k = w->Teclado();
  EXPECT_TRUE(k->Aberto());
  EXPECT_EQ(k->Titulo(), "Quantidade");
  EXPECT_EQ(k->ValorExibido(), "15,5");
  const auto tecla = [&](const QString& t) {
    for (auto* b : k->findChildren<QPushButton*>())
      if (b->text() == t) return b;
    return static_cast<QPushButton*>(nullptr);
  };
  ASSERT_NE(tecla("2"), nullptr);
  // The keys append to the value shown.
  QTest::mouseClick(tecla("2"), Qt::LeftButton);
  EXPECT_EQ(k->ValorExibido(), "15,52");
  // Physical keys do nothing while it is open: no typing, no confirming, no going back, and the
  // window's shortcuts are off.
  for (int t : {Qt::Key_3, Qt::Key_Comma, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter,
                Qt::Key_Escape, Qt::Key_F12})
    Key(t);
  EXPECT_TRUE(k->Aberto());
  EXPECT_EQ(k->ValorExibido(), "15,52");
  EXPECT_EQ(atalhos, 0);
  k->Confirmar();
  EXPECT_EQ(preco.text(), "15,52");
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(k->Aberto());
  Key(Qt::Key_F12);
  EXPECT_EQ(atalhos, 1);

  QLineEdit zero("0,00");
  w->KeyboardOpen(&zero, TTecTypeFormat::ttFloat, "", nullptr, [&] { ++after; });
  EXPECT_EQ(k->Titulo(), "VALOR REAL");
  EXPECT_EQ(k->ValorExibido(), "");
  for (const char* t : {"1", "2", ",", "5"}) QTest::mouseClick(tecla(QString::fromLatin1(t)), Qt::LeftButton);
  EXPECT_EQ(k->ValorExibido(), "12,5");
  k->LimparValor();
  EXPECT_EQ(k->ValorExibido(), "");
  k->Tecla(QStringLiteral("7"));
  k->Voltar();
  EXPECT_FALSE(k->Aberto());
  EXPECT_EQ(zero.text(), "0,00");
  EXPECT_EQ(after, 2);
}

// A field set up for the keypad: with a keyboard a mouse click only focuses it, a tap opens the keypad;
// without a keyboard any click opens it.
TEST_F(MainWindowTest, KeypadOpensOnATapAndOnAClickOnlyWithoutAKeyboard) {
  auto* campo = new QLineEdit(w.get());
  campo->setGeometry(10, 200, 200, 44);
  campo->show();
  int depois = 0;
  InstalarTecladoNaTela(campo, TTecTypeFormat::ttFloat, "Valor a pagar", [&] { ++depois; });
  qputenv("KORVESSA_TECLADO_FISICO", "S");
  QTest::mouseClick(campo, Qt::LeftButton);
  EXPECT_FALSE(w->Teclado() && w->Teclado()->Aberto());
  kv::test::Tocar(campo);
  ASSERT_TRUE(w->Teclado() && w->Teclado()->Aberto());
  EXPECT_EQ(w->Teclado()->Titulo(), "Valor a pagar");
  // Taps meant for the keypad's keys stay on it.
  for (auto* b : w->Teclado()->findChildren<QPushButton*>())
    if (b->text() == "4") kv::test::Tocar(b);
  EXPECT_EQ(w->Teclado()->ValorExibido(), "4");
  w->Teclado()->Confirmar();
  EXPECT_EQ(campo->text(), "4");
  EXPECT_EQ(depois, 1);

  qputenv("KORVESSA_TECLADO_FISICO", "N");
  QTest::mouseClick(campo, Qt::LeftButton);
  EXPECT_TRUE(w->Teclado()->Aberto());
  w->Teclado()->Voltar();
  qunsetenv("KORVESSA_TECLADO_FISICO");
}

// Under the program's style sheet the first opening already draws the value at its format's size.
TEST_F(MainWindowTest, KeypadDrawsTheValueAtItsSizeOnTheFirstOpening) {
  qApp->setStyleSheet(EstiloPrograma());
  w->resize(1024, 768);
  w->show();
  QLabel preco("40,88");
  w->KeyboardOpen(&preco, TTecTypeFormat::ttFloat, "Pagar", nullptr, nullptr);
  QApplication::processEvents();
  auto* valor = w->Teclado()->findChild<QLabel*>(QStringLiteral("tecladoValor"));
  ASSERT_TRUE(valor);
  EXPECT_EQ(valor->text(), "40,88");
  EXPECT_EQ(valor->font().pointSize(), 36);
  EXPECT_TRUE(valor->font().bold());
  // The comma key too: 42, not the digit keys' 48.
  auto* virgula = w->Teclado()->findChild<QPushButton*>(QStringLiteral("cBtnCom"));
  ASSERT_TRUE(virgula);
  EXPECT_EQ(virgula->font().pointSize(), 42);
  qApp->setStyleSheet(QString());
}

TEST_F(MainWindowTest, KeypadLongPressOnDeleteClears) {
  QLabel v("123");
  w->KeyboardOpen(&v, TTecTypeFormat::ttFloat, "");
  QPushButton* del = nullptr;
  for (auto* b : w->Teclado()->findChildren<QPushButton*>())
    if (b->text().isEmpty()) del = b;
  ASSERT_NE(del, nullptr);
  QTest::mouseClick(del, Qt::LeftButton);
  EXPECT_EQ(w->Teclado()->ValorExibido(), "12");
  QTest::mousePress(del, Qt::LeftButton);
  Wait(750);
  QTest::mouseRelease(del, Qt::LeftButton);
  EXPECT_EQ(w->Teclado()->ValorExibido(), "");
}

TEST_F(MainWindowTest, ShortcutsActOnlyWhileTheTopBarIsOn) {
  int gaveta = 0;
  std::atomic<int> online{0};
  ShellServices().AbrirGaveta = [&] { ++gaveta; };
  ShellServices().ServidorOnline = [&] {
    ++online;
    return false;
  };
  w->activateWindow();
  Key(Qt::Key_G, Qt::ControlModifier);
  Key(Qt::Key_F5);
  EXPECT_EQ(gaveta, 0);
  EXPECT_EQ(online, 0);

  w->ControleBarra(true);
  Key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(gaveta, 1);
  Key(Qt::Key_F5);
  // The online test runs on a worker behind the wait card.
  EXPECT_TRUE(WaitFor([&] { return w->MensagemAviso()->Mensagem() == QStringLiteral("Dispositivo sem conexão de internet."); }));
  EXPECT_EQ(online, 1);
  EXPECT_FALSE(w->Aguardando()->isVisible());
  EXPECT_EQ(w->MensagemAviso()->Titulo(), "Aviso!");

  // Both act over a blocked screen too (a list loading).
  w->ExibirCarregandoLista("Carregando");
  Key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(gaveta, 2);
  Key(Qt::Key_F5);
  EXPECT_TRUE(WaitFor([&] { return online == 2; }));
  w->FecharCarregandoLista();
}

// A server whose certificate is refused answers nothing the program may trust, but it is there:
// the toast names the certificate instead of a missing connection.
TEST_F(MainWindowTest, SyncButtonNamesARefusedServerCertificate) {
  kv::test::ServidorTls tls;
  ASSERT_TRUE(tls.Iniciar());
  tls.server->Get("/online", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  ShellServices().ServidorOnline = [&] {
    auto r = kv::sync::TApi::New("", 5000, 5000)->Get(tls.Url("/online"));
    return r && r->StatusCode() == 200;
  };
  w->ControleBarra(true);
  w->activateWindow();
  Key(Qt::Key_F5);
  EXPECT_TRUE(WaitFor([&] {
    return w->MensagemAviso()->Mensagem() ==
           QStringLiteral("Não foi possível conectar ao servidor: o certificado do servidor foi recusado.");
  }));
}

namespace {
// A screen that counts its refreshes.
class TTelaContaAtualizacoes : public TFrmPai {
 public:
  using TFrmPai::TFrmPai;
  void AtualizarTela() override { ++atualizacoes; }
  int atualizacoes = 0;
};
}  // namespace

TEST_F(MainWindowTest, SynchroniseRunsTheWorkBehindTheWaitOverlay) {
  TTelaContaAtualizacoes* tela = nullptr;
  RegisterScreen("ROUTE/VENDAS", [&](QWidget* host) -> TFrmPai* { return tela = new TTelaContaAtualizacoes(host); });
  w.reset();
  w = std::make_unique<TFrmBackGround>();
  w->resize(1366, 768);
  w->show();
  w->Route()->Open("ROUTE/VENDAS");
  ASSERT_TRUE(WaitFor([&] { return tela && tela->isVisible(); }));

  std::atomic<bool> worked{false};
  std::atomic<bool> online{true}, refused{false}, trouxeDados{false};
  bool done = false;
  // The stand-in answers without a request: a refused certificate left on the pool thread by an earlier
  // test is not this check's reason.
  ShellServices().ServidorOnline = [&] {
    kv::sync::EsquecerUltimaFalhaCertificado();
    return online.load();
  };
  ShellServices().SincronizacaoEmAndamento = [&] { return refused.load(); };
  ShellServices().SincronizarTrabalho = [&] {
    EXPECT_NE(QThread::currentThread(), qApp->thread());
    QThread::msleep(100);
    worked = true;
  };
  ShellServices().SincronizarConcluir = [&] { done = true; };
  ShellServices().SincronizacaoAtualizarTela = [&] { return trouxeDados.load(); };
  w->ControleBarra(true);
  w->btnSincronizarClick();
  EXPECT_TRUE(w->Aguardando()->isVisible());
  EXPECT_EQ(w->Aguardando()->Mensagem(), QStringLiteral("Verificando pendências de sincronização..."));
  EXPECT_TRUE(WaitFor([&] { return done; }));
  EXPECT_TRUE(worked);
  EXPECT_FALSE(w->Aguardando()->isVisible());
  // Nothing of its own is said at the end, and a receive that brought nothing the screen shows
  // leaves the screen as it is.
  EXPECT_FALSE(w->MensagemAviso()->isVisible());
  EXPECT_EQ(tela->atualizacoes, 0);

  // A receive that brought such data refreshes the screen on display.
  done = false;
  trouxeDados = true;
  Wait(150);  // past the button's double-tap guard
  w->btnSincronizarClick();
  EXPECT_TRUE(WaitFor([&] { return done; }));
  EXPECT_EQ(tela->atualizacoes, 1);

  // A run going on: said after the online test, without the work.
  worked = false;
  refused = true;
  Wait(150);
  w->btnSincronizarClick();
  EXPECT_TRUE(WaitFor([&] { return w->MensagemAviso()->Mensagem() == QStringLiteral("Ja existe uma sincronização em andamento!"); }));
  EXPECT_FALSE(worked);
  EXPECT_FALSE(w->Aguardando()->isVisible());
  // Offline and a run going on: offline is what is said.
  online = false;
  w->MensagemAviso()->Fechar();
  Wait(150);
  w->btnSincronizarClick();
  EXPECT_TRUE(WaitFor([&] { return w->MensagemAviso()->Mensagem() == QStringLiteral("Dispositivo sem conexão de internet."); }))
      << w->MensagemAviso()->Mensagem().toStdString();

  // The top bar off (a screen that takes the whole window): F5 does nothing, but such a screen's own
  // call still runs the synchronisation.
  online = true;
  refused = false;
  worked = false;
  done = false;
  w->MensagemAviso()->Fechar();
  w->ControleBarra(false);
  Wait(150);
  Key(Qt::Key_F5);
  Wait(200);
  EXPECT_FALSE(worked);
  w->btnSincronizarClick();
  EXPECT_TRUE(WaitFor([&] { return done; }));
  EXPECT_TRUE(worked);
}

TEST_F(MainWindowTest, AManualSynchronisationOffersCancelarWhichEndsItsRequests) {
  std::atomic<bool> interrompida{false};
  bool done = false;
  ShellServices().ServidorOnline = [] { return true; };
  ShellServices().SincronizacaoEmAndamento = [] { return false; };
  // Stands for a run whose request hangs: it ends only when its transfers are interrupted.
  ShellServices().SincronizarTrabalho = [&] {
    for (int i = 0; i < 1000 && !kv::core::TransferenciaInterrompida(); ++i) QThread::msleep(10);
    interrompida = kv::core::TransferenciaInterrompida();
  };
  ShellServices().SincronizarConcluir = [&] { done = true; };
  w->EsperaCancelarSincronizacaoMs = 200;
  w->ControleBarra(true);
  w->btnSincronizarClick();
  EXPECT_FALSE(w->Aguardando()->CancelarVisivel());  // not at once: most runs end by themselves
  ASSERT_TRUE(WaitFor([&] { return w->Aguardando()->CancelarVisivel(); }));
  w->Aguardando()->Cancelar();
  EXPECT_EQ(w->Aguardando()->Mensagem(), QStringLiteral("Cancelando..."));
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_TRUE(interrompida);
  EXPECT_FALSE(w->Aguardando()->isVisible());
  EXPECT_FALSE(w->Aguardando()->CancelarVisivel());
  EXPECT_EQ(w->MensagemAviso()->Mensagem(), QStringLiteral("Sincronização cancelada."));
  // The cancel belonged to that run only.
  EXPECT_FALSE(kv::core::TransferenciaInterrompida());
}

TEST_F(MainWindowTest, TheTopBarNeverSaysAllInOrderAfterAFailedRun) {
  const struct {
    bool pendente, falhou;
    const char* texto;
  } casos[] = {{false, false, "Tudo em ordem por aqui!"},
               {true, false, "Pendências de sincronização..."},
               {false, true, "Última sincronização com falhas"},
               {true, true, "Última sincronização com falhas"}};
  for (const auto& c : casos) {
    w->ExibirPendencias(c.pendente, c.falhou);
    EXPECT_EQ(w->TextoPendencias(), QString::fromUtf8(c.texto));
  }
}

TEST_F(MainWindowTest, SideMenuOffersRegisteredScreensOnly) {
  Wait(50);
  ASSERT_NE(w->Route(), nullptr);
  EXPECT_TRUE(w->Route()->IsRegistered("ROUTE/SUPORTE"));
  EXPECT_FALSE(w->Route()->IsRegistered("ROUTE/VENDAPDV"));
  EXPECT_FALSE(w->Menu().IsOffered("lyBtnVenda"));
  EXPECT_TRUE(w->Menu().IsOffered("lyBtnAcessarKorvessaWeb"));
  w->Menu().SetVisible("lyBtnAcessarKorvessaWeb", false);
  EXPECT_FALSE(w->Menu().IsOffered("lyBtnAcessarKorvessaWeb"));
}

TEST_F(MainWindowTest, SupportScreenHidesTheMenuAndGoesBack) {
  QStringList opened;
  ShellServices().AbrirUrl = [&](const QString& u) { opened << u; };
  ShellServices().NomeUsuario = [] { return QStringLiteral("Ana"); };
  ShellServices().EmailUsuario = [] { return QStringLiteral("ana@x.com"); };
  w->MenuVisivel(true);
  w->Route()->Open("ROUTE/BROWSER", TRouteParams::New()->AddPair("url", "https://x/a")->AddPair("modo", "outro"));
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/BROWSER"; }));
  EXPECT_EQ(opened, QStringList{"https://x/a"});
  // Without internet: the warning after half a second, then back to the previous screen (none here).
  EXPECT_TRUE(WaitFor([&] { return w->MensagemAviso()->isVisible(); }, 2000));
  EXPECT_EQ(w->MensagemAviso()->Mensagem(), QStringLiteral("Dispositivo sem conexão de internet"));

  w->Route()->Open("ROUTE/SUPORTE");
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/SUPORTE"; }));
  auto* s = dynamic_cast<TFrmSuporte*>(w->Route()->ActiveFrame()->getReference());
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(w->findChild<QWidget*>("multiView")->isVisibleTo(w.get()));
  {
    // A mobile support line shows in the program's telephone form.
    const QByteArray antes = qgetenv("KV_SUPORTE_TELEFONE");
    qputenv("KV_SUPORTE_TELEFONE", "49991234567");
    EXPECT_EQ(s->TextoTelefone(), QStringLiteral("Fone: (49) 9 9123-4567"));
    if (antes.isNull())
      qunsetenv("KV_SUPORTE_TELEFONE");
    else
      qputenv("KV_SUPORTE_TELEFONE", antes);
  }
  s->btnWhatsappTap();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_TRUE(opened[1].contains("/send?phone=")) << opened[1].toStdString();
  EXPECT_TRUE(opened[1].contains("%2AAna%2A")) << opened[1].toStdString();
  for (const auto& [membro, nome] : std::vector<std::pair<QWidget*, const char*>>{
           {s->btnWhatsapp, "btnWhatsapp"}, {s->rctBackup, "rctBackup"}, {s->rcRustdesk, "rcRustdesk"},
           {s->rctAnyDesk, "rctAnyDesk"}, {s->rctTeamViewer, "rctTeamViewer"}}) {
    ASSERT_NE(membro, nullptr) << nome;
    EXPECT_EQ(membro->objectName(), QString::fromLatin1(nome));
  }
  s->rcRustdeskTap();
  EXPECT_FALSE(s->rcRustdesk->isEnabled());  // the card itself is held for the guard's delay
  s->rcRustdeskTap();  // within 100 ms: ignored
  EXPECT_EQ(opened.size(), 3);
  EXPECT_TRUE(opened[2].endsWith("x86_64.exe"));
  const auto stack = w->Route()->BackStack();
  ASSERT_EQ(stack, (std::vector<std::string>{"ROUTE/BROWSER", "ROUTE/SUPORTE"}));
  s->btnVoltarClick();
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/BROWSER"; })) << w->Route()->ActiveRoute();
}

// Offline the browser screen is closed twice (with the warning and a second later): only the first
// goes back; the second leaves the screen the operator came back to.
TEST_F(MainWindowTest, AnOfflineBrowserScreenGoesBackOnlyOnce) {
  RegisterScreen("ROUTE/VENDAS", [](QWidget* host) -> TFrmPai* { return new TFrmPai(host); });
  w.reset();
  w = std::make_unique<TFrmBackGround>();
  w->resize(1366, 768);
  w->show();
  ShellServices().AbrirUrl = [](const QString&) {};
  for (const std::string rota : {"ROUTE/VENDAS", "ROUTE/SUPORTE"}) {
    w->Route()->Open(rota);
    ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == rota; })) << rota;
  }
  w->Route()->Open("ROUTE/BROWSER", TRouteParams::New()->AddPair("url", "https://x/a")->AddPair("modo", "outro"));
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/BROWSER"; }));
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/SUPORTE"; }, 2000));
  Wait(1000);  // past the second close
  EXPECT_EQ(w->Route()->ActiveRoute(), "ROUTE/SUPORTE");
  EXPECT_EQ(w->Route()->BackStack(), (std::vector<std::string>{"ROUTE/VENDAS", "ROUTE/SUPORTE"}));
  QThreadPool::globalInstance()->waitForDone();
  w.reset();
  UnregisterScreen("ROUTE/VENDAS");
}

// A company that controls its cash register shows "Caixa" directly above "Configurações".
TEST_F(MainWindowTest, TheCashEntryGoesDirectlyAboveTheSettings) {
  auto posicao = [&](const std::string& e) {
    const auto o = w->OrdemEntradasMenu();
    return std::find(o.begin(), o.end(), e) - o.begin();
  };
  ASSERT_LT(posicao("lyBtnControleCaixa"), posicao("lyBtnGerencial"));
  w->PosicionarEntradaMenu("lyBtnControleCaixa", "lyBtnConfiguracao", true);
  EXPECT_EQ(posicao("lyBtnControleCaixa") + 1, posicao("lyBtnConfiguracao"));
  EXPECT_LT(posicao("lyBtnGerencial"), posicao("lyBtnControleCaixa"));
  EXPECT_EQ(w->OrdemEntradasMenu().size(), MenuEntries().size());
  // Applied again (every company load), nothing moves.
  const auto antes = w->OrdemEntradasMenu();
  w->PosicionarEntradaMenu("lyBtnControleCaixa", "lyBtnConfiguracao", true);
  EXPECT_EQ(w->OrdemEntradasMenu(), antes);
}

// A failure logged without a frame is put down to the screen on display.
TEST_F(MainWindowTest, TheExceptionLogNamesTheScreenOnDisplay) {
  w->Route()->Open("ROUTE/SUPORTE");
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/SUPORTE"; }));
  EXPECT_EQ(kv::core::TelaAtiva(), "FrmSuporte");
  w.reset();
  EXPECT_EQ(kv::core::TelaAtiva(), "");
}

TEST_F(MainWindowTest, ClosingAsksAndVoltarKeepsTheProgramOpen) {
  TVendaFechamento venda;
  venda.status = "Aberta";
  venda.temItens = true;
  ShellServices().VendaAtual = [&] { return std::optional<TVendaFechamento>(venda); };
  Wait(20);
  w->close();
  auto* q = w->MensagemPergunta();
  ASSERT_TRUE(q->isVisible());
  EXPECT_EQ(q->Mensagem(), QStringLiteral("Existe uma venda em andamento!\r\n\r\nA venda ficará salva como pedido."));
  EXPECT_EQ(q->CaptionSim(), "Ok (Enter)");
  EXPECT_EQ(q->CaptionNao(), "Voltar (Esc)");
  Key(Qt::Key_Escape);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->Fechando());
}

// A program told to end ends: after a reset deleted the data, the restart notice's "Ok" and the
// window's close end it without the closing question, whose "Não" would leave it running on a deleted
// database. Run in the program's own event loop, as the program runs.
TEST_F(MainWindowTest, AProgramWhoseDataWasDeletedEndsWithoutTheClosingQuestion) {
  if (!kv::test::NoProcessoProprio()) return;  // the application's loop ends
  TVendaFechamento venda;
  venda.status = "Aberta";
  venda.temItens = true;
  ShellServices().VendaAtual = [&] { return std::optional<TVendaFechamento>(venda); };
  LigarServicos(*w);
  Wait(20);
  kv::core::MarcarBancoApagado(true);
  kv::core::RestartApplication();
  auto* q = w->MensagemPergunta();
  ASSERT_TRUE(WaitFor([&] { return q->isVisible() && !q->EhPergunta(); }));
  EXPECT_EQ(q->Mensagem(), QStringLiteral("Reabra o Korvessa para logar novamente..."));
  // "Ok" on the notice; a closing question would be answered "Não".
  bool perguntou = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (!w->Fechando() && q->isVisible() && q->EhPergunta()) {
      perguntou = true;
      q->ActNao();
    }
  });
  vigia.start(10);
  QTimer::singleShot(0, [&] { q->Tecla(Qt::Key_Return); });
  QTimer::singleShot(8000, [] { qApp->exit(1); });
  EXPECT_EQ(qApp->exec(), 0) << "the program did not end";
  EXPECT_FALSE(perguntou);
  EXPECT_TRUE(w->Fechando());
  EXPECT_FALSE(w->isVisible());
  kv::core::MarcarBancoApagado(false);
}

// With the data deleted, even the window's own close asks nothing.
TEST_F(MainWindowTest, ClosingTheWindowOfAProgramWhoseDataWasDeletedAsksNothing) {
  TVendaFechamento venda;
  venda.status = "Aberta";
  venda.temItens = true;
  ShellServices().VendaAtual = [&] { return std::optional<TVendaFechamento>(venda); };
  Wait(20);
  kv::core::MarcarBancoApagado(true);
  w->close();
  kv::core::MarcarBancoApagado(false);
  EXPECT_FALSE(w->MensagemPergunta()->isVisible());
  EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }));
  EXPECT_TRUE(w->Fechando());
}

TEST_F(MainWindowTest, ShutdownFreesInOrderAndCloses) {
  std::vector<std::string> order;
  bool menuAberto = false;
  ShellServices().SalvarEstadoAbaMenu = [&](bool aberto) {
    menuAberto = aberto;
    order.push_back("menu");
    throw std::runtime_error("sem banco");
  };
  ShellServices().SalvarEstadoBannerVenda = [&] { order.push_back("banner"); };
  QStringList logged;
  ShellServices().RegistrarExcecao = [&](const QString& tag, const QString& unidade, const QString&) {
    logged << tag + "@" + unidade;
  };
  w->Shutdown().Set("ThreadSincronizacaoAutomatica", [&] { order.push_back("thread"); });
  w->Shutdown().Set("DM", [&] { order.push_back("dm"); });
  w->Shutdown().Set("Venda", [&] { order.push_back("venda"); });
  Wait(20);
  w->close();
  Key(Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"menu", "banner", "thread", "venda", "dm"}));
  EXPECT_TRUE(menuAberto);
  EXPECT_EQ(logged, QStringList{"SalvarEstadoAbaMenu@form.principal"});
  EXPECT_EQ(w->Route(), nullptr);
  EXPECT_EQ(w->MensagemAviso(), nullptr);
  w->ExibirMensagemAviso("depois do fim", "info");  // harmless after the shutdown
}

TEST_F(MainWindowTest, BringForwardRestoresAMinimisedWindow) {
  w->showMinimized();
  Wait(20);
  w->BringForward();
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(w->isVisible());
}

}  // namespace

// Buttons never do nothing in silence: the drawer without a printer says so, an address the
// system cannot open says so, and the search-for-update button is there once the program's
// version check is wired (after the window was built).
TEST_F(MainWindowTest, ButtonsThatCannotActSaySo) {
  w->ControleBarra(true);
  w->activateWindow();
  Key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(w->MensagemAviso()->isVisible());
  EXPECT_EQ(w->MensagemAviso()->Mensagem(), QStringLiteral("Nenhuma impressora configurada para abrir a gaveta."));
  w->MensagemAviso()->Fechar();

  ShellServices().AbrirUrl = AbrirEnderecoNoSistema;
  w->MenuVisivel(true);
  Wait(20);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "/nenhum");  // no desktop handler, no browser
  QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnNovidades")), Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return w->MensagemAviso()->isVisible(); }, 5000));
  qputenv("PATH", path);
  EXPECT_TRUE(w->MensagemAviso()->Mensagem().startsWith(QStringLiteral("Não foi possível abrir o endereço")));
  // The web back office's sign-in link carries the credentials in its query: the notice names the
  // page only.
  w->MensagemAviso()->Fechar();
  qputenv("PATH", "/nenhum");
  AbrirEnderecoNoSistema(QStringLiteral("https://app.exemplo.com.br/auth/login?encode=eyJzZW5oYSI6InNlZ3JlZG8ifQ=="));
  EXPECT_TRUE(WaitFor([&] { return w->MensagemAviso()->isVisible(); }, 5000));
  qputenv("PATH", path);
  EXPECT_TRUE(w->MensagemAviso()->Mensagem().endsWith(QStringLiteral("https://app.exemplo.com.br/auth/login")))
      << w->MensagemAviso()->Mensagem().toStdString();
  EXPECT_FALSE(w->MensagemAviso()->Mensagem().contains(QStringLiteral("encode")));

  auto* atualizar = w->findChild<QToolButton*>(QStringLiteral("btnBuscarAtualizacao"));
  ASSERT_TRUE(atualizar);
  int verificacoes = 0;
  EXPECT_FALSE(atualizar->isVisible());  // no version check in this window yet
  ShellServices().VerificaVersaoKorvessa = [&](bool) { ++verificacoes; };
  w->MenuVisivel(true);
  Wait(20);
  EXPECT_TRUE(atualizar->isVisible());
  QTest::mouseClick(atualizar, Qt::LeftButton);
  EXPECT_EQ(verificacoes, 1);
}

// The company box shows a logo (the default one without a picture) and lights up under the pointer.
// The arrow of the company box: hidden for exactly one company, shown for none or several.
TEST_F(MainWindowTest, TheCompanyBoxArrowHidesOnlyForASingleCompany) {
  w->ControleBarra(true);
  auto* seta = w->findChild<QLabel*>(QStringLiteral("imgEmpresaSeta"));
  ASSERT_NE(seta, nullptr);
  for (const auto& [empresas, visivel] : {std::pair{0, true}, std::pair{1, false}, std::pair{3, true}}) {
    w->ExibirEmpresa(QStringLiteral("Mercado"), QString(), empresas);
    EXPECT_EQ(seta->isVisibleTo(w.get()), visivel) << empresas;
  }
}

TEST_F(MainWindowTest, CompanyBoxHasALogoAndAHoverState) {
  qApp->setStyleSheet(EstiloPrograma());
  w->ControleBarra(true);
  // A user of several companies sees the box light up under the pointer; a user of one, a plain box.
  for (int empresas : {2, 1}) {
    w->ExibirEmpresa(QStringLiteral("Mercado Exemplo Comercio de Alimentos e Utilidades Domesticas Ltda"),
                     QStringLiteral("11.222.333/0001-81"), empresas);
    QTest::mouseMove(w.get(), QPoint(2, w->height() - 2));
    Wait(30);
    auto* caixa = w->findChild<QFrame*>(QStringLiteral("rcEmpresa"));
    auto* logo = w->findChild<QLabel*>(QStringLiteral("imgEmpresaLogo"));
    ASSERT_TRUE(caixa && logo);
    EXPECT_TRUE(logo->isVisible());
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_LE(caixa->width(), 420) << "a long name widens the top bar";
    const QPoint fundo(caixa->width() - 4, caixa->height() / 2);
    const QColor antes = caixa->grab().toImage().pixelColor(fundo);
    QTest::mouseMove(w.get(), caixa->mapTo(w.get(), caixa->rect().center()));
    EXPECT_TRUE(WaitFor([&] { return caixa->underMouse(); }, 1000));
    Wait(30);
    if (empresas > 1)
      EXPECT_NE(caixa->grab().toImage().pixelColor(fundo), antes);
    else
      EXPECT_EQ(caixa->grab().toImage().pixelColor(fundo), antes);
  }
}

// The whole top bar of a signed-in operator (company box with a long name, pending uploads, the
// last synchronisation, the window buttons and the user's photo) fits a 1024-pixel screen: it used
// to force the window 10 pixels wider than the screen, cutting the user's photo and the screens'
// right edge. With the upload errors shown it still fits, the status and the errors button's words
// whole (the button's words in two lines; the company's name gives way).
TEST_F(MainWindowTest, TheTopBarOfASignedInOperatorFitsA1024PixelScreen) {
  qApp->setStyleSheet(EstiloPrograma());
  w->resize(1024, 768);
  w->ControleBarra(true);
  w->ExibirEmpresa(QStringLiteral("Mercado Exemplo Comercio de Alimentos e Utilidades Domesticas Ltda"),
                   QStringLiteral("11.222.333/0001-81"), 2);
  w->SetDataHoraUltimaSincronizacao(QDateTime(QDate(2026, 12, 12), QTime(16, 31)));
  auto* status = w->findChild<QLabel*>(QStringLiteral("txtStatusSinc"));
  ASSERT_TRUE(status);
  // Each state's words whole, at 1024 pixels.
  for (const auto& [pendente, falhou, texto] :
       {std::tuple{true, false, "Pendências de sincronização..."}, std::tuple{false, false, "Tudo em ordem por aqui!"},
        std::tuple{true, true, "Última sincronização com falhas"}}) {
    w->ExibirPendencias(pendente, falhou);
    Wait(30);
    EXPECT_EQ(status->text(), QString::fromUtf8(texto));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width()) << texto;
    EXPECT_LE(w->minimumSizeHint().width(), 1024) << texto;
  }

  w->ExibirErrosEnvio(true);
  Wait(30);
  auto* erros = w->findChild<QPushButton*>(QStringLiteral("btnErrosSinc"));
  ASSERT_TRUE(erros && erros->isVisible());
  EXPECT_EQ(w->width(), 1024);
  EXPECT_LE(w->minimumSizeHint().width(), 1024);
  // Beside the errors button, every status and the button's own words stay whole at 1024 pixels.
  auto* palavras = erros->findChild<QLabel*>(QStringLiteral("lblErros"));
  ASSERT_TRUE(palavras);
  EXPECT_EQ(palavras->text(), QStringLiteral("Erros no envio de registros ao Korvessa Web"));
  const QFontMetrics fe = palavras->fontMetrics();
  EXPECT_LE(fe.horizontalAdvance(QStringLiteral("Erros no envio de registros")), palavras->contentsRect().width());
  EXPECT_LE(fe.boundingRect(palavras->contentsRect(), Qt::TextWordWrap, palavras->text()).height(),
            palavras->contentsRect().height());
  EXPECT_LE(palavras->height(), erros->height());
  EXPECT_TRUE(erros->rect().contains(palavras->geometry()));
  for (const auto& [pendente, falhou, texto] :
       {std::tuple{true, false, "Pendências de sincronização..."}, std::tuple{true, true, "Última sincronização com falhas"}}) {
    w->ExibirPendencias(pendente, falhou);
    Wait(30);
    EXPECT_EQ(status->text(), QString::fromUtf8(texto));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width()) << texto;
    EXPECT_EQ(w->width(), 1024);
    EXPECT_LE(w->minimumSizeHint().width(), 1024) << texto;
  }
  EXPECT_LE(erros->mapTo(w.get(), QPoint(erros->width(), 0)).x(), 1024);
  w->resize(1366, 768);
  Wait(30);
  EXPECT_EQ(palavras->text(), QStringLiteral("Erros no envio de registros ao Korvessa Web"));
  qApp->setStyleSheet(QString());
}

// The user popup opens on the photo and goes away once the pointer leaves it, but not while the
// pointer is only on one of its own buttons.
// A drop-down's rows were about 25 pixels tall: under the finger's 44 of the rest of the program.
TEST_F(MainWindowTest, DropDownRowsAreTouchSized) {
  AplicarEstiloPrograma(*qApp);
  QComboBox combo;
  combo.addItems({QStringLiteral("Todos os cadastros"), QStringLiteral("Último mês"), QStringLiteral("Últimos 6 meses")});
  combo.resize(300, 44);
  combo.show();
  combo.showPopup();
  QApplication::processEvents();
  for (int i = 0; i < combo.count(); ++i)
    EXPECT_GE(combo.view()->visualRect(combo.model()->index(i, 0)).height(), 44) << i;
  combo.hidePopup();
  qApp->setStyleSheet({});
}

// Left alone, a field's cursor stops blinking, lit, and the field is no longer repainted; a key brings
// the blinking back at the rate it had.
TEST_F(MainWindowTest, TheCursorRestsLitWhenNothingIsTypedAndBlinksAgainOnAKey) {
  const int piscar = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(100);
  RepousarCursorOcioso(*qApp, 400);
  QLineEdit campo;
  campo.show();
  campo.activateWindow();
  campo.setFocus();
  struct TPinturas : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      n += e->type() == QEvent::Paint;
      return false;
    }
  } pinturas;
  campo.installEventFilter(&pinturas);
  QTest::keyClick(&campo, Qt::Key_A);
  Wait(300);
  EXPECT_GE(pinturas.n, 3);  // blinking while the operator works
  Wait(400);                 // the rest begins (at most one paint lights the cursor)
  EXPECT_EQ(QApplication::cursorFlashTime(), 0);
  pinturas.n = 0;
  Wait(600);
  EXPECT_EQ(pinturas.n, 0);
  QTest::keyClick(&campo, Qt::Key_B);
  EXPECT_EQ(QApplication::cursorFlashTime(), 100);
  pinturas.n = 0;
  Wait(300);
  EXPECT_GE(pinturas.n, 2);
  RepousarCursorOcioso(*qApp);
  QApplication::setCursorFlashTime(piscar);
}

TEST_F(MainWindowTest, UserPopupHidesWhenThePointerLeavesIt) {
  w->ControleBarra(true);
  Wait(20);
  auto* foto = w->findChild<QToolButton*>(QStringLiteral("rrUsuario"));
  auto* popup = w->findChild<QFrame*>(QStringLiteral("rcOpcoesUsuario"));
  ASSERT_TRUE(foto && popup);
  QTest::mouseClick(foto, Qt::LeftButton);
  ASSERT_TRUE(popup->isVisible());
  // Right edge on the photo's; top at the photo's y in the bar plus the bar's height.
  auto* barra = w->findChild<QWidget*>(QStringLiteral("rcBarra"));
  ASSERT_TRUE(barra);
  EXPECT_EQ(popup->geometry().right(), foto->mapTo(w.get(), QPoint(foto->width() - 1, 0)).x());
  EXPECT_EQ(popup->y(), foto->mapTo(barra, QPoint(0, 0)).y() + barra->height());
  EXPECT_GT(foto->mapTo(barra, QPoint(0, 0)).y(), 0);

  QCursor::setPos(popup->mapToGlobal(popup->rect().center()));
  QEvent saiuParaBotao(QEvent::Leave);
  QApplication::sendEvent(popup, &saiuParaBotao);
  EXPECT_TRUE(popup->isVisible());

  QCursor::setPos(w->mapToGlobal(QPoint(20, w->height() - 20)));
  QEvent saiu(QEvent::Leave);
  QApplication::sendEvent(popup, &saiu);
  EXPECT_FALSE(popup->isVisible());

  // The close question never shows with the pop-up open under it.
  Wait(50);
  ASSERT_NE(w->Route(), nullptr);
  QTest::mouseClick(foto, Qt::LeftButton);
  ASSERT_TRUE(popup->isVisible());
  w->FecharAplicacao();
  ASSERT_TRUE(w->MensagemPergunta()->isVisible());
  EXPECT_FALSE(popup->isVisible());
  w->MensagemPergunta()->ActNao();
}

namespace {

// A plain screen standing for a real one; `aguardar`: it puts up the wait card as it enters, as the
// finished-sale screen does while its documents are built.
class TTelaTeste : public TFrmPai {
 public:
  TTelaTeste(QWidget* host, bool aguardar) : TFrmPai(host), aguardar_(aguardar) {
    campo = new QLineEdit(this);
    Conteudo()->addWidget(campo);
    Conteudo()->addStretch();
  }
  void FrameEnter() override {
    if (aguardar_) TFrmBackGround::Instance()->ExibirAguardando(QStringLiteral("Carregando documentos para impressão..."));
    campo->setFocus();
  }
  QLineEdit* campo;

 private:
  bool aguardar_;
};

// Counts the window's drawings that cover all of it.
struct TContaPinturas : QObject {
  QWidget* janela = nullptr;
  int inteiras = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == janela && e->type() == QEvent::Paint &&
        static_cast<QPaintEvent*>(e)->region().boundingRect().contains(janela->rect()))
      ++inteiras;
    return false;
  }
};

}  // namespace

TEST_F(MainWindowTest, SwitchingScreensDrawsTheWindowOnceAndHandsTheKeyboardOver) {
  TTelaTeste *a = nullptr, *b = nullptr;
  RegisterScreen("ROUTE/VENDAPDV", [&](QWidget* host) -> TFrmPai* { return a = new TTelaTeste(host, false); });
  RegisterScreen("ROUTE/VENDAFINALIZADA", [&](QWidget* host) -> TFrmPai* { return b = new TTelaTeste(host, true); });
  w.reset();
  w = std::make_unique<TFrmBackGround>();
  w->resize(1366, 768);
  w->show();
  w->activateWindow();
  w->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(WaitFor([&] { return a && a->isVisible() && a->campo->hasFocus(); }));
  Wait(50);

  TContaPinturas conta;
  conta.janela = w.get();
  w->installEventFilter(&conta);
  w->Route()->Open("ROUTE/VENDAFINALIZADA");
  // Something already shown changes as the screen is asked for (a toast, say): the window has a
  // drawing pending before the screen comes.
  w->update(QRect(0, 0, 10, 10));
  ASSERT_TRUE(WaitFor([&] { return b && b->isVisible(); }));
  Wait(100);  // the wait card's turning indicator draws only itself meanwhile
  w->removeEventFilter(&conta);
  // The new screen, laid out, with the wait card over it, drawn in one go (not drawn, then drawn
  // again when the card's widgets asked for their own drawing).
  EXPECT_EQ(conta.inteiras, 1);
  EXPECT_TRUE(w->Aguardando()->isVisible());
  // The keyboard went from the screen that left to the one that came.
  EXPECT_FALSE(a->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), b->campo);
  w->FecharAguardando();

  w->Route()->Back("ROUTE/VENDAPDV");
  ASSERT_TRUE(WaitFor([&] { return a->isVisible() && a->campo->hasFocus(); }));
  w.reset();
  UnregisterScreen("ROUTE/VENDAPDV");
  UnregisterScreen("ROUTE/VENDAFINALIZADA");
}

namespace {

// A screen with a shortcut (F12, counted), with a field first or with nothing that takes the keyboard.
class TTelaAtalhos : public TFrmPai {
 public:
  TTelaAtalhos(QWidget* host, bool comCampo) : TFrmPai(host) {
    auto* botao = new QPushButton(QStringLiteral("Ação"), this);
    botao->setFocusPolicy(Qt::NoFocus);
    Conteudo()->addWidget(botao);
    if (comCampo) {
      campo = new QLineEdit(this);
      Conteudo()->addWidget(campo);
    }
    Conteudo()->addStretch();
    auto* a = new QAction(this);
    a->setShortcut(QKeySequence(Qt::Key_F12));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [this] { ++atalhos; });
    addAction(a);
  }
  QLineEdit* campo = nullptr;
  int atalhos = 0;
};

// An overlay of the window's layer holding the keyboard while open, as the charge overlays do.
QWidget* AbrirSobreposicao(TFrmBackGround* w) {
  auto* o = new QWidget(w->CamadaSobreposicao());
  o->setGeometry(w->CamadaSobreposicao()->rect());
  auto* e = new QLineEdit(o);
  o->show();
  o->raise();
  e->setFocus();
  return o;
}

}  // namespace

// One rule of the shell: once an overlay of any kind closed, or a screen came in, the screen's first
// field (or the screen itself) holds the keyboard, so that its shortcuts work without a tap.
TEST_F(MainWindowTest, AfterEveryOverlayAndOnEveryEntryTheScreensShortcutsWork) {
  TTelaAtalhos *comCampo = nullptr, *semCampo = nullptr;
  RegisterScreen("ROUTE/VENDAPDV", [&](QWidget* host) -> TFrmPai* { return comCampo = new TTelaAtalhos(host, true); });
  RegisterScreen("ROUTE/VENDAPAGAMENTO", [&](QWidget* host) -> TFrmPai* { return semCampo = new TTelaAtalhos(host, false); });
  w.reset();
  w = std::make_unique<TFrmBackGround>();
  w->resize(1024, 768);
  w->show();
  w->activateWindow();
  QLabel valor(QStringLiteral("12,50"));
  const std::vector<std::pair<const char*, std::function<void()>>> sobreposicoes = {
      {"aguardando", [&] { w->ExibirAguardando(QStringLiteral("Aguarde...")); Wait(10); w->FecharAguardando(); }},
      {"carregando lista", [&] { w->ExibirCarregandoLista(QStringLiteral("Listando vendas...")); Wait(10); w->FecharCarregandoLista(); }},
      {"pergunta", [&] { MyShowMessage(QStringLiteral("Continuar?"), TProc(), TProc(), TProc()); Wait(10); Key(Qt::Key_Escape); }},
      {"teclado", [&] { w->KeyboardOpen(&valor, TTecTypeFormat::ttFloat, QString()); Wait(10); w->Teclado()->Voltar(); }},
      {"sobreposição escondida", [&] {
         QWidget* o = AbrirSobreposicao(w.get());
         Wait(10);
         o->hide();
         o->deleteLater();
       }},
      {"sobreposição destruída", [&] {
         QWidget* o = AbrirSobreposicao(w.get());
         Wait(10);
         delete o;
       }},
  };
  const auto f12 = [&](TTelaAtalhos* tela, const std::string& quando) {
    Wait(30);
    const int antes = tela->atalhos;
    Key(Qt::Key_F12);
    EXPECT_EQ(tela->atalhos, antes + 1) << quando;
    if (tela->campo) EXPECT_EQ(QApplication::focusWidget(), tela->campo) << quando;
  };
  for (const char* rota : {"ROUTE/VENDAPDV", "ROUTE/VENDAPAGAMENTO"}) {
    SCOPED_TRACE(rota);
    w->Route()->Open(rota);
    ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == rota; }));
    TTelaAtalhos* tela = std::string(rota) == "ROUTE/VENDAPDV" ? comCampo : semCampo;
    ASSERT_TRUE(tela && tela->isVisible());
    f12(tela, "entrada");
    for (const auto& [nome, abrirEFechar] : sobreposicoes) {
      abrirEFechar();
      f12(tela, nome);
    }
  }
  // Entered again through the back stack.
  w->Route()->Back();
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  f12(comCampo, "de volta");
  // A closed overlay under another still open: the one still open keeps the keyboard.
  QWidget* baixo = AbrirSobreposicao(w.get());
  QWidget* cima = AbrirSobreposicao(w.get());
  baixo->hide();
  Wait(20);
  EXPECT_TRUE(cima->isAncestorOf(QApplication::focusWidget()));
  delete cima;
  Wait(20);
  EXPECT_FALSE(baixo->isAncestorOf(QApplication::focusWidget()));
  EXPECT_EQ(QApplication::focusWidget(), comCampo->campo);
  delete baixo;
  w.reset();
  UnregisterScreen("ROUTE/VENDAPDV");
  UnregisterScreen("ROUTE/VENDAPAGAMENTO");
}

namespace {

// A screen with a button, a field, a check box and a released-key handler that counts Enter, as the
// finished screens' "Enter finishes" do.
class TTelaEnter : public TFrmPai {
 public:
  explicit TTelaEnter(QWidget* host) : TFrmPai(host) {
    campo = new QLineEdit(this);
    botao = new QPushButton(QStringLiteral("Iniciar"), this);
    outro = new QPushButton(QStringLiteral("Outro"), this);
    marca = new QCheckBox(QStringLiteral("Lembrar"), this);
    for (QWidget* x : std::initializer_list<QWidget*>{campo, botao, outro, marca}) Conteudo()->addWidget(x);
    Conteudo()->addStretch();
    connect(botao, &QPushButton::clicked, this, [this] { ++cliques; });
    connect(outro, &QPushButton::clicked, this, [this] { ++outros; });
    connect(campo, &QLineEdit::returnPressed, this, [this] {
      ++enterCampo;
      if (campoPassaAoBotao) botao->setFocus();
    });
  }
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int) override {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) ++soltos;
  }
  QLineEdit* campo;
  QPushButton *botao, *outro;
  QCheckBox* marca;
  int cliques = 0, outros = 0, enterCampo = 0, soltos = 0;
  bool campoPassaAoBotao = false;
};

}  // namespace

// One rule for the whole window: Enter on the button holding the keyboard presses it once, as Space
// does, and that key reaches no screen's released-key handler; fields keep their own Enter, check
// boxes keep Space alone, and the question overlay keeps Enter for "Sim".
TEST_F(MainWindowTest, EnterPressesTheFocusedButtonOnceAndOnlyIt) {
  TTelaEnter* tela = nullptr;
  RegisterScreen("ROUTE/DEVOLUCAOFINALIZADA", [&](QWidget* host) -> TFrmPai* { return tela = new TTelaEnter(host); });
  w.reset();
  w = std::make_unique<TFrmBackGround>();
  w->resize(1024, 768);
  w->show();
  w->activateWindow();
  w->Route()->Open("ROUTE/DEVOLUCAOFINALIZADA");
  ASSERT_TRUE(WaitFor([&] { return tela && tela->isVisible() && tela->campo->hasFocus(); }));

  tela->botao->setFocus();
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) Key(k);
  EXPECT_EQ(tela->cliques, 2);
  EXPECT_EQ(tela->soltos, 0);  // the key that pressed the button reached no released-key handler
  Key(Qt::Key_Return, Qt::ControlModifier);  // Ctrl+Enter is no press
  EXPECT_EQ(tela->cliques, 2);
  // A key held down presses once.
  int soltos = tela->soltos;
  for (const auto& [tipo, repetida] : std::vector<std::pair<QEvent::Type, bool>>{{QEvent::KeyPress, false},
                                                                                 {QEvent::KeyRelease, true},
                                                                                 {QEvent::KeyPress, true},
                                                                                 {QEvent::KeyRelease, true},
                                                                                 {QEvent::KeyPress, true},
                                                                                 {QEvent::KeyRelease, false}}) {
    QKeyEvent k(tipo, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repetida);
    QApplication::sendEvent(tela->botao, &k);
  }
  EXPECT_EQ(tela->cliques, 3);
  EXPECT_EQ(tela->soltos, soltos);

  // A field's Enter is the field's, even when it hands the keyboard on to a button.
  tela->campo->setFocus();
  tela->campoPassaAoBotao = true;
  Key(Qt::Key_Return);
  EXPECT_EQ(tela->enterCampo, 1);
  EXPECT_EQ(tela->cliques, 3);
  EXPECT_TRUE(tela->botao->hasFocus());
  tela->campoPassaAoBotao = false;
  tela->campo->setFocus();
  Key(Qt::Key_Return);
  EXPECT_EQ(tela->enterCampo, 2);
  EXPECT_EQ(tela->soltos, soltos + 1);  // a field's Enter still reaches the screen's handler

  // A check box keeps Space alone.
  tela->marca->setFocus();
  Key(Qt::Key_Return);
  EXPECT_FALSE(tela->marca->isChecked());
  Key(Qt::Key_Space);
  EXPECT_TRUE(tela->marca->isChecked());

  // The question over the screen answers Enter with "Sim"; the button under it is not pressed.
  tela->outro->setFocus();
  int sim = 0;
  w->MensagemPergunta()->Pergunta(QStringLiteral("Continuar?"), [&] { ++sim; }, TProc(), TProc(), QStringLiteral("Sim"),
                                  QStringLiteral("Não"));
  ASSERT_TRUE(WaitFor([&] { return w->MensagemPergunta()->isVisible(); }));
  Key(Qt::Key_Return);
  EXPECT_EQ(sim, 1);
  EXPECT_EQ(tela->outros, 0);
  w.reset();
  UnregisterScreen("ROUTE/DEVOLUCAOFINALIZADA");
}

// The side menu by keys: its entries are in the Tab order (a tap leaves the keyboard where it was),
// Enter opens the entry, and the screen that comes in takes the keyboard.
TEST_F(MainWindowTest, SideMenuEntriesAreReachedByTabAndOpenOnEnter) {
  TTelaEnter* vendas = nullptr;
  RegisterScreen("ROUTE/VENDAS", [&](QWidget* host) -> TFrmPai* { return vendas = new TTelaEnter(host); });
  w.reset();
  w = std::make_unique<TFrmBackGround>();
  w->resize(1024, 768);
  w->show();
  w->activateWindow();
  w->MenuVisivel(true);
  Wait(20);
  QPushButton* entrada = nullptr;
  for (auto* b : w->findChildren<QPushButton*>(QStringLiteral("menuEntrada")))
    if (b->findChild<QLabel*>(QStringLiteral("txtVendas"))) entrada = b;
  ASSERT_NE(entrada, nullptr);
  EXPECT_TRUE(entrada->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(entrada->focusPolicy() & Qt::ClickFocus);
  entrada->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return w->Route()->ActiveRoute() == "ROUTE/VENDAS" && vendas && vendas->isVisible(); }));
  EXPECT_TRUE(WaitFor([&] { return vendas->campo->hasFocus(); }));
  EXPECT_EQ(vendas->soltos, 0);  // the Enter that opened it is not the screen's
  w.reset();
  UnregisterScreen("ROUTE/VENDAS");
}

// Each entry holds its icon, highlighted icon and text; a screen highlights its entry through them:
// only that entry shows the highlighted icon and a bold text, and a tap on the parts reaches the entry.
TEST_F(MainWindowTest, SideMenuEntryHighlightedThroughItsParts) {
  w->MenuVisivel(true);
  w->AtualizaMenuClicado(&TFrmBackGround::svgGerencial, &TFrmBackGround::svgGerencialClicado,
                         &TFrmBackGround::txtGerencial);
  ASSERT_NE(w->svgGerencial, nullptr);
  EXPECT_EQ(w->Menu().Highlighted(), "lyBtnGerencial");
  EXPECT_TRUE(w->svgGerencial->isHidden());
  EXPECT_FALSE(w->svgGerencialClicado->isHidden());
  EXPECT_TRUE(w->txtGerencial->font().bold());
  EXPECT_EQ(w->txtGerencial->text(), QStringLiteral("Gerencial"));
  EXPECT_TRUE(w->txtGerencial->testAttribute(Qt::WA_TransparentForMouseEvents));
  w->AtualizaMenuClicado(&TFrmBackGround::svgProdutos, &TFrmBackGround::svgProdutosClicado,
                         &TFrmBackGround::txtProdutos);
  EXPECT_EQ(w->Menu().Highlighted(), "lyBtnCadastroProdutos");
  EXPECT_FALSE(w->svgGerencial->isHidden());
  EXPECT_TRUE(w->svgGerencialClicado->isHidden());
  EXPECT_FALSE(w->txtGerencial->font().bold());
  EXPECT_TRUE(w->txtProdutos->font().bold());
  EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("svgProdutosClicado")), w->svgProdutosClicado);
  EXPECT_NE(w->findChild<QLabel*>(QStringLiteral("svgConfiguracaoClicado")), nullptr);
}

// The card's shadow, copied from a small drawing of its rings, looks as the rings drawn whole at the
// card's size did (their middle, under the opaque card, aside).
TEST(SombraCartao, LooksAsTheRingsDrawnWhole) {
  const struct {
    QRectF cartao;
    QPointF deslocamento;
    int aneis;
    QColor cor;
    double raio;
  } casos[] = {
      {QRectF(30, 20, 900, 600), {1, 1}, 4, QColor(0, 0, 0, 7), 10},  // a screen's card
      {QRectF(300, 200, 320, 220), {0, 2}, 10, QColor(0, 0, 0, 4), 14},  // the wait card
      {QRectF(50, 50, 40, 30), {0, 2}, 10, QColor(0, 0, 0, 40), 14},  // smaller than its corners
      {QRectF(0, 0, 1000, 700), {1, 1}, 4, QColor(0, 0, 0, 7), 10},  // a card filling its screen (the counter)
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.aneis);
    const auto desenhar = [&](bool inteiro, bool comCartao = false) {
      QImage img(1000, 700, QImage::Format_ARGB32_Premultiplied);
      img.fill(QColor(0xF3, 0xF4, 0xF6));
      QPainter p(&img);
      const QRectF sombra = c.cartao.translated(c.deslocamento);
      if (inteiro) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.cor);
        for (int i = c.aneis; i >= 1; --i) p.drawRoundedRect(sombra.adjusted(-i, -i, i, i), c.raio + i, c.raio + i);
      } else {
        // With the card given, nothing is drawn under its straight edges.
        PintarSombraCartao(p, sombra, c.aneis, c.cor, c.raio, comCartao ? c.cartao.toRect() : QRect());
      }
      // The card itself, opaque, over its shadow.
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRoundedRect(c.cartao, c.raio, c.raio);
      return img;
    };
    const QImage inteiro = desenhar(true);
    for (const bool comCartao : {false, true}) {
      const QImage copiado = desenhar(false, comCartao);
      int pior = 0;
      for (int y = 0; y < inteiro.height(); ++y)
        for (int x = 0; x < inteiro.width(); ++x) {
          const QRgb a = inteiro.pixel(x, y), b = copiado.pixel(x, y);
          pior = std::max({pior, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_LE(pior, 2) << comCartao;  // blending a copied picture rounds a little differently from filling
    }
  }
}

// The screens' white card, its corners copied from a small drawing and the rest filled as rectangles,
// looks as the rounded card drawn whole; a repaint of a part of it draws the same pixels there.
TEST(SombraCartao, TheCardGroundLooksAsTheRoundedCardDrawnWhole) {
  const QColor fundo(Qt::white), borda(0xE5, 0xE7, 0xEB);
  for (const QRect cartao : {QRect(10, 10, 900, 600), QRect(40, 30, 25, 18)}) {
    SCOPED_TRACE(cartao.width());
    const auto desenhar = [&](bool inteiro, const QRect& parte) {
      QImage img(1000, 700, QImage::Format_ARGB32_Premultiplied);
      img.fill(QColor(0xF0, 0xF4, 0xFA));
      QPainter p(&img);
      p.setClipRect(parte);
      if (inteiro) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(borda, 1));
        p.setBrush(fundo);
        p.drawRoundedRect(QRectF(cartao).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
      } else {
        PintarFundoCartao(p, cartao, 10, fundo, borda);
      }
      return img;
    };
    const QImage inteiro = desenhar(true, QRect(0, 0, 1000, 700));
    for (const QRect parte : {QRect(0, 0, 1000, 700), QRect(300, 200, 50, 40), QRect(0, 0, 30, 30)}) {
      const QImage copiado = desenhar(false, parte);
      int pior = 0;
      for (int y = parte.top(); y <= parte.bottom(); ++y)
        for (int x = parte.left(); x <= parte.right(); ++x) {
          const QRgb a = inteiro.pixel(x, y), b = copiado.pixel(x, y);
          pior = std::max({pior, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_LE(pior, 2) << parte.x() << "," << parte.y();
    }
  }
}

// An overlay's dimming, filled a band of lines at a time, leaves the same pixels as one fill of the
// whole rectangle: every line once, none twice (a line blended twice would be darker), under a clip
// of several pieces as a partial repaint gives, and for a height that is no multiple of the band.
TEST(SombraCartao, TheDimmingInBandsLeavesThePixelsOfOneFill) {
  const QColor escuro(0, 0, 0, 0xA0);
  QRegion recorte(QRect(0, 0, 1000, 40));
  recorte += QRect(100, 300, 200, 333);
  recorte += QRect(500, 250, 90, 401);
  for (const QRect alvo : {QRect(0, 0, 1000, 700), QRect(7, 13, 311, 97), QRect(0, 0, 50, 1)}) {
    for (const bool recortado : {false, true}) {
      SCOPED_TRACE(testing::Message() << alvo.height() << (recortado ? " clipped" : ""));
      const auto desenhar = [&](bool emFaixas) {
        QImage img(1000, 700, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xF0, 0xF4, 0xFA));
        QPainter p(&img);
        if (recortado) p.setClipRegion(recorte);
        if (emFaixas)
          PreencherTranslucido(p, alvo, escuro);
        else
          p.fillRect(alvo, escuro);
        return img;
      };
      EXPECT_EQ(desenhar(true), desenhar(false));
    }
  }
}

// "Salvar em PDF": Qt's dialog in Portuguese, in the documents folder, with the suggested name, listing
// hidden files too.
TEST_F(MainWindowTest, SaveAsPdfAsksInPortugueseInTheDocumentsFolder) {
  ASSERT_TRUE(InstalarTraducoesQt(*QCoreApplication::instance())) << "qt6-translations-l10n";
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Back"), QStringLiteral("Back"));
  const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_TRUE(QDir().mkpath(documentos));
  const QString nome = NomeArquivoPdf(QStringLiteral("Fechamento de Caixa"), QStringLiteral("000015"), QDate(2026, 12, 13));
  EXPECT_EQ(nome, QStringLiteral("Fechamento de Caixa 000015 13-12-2026.pdf"));
  EXPECT_EQ(NomeArquivoPdf(QStringLiteral("Sangria/Suprimento: 1"), QString(), QDate()), QStringLiteral("Sangria-Suprimento- 1.pdf"));

  QString pasta, arquivo, titulo;
  QStringList botoes;
  bool ocultos = false;
  QTimer::singleShot(50, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    ocultos = d->filter().testFlag(QDir::Hidden);
    pasta = d->directory().absolutePath();
    arquivo = d->selectedFiles().value(0);
    titulo = d->windowTitle();
    for (auto* b : d->findChildren<QPushButton*>()) botoes << b->text();
    d->reject();
  });
  // The keyboard was on a button of the window: it is there again once the dialog closes.
  auto* pedido = new QPushButton(QStringLiteral("Salvar em PDF"), w.get());
  pedido->setFocusPolicy(Qt::StrongFocus);
  w->show();
  pedido->show();
  w->activateWindow();
  pedido->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), pedido);
  EXPECT_TRUE(EscolherArquivoPdf(w.get(), nome).isEmpty());  // cancelled
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), pedido);
  EXPECT_EQ(titulo, QStringLiteral("Salvar em PDF"));
  EXPECT_EQ(pasta, QDir(documentos).absolutePath());
  EXPECT_EQ(QFileInfo(arquivo).fileName(), nome);
  EXPECT_TRUE(botoes.contains(QStringLiteral("Salvar"))) << botoes.join(',').toStdString();
  EXPECT_TRUE(botoes.contains(QStringLiteral("Cancelar")));
  EXPECT_TRUE(ocultos) << "hidden files are listed";
}
