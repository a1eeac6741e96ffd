// The joints between the synchronisation service and the main window: the service's display hooks
// (overlay, toast, routes, question, the top bar's synchronisation block and busy indicator), the
// synchronise command (button and F5), the automatic thread's snapshot, its stop at shutdown and
// before database maintenance, and the two screens ("ROUTE/SINCRONIZAR_RECEBIMENTO", "ROUTE/ERROS").
//
// Invariant: every hook hands its work to the main thread without waiting for it, so a worker or the
// automatic thread never blocks on the main thread.
#pragma once

namespace kv::shell {
class TFrmBackGround;
}

namespace kv::sync {

void RegisterSyncScreens();
void LigarSincronizacao(kv::shell::TFrmBackGround& janela);

// The synchronise command's worker part: pending check, send-all when something waits, the
// exception log upload, then the incremental receive of the open company; all under one lock.
void SincronizarAgora();
// The user disconnection's worker part: the same without the exception log upload; skipped when a run
// is already going.
void SincronizarUsuarioAoDesconectar();

}  // namespace kv::sync
