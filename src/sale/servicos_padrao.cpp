/*
 * Hands out shared default services, each a function-local static built on first use.
 */
#include "sale/notificador.h"
#include "sale/relogio.h"

namespace kv::sale {

const IRelogio& RelogioPadrao() {
  static const RelogioSistema relogio;
  return relogio;
}

NotificadorMudo& NotificadorNulo() {
  static NotificadorMudo n;
  return n;
}

}  // namespace kv::sale
