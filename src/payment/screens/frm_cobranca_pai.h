// The charge overlays' shared base (the manual entry, which the payment screen opens itself, derives
// from it too), under the name the payment screens use.
#pragma once

#include "sale/screens/frm_cobranca_pai.h"

namespace kv::payment {

using kv::sale::TFrmCobrancaPai;

}  // namespace kv::payment
