// The cash-register screens in the program: the routes "ROUTE/CAIXA" and "ROUTE/CAIXABUSCA", and
// the one cash functions overlay that TCaixa.AbrirFuncoesCaixa opens over the main window.
//
// Invariants: one overlay instance for the program's run, created on first use on the window's
// overlay layer; before its close event runs, TCaixa.FuncoesAtualizaram says whether the operation
// changed data, and a change starts the main window's manual synchronisation once.
#pragma once

#include <QPointer>
#include <memory>

#include "cash/funcoes_caixa.h"
#include "cash/screens/frm_caixa_funcoes.h"

class QWidget;

namespace kv::cash {

class TFrmCaixaFuncoes;


// Registers the screens over the process-wide context and register, with the program's services.
void RegisterCashScreens(TServicosCaixa servicos);
// The services the screens were registered with (empty hooks before RegisterCashScreens).
const TServicosCaixa& ServicosCaixaRegistrados();
// The shutdown's release of the program's cash functions overlay (nothing when it was never opened).
void LiberarFuncoesCaixa();
// The program's overlay now (null before its first opening and after the release).
TFrmCaixaFuncoes* FuncoesCaixaDoPrograma();

// Makes `caixa` open its functions overlay on `camada` (the window's overlay layer) on first use.
// Returns the holder of the overlay (empty until the first opening).
using TOverlayCaixa = std::shared_ptr<QPointer<TFrmCaixaFuncoes>>;
TOverlayCaixa LigarFuncoesCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, TServicosCaixa servicos,
                                     std::function<QWidget*()> camada);

}  // namespace kv::cash
