// The sale screens' place in the program: the route "ROUTE/VENDAPDV" over the process-wide sale,
// cash register and open company, the sale domain's toasts shown by the main window, and the
// supervisor prompt offered to the shell.
#pragma once

#include <QString>
#include <functional>

#include "sale/screens/frm_venda_finalizada.h"

namespace kv::sale {

void RegisterSaleScreens();

// What the finished-sale screen asks of the printing; set by the program's composition.
TImpressaoVendaFinalizada& ImpressaoVendaFinalizada();

}  // namespace kv::sale
