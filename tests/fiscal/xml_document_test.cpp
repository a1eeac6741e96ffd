// The XML document object model over libxml2: building, parsing, searching, serialising, and the
// safety of parsing hostile documents.
#include <gtest/gtest.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "fiscal/xml/KrvXmlDocument.h"
#include "support/test_env.h"

using namespace kv::fiscal;

// Drives TKrvXmlDocument through its public calls and compares mostly exact serialised text, so a
// change in child order, escaping, prefixes or the closing newline fails a test. The tests work on
// handles: Root() gives one, Childrens(), Attributes() and Namespaces() lead on from it, and edits
// made through a handle show up in the document's Xml(). Input that cannot be used must raise an
// exception. Each test makes its own documents, but libxml2's last error and registered encodings
// are shared by the process.
TEST(XmlDocument, BuildsAndSerialisesWithBothOptionSets) {
  TKrvXmlDocument doc("NFe", "http://www.portalfiscal.inf.br/nfe");
  auto inf = doc.Root().AddChild("infNFe");
  inf.SetAttribute("versao", "4.00");
  inf.SetAttribute("Id", "NFe1");
  inf.SetAttribute("Id", "NFe2");  // one attribute, the second value
  inf.AddChild("xNome").SetContent("A <B> & C ção");
  inf.AddChild("vazio");
  EXPECT_EQ(inf.Attributes().Count(), 2);
  EXPECT_EQ(inf.Attributes().GetItem("Id").Content(), "NFe2");
  const std::string comDecl = doc.Xml();
  // rfind with start position 0 can match only at index 0, so this is a prefix test.
  EXPECT_EQ(comDecl.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  // The options are read when Xml() runs, so the same tree can be written twice in different
  // forms. With XML_SAVE_NO_EMPTY_ the childless element comes out as <vazio></vazio>, not
  // <vazio/>.
  doc.SaveOptions = XML_SAVE_NO_DECL_ | XML_SAVE_NO_EMPTY_;
  EXPECT_EQ(doc.Xml(),
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe2\">"
            "<xNome>A &lt;B&gt; &amp; C ção</xNome><vazio></vazio></infNFe></NFe>\n");
  EXPECT_EQ(doc.Root().Childrens().Find("infNFe").Childrens().Find("xNome").Content(), "A <B> & C ção");
}

TEST(XmlDocument, ContentAssignmentAndCData) {
  TKrvXmlDocument doc("r");
  doc.SaveOptions = XML_SAVE_NO_DECL_;
  auto a = doc.Root().AddChild("a");
  a.SetContent("<![CDATA[abc]]>");
  EXPECT_EQ(a.Childrens().Count(), 1);
  EXPECT_EQ(a.Childrens().Items(0).NodeType(), ntCData);
  auto b = doc.Root().AddChild("b");
  // An opening CDATA marker with no closing one still yields a CDATA node, but an empty one: both
  // the leading x and the abc are dropped.
  b.SetContent("x<![CDATA[abc");
  EXPECT_EQ(b.Childrens().Items(0).NodeType(), ntCData);
  EXPECT_EQ(b.Content(), "");
  auto c = doc.Root().AddChild("c");
  c.SetContent("a");
  // SetContent adds to what is there, giving "ab", while SetText further down replaces it.
  c.SetContent("b");
  EXPECT_EQ(doc.Xml(), "<r><a><![CDATA[abc]]></a><b><![CDATA[]]></b><c>ab</c></r>\n");
  c.SetText("novo");
  EXPECT_EQ(c.Content(), "novo");
}

TEST(XmlDocument, TextNodesMergeWithoutDanglingHandles) {
  TKrvXmlDocument doc("r");
  auto r = doc.Root();
  r.SetContent("um");
  auto d = doc.CreateElement("x");  // detached, never appended: freed with the document
  (void)d;
  r.SetText("dois");
  // libxml2 joins adjacent text nodes and frees the one being added, so a handle kept on the added
  // node would point at freed memory. "dois" plus "tres" must end as one child.
  r.SetContent("tres");
  EXPECT_EQ(r.Content(), "doistres");
  EXPECT_EQ(r.Childrens().Count(), 1);
  r.SetText("quatro");
  EXPECT_EQ(r.Content(), "quatro");
  // The text keeps its place among the element's children.
  TKrvXmlDocument m;
  m.LoadFromXml("<r>um<x/>fim</r>");
  // Only the leading text "um" is replaced; the x element and the later text "fim" stay as they
  // were.
  m.Root().SetText("dois");
  EXPECT_EQ(m.Root().OuterXml(), "<r>dois<x/>fim</r>");
}

TEST(XmlDocument, ParsesSearchesAndWalks) {
  TKrvXmlDocument doc;
  // A document made without a root name has no root, and the null handle tests as false.
  EXPECT_FALSE(doc.Root());
  doc.LoadFromXml(
      "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
      "<NFe><infNFe><det nItem=\"1\"><prod><vProd>10.50</vProd></prod></det><det nItem=\"2\"/></infNFe>"
      "<ds:Signature><ds:SignedInfo/></ds:Signature></NFe><a:b:c/></nfeProc>");
  auto root = doc.Root();
  auto nfe = root.Childrens().Find("NFe");
  // ASSERT stops the test here, because the checks below all go through this handle.
  ASSERT_TRUE(nfe);
  EXPECT_TRUE(nfe.Childrens().Find("Signature"));  // a declared prefix is not part of the stored name
  EXPECT_TRUE(nfe.Childrens().FindAnyNs("Signature"));
  EXPECT_FALSE(nfe.Childrens().Find("nada"));
  EXPECT_TRUE(nfe.Childrens().FindAll("nada").empty());
  auto inf = nfe.Childrens().Find("infNFe");
  EXPECT_EQ(inf.Childrens().FindAll("det").size(), 2u);
  // Content gathers the text of all descendants: 10.50 sits two levels below the first det, and
  // the empty second det adds nothing.
  EXPECT_EQ(inf.Content(), "10.50");
  // LocalName cuts at the first colon only, so a:b:c gives b:c.
  EXPECT_EQ(root.Childrens().Items(1).LocalName(), "b:c");  // undeclared prefix stays in the name

  // A created element keeps its prefixed name.
  auto ds = doc.CreateElement("ds:Signature");
  nfe.AppendChild(ds);
  EXPECT_EQ(nfe.Childrens().FindAll("ds:Signature").size(), 1u);
  // The search that ignores prefixes counts both elements: the parsed one, stored as Signature,
  // and the created one, stored as ds:Signature. The exact-name search above sees only the latter.
  EXPECT_EQ(nfe.Childrens().FindAllAnyNs("Signature").size(), 2u);

  // The node's own cursor: true per child, then false with a null item, then from the start again.
  TKrvXmlNode filho;
  EXPECT_TRUE(inf.GetNextChild(filho));
  EXPECT_TRUE(inf.GetNextChild(filho));
  EXPECT_FALSE(inf.GetNextChild(filho));
  EXPECT_FALSE(filho);
  EXPECT_TRUE(inf.GetNextChild(filho));
  EXPECT_EQ(filho.Attributes().GetItem("nItem").Content(), "1");

  // Each list names the element it belongs to.
  EXPECT_EQ(inf.Childrens().Parent(), inf);
  EXPECT_EQ(filho.Attributes().Parent(), filho);
  EXPECT_EQ(root.Namespaces().Parent(), root);
  TKrvXMLAttributeListEnumerator en = filho.Attributes().GetEnumerator();
  // The enumerator starts before the first attribute, so MoveNext must succeed before Current is
  // read.
  ASSERT_TRUE(en.MoveNext());
  EXPECT_EQ(en.Current().Name(), "nItem");

  // Removing the first of three children keeps the others in order.
  TKrvXmlDocument d2;
  d2.LoadFromXml("<r><a/><b/><c/></r>");
  d2.Root().Childrens().Remove(d2.Root().Childrens().Items(0));
  EXPECT_EQ(d2.Root().Childrens().Items(0).Name(), "b");
  EXPECT_EQ(d2.Root().Childrens().Items(1).Name(), "c");
  EXPECT_THROW(d2.Root().Childrens().Remove(TKrvXmlNode()), EKrvXmlException);
  // Two children are left after the removal, so the valid indexes are 0 and 1.
  EXPECT_THROW(d2.Root().Childrens().Items(5), EArgumentOutOfRange);
  EXPECT_EQ(d2.Root().InnerXml(), "<b/><c/>");
  EXPECT_EQ(d2.Root().OuterXml(), "<r><b/><c/></r>");
}

// AsDouble reads the program's pt-BR form: a decimal comma and no thousands point.
TEST(XmlDocument, AsDoubleReadsThePtBrNumberForm) {
  // One row of the table; valor is ignored when valido is false, since those rows expect an
  // exception.
  struct Caso {
    const char* texto;
    bool valido;
    double valor;
  };
  // Blanks around the number and a leading minus are accepted. An empty text is an error, not
  // zero.
  const Caso casos[] = {
      {"10,50", true, 10.5}, {" -3,25 ", true, -3.25}, {"7", true, 7},
      {"10.50", false, 0},    // the XML's own dot form is not a pt-BR number
      {"1.234,56", false, 0}, {"", false, 0}, {"abc", false, 0}, {"1,2,3", false, 0},
  };
  for (const auto& caso : casos) {
    // Adds the row's text to any failure message, which would otherwise not show which row failed.
    SCOPED_TRACE(caso.texto);
    TKrvXmlDocument doc("v");
    doc.Root().SetContent(caso.texto);
    if (caso.valido)
      EXPECT_DOUBLE_EQ(doc.Root().AsDouble(), caso.valor);
    else
      EXPECT_THROW(doc.Root().AsDouble(), EConvertError);
  }
}

TEST(XmlDocument, BadInputRaisesAndKeepsTheDocument) {
  TKrvXmlDocument doc;
  doc.LoadFromXml("<ok/>");
  // A failed load must leave the earlier tree in place, which the root name check after it
  // confirms.
  EXPECT_THROW(doc.LoadFromXml("isto não é xml"), EKrvXmlException);
  EXPECT_EQ(doc.Root().Name(), "ok");
  // A text with several errors raises libxml2's last one, as libxml2 words it.
  const std::string ruim = "<a><b></a>";
  // Parses the same text directly with libxml2 to learn its wording at run time, since messages
  // can differ between library releases.
  xmlDocPtr d = xmlReadMemory(ruim.data(), static_cast<int>(ruim.size()), nullptr, nullptr,
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
  // Without the recover option a malformed text normally gives a null document, hence the test
  // before freeing.
  if (d) xmlFreeDoc(d);
  const xmlError* ultimo = xmlGetLastError();
  ASSERT_NE(ultimo, nullptr);
  // The error record belongs to libxml2 and is overwritten by later errors, so the message is
  // copied before LoadFromXml runs. libxml2 ends its messages with a newline, which the loop below
  // strips.
  std::string esperado = ultimo->message;
  while (!esperado.empty() && std::isspace(static_cast<unsigned char>(esperado.back()))) esperado.pop_back();
  try {
    doc.LoadFromXml(ruim);
    ADD_FAILURE();
  } catch (const EKrvXmlException& e) {
    EXPECT_EQ(e.what(), esperado);
    // The tag mismatch is the first error this text causes, so its absence shows that the last one
    // was reported.
    EXPECT_EQ(std::string(e.what()).find("Opening and ending tag mismatch"), std::string::npos) << e.what();
  }
  EXPECT_EQ(doc.Root().Name(), "ok");
  EXPECT_THROW(doc.Root().SetName(""), EKrvXmlException);
  EXPECT_THROW(doc.Root().SetNamespace(" "), EKrvXmlException);
  try {
    doc.Root().SetNamespace("urn:a", "p");
    // One element cannot bind the same prefix to two addresses, so the second call raises.
    doc.Root().SetNamespace("urn:b", "p");
    FAIL();
  } catch (const EKrvXmlException& e) {
    EXPECT_STREQ(e.what(), "Erro ao adicionar namespace");
  }
  // Assigning the current root again leaves it in place.
  auto r = doc.Root();
  // Releasing the old root before attaching the new one would destroy the node here, because both
  // are the same.
  doc.SetRoot(r);
  EXPECT_EQ(doc.Root().Name(), "ok");
  auto novo = doc.CreateElement("novo");
  doc.SetRoot(novo);
  EXPECT_EQ(doc.Root().Name(), "novo");
  doc.Clear();
  EXPECT_FALSE(doc.Root());
}

TEST(XmlDocument, HostileDocumentsNeitherDiscloseFilesNorHang) {
  const std::string segredo = kv::test::NewTempDir("xxe") + "/segredo.txt";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // parser could look for it.
  std::ofstream(segredo) << "SEGREDO-123";
  TKrvXmlDocument doc;
  const std::string xxe = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + segredo +
                          "\">]><r>&x;</r>";
  try {
    // Refusing the document and loading it without the file's text are both accepted. Content and
    // serialised output are checked separately, since an entity could be expanded in either.
    doc.LoadFromXml(xxe);
    EXPECT_EQ(doc.Root().Content().find("SEGREDO"), std::string::npos);
    EXPECT_EQ(doc.Xml().find("SEGREDO"), std::string::npos);
  } catch (const EKrvXmlException&) {
  }
  std::string lol = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  lol += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
  // Each level repeats the previous one ten times: lol1 holds 10 copies, lol2 holds 100, and lol9
  // would hold 1,000,000,000 copies of three letters, about 3 GB if fully expanded.
  for (int i = 2; i <= 9; ++i) {
    lol += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) lol += "&lol" + std::to_string(i - 1) + ";";
    lol += "\">";
  }
  lol += "]><lolz>&lol9;</lolz>";
  auto t0 = std::chrono::steady_clock::now();
  try {
    doc.LoadFromXml(lol);
    EXPECT_LT(doc.Root().Content().size(), 1000u);
    EXPECT_LT(doc.Xml().size(), 10000u);
  } catch (const EKrvXmlException&) {
  }
  // Placed after the try block so that the time limit covers a refusal as well as a successful
  // load.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(XmlDocument, NamespaceChangesKeepEveryUserValid) {
  TKrvXmlDocument doc;
  doc.LoadFromXml("<p:r xmlns:p=\"urn:a\"><p:x p:at=\"1\"/></p:r>");
  // The root, its child and the child's attribute all use this one declaration, so changing its
  // prefix and address must show in all three.
  auto ns = doc.Root().Namespaces().Items(0);
  ns.SetPrefixo("q");
  ns.SetContent("urn:b");
  doc.SaveOptions = XML_SAVE_NO_DECL_;
  EXPECT_EQ(doc.Xml(), "<q:r xmlns:q=\"urn:b\"><q:x q:at=\"1\"/></q:r>\n");
  // Each user of the declaration has to let go of it before it is freed; the output then carries
  // no prefix anywhere.
  doc.Root().Namespaces().Remove(doc.Root().Namespaces().Items(0));
  EXPECT_EQ(doc.Root().Namespaces().Count(), 0);
  EXPECT_EQ(doc.Xml(), "<r><x at=\"1\"/></r>\n");
  // Adding a namespace to a root that has none puts the root itself in it, but leaves the existing
  // child alone.
  auto added = doc.Root().Namespaces().Add("urn:c", "c");
  EXPECT_EQ(added.Prefixo(), "c");
  EXPECT_EQ(doc.Xml(), "<c:r xmlns:c=\"urn:c\"><x at=\"1\"/></c:r>\n");
}

TEST(XmlDocument, ImportMovesAndFiles) {
  TKrvXmlDocument doc("r");
  doc.SaveOptions = XML_SAVE_NO_DECL_;
  // The fragment may have several top-level elements; they are appended in order, and the loose
  // text between them is dropped.
  doc.Root().ImportXml("<a>1</a>texto<b/>");
  EXPECT_EQ(doc.Xml(), "<r><a>1</a><b/></r>\n");
  EXPECT_THROW(doc.Root().ImportXml("<a>"), EKrvXmlException);
  // An empty fragment is accepted and adds nothing; the later comparison of the whole document
  // shows that the failed import left nothing behind either.
  doc.Root().ImportXml("");
  // A node of another document is copied in.
  TKrvXmlDocument outro("o");
  auto n = outro.Root().AddChild("filho");
  doc.Root().AppendChild(n);
  // The handle follows the node: after the append it refers to the copy in doc, and the source
  // document has lost its child.
  EXPECT_EQ(n.Document(), &doc);
  EXPECT_EQ(outro.Root().Childrens().Count(), 0);
  // Moving a node inside the document unlinks it from its old place.
  auto a = doc.Root().Childrens().Find("a");
  doc.Root().Childrens().Find("b").AppendChild(a);
  EXPECT_EQ(doc.Xml(), "<r><b><a>1</a></b><filho/></r>\n");
  // Putting an ancestor under its own descendant would make a cycle in the tree, so it is refused.
  EXPECT_THROW(a.AppendChild(doc.Root()), EKrvXmlException);
  const std::string arq = kv::test::NewTempDir("xml") + "/d.xml";
  doc.SaveToFile(arq);
  TKrvXmlDocument lido;
  lido.LoadFromFile(arq);
  // The two children are b and filho; a is now nested inside b and is not counted.
  EXPECT_EQ(lido.Root().Childrens().Count(), 2);
}

// The program's end releases libxml2's process-wide state (run in a process of its own, since that
// state is the whole process's): what was registered with libxml2 is gone, a second release is
// harmless, a document made afterwards still parses, and the process still exits cleanly.
TEST(XmlDocumentDeathTest, EndReleasesLibxml2State) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process reports through its exit code alone, so the results are gathered into
  // booleans and turned into 0 or 1. The document antes is created before the release and read
  // after it, to show that an existing tree stays usable.
  EXPECT_EXIT(
      {
        TKrvXmlDocument antes;
        antes.LoadFromXml("<a>1</a>");
        auto copia = [](unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
          // Copies no more than the smaller of the two lengths, so neither buffer is overrun, and
          // reports that count as both read and written.
          const int n = std::min(*outlen, *inlen);
          std::memcpy(out, in, static_cast<size_t>(n));
          *outlen = *inlen = n;
          return n;
        };
        xmlNewCharEncodingHandler("X-KV-FIM", copia, copia);
        const bool registrado = xmlFindCharEncodingHandler("X-KV-FIM") != nullptr;
        FinalizarLibXml();
        const bool liberado = xmlFindCharEncodingHandler("X-KV-FIM") == nullptr;
        FinalizarLibXml();
        TKrvXmlDocument depois;
        depois.LoadFromXml("<b>2</b>");
        const bool funciona = depois.Root().Content() == "2" && antes.Root().Content() == "1";
        std::exit(registrado && liberado && funciona ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
