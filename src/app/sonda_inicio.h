// The start-up probe: how long the cashier waits from starting the program to the counter taking
// a scan, measured on the executable itself (the loader, the engine's start, the splash and the
// company load included), not on a warm process.
//
// With KORVESSA_SONDA_INICIO set to a barcode, the program, once the counter is shown and free,
// types that code into the search field as a scanner does (its keys and Return, through the event
// loop), waits for the item's card, prints one line "sonda-inicio <ns>" with the monotonic clock
// (CLOCK_MONOTONIC, nanoseconds) and closes as the operator's own exit does. A caller that read the
// same clock just before starting the process has the start's time. Unset, nothing is installed.
#pragma once

namespace kv::shell {
class TFrmBackGround;
}

namespace kv::app {

// True when the probe was asked for (and is now watching `janela`).
bool LigarSondaInicio(kv::shell::TFrmBackGround& janela);

}  // namespace kv::app
