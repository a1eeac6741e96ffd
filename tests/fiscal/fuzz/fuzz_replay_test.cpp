// Replays byte-level mutations of a small signed note through the XML fuzz target: no input may
// crash the parsers or the NF-e reader (the sanitizer build turns memory faults into failures).
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_replay.h"

TEST(FuzzXml, MutatedNotesNeverCrashTheParsers) {
  const std::string semente =
      "<?xml version=\"1.0\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe1\" "
      "versao=\"4.00\"><ide><cNF>00000000</cNF><dhEmi>2024-05-10T14:30:00-03:00</dhEmi></ide><dest><xNome>A &amp;amp; "
      "B</xNome></dest><det nItem=\"1\"><prod><vProd>10.50</vProd><xProd>A &amp; B</xProd></prod><imposto><IBSCBS>"
      "<CST>000</CST><gAjusteCompet><competApur>2025-07</competApur></gAjusteCompet></IBSCBS></imposto></det>"
      "<total><ICMSTot><vNF>10,50</vNF></ICMSTot></total><pag><detPag><tPag>17</tPag></detPag></pag></infNFe><Signature><SignedInfo><Reference URI=\"#NFe1\">"
      "<DigestValue>x</DigestValue></Reference></SignedInfo></Signature></NFe><protNFe><infProt Id=\"ID1\">"
      "<chNFe>123</chNFe><dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto></infProt></protNFe></nfeProc>";
  kv::test::ReproduzirMutacoes({semente}, "<>/&;\"'=:![]CDATA?x0 \n\x01\xC3\xA7", 3000);
  SUCCEED();
}
