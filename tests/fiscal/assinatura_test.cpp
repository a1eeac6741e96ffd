// XML signing and schema validation: an NFC-e signed by the component verifies with xmlsec1 (an
// independent implementation) trusting only the test authority; changed bytes fail both checks;
// signing is repeatable; hostile or badly encoded input is refused with nothing signed.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include "fiscal/component/KrvDFeXsLibXml2.h"
#include "componente_fixture.h"

namespace kv::fiscal::teste {
namespace {

NotaFiscal& NotaNFCe(TKrvNFe& c) {
  NotaFiscal& n = c.NotasFiscais().Add();
  n.NFe() = NFCeMinima();
  return n;
}

size_t Contar(const std::string& s, const std::string& sub) {
  size_t n = 0;
  for (size_t p = s.find(sub); p != std::string::npos; p = s.find(sub, p + 1)) ++n;
  return n;
}

std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

TEST(Assinatura, SignedNFCeVerifiesIndependently) {
  auto c = ComponenteNFCe();
  NotaFiscal& n = NotaNFCe(*c);
  n.Assinar();
  const std::string xml = n.XMLAssinado();
  EXPECT_EQ(n.XMLOriginal(), xml);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_EQ(xml.find('\n'), std::string::npos);
  // QR code and consultation URL added, after infNFe and before the signature.
  const size_t fimInf = xml.find("</infNFe>"), supl = xml.find("<infNFeSupl>"), sig = xml.find("<Signature");
  ASSERT_NE(supl, std::string::npos);
  EXPECT_LT(fimInf, supl);
  EXPECT_LT(supl, sig);
  EXPECT_NE(xml.find("<qrCode>https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
                     "ConsultaQRCode.aspx?p=" + n.NumID() + "|2|2|1|"),
            std::string::npos);
  EXPECT_NE(xml.find("<urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica</urlChave>"),
            std::string::npos);
  EXPECT_NE(xml.find("<Reference URI=\"#NFe" + n.NumID() + "\">"), std::string::npos);
  EXPECT_EQ(Contar(xml, "<Signature xmlns"), 1u);
  EXPECT_EQ(n.NFe().signature.URI, "#NFe" + n.NumID());

  EXPECT_TRUE(VerificaComXmlsec1(xml));
  std::string msg;
  EXPECT_TRUE(c->SSL().VerificarAssinatura(xml, msg, "infNFe")) << msg;
  EXPECT_FALSE(c->SSL().CertificadoLido());  // a check leaves no certificate loaded

  // One changed byte inside infNFe fails both verifiers.
  std::string alterado = xml;
  const size_t p = alterado.find("<xNome>");
  alterado[p + 7] = alterado[p + 7] == 'X' ? 'Y' : 'X';
  EXPECT_FALSE(VerificaComXmlsec1(alterado));
  EXPECT_FALSE(c->SSL().VerificarAssinatura(alterado, msg, "infNFe"));
  EXPECT_EQ(msg, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
  // An empty digest value is no digest at all: refused as such, and the check still unloads.
  std::string semDigest = xml;
  const size_t dv = semDigest.find("<DigestValue>") + 13;
  semDigest.erase(dv, semDigest.find("</DigestValue>") - dv);
  c->SSL().CarregarCertificado();
  EXPECT_EQ(Mensagem([&] { c->SSL().VerificarAssinatura(semDigest, msg, "infNFe"); }), "Hash vazio");
  EXPECT_FALSE(c->SSL().CertificadoLido());
  // The signed element is found by its name, not through the reference: a reference changed after
  // signing still finds infNFe intact, and only the signature over SignedInfo fails.
  std::string outraRef = ReplaceAll(xml, "<Reference URI=\"#NFe", "<Reference URI=\"#Outra");
  EXPECT_FALSE(c->SSL().VerificarAssinatura(outraRef, msg, "infNFe"));
  EXPECT_EQ(msg, "");  // the check's answer alone
  // Likewise a certificate in the signature that cannot be read.
  std::string semCertificado = xml;
  const size_t ini = semCertificado.find("<X509Certificate>") + 17;
  semCertificado.replace(ini, semCertificado.find("</X509Certificate>") - ini, "AAAA");
  EXPECT_FALSE(c->SSL().VerificarAssinatura(semCertificado, msg, "infNFe"));
  EXPECT_EQ(msg, "");
  EXPECT_FALSE(VerificaComXmlsec1(outraRef));

  // The saved file holds the signed text, under the key's name, in the CNPJ/month/model folders.
  EXPECT_TRUE(n.NomeArq.empty());
  n.GravarXML();
  EXPECT_EQ(std::filesystem::path(n.NomeArq).filename().string(), n.NumID() + "-nfe.xml");
  EXPECT_EQ(LerBinario(n.NomeArq), xml);

  // Valid against the installed schemas.
  EXPECT_NO_THROW(n.Validar());
}

TEST(Assinatura, SigningIsRepeatableAndReplacesTheOldSignature) {
  auto c = ComponenteNFCe();
  NotaFiscal& n = NotaNFCe(*c);
  n.Assinar();
  const std::string primeira = n.XMLAssinado();
  n.Assinar();
  EXPECT_EQ(n.XMLAssinado(), primeira);
  // Signing the signed text again through the facade gives one signature, still valid.
  const std::string de_novo = c->SSL().Assinar(primeira, "NFe", "infNFe");
  EXPECT_EQ(Contar(de_novo, "<Signature xmlns"), 1u);
  EXPECT_EQ(de_novo, primeira);
  EXPECT_TRUE(VerificaComXmlsec1(de_novo));
}

// The supplement's size alerts, raised after signing, reach the note's alerts and the validation
// failure like every other alert of the note.
TEST(Assinatura, SupplementSizeAlertsReachTheNoteAndItsValidation) {
  auto c = ComponenteNFCe();
  const std::string url = "https://sp/consulta/" + std::string(70, 'c');  // 90 characters
  const std::string ini = kv::test::NewTempDir("ini") + "/t.ini";
  GravarTexto(ini, "[NFCe_SP_H]\nURL-QRCode=https://sp/qrcode\nURL-ConsultaNFCe=" + url + "\n");
  c->Configuracoes().Arquivos().SetIniServicos(ini);
  NotaFiscal& n = NotaNFCe(*c);
  n.Assinar();
  ASSERT_NE(n.XMLAssinado().find("<urlChave>" + url + "</urlChave>"), std::string::npos);
  const std::string alerta = "Tamanho maior que o máximo permitido [" + url + "]";
  EXPECT_NE(n.Alertas.find("/urlChave("), std::string::npos) << n.Alertas;
  EXPECT_NE(n.Alertas.find(alerta), std::string::npos) << n.Alertas;
  EXPECT_TRUE(VerificaComXmlsec1(n.XMLAssinado()));
  const std::string m = Mensagem([&] { n.Validar(); });
  EXPECT_NE(m.find(alerta), std::string::npos) << m;
}

// A folder argument of blanks is no folder: the note goes under its bare name, which saving puts in
// the files folder (never at the root of the disk); a folder given with blanks around is trimmed.
TEST(Assinatura, FolderOfBlanksSavesIntoTheFilesFolder) {
  auto c = ComponenteNFCe();
  NotaFiscal& n = NotaNFCe(*c);
  n.GerarXML();
  EXPECT_EQ(n.CalcularNomeArquivoCompleto("x-nfe.xml", "   "), "x-nfe.xml");
  EXPECT_EQ(n.CalcularNomeArquivoCompleto("x-nfe.xml", " /tmp/a "), "/tmp/a/x-nfe.xml");
  EXPECT_EQ(n.CalcularNomeArquivoCompleto("", "/tmp/a/"), "/tmp/a/" + n.NumID() + "-nfe.xml");
  ASSERT_TRUE(n.GravarXML("", "   "));
  EXPECT_EQ(n.NomeArq, n.NumID() + "-nfe.xml");
  EXPECT_EQ(LerBinario(c->Configuracoes().Arquivos().PathSalvar() + n.NomeArq), n.XMLOriginal());
}

TEST(Assinatura, EventsAndLineBreaksVerify) {
  auto c = ComponenteNFCe();
  const std::string evento =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
      "<infEvento Id=\"ID1101113525031122233300018165001000001001120250310601\"><cOrgao>35</cOrgao>"
      "<tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>35250311222333000181650010000010011202503106</chNFe>"
      "<dhEvento>2025-03-10T19:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
      "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
      "<nProt>135250000000001</nProt><xJust>Cliente desistiu da compra\r\nna hora</xJust></detEvento>"
      "</infEvento></evento>";
  const std::string assinado = c->SSL().Assinar(evento, "evento", "infEvento");
  EXPECT_EQ(assinado.find('\n'), std::string::npos);
  EXPECT_EQ(assinado.find('\r'), std::string::npos);
  EXPECT_NE(assinado.find("Cliente desistiu da comprana hora"), std::string::npos);
  EXPECT_TRUE(VerificaComXmlsec1(assinado, "infEvento"));
  std::string msg;
  EXPECT_TRUE(c->SSL().VerificarAssinatura(assinado, msg, "infEvento")) << msg;

  // A document indented with line breaks is signed as it will be sent: without them.
  std::string indentado = evento;
  indentado = ReplaceAll(indentado, "<cOrgao>", "\n    <cOrgao>");
  const std::string assinado2 = c->SSL().Assinar(indentado, "evento", "infEvento");
  EXPECT_TRUE(VerificaComXmlsec1(assinado2, "infEvento"));
}

TEST(Assinatura, HostileOrMisencodedInputIsRefused) {
  auto c = ComponenteNFCe();
  const std::string segredo = kv::test::NewTempDir("segredo") + "/segredo.txt";
  GravarTexto(segredo, "SEGREDO-DO-SISTEMA");
  const std::string comEntidade =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE NFe [<!ENTITY x SYSTEM \"file://" + segredo +
      "\">]><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\">"
      "<xNome>&x;</xNome></infNFe></NFe>";
  const std::string m1 = Mensagem([&] { c->SSL().Assinar(comEntidade, "NFe", "infNFe"); });
  EXPECT_EQ(m1.rfind("Erro: Falha ao interpretar o XML \"xmlParseDoc\"", 0), 0u) << m1;
  EXPECT_EQ(m1.find("SEGREDO"), std::string::npos);

  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/"
                             "nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\"><xNome>Jos\xE9</xNome></infNFe></NFe>";
  const std::string m2 = Mensagem([&] { c->SSL().Assinar(latin1, "NFe", "infNFe"); });
  EXPECT_EQ(m2.rfind("Erro: Falha ao interpretar o XML \"xmlParseDoc\"", 0), 0u) << m2;

  std::string msg;
  EXPECT_FALSE(c->SSL().Validar(comEntidade, Schemas() + "/nfe_v4.00.xsd", msg));
  EXPECT_EQ(msg.rfind("Erro: Falha ao interpretar o XML", 0), 0u);
}

// A note's text is kept in UTF-8 under the UTF-8 declaration: one declared in another encoding is
// converted from it; one already UTF-8, or with no declaration, keeps its bytes.
TEST(Assinatura, ANotesTextIsKeptInUTF8) {
  auto c = ComponenteNFCe();
  NotaFiscal& n = NotaNFCe(*c);
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const struct {
    std::string dado, guardado;
  } casos[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe><xNome>Jos\xE9 A\xE7" "ai</xNome></NFe>",
       decl + "<NFe><xNome>Jos\xC3\xA9 A\xC3\xA7" "ai</xNome></NFe>"},
      {"<?xml version='1.0' encoding='windows-1252'?><NFe><xNome>\x80 5</xNome></NFe>",
       decl + "<NFe><xNome>\xE2\x82\xAC 5</xNome></NFe>"},
      {decl + "<NFe><xNome>Jos\xC3\xA9</xNome></NFe>", decl + "<NFe><xNome>Jos\xC3\xA9</xNome></NFe>"},
      {"<NFe><xNome>Jos\xC3\xA9</xNome></NFe>", decl + "<NFe><xNome>Jos\xC3\xA9</xNome></NFe>"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.dado);
    n.SetXMLOriginal(k.dado);
    EXPECT_EQ(n.XMLOriginal(), k.guardado);
  }
}

TEST(Assinatura, AnotherCompanysCertificateSignsNothing) {
  auto c = ComponenteNFCe("outra-empresa.pfx");
  NotaFiscal& n = NotaNFCe(*c);
  EXPECT_EQ(Mensagem([&] { n.Assinar(); }), "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  EXPECT_TRUE(n.XMLOriginal().empty());
  EXPECT_TRUE(n.NomeArq.empty());
  EXPECT_TRUE(n.NFe().signature.DigestValue.empty());
}

TEST(Assinatura, SchemaFailureNamesTheElementPath) {
  auto c = ComponenteNFCe();
  c->Configuracoes().Geral().SetFormatoAlerta("\r\nTAG: %TAGNIVEL% \r\nCAMPO: %DESCRICAO% - %MSG%.");
  NotaFiscal& n = NotaNFCe(*c);
  Item(n.NFe(), 5.0);
  n.NFe().Det[1].Prod.NCM = "123";
  n.Assinar();
  const std::string m = Mensagem([&] { n.Validar(); });
  EXPECT_EQ(m.rfind("Falha na validação dos dados da nota: 123\r\n", 0), 0u) << m;
  // The validator's detail is libxml2's last error as it gives it: code and text, and nothing after it.
  const std::string inicioDetalhe =
      "\r\n --> 1839 - Element '{http://www.portalfiscal.inf.br/nfe}NCM': [facet 'pattern'] The value '123' "
      "is not accepted by the pattern";
  const size_t posDetalhe = m.find(inicioDetalhe);
  ASSERT_NE(posDetalhe, std::string::npos) << m;
  EXPECT_EQ(m.substr(0, posDetalhe), n.ErroValidacao);
  EXPECT_EQ(m.find('\n', posDetalhe + inicioDetalhe.size()), m.size() - 1) << m;  // libxml2's own line end
  // The element it names is kept, in Portuguese, for whoever shows the failure.
  const auto& falha = c->SSL().SSLXmlSignClass().UltimaFalhaSchema;
  EXPECT_EQ(falha.Caminho, "<det nItem=\"2\"><prod><NCM>");
  EXPECT_NE(falha.Mensagem.find("Campo 'NCM': o valor '123' não está no formato exigido"), std::string::npos);
  EXPECT_NE(falha.MensagemOriginal.find("NCM"), std::string::npos);
  EXPECT_EQ(n.ErroValidacaoCompleto, m);

  // Of several violations only the last one is reported.
  n.NFe().Det[1].Prod.NCM = n.NFe().Det[0].Prod.NCM;
  n.NFe().Det[0].Prod.NCM = "12";
  n.NFe().Det[1].Prod.xProd = std::string(130, 'A');
  n.Assinar();
  const std::string xml = ObterDFeXML(n.XMLAssinado(), "NFe", "http://www.portalfiscal.inf.br/nfe");
  std::string detalhe;
  EXPECT_FALSE(c->SSL().Validar(xml, c->GerarNomeArqSchema(LayNfeAutorizacao, 4.0), detalhe));
  EXPECT_EQ(detalhe.rfind(" --> 1832 - ", 0), 0u) << detalhe;  // maxLength
  EXPECT_NE(detalhe.find("xProd"), std::string::npos) << detalhe;
  EXPECT_EQ(detalhe.find("'12'"), std::string::npos) << detalhe;

  c->Configuracoes().Geral().ExibirErroSchema = false;
  EXPECT_EQ(Mensagem([&] { n.Validar(); }), n.ErroValidacao);

  // An empty schema folder is said as such, without touching the note's last failure.
  const std::string vazia = kv::test::NewTempDir("sem-schemas");
  c->Configuracoes().Arquivos().SetPathSchemas(vazia);
  EXPECT_EQ(Mensagem([&] { n.Validar(); }), "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia + "/");
}

}  // namespace
}  // namespace kv::fiscal::teste

namespace kv::fiscal::teste {
namespace {

TEST(Assinatura, SchemaErrorsAreSaidInPortugueseOnTheAlertLine) {
  const std::pair<const char*, const char*> casos[] = {
      {"Element '{http://www.portalfiscal.inf.br/nfe}xNome': [facet 'maxLength'] The value has a length of '70'; this "
       "exceeds the allowed maximum length of '60'.\n",
       "Campo 'xNome': o valor tem 70 caracteres; o máximo permitido é 60"},
      {"Element '{http://www.portalfiscal.inf.br/nfe}CFOP': [facet 'enumeration'] The value '1102' is not an element of "
       "the set {'5101', '5102'}.",
       "Campo 'CFOP': o valor '1102' não está entre os permitidos ('5101', '5102')"},
      {"Element '{http://www.portalfiscal.inf.br/nfe}vProd': '1,00' is not a valid value of the atomic type "
       "'{http://www.portalfiscal.inf.br/nfe}TDec_1302'.",
       "Campo 'vProd': o valor '1,00' não é válido para este campo"},
      {"Element '{http://www.portalfiscal.inf.br/nfe}prod': Missing child element(s). Expected is ( "
       "{http://www.portalfiscal.inf.br/nfe}NCM ).",
       "Campo 'prod': falta o campo obrigatório NCM"},
      {"Element '{http://www.portalfiscal.inf.br/nfe}xPais': This element is not expected. Expected is one of ( "
       "{http://www.portalfiscal.inf.br/nfe}fone, {http://www.portalfiscal.inf.br/nfe}email ).",
       "Campo 'xPais': este campo não era esperado aqui; esperado um destes: fone, email"},
      {"Element '{http://www.portalfiscal.inf.br/nfe}infNFe', attribute 'Id': [facet 'pattern'] The value 'NFe1' is not "
       "accepted by the pattern 'NFe[0-9]{44}'.",
       "Campo 'infNFe', atributo 'Id': o valor 'NFe1' não está no formato exigido (NFe[0-9]{44})"},
      {"Element 'x': Some message this table does not know.", "Campo 'x': conteúdo não aceito pelo leiaute da nota"},
  };
  for (const auto& [bruto, esperado] : casos) EXPECT_EQ(TraduzirErroSchema(bruto), esperado) << bruto;

  // A broken schema file is no fault of the note: its code, none of libxml2's words, which go to the log.
  auto c = ComponenteNFCe();
  const std::string pasta = kv::test::NewTempDir("schema-quebrado");
  {
    std::ofstream(pasta + "/quebrado.xsd") << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                                              "<xs:element name=\"a\" type=\"naoExiste\"/></xs:schema>";
  }
  std::string msg;
  EXPECT_FALSE(c->SSL().Validar("<a/>", pasta + "/quebrado.xsd", msg));
  // A schema file that is no schema: the text and libxml2's error, code and words.
  EXPECT_EQ(msg.rfind("Erro: Schema inválido --> ", 0), 0u) << msg;
  EXPECT_NE(msg.find(" - "), std::string::npos) << msg;
  EXPECT_NE(msg.find("naoExiste"), std::string::npos) << msg;
  EXPECT_FALSE(c->SSL().SSLXmlSignClass().UltimaFalhaSchema.MensagemOriginal.empty());
}

TEST(Assinatura, ExclusiveCanonicalisationWholeDocumentsAndPrefixedNames) {
  auto c = ComponenteNFCe();
  // The unused prefix declared on the root is where the two canonical forms part: the inclusive form
  // carries it into the signed element and the signed information, the exclusive form leaves it out.
  const std::string evento =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
      "xmlns:x=\"urn:x\" versao=\"1.00\"><infEvento Id=\"ID1\"><a>1</a></infEvento></evento>";
  c->SSL().SSLC14NMode = cmC14N_EXCLUSIVE;
  const std::string exc = c->SSL().Assinar(evento, "evento", "nfe:infEvento");
  EXPECT_NE(exc.find("<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">"),
            std::string::npos);
  EXPECT_NE(exc.find("<Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">"), std::string::npos);
  EXPECT_TRUE(VerificaComXmlsec1(exc, "infEvento"));
  c->SSL().SSLC14NMode = cmC14N_1_0;
  // The signature names its own canonical form: it verifies intact whatever form the component would
  // sign with now, and a change inside it is still caught.
  std::string msg;
  EXPECT_TRUE(c->SSL().VerificarAssinatura(exc, msg, "infEvento")) << msg;
  std::string alterado = exc;
  alterado.replace(alterado.find("<a>1</a>"), 8, "<a>2</a>");
  EXPECT_FALSE(c->SSL().VerificarAssinatura(alterado, msg, "infEvento"));
  // Without an identifier the whole document is signed, with an empty reference.
  const std::string semId = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lote><item>1</item></lote>";
  const std::string todo = c->SSL().Assinar(semId, "", "");
  EXPECT_NE(todo.find("<Reference URI=\"\">"), std::string::npos);
  EXPECT_TRUE(VerificaComXmlsec1(todo, "lote"));
  EXPECT_TRUE(c->SSL().VerificarAssinatura(todo, msg, "")) << msg;
}

}  // namespace
}  // namespace kv::fiscal::teste

namespace kv::fiscal::teste {
namespace {

// Every one-byte change inside the signed element is caught, and no change anywhere crashes the
// verifier (a replay of deterministic mutations over a signed NFC-e).
TEST(Assinatura, VerifierCatchesEveryChangeOfTheSignedElement) {
  auto c = ComponenteNFCe();
  NotaFiscal& n = c->NotasFiscais().Add();
  n.NFe() = NFCeMinima();
  n.Assinar();
  const std::string xml = n.XMLAssinado();
  const size_t ini = xml.find("<infNFe"), fim = xml.find("</infNFe>") + 9;
  uint32_t estado = 12345;
  int dentro = 0;
  for (int i = 0; i < 400; ++i) {
    estado = estado * 1103515245u + 12345u;
    const size_t pos = (estado >> 8) % xml.size();
    std::string m = xml;
    m[pos] = static_cast<char>(m[pos] ^ 0x01);
    std::string msg;
    bool ok = false;
    try {
      ok = c->SSL().VerificarAssinatura(m, msg, "infNFe");
    } catch (const EKrvDFeException&) {
      ok = false;
    }
    if (pos >= ini && pos < fim) {
      ++dentro;
      EXPECT_FALSE(ok) << "byte " << pos << ": " << xml.substr(pos > 20 ? pos - 20 : 0, 40);
    }
  }
  EXPECT_GT(dentro, 100);
}

}  // namespace
}  // namespace kv::fiscal::teste
