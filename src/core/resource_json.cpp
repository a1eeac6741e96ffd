#include "core/resource_json.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kv::core {

namespace {

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool ParseWhole(const std::string& text, std::int64_t& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

bool ParseDotDecimal(const std::string& text, double& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

bool AsInt64(const Json& v, std::int64_t& out) {
  switch (v.type()) {
    case Json::value_t::string:
      return ParseWhole(v.get_ref<const std::string&>(), out);
    case Json::value_t::number_integer:
      out = v.get<std::int64_t>();
      return true;
    case Json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
      out = static_cast<std::int64_t>(u);
      return true;
    }
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return false;
      out = static_cast<std::int64_t>(d);
      return true;
    }
    case Json::value_t::boolean:
      out = v.get<bool>() ? 1 : 0;
      return true;
    case Json::value_t::null:
      out = 0;
      return true;
    default:
      return false;
  }
}

bool AsDouble(const Json& v, double& out) {
  switch (v.type()) {
    case Json::value_t::string:
      return ParseDotDecimal(v.get_ref<const std::string&>(), out);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out = v.get<double>();
      return true;
    case Json::value_t::boolean:
      out = v.get<bool>() ? 1 : 0;
      return true;
    case Json::value_t::null:
      out = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

const Json* BuscarJson(const Json* root, const std::string& path) {
  if (!root) return nullptr;
  const Json* cur = root;
  std::size_t i = 0;
  const std::size_t n = path.size();
  while (i < n) {
    if (path[i] == '[') {
      const std::size_t close = path.find(']', i);
      if (close == std::string::npos || !cur->is_array()) return nullptr;
      std::int64_t idx = -1;
      if (!ParseWhole(path.substr(i + 1, close - i - 1), idx) || idx < 0 ||
          static_cast<std::size_t>(idx) >= cur->size())
        return nullptr;
      cur = &(*cur)[static_cast<std::size_t>(idx)];
      i = close + 1;
      if (i < n && path[i] == '.') ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && path[end] != '.' && path[end] != '[') ++end;
    const std::string name = path.substr(i, end - i);
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(name);
    if (it == cur->end()) return nullptr;
    cur = &*it;
    i = end;
    if (i < n && path[i] == '.') ++i;
  }
  return cur;
}

namespace {
// The received digits of a number node that came from ParseJson (below).
bool NumeroRecebido(const Json& v, std::string& out);
}  // namespace

bool JsonValorComoTexto(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::string:
      out = value.get<std::string>();
      return true;
    case Json::value_t::null:
      out.clear();
      return true;
    case Json::value_t::boolean:
      out = value.get<bool>() ? "true" : "false";
      return true;
    case Json::value_t::number_float:
      // As received when this node came from ParseJson with other digits than the library writes.
      if (NumeroRecebido(value, out)) return true;
      out = value.dump();
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      out = value.dump();
      return true;
    default:
      return false;
  }
}

std::string PegarJsonTexto(const Json* root, const std::string& path) {
  try {
    const Json* v = BuscarJson(root, path);
    std::string out;
    if (v && JsonValorComoTexto(*v, out)) return out;
  } catch (...) {
  }
  return {};
}

bool TentarPegarJsonTexto(const Json* root, const std::string& path, std::string& out) {
  out.clear();
  try {
    const Json* v = BuscarJson(root, path);
    if (!v) return false;
    std::string t;
    if (!JsonValorComoTexto(*v, t)) return false;
    out = std::move(t);
    return true;
  } catch (...) {
    return false;
  }
}

std::int64_t PegarJsonInt64(const Json* root, const std::string& path) {
  try {
    const Json* v = BuscarJson(root, path);
    std::int64_t out = 0;
    if (v && AsInt64(*v, out)) return out;
  } catch (...) {
  }
  return 0;
}

std::int32_t PegarJsonInteiro(const Json* root, const std::string& path) {
  const Json* v = nullptr;
  try {
    v = BuscarJson(root, path);
  } catch (...) {
    return 0;
  }
  std::int64_t out = 0;
  if (!v || !AsInt64(*v, out)) return 0;
  if (out < std::numeric_limits<std::int32_t>::min() || out > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(out);
}

double PegarJsonFloat(const Json* root, const std::string& path) {
  try {
    const Json* v = BuscarJson(root, path);
    double out = 0;
    if (v && AsDouble(*v, out)) return out;
  } catch (...) {
  }
  return 0;
}

bool TentarPegarJsonArray(const Json* root, const std::string& path, const Json*& out) {
  const Json* v = nullptr;
  try {
    v = BuscarJson(root, path);
  } catch (...) {
    return false;
  }
  if (!v || !v->is_array()) return false;
  out = v;
  return true;
}

namespace {

// The received text of the parsed non-integer numbers whose text differs from the library's own
// writing (12.50, 1e2, -0.10, integers too big for 64 bits), so that reading one as text gives its
// digits as received. The value itself stays a number: what is written back is unchanged.
// Kept by the node's address with the value it had: a node found at that address with another value
// (the document freed, the address reused) is written as the library writes it. Bounded: the oldest
// go first.
struct TNumeroRecebido {
  std::uint64_t bits;
  std::string texto;
};
std::mutex g_numerosMutex;
std::unordered_map<const Json*, TNumeroRecebido> g_numeros;
std::deque<const Json*> g_ordemNumeros;
constexpr std::size_t kMaxNumerosRecebidos = 65536;

// The library's DOM builder, noting each non-integer number's received text in document order.
class TSaxNumerosRecebidos {
 public:
  TSaxNumerosRecebidos(Json& raiz) : FDom(raiz, false) {}
  std::vector<std::pair<double, std::string>> numeros;

  bool null() { return FDom.null(); }
  bool boolean(bool v) { return FDom.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return FDom.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return FDom.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    numeros.emplace_back(v, s);
    return FDom.number_float(v, s);
  }
  bool string(Json::string_t& v) { return FDom.string(v); }
  bool binary(Json::binary_t& v) { return FDom.binary(v); }
  bool start_object(std::size_t n) { return FDom.start_object(n); }
  bool key(Json::string_t& v) { return FDom.key(v); }
  bool end_object() { return FDom.end_object(); }
  bool start_array(std::size_t n) { return FDom.start_array(n); }
  bool end_array() { return FDom.end_array(); }
  bool parse_error(std::size_t p, const std::string& t, const nlohmann::detail::exception& e) {
    return FDom.parse_error(p, t, e);
  }
  bool is_errored() const { return FDom.is_errored(); }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> FDom;
};

// The float nodes of `v` in document order (an ordered object keeps its members' order).
void NosFloat(const Json& v, std::vector<const Json*>& out) {
  if (v.is_number_float()) {
    out.push_back(&v);
  } else if (v.is_structured()) {
    for (const Json& filho : v) NosFloat(filho, out);
  }
}

void GuardarNumerosRecebidos(const Json& doc, const std::vector<std::pair<double, std::string>>& numeros) {
  std::vector<std::pair<const Json*, TNumeroRecebido>> novos;
  bool algum = false;
  for (const auto& [valor, texto] : numeros)
    if (Json(valor).dump() != texto) algum = true;
  if (!algum) return;
  std::vector<const Json*> nos;
  NosFloat(doc, nos);
  // A repeated key keeps one value of several: the order no longer matches, nothing is kept.
  if (nos.size() != numeros.size()) return;
  for (std::size_t i = 0; i < nos.size(); ++i) {
    const double valor = nos[i]->get<double>();
    if (std::bit_cast<std::uint64_t>(valor) != std::bit_cast<std::uint64_t>(numeros[i].first)) return;
    if (Json(valor).dump() != numeros[i].second)
      novos.push_back({nos[i], {std::bit_cast<std::uint64_t>(valor), numeros[i].second}});
  }
  std::lock_guard lock(g_numerosMutex);
  for (auto& [no, numero] : novos) {
    g_numeros[no] = std::move(numero);
    g_ordemNumeros.push_back(no);
  }
  while (g_ordemNumeros.size() > kMaxNumerosRecebidos) {
    g_numeros.erase(g_ordemNumeros.front());
    g_ordemNumeros.pop_front();
  }
}

bool NumeroRecebido(const Json& v, std::string& out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v.get<double>());
  std::lock_guard lock(g_numerosMutex);
  auto it = g_numeros.find(&v);
  if (it == g_numeros.end() || it->second.bits != bits) return false;
  out = it->second.texto;
  return true;
}

}  // namespace

Json ParseJson(const std::string& text, bool* ok) {
  Json v;
  TSaxNumerosRecebidos sax(v);
  const bool good = Json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true) && !sax.is_errored();
  if (ok) *ok = good;
  if (!good) return Json();
  // The children of an object or array keep their addresses when the document is moved out.
  if (!sax.numeros.empty() && v.is_structured()) GuardarNumerosRecebidos(v, sax.numeros);
  return v;  // moved out: a conditional expression here would copy the whole document
}

bool ValidarJson(const std::string& text) {
  bool ok = false;
  ParseJson(text, &ok);
  return ok;
}

Json JsonNumero(double value) {
  if (!std::isfinite(value)) return Json(nullptr);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  double d = value;
  std::from_chars(buf, r.ptr, d);
  if (d == 0) return Json(0);
  if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) return Json(static_cast<std::int64_t>(d));
  return Json(d);
}

namespace {

void AppendMember(Json& obj, const std::string& name, Json value) {
  if (obj.is_null()) obj = Json::object();
  if (!obj.is_object()) return;
  auto& members = obj.get_ref<Json::object_t&>();
  using Base = std::vector<std::pair<const std::string, Json>>;
  static_cast<Base&>(members).emplace_back(name, std::move(value));
}

}  // namespace

Json& AdicionarParJsonInteiro(Json& obj, const std::string& name, std::int32_t value) {
  AppendMember(obj, name, Json(value));
  return obj;
}

Json& AdicionarParJsonFloat(Json& obj, const std::string& name, double value) {
  AppendMember(obj, name, JsonNumero(value));
  return obj;
}

Json& AdicionarParJsonTexto(Json& obj, const std::string& name, const std::string& value) {
  AppendMember(obj, name, Json(value));
  return obj;
}

namespace {

Json* Replace(Json* obj, const std::string& name, Json value) {
  if (!obj || name.empty() || !obj->is_object()) return obj;
  try {
    obj->erase(name);
  } catch (...) {
  }
  try {
    AppendMember(*obj, name, std::move(value));
  } catch (...) {
  }
  return obj;
}

}  // namespace

Json* SubstituirParJsonInteiro(Json* obj, const std::string& name, std::int32_t value) {
  return Replace(obj, name, Json(value));
}

Json* SubstituirParJsonTexto(Json* obj, const std::string& name, const std::string& value) {
  return Replace(obj, name, Json(value));
}

bool RemoverParJson(Json* obj, const std::string& name) {
  if (!obj || name.empty()) return false;
  try {
    if (obj->is_object()) obj->erase(name);
  } catch (...) {
  }
  return true;
}

std::string JsonParaTexto(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string JsonParaTextoEscapado(const Json& value) {
  // The library writes \b \f \n \r \t in their short form and escapes DEL too; every character below
  // 32 goes as a four-digit \u escape, DEL as it is. Escapes occur only inside strings, so a scan of
  // the backslashes is enough.
  const std::string texto = JsonParaTexto(value);
  std::string out;
  out.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '\\' || i + 1 >= texto.size()) {
      out += texto[i];
      continue;
    }
    const char c = texto[i + 1];
    const char* curto = c == 'b' ? "\\u0008" : c == 'f' ? "\\u000c" : c == 'n' ? "\\u000a" : c == 'r' ? "\\u000d"
                      : c == 't' ? "\\u0009" : nullptr;
    if (curto) {
      out += curto;
      ++i;
    } else if (texto.compare(i, 6, "\\u007f") == 0) {
      out += '\x7f';
      i += 5;
    } else {
      out += texto[i];
      out += c;  // \\, \" or a \u escape: copied whole, so its own characters are not read as escapes
      ++i;
    }
  }
  return out;
}

}  // namespace kv::core
