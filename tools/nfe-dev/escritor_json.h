// Writing a note of the fiscal model as its JSON mirror (the fixture format of nfe-dev), the
// reverse of leitor_json.h: only the fields that differ from a fresh note are named, enumerations
// by their enumerator name, dates as "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss", lists as arrays (the
// payment list as {"itens": [...], "vTroco": N} when there is change).
// Invariant: reading the JSON back with LerNFeDeJson gives the same note.
#pragma once

#include <string>

#include "fiscal/model/KrvNFe_Classes.h"

namespace kv::fiscal {

// The note as indented JSON text.
std::string EscreverNFeEmJson(const TNFe& nfe);

}  // namespace kv::fiscal
