// The back-office screens' place in the program: the device-user control ("ROUTE/CONTROLEUSUARIO"),
// the signed-in users ("ROUTE/USUARIOLOGADO"), the open orders ("ROUTE/PEDIDOS"), the settings
// ("ROUTE/CONFIGURACAO"), the sales list ("ROUTE/VENDAS"), the sale view ("ROUTE/VISUALIZARVENDA"),
// the product list ("ROUTE/PRODUTO"), the image viewer ("ROUTE/VISUALIZADORIMAGEM"), the price check
// ("ROUTE/CONSULTAPRECO"), the customer list ("ROUTE/CLIENTE"), the management statistics
// ("ROUTE/GERENCIAL"), and the receivables, returns and credit vouchers.
#pragma once

namespace kv::backoffice {

void RegisterBackofficeScreens();

}  // namespace kv::backoffice
