// The sale screens' place in the program: the route "ROUTE/VENDAPDV" over the process-wide sale,
// cash register and open company, the sale domain's toasts shown by the main window, and the
// supervisor prompt offered to the shell.
#pragma once

namespace kv::sale {

void RegisterSaleScreens();

}  // namespace kv::sale
