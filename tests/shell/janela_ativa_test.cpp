// The main window on a real X server with no window manager, as on a counter started straight into
// the program: once shown it is the active window, so a screen's function keys act before anyone
// taps the screen (typed text reached the focused field either way, the keys did not).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/screens/frm_background.h"
#include "shell/screens/screen_registry.h"
#include "shell/shell_services.h"

namespace {

// A private X server on a display number no one uses; stopped when the test ends.
struct ServidorX {
  QProcess processo;
  QString tela;

  bool Iniciar() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return false;
    for (int n = 200 + getpid() % 400, tentativas = 0; tentativas < 50; ++n, ++tentativas) {
      if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      processo.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      QElapsedTimer t;
      t.start();
      while (processo.state() != QProcess::NotRunning && t.elapsed() < 10000) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
          tela = QStringLiteral(":%1").arg(n);
          return true;
        }
        QThread::msleep(20);
      }
      processo.kill();
      processo.waitForFinished();
    }
    return false;
  }
  ~ServidorX() {
    if (processo.state() == QProcess::NotRunning) return;
    processo.terminate();
    if (!processo.waitForFinished(5000)) processo.kill();
  }
};

TEST(JanelaSemGerenciador, ShownTheWindowIsActiveAndAScreensFunctionKeyActsBeforeAnyTap) {
  ServidorX x;
  if (!x.Iniciar()) GTEST_SKIP() << "no X server to run under (Xvfb)";
  qputenv("DISPLAY", x.tela.toLatin1());
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char nome[] = "test_shell_janela_ativa";
  char* argv[] = {nome, nullptr};
  QApplication app(argc, argv);
  kv::shell::ShellServices() = kv::shell::TShellServices{};
  kv::shell::RegisterShellScreens();
  {
    kv::shell::TFrmBackGround janela;
    janela.resize(1024, 768);
    // A screen's field with its F3, as the counter has "Cobrar (F3)" beside its search field.
    auto* campo = new QLineEdit(janela.CamadaSobreposicao());
    auto* f3 = new QAction(campo);
    f3->setShortcut(Qt::Key_F3);
    f3->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    campo->addAction(f3);
    int cobrado = 0;
    QObject::connect(f3, &QAction::triggered, [&] { ++cobrado; });
    janela.show();
    campo->show();
    campo->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&janela, 5000));
    QTest::keyClicks(campo, QStringLiteral("789"));
    QTest::keyClick(campo, Qt::Key_F3);
    EXPECT_EQ(campo->text(), QStringLiteral("789"));
    EXPECT_EQ(cobrado, 1);
    QThreadPool::globalInstance()->waitForDone();
  }
}

}  // namespace
