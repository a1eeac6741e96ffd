// The writer as the writer tests call it: one generation in the fixed zone of the tests, with the
// options a test asks for, giving the document text and the alert lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fiscal/writer/pcnNFeW.h"
#include "nfe_fixtures.h"

namespace kv::fiscal::teste {

struct Resultado {
  std::string xml;
  std::vector<std::string> alertas;
};

inline Resultado Escrever(TNFe& n, const std::function<void(TNFeXmlWriterOptions&)>& opcoes = nullptr) {
  TNFeXmlWriter w(n);
  w.TimeZoneConf = FusoFixo();
  if (opcoes) opcoes(w.Opcoes());
  w.GerarXml();
  return {w.Document().Xml(), w.ListaDeAlertas};
}

inline std::string Juntar(const std::vector<std::string>& v) {
  std::string s;
  for (auto& l : v) s += l + "\n";
  return s;
}

}  // namespace kv::fiscal::teste
