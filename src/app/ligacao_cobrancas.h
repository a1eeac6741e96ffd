// The electronic charges hung on the program: the PIX charge screen (and the card machine's, as it
// registers) offered by the payment screen, and the view of a recorded charge offered by the sale
// view and the receivables.
#pragma once

#include <QString>
#include <vector>

namespace kv::app {

void LigarCobrancas();

// At each company load, on its worker, before the counter opens: the PIX charges and card-machine
// documents a stop left unrecorded are asked of the server and recorded when paid. Answers the sales
// of the charges recorded now.
std::vector<QString> AcertarCobrancasDoInicio();

}  // namespace kv::app
