// The customer and seller screens' routes: "ROUTE/CLIENTEBUSCA", "ROUTE/CLIENTECADASTRO" and
// "ROUTE/VENDEDORSELECIONAR", over the program's own sale.
#pragma once

namespace kv::sale {

void RegisterClienteScreens();

}  // namespace kv::sale
