/*
 * Moves data between JSON objects and database queries, matching members to parameters or fields
 * by name and converting each value by the kind of its column. MontarUpdateOrInsert builds the
 * statement and gives its parameters their kinds, which PreencherParametrosComJson then relies on
 * to turn a record into one row of a batch. PreencherParametrosComJsonTexto and
 * PreencherCamposComJson do similar work for single values and for a record being edited. The two
 * Converter functions go the other way, from query rows to JSON. A value that fails to convert
 * does not stop the rest of its record.
 */
#include "core/dataset_json.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/db/catalogue.h"
#include "core/formatacao.h"
#include "core/formato_br.h"

namespace kv::core {

namespace {

using db::FieldKind;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Returns a pointer into the query's own parameter list, good only while that list is unchanged;
// with repeated names the first one wins.
db::Param* FindParamCI(db::Query& q, const std::string& name) {
  for (auto& p : q.Params())
    if (SameName(p.Name(), name)) return &p;
  return nullptr;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Turns a column's type code and sub type into the kind that steers the conversions below. Type 8
// with a positive sub type becomes Float, so a value such as 2.5 is not refused as a whole number
// would be; a code not listed is handled as text.
FieldKind KindOf(int type, int subType) {
  switch (type) {
    case 7: return FieldKind::SmallInt;
    case 8: return subType <= 0 ? FieldKind::Integer : FieldKind::Float;
    case 10:
    case 16:
    case 27: return FieldKind::Float;
    case 12: return FieldKind::Date;
    case 13: return FieldKind::Time;
    case 14:
    case 37: return FieldKind::String;
    case 35: return FieldKind::DateTime;
    case 261: return subType == 1 ? FieldKind::Memo : FieldKind::Blob;
    default: return FieldKind::String;
  }
}

bool IsStringKind(FieldKind k) { return k == FieldKind::String || k == FieldKind::Memo || k == FieldKind::Unknown; }

// The member's text as the fillers take it: a string's text, any other scalar's JSON text.
std::string ScalarText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Objects and arrays have no scalar text, so a caller sees them as empty.
  if (v.is_object() || v.is_array()) return {};
  return v.dump();
}

// A JSON text holding just a number (blanks around it and a leading '+' allowed), read whole into out.
template <typename T>
bool TextoNumericoEstrito(const Json& v, T& out) {
  if (!v.is_string()) return false;
  const std::string t = Trim(v.get_ref<const std::string&>());
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars takes no leading '+', so it is stepped over here. The end check below makes the
  // whole text count: "12,50" stops at the comma and is refused.
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return b != e && r.ec == std::errc() && r.ptr == e;
}

// A JSON value read strictly as a whole number: a JSON integer, a whole float within 64 bits, true/false
// as 1/0, or a text holding just such digits. False for anything else ("abc", "12,50", 2.5).
bool InteiroEstrito(const Json& v, long long& out) {
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1 : 0;
    return true;
  }
  // is_number_integer is true for unsigned values too; those go to the next branch, where one
  // above the signed maximum is refused instead of wrapping to a negative number.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<long long>();
    return true;
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
    out = static_cast<long long>(u);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The bound lies just under 2^63, about 9.22e18, so the cast cannot overflow. 3.0 gives 3,
    // while 2.5 differs from its truncation and is refused.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return false;
    out = static_cast<long long>(d);
    return true;
  }
  return TextoNumericoEstrito(v, out);
}

// A JSON value read strictly as a finite number: a JSON number, true/false as 1/0, or a text with a
// decimal point.
bool NumeroEstrito(const Json& v, double& out) {
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1 : 0;
    return true;
  }
  if (v.is_number()) {
    out = v.get<double>();
    return std::isfinite(out);
  }
  // from_chars also reads "inf" and "nan" as doubles, hence the finite check.
  return TextoNumericoEstrito(v, out) && std::isfinite(out);
}

// A decimal written as this program's uploads write it ("1500,5": a comma, no thousands mark), which
// the server hands back as it took it.
bool DecimalBR(const Json& v, double& out) {
  if (!v.is_string()) return false;
  std::string t = Trim(v.get_ref<const std::string&>());
  // Exactly one comma and no point are accepted: "1500,5" becomes 1500.5, whereas "1.500,5" and
  // "1,500,5" are refused rather than guessed at.
  if (std::count(t.begin(), t.end(), ',') != 1 || t.find('.') != std::string::npos) return false;
  std::replace(t.begin(), t.end(), ',', '.');
  return NumeroEstrito(Json(t), out);
}

}  // namespace

std::string JsonTextoParametro(const Json& value) {
  const std::string text = JsonParaTexto(value);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The library escapes DEL (127) too; it is neither below 32 nor above 127, so it goes as it is.
    if (text.compare(i, 6, "\\u007f") == 0) {
      out += '\x7f';
      // Five characters here plus the loop's own step pass over the six of the escape.
      i += 5;
      continue;
    }
    out += text[i];
    if (text[i] != '\\' || i + 1 >= text.size()) continue;
    // The character after a backslash is consumed along with it, so the second half of an escaped
    // backslash is not taken for the start of another escape.
    const char next = text[++i];
    out += next;
    if (next == 'u') {
      for (int k = 0; k < 4 && i + 1 < text.size(); ++k)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[++i])));
    }
  }
  return out;
}

// Lists the table's columns as read from the catalogue: for table T with columns A and B and
// matching "A", the text is UPDATE OR INSERT INTO T (A, B) VALUES (:A, :B) MATCHING (A). A null
// query or blank table name does nothing; a missing connection or blank matching throws.
void MontarUpdateOrInsert(db::Query* query, const std::string& tabela, const std::string& matching) {
  if (!query || Trim(tabela).empty()) return;
  db::Connection* conn = query->GetConnection();
  if (!conn) throw std::runtime_error("A consulta não tem conexão.");
  // The catalogue is asked for the upper-case name, while the SQL keeps tabela as given.
  const auto columns = db::TableColumns(*conn, QString::fromStdString(Trim(tabela)).toUpper().toStdString());
  std::string names, params;
  for (const auto& c : columns) {
    const std::string n = Trim(c.name);
    if (!names.empty()) {
      names += ", ";
      params += ", ";
    }
    names += n;
    params += ":" + n;
  }
  const std::string match = Trim(matching);
  if (match.empty()) throw std::runtime_error("Nenhum campo MATCHING informado.");
  query->SetSQL("UPDATE OR INSERT INTO " + tabela + " (" + names + ") VALUES (" + params + ") MATCHING (" + match + ")");
  // Has to come after SetSQL, because the parameters searched here are those of the new statement.
  for (const auto& c : columns)
    if (db::Param* p = FindParamCI(*query, Trim(c.name))) p->DataType = KindOf(c.type, c.subType);
}

// Fills row linha of the query's parameter arrays from one JSON object. The result is true even
// when a number was refused, so a caller must test recusado to learn of that; false means only a
// null query or object.
bool PreencherParametrosComJson(db::Query* query, const Json* objeto, int linha, TMapaParametros* mapa,
                                std::string* recusado) {
  if (!query || !objeto) return false;
  if (recusado) recusado->clear();
  // The arrays grow to hold the row asked for and are not shrunk here: linha 4 makes room for 5
  // rows.
  if (linha >= query->ArraySize()) query->SetArraySize(linha + 1);
  auto& params = query->Params();
  // Parameters without a member in this record must be null, not hold what an earlier record left
  // in this row. With a statement from MontarUpdateOrInsert, an absent member therefore writes
  // null to its column.
  for (auto& p : params) p.Clear(linha);
  if (!objeto->is_object()) return true;
  size_t posicao = 0;
  for (auto it = objeto->begin(); it != objeto->end(); ++it, ++posicao) {
    db::Param* p = nullptr;
    if (!mapa) {
      p = FindParamCI(*query, it.key());
    } else {
      // The map remembers, per member position, the name seen there and the parameter index it led
      // to, -1 for none. Records with the same member order then skip the name search, and a
      // different name at a position redoes it. The indexes fit one statement's parameters, so a
      // map must not be carried over to another.
      auto& m = mapa->porPosicao;
      if (posicao >= m.size()) m.resize(posicao + 1, {std::string(), -1});
      if (m[posicao].first != it.key()) {
        db::Param* achado = FindParamCI(*query, it.key());
        m[posicao] = {it.key(), achado ? static_cast<int>(achado - params.data()) : -1};
      }
      if (m[posicao].second >= 0) p = &params[static_cast<size_t>(m[posicao].second)];
    }
    if (!p) continue;
    const Json& v = it.value();
    if (v.is_null()) {
      p->Clear(linha);
      continue;
    }
    try {
      const FieldKind k = p->DataType;
      // Checked before the kind, so nested JSON is passed as text whatever the column is.
      if (v.is_object() || v.is_array()) {
        p->SetValue(linha, JsonTextoParametro(v));
      } else if (IsStringKind(k)) {
        const std::string t = ScalarText(v);
        // Empty text becomes null, but text made of blanks is kept, as nothing is trimmed here.
        if (t.empty()) p->Clear(linha);
        else p->SetValue(linha, t);
      } else if (k == FieldKind::LargeInt || k == FieldKind::SmallInt || k == FieldKind::Integer ||
                 k == FieldKind::Float || k == FieldKind::Bcd) {
        // A number that cannot be read as it is ("abc", "12,50", "1e400", 2.5 for a whole
        // column) was written as 0 or 1 without a word, overwriting good data (a stock of 39 became
        // 0): the caller is told and refuses the record. An empty text is no value, as null is: null
        // here (the page writer refuses it first where the column needs a figure).
        if (v.is_string() && Trim(v.get_ref<const std::string&>()).empty()) {
          p->Clear(linha);
          continue;
        }
        long long n = 0;
        double d = 0;
        const bool inteiro = k != FieldKind::Float && k != FieldKind::Bcd;
        if (inteiro ? InteiroEstrito(v, n) : NumeroEstrito(v, d)) {
          if (inteiro) p->SetValue(linha, n);
          else p->SetValue(linha, d);
        } else {
          p->Clear(linha);
          // Keeps the first refusal only, for example "estoque = 12,50"; the parameter stays null
          // and the remaining members are still filled.
          if (recusado && recusado->empty()) *recusado = it.key() + " = " + ScalarText(v);
        }
      } else if (k == FieldKind::Date) {
        QDate d;
        // The zero date stands for no date, so it becomes null like an unreadable one.
        if (TryStrToDateBR(Trim(ScalarText(v)), d) && d > DataZero()) p->SetValue(linha, d);
        else p->Clear(linha);
      } else if (k == FieldKind::DateTime) {
        QDateTime d;
        if (TryStrToDateTimeBR(Trim(ScalarText(v)), d) && d > DataHoraZero()) p->SetValue(linha, d);
        else p->Clear(linha);
      } else if (k == FieldKind::Time) {
        // "hh:nn:ss"; a blank or unreadable time is written as null rather than failing the row.
        QTime t;
        if (TryStrToTimeBR(Trim(ScalarText(v)), t)) p->SetValue(linha, t);
        else p->Clear(linha);
      } else {
        p->SetValue(linha, ScalarText(v));
      }
    } catch (...) {
      // A value the parameter cannot take becomes null instead of failing the record.
      p->Clear(linha);
    }
  }
  return true;
}

// Lenient filling of single values: an unreadable number becomes 0 and an unreadable date
// DataZero(), with no report. Parameters that have no member keep the value they had, since
// nothing is cleared beforehand.
bool PreencherParametrosComJsonTexto(db::Query* query, const Json* objeto) {
  if (!query || !objeto) return false;
  if (!objeto->is_object()) return true;
  for (auto it = objeto->begin(); it != objeto->end(); ++it) {
    db::Param* p = FindParamCI(*query, it.key());
    if (!p) continue;
    try {
      const Json& v = it.value();
      if (v.is_null()) {
        p->Clear();
        continue;
      }
      const std::string t = ScalarText(v);
      const FieldKind k = p->DataType;
      const bool plainString = k == FieldKind::String || k == FieldKind::Unknown;
      // Blank text means null except in plain string columns, which store it as it is; an object
      // or array has empty scalar text and follows the same rule.
      if (Trim(t).empty() && !plainString) {
        p->Clear();
        continue;
      }
      switch (k) {
        case FieldKind::SmallInt:
        case FieldKind::Integer: {
          int n = 0;
          p->SetValue(TryStrToInt(t, n) ? n : 0);
          break;
        }
        case FieldKind::Boolean:
          p->SetValue(QString::fromStdString(t).compare("true", Qt::CaseInsensitive) == 0);
          break;
        case FieldKind::Float:
        case FieldKind::Bcd: {
          // StrToFloatDefBR is given a decimal comma, so a JSON 2.5 is passed on as "2,5".
          std::string c = t;
          for (auto& ch : c)
            if (ch == '.') ch = ',';
          p->SetValue(StrToFloatDefBR(c, 0.0));
          break;
        }
        case FieldKind::Date: {
          QDate d;
          p->SetValue(TryStrToDateBR(t, d) ? d : DataZero());
          break;
        }
        case FieldKind::DateTime: {
          QDateTime d;
          p->SetValue(TryStrToDateTimeBR(t, d) ? d : DataHoraZero());
          break;
        }
        case FieldKind::Blob:
        case FieldKind::Memo:
          // Switched to Memo before the value is set, so that a Blob parameter takes it as text;
          // the new kind stays on the parameter afterwards.
          p->DataType = FieldKind::Memo;
          p->SetValue(RemoverCaracteresNulos(t));
          break;
        case FieldKind::LargeInt: {
          long long n = 0;
          p->SetValue(TryStrToInt64(t, n) ? n : 0LL);
          break;
        }
        default:
          p->SetValue(t);
      }
    } catch (...) {
    }
  }
  return true;
}

// Copies members into the fields of a record already in Edit or Insert; in other states it returns
// false and touches no field. Passing recusado selects strict number reading; with null, numbers
// go through the PegarJson getters in the switch below.
bool PreencherCamposComJson(db::RecordEditor* registro, const Json* objeto, std::string* recusado) {
  if (recusado) recusado->clear();
  if (!registro || !objeto) return false;
  const auto estado = registro->GetState();
  if (estado != db::RecordEditor::State::Edit && estado != db::RecordEditor::State::Insert) return false;
  if (!objeto->is_object()) return true;
  for (auto it = objeto->begin(); it != objeto->end(); ++it) {
    try {
      if (!registro->HasField(it.key())) continue;
      if (it.value().is_null()) {
        registro->Clear(it.key());
        continue;
      }
      const std::string path = Lower(it.key());
      const FieldKind tipo = registro->Kind(it.key());
      if (recusado && (tipo == FieldKind::LargeInt || tipo == FieldKind::SmallInt || tipo == FieldKind::Integer ||
                       tipo == FieldKind::Float || tipo == FieldKind::Bcd)) {
        // An empty text is no value, as null is: none is stored, neither a 0 (the row merge refuses it
        // first where the column needs a figure).
        if (it.value().is_string() && Trim(it.value().get_ref<const std::string&>()).empty()) {
          registro->Clear(it.key());
          continue;
        }
        const bool inteiro = tipo != FieldKind::Float && tipo != FieldKind::Bcd;
        long long n = 0;
        double d = 0;
        // Whole numbers outside the int range are refused unless the field is LargeInt, because
        // the cast below would alter them: 3000000000 fits only a LargeInt. For Float and Bcd,
        // "1500,5" is accepted as well, unlike in PreencherParametrosComJson.
        if (inteiro ? InteiroEstrito(it.value(), n) && (tipo == FieldKind::LargeInt || (n >= std::numeric_limits<int>::min() &&
                                                                                       n <= std::numeric_limits<int>::max()))
                    : NumeroEstrito(it.value(), d) || DecimalBR(it.value(), d)) {
          if (tipo == FieldKind::LargeInt) registro->Set(it.key(), n);
          else if (inteiro) registro->Set(it.key(), static_cast<int>(n));
          else registro->Set(it.key(), d);
        } else if (recusado->empty()) {
          *recusado = it.key() + " = " + ScalarText(it.value());
        }
        // Ends the strict path: a refused field keeps its present value, and the numeric cases of
        // the switch run only without recusado.
        continue;
      }
      switch (tipo) {
        case FieldKind::LargeInt:
          registro->Set(it.key(), static_cast<long long>(PegarJsonInt64(objeto, path)));
          break;
        case FieldKind::SmallInt:
        case FieldKind::Integer:
          registro->Set(it.key(), PegarJsonInteiro(objeto, path));
          break;
        case FieldKind::Float:
        case FieldKind::Bcd:
          registro->Set(it.key(), PegarJsonFloat(objeto, path));
          break;
        case FieldKind::Date: {
          QDate d;
          registro->Set(it.key(), TryStrToDateBR(PegarJsonTexto(objeto, path), d) ? d : DataZero());
          break;
        }
        case FieldKind::DateTime: {
          QDateTime d;
          registro->Set(it.key(), TryStrToDateTimeBR(PegarJsonTexto(objeto, path), d) ? d : DataHoraZero());
          break;
        }
        case FieldKind::Blob:
        case FieldKind::Memo:
          registro->Set(it.key(), RemoverCaracteresNulos(PegarJsonTexto(objeto, path)));
          break;
        default:
          registro->Set(it.key(), PegarJsonTexto(objeto, path));
      }
    } catch (...) {
    }
  }
  return true;
}

// Converts the current row without moving the cursor. Nulls come out as 0 for numbers and as empty
// text for other kinds, so the result cannot tell a null from a real 0 or an empty text. If a
// field throws, the object holds the fields before it. An absent or closed query gives Json()
// rather than an empty object.
Json ConverterRegistroEmJson(db::Query* query) {
  if (!query || !query->Active()) return Json();
  Json obj = Json::object();
  try {
    for (int i = 0; i < query->FieldCount(); ++i) {
      db::Field& f = query->Fields(i);
      // With lower-cased names, two columns that differ only in case, or are repeated in the
      // select, share one member and the later value stays.
      const std::string name = Lower(f.Name());
      switch (f.Kind()) {
        case FieldKind::Integer:
          obj[name] = f.IsNull() ? 0 : f.AsLargeInt();
          break;
        case FieldKind::SmallInt:
        case FieldKind::LargeInt:
        case FieldKind::Float:
        case FieldKind::Bcd:
          obj[name] = f.IsNull() ? Json(0) : JsonNumero(f.AsFloat());
          break;
        case FieldKind::Date:
          obj[name] = f.IsNull() ? std::string() : DateToStrBR(f.AsDate());
          break;
        case FieldKind::DateTime:
          obj[name] = f.IsNull() ? std::string() : DateTimeToStrBR(f.AsDateTime());
          break;
        case FieldKind::Time:
          obj[name] = f.IsNull() ? std::string() : TimeToStrBR(f.AsTime());
          break;
        case FieldKind::Boolean:
          // PreencherParametrosComJsonTexto can read this "True" back, as it compares without
          // regard to case.
          obj[name] = f.IsNull() ? std::string() : std::string(f.AsBoolean() ? "True" : "False");
          break;
        default:
          obj[name] = f.IsNull() ? std::string() : f.AsString();
      }
    }
  } catch (...) {
  }
  return obj;
}

// Walks the whole result from the first row, so the caller's cursor position is lost. An error on
// the way returns the rows gathered so far, and an absent or closed query gives an empty array.
Json ConverterQueryEmJsonArray(db::Query* query) {
  Json arr = Json::array();
  if (!query || !query->Active()) return arr;
  try {
    for (query->First(); !query->Eof(); query->Next()) arr.push_back(ConverterRegistroEmJson(query));
  } catch (...) {
  }
  return arr;
}

}  // namespace kv::core
