// The joints of the start-up path, made once when the program starts: the synchronisation engine with
// the logged user's re-login hooks, the self-update's notices and banner, the menu's version check and
// update commands, the side-menu and banner state writes at shutdown, and the engine's release before
// the data module's.
#pragma once

#include <string>

namespace kv::shell {

class TFrmBackGround;

// The engine's environment code: KORVESSA_AMBIENTE ("P", "S" or "L"), "P" by default.
std::string AmbienteSincronizacao();

void LigarInicio(TFrmBackGround& janela);
// Waits for the database's opening on its worker (when the program's entry started one) and makes
// what LigarInicio left for after it, on the main thread. Any thread; nothing to do the second time.
void ConcluirAbertura();

}  // namespace kv::shell
