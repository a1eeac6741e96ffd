/*
 * Holds one replaceable connectivity probe behind a mutex and asks it on demand, counting a probe
 * that throws as offline.
 */
#include "core/conectividade.h"

#include <mutex>

namespace kv::core {

namespace {
std::mutex g_mutex;
TVerificadorInternet g_verificador;
}  // namespace

void DefinirVerificadorInternet(TVerificadorInternet verificador) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_verificador = std::move(verificador);
}

const char* MensagemSemInternet() { return "Sem conexão com internet!\r\n\r\nNão é possível executar essa ação."; }

bool TemInternet(bool mostrarAviso) {
  TVerificadorInternet v;
  {
    // The probe is copied and run unlocked, so a slow one does not block its replacement.
    std::lock_guard<std::mutex> lock(g_mutex);
    v = g_verificador;
  }
  if (!v) return true;
  try {
    return v(mostrarAviso);
  } catch (...) {
    return false;
  }
}

}  // namespace kv::core
