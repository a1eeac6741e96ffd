// Orderly shutdown on SIGTERM, SIGINT and SIGHUP: the signal handler only writes one byte to a
// socket pair; the main thread reads it through a socket notifier and runs the given routine there.
//
// Invariants: a signal ends every network transfer in flight at once (core/transferencias.h), so
// the routine is never held up by a request; the routine runs on the main thread, at most once per
// signal delivered. A modal window open at the signal (a question, a notice, a chooser, a menu: each
// a nested event loop) is closed as unanswered first, and the routine runs once those loops have
// returned, so no question holds the close. Installing again replaces the routine. A second signal while the first is still being handled is absorbed.
// A signal that arrives between AdiarSinaisDeEncerramento and the installation stays pending and is
// handled once the routine is installed, so an early stop is never lost nor fatal.
#pragma once

#include <functional>

namespace kv::shell {

// Holds the three signals back (on the calling thread and the threads it starts later).
void AdiarSinaisDeEncerramento();
// Lets the held signals through with their default action (they end the process at once): for a
// start that turned out to be a second copy, which has nothing to close in order.
void LiberarSinaisDeEncerramento();
// Installs the routine (needs the application object) and lets the held signals through.
void AoReceberSinalDeEncerramento(std::function<void()> rotina);
// The embedded database engine puts handlers of its own on these signals when it first starts in the
// process (they would close the connections under the routine): once it has, the program's handler is
// put back (any thread; nothing when none was installed).
void ReafirmarSinaisDeEncerramento();

}  // namespace kv::shell
