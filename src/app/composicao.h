// How the program is put together: the subsystems' screens, the receipt-printer factory and the
// services each subsystem hangs on the main window. The executable and the end-to-end tests build the
// program through these same two calls, so what is tested is what ships.
//
// Invariants: PrepararPrograma runs once per process before the window exists; LigarPrograma runs
// once per window, before it is shown.
#pragma once

namespace kv::shell {
class TFrmBackGround;
}

namespace kv::app {

// The printer factory of the data module and the screens of every subsystem.
void PrepararPrograma();

// The start-up path, the shell services, the sale session and the synchronisation service on `janela`.
void LigarPrograma(kv::shell::TFrmBackGround& janela);

}  // namespace kv::app
