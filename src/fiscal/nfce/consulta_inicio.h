// What a start asks the authority before the counter opens: the NFC-e of a sale marked finished by
// its issue, still without its finishing date, whose note went out and whose answer was never stored
// (the program stopped between the send and the store). The authority is asked about the note's key;
// an authorisation is stored as a send stores it, and the start's completion then finishes the sale.
//
// Invariants:
// - Only notes still marked "sent, outcome unknown" with a key are asked for; any other row is left
//   as it is, and nothing is sent again.
// - No answer changes nothing: the next start asks again.
// - Network work: called on a worker, under the component's lock.
#pragma once

#include <string>
#include <vector>

namespace kv::nfce {

// The NFC-e ids of those notes in the open company `empresaIdpk`, oldest sale first.
std::vector<std::string> NfcesSemRespostaDeVendasIncompletas(const std::string& empresaIdpk);

// Asks the authority about each of them; the number found authorised (and stored) now.
int ConsultarNfcesSemRespostaDoInicio(const std::string& empresaIdpk);

}  // namespace kv::nfce
