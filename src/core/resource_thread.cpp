#include "core/resource_thread.h"

#include "core/downloads_segundo_plano.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <mutex>

namespace kv::core {

namespace {

std::atomic<int> g_pending{0};
// Of g_pending, the background downloads (see PoolDownloads).
std::atomic<int> g_pendingDownloads{0};

// Function-local so that other units may install a handler while static objects are constructed.
std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}
TMyThread::ExceptionHandler& Handler() {
  static TMyThread::ExceptionHandler h;
  return h;
}

QThreadPool& Pool() {
  // Workers may run for minutes (synchronisation) while short ones queue behind them, so the pool is
  // wide; idle threads expire quickly.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(64);
    p->setExpiryTimeout(10000);
    return p;
  }();
  return *pool;
}

// Downloads nobody waits for (product photos, logos, banners) have a pool of their own: a picture host
// that accepts and never answers holds a worker for a minute per picture, and a screen of tiles asks
// for dozens. In the program's pool they held every worker, and a sale's NFC-e, a charge or a
// synchronisation waited behind them. Here they wait only for each other.
QThreadPool& PoolDownloads() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(8);
    p->setExpiryTimeout(10000);
    return p;
  }();
  return *pool;
}

std::string Describe(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
  return {};
}

// An exception that escapes a completion or a queued call on the main thread would end the whole
// program (an exception through the event loop terminates it): it is caught here and sent to the
// exception log instead.
void RunGuarded(const TProc& fn, const char* tag) {
  try {
    fn();
  } catch (...) {
    TMyThread::ReportException(std::current_exception(), tag);
  }
}

// The work's own failure is the caller's to report (it catches inside the work): one that escapes is
// dropped, the completion still runs. Only the program's output names it, for whoever runs it by hand.
void RunWork(const TProc& fn) {
  try {
    fn();
  } catch (...) {
    qWarning().noquote() << "TMyThread:" << QString::fromStdString(Describe(std::current_exception()));
  }
}

void PostToMain(TProc fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

bool IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

TMyThread::ExceptionHandler TMyThread::SetExceptionHandler(ExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  std::swap(Handler(), handler);
  return handler;
}

void TMyThread::ReportException(std::exception_ptr e, const std::string& tag) {
  ExceptionHandler h;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    h = Handler();
  }
  try {
    if (h) {
      h(e, tag);
      return;
    }
  } catch (...) {
  }
  qWarning().noquote() << QString::fromStdString(tag) << ":" << QString::fromStdString(Describe(e));
}

void TMyThread::Anonymous(TProc work, TProc onTerminated) {
  TMyThread runner;
  runner.setTerminated(std::move(onTerminated)).Start(std::move(work));
}

TMyThread& TMyThread::setTerminated(TProc value) {
  terminated_ = std::move(value);
  return *this;
}

namespace {

void IniciarTrabalhoNoPool(QThreadPool& pool, TProc work, TProc completion, bool download) {
  if (!work) return;
  ++g_pending;
  if (download) ++g_pendingDownloads;
  pool.start([work = std::move(work), completion = std::move(completion), download]() mutable {
    RunWork(work);
    PostToMain([completion = std::move(completion), download] {
      if (completion) RunGuarded(completion, "ApplicationException");
      if (download) --g_pendingDownloads;
      --g_pending;
    });
  });
}

}  // namespace

void TMyThread::Start(TProc work) { IniciarTrabalhoNoPool(Pool(), std::move(work), terminated_, false); }

void BaixarEmSegundoPlano(TProc work, TProc onTerminated) {
  IniciarTrabalhoNoPool(PoolDownloads(), std::move(work), std::move(onTerminated), true);
}

int TMyThread::EmAndamento() { return g_pending.load(); }

namespace {

// Waits until `emAndamento` reads 0, serving the main thread's events meanwhile when called on it.
bool AguardarContagem(int timeoutMs, int (*emAndamento)()) {
  QElapsedTimer timer;
  timer.start();
  const bool main = IsMainThread() && QCoreApplication::instance();
  for (;;) {
    while (emAndamento() > 0) {
      if (timeoutMs >= 0 && timer.elapsed() > timeoutMs) return false;
      if (main) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    if (!main) return true;
    // What the last completions left for the main thread runs now. A call it starts (a list's last
    // card, painted, asks for the next page) is waited for too: the caller is about to take away
    // what the workers use.
    QCoreApplication::processEvents();
    if (emAndamento() <= 0) return true;
  }
}

}  // namespace

bool TMyThread::Aguardar(int timeoutMs) {
  return AguardarContagem(timeoutMs, [] { return g_pending.load(); });
}

bool AguardarSemDownloads(int timeoutMs) {
  return AguardarContagem(timeoutMs, [] { return g_pending.load() - g_pendingDownloads.load(); });
}

void RunOnMainThread(TProc fn, bool wait) {
  if (!fn) return;
  if (IsMainThread()) {
    fn();
    return;
  }
  if (!wait) {
    PostToMain([fn = std::move(fn)] { RunGuarded(fn, "ApplicationException"); });
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

}  // namespace kv::core
