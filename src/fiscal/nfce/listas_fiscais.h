// The fixed fiscal code lists that pickers offer: retail CFOP, CSOSN of the simplified regime, the
// ICMS CST, and the card networks with their acquirers' CNPJ. Each is a JSON array of {"value": code
// stored or sent, "label": text shown}, in the order shown; each call returns a fresh array. They are
// constants of the program and never fail.
#pragma once

#include "core/resource_json.h"

namespace kv::nfce {

core::Json MontarJsonCfopVarejo();  // 10 codes
core::Json MontarJsonCsosn();       // 10 codes
core::Json MontarJsonCst();         // 15 codes
core::Json MontarJsonRedesCartao();  // 97 networks, 73 distinct CNPJ

}  // namespace kv::nfce
