// The back-office screens' place in the program: the device-user control ("ROUTE/CONTROLEUSUARIO"),
// the signed-in users ("ROUTE/USUARIOLOGADO"), the open orders ("ROUTE/PEDIDOS"), the settings
// ("ROUTE/CONFIGURACAO"), the sales list ("ROUTE/VENDAS"), the sale view ("ROUTE/VISUALIZARVENDA"),
// the product list ("ROUTE/PRODUTO"), the image viewer ("ROUTE/VISUALIZADORIMAGEM"), the price check
// ("ROUTE/CONSULTAPRECO"), the customer list ("ROUTE/CLIENTE"), the management statistics
// ("ROUTE/GERENCIAL"), and the receivables, returns and credit vouchers.
#pragma once

namespace kv::backoffice {

struct TAmbienteVisualizador;

void RegisterBackofficeScreens();
// The image viewer's photo loader and cache folder in the running program: full-size photos kept
// apart from the lists' 100 x 100 copies.
void DefinirCacheFotosVisualizador(TAmbienteVisualizador& amb);

}  // namespace kv::backoffice
