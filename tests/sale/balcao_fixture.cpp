/*
 * Opens the sale screen inside the main window over a freshly filled database and drives it as a
 * user would. SetUp builds the till, the sale and the window, and the registered route factory
 * creates the screen and stores it in tela, which the other helpers rely on. Ler, Tecla and
 * Escanear feed input by three different paths, NomesCards reads back the cards, and Fotos checks
 * and photographs the layout at several sizes. TearDown takes everything apart in the reverse
 * direction, after waiting for background work.
 */
#include "balcao_fixture.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/resource_thread.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "shell/shell_services.h"
#include "shell/screens/util_telas.h"
#include "support/test_env.h"

namespace kv::sale::test {

// Keeps timers, repaints and queued events running for the given time, where a plain sleep would
// freeze the screen under test. For a known condition Aguardar is better, as it returns as soon as
// the condition holds.
void Esperar(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  // A loaded machine may hold the process past the end between two passes: the timers due within
  // the wait still run.
  QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The base SetUp comes first because ctx, used right after it, is dereferenced by the till and the
// sale. The flags read here must be set before the call.
void BalcaoTest::SetUp() {
  SaleDbTest::SetUp();
  // "usa_tef" as the settings' default ("N"): a device without TEF.
  parametros = {{"controlar_caixa", "S"}, {"sincronizar_produto_pacote_barra", "0"}, {"usa_tef", "N"}};
  // Looks the map up at each call, so a test may change a parameter after SetUp; a key that is not
  // there reads as an empty string.
  ctx->Parametro = [this](const QString& k) { return parametros.value(k); };
  caixa = std::make_unique<TCaixa>(*ctx);
  venda = std::make_unique<TVenda>(*ctx, caixa.get());
  Catalogo();
  // The application object outlives each test, so the style is applied only if it is not there
  // yet.
  if (qApp->styleSheet().isEmpty()) qApp->setStyleSheet(kv::shell::EstiloPrograma());
  // The services are global to the process: starting from a fresh set keeps one test's hooks out
  // of the next.
  kv::shell::ShellServices() = kv::shell::TShellServices{};
  kv::shell::RegisterShellScreens();
  kv::shell::RegisterScreen("ROUTE/VENDAPDV", [this](QWidget* host) -> kv::shell::TFrmPai* {
    TAmbienteVendaPdv amb;
    amb.Contexto = ctx.get();
    amb.Venda = venda.get();
    amb.Caixa = caixa.get();
    // A hook evaluated on each call, so later changes to exibirPrecoZero and bannerAberto show
    // through. usarAdicionais and usarGrade below are copied once, when the screen is created.
    amb.Configuracoes = [this] {
      kv::core::TConfiguracoes c;
      c.ExibirProdutosPrecoZero = exibirPrecoZero;
      c.BannerVendaAberto = bannerAberto;
      return c;
    };
    amb.DefinirBannerVendaAberto = [this](bool aberto) { bannerAberto = aberto; };
    amb.UsarAdicionais = usarAdicionais;
    amb.UsarGradeProdutos = usarGrade;
    // Runs last, so a test can replace any of the hooks set above.
    if (ajustarAmbiente) ajustarAmbiente(amb);
    tela = new TFrmVendaPdv(std::move(amb), host);
    return tela;
  });
  janela = std::make_unique<kv::shell::TFrmBackGround>();
  janela->resize(tamanho);
  janela->show();
  janela->activateWindow();
  // Open needs a registered route, so the event loop runs until the window has it.
  ASSERT_TRUE(Aguardar([&] { return janela->Route() && janela->Route()->IsRegistered("ROUTE/VENDAPDV"); }));
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV" && tela && tela->isVisible(); }));
  Esperar(30);
}

// The order matters. Workers may still be using the sale or the database, so both pools are
// drained first. The window goes before the sale and the till, since its screen holds plain
// pointers to them, and the database goes last.
void BalcaoTest::TearDown() {
  QThreadPool::globalInstance()->waitForDone();
  // The program's own workers run on their own pool.
  kv::core::TMyThread::Aguardar(10000);
  janela.reset();
  tela = nullptr;
  // The factory captured this fixture, so it must not stay registered after the fixture is gone.
  kv::shell::UnregisterScreen("ROUTE/VENDAPDV");
  kv::shell::ShellServices() = kv::shell::TShellServices{};
  venda.reset();
  caixa.reset();
  SaleDbTest::TearDown();
}

void BalcaoTest::Catalogo() {
  Exec("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (1, 'UN', 'Unidade')");
  Exec("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (2, 'KG', 'Quilograma')");
  Exec("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (3, 'CX', 'Caixa')");
  // Builds the column assignments for one product: unit 1 for all, with any extra text appended
  // after a comma. The names go into the SQL as they are, so they must contain no single quote.
  const auto p = [this](int id, const char* nome, const char* barra, double preco, const std::string& extra = {}) {
    Produto(id, preco, std::string("pro_descricao = '") + nome + "', pro_cod_barra = '" + barra +
                           "', pro_produto_unidade_idpk = 1" + (extra.empty() ? "" : ", " + extra));
  };
  p(120, "Arroz 5kg", "7891000100103", 27.90);
  p(121, "Feijão Carioca 1kg", "7891000200200", 8.49);
  p(122, "Óleo de Soja 900ml", "7891000300300", 7.99);
  p(123, "Banana Prata", "7891000123123", 6.98, "pro_usa_balanca = 1");
  // The helper already assigns unit 1, so passing the unit as extra text would set the same column
  // twice; it is changed afterwards instead.
  Exec("update produto set pro_produto_unidade_idpk = 2 where pro_idpk = 123");
  p(124, "Café Torrado 500g", "7891000400400", 18.90, "pro_preco_minimo = 15");
  p(125, "Serviço de Embalagem", "7891000500500", 0, "pro_permite_mudar_preco = 1");
  p(126, "Cesta Café da Manhã", "7891000600600", 45.00, "pro_tipo = 'K'");
  p(127, "Leite Integral 1L", "7891000700700", 5.49);
  p(128, "Açúcar Cristal 1kg", "7891000800800", 4.79);
  p(129, "Macarrão Espaguete", "7891000900900", 4.29);
  p(130, "Biscoito Água e Sal", "7891001000100", 3.99);
  p(131, "Refrigerante Cola 2L", "7891001100110", 9.99);
  p(132, "Arroz Integral 1kg", "7891001200120", 7.49);
  // The kit: coffee and milk.
  Composicao(126, 124, 1, 1, 60);
  Composicao(126, 127, 2, 2, 40);
  // Beer: sold alone or in a 6-pack (type 3: 10 % off the six) and a 12-box at a fixed price.
  p(140, "Cerveja Lata 350ml", "7891001400140", 3.50);
  // Six cans cost 21.00 singly and 18.90 as a pack; twelve cost 42.00 singly and 36.00 as a box.
  Pacote(141, 140, 6, 3, 10);
  Pacote(142, 140, 12, 4, 36);
  // Each package has a barcode different from the can's, so a scan can tell which of them is
  // meant.
  Exec("update produto_pacote_barra set pcb_descricao = 'PACK 6', pcb_cod_barra = '17891001400147' where pcb_idpk = 141");
  Exec("update produto_pacote_barra set pcb_descricao = 'CAIXA 12', pcb_cod_barra = '27891001400144' where pcb_idpk = 142");
}

// Replaces the field's whole text at once, so only the closing key arrives as a key event. Use
// Escanear where the single keystrokes matter.
void BalcaoTest::Ler(const QString& codigo, int tecla) {
  QLineEdit* e = tela->CampoBusca();
  e->setFocus();
  e->setText(codigo);
  QTest::keyClick(e, static_cast<Qt::Key>(tecla));
  QApplication::processEvents();
}

// Sends the key to whatever has the focus, which may be a dialog over the screen, and to the
// screen itself if nothing has it.
void BalcaoTest::Tecla(int tecla, Qt::KeyboardModifiers mods) {
  QWidget* alvo = QApplication::focusWidget() ? QApplication::focusWidget() : tela;
  QTest::keyClick(alvo, static_cast<Qt::Key>(tecla), mods);
  QApplication::processEvents();
}

// Returns once the keys are posted, not once they have been handled, so the caller still has to
// wait for the result. The window must be shown already, as otherwise it has no window handle.
void BalcaoTest::Escanear(const QStringList& codigos, int intervaloMs) {
  QWindow* alvo = janela->windowHandle();
  ASSERT_TRUE(alvo);
  std::atomic<bool> fim{false};
  std::thread leitor([&] {
    const auto tecla = [alvo](int k, const QString& texto) {
      // postEvent may be called from any thread and takes ownership of the event, so nothing is
      // deleted here.
      QCoreApplication::postEvent(alvo, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, texto));
      QCoreApplication::postEvent(alvo, new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier, texto));
    };
    for (const QString& codigo : codigos) {
      // A digit becomes its key code, '7' giving Key_0 + 7; another character uses its own code,
      // which equals Qt's key code for capital letters.
      for (QChar c : codigo) tecla(c.isDigit() ? Qt::Key_0 + c.digitValue() : c.unicode(), QString(c));
      tecla(Qt::Key_Return, QStringLiteral("\r"));
      // The pause separates whole codes; the keys within one code follow each other without delay.
      std::this_thread::sleep_for(std::chrono::milliseconds(intervaloMs));
    }
    fim = true;
  });
  while (!fim) QApplication::processEvents(QEventLoop::AllEvents, 1);
  // The thread refers to local variables, so it must end before they go out of scope.
  leitor.join();
}

QStringList BalcaoTest::NomesCards() const {
  QStringList r;
  for (auto* c : tela->Cards()) r << c->TextoNome();
  return r;
}

void BalcaoTest::Fotos(const QString& prefixo, const QString& nome, bool semMenu) {
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  struct Vista {
    QSize tamanho;
    int menu;  // 1 open, 0 folded, -1 as the screen leaves it
  };
  // The narrow size is taken with the menu open and folded, the wider ones as the screen leaves
  // it. With semMenu the folded view is skipped, as it would repeat the first.
  for (const Vista v : {Vista{{1024, 768}, 1}, Vista{{1024, 768}, 0}, Vista{{1366, 768}, -1}, Vista{{1920, 1080}, -1}}) {
    if (semMenu && v.menu == 0) continue;
    janela->resize(v.tamanho);
    if (!semMenu && v.menu >= 0) janela->MenuVisivel(v.menu == 1);
    Esperar(60);
    // On a loaded machine a panel may still be sliding: it is measured where it stops.
    QElapsedTimer deslize;
    deslize.start();
    const auto deslizando = [&] {
      // Only animations that run once are waited for. One that loops endlessly would never stop
      // and would use up the 3 s limit each time.
      for (auto* a : janela->findChildren<QAbstractAnimation*>())
        if (a->state() == QAbstractAnimation::Running && a->loopCount() == 1) return true;
      return false;
    };
    while (deslizando() && deslize.elapsed() < 3000) Esperar(20);
    for (QWidget* w : janela->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->isWindow()) continue;
      bool rolado = false;
      // Content of a scroll area may lie outside the window by design. The search starts at the
      // parent, so the viewport itself is still checked.
      for (QWidget* p = w->parentWidget(); p && p != janela.get(); p = p->parentWidget())
        if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) rolado = true;
      if (rolado) continue;
      const QRect r(w->mapTo(janela.get(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(janela->rect().contains(r)) << nome.toStdString() << " " << w->metaObject()->className() << " "
                                              << w->objectName().toStdString() << " at " << v.tamanho.width();
    }
    if (ConferirEncaixe) {
      // Lists fit their window: no horizontal scrolling.
      for (QScrollBar* b : janela->findChildren<QScrollBar*>())
        EXPECT_FALSE(b->isVisible() && b->orientation() == Qt::Horizontal && b->maximum() > 0)
            << nome.toStdString() << " horizontal scroll bar of " << b->parentWidget()->parentWidget()->objectName().toStdString()
            << " at " << v.tamanho.width() << (v.menu == 1 ? " menu open" : "");
      // A tag reads whole: its text fits it, and its list shows all of it.
      for (QLabel* l : janela->findChildren<QLabel*>()) {
        if (!l->isVisible() || !l->property("etiqueta").toBool()) continue;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
            << nome.toStdString() << " tag " << l->text().toStdString() << " cut at " << v.tamanho.width();
        // Across only: a row half scrolled out at the bottom is not cut.
        int esquerda = 0, direita = l->width();
        for (QWidget* p = l->parentWidget(); p && p != janela.get(); p = p->parentWidget())
          if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) {
            // Narrows the visible span in the label's own coordinates, one viewport at a time. A
            // label 80 wide at x = 10 in a viewport 70 wide gives x = -10, so the right limit
            // becomes 60 and the label counts as cut.
            const int x = l->mapFrom(p, QPoint(0, 0)).x();
            esquerda = std::max(esquerda, x);
            direita = std::min(direita, x + p->width());
          }
        EXPECT_TRUE(esquerda == 0 && direita == l->width())
            << nome.toStdString() << " tag " << l->text().toStdString() << " cut by its list at " << v.tamanho.width();
      }
    }
    // What a person sees wrong: a list scrolled sideways, a text cut without "…", a header off its column.
    const QStringList problemas = conferirProblemas ? kv::shell::ProblemasDeTela(janela.get()) : QStringList();
    EXPECT_TRUE(problemas.isEmpty()) << nome.toStdString() << " at " << v.tamanho.width() << "x" << v.tamanho.height()
                                     << (v.menu == 1 ? " menu aberto" : v.menu == 0 ? " menu fechado" : "") << ":\n"
                                     << problemas.join(QStringLiteral("\n")).toStdString();
    // The suffix follows the menu's actual state, not the one requested, so a file name cannot
    // claim a menu that is not shown.
    const QString menu = semMenu || v.menu < 0 ? QString()
                                               : (janela->MenuVisivelAgora() ? QStringLiteral("-menu-aberto")
                                                                             : QStringLiteral("-menu-fechado"));
    // The four texts are filled in by one call, so a percent sign in a name is not taken for a
    // later placeholder. A picture that cannot be saved fails the test.
    EXPECT_TRUE(janela->grab().save(QStringLiteral("%1/%2-%3%4-%5x%6.png")
                                        .arg(pasta, prefixo, nome, menu)
                                        .arg(v.tamanho.width())
                                        .arg(v.tamanho.height())));
  }
  janela->resize(tamanho);
}

}  // namespace kv::sale::test
