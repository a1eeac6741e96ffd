// Fuzz target for the parsers of outside XML: the document layer (load, walk, typed reads,
// serialise), the NF-e reader and the tag extractor. Built for libFuzzer with clang (-DKV_FUZZ=ON); the regular test
// replays mutations of a small note through it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "fiscal/xml/KrvXmlDocument.h"
#include "fiscal/xml/KrvXmlReader.h"
#include "fiscal/xml/pcnLeitor.h"

namespace {

void Caminhar(const kv::fiscal::TKrvXmlNode& n, int prof) {
  if (prof > 200) return;
  for (auto& c : n.Childrens().ToArray()) {
    (void)c.LocalName();
    for (auto tipo : {kv::fiscal::tcStr, kv::fiscal::tcInt, kv::fiscal::tcDe2})
      (void)kv::fiscal::LerConteudoNo(c, tipo);
    Caminhar(c, prof + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  try {
    kv::fiscal::TKrvXmlDocument doc;
    doc.LoadFromXml(texto);
    Caminhar(doc.Root(), 0);
    (void)doc.Xml();
  } catch (const std::exception&) {
  }
  try {
    kv::fiscal::TNFe nfe;
    kv::fiscal::TNFeXmlReader leitor(&nfe);
    leitor.Arquivo = texto;
    leitor.LerXml();
  } catch (const std::exception&) {
  }
  kv::fiscal::TLeitor l;
  l.Arquivo = texto;
  for (int i = 1; i <= 3; ++i) {
    if (l.rExtrai(1, "protNFe", "", i).empty()) break;
    try {
      (void)l.rCampo(kv::fiscal::tcStr, "chNFe");
      (void)l.rCampo(kv::fiscal::tcDatHor, "dhRecbto");
      (void)l.rCampo(kv::fiscal::tcDe2, "vNF");
    } catch (const std::exception&) {
    }
    (void)l.rAtributo("Id", "infProt");
  }
  return 0;
}
