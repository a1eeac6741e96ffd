// The back-office screens' place in the program: the device-user control ("ROUTE/CONTROLEUSUARIO") and
// the signed-in users ("ROUTE/USUARIOLOGADO"), the open orders ("ROUTE/PEDIDOS"), the sales list
// ("ROUTE/VENDAS"), the sale view ("ROUTE/VISUALIZARVENDA"), the product list ("ROUTE/PRODUTO"), the
// image viewer ("ROUTE/VISUALIZADORIMAGEM"), the price check ("ROUTE/CONSULTAPRECO") and the customer
// list ("ROUTE/CLIENTE") and the management statistics ("ROUTE/GERENCIAL").
#pragma once

namespace kv::backoffice {

void RegisterBackofficeScreens();

}  // namespace kv::backoffice
