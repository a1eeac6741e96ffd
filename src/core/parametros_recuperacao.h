// Settings rebuilt when the stored settings tree of the device cannot be read.
//
// Invariant: a rebuilt tree is always the whole built-in schema (so that every key reads and the
// settings screen can store it), with the values found in the flat list that was still readable.
#pragma once

#include "core/resource_json.h"

namespace kv::core {

// The grouped tree rebuilt from a flat list (a stored flattening): `schema` (the built-in one) with
// the values of the list's settings (the first entry of a name answers, as in reading) and the list's
// acquirer entries under "Configurações" / "Adquirentes".
Json ArvoreDaListaPlana(const Json& schema, const Json& plana);

}  // namespace kv::core
