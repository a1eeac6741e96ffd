// The product load as JSON: a mirror of TKrvCargaBal's model (products with every sub-object, and the
// operators), member names as the properties, enumerations by their value names ("tpvPeso"),
// Currency and double amounts as JSON numbers. Reviewers' fixtures and tests fill loads with it.
//
// Invariants:
// - A member the model does not have, or a value of the wrong kind or out of its type's range,
//   refuses the whole document with EKrvCargaBal naming its path ("Produtos[2].Tara.Valor").
// - Members left out keep the model's defaults.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "scales/krv_carga_bal.h"

namespace kv::scales {

// Appends the document's "Produtos" and "Operadores" to the load; sets Modelo when the document has
// "Modelo" (the enumeration name without "mod").
void CarregarCargaBalJson(const nlohmann::ordered_json& documento, TKrvCargaBal& carga);

}  // namespace kv::scales
