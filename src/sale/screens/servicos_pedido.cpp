/*
 * Holds the one hook table, built empty on first use.
 */
#include "sale/screens/servicos_pedido.h"

namespace kv::sale {

TServicosPedido& ServicosPedido() {
  static TServicosPedido s;
  return s;
}

}  // namespace kv::sale
