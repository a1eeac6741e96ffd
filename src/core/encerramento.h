// How the program ends when it is told to (its data deleted by a reset, an update installed): the
// main window installs the routine that ends it without asking, and the data module notes when the
// data it opened was deleted.
//
// Invariants:
// - EncerrarAplicacao (resource_device.h) never asks the operator anything: the closing question is
//   for closing the window, and its "Não" must not keep a program running that was told to end.
// - From the deletion of the database until it is opened again, BancoApagado() is true and the
//   program may only end.
#pragma once

#include <functional>

namespace kv::core {

// The routine EncerrarAplicacao runs on the main thread; without one the application's quit.
void DefinirEncerramento(std::function<void()> encerrar);

bool BancoApagado();
void MarcarBancoApagado(bool apagado);

}  // namespace kv::core
