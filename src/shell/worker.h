// Running work off the main thread and coming back to it, for the shell's own needs.
// RunOnMainThread calls directly when already on the main thread; otherwise it queues the call and, when
// wait is set, blocks until it ran. Anonymous runs work on the thread pool and then done on the main
// thread; an exception escaping work is dropped and done still runs.
#pragma once

#include <functional>

namespace kv::shell {

void RunOnMainThread(std::function<void()> fn, bool wait = true);
void Anonymous(std::function<void()> work, std::function<void()> done = nullptr);
bool IsMainThread();

}  // namespace kv::shell
