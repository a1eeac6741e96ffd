// Reading a note of the fiscal model from its JSON mirror (the fixture format of nfe-dev): every
// object key is the model's field name, lists are arrays, enumerations are their enumerator names
// (or their ordinal), dates are "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss", money and quantities numbers.
// Invariants: keys the model does not have are reported, never silently dropped; fields the JSON
// does not name keep the model's starting values.
#pragma once

#include <string>
#include <vector>

#include "fiscal/model/KrvNFe_Classes.h"

namespace kv::fiscal {

// Fills the note from the JSON text; unknown keys and unreadable values are listed in `problemas`.
// Raises std::exception when the text is not JSON.
void LerNFeDeJson(const std::string& texto, TNFe& nfe, std::vector<std::string>& problemas);

}  // namespace kv::fiscal
