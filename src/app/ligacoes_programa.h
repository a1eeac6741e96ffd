// The joints between the open company, the sale, the receipt printer and the main window that no single
// subsystem owns: the company load's hooks (notice, side-menu state and entries, open cash register, sale
// screen status), the window's commands (drawer, web back office, settings, the current sale for the
// close questions) and the reloads after a manual synchronisation. Called by LigarPrograma.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace kv::shell {
class TFrmBackGround;
}

namespace kv::app {

void LigarEmpresa(kv::shell::TFrmBackGround& janela);
// The TEF data module's dialogs and screens, the payment screen's TEF charge, the close slot.
void LigarTef(kv::shell::TFrmBackGround& janela);
void LigarComandosJanela(kv::shell::TFrmBackGround& janela);
// The NFC-e screens' joints: the payment screen's "Finalizar e Emitir NFC-e", the sale options of the
// NFC-e list, the cash reversal of a cancellation.
void LigarNfce(kv::shell::TFrmBackGround& janela);

// The web back office's sign-in link for a page ("/a/painel-gerencial"), for the logged user and the
// open company, against `base` (empty base: empty link).
QString LinkKorvessaWeb(const QString& base, const QString& redirect);

// Sales whose integrated charge was recorded outside the payment screen (the TEF start, the follow-up
// of charges a stop left waiting): the first paid one goes back to the counter when it holds no sale,
// and the operator is told; with `avisarNoBalcao` the notice says the payment arrived even when the
// sale is on the counter already. On the main thread.
void VoltarVendasCobradas(kv::shell::TFrmBackGround* janela, const std::vector<QString>& vendas, bool avisarNoBalcao);

}  // namespace kv::app
