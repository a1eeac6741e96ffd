// Whether the outside world can be reached: the API client's internet probe, installed by the
// program at its start (and again by the server engine). Core asks before downloads; only a core
// used on its own (no probe installed) assumes yes and lets the request itself fail.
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
