// The memory probe: what the counter keeps as a day of scans and sales goes by, measured on the
// executable itself (offscreen or on a screen), not on the counter screen alone in a test program.
//
// With KORVESSA_SONDA_MEMORIA set to "<scans>:<sales>:<code>,<code>,...", the program, once the
// counter is free, opens the day's register when the shop controls it and none is open, then scans
// the codes in turn as a scanner does (keys and Return through the event loop, each scan waiting for
// its card) and, every scans/sales scans, takes the money as the cashier does: "Cobrar (F3)", the
// total in cash (Enter in "Pagar" and on the cash tile), "Finalizar Venda", Enter on the finished sale
// once its receipt is shown, back to an empty counter; with ":cancelar" after the codes each sale is
// cancelled instead ("Cancelar venda (F4)", "Sim"). It prints "sonda-memoria <scans> <sales> <resident
// kB> <heap bytes in use>" after 100, 500, 1,000 and the last scan and once the last sale is done, then closes
// as the operator's own exit does; "sonda-memoria -1 <step>" when a step did not come within a minute.
// Unset, nothing is installed.
#pragma once

namespace kv::shell {
class TFrmBackGround;
}

namespace kv::app {

// True when the probe was asked for (and is now driving `janela`).
bool LigarSondaMemoria(kv::shell::TFrmBackGround& janela);

}  // namespace kv::app
