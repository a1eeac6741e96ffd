/*
 * Uses a lock file to decide which process is first and a local socket to let a later one call it
 * forward. The constructor takes the lock and, if it succeeds, Listen starts a thread that passes
 * connections one by one to Atender. Atender queues the registered action on the main thread,
 * waits for it and replies with one byte. The later process runs NotifyPrimaryInstance, which
 * connects, sends the message number and waits for that byte. FForm is shared by both threads and
 * is read and replaced under FFormLock.
 */
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace kv::shell {

namespace {
QString UserRuntimeDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // The user id keeps users of a shared temporary folder apart: id 1000 gives
  // "korvessa-local-1000".
  if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/korvessa-local-%1").arg(::getuid());
  QDir().mkpath(dir);
  return dir;
}
}  // namespace

QString TSingleInstance::InstanceName(const QString& exePath) {
  const QString abs = QFileInfo(exePath).absoluteFilePath().toLower();
  const QByteArray md5 = QCryptographicHash::hash(abs.toUtf8(), QCryptographicHash::Md5).toHex();
  return QStringLiteral("KorvessaLocal_") + QString::fromLatin1(md5);
}

// The listening socket, its thread and the pipe that stops it.
struct TSingleInstance::TOuvinte {
  int socket = -1;
  int parada[2] = {-1, -1};
  QByteArray caminho;
  std::thread linha;
  ~TOuvinte() {
    // The byte wakes the thread's poll. The join comes before the closes, or the thread could poll
    // a descriptor already closed or reused.
    if (linha.joinable()) {
      const char b = 1;
      [[maybe_unused]] const ssize_t n = ::write(parada[1], &b, 1);
      linha.join();
    }
    for (int fd : {socket, parada[0], parada[1]})
      if (fd >= 0) ::close(fd);
    if (!caminho.isEmpty()) ::unlink(caminho.constData());
  }
};

TSingleInstance::TSingleInstance(const QString& exePath, const QString& runtimeDir)
    : FPropertyName(InstanceName(exePath)) {
  const QString dir = runtimeDir.isEmpty() ? UserRuntimeDir() : runtimeDir;
  QDir().mkpath(dir);
  FSocketPath = dir + QLatin1Char('/') + FPropertyName + QStringLiteral(".sock");
  FMutex = std::make_unique<QLockFile>(dir + QLatin1Char('/') + FPropertyName + QStringLiteral(".lock"));
  FMutex->setStaleLockTime(0);  // a lock left by a crashed first instance is taken over
  FPrimaryInstance = FMutex->tryLock(0);
  if (FPrimaryInstance) Listen();
}

// The action is held by shared pointer so that a caller can copy it under the lock and run it
// after letting go; the action may therefore call RegisterForm itself without a deadlock.
void TSingleInstance::RegisterForm(std::function<void()> bringForward) {
  auto form = bringForward ? std::make_shared<std::function<void()>>(std::move(bringForward)) : nullptr;
  std::lock_guard<std::mutex> trava(FFormLock);
  FForm = std::move(form);
}

void TSingleInstance::Listen() {
  auto o = std::make_unique<TOuvinte>();
  const QByteArray caminho = QFile::encodeName(FSocketPath);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  // The path needs room for its final zero byte. Linux gives 108 bytes, and the name with its
  // slash and ".sock" takes 52, so the folder may have at most 55.
  if (static_cast<size_t>(caminho.size()) >= sizeof endereco.sun_path) return;
  std::memcpy(endereco.sun_path, caminho.constData(), static_cast<size_t>(caminho.size()));
  o->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (o->socket < 0 || ::pipe2(o->parada, O_CLOEXEC) != 0) return;
  ::unlink(caminho.constData());  // left by a crashed run; we hold the lock, so it is not live
  if (::bind(o->socket, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) return;
  // Set only after the bind, so that an earlier return does not make the destructor remove a path
  // this object never bound.
  o->caminho = caminho;
  ::chmod(caminho.constData(), S_IRUSR | S_IWUSR);
  if (::listen(o->socket, 8) != 0) return;
  // The thread gets plain descriptor numbers because ownership of o moves to FMessageWindow below;
  // they stay open until the destructor has joined it.
  o->linha = std::thread([this, fd = o->socket, parada = o->parada[0]] {
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {parada, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      const int conexao = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexao < 0) continue;
      Atender(conexao);
      ::close(conexao);
    }
  });
  FMessageWindow = std::move(o);
}

void TSingleInstance::Atender(int conexao) {
  pollfd p{conexao, POLLIN, 0};
  // Connections are served one at a time, so a client that sends nothing may hold the thread for 3
  // seconds at most.
  if (::poll(&p, 1, kSendTimeoutMs) <= 0) return;
  char buf[32];
  const ssize_t n = ::read(conexao, buf, sizeof buf);
  // The number travels as text, the four characters "1124". Anything else is closed without a
  // reply, which the sender sees as a failure.
  if (n <= 0 || QByteArray(buf, static_cast<int>(n)).trimmed() != QByteArray::number(kHandOverMessage)) return;
  std::shared_ptr<std::function<void()>> form;
  {
    std::lock_guard<std::mutex> trava(FFormLock);
    form = FForm;
  }
  // Without a window yet (the program is still starting) the hand-over succeeds without effect.
  if (QCoreApplication* app = QCoreApplication::instance(); form && app) {
    // Shared with the queued call, which may still run after the wait below has given up and this
    // method has returned.
    auto feito = std::make_shared<std::promise<void>>();
    std::future<void> pronto = feito->get_future();
    QMetaObject::invokeMethod(app, [this, feito] {
      // Read again because the window may have been unregistered while the call was queued; then
      // nothing runs, but the promise is still fulfilled.
      std::shared_ptr<std::function<void()>> atual;
      {
        std::lock_guard<std::mutex> trava(FFormLock);
        atual = FForm;
      }
      if (atual && *atual) (*atual)();
      feito->set_value();
    }, Qt::QueuedConnection);
    // A main thread that does not come round in time leaves the other start without an answer.
    if (pronto.wait_for(std::chrono::milliseconds(kSendTimeoutMs)) != std::future_status::ready) return;
  }
  // The other process may have stopped waiting and closed its end; the flag turns the resulting
  // SIGPIPE into a plain error.
  [[maybe_unused]] const ssize_t w = ::send(conexao, "1", 1, MSG_NOSIGNAL);
}

TSingleInstance::~TSingleInstance() {
  // The listener goes first: its thread uses FForm and its lock, and it removes the socket file.
  // Once the lock is free, a new first instance may bind the same path, and a late removal would
  // delete its socket.
  FMessageWindow.reset();
  if (FMutex && FMutex->isLocked()) FMutex->unlock();
}

bool TSingleInstance::NotifyPrimaryInstance() {
  QLocalSocket socket;
  bool found = false;
  // Each attempt takes its 50 ms in all (trying and waiting), so the 40 take about 2 s.
  for (int attempt = 0; attempt < kSearchAttempts && !found; ++attempt) {
    QElapsedTimer tentativa;
    tentativa.start();
    socket.connectToServer(FSocketPath);
    found = socket.waitForConnected(kSearchWaitMs);
    if (!found) {
      socket.abort();
      // A missing socket fails at once, so without this sleep the attempts would run out before a
      // first instance that has just taken the lock begins to listen. A failure after 2 ms sleeps
      // 48.
      const qint64 resto = kSearchWaitMs - tentativa.elapsed();
      if (resto > 0) QThread::msleep(static_cast<unsigned long>(resto));
    }
  }
  if (!found) return false;
  socket.write(QByteArray::number(kHandOverMessage));
  if (!socket.waitForBytesWritten(kSendTimeoutMs)) return false;
  // The send succeeds once the first instance has handled the message; its answer is not examined.
  const bool answered = socket.waitForReadyRead(kSendTimeoutMs);
  socket.disconnectFromServer();
  return answered;
}

}  // namespace kv::shell
