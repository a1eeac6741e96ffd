/*
 * Fills a note from JSON by having each class routine name its fields through C, which looks the
 * key up in the current JSON node and hands the value to Atribuir. Nested groups and list items go
 * through LerGrupo, which makes their node current, reads it and then restores the previous one.
 * The current node, the path for messages and the stack of known-key sets are thread-local, set up
 * by LerNFeDeJson, so the helpers work only during a call to it.
 */
#include "leitor_json.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <type_traits>

namespace kv::fiscal {

namespace {

using Json = nlohmann::ordered_json;

struct Contexto {
  // Borrowed from the caller of LerNFeDeJson, so it is valid only during that call.
  std::vector<std::string>* problemas = nullptr;
  std::vector<std::string> caminho;
};
thread_local Contexto ctx;

// Joins the open groups and the key with dots: groups "Ide" and key "cUF" give "Ide.cUF", and list
// items appear as "[0]".
std::string Caminho(const std::string& chave) {
  std::string s;
  for (auto& c : ctx.caminho) s += c + ".";
  return s + chave;
}

void Problema(const std::string& chave, const std::string& msg) { ctx.problemas->push_back(Caminho(chave) + ": " + msg); }

const std::pair<const char*, int>* Enumeradores(size_t& n);

bool Data(const std::string& s, double& out) {
  int a = 0, m = 0, d = 0, h = 0, mi = 0, se = 0;
  // sscanf counts the numbers it read: 3 for a date alone, 6 with a full time. "2025-03-10T10:00"
  // gives 5 and is refused. Text after the last number is not looked at, so an offset has no
  // effect here.
  const int lidos = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &a, &m, &d, &h, &mi, &se);
  if (lidos != 3 && lidos != 6) return false;
  try {
    out = EncodeDateTime(a, m, d, h, mi, se);
  } catch (...) {
    return false;
  }
  return true;
}

template <class T>
void Atribuir(const std::string& chave, const Json& v, T& campo);

template <class T>
void LerLista(const Json& j, TKrvObjectList<T>& lista);

// The set of keys each group understands, gathered while reading it, to report the others.
thread_local std::vector<std::set<std::string>*> conhecidas;

template <class T>
void C(const char* chave, T& campo);

}  // namespace

namespace {
template <class T>
void Ler(const Json& j, TKrvObjectList<T>& x) {
  LerLista(j, x);
}
void Ler(const Json&, TSignature& x);
void Ler(const Json&, TProcNFe& x);

// The generated file has one routine per class of the fiscal model; the one of TLocal, a class used
// only as the base of the pickup and delivery places, is never called.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "leitor_json.inc"
#pragma GCC diagnostic pop

// The JSON argument goes unused because C reads from `atual`, which the caller has already pointed
// at this group.
void Ler(const Json&, TSignature& x) {
  C("DigestValue", x.DigestValue);
  C("SignatureValue", x.SignatureValue);
  C("X509Certificate", x.X509Certificate);
}

void Ler(const Json&, TProcNFe& x) {
  C("tpAmb", x.tpAmb);
  C("verAplic", x.verAplic);
  C("chNFe", x.chNFe);
  C("dhRecbto", x.dhRecbto);
  C("nProt", x.nProt);
  C("digVal", x.digVal);
  C("cStat", x.cStat);
  C("xMotivo", x.xMotivo);
  C("cMsg", x.cMsg);
  C("xMsg", x.xMsg);
}

const std::pair<const char*, int>* Enumeradores(size_t& n) {
  n = sizeof(kEnumeradores) / sizeof(kEnumeradores[0]);
  return kEnumeradores;
}

// The node whose fields C looks up; it points into the tree owned by LerNFeDeJson.
thread_local const Json* atual = nullptr;

template <class G>
void LerGrupo(const std::string& chave, const Json& v, G& g) {
  if (!v.is_object() && !v.is_array()) {
    Problema(chave, "grupo esperado");
    return;
  }
  // This set lives on the stack while `conhecidas` holds its address, so the pushes here and the
  // pops below must stay paired. Unknown keys are looked for before the path is popped, so the
  // messages carry the group's name.
  std::set<std::string> chaves;
  const Json* anterior = atual;
  atual = &v;
  conhecidas.push_back(&chaves);
  ctx.caminho.push_back(chave);
  Ler(v, g);
  if (v.is_object())
    for (auto it = v.begin(); it != v.end(); ++it)
      if (!chaves.count(it.key())) Problema(it.key(), "campo desconhecido");
  ctx.caminho.pop_back();
  conhecidas.pop_back();
  atual = anterior;
}

template <class T>
void C(const char* chave, T& campo) {
  // Registered before the lookup, so the set holds what the model understands whether or not the
  // JSON names it. A missing key returns early and the field keeps its starting value.
  conhecidas.back()->insert(chave);
  // A list with extra fields of its own may come as a plain array, which has no named keys to look
  // up.
  if (!atual->is_object()) return;
  auto it = atual->find(chave);
  if (it == atual->end()) return;
  Atribuir(chave, *it, campo);
}

template <class T>
void Atribuir(const std::string& chave, const Json& v, T& campo) {
  if constexpr (std::is_same_v<T, std::string>) {
    // Other kinds of value are taken as their JSON text: the number 123 becomes "123".
    if (v.is_string())
      campo = v.get<std::string>();
    else
      campo = v.dump();
  } else if constexpr (std::is_same_v<T, double>) {
    // Dates are doubles in the model, so this branch takes both numbers and date texts.
    if (v.is_number())
      campo = v.get<double>();
    else if (!(v.is_string() && Data(v.get<std::string>(), campo)))
      Problema(chave, "número ou data esperado");
  } else if constexpr (std::is_same_v<T, Currency>) {
    if (v.is_number())
      campo = v.get<double>();
    else
      Problema(chave, "número esperado");
  } else if constexpr (std::is_same_v<T, bool>) {
    // Tested before the integral branch because bool is an integral type too, and would otherwise
    // ask for a number.
    if (v.is_boolean())
      campo = v.get<bool>();
    else
      Problema(chave, "true ou false esperado");
  } else if constexpr (std::is_integral_v<T>) {
    if (v.is_number_integer())
      campo = v.get<T>();
    else
      Problema(chave, "número inteiro esperado");
  } else if constexpr (std::is_enum_v<T>) {
    if (v.is_number_integer()) {
      campo = static_cast<T>(v.get<int>());
    } else if (v.is_string()) {
      size_t n = 0;
      const auto* tab = Enumeradores(n);
      bool achou = false;
      // One table serves all enumerations and the first matching name wins; the ordinal found is
      // cast to the field's type.
      for (size_t i = 0; i < n && !achou; ++i)
        if (v.get<std::string>() == tab[i].first) {
          campo = static_cast<T>(tab[i].second);
          achou = true;
        }
      if (!achou) Problema(chave, "enumerador desconhecido " + v.get<std::string>());
    } else {
      Problema(chave, "enumerador esperado");
    }
  } else {
    LerGrupo(chave, v, campo);
  }
}

template <class T>
void LerLista(const Json& j, TKrvObjectList<T>& lista) {
  const Json* arr = &j;
  if (j.is_object()) {
    // Marks the key as known in the enclosing group, which would otherwise report it as unknown.
    conhecidas.back()->insert("itens");
    auto it = j.find("itens");
    if (it == j.end()) return;
    arr = &*it;
  }
  if (!arr->is_array()) return;
  // New appends the item before it is read, so an element that is not a group adds an item with
  // starting values as well as a problem.
  for (size_t i = 0; i < arr->size(); ++i) LerGrupo("[" + std::to_string(i) + "]", (*arr)[i], lista.New());
}

}  // namespace

void LerNFeDeJson(const std::string& texto, TNFe& nfe, std::vector<std::string>& problemas) {
  // Parsing comes first, so text that is not JSON raises before the note or the shared state is
  // touched.
  const Json j = Json::parse(texto);
  ctx = Contexto{&problemas, {}};
  std::set<std::string> raiz;
  conhecidas.push_back(&raiz);
  atual = &j;
  ctx.caminho.clear();
  std::set<std::string> chaves;
  // The root's own set replaces the one just pushed and plays the part that LerGrupo gives to the
  // set of a nested group.
  conhecidas.back() = &chaves;
  Ler(j, nfe);
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!chaves.count(it.key())) problemas.push_back(it.key() + ": campo desconhecido");
  // Both hold addresses of locals of this function, so they are emptied before it returns.
  conhecidas.clear();
  atual = nullptr;
}

}  // namespace kv::fiscal
