// The NF-e reader: every writer fixture survives write-read-write byte for byte; the reading
// rules as one table of edge cases; documents written by hand from the tax authority's manual load
// and write back valid; reading twice into one note does not duplicate it.
#include <gtest/gtest.h>

#include <functional>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/ValidadorSchemaNFe.h"
#include "fiscal/writer/pcnNFeW.h"
#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "leitor_json.h"
#include "nfe_fixtures.h"

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace {

// Takes the note by non-const reference because GerarXml writes back into it: DaFixture reads
// infNFe.ID right after a call. A const note, as the checks in CasosDeBorda receive, must
// therefore be copied before it can be written.
std::string Escrever(TNFe& n, const TKrvTimeZoneConf& tz = FusoFixo()) {
  TNFeXmlWriter w(n);
  // The offset is passed in rather than taken from the machine, so the written times carry -03:00
  // wherever the tests run and can be compared as text.
  w.TimeZoneConf = tz;
  w.GerarXml();
  return w.Document().Xml();
}

// Reads into a fresh note and returns it by value. An exception from LerXml passes through to the
// caller, which the refusal tests further down rely on.
TNFe Ler(const std::string& xml) {
  TNFe n;
  // The note carries a zone of its own beside the writer's TimeZoneConf. Protocolo gives the
  // source note the same one, so both sides of a write-read-write comparison agree on -03:00.
  n.procNFe.TimeZoneConf = FusoFixo();
  TNFeXmlReader r(&n);
  r.Arquivo = xml;
  r.LerXml();
  return n;
}

// Gives one message per line for the text of a failed expectation; an empty list gives an empty
// string.
std::string Juntar(const std::vector<std::string>& v) {
  std::string s;
  for (auto& l : v) s += l + "\n";
  return s;
}

// Builds a note ready to be written from a JSON fixture. Loading problems fail the test but do not
// stop it, so the steps after them still run on whatever was loaded.
TNFe DaFixture(const std::string& arquivo) {
  TNFe n;
  std::vector<std::string> problemas;
  LerNFeDeJson(LerArquivoTexto(arquivo), n, problemas);
  EXPECT_TRUE(problemas.empty()) << Juntar(problemas);
  // The QR text of a fixture may hold the seven-character mark {chave}, to be replaced by the
  // access key. The key is known only once the note has been written and infNFe.ID filled, so the
  // first write is made for that effect and its text is thrown away. Without it the key would be
  // taken from an ID the writer has not yet built.
  if (auto p = n.infNFeSupl.qrCode.find("{chave}"); p != std::string::npos) {
    Escrever(n);
    n.infNFeSupl.qrCode.replace(p, 7, ExtrairChaveAcesso(n.infNFe.ID));
  }
  AssinaturaFicticia(n);
  return n;
}

// A note with these fields is written as an nfeProc around the NFe, and without them as a bare
// NFe, so a test wanting both forms must take the bare text first. The receipt time is five
// seconds after the dEmi that Emitente sets, and digVal equals the DigestValue of the placeholder
// signature.
void Protocolo(TNFe& n) {
  n.procNFe.tpAmb = taHomologacao;
  n.procNFe.verAplic = "SP_NFCE_PL_009";
  n.procNFe.dhRecbto = EncodeDateTime(2025, 3, 10, 10, 0, 5);
  n.procNFe.TimeZoneConf = FusoFixo();
  n.procNFe.nProt = "135250000000001";
  n.procNFe.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  n.procNFe.cStat = 100;
  n.procNFe.xMotivo = "Autorizado o uso da NF-e";
}

// Replaces the first occurrence, failing the test when the text is not there.
std::string Trocar(std::string xml, const std::string& de, const std::string& para) {
  const size_t p = xml.find(de);
  EXPECT_NE(p, std::string::npos) << "sem " << de;
  // The expectation above does not end the function, and replace at npos would throw
  // std::out_of_range. The guard returns the text unchanged, so the rest of the test still runs
  // after the failure is recorded.
  if (p != std::string::npos) xml.replace(p, de.size(), para);
  return xml;
}

}  // namespace

// Written, read back and written again: the same bytes, for a bare NFe and for the nfeProc.
TEST(NFeLeitor, PontoFixoDasFixtures) {
  const auto fixtures = ArquivosDe("fixtures", ".json");
  // Without a minimum count, an empty fixture folder would make the loop run zero times and the
  // test pass having compared nothing.
  ASSERT_GE(fixtures.size(), 2u);
  for (const std::string& arquivo : fixtures) {
    for (bool comProtocolo : {false, true}) {
      SCOPED_TRACE(arquivo + (comProtocolo ? " nfeProc" : " NFe"));
      // Loaded again for each pass, since writing changes the note and Protocolo adds to it; the
      // pass without a protocol must not see anything left by another one.
      TNFe n = DaFixture(arquivo);
      if (comProtocolo) Protocolo(n);
      const std::string primeira = Escrever(n);
      TNFe lida = Ler(primeira);
      const std::string segunda = Escrever(lida);
      EXPECT_EQ(primeira, segunda);
      EXPECT_EQ(lida.Det.Count(), n.Det.Count());
      // Both notes have been written by now, so this compares the key built from the fixture's
      // fields with the one the note holds after being read and written again.
      EXPECT_EQ(lida.infNFe.ID, n.infNFe.ID);
    }
  }
}

// Every ICMS situation read back is the same situation, and writes the same group again.
TEST(NFeLeitor, SituacoesICMSIdaEVolta) {
  // Shared by both loops: signs the note, writes it, reads it back, compares the two situation
  // codes and then the whole text. The codes are compared as well as the text so that a failure
  // names the field that was misread.
  auto Conferir = [](TNFe& n) {
    AssinaturaFicticia(n);
    const std::string xml = Escrever(n);
    TNFe lida = Ler(xml);
    // A Simples Nacional group carries no CST: it reads back empty.
    const bool simples = n.Emit.CRT == crtSimplesNacional;
    // Item gives each item cst00 and SituacaoSimples sets CSOSN without clearing it, so a Simples
    // source note still holds cst00 while the document has no CST. The expected value is then
    // cstVazio rather than the source's own.
    EXPECT_EQ(lida.Det[0].Imposto.ICMS.CST, simples ? cstVazio : n.Det[0].Imposto.ICMS.CST);
    EXPECT_EQ(lida.Det[0].Imposto.ICMS.CSOSN, n.Det[0].Imposto.ICMS.CSOSN);
    EXPECT_EQ(Escrever(lida), xml);
  };
  for (TCSTIcms cst : kSituacoesICMS) {
    // The enum number is added because different situations can share a code text: the table in
    // CasosDeBorda reads CST 10 inside ICMSPart as cstPart10, not cst10.
    SCOPED_TRACE(CSTICMSToStr(cst) + " #" + std::to_string(cst));
    // A new note for each situation is needed because SituacaoICMS sets pBCOp and UFST for
    // cstPart10 and does not clear them for others. A reused note would carry them into the
    // situations that follow.
    TNFe n = NFe55();
    SituacaoICMS(n.Det[0].Imposto.ICMS, cst);
    Conferir(n);
  }
  for (TCSOSNIcms csosn : kSituacoesSimples) {
    SCOPED_TRACE(CSOSNIcmsToStr(csosn));
    TNFe n = NFe55();
    SituacaoSimples(n, csosn);
    Conferir(n);
  }
}

// The substitution groups of PIS and COFINS are written after their contribution, read back and
// written again unchanged.
TEST(NFeLeitor, SubstituicaoPISCOFINSIdaEVolta) {
  TNFe n = NFe55();
  SubstituicaoPISCOFINS(n.Det[0].Imposto);
  AssinaturaFicticia(n);
  const std::string xml = Escrever(n);
  // Searching from the closing PIS tag to the opening COFINS tag checks the position of the group
  // as well as its content. The numbers agree: 1.65% of 100.00 is 1.65, with rates written to four
  // decimals and amounts to two; ispPISSTCompoe is written as 1.
  EXPECT_NE(xml.find("</PIS><PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS><indSomaPISST>1</indSomaPISST>"
                     "</PISST><COFINS>"),
            std::string::npos)
      << xml;
  // The quantity form replaces base and rate by qBCProd and vAliqProd: 10 units at 0.70 give 7.00.
  // The indicator here is the opposite one, written as 0, so between them the two groups cover
  // both values.
  EXPECT_NE(xml.find("</COFINS><COFINSST><qBCProd>10.0000</qBCProd><vAliqProd>0.7000</vAliqProd><vCOFINS>7.00</vCOFINS>"
                     "<indSomaCOFINSST>0</indSomaCOFINSST></COFINSST>"),
            std::string::npos)
      << xml;
  TNFe lida = Ler(xml);
  EXPECT_EQ(lida.Det[0].Imposto.PISST.indSomaPISST, ispPISSTCompoe);
  EXPECT_EQ(lida.Det[0].Imposto.COFINSST.indSomaCOFINSST, iscCOFINSSTNaoCompoe);
  EXPECT_EQ(Escrever(lida), xml);
}

// The reading rules, each shown on the NFC-e of the writer tests changed in one place.
TEST(NFeLeitor, CasosDeBorda) {
  // Three items of 10, 5 and 7 make 22, which the payment matches: 30 paid less 8 of change.
  // Having three items lets a case change one and check that its neighbours are untouched.
  TNFe base = NFCeMinima();
  Item(base, 5.0);
  Item(base, 7.0);
  base.pag[0].vPag = 30;
  base.pag.vTroco = 8;
  // The case with CDATA looks for this exact address in the written text, and the payment cases
  // look for 30.00 and 8.00. Changing a value here means changing it in those rows too.
  base.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=X|2|2|1|0123";
  base.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  AssinaturaFicticia(base);
  // The bare text must be taken before Protocolo runs, because the same note is then completed and
  // written again as an nfeProc.
  const std::string nfe = Escrever(base);
  Protocolo(base);
  const std::string proc = Escrever(base);

  // A row without conferir is a document that must be refused; its erro is then the exact message
  // expected, or null when any EKrvException will do. A row with conferir must load, and its erro
  // is not looked at.
  struct Caso {
    const char* nome;
    std::string xml;
    std::function<void(const TNFe&)> conferir;
    const char* erro = nullptr;
  };
  // The edited texts are built while the table is being filled, before the loop sets a trace with
  // the row's name. An edit whose text is not found is therefore reported by Trocar's own message,
  // without the name of the case.
  const std::vector<Caso> casos = {
      {"raiz enviNFe", "<enviNFe versao=\"4.00\"><idLote>1</idLote>" + nfe + "</enviNFe>", nullptr,
       "Arquivo xml incorreto."},
      {"sem Id", Trocar(nfe, " Id=\"", " Xd=\""), nullptr, "Não encontrei o atributo: Id"},
      {"sem versao", Trocar(nfe, "\" versao=\"4.00\"><ide>", "\"><ide>"), nullptr, "Não encontrei o atributo: versao"},
      {"versao que não é número", Trocar(nfe, "versao=\"4.00\"><ide>", "versao=\"quatro\"><ide>"), nullptr,
       "'quatro' não é um valor de ponto flutuante válido"},
      {"data que não é data", Trocar(nfe, "<dhEmi>2025-03-10T10:00:00-03:00</dhEmi>", "<dhEmi>ontem</dhEmi>"), nullptr,
       nullptr},
      {"versao com vírgula", Trocar(nfe, "versao=\"4.00\"><ide>", "versao=\"4,00\"><ide>"),
       [](const TNFe& n) { EXPECT_DOUBLE_EQ(n.infNFe.Versao, 4.0); }},
      {"cNF de zeros", Trocar(nfe, "<cNF>12345678</cNF>", "<cNF>00000000</cNF>"),
       [](const TNFe& n) {
         // The reader stores -2 for a code of zeros, and the next row shows the same for a missing
         // element. The writer turns -2 back into 00000000 instead of choosing a code, so the
         // document keeps its number.
         EXPECT_EQ(n.Ide.cNF, -2);
         TNFe c = n;  // written twice, the zeros stay and no random code is drawn
         const std::string a = Escrever(c), b = Escrever(c);
         EXPECT_EQ(a, b);
         EXPECT_NE(a.find("<cNF>00000000</cNF>"), std::string::npos);
       }},
      {"cNF ausente", Trocar(nfe, "<cNF>12345678</cNF>", ""), [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, -2); }},
      {"dhEmi com fuso", Trocar(nfe, "2025-03-10T10:00:00-03:00", "2024-05-10T14:30:00Z"),
       [](const TNFe& n) { EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDateTime(2024, 5, 10, 14, 30, 0)); }},
      {"sem destinatário", nfe,
       [](const TNFe& n) {
         // With no recipient group in the document, the indicator must still be that of a
         // non-taxpayer, the value an NFC-e is written with, and the registration number must stay
         // empty.
         EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
         EXPECT_EQ(n.Dest.CNPJCPF, "");
       }},
      {"itens numerados pela posição",
       Trocar(Trocar(Trocar(nfe, "<det nItem=\"1\">", "<det nItem=\"5\">"), "<det nItem=\"2\">", "<det nItem=\"7\">"),
              "<det nItem=\"3\">", "<det nItem=\"9\">"),
       [](const TNFe& n) {
         // The numbers 5, 7 and 9 in the text become 1, 2 and 3: nItem follows the position, not
         // the attribute. The count is asserted first because the lines below index the list, and
         // the 7.00 of the last item shows that the order was kept.
         ASSERT_EQ(n.Det.Count(), 3);
         for (int i = 0; i < 3; ++i) EXPECT_EQ(n.Det[i].Prod.nItem, i + 1);
         EXPECT_EQ(static_cast<double>(n.Det[2].Prod.vProd), 7.0);
       }},
      {"infProt com prefixo",
       Trocar(Trocar(proc, "<infProt>", "<p:infProt xmlns:p=\"http://www.portalfiscal.inf.br/nfe\">"), "</infProt>",
              "</p:infProt>"),
       [](const TNFe& n) {
         // Only the infProt element itself is given a prefix, bound to the NF-e namespace, while
         // its children keep plain names. Both must be found, and the note beside them must still
         // load with its three items.
         EXPECT_EQ(n.procNFe.nProt, "135250000000001");
         EXPECT_EQ(n.procNFe.cStat, 100);
         EXPECT_EQ(n.procNFe.tpAmb, taHomologacao);
         EXPECT_DOUBLE_EQ(n.procNFe.dhRecbto, EncodeDateTime(2025, 3, 10, 10, 0, 5));
         EXPECT_EQ(n.Det.Count(), 3);
       }},
      {"nfeProc sem NFe", std::string(proc).erase(proc.find("<NFe"), proc.find("</NFe>") + 6 - proc.find("<NFe")),
       [](const TNFe& n) {
         // The row cuts from the opening of NFe through its closing tag, whose six characters are
         // the + 6. The protocol must load on its own and leave a note without items.
         EXPECT_EQ(n.procNFe.nProt, "135250000000001");
         EXPECT_EQ(n.Det.Count(), 0);
       }},
      {"qrCode em CDATA",
       Trocar(nfe, "<qrCode>https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=X|2|2|1|0123</qrCode>",
              "<qrCode><![CDATA[https://exemplo/qrcode?chNFe=1&amp;x=2]]></qrCode>"),
       [](const TNFe& n) { EXPECT_EQ(n.infNFeSupl.qrCode, "https://exemplo/qrcode?chNFe=1&amp;x=2"); }},
      {"pagamento com troco",
       Trocar(nfe, "<pag><detPag><tPag>01</tPag><vPag>30.00</vPag></detPag><vTroco>8.00</vTroco></pag>",
              "<pag><detPag><tPag>17</tPag><vPag>20.00</vPag></detPag><detPag><tPag>77</tPag><vPag>15.00</vPag>"
              "<card><tpIntegra>2</tpIntegra></card></detPag><vTroco>5.00</vTroco></pag>"),
       [](const TNFe& n) {
         // An unknown tPag such as 77 falls back to cash without an error, unlike the unknown
         // indPag of the next row, which is refused. The amounts also show that the reader does
         // not weigh payments against the total: 20.00 and 15.00 less 5.00 is 30.00, while the
         // items add up to 22.00.
         ASSERT_EQ(n.pag.Count(), 2);
         EXPECT_EQ(n.pag[0].tPag, fpPagamentoInstantaneo);
         EXPECT_EQ(n.pag[0].tBand, bcNenhum);  // no card: as created
         EXPECT_EQ(n.pag[1].tPag, fpDinheiro);  // a code the table lacks
         EXPECT_EQ(n.pag[1].tpIntegra, tiPagNaoIntegrado);
         EXPECT_EQ(n.pag[1].tBand, bcNenhum);  // a card without brand
         EXPECT_EQ(static_cast<double>(n.pag.vTroco), 5.0);
       }},
      {"indPag desconhecido", Trocar(nfe, "<tPag>01</tPag>", "<indPag>7</indPag><tPag>01</tPag>"), nullptr,
       "Valor string inválido para TpcnIndicadorPagamento: 7"},
      {"competApur",
       std::string(nfe).replace(
           nfe.find("</COFINS>") + 9, 0,
           "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gAjusteCompet><competApur>2025-07</competApur>"
           "<vIBS>1,50</vIBS><vCBS>2.5</vCBS></gAjusteCompet></IBSCBS>"),
       [](const TNFe& n) {
         // The group is inserted after the first closing COFINS tag, nine characters long, so it
         // lands in item 1 alone. competApur has only year and month and becomes the first day,
         // 2025-07-01; the next row's message shows that added -01. The two amounts, 1,50 and 2.5,
         // cover both decimal marks.
         const TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
         EXPECT_EQ(t.CST, cst000);
         EXPECT_DOUBLE_EQ(t.gAjusteCompet.competApur, EncodeDate(2025, 7, 1));
         EXPECT_DOUBLE_EQ(t.gAjusteCompet.vIBS, 1.5);
         EXPECT_DOUBLE_EQ(t.gAjusteCompet.vCBS, 2.5);
         EXPECT_EQ(n.Det[1].Imposto.IBSCBS.CST, cstNenhum);  // an item without the group: as created
       }},
      {"competApur de ano zero",
       std::string(nfe).replace(
           nfe.find("</COFINS>") + 9, 0,
           "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gAjusteCompet><competApur>0000-07</competApur>"
           "<vIBS>1,50</vIBS><vCBS>2.5</vCBS></gAjusteCompet></IBSCBS>"),
       nullptr, "'0000-07-01' não é uma data válida"},
      {"gALCZFMCBS sem tipo",
       std::string(nfe).replace(nfe.find("</COFINS>") + 9, 0,
                                "<IBSCBS><CST>000</CST><gIBSCBS><vBC>1</vBC><gCBS><pCBS>0,9000</pCBS><gALCZFMCBS>"
                                "<nProcSuframa>1</nProcSuframa></gALCZFMCBS><vCBS>0.9</vCBS></gCBS></gIBSCBS></IBSCBS>"),
       nullptr, "Valor string inválido para TtpALCZFMCBS: "},
      {"gás natural em pMixGN",
       Trocar(nfe, "<indTot>1</indTot></prod>",
              "<indTot>1</indTot><comb><cProdANP>210203001</cProdANP><pMixGN>12.5</pMixGN><UFCons>SP</UFCons></comb>"
              "</prod>"),
       [](const TNFe& n) { EXPECT_EQ(static_cast<double>(n.Det[0].Prod.comb.pMixGN), 12.5); }},
      {"CSRT do emitente mantido",
       Trocar(nfe, "<fone>1133334444</fone></infRespTec>",
              "<fone>1133334444</fone><idCSRT>01</idCSRT><hashCSRT>aWv6LeEM4X6u4+qBI2OYZ8grigw=</hashCSRT></infRespTec>"),
       [](const TNFe& n) {
         // The identifier is held as the number 1 and written back padded as 01. The hash must
         // come back as it was read, although this writer is given nothing but a time zone.
         EXPECT_EQ(n.infRespTec.idCSRT, 1);
         TNFe c = n;
         EXPECT_NE(Escrever(c).find("<idCSRT>01</idCSRT><hashCSRT>aWv6LeEM4X6u4+qBI2OYZ8grigw=</hashCSRT>"),
                   std::string::npos);
       }},
      {"versão 2.00: datas sem fuso e hora de saída",
       Trocar(Trocar(nfe, "versao=\"4.00\"><ide>", "versao=\"2.00\"><ide>"), "<dhEmi>2025-03-10T10:00:00-03:00</dhEmi>",
              "<dEmi>2024-05-10</dEmi><dSaiEnt>2024-05-11</dSaiEnt><hSaiEnt>10:20:30</hSaiEnt>"),
       [](const TNFe& n) {
         // The older layout gives the date alone, so dEmi is midnight of that day, and the exit
         // time is kept apart in hSaiEnt as a time without a date. The edited text still contains
         // the pag group, so an empty payment list shows that the version decides what is read.
         EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDate(2024, 5, 10));
         EXPECT_DOUBLE_EQ(n.Ide.dSaiEnt, EncodeDate(2024, 5, 11));
         EXPECT_DOUBLE_EQ(n.Ide.hSaiEnt, EncodeTime(10, 20, 30));
         EXPECT_EQ(n.pag.Count(), 0);  // no payment group before 3.00
       }},
      {"país do emitente ausente", Trocar(nfe, "<cPais>1058</cPais><xPais>BRASIL</xPais></enderEmit>", "</enderEmit>"),
       [](const TNFe& n) {
         // The issuer's country elements are taken out, and the note must still say 1058 and
         // BRASIL. The delivery place in the next row has no country either and keeps 0.
         EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
         EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
       }},
      {"referências de caractere só nos nomes de destinatário e transportadora",
       Trocar(Trocar(nfe, "<xNome>MERCADO EXEMPLO LTDA</xNome>", "<xNome>A &amp;amp; B</xNome>"), "<det nItem=\"1\">",
              "<dest><CPF>12345678909</CPF><xNome>A &amp;amp; B</xNome><indIEDest>9</indIEDest></dest>"
              "<entrega><xNome>C &amp;#233; D</xNome><xLgr>RUA</xLgr></entrega><det nItem=\"1\">"),
       [](const TNFe& n) {
         // The parser resolves one level, turning the doubled ampersand of the document into a
         // literal character reference. The issuer's name stays like that, while the recipient's
         // and the delivery place's are resolved once more: to a plain ampersand, and from #233 to
         // é.
         EXPECT_EQ(n.Emit.xNome, "A &amp; B");
         EXPECT_EQ(n.Dest.xNome, "A & B");
         EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
         EXPECT_EQ(n.Entrega.xNome, "C \u00e9 D");
         EXPECT_EQ(n.Entrega.cPais, 0);  // the places get no default country
       }},
      {"ISSQNtot e cana",
       Trocar(Trocar(nfe, "</ICMSTot></total>", "</ICMSTot><ISSQNtot><vServ>10.00</vServ><dCompet>2025-03-10</dCompet>"
                                                 "<cRegTrib>5</cRegTrib></ISSQNtot></total>"),
              "<infRespTec>",
              "<cana><safra>2024/2025</safra><ref>03/2025</ref><forDia dia=\"3\"><qtde>10,5</qtde></forDia>"
              "<qTotMes>10.5</qTotMes></cana><infRespTec>"),
       [](const TNFe& n) {
         // The regime code 5 must become RTISSMEI, and the sugar-cane group must load its day from
         // an attribute and its quantity from an element. The day's quantity is written 10,5 and
         // the month's 10.5, and both must give the same number.
         EXPECT_EQ(n.Total.ISSQNtot.cRegTrib, RTISSMEI);
         EXPECT_DOUBLE_EQ(n.Total.ISSQNtot.dCompet, EncodeDate(2025, 3, 10));
         ASSERT_EQ(n.cana.fordia.Count(), 1);
         EXPECT_EQ(n.cana.fordia[0].dia, 3);
         EXPECT_EQ(static_cast<double>(n.cana.fordia[0].qtde), 10.5);
         EXPECT_DOUBLE_EQ(n.cana.qTotMes, 10.5);
       }},
      {"forDia sem dia", Trocar(nfe, "<infRespTec>", "<cana><forDia><qtde>1</qtde></forDia></cana><infRespTec>"), nullptr,
       nullptr},
      {"ICMS da partilha, ST repetido, Simples e IPI",
       Trocar(Trocar(Trocar(nfe, "<ICMS00><orig>0</orig><CST>00</CST>", "<ICMSPart><orig>0</orig><CST>10</CST>"),
                     "</ICMS00>", "</ICMSPart>"),
              "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>5.00</vBC><pICMS>18.0000</pICMS>"
              "<vICMS>0.90</vICMS></ICMS00></ICMS>",
              "<ICMS><ICMSSN102><orig>2</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS><IPI><cEnq>999</cEnq></IPI>"),
       [](const TNFe& n) {
         // Each item gets a different group. In item 1 the group name must decide, because
         // ICMSPart holds the same CST text, 10, as an ordinary group. Item 2, found by its base
         // of 5.00 and tax of 0.90, becomes a Simples item with an empty CST. Item 3 is left alone
         // and must show nothing carried over from the other two.
         EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, cstPart10);
         EXPECT_EQ(n.Det[1].Imposto.ICMS.CST, cstVazio);
         EXPECT_EQ(n.Det[1].Imposto.ICMS.CSOSN, csosn102);
         EXPECT_EQ(n.Det[1].Imposto.ICMS.modBCST, dbisNenhum);
         EXPECT_EQ(n.Det[1].Imposto.IPI.CST, ipi03);  // neither IPITrib nor IPINT on an exit note
         EXPECT_EQ(n.Det[2].Imposto.ICMS.CST, cst00);
         EXPECT_EQ(n.Det[2].Imposto.ICMS.motDesICMS, mdiNenhum);
       }},
      {"IBSCBS com vírgula e totais",
       Trocar(std::string(nfe).replace(nfe.find("</COFINS>") + 9, 0,
                                       "<IS><CSTIS>000</CSTIS><vIS>1</vIS></IS><IBSCBS><CST>000</CST><gIBSCBS><vBC>1"
                                       "</vBC><gIBSUF><pIBSUF>0,1000</pIBSUF></gIBSUF><gCBS><pCBS>0.9000</pCBS><gALCZFMCBS>"
                                       "<tpALCZFMCBS>2</tpALCZFMCBS></gALCZFMCBS></gCBS></gIBSCBS></IBSCBS>"),
              "</ICMSTot></total>",
              "</ICMSTot><IBSCBSTot><gIBS><gIBSUF><vIBSUF>12.34</vIBSUF></gIBSUF></gIBS></IBSCBSTot></total>"),
       [](const TNFe& n) {
         // The item group mixes a comma in pIBSUF with a point in pCBS. The total of 12.34 has no
         // counterpart in the items, so it must come from the total group itself and not from a
         // sum.
         const TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
         EXPECT_DOUBLE_EQ(t.gIBSCBS.gIBSUF.pIBSUF, 0.1);
         EXPECT_DOUBLE_EQ(t.gIBSCBS.gCBS.pCBS, 0.9);
         EXPECT_EQ(t.gIBSCBS.gCBS.gALCZFMCBS.tpALCZFMCBS, tpALCZFMCBSOpInd);
         EXPECT_EQ(n.Det[0].Imposto.ISel.CSTIS, "000");
         EXPECT_DOUBLE_EQ(n.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF, 12.34);
       }},
      {"versão 3.10: pagamentos sob infNFe, campos de 4.00 ignorados",
       Trocar(Trocar(Trocar(nfe, "versao=\"4.00\"><ide>", "versao=\"3.10\"><ide>"),
                     "<pag><detPag><tPag>01</tPag><vPag>30.00</vPag></detPag><vTroco>8.00</vTroco></pag>",
                     "<pag><tPag>01</tPag><vPag>10.00</vPag></pag><pag><tPag>03</tPag><vPag>12.00</vPag></pag>"),
              "<indTot>1</indTot></prod>",
              "<indTot>1</indTot><CNPJFab>11222333000181</CNPJFab><gCred><cCredPresumido>SP000001</cCredPresumido>"
              "</gCred></prod>"),
       [](const TNFe& n) {
         // In this layout each pag is one payment directly under infNFe, without detPag, so two of
         // them must give two entries. The two product fields added to item 1 exist in the text
         // but must stay unset, because the version says they do not belong.
         ASSERT_EQ(n.pag.Count(), 2);
         EXPECT_EQ(n.pag[1].tPag, fpCartaoCredito);
         EXPECT_EQ(n.Det[0].Prod.CNPJFab, "");
         EXPECT_EQ(n.Det[0].Prod.CredPresumido.Count(), 0);
       }},
      {"ICMS15 com redução e DI",
       Trocar(Trocar(nfe, "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.0000</pICMS>"
                          "<vICMS>1.80</vICMS></ICMS00>",
                     "<ICMS15><orig>0</orig><CST>15</CST><adRemICMS>1</adRemICMS><vICMSMono>1</vICMSMono>"
                     "<pRedAdRem>10.00</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15>"),
              "<indTot>1</indTot></prod>",
              "<indTot>1</indTot><DI><nDI>1</nDI><dDI>2025-03-01</dDI><tpViaTransp>01</tpViaTransp></DI>"
              "<DI><tpViaTransp>7</tpViaTransp></DI><DI/></prod>"),
       [](const TNFe& n) {
         // The import declarations cover three spellings of the transport route: 01 with two
         // digits, 7 with one, and none at all, which gives tvMaritima. The empty DI element still
         // counts as an entry.
         EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, cst15);
         EXPECT_EQ(n.Det[0].Imposto.ICMS.motRedAdRem, motOutros);
         EXPECT_EQ(static_cast<double>(n.Det[0].Imposto.ICMS.pRedAdRem), 10.0);
         const TProd& p = n.Det[0].Prod;
         ASSERT_EQ(p.DI.Count(), 3);
         EXPECT_EQ(p.DI[0].tpViaTransp, tvMaritima);
         EXPECT_DOUBLE_EQ(p.DI[0].dDi, EncodeDate(2025, 3, 1));
         EXPECT_EQ(p.DI[1].tpViaTransp, tvRodoviaria);
         EXPECT_EQ(p.DI[2].tpViaTransp, tvMaritima);
       }},
      {"texto que não é XML", "<NFe><infNFe>", nullptr, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe n;
    TNFeXmlReader r(&n);
    r.Arquivo = c.xml;
    // ADD_FAILURE does not throw, so a document wrongly accepted is recorded and the loop goes on
    // to the next row. Exceptions other than EKrvException are not caught here and would end the
    // test.
    if (!c.conferir) {
      try {
        r.LerXml();
        ADD_FAILURE() << "leu sem erro";
      } catch (const EKrvException& e) {
        if (c.erro) EXPECT_STREQ(e.what(), c.erro);
      }
      continue;
    }
    // A row that should load but throws ends the whole test at this point, since its note would be
    // only partly filled; the rows after it are not run.
    ASSERT_NO_THROW(r.LerXml());
    c.conferir(n);
  }
}

// A recipient read without indIEDest is written back with the value its model requires (an NFC-e
// used to come back as a taxpayer, indIEDest 1, and then without the required element): 9 on an
// NFC-e, valid against the schema; one read with it keeps its value.
TEST(NFeLeitor, IndicadorDoDestinatarioAusenteGanhaOExigidoPeloModelo) {
  // lido is the element as first written, with the value the note was given, and escrito is the
  // one expected after it has been removed and the note read and written again. Model 65 gives 9
  // with or without an IE. Model 55 goes by the IE: 9 when it is empty, 1 when it is filled.
  struct Caso {
    int modelo;
    std::string ie;
    TindIEDest indicador;
    std::string lido, escrito;
  } casos[] = {
      {65, "", inContribuinte, "<indIEDest>1</indIEDest>", "<indIEDest>9</indIEDest>"},
      {65, "110042490114", inIsento, "<indIEDest>2</indIEDest>", "<indIEDest>9</indIEDest>"},
      {55, "", inNaoContribuinte, "<indIEDest>9</indIEDest>", "<indIEDest>9</indIEDest>"},
      {55, "110042490114", inContribuinte, "<indIEDest>1</indIEDest>", "<indIEDest>1</indIEDest>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.modelo) + " " + c.ie);
    TNFe base = c.modelo == 65 ? NFCeMinima() : NFe55();
    // The minimal NFC-e has no recipient, so a document number is given here for both models; the
    // indicator being tested belongs to that group.
    base.Dest.CNPJCPF = "12345678909";
    base.Dest.IE = c.ie;
    base.Dest.indIEDest = c.indicador;
    AssinaturaFicticia(base);
    const std::string com = Escrever(base);
    ASSERT_NE(com.find(c.lido), std::string::npos) << com;
    const std::string sem = Trocar(com, c.lido, "");
    TNFe lida = Ler(sem);
    // The flag is what separates a missing element from one that was read, because the indicator's
    // value alone can be the same in both cases.
    EXPECT_TRUE(lida.Dest.indIEDestAusente);
    const std::string escrito = Escrever(lida);
    // The expected text is the first document with that one element exchanged, so the comparison
    // also fails if anything else in the note changed on the way.
    EXPECT_EQ(escrito, Trocar(com, c.lido, c.escrito));
    std::vector<std::string> erros;
    if (c.ie.empty()) EXPECT_TRUE(ValidarSchemaNFe(escrito, Schemas(), erros)) << Juntar(erros) << escrito;
    // The same document with its element in place must come back unchanged, even where the value
    // is not the one the model would get, such as 1 on an NFC-e.
    TNFe relida = Ler(com);
    EXPECT_FALSE(relida.Dest.indIEDestAusente);
    EXPECT_EQ(Escrever(relida), com);
  }
}

// Fields the reader fills and the writer used to drop, put by hand into written documents: each
// is read and written back in its place (the identification's operation indicator, the issuer's
// SUFRAMA registration, every medicine entry, the CBS zero-rate group of the free-trade zone).
TEST(NFeLeitor, CamposAntesPerdidosVoltamNaEscrita) {
  // antes is the text in front of which inserir is placed, at its first occurrence in the
  // document; for the tags that repeat in each item this means the first item.
  struct Caso {
    const char* fixture;
    std::string antes, inserir;
  } casos[] = {
      {"fixtures/nfe55_simples.json", "<procEmi>", "<cIndOp>003550</cIndOp>"},
      {"fixtures/nfe55_simples.json", "</emit>", "<ISUFEmit>123456789</ISUFEmit>"},
      {"fixtures/nfe55_medicamento_rastro.json", "</prod>",
       "<med><cProdANVISA>1234567890124</cProdANVISA><xMotivoIsencao>ISENTO</xMotivoIsencao><vPMC>8.10</vPMC></med>"},
      {"fixtures/nfe55_reforma_completa.json", "<vCBS>",
       "<gALCZFMCBS><tpALCZFMCBS>2</tpALCZFMCBS><nProcSuframa>123456789</nProcSuframa>"
       "<pAliqEfetRegCBS>0.9000</pAliqEfetRegCBS><vTribRegCBS>0.81</vTribRegCBS></gALCZFMCBS>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.inserir);
    TNFe base = DaFixture(std::string(KV_SOURCE_DIR) + "/tests/fiscal/" + c.fixture);
    const std::string escrito = Escrever(base);
    // Guards the test itself: if the fixture already wrote this text, finding it later would not
    // show that it had been read from the document.
    ASSERT_EQ(escrito.find(c.inserir), std::string::npos);
    const std::string original = Trocar(escrito, c.antes, c.inserir + c.antes);
    TNFe lida = Ler(original);
    // Compared with the edited text, not with what the fixture first wrote, so a field that is
    // lost and one that comes back in another place both fail.
    EXPECT_EQ(Escrever(lida), original);
  }
}

// Frame errors that need no document.
TEST(NFeLeitor, SemDestinoOuSemTexto) {
  TNFeXmlReader semDestino(nullptr);
  // A text is given so that the missing destination is the only cause of the error; the second
  // half turns this round, with a note but no text.
  semDestino.Arquivo = "<NFe/>";
  try {
    semDestino.LerXml();
    ADD_FAILURE();
  } catch (const EKrvException& e) {
    EXPECT_STREQ(e.what(), "Destino não informado, informe a classe [TNFe] de destino.");
  }
  TNFe n;
  TNFeXmlReader vazio(&n);
  try {
    vazio.LerXml();
    ADD_FAILURE();
  } catch (const EKrvException& e) {
    EXPECT_STREQ(e.what(), "Arquivo xml da Nfe não carregado.");
  }
}

// One note read twice (as the note object does when a stored document is reopened) is the same
// note, not one with doubled items and payments.
TEST(NFeLeitor, ReleituraNaoDuplicaListas) {
  TNFe base = DaFixture(ArquivosDe("fixtures", ".json").front());
  const std::string xml = Escrever(base);
  TNFe n;
  TNFeXmlReader r(&n);
  r.Arquivo = xml;
  r.LerXml();
  // Both calls use the same reader and note. Ler would not do here, because it creates a new note
  // each time and could not show lists growing.
  r.LerXml();
  EXPECT_EQ(n.Det.Count(), base.Det.Count());
  EXPECT_EQ(n.pag.Count(), base.pag.Count());
  EXPECT_EQ(Escrever(n), xml);
}

// The gas-mix percentage: the writer writes it as pMixGN in the layouts that have it and the
// reader takes that name back; layout 4.00 has no such element.
TEST(NFeLeitor, MisturaDeGasNaturalEscritaELidaComOMesmoNome) {
  TNFe n = NFe55();
  TComb& c = n.Det[0].Prod.comb;
  c.cProdANP = 210203001;
  c.descANP = "GLP";
  c.UFcons = "SP";
  c.pMixGN = 12.5;
  // The note starts in layout 4.00, where the element must be absent. The search leaves out the
  // first letter, so any element name ending in MixGN would be caught.
  EXPECT_EQ(Escrever(n).find("MixGN"), std::string::npos);
  // Changing the version on the same note is enough to bring the element back, right after
  // cProdANP and with four decimals. The limit is the writer's: the table in CasosDeBorda shows
  // the reader taking pMixGN from a 4.00 document as well.
  n.infNFe.Versao = 3.10;
  const std::string xml = Escrever(n);
  EXPECT_NE(xml.find("<cProdANP>210203001</cProdANP><pMixGN>12.5000</pMixGN>"), std::string::npos) << xml;
  EXPECT_EQ(static_cast<double>(Ler(xml).Det[0].Prod.comb.pMixGN), 12.5);
}

// Documents the program did not write: indented, with declarations, written from the manual's
// examples. Each loads, keeps its key, and writes back valid against the schemas.
TEST(NFeLeitor, DocumentosDoManualGravamDeVoltaValidos) {
  const auto docs = ArquivosDe("fixtures/manual", ".xml");
  ASSERT_GE(docs.size(), 3u);
  for (const std::string& arquivo : docs) {
    SCOPED_TRACE(arquivo);
    const std::string original = LerArquivoTexto(arquivo);
    std::vector<std::string> erros;
    EXPECT_TRUE(ValidarSchemaNFe(original, Schemas(), erros)) << Juntar(erros);  // the sample itself is sound
    TNFe n;
    ASSERT_NO_THROW(n = Ler(original));
    // Copied before writing, because the writer builds the key again and stores it in the same
    // field; compared afterwards, the field would only be checked against itself.
    const std::string id = n.infNFe.ID;
    const std::string xml = Escrever(n);
    EXPECT_EQ(n.infNFe.ID, id);  // the key built again from the read fields is the document's own
    erros.clear();
    EXPECT_TRUE(ValidarSchemaNFe(xml, Schemas(), erros)) << Juntar(erros) << xml;
    // The source files are indented, so the output cannot be compared with them byte for byte.
    // What is asked instead is that a second write of the same note gives the same text.
    EXPECT_EQ(Escrever(n), xml);
  }
}

// A stored nfeProc with the 990 items the layout allows loads completely and writes back the same
// bytes; one item more is refused before any group is read. Its speed against plain libxml2 is
// measured by bench_fiscal_xml.
TEST(NFeLeitor, NfeProcNoLimiteDeItens) {
  TNFe n = NFe55();
  // NFe55 already has one item, so starting at 1 adds 989 and makes 990. The values run through 1
  // to 7, so neighbouring items differ and a swapped or repeated one changes the text.
  for (int i = 1; i < 990; ++i) Item(n, 1 + i % 7);
  AssinaturaFicticia(n);
  Protocolo(n);
  const std::string xml = Escrever(n);
  TNFe lida = Ler(xml);
  EXPECT_EQ(lida.Det.Count(), 990);
  EXPECT_EQ(lida.Det[989].Prod.nItem, 990);
  EXPECT_EQ(lida.procNFe.nProt, "135250000000001");
  EXPECT_EQ(Escrever(lida), xml);

  // The writer still writes the 991st item; the refusal comes from the reader, whose message
  // states both the count found and the limit.
  Item(n, 3);
  try {
    Ler(Escrever(n));
    ADD_FAILURE() << "991 itens lidos";
  } catch (const EKrvException& e) {
    EXPECT_STREQ(e.what(), "Arquivo xml recusado: 991 itens, mais que o máximo de 990 permitido pelo leiaute.");
  }
}

// Documents written by hand from the layout, one for each group that a review found lost or
// changed on write-back: each is valid, reads in and writes back byte for byte, without alerts.
// They are the independent reference the writer's output is compared with.
TEST(NFeLeitor, DocumentosEscritosAMaoVoltamIdenticos) {
  const auto docs = ArquivosDe("fixtures/roundtrip", ".xml");
  ASSERT_GE(docs.size(), 8u);
  for (const std::string& arquivo : docs) {
    SCOPED_TRACE(arquivo);
    // Held in a variable that can change because trailing newlines are stripped from both texts
    // before comparing; a final line end in the file is not a difference in the document.
    std::string original = LerArquivoTexto(arquivo);
    while (!original.empty() && original.back() == '\n') original.pop_back();
    std::vector<std::string> erros;
    EXPECT_TRUE(ValidarSchemaNFe(original, Schemas(), erros)) << Juntar(erros);
    TNFe n = Ler(original);
    // Uses the writer directly instead of Escrever, because the alert list is checked as well and
    // that helper returns only the text.
    TNFeXmlWriter w(n);
    w.TimeZoneConf = FusoFixo();
    w.GerarXml();
    std::string escrito = w.Document().Xml();
    while (!escrito.empty() && escrito.back() == '\n') escrito.pop_back();
    EXPECT_EQ(escrito, original);
    EXPECT_TRUE(w.ListaDeAlertas.empty()) << Juntar(w.ListaDeAlertas);
  }
}

// A zero-rate CBS group read with both values zero goes back out with its type.
TEST(NFeLeitor, GrupoDaAliquotaZeroDaCBSLidoComZerosVoltaNaEscrita) {
  std::string xml = LerArquivoTexto(std::string(KV_SOURCE_DIR) +
                                    "/tests/fiscal/fixtures/roundtrip/compra_governamental_dif_devtrib_zeros.xml");
  const std::string grupo = "<gALCZFMCBS><tpALCZFMCBS>2</tpALCZFMCBS><pAliqEfetRegCBS>0.0000</pAliqEfetRegCBS>"
                            "<vTribRegCBS>0.00</vTribRegCBS></gALCZFMCBS>";
  // The search starts at gCBS so that a vCBS standing earlier in the document is not taken. If
  // gCBS is absent the inner search gives npos, the outer one then finds nothing either, and the
  // assertion stops the test.
  const size_t p = xml.find("<vCBS>", xml.find("<gCBS>"));
  ASSERT_NE(p, std::string::npos);
  xml.insert(p, grupo);
  TNFe n = Ler(xml);
  TNFeXmlWriter w(n);
  w.TimeZoneConf = FusoFixo();
  w.GerarXml();
  // The type must survive although both values are zero, so the group cannot be dropped as empty.
  // The tags on each side also fix its place, between the reduction group and vCBS.
  EXPECT_NE(w.Document().Xml().find("</gRed>" + grupo + "<vCBS>"), std::string::npos) << w.Document().Xml();
}

// What the reader refuses, each with a message that names the cause, and nothing on stderr.
TEST(NFeLeitor, DocumentosRecusadosComACausa) {
  TNFe base = NFe55();
  AssinaturaFicticia(base);
  const std::string nfe = Escrever(base);
  std::string profundo;
  // Three hundred nested elements exceed the 256 levels libxml2 accepts by default, so the refusal
  // comes from the parser and its own message is expected.
  for (int i = 0; i < 300; ++i) profundo += "<a>";
  for (int i = 0; i < 300; ++i) profundo += "</a>";
  const struct {
    const char* nome;
    std::string xml;
    const char* mensagem;
  } casos[] = {
      {"DOCTYPE com entidade",
       "<!DOCTYPE NFe [<!ENTITY nome \"LOJA\">]>" + Trocar(nfe, "MERCADO EXEMPLO LTDA", "&nome;"),
       "Documento XML com declaração DOCTYPE não é aceito."},
      {"profundidade excessiva (causa do libxml2)", profundo, "Excessive depth in document"},
      {"texto acima do leiaute", Trocar(nfe, "<xNome>MERCADO EXEMPLO LTDA</xNome>", "<xNome>" + std::string(5001, 'A') + "</xNome>"),
       "Arquivo xml recusado: o conteúdo de <xNome> é maior que o tamanho permitido pelo leiaute."},
      {"texto acima do leiaute em caracteres, não em bytes (5000 letras acentuadas passam)",
       Trocar(nfe, "<xNome>MERCADO EXEMPLO LTDA</xNome>", "<xNome>" + [] {
         // Each letter is two bytes in UTF-8, so 5000 of them take 10000 bytes. They must load,
         // while the 5001 plain letters of the row above are refused: the limit of 5000 counts
         // characters.
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "\xC3\x81";
         return s;
       }() + "</xNome>"),
       nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testing::internal::CaptureStderr();
    try {
      Ler(c.xml);
      // Reached only when the document was read, which is right for a row whose message is null
      // and a failure for the others.
      EXPECT_EQ(c.mensagem, nullptr) << "lido";
    } catch (const std::exception& e) {
      ASSERT_NE(c.mensagem, nullptr) << e.what();
      // rfind with position 0 tests whether the message begins with the expected text, which
      // leaves room for details after it, such as those the parser adds.
      EXPECT_EQ(std::string(e.what()).rfind(c.mensagem, 0), 0u) << e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// The schema is chosen by the root element's name in the NF-e namespace, whatever its prefix.
TEST(NFeLeitor, SchemaEscolhidoPelaRaiz) {
  TNFe n = NFe55();
  AssinaturaFicticia(n);
  Protocolo(n);
  const std::string proc = Escrever(n);
  // The prefix and the default namespace are both bound to the same address: the root takes the
  // prefix, while the elements inside keep plain names and stay in the NF-e namespace. The closing
  // tag has to be changed with it, or the text would no longer be well formed.
  std::string prefixado = Trocar(proc, "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"",
                                 "<nfe:nfeProc xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\" "
                                 "xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  prefixado = Trocar(prefixado, "</nfeProc>", "</nfe:nfeProc>");
  std::vector<std::string> erros;
  EXPECT_TRUE(ValidarSchemaNFe(prefixado, Schemas(), erros)) << Juntar(erros);
  EXPECT_EQ(Ler(prefixado).procNFe.nProt, "135250000000001");
  erros.clear();
  // The counterpart: the root name is a known one but its namespace is not, so no schema may be
  // chosen. Exactly one error is expected, naming both the element and the namespace.
  EXPECT_FALSE(ValidarSchemaNFe("<nfeProc xmlns=\"urn:outro\"/>", Schemas(), erros));
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0], "Documento sem schema conhecido: elemento raiz <nfeProc> no namespace urn:outro");
}
