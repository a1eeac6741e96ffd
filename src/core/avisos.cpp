/*
 * Holds one process-wide toast routine, guarded by a mutex because any thread may replace or call
 * it.
 */
#include "core/avisos.h"

#include <mutex>

namespace kv::core {

namespace {
std::mutex g_mutex;
TExibirToast g_exibidor;
}  // namespace

void DefinirExibidorToast(TExibirToast exibidor) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_exibidor = std::move(exibidor);
}

void ExibirToast(const std::string& texto, const std::string& tipo, const std::string& posicao, int segundos) {
  TExibirToast e;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied so the call runs unlocked; a routine that itself calls ExibirToast would otherwise
    // deadlock.
    e = g_exibidor;
  }
  if (!e) return;
  try {
    e(texto, tipo, posicao, segundos);
  } catch (...) {
  }
}

}  // namespace kv::core
