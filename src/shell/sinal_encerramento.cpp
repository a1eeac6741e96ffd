#include "shell/sinal_encerramento.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "core/transferencias.h"

namespace kv::shell {
namespace {

int g_par[2] = {-1, -1};
std::function<void()>* g_rotina = nullptr;
bool g_aguardando = false;  // the routine waits for the modal windows to close

sigset_t Conjunto() {
  sigset_t s;
  sigemptyset(&s);
  for (int sinal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&s, sinal);
  return s;
}

static_assert(std::atomic<bool>::is_always_lock_free, "the handler's abort must be a plain atomic store");

extern "C" void AoSinal(int) {
  // Ends the transfers in flight at once (a lock-free atomic store, safe here): even a request that
  // holds the main thread cannot keep the routine below from running.
  kv::core::EncerrarTransferencias();
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_par[0], &b, 1);
}

void InstalarTratador() {
  struct sigaction sa {};
  sa.sa_handler = AoSinal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

// A modal window or a pop-up (a question, a notice, a chooser, a menu): each runs a nested event loop.
bool Modal(const QWindow* w) {
  return w->isVisible() && (w->modality() != Qt::NonModal || w->type() == Qt::Popup);
}

// Closes, as if cancelled, every modal window and pop-up open: the close under one would leave it open
// (the program then stayed up behind the question until someone answered it). A dialog closed so
// takes its cancel path. True when one was open.
bool FecharJanelasModais() {
  bool havia = false;
  QList<QWindow*> tentadas;  // one that refuses to close is not tried forever
  for (;;) {
    QWindow* w = nullptr;
    for (QWindow* j : QGuiApplication::topLevelWindows())
      if (Modal(j) && !tentadas.contains(j)) w = j;
    if (!w) return havia;
    tentadas.append(w);
    havia = true;
    w->close();
  }
}

// After the signal, a modal window that opens (asked by work the close waits for, or by a caller going
// on after its question was closed) is closed as unanswered at once: none can hold the close.
class TFechaModaisNovas : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWindowType()) {
      QPointer<QWindow> w = static_cast<QWindow*>(o);
      QTimer::singleShot(0, this, [w] {
        if (w && Modal(w)) w->close();
      });
    }
    return false;
  }
};

// Runs the routine once no modal window is open: the nested loops of those just closed return first
// (their callers take the cancel path and see the close begun), so the routine runs from the main
// loop and no caller goes on over a closed window. A caller that opens another one meanwhile has it
// closed too; after a few rounds the routine runs all the same.
void EncerrarQuandoLivre(int rodada) {
  if (rodada < 50 && FecharJanelasModais()) {
    QTimer::singleShot(rodada == 0 ? 0 : 20, QCoreApplication::instance(), [rodada] { EncerrarQuandoLivre(rodada + 1); });
    return;
  }
  g_aguardando = false;
  if (g_rotina && *g_rotina) (*g_rotina)();
}

}  // namespace

void ReafirmarSinaisDeEncerramento() {
  if (g_par[0] >= 0) InstalarTratador();
}

void AdiarSinaisDeEncerramento() {
  const sigset_t s = Conjunto();
  ::pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void LiberarSinaisDeEncerramento() {
  const sigset_t s = Conjunto();
  ::pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

void AoReceberSinalDeEncerramento(std::function<void()> rotina) {
  if (!g_rotina) g_rotina = new std::function<void()>();
  *g_rotina = std::move(rotina);
  if (g_par[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_par) != 0) return;
  auto* notifier = new QSocketNotifier(g_par[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buf[16];
    while (::read(g_par[1], buf, sizeof buf) > 0) {
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      if (g_rotina && *g_rotina) (*g_rotina)();
      return;
    }
    // A second signal while the windows are being closed is absorbed.
    if (g_aguardando) return;
    g_aguardando = true;
    static TFechaModaisNovas* filtro = nullptr;
    if (!filtro) {
      filtro = new TFechaModaisNovas(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(filtro);
    }
    EncerrarQuandoLivre(0);
  });
  InstalarTratador();
  const sigset_t s = Conjunto();
  ::pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

}  // namespace kv::shell
