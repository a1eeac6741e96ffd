// The electronic charges hung on the program: the PIX charge screen (and the card machine's, as it
// registers) offered by the payment screen, and the view of a recorded charge offered by the sale
// view and the receivables.
#pragma once

#include <QString>
#include <vector>

namespace kv::app {

void LigarCobrancas();

struct TCobrancasDoInicio {
  std::vector<QString> Pagas;       // sales of the charges recorded now
  std::vector<QString> Aguardando;  // sales with a charge still waiting (asked of no peer, or not paid yet)
  std::vector<QString> SemCodigo;   // of those, the sales whose charge has no code to pay it
};

// At each company load, on its worker, before the counter opens (and on each round of the follow-up
// below): the PIX charges and card-machine documents a stop left unrecorded are asked of the server
// and recorded when paid.
TCobrancasDoInicio AcertarCobrancasDoInicio();

// The follow-up of the charges a stop left waiting, on the main thread: every 3,000 ms, as the charge
// screens poll, the charges are asked for again on a worker until none waits; a paid one is recorded
// and its sale goes back to the counter (or the operator is told). Skipped while the payment screen,
// whose charge screens ask for them, is shown. Starting it again while it runs changes nothing.
void AcompanharCobrancasAguardando();

}  // namespace kv::app
