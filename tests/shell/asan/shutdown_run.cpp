// Runs the main window through a working session and its shutdown under AddressSanitizer: screens opened
// and left, toasts, overlays, the keypad, a worker, then the close question answered and every object
// freed. Ends non-zero when a thread is still running; the sanitizer fails the run on a leak.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>

#include "core/resource_thread.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "shell/shell_services.h"

using namespace kv::shell;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TAplicacao app(argc, argv);
  app.setStyleSheet(EstiloPrograma());
  RegisterShellScreens();
  int rc = 0;
  {
    TFrmBackGround janela;
    ShellServices().ServidorOnline = [] { return true; };
    ShellServices().SincronizarTrabalho = [] {};
    janela.show();
    QLabel valor(QStringLiteral("1,00"));
    QTimer::singleShot(50, &janela, [&] {
      janela.ControleBarra(true);
      janela.Route()->Open("ROUTE/SUPORTE");
      janela.ExibirMensagemAviso(QStringLiteral("Olá"), QStringLiteral("sucesso"), QStringLiteral("TopCentro"), 1);
      janela.btnSincronizarClick();
      janela.KeyboardOpen(&valor, TTecTypeFormat::ttFloat, QString());
    });
    QTimer::singleShot(400, &janela, [&] {
      janela.Teclado()->Tecla(QStringLiteral("5"));
      janela.Teclado()->Confirmar();
      janela.Route()->Open("ROUTE/BROWSER", TRouteParams::New()->AddPair("url", ""));
    });
    QTimer::singleShot(2500, &janela, [&] {
      janela.close();  // the question
      janela.MensagemPergunta()->ActSim();
    });
    QTimer::singleShot(8000, &app, [&] {
      std::fprintf(stderr, "a janela não fechou\n");
      rc = 1;
      app.quit();
    });
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    app.exec();
    if (janela.isVisible()) rc = 1;
  }
  kv::core::TMyThread::Aguardar(5000);
  QThreadPool::globalInstance()->waitForDone(5000);
  if (kv::core::TMyThread::EmAndamento() != 0) {
    std::fprintf(stderr, "trabalho ainda em andamento após o fechamento\n");
    rc = 1;
  }
  ShellServices() = TShellServices{};
  return rc;
}
