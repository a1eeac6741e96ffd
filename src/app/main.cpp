// Program entry of Korvessa Local: the single-instance guard, then the one main window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "app/composicao.h"
#include "app/sonda_inicio.h"
#include "app/sonda_memoria.h"
#include "core/downloads_segundo_plano.h"
#include "core/check_db.h"
#include "core/dm.h"
#include "core/fuso_horario.h"
#include "core/resource_thread.h"
#include "fiscal/xml/KrvXmlDocument.h"
#include "shell/screens/browser_screen.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/lista_widgets.h"
#include "shell/screens/programa.h"
#include "shell/sinal_encerramento.h"
#include "shell/single_instance.h"

namespace {

// The executable's own path, without creating the application object (a second start must not).
QString CaminhoExecutavel(const char* argv0) {
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  const QString target = self.symLinkTarget();
  return target.isEmpty() ? QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath() : target;
}

// Writes the built-in icon set into a folder (the demo repository packs it as the icon-set package).
int ExportarIcones(const char* pasta) {
  int argc = 1;
  char nome[] = "korvessa-local";
  char* argv[] = {nome, nullptr};
  QCoreApplication app(argc, argv);
  const QString destino = QString::fromLocal8Bit(pasta);
  if (!QDir().mkpath(destino)) {
    std::fprintf(stderr, "não foi possível criar %s\n", pasta);
    return 1;
  }
  int n = 0;
  for (const QString& f : QDir(QStringLiteral(":/icons")).entryList(QDir::Files)) {
    QFile::remove(destino + QLatin1Char('/') + f);
    if (QFile::copy(QStringLiteral(":/icons/") + f, destino + QLatin1Char('/') + f)) ++n;
  }
  std::printf("%d ícones\n", n);
  return n > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  kv::core::FixarFusoHorario();
  kv::app::PrepararPrograma();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvessa-local %s\n", KV_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--check-db") == 0) return kv::core::CheckDb(std::cout, std::cerr);
    if (std::strcmp(argv[i], "--exportar-icones") == 0 && i + 1 < argc) return ExportarIcones(argv[i + 1]);
  }

  kv::shell::AdiarSinaisDeEncerramento();
  kv::shell::TSingleInstance guard(CaminhoExecutavel(argv[0]));
  if (!guard.IsPrimaryInstance()) {
    // A second copy has nothing to close in order: Ctrl+C or a stop signal ends it, also while its
    // warning is shown (held back, they left only SIGKILL to end it).
    kv::shell::LiberarSinaisDeEncerramento();
    if (guard.NotifyPrimaryInstance()) return 0;
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvessa Local"),
                    QString::fromUtf8(kv::shell::TSingleInstance::MensagemFalha()));
    box.exec();
    return 0;
  }

  // The embedded engine's first attachment in a process loads the engine and looks for the system's
  // ICU library by trying every version name it knows (about 230 names, each along the loader's whole
  // search path), and nothing in its configuration names the version; the database's own opening (its
  // connections and the schema check) follows. Both run on a worker made here, which begins once the
  // window is shown (LiberarAbertura; loading the engine would slow the window's making): the
  // application object, the main window and the splash need no database, and the splash's start-up
  // task waits for the opening after its entry pause (AguardarAbertura), before it looks at the
  // database. A first run (no database file yet) opens it here, on the main thread.
  bool abrindo = false;
  try {
    abrindo = kv::core::TDM::Instance().AbrirAoLado();
  } catch (...) {
    // A data folder that cannot be used: the opening below reports it.
  }
  kv::shell::TFrmBrowser::PrepararMotorWeb();
  kv::shell::TAplicacao app(argc, argv);
  // Landscape only: a desktop window has no device orientation to restrict; the window is designed at
  // 1024 x 768 and takes the screen's work area, which is landscape on every counter screen.
  // The font database (fontconfig's whole configuration) is read by the first text laid out; a worker
  // reads it while the window is built, which lays out none.
  std::jthread fontes([] { QFontDatabase::families(); });
  QApplication::setApplicationName(QStringLiteral("Korvessa Local"));
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  kv::shell::InstalarTraducoesQt(app);
  kv::shell::AplicarEstiloPrograma(app);

  int rc = 0;
  bool trabalhosConcluidos = false;
  {
    auto& dm = kv::core::TDM::Instance();
    if (!abrindo) dm.DataModuleCreate();
    // Made while the database opens on its worker: nothing in it reads the database.
    kv::shell::TFrmBackGround janela;
    kv::app::LigarPrograma(janela);
    kv::app::LigarSondaInicio(janela);  // only when asked for by KORVESSA_SONDA_INICIO
    kv::app::LigarSondaMemoria(janela);  // only when asked for by KORVESSA_SONDA_MEMORIA
    // A service stop or Ctrl+C closes the program as its own exit does, without the question.
    kv::shell::AoReceberSinalDeEncerramento([&janela] { janela.DestruirComponentesEFechar(); });
    fontes.join();
    // A database that could not be opened is reported by the splash, which stops there.
    janela.show();
    // The database's opening on its worker begins now that the window is up.
    if (abrindo) dm.LiberarAbertura();
    // A script driving the program from outside (tools/roteiro-caixa) reads its widgets here.
    kv::shell::IniciarListaWidgets(&janela);
    // Registered once the window is up and the main thread is about to serve events: a second start
    // while the window is still being built and shown gets the answer of a start without a window
    // (before, a main thread busy building it left that start without an answer and showing its warning).
    guard.RegisterForm([&janela] { janela.BringForward(); });
    rc = app.exec();
    // Work still running on workers (a sale's write, a download) ends before the window and the
    // database go.
    // Picture downloads are not waited for: a silent picture host would hold the close for minutes.
    trabalhosConcluidos = kv::core::AguardarSemDownloads(30000);
    kv::shell::AoReceberSinalDeEncerramento(nullptr);
    guard.RegisterForm(nullptr);
  }
  // libxml2's process-wide state goes last, and only when no worker can still be inside it.
  if (trabalhosConcluidos) kv::fiscal::FinalizarLibXml();
  return rc;
}
