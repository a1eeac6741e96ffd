// The program's one way to run work off the main thread and come back to it: TMyThread::Anonymous
// runs the work on a worker of a private thread pool and then the completion on the main thread.
// RunOnMainThread hands a step to the main thread (directly when already there).
//
// Invariants:
// - The caller is never blocked; an empty work closure does nothing at all (no completion either).
// - The completion runs on the main thread, only after the work has returned or failed; an
//   exception escaping the work is dropped (the work's caller reports its own failures; only the
//   program's output names it) and the completion still runs. One escaping a completion goes to the
//   exception handler (logged): nothing thrown by work or completion reaches the event loop.
// - Without a Qt application object there is no event loop: completions and main-thread steps then run
//   on the calling thread (command-line tools, plain tests).
// - A worker never waits for its completion, so the main thread may wait for workers
//   (TMyThread::Aguardar serves main-thread steps while it waits).
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kv::core {

using TProc = std::function<void()>;

class TMyThread {
 public:
  // Runs `work` on a worker, then `onTerminated` (may be empty) on the main thread.
  static void Anonymous(TProc work, TProc onTerminated = {});

  TMyThread() = default;
  // Stores the completion; returns this object for chaining.
  TMyThread& setTerminated(TProc value);
  // Starts the worker for `work`; the stored completion follows it. The object may be discarded after.
  void Start(TProc work);

  // Waits until every started call has finished its completion, processing main-thread events
  // meanwhile when called on the main thread; a call started by those events is waited for as well.
  // False when `timeoutMs` passed first (-1: no limit).
  static bool Aguardar(int timeoutMs = -1);
  // Number of calls started and not yet completed.
  static int EmAndamento();

  // Receives exceptions that escape completions and queued main-thread steps, with a tag naming where. The
  // default writes a debug trace; the exception log installs itself here. Returns the handler it
  // replaces, so a temporary one can give the place back.
  using ExceptionHandler = std::function<void(std::exception_ptr, const std::string& tag)>;
  static ExceptionHandler SetExceptionHandler(ExceptionHandler handler);
  static void ReportException(std::exception_ptr e, const std::string& tag);

 private:
  TProc terminated_;
};

// True on the thread of the Qt application object (or when there is none).
bool IsMainThread();

// Runs `fn` on the main thread. Called on the main thread, or without an application object, it runs
// at once. From another thread, `wait` blocks until it ran and re-raises what it threw; without
// `wait` it is queued and its exceptions go to the exception handler.
void RunOnMainThread(TProc fn, bool wait = true);

}  // namespace kv::core
