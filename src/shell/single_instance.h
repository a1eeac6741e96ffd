// One running copy per executable file and logged-on user.
//
// The instance name is "KorvessaLocal_" + MD5 (lower-case hex) of the UTF-8 bytes of the executable's
// absolute path in lower case: the same file started through a path spelled in other letter case is the
// same program, a copy in another folder is another one. The first instance holds a lock file and listens
// on a local socket, both named after the instance name inside the user's runtime folder; a second start
// finds the socket, asks the first to bring its window forward (hand-over message 1124) and ends.
// The second start never touches the database, the settings or the UI.
//
// The first instance listens from the moment it holds the lock, on a thread of its own, so a second
// start made while the first is still starting is answered at once (there is no window yet to bring
// forward: it ends silently). Once a window is registered, the answer waits for the window to come
// forward on the main thread, at most the send time-out.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QLockFile;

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

  // The action that brings the main window forward; runs on the main thread (through the application
  // object's event loop) when another start asks. Null unregisters it.
  void RegisterForm(std::function<void()> bringForward);

  // Second instance: asks the first to come forward. False when no first instance answers in time.
  bool NotifyPrimaryInstance();

  // The text shown when the hand-over fails.
  static const char* MensagemFalha() { return "A aplicação já está em execução, mas não foi possível exibir a janela."; }

 private:
  struct TOuvinte;
  void Listen();
  void Atender(int conexao);
  QString FPropertyName;
  QString FSocketPath;
  std::unique_ptr<QLockFile> FMutex;
  std::unique_ptr<TOuvinte> FMessageWindow;
  std::mutex FFormLock;
  std::shared_ptr<std::function<void()>> FForm;
  bool FPrimaryInstance = false;
};

}  // namespace kv::shell
