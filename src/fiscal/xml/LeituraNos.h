// Small lookups shared by the steps of the NF-e reader: the first child with a name (exact, or in
// any namespace), all children with a name, and the pair-table converters read without their flag.
// Invariants: a null parent has no children, so every lookup under an absent group is absent too.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/xml/KrvXmlDocument.h"

namespace kv::fiscal::leitura {

inline TKrvXmlNode Filho(const TKrvXmlNode& pai, const char* tag) {
  return pai ? pai.Childrens().Find(tag) : TKrvXmlNode();
}
inline TKrvXmlNode FilhoNs(const TKrvXmlNode& pai, const char* tag) {
  return pai ? pai.Childrens().FindAnyNs(tag) : TKrvXmlNode();
}
inline TKrvXmlNodeArray Todos(const TKrvXmlNode& pai, const char* tag) {
  return pai ? pai.Childrens().FindAll(tag) : TKrvXmlNodeArray();
}
inline TKrvXmlNodeArray TodosNs(const TKrvXmlNode& pai, const char* tag) {
  return pai ? pai.Childrens().FindAllAnyNs(tag) : TKrvXmlNodeArray();
}

// A pair-table converter: an unknown code gives the table's first value, as an absent one does.
template <class E>
E Conv(E (*f)(bool&, std::string_view), const std::string& s) {
  bool ok = false;
  return f(ok, s);
}

}  // namespace kv::fiscal::leitura
