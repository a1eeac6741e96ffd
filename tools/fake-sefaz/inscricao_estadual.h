// The state registration (inscrição estadual) as each state's authority checks it: the length,
// the fixed prefixes and the check digits of that state's own form, as the states publish them
// for the national register of taxpayers.
//
// Invariants:
// - a registration is judged only against the state given: another state's valid number is
//   refused unless it happens to fit this state's form too;
// - only digits are judged; the caller strips no punctuation (the layout writes digits only);
// - "ISENTO" is not a number: whether a document may carry it is the caller's rule.
#pragma once

#include <string>

namespace kv::fakesefaz {

// True when `ie` (digits only) is a valid registration of the state `uf` ("SP"); false for an
// unknown state.
bool InscricaoEstadualValida(const std::string& ie, const std::string& uf);

}  // namespace kv::fakesefaz
