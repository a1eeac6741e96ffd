// Typed reading of node values, signature values, the tag extractor, the text generator and the
// nfeProc builder.
#include <gtest/gtest.h>

#include <fstream>

#include "fiscal/xml/KrvXmlReader.h"
#include "fiscal/xml/pcnLeitor.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/writer/pcnProcNFe.h"
#include "support/test_env.h"

using namespace kv::fiscal;

namespace {

TKrvVariant Ler(const std::string& texto, TKrvTipoCampo tipo, bool intString = false) {
  TKrvXmlDocument doc;
  doc.LoadFromXml("<v>" + texto + "</v>");
  doc.Root().SetFloatIsIntString(intString);
  return LerConteudoNo(doc.Root(), tipo);
}

const char* kProt =
    "<protNFe versao=\"4.00\"><infProt Id=\"ID135250000000001\"><tpAmb>2</tpAmb><chNFe>35250311222333000181650010000001231123456707</chNFe>"
    "<nProt>135250000000001</nProt></infProt></protNFe>";

}  // namespace

TEST(XmlLeitura, TypedNodeValues) {
  EXPECT_EQ(LerConteudoNo(TKrvXmlNode(), tcInt).AsInteger(), 0);
  EXPECT_EQ(LerConteudoNo(TKrvXmlNode(), tcStr).AsString(), "");
  EXPECT_FALSE(LerConteudoNo(TKrvXmlNode(), tcBool).AsBoolean());
  EXPECT_DOUBLE_EQ(LerConteudoNo(TKrvXmlNode(), tcDat).AsFloat(), 0);
  EXPECT_EQ(Ler("-15", tcInt).AsInteger(), -15);  // the sign of a whole number is kept
  EXPECT_EQ(Ler("12a3", tcInt).AsInteger(), 123);
  EXPECT_EQ(Ler("abc", tcInt).AsInteger(), 0);
  EXPECT_DOUBLE_EQ(Ler("10.50", tcDe2).AsFloat(), 10.5);
  EXPECT_DOUBLE_EQ(Ler("1.234,56", tcDe2).AsFloat(), 1234.56);
  EXPECT_DOUBLE_EQ(Ler("", tcDe2).AsFloat(), 0);
  EXPECT_DOUBLE_EQ(Ler("x", tcDe2).AsFloat(), 0);
  EXPECT_DOUBLE_EQ(Ler("1234", tcDe3, true).AsFloat(), 1.234);
  EXPECT_DOUBLE_EQ(Ler("5", tcDe2, true).AsFloat(), 0.05);
  EXPECT_DOUBLE_EQ(Ler("", tcDe2, true).AsFloat(), 0);  // nothing but the padding
  EXPECT_THROW(Ler("1x", tcDe2, true), EConvertError);
  EXPECT_TRUE(Ler("TRUE", tcBool).AsBoolean());
  EXPECT_FALSE(Ler("1", tcBool).AsBoolean());
  EXPECT_FALSE(Ler("false", tcBool).AsBoolean());
  const TDateTime esperado = EncodeDateTime(2024, 5, 10, 14, 30, 0);
  EXPECT_DOUBLE_EQ(Ler("2024-05-10T14:30:00-03:00", tcDatHor).AsDateTime(), esperado);
  EXPECT_DOUBLE_EQ(Ler("2024-05-10T14:30:00Z", tcDatHor).AsDateTime(), esperado);
  EXPECT_DOUBLE_EQ(Ler("0000-00-00", tcDat).AsDateTime(), 0);
  EXPECT_DOUBLE_EQ(Ler("08:05", tcHor).AsDateTime(), EncodeTime(8, 5, 0));
  EXPECT_DOUBLE_EQ(Ler("10052024", tcDatBol).AsDateTime(), EncodeDate(2024, 5, 10));
}

TEST(XmlLeitura, CnpjCpfSignatureAndTextCleaning) {
  TKrvXmlDocument doc;
  doc.LoadFromXml("<emit xmlns:p=\"urn:x\"><CNPJ> </CNPJ><CPF>12345678909</CPF></emit>");
  EXPECT_EQ(LerCNPJCPFDoNo(doc.Root()), "12345678909");
  doc.LoadFromXml("<emit><p:CNPJ>11222333000181</p:CNPJ></emit>");  // undeclared prefix: exact match fails
  EXPECT_EQ(LerCNPJCPFDoNo(doc.Root()), "");

  doc.LoadFromXml(
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe1\">"
      "<DigestValue>ZGln</DigestValue></Reference></SignedInfo><SignatureValue>c2ln</SignatureValue></Signature>");
  TSignature sig;
  LerAssinaturaDoNo(doc.Root(), sig);
  EXPECT_EQ(sig.URI, "#NFe1");
  EXPECT_EQ(sig.DigestValue, "ZGln");
  EXPECT_EQ(sig.SignatureValue, "c2ln");
  EXPECT_EQ(sig.X509Certificate, "");
  std::string texto = sig.GerarXML();
  EXPECT_NE(texto.find("<Reference URI=\"#NFe1\">"), std::string::npos);
  EXPECT_NE(texto.find("<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"), std::string::npos);
  EXPECT_NE(texto.find("<X509Certificate></X509Certificate>"), std::string::npos);

  EXPECT_EQ(TratarTextoXml(true, "a  b   c\r\nd", true, true, ";"), "a b c;d");
  EXPECT_EQ(TratarTextoXml(false, " São\x01 Paulo\x08 ", false, false, ";"), "São Paulo");
}

TEST(XmlLeitura, TagExtractor) {
  TLeitor l;
  l.Arquivo = std::string("<ret>") + kProt +
              "<protNFe versao=\"4.00\"><infProt><chNFe>KEY2</chNFe><nProt>2</nProt>"
              "<xNome Id=\"a\">Joao &amp; Maria</xNome><dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto>"
              "<dh2>10/05/2024 14:30:00</dh2><h>08:05</h><h2>08:05:00</h2><b>true</b></infProt></protNFe></ret>";
  EXPECT_NE(l.rExtrai(1, "protNFe", "", 2), "");
  EXPECT_EQ(l.rCampo(tcStr, "chnfe").AsString(), "KEY2");
  EXPECT_EQ(l.rCampo(tcStr, "xNome").AsString(), "Joao & Maria");
  EXPECT_EQ(l.rCampo(tcEsp, "xNome").AsString(), "Joao &amp; Maria");
  const TDateTime esperado = EncodeDateTime(2024, 5, 10, 14, 30, 0);
  EXPECT_DOUBLE_EQ(l.rCampo(tcDatHor, "dhRecbto").AsDateTime(), esperado);
  EXPECT_DOUBLE_EQ(l.rCampo(tcDatHor, "dh2").AsDateTime(), esperado);
  EXPECT_THROW(l.rCampo(tcHor, "h"), EConvertError);
  EXPECT_DOUBLE_EQ(l.rCampo(tcHor, "h2").AsDateTime(), EncodeTime(8, 5, 0));
  try {
    l.rCampo(tcBool, "b");
    FAIL();
  } catch (const EKrvException& e) {
    EXPECT_STREQ(e.what(), "Tag <B> com conteúdo inválido. true");
  }
  EXPECT_EQ(l.rExtrai(1, "protNFe", "", 3), "");
  EXPECT_EQ(l.rExtrai(1, "infProt"), l.Grupo);  // an opening tag with attributes
  EXPECT_EQ(l.rAtributo("Id", "infProt"), "ID135250000000001");
  EXPECT_THROW(l.rExtrai(11, "x"), EArgumentOutOfRange);

  l.Grupo = "<dest><CNPJ>11222333000181</CNPJ></dest>";
  EXPECT_EQ(l.rCampo(tcStr, "CNPJ", "dest").AsString(), "");
  // A field with attributes before a stop tag: its content starts after the last ">" before the
  // stop tag, so what lies between the field and the stop tag is not its text.
  l.Grupo = "<g><n a=\"1\">-15</n><x>9</x><stop>z</stop></g>";
  EXPECT_EQ(l.rCampo(tcStr, "n", "stop").AsString(), "");
  EXPECT_EQ(l.rCampo(tcStr, "n").AsString(), "-15");
  EXPECT_EQ(l.rCampo(tcInt, "n").AsInteger(), -15);  // the sign is kept
  l.Grupo = "<Reference URI='#NFe1'><X/></Reference>";
  EXPECT_EQ(l.rAtributo("URI", "Reference"), "#NFe1");
  EXPECT_EQ(TLeitor::PosLast("a", "banana"), 6u);
  l.GroupStore();
  l.Grupo = "x";
  l.GroupRestore();
  EXPECT_EQ(l.Grupo, "<Reference URI='#NFe1'><X/></Reference>");
  l.GroupRestore();
  EXPECT_EQ(l.Grupo, l.Arquivo);
}

TEST(XmlLeitura, TextGeneratorFieldsAndAlerts) {
  TGerador g;
  g.wCampo(tcStr, "A01", "x", 1, 10, 1, "");
  g.wCampo(tcStr, "A02", "y", 0, 10, 1, "");
  g.wCampo(tcStr, "A03", "opc", 1, 10, 0, "");
  g.wCampo(tcInt, "A04", "n", 3, 5, 1, 5);
  g.wCampo(tcInt, "A05", "z", 1, 5, 0, 0);
  g.wCampo(tcInt, "A06", "zr", 1, 5, 1, 0);
  g.wCampo(tcDe2, "A07", "v", 1, 15, 1, 12.3456);
  g.wCampo(tcDe2, "A08", "w", 1, 15, 1, 0.125);
  g.wCampo(tcDatHor, "A09", "dh", 19, 19, 1, EncodeDateTime(2024, 5, 10, 14, 30, 0));
  g.wCampo(tcDatHor, "A10", "dz", 19, 19, 0, 0.0);
  g.wCampo(tcStr, "A11", "t", 1, 60, 1, "a<b & c\nd\x01");
  g.wCampo(tcStr, "A12", "longo", 1, 3, 1, "abcd", "Descr");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<x/><y/><n>005</n><zr>0</zr><v>12.35</v><w>0.13</w><dh>2024-05-10T14:30:00</dh>"
            "<t>a&lt;b &amp; cd</t><longo>abcd</longo>");
  ASSERT_EQ(g.ListaDeAlertas.size(), 2u);
  EXPECT_EQ(g.ListaDeAlertas[0], "TAG: ID:A01/x() - Nenhum valor informado.");
  EXPECT_EQ(g.ListaDeAlertas[1], "TAG: ID:A12/longo(Descr) - Tamanho maior que o máximo permitido [abcd].");

  TGerador c;
  c.Opcoes.DecimalChar = ',';
  c.wCampo(tcDe2, "", "v", 1, 15, 1, 12.3456);
  c.Opcoes.SuprimirDecimais = true;
  c.wCampo(tcDe2, "", "s", 1, 15, 1, 12.0);
  EXPECT_EQ(c.ArquivoFormatoXML, "<v>12,35</v><s>12</s>");

  TGerador i;
  i.Opcoes.IdentarXML = true;
  i.wGrupo("grupo");
  i.wCampo(tcStr, "", "f", 1, 5, 1, "x");
  i.wGrupo("/grupo");
  EXPECT_EQ(i.ArquivoFormatoXML, "<grupo>\r\n   <f>x</f>\r\n</grupo>\r\n");
  // Indented, a required empty field keeps the short or the long form the options ask for.
  TGerador il;
  il.Opcoes.IdentarXML = true;
  il.Opcoes.TagVaziaNoFormatoResumido = false;
  il.wCampo(tcStr, "", "e", 0, 5, 1, "", "", true, "a=\"1\"");
  EXPECT_EQ(il.ArquivoFormatoXML, "<e></e>\r\n");

  // A value that does not convert: a decimal as 0.00 whatever the separator, a 32-bit integer as 0.
  TGerador n;
  n.Opcoes.DecimalChar = ',';
  n.wCampo(tcDe2, "", "d", 1, 15, 1, "abc");
  n.wCampo(tcInt, "", "i", 1, 11, 1, int64_t{4294967301});
  n.wCampo(tcInt64, "", "l", 1, 11, 1, int64_t{4294967301});
  EXPECT_EQ(n.ArquivoFormatoXML, "<d>0.00</d><i>0</i><l>4294967301</l>");

  // The tag path of an alert holds the declaration and each opening tag with its attributes.
  TGerador t;
  t.wGrupo("?xml version=\"1.0\"?", "", false);
  t.wGrupo("g versao=\"1.00\"");
  t.wCampo(tcStr, "B01", "f", 1, 2, 1, "");
  ASSERT_EQ(t.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(t.ListaDeAlertas[0], "TAG:<?xml version=\"1.0\"?><g versao=\"1.00\"> ID:B01/f() - Nenhum valor informado.");

  TGerador d;
  d.wCampoCNPJCPF("C02", "C02a", "12345678909");
  d.wCampoCNPJCPF("C02", "C02a", "123456789");
  d.wCampoCNPJCPF("C02", "C02a", "1122233300018");
  EXPECT_EQ(d.ArquivoFormatoXML, "<CPF>12345678909</CPF><CPF>00123456789</CPF><CNPJ>01122233300018</CNPJ>");
  // An empty CNPJ: required, 14 zeros reported as invalid; optional, nothing. More than 14 digits are
  // cut to the first 14.
  TGerador e;
  e.wCampoCNPJCPF("C02", "C02a", "");
  e.wCampoCNPJCPF("C02", "C02a", " ", false);
  e.wCampoCNPJCPF("C02", "C02a", "112223330001819");
  EXPECT_EQ(e.ArquivoFormatoXML, "<CNPJ>00000000000000</CNPJ><CNPJ>11222333000181</CNPJ>");
  ASSERT_EQ(e.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(e.ListaDeAlertas[0], "TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido.");
  // Without the zeros, a required empty one is an empty element; its size starts at 0, so no alert.
  TGerador z;
  z.wCampoCNPJCPF("C02", "C02a", "", true, false);
  EXPECT_EQ(z.ArquivoFormatoXML, "<CNPJ/>");
  EXPECT_TRUE(z.ListaDeAlertas.empty()) << z.ListaDeAlertas[0];

  TGerador v;
  v.Opcoes.SomenteValidar = true;
  v.wGrupo("g");
  v.wCampo(tcStr, "B01", "f", 1, 2, 1, "");
  EXPECT_EQ(v.ArquivoFormatoXML, "<g>");
  ASSERT_EQ(v.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(v.ListaDeAlertas[0], "TAG:<g> ID:B01/f() - Nenhum valor informado.");

  // The size check counts the text whether the field is empty or not: an optional zero whose text
  // "0.00" is over its maximum is not written and still reported, without the value.
  TGerador m;
  m.wCampo(tcDe2, "B02", "z", 1, 2, 0, 0.0);
  EXPECT_EQ(m.ArquivoFormatoXML, "");
  ASSERT_EQ(m.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(m.ListaDeAlertas[0], "TAG: ID:B02/z() - Tamanho maior que o máximo permitido.");

  // A file that cannot be written is an error, never a saved document.
  TGerador s;
  s.wTexto("<a/>");
  EXPECT_THROW(s.SalvarArquivo("/nonexistent-dir/x.xml", fgXML), EKrvException);
}

// The text layout: each group's record filled field by field; the unfilled fields of every record,
// a repeated one included, left empty; a record never touched dropped; the record name's last letter
// in lower case.
TEST(XmlLeitura, TextLayoutRecordsFromTheGroups) {
  TGerador g;
  g.LayoutArquivoTXT = {"<ITEM>ITEM|^ID^|OBS\xC2\xA8|PROD\xC2\xA8|QTD\xC2\xA8", "<NADA>NADA|X\xC2\xA8"};
  for (const char* prod : {"A1", "B2"}) {
    g.wGrupo("item", "item");
    g.wCampo(tcStr, "", "prod", 1, 10, 1, prod);
    g.wCampo(tcInt, "", "qtd", 1, 5, 1, 3);
    g.wGrupo("/item");
  }
  g.wGrupo("nada", "nada");
  g.wGrupo("/nada");
  g.gtAjustarRegistros("NFe1");
  EXPECT_EQ(g.ArquivoFormatoTXT, "ITEm|NFe1||A1|3\r\nITEm|NFe1||B2|3\r\n");
}

// A control character other than tab, LF and CR never reaches the text, whether the accents are kept
// or the text goes unparsed: the document would not be XML. Everything else of an unparsed text stays.
TEST(XmlLeitura, TextGeneratorDropsControlCharacters) {
  TGerador g;
  g.Opcoes.RetirarAcentos = false;
  g.wCampo(tcStr, "", "a", 1, 60, 1, "a\x01\x1Fção");
  g.wCampo(tcStr, "", "b", 1, 60, 1, "a\x02\tb  <c>ç\x0B", "", false);
  EXPECT_EQ(g.ArquivoFormatoXML, "<a>ação</a><b>a\tb  <c>ç</b>");
}

TEST(XmlLeitura, NfeProcFromPiecesFilesAndFields) {
  const std::string nfe =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
      "Id=\"NFe35250311222333000181650010000001231123456707\" versao=\"4.00\"/></NFe>";
  TProcNFe p;
  p.XML_NFe = nfe;
  p.XML_prot = kProt;
  p.Versao = "4.00";
  EXPECT_TRUE(p.GerarXML());
  EXPECT_EQ(p.Gerador().ArquivoFormatoXML,
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                        "xmlns=\"http://www.portalfiscal.inf.br/nfe\">") +
                nfe.substr(nfe.find("<NFe")) + kProt + "</nfeProc>");

  TProcNFe vazio;
  vazio.XML_NFe = nfe;
  EXPECT_TRUE(vazio.GerarXML());
  EXPECT_EQ(vazio.Gerador().ArquivoFormatoXML, "");

  const std::string pasta = kv::test::NewTempDir("proc");
  std::ofstream(pasta + "/nfe.xml") << nfe;
  std::ofstream(pasta + "/ret.xml") << "<retConsReciNFe><protNFe versao=\"4.00\"><infProt><chNFe>OUTRA</chNFe>"
                                       "<nProt>1</nProt></infProt></protNFe><protNFe versao=\"4.00\"><infProt>"
                                       "<chNFe>35250311222333000181650010000001231123456707</chNFe>"
                                       "<nProt>999</nProt></infProt></protNFe></retConsReciNFe>";
  TProcNFe f;
  f.PathNFe = pasta + "/nfe.xml";
  f.PathRetConsReciNFe = pasta + "/ret.xml";
  f.Versao = "4.00";
  EXPECT_TRUE(f.GerarXML());
  EXPECT_EQ(f.nProt, "999");
  EXPECT_NE(f.XML_prot.find("<infProt Id=\"ID999\">"), std::string::npos);
  EXPECT_NE(f.Gerador().ArquivoFormatoXML.find("</protNFe></nfeProc>"), std::string::npos);

  std::ofstream(pasta + "/sit.xml") << "<retConsSitNFe><tpAmb>2</tpAmb><cStat>101</cStat><xMotivo>Cancelado</xMotivo>"
                                       "<protNFe><infProt><nProt>1</nProt></infProt></protNFe><retCancNFe><infCanc>"
                                       "<dhRecbto>2024-05-10T10:00:00-03:00</dhRecbto><nProt>777</nProt></infCanc>"
                                       "</retCancNFe></retConsSitNFe>";
  TProcNFe s;
  s.PathNFe = pasta + "/nfe.xml";
  s.PathRetConsSitNFe = pasta + "/sit.xml";
  s.Versao = "4.00";
  EXPECT_TRUE(s.GerarXML());
  EXPECT_NE(s.XML_prot.find("<infProt Id=\"ID777\">"), std::string::npos);
  EXPECT_NE(s.XML_prot.find("<dhRecbto>2024-05-10T10:00:00-03:00</dhRecbto><nProt>777</nProt>"), std::string::npos);

  TProcNFe c;
  c.PathNFe = pasta + "/nfe.xml";
  c.nProt = "135";
  c.verAplic = "SP_NFE_PL_009";
  c.Versao = "2.00";
  c.dhRecbto = EncodeDateTime(2024, 5, 10, 10, 0, 0);
  EXPECT_TRUE(c.GerarXML());
  EXPECT_NE(c.XML_prot.find("<infProt Id=\"ID135\">"), std::string::npos);
  EXPECT_NE(c.XML_prot.find("<dhRecbto>2024-05-10T10:00:00</dhRecbto>"), std::string::npos);
  c.XML_NFe.clear();
  c.XML_prot.clear();
  c.Versao = "4.00";
  c.TimeZoneConf = {tzManual, "-04:00"};
  EXPECT_TRUE(c.GerarXML());
  EXPECT_NE(c.XML_prot.find("<dhRecbto>2024-05-10T10:00:00-04:00</dhRecbto>"), std::string::npos);

  TProcNFe m;
  m.PathNFe = pasta + "/nao-existe.xml";
  EXPECT_FALSE(m.GerarXML());
  ASSERT_GE(m.Gerador().ListaDeAlertas.size(), 2u);
  EXPECT_EQ(m.Gerador().ListaDeAlertas[0], "TAG: ID:XR04/NFE(NFE) - Arquivo não encontrado.");
  EXPECT_EQ(m.Gerador().ListaDeAlertas[1], "TAG: ID:XR01/ID/NFE(Numero da chave da NFe) - Nenhum valor informado.");
  EXPECT_EQ(m.Gerador().ArquivoFormatoXML, "");
}

// A note text with no NFe element is refused with an alert, never wrapped as an empty nfeProc; the
// texts a protocol made from its fields carries are escaped.
TEST(XmlLeitura, NfeProcSemNFeRecusadoETextosEscapados) {
  TProcNFe p;
  p.XML_NFe = "<enviNFe><idLote>1</idLote></enviNFe>";
  p.XML_prot = kProt;
  p.Versao = "4.00";
  EXPECT_FALSE(p.GerarXML());
  ASSERT_EQ(p.Gerador().ListaDeAlertas.size(), 1u);
  EXPECT_EQ(p.Gerador().ListaDeAlertas[0], "TAG: ID:XR02/NFe(Documento NF-e) - Conteúdo inválido.");
  EXPECT_EQ(p.Gerador().ArquivoFormatoXML, "");

  // Only the first NFe element, up to its own end tag, goes into the nfeProc.
  TProcNFe l;
  l.XML_NFe = "<lote><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a>1</a></NFe>"
              "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a>2</a></NFe></lote>";
  l.XML_prot = kProt;
  l.Versao = "4.00";
  EXPECT_TRUE(l.GerarXML());
  EXPECT_NE(l.Gerador().ArquivoFormatoXML.find(std::string("<a>1</a></NFe>") + kProt), std::string::npos);
  EXPECT_EQ(l.Gerador().ArquivoFormatoXML.find("<a>2</a>"), std::string::npos);

  const std::string pasta = kv::test::NewTempDir("procesc");
  std::ofstream(pasta + "/nfe.xml") << "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                                       "Id=\"NFe35250311222333000181650010000001231123456707\" versao=\"4.00\"/></NFe>";
  TProcNFe c;
  c.PathNFe = pasta + "/nfe.xml";
  c.nProt = "135";
  c.Versao = "4.00";
  c.xMotivo = "Rejeição: valor < 0 & \"fora\"";
  EXPECT_TRUE(c.GerarXML());
  EXPECT_NE(c.XML_prot.find("<xMotivo>Rejeição: valor &lt; 0 &amp; &quot;fora&quot;</xMotivo>"), std::string::npos)
      << c.XML_prot;
  TKrvXmlDocument doc;
  EXPECT_NO_THROW(doc.LoadFromXml(c.Gerador().ArquivoFormatoXML));
}
