// The shell's short names for the program's worker routine (core's TMyThread and RunOnMainThread):
// Anonymous runs work on a worker and then done on the main thread; RunOnMainThread runs a step on the
// main thread, directly when already there, waiting for it when wait is set.
#pragma once

#include "core/resource_thread.h"

namespace kv::shell {

inline void RunOnMainThread(std::function<void()> fn, bool wait = true) { kv::core::RunOnMainThread(std::move(fn), wait); }
inline void Anonymous(std::function<void()> work, std::function<void()> done = nullptr) {
  kv::core::TMyThread::Anonymous(std::move(work), std::move(done));
}
inline bool IsMainThread() { return kv::core::IsMainThread(); }

}  // namespace kv::shell
