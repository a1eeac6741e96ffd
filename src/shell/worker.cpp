/*
 * Moves work between Qt's global thread pool and the application's event loop, with completion
 * steps queued back to the main thread.
 */
#include "shell/worker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

namespace kv::shell {

bool IsMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void RunOnMainThread(std::function<void()> fn, bool wait) {
  auto* app = QCoreApplication::instance();
  // A blocking queued call from the main thread to itself would deadlock, so it runs directly.
  if (!app || IsMainThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void Anonymous(std::function<void()> work, std::function<void()> done) {
  if (!work) return;
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
    // Exceptions are swallowed so that done still runs after failed work.
    try {
      work();
    } catch (...) {
    }
    if (done) RunOnMainThread(std::move(done), false);
  });
}

}  // namespace kv::shell
