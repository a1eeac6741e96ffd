// Writing server rows into local tables: the "UPDATE OR INSERT ... MATCHING" statement of a whole
// table, and the filling of one array-execution row of its parameters from a JSON object.
//
// Invariants:
// - Columns come from the schema description, in creation order; a table the schema does not know
//   raises std::invalid_argument, and so does a blank matching list.
// - Filling a row first clears every parameter of that row, so a column the object lacks is written
//   as null; callers add members they must not overwrite.
// - Values are converted by the column's type: integers and decimals by the JSON readers, dates and
//   date-times by the pt-BR parse (the zero date and anything unparsable become null), texts as they
//   are (an empty text becomes null), objects and arrays as their compact JSON text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kv::db {
class Query;
}

namespace kv::sync {

void MontarUpdateOrInsertSinc(db::Query& query, const std::string& tabela, const std::string& matching);
bool PreencherParametrosComJsonSinc(db::Query& query, const nlohmann::ordered_json& objeto, int linha);

}  // namespace kv::sync
