// Moving records between the server's JSON and the local tables: the UPDATE OR INSERT ... MATCHING
// statement of a whole table built from the catalogue, the fillers of its parameters from a JSON
// object (array rows or a single row), the filler of a row being edited, and the conversion of
// result rows into JSON objects.
//
// Invariants:
// - Names are the schema's logical names; members match parameters and fields ignoring letter case.
// - The fillers never raise for a bad value: the array filler writes null (and names a numeric
//   member it could not read, for the caller to refuse the record), the single-row filler
//   leaves the parameter as it was, the field filler the field; conversions that cannot be made
//   give 0 or the zero date.
// - The converters never raise; they return what they built up to a failing field or row.
// - MontarUpdateOrInsert raises "Nenhum campo MATCHING informado." for a blank matching list (the
//   query is then left as it was); catalogue errors reach the caller.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/db/query.h"
#include "core/db/record_editor.h"
#include "core/resource_json.h"

namespace kv::core {

void MontarUpdateOrInsert(db::Query* query, const std::string& tabela, const std::string& matching);
// Which parameter each member of the last record filled, by the member's place: the records of one
// answer list their members alike, so a filler that keeps one per query finds most members without
// a search. Kept by the caller with its query (it names that query's parameters by position).
struct TMapaParametros {
  std::vector<std::pair<std::string, int>> porPosicao;  // member name, parameter index (-1: none)
};
// A numeric member that cannot be read as a number as it is (a text that is not one, true or false,
// a fraction for a whole column) leaves its parameter null and, when `recusado` is given, is named
// there ("member = value") so the caller can refuse the record instead of storing a made-up value.
// An empty text, like null, is no value: the parameter is null and nothing is named.
bool PreencherParametrosComJson(db::Query* query, const Json* objeto, int linha, TMapaParametros* mapa = nullptr,
                                std::string* recusado = nullptr);
bool PreencherParametrosComJsonTexto(db::Query* query, const Json* objeto);
// Fills the fields of the row being edited or appended from the object's members (letter case
// ignored, members without a field skipped, JSON null clears the field); each value is read again
// under the field's lower-case name and converted by the field's kind, the zero date standing for
// an unreadable date. False, changing nothing, when either is missing or the row is not being
// edited; a value that cannot be written leaves its field as it was. The caller posts.
// With `recusado`, a numeric member that is no number as sent leaves its field as it was and is named
// there ("column = value", the first one) for the caller to refuse; an empty text clears the field.
bool PreencherCamposComJson(db::RecordEditor* registro, const Json* objeto, std::string* recusado = nullptr);
// Null when the query is null or not open.
Json ConverterRegistroEmJson(db::Query* query);
// Always an array; empty for a null or closed query.
Json ConverterQueryEmJsonArray(db::Query* query);

// Compact JSON text of an object or array value as parameters receive it: quote and backslash
// escaped, \b \t \n \f \r, every other character below 32 or above 127 as \u with four upper-case
// hexadecimal digits.
std::string JsonTextoParametro(const Json& value);

}  // namespace kv::core
