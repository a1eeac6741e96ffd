// Small readers of a parsed libxml2 tree shared by the authority's checks: the first child element
// of a name, the first descendant of a name and an element's text (empty for a missing element).
#pragma once

#include <libxml/tree.h>

#include <string>

namespace kv::fakesefaz {

inline const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
inline std::string S(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

inline xmlNodePtr Filho(xmlNodePtr n, const char* nome) {
  for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && S(c->name) == nome) return c;
  return nullptr;
}

inline xmlNodePtr Busca(xmlNodePtr n, const char* nome) {
  for (xmlNodePtr c = n; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (S(c->name) == nome) return c;
    if (xmlNodePtr r = Busca(c->children, nome)) return r;
  }
  return nullptr;
}

inline std::string Texto(xmlNodePtr n) {
  if (!n) return "";
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = S(c);
  xmlFree(c);
  return s;
}

}  // namespace kv::fakesefaz
