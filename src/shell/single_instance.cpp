#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace kv::shell {

namespace {
QString UserRuntimeDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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

TSingleInstance::TSingleInstance(const QString& exePath, const QString& runtimeDir)
    : FPropertyName(InstanceName(exePath)) {
  const QString dir = runtimeDir.isEmpty() ? UserRuntimeDir() : runtimeDir;
  QDir().mkpath(dir);
  FSocketPath = dir + QLatin1Char('/') + FPropertyName + QStringLiteral(".sock");
  FMutex = std::make_unique<QLockFile>(dir + QLatin1Char('/') + FPropertyName + QStringLiteral(".lock"));
  FMutex->setStaleLockTime(0);  // a lock left by a crashed first instance is taken over
  FPrimaryInstance = FMutex->tryLock(0);
  if (FPrimaryInstance && QCoreApplication::instance()) Listen();
}

void TSingleInstance::RegisterForm(std::function<void()> bringForward) {
  FForm = std::move(bringForward);
  if (FPrimaryInstance && !FMessageWindow && QCoreApplication::instance()) Listen();
}

void TSingleInstance::Listen() {
  FMessageWindow = std::make_unique<QLocalServer>();
  FMessageWindow->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(FSocketPath);  // left by a crashed run; we hold the lock, so it is not live
  if (!FMessageWindow->listen(FSocketPath)) {
    FMessageWindow.reset();
    return;
  }
  QObject::connect(FMessageWindow.get(), &QLocalServer::newConnection, FMessageWindow.get(), [this] {
    while (QLocalSocket* s = FMessageWindow->nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
        const QByteArray msg = s->readAll().trimmed();
        if (msg == QByteArray::number(kHandOverMessage)) {
          if (FForm) FForm();
          s->write("1");
          s->flush();
        }
      });
    }
  });
}

TSingleInstance::~TSingleInstance() {
  if (FMessageWindow) {
    FMessageWindow->close();
    FMessageWindow.reset();
  }
  if (FMutex && FMutex->isLocked()) FMutex->unlock();
}

bool TSingleInstance::NotifyPrimaryInstance() {
  QLocalSocket socket;
  bool found = false;
  for (int attempt = 0; attempt < kSearchAttempts && !found; ++attempt) {
    socket.connectToServer(FSocketPath);
    found = socket.waitForConnected(kSearchWaitMs);
    if (!found) {
      socket.abort();
      QThread::msleep(kSearchWaitMs);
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
