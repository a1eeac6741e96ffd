// The electronic charges hung on the program: the PIX charge screen (and the card machine's, as it
// registers) offered by the payment screen, and the view of a recorded charge offered by the sale
// view and the receivables.
#pragma once

namespace kv::app {

void LigarCobrancas();

}  // namespace kv::app
