// Whether the outside world can be reached, as the layers that know how to tell decide (the server
// engine installs its test). Core asks before downloads; without an installed test it assumes yes
// and lets the request itself fail.
//
// Invariant: TemInternet never raises; `mostrarAviso` asks the installed test to warn the operator
// when offline.
#pragma once

#include <functional>

namespace kv::core {

using TVerificadorInternet = std::function<bool(bool mostrarAviso)>;

void DefinirVerificadorInternet(TVerificadorInternet verificador);
bool TemInternet(bool mostrarAviso = false);
// The toast TemInternet(true) shows when offline; screens that test on a worker show it themselves.
const char* MensagemSemInternet();

}  // namespace kv::core
