#include "shell/sinal_encerramento.h"

#include <QCoreApplication>
#include <QSocketNotifier>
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
    if (g_rotina && *g_rotina) (*g_rotina)();
  });
  InstalarTratador();
  const sigset_t s = Conjunto();
  ::pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

}  // namespace kv::shell
