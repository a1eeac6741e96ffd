// Copying a JSON object into the row being edited: each member goes into the column of the same name
// (letter case ignored), converted to the column's kind as the server writes values (numbers as
// numbers or texts, dates "DD/MM/YYYY[ HH:MM:SS]").
//
// Invariants: never raises for a bad value (the column is left unassigned); members without a column
// and nested objects or arrays are skipped; a JSON null writes a null.
#pragma once

#include "core/db/record_editor.h"
#include "core/resource_json.h"

namespace kv::core {

void PreencherCamposComJson(db::RecordEditor& registro, const Json& objeto);

}  // namespace kv::core
