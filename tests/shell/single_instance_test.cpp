// Single-instance guard with real processes: a second start hands over to the first and ends; a copy of
// the executable in another folder is a separate program; a first instance that does not answer in time
// makes the second start fail.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "shell/single_instance.h"
#include "support/test_env.h"

using kv::shell::TSingleInstance;

namespace {

QString Probe() { return QString::fromStdString(kv::test::BinaryPath("bin/shell_instance_probe")); }

struct Running {
  QProcess p;
  explicit Running(const QString& exe, const QString& dir, const QString& block = QString()) {
    QStringList args{dir};
    if (!block.isEmpty()) args << block;
    p.start(exe, args);
    EXPECT_TRUE(p.waitForStarted(5000));
    EXPECT_TRUE(p.waitForReadyRead(5000));
    EXPECT_EQ(p.readLine().trimmed(), "primary");
  }
  ~Running() {
    p.closeWriteChannel();
    if (!p.waitForFinished(5000)) p.kill();
  }
};

QByteArray RunSecond(const QString& exe, const QString& dir, int* exitCode) {
  QProcess q;
  q.start(exe, {dir});
  EXPECT_TRUE(q.waitForFinished(15000));
  *exitCode = q.exitCode();
  return q.readAllStandardOutput().trimmed();
}

}  // namespace

TEST(SingleInstance, NameIsMd5OfTheLowerCasedAbsolutePath) {
  EXPECT_EQ(TSingleInstance::InstanceName("/opt/Korvessa/Korvessa.exe"),
            TSingleInstance::InstanceName("/OPT/korvessa/KORVESSA.EXE"));
  EXPECT_NE(TSingleInstance::InstanceName("/opt/a/korvessa"), TSingleInstance::InstanceName("/opt/b/korvessa"));
  // md5("/opt/korvessa") in lower-case hex
  EXPECT_EQ(TSingleInstance::InstanceName("/opt/korvessa"), "KorvessaLocal_" +
            QString::fromLatin1(QCryptographicHash::hash("/opt/korvessa", QCryptographicHash::Md5).toHex()));
}

TEST(SingleInstance, SecondStartBringsTheFirstForwardAndEnds) {
  const QString dir = QString::fromStdString(kv::test::NewTempDir("inst"));
  Running first(Probe(), dir);
  int code = -1;
  EXPECT_EQ(RunSecond(Probe(), dir, &code), "notified");
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(first.p.waitForReadyRead(3000));
  EXPECT_EQ(first.p.readLine().trimmed(), "shown");
}

TEST(SingleInstance, CopyInAnotherFolderIsAnotherProgram) {
  const QString dir = QString::fromStdString(kv::test::NewTempDir("inst"));
  const QString copyDir = QString::fromStdString(kv::test::NewTempDir("copia"));
  const QString copy = copyDir + "/shell_instance_probe";
  ASSERT_TRUE(QFile::copy(Probe(), copy));
  QFile::setPermissions(copy, QFile::permissions(Probe()));
  Running first(Probe(), dir);
  Running other(copy, dir);  // prints "primary" itself
}

TEST(SingleInstance, FirstInstanceThatDoesNotAnswerMakesTheSecondFail) {
  const QString dir = QString::fromStdString(kv::test::NewTempDir("inst"));
  Running first(Probe(), dir, "5000");
  QElapsedTimer t;
  t.start();
  int code = -1;
  EXPECT_EQ(RunSecond(Probe(), dir, &code), "failed");
  EXPECT_EQ(code, 3);
  EXPECT_GE(t.elapsed(), TSingleInstance::kSendTimeoutMs - 200);
}

// The first copy answers from the moment it holds the guard: a second start while it is still
// starting ends at once, silently, and the first comes up as usual.
TEST(SingleInstance, ASecondStartDuringASlowFirstStartEndsSilently) {
  const QString dir = QString::fromStdString(kv::test::NewTempDir("inst"));
  Running first(Probe(), dir, "antes:3000");
  QElapsedTimer t;
  t.start();
  int code = -1;
  EXPECT_EQ(RunSecond(Probe(), dir, &code), "notified");
  EXPECT_EQ(code, 0);
  EXPECT_LT(t.elapsed(), 2000);
}

// With the guard held and nobody listening, the 40 attempts 50 ms apart take about 2 s.
TEST(SingleInstance, TheSearchForTheFirstCopyLastsAboutTwoSeconds) {
  const QString dir = QString::fromStdString(kv::test::NewTempDir("inst"));
  const QString nome = TSingleInstance::InstanceName(QFileInfo(Probe()).canonicalFilePath());
  QLockFile trava(dir + "/" + nome + ".lock");
  ASSERT_TRUE(trava.tryLock(0));
  QElapsedTimer t;
  t.start();
  int code = -1;
  EXPECT_EQ(RunSecond(Probe(), dir, &code), "failed");
  EXPECT_EQ(code, 3);
  EXPECT_GE(t.elapsed(), 1900);
  EXPECT_LT(t.elapsed(), 3900);  // the probe's own start included; the search alone took 4 s before
}

TEST(SingleInstance, NoFirstInstanceAfterItEnded) {
  const QString dir = QString::fromStdString(kv::test::NewTempDir("inst"));
  { Running first(Probe(), dir); }
  Running again(Probe(), dir);  // the lock and socket were released: this one is primary
}
