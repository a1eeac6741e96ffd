// The two code-conversion schemes every fiscal enumeration follows.
//  Array lookup: one code per ordinal; value-to-code is the entry at the ordinal; code-to-value
//   walks from ordinal 0 and takes the first entry equal to the text (exact comparison), raising
//   EKrvException "Valor string inválido para <type>: <text>" or answering false when none is.
//  Pair table: (code, value) pairs in table order; value-to-code takes the code of the LAST pair
//   holding the value (empty when none does); code-to-value compares ignoring letter case, the last
//   matching pair wins, and with no match answers the first pair's value with ok false.
// Invariants: the tables are constants; the routines are pure and never read the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

template <class E>
struct TParCodigo {
  const char* codigo;
  E valor;
};

template <class E, size_t N>
std::string EnumeradoToStr(E v, const TParCodigo<E> (&t)[N]) {
  const char* r = "";
  for (const auto& p : t)
    if (p.valor == v) r = p.codigo;
  return r;
}

template <class E, size_t N>
E StrToEnumerado(bool& ok, std::string_view s, const TParCodigo<E> (&t)[N]) {
  ok = false;
  E r = t[0].valor;
  for (const auto& p : t) {
    if (SameText(s, p.codigo)) {
      r = p.valor;
      ok = true;
    }
  }
  return r;
}

template <class E, size_t N>
std::string ArrayToStr(E v, const char* const (&a)[N]) {
  size_t i = static_cast<size_t>(v);
  return i < N ? a[i] : "";
}

// The code at the value's ordinal, with no search (the event codes use it).
template <class E, size_t N>
std::string EnumeradoToStrDireto(E v, const char* const (&a)[N]) {
  return ArrayToStr(v, a);
}

template <class E, size_t N>
bool ArrayTryStrTo(std::string_view s, E& v, const char* const (&a)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (s == a[i]) {
      v = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

template <class E, size_t N>
E ArrayStrTo(std::string_view s, const char* const (&a)[N], const char* typeName) {
  E v{};
  if (!ArrayTryStrTo(s, v, a))
    throw EKrvException(std::string("Valor string inválido para ") + typeName + ": " + std::string(s));
  return v;
}

}  // namespace kv::fiscal
