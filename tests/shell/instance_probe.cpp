// A stand-in program for the single-instance tests: it takes the guard like the real program does.
//   instance_probe <runtime folder> [block-ms | antes:ms]
// First instance: prints "primary", prints "shown" each time another start hands over, ends when its
// standard input closes; with block-ms it keeps its main thread busy that long after starting; with
// antes:ms it prints "primary" as soon as it holds the guard and takes that long to start (before its
// application object and window exist).
// Second instance: prints "notified" (exit 0) or "failed" (exit 3), without creating an application.
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "shell/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  kv::shell::TSingleInstance guard(exe, QString::fromLocal8Bit(argv[1]));
  if (!guard.IsPrimaryInstance()) {
    const bool ok = guard.NotifyPrimaryInstance();
    std::printf(ok ? "notified\n" : "failed\n");
    return ok ? 0 : 3;
  }
  const bool lento = argc > 2 && std::strncmp(argv[2], "antes:", 6) == 0;
  if (lento) {
    std::printf("primary\n");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(atoi(argv[2] + 6)));
  }
  QCoreApplication app(argc, argv);
  guard.RegisterForm([] {
    std::printf("shown\n");
    std::fflush(stdout);
  });
  if (!lento) {
    std::printf("primary\n");
    std::fflush(stdout);
  }
  if (argc > 2 && !lento) QTimer::singleShot(0, [ms = atoi(argv[2])] { QThread::msleep(ms); });
  QSocketNotifier stdinClosed(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&stdinClosed, &QSocketNotifier::activated, &app, [&] {
    char buf[64];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  QTimer::singleShot(30000, &app, &QCoreApplication::quit);
  return app.exec();
}
