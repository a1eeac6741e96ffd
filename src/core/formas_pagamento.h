// Look-ups by payment-form classification code and by card network name: the colour each payment
// form is drawn with, and the CNPJ of a card acquirer or network.
//
// Invariants:
// - Unknown codes get the neutral colour "#AAD8D2C2"; unknown or number-less networks an empty CNPJ.
// - Network names are matched on their beginning in table order, except "rede", which matches
//   anywhere in the name; the first match decides.
#pragma once

#include <string>

namespace kv::core {

std::string PegaCorFormaPgto(int classificacao);
// Expects the network's name in lower case.
std::string BuscarCnpjCredenciadora(const std::string& nomeRede);

}  // namespace kv::core
