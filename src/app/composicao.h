// How the program is put together: the subsystems' screens, the receipt-printer factory and the
// services each subsystem hangs on the main window. The executable and the end-to-end tests build the
// program through these same two calls, so what is tested is what ships.
//
// Invariants: PrepararPrograma runs once per process before the window exists; LigarPrograma runs
// once per window, before it is shown.
#pragma once

#include <QString>
#include <vector>

namespace kv::shell {
class TFrmBackGround;
}

namespace kv::app {

// The printer factory of the data module and the screens of every subsystem.
void PrepararPrograma();

// The start-up path, the shell services, the sale session and the synchronisation service on `janela`.
void LigarPrograma(kv::shell::TFrmBackGround& janela);

// What a start finds half-done, dealt with on the main thread after each company load (the start-up
// path calls it before the counter opens): sales whose NFC-e was authorised but whose finishing never
// committed are finished once; a half-closed register is reported; a sale already paid in part by an
// integrated charge and left unfinished (the one open at the counter when the program stopped, or one
// of `vendasCobradas`, whose charges were recorded at this start) goes back to the counter, and so does
// one whose charge still waits (`vendasAguardando`), whose charges are then followed until they end.
// The operator is told which, and what to do with a waiting charge that has no code to pay it
// (`vendasSemCodigo`).
void ConcluirPendenciasDoInicio(const std::vector<QString>& vendasCobradas = {},
                                const std::vector<QString>& vendasAguardando = {},
                                const std::vector<QString>& vendasSemCodigo = {});

}  // namespace kv::app
