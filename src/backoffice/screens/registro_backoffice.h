// The back-office screens' place in the program: the device-user control ("ROUTE/CONTROLEUSUARIO") and
// the signed-in users ("ROUTE/USUARIOLOGADO"), the open orders ("ROUTE/PEDIDOS"), the sales list
// ("ROUTE/VENDAS") and the sale view ("ROUTE/VISUALIZARVENDA").
#pragma once

namespace kv::backoffice {

void RegisterBackofficeScreens();

}  // namespace kv::backoffice
