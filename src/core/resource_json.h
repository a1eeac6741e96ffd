// Reading values out of JSON documents without ever raising, adding/replacing/removing members, and
// writing JSON text the way the program stores and sends it.
//
// Invariants:
// - Readers never raise: a missing path, a null, an object/array or a value that cannot be
//   converted gives the documented empty value ("" / 0 / false).
// - Paths name members with "." and array elements with "[n]" ("registros[0].venda.ven_numero");
//   member names compare with letter case.
// - JSON text written by the program is compact and pure ASCII: every character below 32 or above
//   127 becomes a \u escape (\b \t \n \f \r keep their short forms); invalid UTF-8 is replaced, never
//   an error.
// - Numbers made from doubles carry at most 15 significant digits (0.1+0.2 is written 0.3) and whole
//   values are integers (no ".0").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace kv::core {

using Json = nlohmann::ordered_json;

// The value at `path` below `root`; nullptr when the path is missing. An empty path is `root` itself.
const Json* BuscarJson(const Json* root, const std::string& path);

std::string PegarJsonTexto(const Json* root, const std::string& path);
bool TentarPegarJsonTexto(const Json* root, const std::string& path, std::string& out);
std::int32_t PegarJsonInteiro(const Json* root, const std::string& path);
std::int64_t PegarJsonInt64(const Json* root, const std::string& path);
double PegarJsonFloat(const Json* root, const std::string& path);
// `out` points into `root` (still owned by it); unchanged when false is returned.
bool TentarPegarJsonArray(const Json* root, const std::string& path, const Json*& out);

inline std::string PegarJsonTexto(const Json& root, const std::string& path) { return PegarJsonTexto(&root, path); }
inline bool TentarPegarJsonTexto(const Json& root, const std::string& path, std::string& out) {
  return TentarPegarJsonTexto(&root, path, out);
}
inline std::int32_t PegarJsonInteiro(const Json& root, const std::string& path) { return PegarJsonInteiro(&root, path); }
inline std::int64_t PegarJsonInt64(const Json& root, const std::string& path) { return PegarJsonInt64(&root, path); }
inline double PegarJsonFloat(const Json& root, const std::string& path) { return PegarJsonFloat(&root, path); }
inline bool TentarPegarJsonArray(const Json& root, const std::string& path, const Json*& out) {
  return TentarPegarJsonArray(&root, path, out);
}

// True when the text parses as any JSON value.
bool ValidarJson(const std::string& text);
// Parses without raising; a discarded (null) value with ok = false on error.
Json ParseJson(const std::string& text, bool* ok = nullptr);

// A JSON number from a double: 15 significant digits, whole values as integers.
Json JsonNumero(double value);

// Appends without checking for an existing member (like the stored documents allow); returns obj.
Json& AdicionarParJsonInteiro(Json& obj, const std::string& name, std::int32_t value);
Json& AdicionarParJsonFloat(Json& obj, const std::string& name, double value);
Json& AdicionarParJsonTexto(Json& obj, const std::string& name, const std::string& value);
// Removes the member when present, then appends it last; no effect for a non-object or empty name.
Json* SubstituirParJsonInteiro(Json* obj, const std::string& name, std::int32_t value);
Json* SubstituirParJsonTexto(Json* obj, const std::string& name, const std::string& value);
// False for a null object or an empty name; otherwise removes the member (if any) and answers true.
bool RemoverParJson(Json* obj, const std::string& name);

// Compact, ASCII-only JSON text (see invariants).
std::string JsonParaTexto(const Json& value);
// The same with every character below 32 written as a four-digit \u escape (line breaks and tabs
// too, never \n or \t) and DEL as it is: the program's own documents (request bodies, the exception
// log) in the form the server reads.
std::string JsonParaTextoEscapado(const Json& value);

// The text of a scalar as the readers give it: a string unchanged, a number as its digits,
// true/false, null as empty; false for objects and arrays.
bool JsonValorComoTexto(const Json& value, std::string& out);

}  // namespace kv::core
