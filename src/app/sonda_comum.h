// What the program's probes (start-up, memory) share: the monotonic clock they print and the test
// of a counter free for a scan (its screen shown, no overlay waiting, the cursor in its search field).
#pragma once

class QObject;
class QString;

namespace kv::shell {
class TFrmBackGround;
}
namespace kv::sale {
class TFrmVendaPdv;
}

namespace kv::app {

// CLOCK_MONOTONIC in nanoseconds.
long long AgoraMonotonico();
// The counter, when it is the screen shown and free to take a scan; else null.
kv::sale::TFrmVendaPdv* BalcaoLivre(kv::shell::TFrmBackGround& janela);
// Types `codigo` and Return into `campo` through the event loop, as a scanner does.
void DigitarComoLeitor(QObject* campo, const QString& codigo);

}  // namespace kv::app
