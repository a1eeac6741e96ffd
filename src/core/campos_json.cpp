/*
 * Writes the members of a JSON object into the columns of a record editor. The column's kind, not
 * the JSON type, picks the conversion, and a flag tells whether the result may be assigned. Each
 * member has its own try block, so one that raises is dropped and the rest still get in.
 */
#include "core/campos_json.h"

#include "core/formato_br.h"

namespace kv::core {

namespace {

std::string Texto(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // dump() is for the types not handled above; on a string it would keep the quotes, and dates or
  // numbers sent as text would not parse.
  return v.dump();
}

db::Value Converter(db::FieldKind k, const Json& v, bool& ok) {
  ok = true;
  const std::string t = Texto(v);
  switch (k) {
    case db::FieldKind::SmallInt:
    case db::FieldKind::Integer:
    case db::FieldKind::LargeInt: {
      if (v.is_number_integer()) return db::Value(v.get<long long>());
      // The cast cuts toward zero: 7.9 becomes 7.
      if (v.is_number()) return db::Value(static_cast<long long>(v.get<double>()));
      long long n = 0;
      // Empty text is a null with `ok` still true, so it clears the column.
      if (t.empty()) return db::Value();
      ok = TryStrToInt64(t, n);
      return db::Value(n);
    }
    case db::FieldKind::Float:
    case db::FieldKind::Bcd: {
      if (v.is_number()) return db::Value(v.get<double>());
      if (t.empty()) return db::Value();
      std::string c = t;
      // The text goes to a parser that takes the decimal comma: "12.5" is read as "12,5".
      for (auto& ch : c)
        if (ch == '.') ch = ',';
      return db::Value(StrToFloatDefBR(c, 0.0));
    }
    case db::FieldKind::Date: {
      QDate d;
      if (TryStrToDateBR(t, d) && d > DataZero()) return db::Value(d);
      return db::Value();
    }
    case db::FieldKind::DateTime: {
      QDateTime d;
      if (TryStrToDateTimeBR(t, d) && d > DataHoraZero()) return db::Value(d);
      return db::Value();
    }
    case db::FieldKind::Boolean:
      return db::Value(v.is_boolean() ? v.get<bool>() : (t == "true" || t == "1" || t == "S"));
    default:
      return db::Value(t);
  }
}

}  // namespace

void PreencherCamposComJson(db::RecordEditor& registro, const Json& objeto) {
  if (!objeto.is_object()) return;
  for (auto it = objeto.begin(); it != objeto.end(); ++it) {
    const Json& v = it.value();
    if (v.is_object() || v.is_array() || !registro.HasField(it.key())) continue;
    try {
      if (v.is_null()) {
        registro.Set(it.key(), db::Value());
        continue;
      }
      bool ok = true;
      db::Value valor = Converter(registro.Kind(it.key()), v, ok);
      if (ok) registro.Set(it.key(), std::move(valor));
    } catch (...) {
    }
  }
}

}  // namespace kv::core
