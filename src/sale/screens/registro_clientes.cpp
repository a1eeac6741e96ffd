/*
 * Ties the three customer and seller routes to factories that build each screen on request. The
 * context and sale are fetched when a factory runs, not at registration; the customer registration
 * screen takes only the context, with no sale.
 */
#include "sale/screens/registro_clientes.h"

#include "sale/contexto_programa.h"
#include "sale/screens/frm_cliente_cadastro.h"
#include "sale/screens/frm_vendedor_selecionar.h"
#include "sale/screens/frm_venda_cliente.h"
#include "shell/screens/screen_registry.h"

namespace kv::sale {

void RegisterClienteScreens() {
  kv::shell::RegisterScreen("ROUTE/CLIENTEBUSCA", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmVendaClienteInserirEditar(ContextoPrograma(), VendaDoPrograma(), host);
  });
  kv::shell::RegisterScreen("ROUTE/CLIENTECADASTRO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmClienteCadastro(ContextoPrograma(), host);
  });
  kv::shell::RegisterScreen("ROUTE/VENDEDORSELECIONAR", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmVendedorSelecionar(ContextoPrograma(), VendaDoPrograma(), host);
  });
}

}  // namespace kv::sale
