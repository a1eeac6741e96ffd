/*
 * Builds a JSON tree from a note by comparing it, field by field, with a freshly constructed one
 * and naming only what differs. The Esc overloads walk a class, calling E or D per field; E writes
 * simple values itself and calls Esc again for nested groups and lists. Most class routines come
 * from the included file, so the templates they use are declared before it and defined after.
 */
#include "escritor_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <type_traits>

namespace kv::fiscal {

namespace {

using Json = nlohmann::ordered_json;

// A time of exactly midnight is left out: 2025-03-10 00:00:00 gives "2025-03-10", while 10:00:00
// that day gives "2025-03-10T10:00:00".
std::string Data(TDateTime v) {
  const TDateTimeParts p = DecodeDateTime(v);
  char buf[32];
  if (p.hour == 0 && p.min == 0 && p.sec == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.min, p.sec);
  return buf;
}

// A number as JSON: whole values as integers, the rest in their shortest decimal form.
Json Numero(double v) {
  // Below 1e15 a whole double converts to int64_t exactly, so 2.0 is written as 2 and 2.5 stays
  // 2.5. The bound also keeps infinities out of the cast.
  if (std::floor(v) == v && std::fabs(v) < 1e15) return static_cast<int64_t>(v);
  return v;
}

template <class T>
void EscLista(Json& j, const TKrvObjectList<T>& lista);
template <class T>
void Esc(Json& j, const TKrvObjectList<T>& lista, const TKrvObjectList<T>&) {
  EscLista(j, lista);
}
void Esc(Json& j, const TSignature& x, const TSignature& d);
void Esc(Json& j, const TProcNFe& x, const TProcNFe& d);

template <class T>
void E(Json& j, const char* chave, const T& v, const T& padrao);
// Dates need their own routine because TDateTime is a plain double to the templates: E would write
// it as a number.
void D(Json& j, const char* chave, TDateTime v, TDateTime padrao) {
  if (v != padrao) j[chave] = Data(v);
}

// The generated file has one routine per class of the fiscal model; the one of TLocal, a class used
// only as the base of the pickup and delivery places, is never called.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "escritor_json.inc"
#pragma GCC diagnostic pop

template <class T>
void E(Json& j, const char* chave, const T& v, const T& padrao) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (v != padrao) j[chave] = v;
  } else if constexpr (std::is_same_v<T, double>) {
    if (v != padrao) j[chave] = Numero(v);
  } else if constexpr (std::is_same_v<T, Currency>) {
    if (static_cast<double>(v) != static_cast<double>(padrao)) j[chave] = Numero(static_cast<double>(v));
  } else if constexpr (std::is_enum_v<T>) {
    if (v != padrao) {
      // An enumerator without a name is written as its ordinal, which the reader also accepts.
      const char* nome = NomeEnumerador(v);
      if (nome)
        j[chave] = nome;
      else
        j[chave] = static_cast<int>(v);
    }
  } else if constexpr (std::is_integral_v<T>) {
    if (v != padrao) j[chave] = v;
  } else {
    // The group is compared with the matching group of the fresh note, and left out when nothing
    // in it differs.
    Json sub = Json::object();
    Esc(sub, v, padrao);
    // A list with nothing beside its items is written as a plain array.
    if (sub.size() == 1 && sub.contains("itens")) sub = sub["itens"];
    if (!sub.empty()) j[chave] = sub;
  }
}

template <class T>
void EscLista(Json& j, const TKrvObjectList<T>& lista) {
  if (lista.Count() == 0) return;
  Json arr = Json::array();
  // List items are compared with a fresh item of their type, since the default list has no
  // counterpart for them. An item equal to it is still added, as {}, so count and order survive.
  static const T novo{};
  for (int i = 0; i < lista.Count(); ++i) {
    Json item = Json::object();
    Esc(item, lista[i], novo);
    arr.push_back(item);
  }
  j["itens"] = arr;
}

void Esc(Json& j, const TSignature& x, const TSignature& d) {
  E(j, "DigestValue", x.DigestValue, d.DigestValue);
  E(j, "SignatureValue", x.SignatureValue, d.SignatureValue);
  E(j, "X509Certificate", x.X509Certificate, d.X509Certificate);
}

// The order of these calls is the order of the keys in the output, as the JSON type keeps
// insertion order.
void Esc(Json& j, const TProcNFe& x, const TProcNFe& d) {
  E(j, "tpAmb", x.tpAmb, d.tpAmb);
  E(j, "verAplic", x.verAplic, d.verAplic);
  E(j, "chNFe", x.chNFe, d.chNFe);
  D(j, "dhRecbto", x.dhRecbto, d.dhRecbto);
  E(j, "nProt", x.nProt, d.nProt);
  E(j, "digVal", x.digVal, d.digVal);
  E(j, "cStat", x.cStat, d.cStat);
  E(j, "xMotivo", x.xMotivo, d.xMotivo);
  E(j, "cMsg", x.cMsg, d.cMsg);
  E(j, "xMsg", x.xMsg, d.xMsg);
}

}  // namespace

std::string EscreverNFeEmJson(const TNFe& nfe) {
  // Built once, on the first call, and shared by later ones.
  static const TNFe nova;
  Json j = Json::object();
  Esc(j, nfe, nova);
  return j.dump(2);
}

}  // namespace kv::fiscal
