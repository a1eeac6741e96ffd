// One running copy per executable file and logged-on user.
//
// The instance name is "KorvessaLocal_" + MD5 (lower-case hex) of the UTF-8 bytes of the executable's
// absolute path in lower case: the same file started through a path spelled in other letter case is the
// same program, a copy in another folder is another one. The first instance holds a lock file and listens
// on a local socket, both named after the instance name inside the user's runtime folder; a second start
// finds the socket, asks the first to bring its window forward (hand-over message 1124) and ends.
// The second start never touches the database, the settings or the UI.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLockFile;
class QLocalServer;

namespace kv::shell {

class TSingleInstance {
 public:
  static constexpr int kHandOverMessage = 1124;  // WM_USER + 100
  static constexpr int kSearchAttempts = 40;
  static constexpr int kSearchWaitMs = 50;
  static constexpr int kSendTimeoutMs = 3000;

  // exePath: the running executable (QCoreApplication::applicationFilePath() or argv[0] resolved).
  // runtimeDir: where the lock and the socket live; empty means the user's runtime folder.
  explicit TSingleInstance(const QString& exePath, const QString& runtimeDir = QString());
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  static QString InstanceName(const QString& exePath);

  bool IsPrimaryInstance() const { return FPrimaryInstance; }
  const QString& PropertyName() const { return FPropertyName; }

  // The action that brings the main window forward; runs on the main thread when another start asks.
  // The hand-over listener starts here when the application object did not exist at construction.
  void RegisterForm(std::function<void()> bringForward);

  // Second instance: asks the first to come forward. False when no first instance answers in time.
  bool NotifyPrimaryInstance();

  // The text shown when the hand-over fails.
  static const char* MensagemFalha() { return "A aplicação já está em execução, mas não foi possível exibir a janela."; }

 private:
  void Listen();
  QString FPropertyName;
  QString FSocketPath;
  std::unique_ptr<QLockFile> FMutex;
  std::unique_ptr<QLocalServer> FMessageWindow;
  std::function<void()> FForm;
  bool FPrimaryInstance = false;
};

}  // namespace kv::shell
