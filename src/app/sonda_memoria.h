// The memory probe: what the counter keeps as a day of scans and sales goes by, measured on the
// executable itself (offscreen or on a screen), not on the counter screen alone in a test program.
//
// With KORVESSA_SONDA_MEMORIA set to "<scans>:<sales>:<code>,<code>,...", the program, once the
// counter is free, opens the day's register when the shop controls it and none is open, then scans
// the codes in turn as a scanner does (keys and Return through the event loop, each scan waiting for
// its card) and, every scans/sales scans, takes the money as the cashier does: "Cobrar (F3)", the
// total in cash (Enter in "Pagar" and on the cash tile), "Finalizar Venda", Enter on the finished sale
// once its receipt is shown, back to an empty counter. After the codes, ":cancelar" cancels each sale
// instead ("Cancelar venda (F4)", "Sim"); ":pedido" saves it as an order ("Salvar como pedido (F12)"),
// finds it in the orders list ("Buscar pedidos (F6)"), loads it ("Carregar na Venda") and saves it
// again; ":espiar" pays as without a mode, and also opens the payment screen every ten scans and
// leaves it with Esc; its first ten F3s come after the counter was left alone for 1.5 s and are
// timed to the screen drawn with its forms ("sonda-memoria f3 <ms> ...", the first F3 first).
// It prints "sonda-memoria <scans> <sales> <resident kB> <heap bytes in use> <seconds since the
// probe began> <bytes the allocator's arenas took> <bytes it mapped apart> <the engine's page-cache
// buffers> <page size> <pages it read> <pages it wrote> <its pools' bytes in use> <bytes they took>"
// (the engine's six from its monitoring tables, left out when they cannot be read) after 100 scans, after the last scan of every fifth sale (every 250 scans without
// sales) and of the run, and once the last sale is done, then closes as the operator's own exit
// does; "sonda-memoria -1 <step>" when a step did not come within a minute.
// Unset, nothing is installed.
#pragma once

namespace kv::shell {
class TFrmBackGround;
}

namespace kv::app {

// True when the probe was asked for (and is now driving `janela`).
bool LigarSondaMemoria(kv::shell::TFrmBackGround& janela);

}  // namespace kv::app
