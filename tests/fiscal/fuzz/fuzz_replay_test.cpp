// Replays byte-level mutations of a small signed note through the XML fuzz target: no input may
// crash the parsers or the NF-e reader (the sanitizer build turns memory faults into failures).
#include <gtest/gtest.h>

#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzXml, MutatedNotesNeverCrashTheParsers) {
  const std::string semente =
      "<?xml version=\"1.0\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe1\" "
      "versao=\"4.00\"><ide><cNF>00000000</cNF><dhEmi>2024-05-10T14:30:00-03:00</dhEmi></ide><dest><xNome>A &amp;amp; "
      "B</xNome></dest><det nItem=\"1\"><prod><vProd>10.50</vProd><xProd>A &amp; B</xProd></prod><imposto><IBSCBS>"
      "<CST>000</CST><gAjusteCompet><competApur>2025-07</competApur></gAjusteCompet></IBSCBS></imposto></det>"
      "<total><ICMSTot><vNF>10,50</vNF></ICMSTot></total><pag><detPag><tPag>17</tPag></detPag></pag></infNFe><Signature><SignedInfo><Reference URI=\"#NFe1\">"
      "<DigestValue>x</DigestValue></Reference></SignedInfo></Signature></NFe><protNFe><infProt Id=\"ID1\">"
      "<chNFe>123</chNFe><dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto></infProt></protNFe></nfeProc>";
  std::mt19937 rng(12345);
  const std::string alfabeto = "<>/&;\"'=:![]CDATA?x0 \n\x01\xC3\xA7";
  for (int i = 0; i < 3000; ++i) {
    std::string s = semente;
    const int mutacoes = 1 + static_cast<int>(rng() % 6);
    for (int m = 0; m < mutacoes && !s.empty(); ++m) {
      size_t pos = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[pos] = alfabeto[rng() % alfabeto.size()]; break;
        case 1: s.erase(pos, 1 + rng() % 8); break;
        default: s.insert(pos, s.substr(rng() % s.size(), rng() % 24)); break;
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  SUCCEED();
}
