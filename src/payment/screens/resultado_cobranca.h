// The outcome a closed charge overlay hands to the program's charge openers: paid or not, the
// movement, its kind, the account it charged to and the amount.
#pragma once

#include "payment/screens/frm_cobranca_pai.h"
#include "sale/screens/cobrancas_integradas.h"

namespace kv::payment {

kv::sale::TResultadoCobranca ResultadoCobranca(const TFrmCobrancaPai& s);

}  // namespace kv::payment
