// The browser screen's web view (Qt WebEngine) against pages on a loopback server: a reload turns the
// refresh icon until the view reports the load's end, a second tap meanwhile sends no second request,
// the back key walks the view's history, and a load that fails (a refused port) frees the button too.
// Its own program: the web engine wants its settings before the application object.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

#include "shell/screens/browser_screen.h"

namespace {

using kv::shell::TFrmBrowser;

// Every wait is bounded: a web engine that never answers fails the test instead of hanging it.
bool Esperar(const std::function<bool()>& ok, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!ok()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

struct Paginas {
  httplib::Server srv;
  std::thread fio;
  int porta = 0;
  std::atomic<int> pedidosInicio{0};
  Paginas() {
    srv.Get("/inicio", [this](const httplib::Request&, httplib::Response& r) {
      ++pedidosInicio;
      // A slow answer, so that a reload is still running when the second tap comes.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      r.set_content("<html><head><title>inicio</title></head><body>inicio</body></html>", "text/html");
    });
    srv.Get("/segunda", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<html><head><title>segunda</title></head><body>segunda</body></html>", "text/html");
    });
    porta = srv.bind_to_any_port("127.0.0.1");
    fio = std::thread([this] { srv.listen_after_bind(); });
  }
  ~Paginas() {
    srv.stop();
    fio.join();
  }
  QString Url(const char* caminho) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(porta).arg(caminho); }
};

int PortaRecusada() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const int p = s.serverPort();
  s.close();
  return p;
}

TEST(TelaNavegador, TheWebViewsLoadsEndTheRefreshAndTheBackKeyWalksItsHistory) {
  TFrmBrowser::PrepararMotorWeb();
  // No graphics card under the offscreen platform or Xvfb: the engine draws in software.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  // Loopback pages only; a build machine without user namespaces cannot start the engine's sandbox.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char nome[] = "test_shell_navegador";
  char* argv[] = {nome, nullptr};
  QApplication app(argc, argv);
  Paginas paginas;

  {
    TFrmBrowser tela;
    tela.resize(800, 600);
    tela.show();
    tela.SetParams(kv::shell::Json{{"url", paginas.Url("/inicio").toStdString()}, {"modo", "esqueceu_senha"}});
    QSignalSpy fins(tela.Browser(), &QWebEngineView::loadFinished);

    // First tap: the view loads the screen's address; a second tap while it runs does nothing.
    tela.crRefreshClick();
    EXPECT_TRUE(tela.Recarregando());
    tela.crRefreshClick();
    ASSERT_TRUE(Esperar([&] { return !tela.Recarregando(); }));
    ASSERT_FALSE(fins.isEmpty());
    EXPECT_TRUE(fins.last().at(0).toBool());
    EXPECT_EQ(paginas.pedidosInicio.load(), 1);
    EXPECT_EQ(tela.Browser()->title(), QStringLiteral("inicio"));

    // A reload of the page shown: one request, and the end frees the button again.
    tela.crRefreshClick();
    EXPECT_TRUE(tela.Recarregando());
    ASSERT_TRUE(Esperar([&] { return !tela.Recarregando(); }));
    EXPECT_EQ(paginas.pedidosInicio.load(), 2);

    // The back key goes back in the view's history; with nothing behind, the key is only consumed.
    tela.Browser()->load(QUrl(paginas.Url("/segunda")));
    ASSERT_TRUE(Esperar([&] { return tela.Browser()->title() == QStringLiteral("segunda"); }));
    ASSERT_TRUE(tela.Browser()->history()->canGoBack());
    int tecla = Qt::Key_Back;
    tela.FrameKeyUp(tecla, 0);
    EXPECT_EQ(tecla, 0);
    ASSERT_TRUE(Esperar([&] { return tela.Browser()->title() == QStringLiteral("inicio"); }));
    EXPECT_FALSE(tela.Browser()->history()->canGoBack());

    // The on-screen keyboard: the view's bottom margin takes its height, top 0; hidden, top 50 again.
    tela.KeyboardShown(true, QRect(0, 400, 800, 200));
    EXPECT_EQ(tela.Browser()->contentsMargins(), QMargins(0, 0, 0, 200));
    tela.KeyboardHidden(false, QRect());
    EXPECT_EQ(tela.Browser()->contentsMargins(), QMargins(0, 50, 0, 0));
  }

  {
    // A page that cannot be reached: the failed load ends the rotation as well.
    TFrmBrowser tela;
    tela.resize(800, 600);
    tela.show();
    tela.SetParams(kv::shell::Json{{"url", QStringLiteral("http://127.0.0.1:%1/").arg(PortaRecusada()).toStdString()}});
    QSignalSpy fins(tela.Browser(), &QWebEngineView::loadFinished);
    tela.crRefreshClick();
    EXPECT_TRUE(tela.Recarregando());
    ASSERT_TRUE(Esperar([&] { return !tela.Recarregando(); }));
    ASSERT_FALSE(fins.isEmpty());
    EXPECT_FALSE(fins.last().at(0).toBool());
  }
}

}  // namespace
