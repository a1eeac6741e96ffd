// The cash drawer of the counter: opened by the receipt printer it hangs on. The printer is the
// data module's component; when no print job has set it up yet, the drawer sets it up from the
// main printer's settings (port "impressora_desktop_padrao", model "modelo_impressora", line
// spacing "tipo_espacamento_entre_linhas") before activating it.
//
// Invariants: a drawer command goes only to an active printer with a port; a printer that cannot
// be activated raises, so the caller can tell the operator.
#pragma once

#include <functional>
#include <string>

#include "printing/krv_pos_printer.h"

namespace kv::printing {

using ParametroImpressao = std::function<std::string(const std::string& chave)>;

// The main printer's port, model and spacing from the settings (the model is the index in the
// model list; anything that is not a whole number of 0 or more gives ppCustomPos).
void ConfigurarImpressoraRecibo(TKrvPosPrinter& p, const ParametroImpressao& parametro);
// Opens drawer 1; raises when there is no printer port or the printer cannot be activated.
void AbrirGavetaImpressora(TKrvPosPrinter& p, const ParametroImpressao& parametro);

}  // namespace kv::printing
