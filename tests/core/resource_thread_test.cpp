#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>

#include "core/resource_thread.h"

using namespace kv::core;

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

class WorkerThread : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    anterior = TMyThread::SetExceptionHandler([this](std::exception_ptr, const std::string& tag) {
      ++reported;
      lastTag = tag;
    });
  }
  // The exception log's handler is back for the cases that follow in this process.
  void TearDown() override { TMyThread::SetExceptionHandler(std::move(anterior)); }
  TMyThread::ExceptionHandler anterior;
  std::atomic<int> reported{0};
  std::string lastTag;
};

}  // namespace

TEST_F(WorkerThread, WorkOffMainThreadCompletionOnIt) {
  QThread* main = QThread::currentThread();
  std::atomic<QThread*> workThread{nullptr};
  QThread* completionThread = nullptr;
  bool done = false;
  TMyThread::Anonymous([&] { workThread = QThread::currentThread(); },
                       [&] {
                         completionThread = QThread::currentThread();
                         done = true;
                       });
  ASSERT_TRUE(TMyThread::Aguardar(5000));
  EXPECT_TRUE(done);
  EXPECT_NE(workThread.load(), main);
  EXPECT_EQ(completionThread, main);
}

// The work's own failure is its caller's to report: dropped here, not written to the exception log.
TEST_F(WorkerThread, ExceptionInWorkIsDroppedAndCompletionStillRuns) {
  bool completed = false;
  TMyThread::Anonymous([] { throw std::runtime_error("falhou"); }, [&] { completed = true; });
  ASSERT_TRUE(TMyThread::Aguardar(5000));
  EXPECT_TRUE(completed);
  EXPECT_EQ(reported.load(), 0);
}

TEST_F(WorkerThread, ExceptionInCompletionNeverReachesTheEventLoop) {
  TMyThread::Anonymous([] {}, [] { throw std::runtime_error("na conclusão"); });
  ASSERT_TRUE(TMyThread::Aguardar(5000));
  EXPECT_EQ(reported.load(), 1);
  EXPECT_EQ(lastTag, "ApplicationException");
}

TEST_F(WorkerThread, EmptyWorkDoesNothing) {
  bool completed = false;
  TMyThread::Anonymous({}, [&] { completed = true; });
  EXPECT_EQ(TMyThread::EmAndamento(), 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(completed);
}

TEST_F(WorkerThread, NestedCallCompletesOnMainThreadAndStepsRunOnMain) {
  QThread* main = QThread::currentThread();
  QThread* innerCompletion = nullptr;
  QThread* stepThread = nullptr;
  int stepResult = 0;
  TMyThread::Anonymous([&] {
    RunOnMainThread([&] {
      stepThread = QThread::currentThread();
      stepResult = 42;
    });
    TMyThread::Anonymous([] {}, [&] { innerCompletion = QThread::currentThread(); });
  });
  ASSERT_TRUE(TMyThread::Aguardar(5000));
  EXPECT_EQ(stepThread, main);
  EXPECT_EQ(stepResult, 42);
  EXPECT_EQ(innerCompletion, main);
}

TEST_F(WorkerThread, MainThreadStepRethrowsToTheWaitingWorker) {
  std::atomic<bool> caught{false};
  TMyThread::Anonymous([&] {
    try {
      RunOnMainThread([] { throw std::runtime_error("x"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  ASSERT_TRUE(TMyThread::Aguardar(5000));
  EXPECT_TRUE(caught);
}

TEST_F(WorkerThread, ManyCallsAllComplete) {
  std::atomic<int> work{0};
  int completions = 0;
  for (int i = 0; i < 200; ++i) TMyThread::Anonymous([&] { ++work; }, [&] { ++completions; });
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(work.load(), 200);
  EXPECT_EQ(completions, 200);
}

// A completion may leave a step on the main thread that starts another call (a list's last card, once
// painted, asks for the next page). The wait delivers that step, so it waits for that call too: whoever
// then takes the database away must find no worker still reading it.
TEST_F(WorkerThread, ACallStartedByAStepTheLastCompletionLeftIsWaitedFor) {
  std::atomic<bool> segunda{false};
  TMyThread::Anonymous([] {}, [&] {
    // Long enough for the wait's pass to end with the step still queued.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(15);
    while (std::chrono::steady_clock::now() < fim) {
    }
    QMetaObject::invokeMethod(
        &App(),
        [&] {
          TMyThread::Anonymous([&] {
            QThread::msleep(150);
            segunda = true;
          });
        },
        Qt::QueuedConnection);
  });
  ASSERT_TRUE(TMyThread::Aguardar(5000));
  EXPECT_TRUE(segunda.load());
  EXPECT_EQ(TMyThread::EmAndamento(), 0);
}
