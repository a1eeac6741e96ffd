// The NF-e writer against the official schemas, its alerts for bad data and its frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/ValidadorSchemaNFe.h"
#include "fiscal/writer/pcnNFeW.h"
#include "leitor_json.h"
#include "nfe_escrita.h"
#include "nfe_fixtures.h"

#include <fstream>
#include <sstream>

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace {

void QrCodeNFCe(TNFe& n) {
  Escrever(n);  // fixes the key
  const std::string chave = ExtrairChaveAcesso(n.infNFe.ID);
  n.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave +
                        "|2|2|1|0123456789abcdef0123456789abcdef01234567";
  n.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
}

void EsperarValida(TNFe& n) {
  AssinaturaFicticia(n);
  Resultado r = Escrever(n);
  EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
  std::vector<std::string> erros;
  EXPECT_TRUE(ValidarSchemaNFe(r.xml, Schemas(), erros)) << Juntar(erros) << r.xml;
}

}  // namespace

TEST(NFeWriterSchema, NFCeMinimaValida) {
  TNFe n = NFCeMinima();
  QrCodeNFCe(n);
  EsperarValida(n);
}

TEST(NFeWriterSchema, NFe55Valida) {
  TNFe n = NFe55();
  EsperarValida(n);
}

// One NF-e per ICMS situation of the regular regime, each valid against the schema.
TEST(NFeWriterSchema, SituacoesICMS) {
  for (TCSTIcms cst : kSituacoesICMS) {
    SCOPED_TRACE(CSTICMSToStr(cst) + " #" + std::to_string(cst));
    TNFe n = NFe55();
    SituacaoICMS(n.Det[0].Imposto.ICMS, cst);
    EsperarValida(n);
  }
}

TEST(NFeWriterSchema, SimplesNacional) {
  for (TCSOSNIcms csosn : kSituacoesSimples) {
    SCOPED_TRACE(CSOSNIcmsToStr(csosn));
    TNFe n = NFe55();
    SituacaoSimples(n, csosn);
    EsperarValida(n);
  }
}

TEST(NFeWriterSchema, SubstituicaoPISCOFINS) {
  TNFe n = NFe55();
  SubstituicaoPISCOFINS(n.Det[0].Imposto);
  EsperarValida(n);
}

// A substitution group needs a base and rate or a quantity and rate per unit; given both, the
// quantity form is written, with an alert.
TEST(NFeWriterAlertas, SubstituicaoPISFormas) {
  struct Caso {
    const char* nome;
    double vBc, pPis, qBCProd, vAliqProd;
    const char* grupo;  // nullptr: no PISST element
    bool alerta;
  };
  const char* porAliquota = "<PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS></PISST>";
  const char* porQuantidade = "<PISST><qBCProd>10.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>1.65</vPIS></PISST>";
  const Caso casos[] = {
      {"só o valor", 0, 0, 0, 0, nullptr, false},
      {"por alíquota", 100, 1.65, 0, 0, porAliquota, false},
      {"por quantidade", 0, 0, 10, 0.5, porQuantidade, false},
      {"as duas formas", 100, 1.65, 10, 0.5, porQuantidade, true},
  };
  const std::string alerta =
      "ID:R01/PISST(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as "
      "TAG <qBCProd> e <vAliqProd>.";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe n = NFe55();
    TPISST& st = n.Det[0].Imposto.PISST;
    st.vBc = c.vBc;
    st.pPis = c.pPis;
    st.qBCProd = c.qBCProd;
    st.vAliqProd = c.vAliqProd;
    st.vPIS = 1.65;
    const Resultado r = Escrever(n);
    if (c.grupo)
      EXPECT_NE(r.xml.find(std::string("</PIS>") + c.grupo + "<COFINS>"), std::string::npos) << r.xml;
    else
      EXPECT_EQ(r.xml.find("<PISST>"), std::string::npos);
    EXPECT_EQ(Juntar(r.alertas).find(alerta) != std::string::npos, c.alerta) << Juntar(r.alertas);
  }
}

TEST(NFeWriterSchema, ReformaTributaria) {
  TNFe n = NFe55();
  TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
  t.CST = cst000;
  t.cClassTrib = "000001";
  t.gIBSCBS.vBC = 100;
  t.gIBSCBS.gIBSUF.pIBSUF = 0.1;
  t.gIBSCBS.gIBSUF.vIBSUF = 0.1;
  t.gIBSCBS.gIBSMun.pIBSMun = 0;
  t.gIBSCBS.vIBS = 0.1;
  t.gIBSCBS.gCBS.pCBS = 0.9;
  t.gIBSCBS.gCBS.vCBS = 0.9;
  n.Total.IBSCBSTot.vBCIBSCBS = 100;
  n.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF = 0.1;
  n.Total.IBSCBSTot.gIBS.vIBS = 0.1;
  n.Total.IBSCBSTot.gCBS.vCBS = 0.9;
  n.Ide.cMunFGIBS = 3550308;
  EsperarValida(n);
  EXPECT_NE(Escrever(n).xml.find("<IBSCBSTot><vBCIBSCBS>100.00</vBCIBSCBS>"), std::string::npos);
}

TEST(NFeWriterFrame, NFCeIdDataSuplementoEAssinatura) {
  TNFe n = NFCeMinima();
  QrCodeNFCe(n);
  AssinaturaFicticia(n);
  const std::string xml = Escrever(n).xml;
  EXPECT_EQ(xml.find("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe35"), 0u) << xml;
  EXPECT_NE(xml.find("<dhEmi>2025-03-10T10:00:00-03:00</dhEmi>"), std::string::npos);
  const auto supl = xml.find("<infNFeSupl>"), sig = xml.find("<Signature");
  ASSERT_NE(supl, std::string::npos);
  EXPECT_LT(supl, sig);
  EXPECT_EQ(xml.find("<dest>"), std::string::npos);  // an NFC-e without identified buyer
  EXPECT_NE(xml.find("<vTroco>10.00</vTroco>"), std::string::npos);  // paid 20.00 for 10.00
  EXPECT_NE(xml.find("URI=\"#NFe" + ExtrairChaveAcesso(n.infNFe.ID) + "\""), std::string::npos);
  EXPECT_NE(xml.find("xmldsig#rsa-sha1"), std::string::npos);
  EXPECT_NE(xml.find("REC-xml-c14n-20010315"), std::string::npos);
}

// When the Signature group is written, for each mode, on a note not yet signed and on a signed one.
TEST(NFeWriterFrame, GrupoAssinaturaPorModo) {
  const struct {
    TKrvTagAssinatura modo;
    bool semAssinatura, assinada;
  } casos[] = {
      {taSempre, true, true},
      {taNunca, false, false},
      {taSomenteSeAssinada, false, true},
      {taSomenteParaNaoAssinada, true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.modo));
    const auto modo = [&](TNFeXmlWriterOptions& o) { o.GerarTagAssinatura = c.modo; };
    TNFe n = NFCeMinima();
    const std::string vazia = Escrever(n, modo).xml;
    EXPECT_EQ(vazia.find("<Signature") != std::string::npos, c.semAssinatura) << vazia;
    if (c.semAssinatura)  // written with empty values and the note's own reference
      EXPECT_NE(vazia.find("<DigestValue></DigestValue>"), std::string::npos) << vazia;
    AssinaturaFicticia(n);
    const std::string assinada = Escrever(n, modo).xml;
    EXPECT_EQ(assinada.find("<Signature") != std::string::npos, c.assinada) << assinada;
    if (c.semAssinatura || c.assinada)
      EXPECT_EQ(n.signature.URI, "#NFe" + ExtrairChaveAcesso(n.infNFe.ID));
  }
}

TEST(NFeWriterFrame, ProtocoloGeraNfeProcValido) {
  TNFe n = NFCeMinima();
  QrCodeNFCe(n);
  AssinaturaFicticia(n);
  n.procNFe.tpAmb = taHomologacao;
  n.procNFe.verAplic = "SP_NFCE_PL_009";
  n.procNFe.dhRecbto = EncodeDateTime(2025, 3, 10, 10, 0, 5);
  n.procNFe.TimeZoneConf = FusoFixo();
  n.procNFe.nProt = "135250000000001";
  n.procNFe.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  n.procNFe.cStat = 100;
  n.procNFe.xMotivo = "Autorizado o uso da NF-e";
  Resultado r = Escrever(n);
  EXPECT_EQ(r.xml.find("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe"), 0u) << r.xml;
  EXPECT_NE(r.xml.find("</NFe><protNFe versao=\"4.00\"><infProt>"), std::string::npos);
  std::vector<std::string> erros;
  EXPECT_TRUE(ValidarSchemaNFe(r.xml, Schemas(), erros)) << Juntar(erros);
}

TEST(NFeWriterFrame, CodigoAleatorioReescritoEReutilizado) {
  TNFe n = NFCeMinima();
  n.Ide.cNF = 0;
  const std::string a = Escrever(n).xml;
  EXPECT_NE(n.Ide.cNF, 0);
  EXPECT_EQ(n.Ide.cDV, ExtrairDigitoChave(ExtrairChaveAcesso(n.infNFe.ID)));
  EXPECT_EQ(a, Escrever(n).xml);
}

// The key carries the emitter's CNPJ as written in emit, letters of an alphanumeric CNPJ included.
TEST(NFeWriterFrame, ChaveComCNPJAlfanumerico) {
  TNFe n = NFCeMinima();
  n.Emit.CNPJCPF = "12.ABC.345/01DE-35";
  const auto r = Escrever(n);
  const std::string chave = ExtrairChaveAcesso(n.infNFe.ID);
  EXPECT_EQ(chave.substr(6, 14), "12ABC34501DE35");
  EXPECT_TRUE(ValidarChave(chave)) << chave;
  EXPECT_NE(r.xml.find("<CNPJ>12ABC34501DE35</CNPJ>"), std::string::npos);
}

// Data problems become alerts with the layout's texts.
TEST(NFeWriterAlertas, ProblemasDeDados) {
  {  // the level is the element path the field sits in
    TNFe n = NFCeMinima();
    n.Ide.natOp = "";
    Item(n, 5.0).Prod.NCM = "";
    auto r = Escrever(n);
    EXPECT_EQ(r.alertas.at(0), "TAG:<ide> ID:B04/natOp(Descrição da Natureza da Operação) - Nenhum valor informado.");
    EXPECT_NE(Juntar(r.alertas).find("TAG:<det nItem=\"2\"><prod> ID:I05/NCM"), std::string::npos) << Juntar(r.alertas);
    EXPECT_EQ(Juntar(r.alertas).find("%TAGNIVEL%"), std::string::npos);
  }
  {  // a required empty CNPJ is written as 14 zeros and reported as invalid
    TNFe n = NFCeMinima();
    n.Emit.CNPJCPF = "";
    auto r = Escrever(n);
    EXPECT_NE(r.xml.find("<CNPJ>00000000000000</CNPJ>"), std::string::npos);
    EXPECT_NE(Juntar(r.alertas).find("C02/CNPJ(CNPJ) - Conteúdo inválido."), std::string::npos) << Juntar(r.alertas);
  }
  {  // contingency with its date and no reason: the required reason is an alert
    TNFe n = NFCeMinima();
    n.Ide.tpEmis = teOffLine;
    n.Ide.dhCont = EncodeDateTime(2025, 3, 10, 9, 0, 0);
    auto r = Escrever(n);
    EXPECT_NE(Juntar(r.alertas).find("B29/xJust(Justificativa da entrada em contingência) - Nenhum valor informado."),
              std::string::npos);
  }
  // ICMS situations without a field set of their own: the group the code names, or an inner ICMS,
  // with the origin and the code only, and no alert
  for (const auto& [cst, grupo] : std::initializer_list<std::pair<TCSTIcms, std::string>>{
           {cst80, "<ICMS80><orig>0</orig><CST>80</CST></ICMS80>"},
           {cst81, "<ICMS81><orig>0</orig><CST>81</CST></ICMS81>"},
           {cst45, "<ICMS><orig>0</orig><CST>45</CST></ICMS>"},
           {cstICMSOutraUF, "<ICMS><orig>0</orig><CST>90</CST></ICMS>"},
           {cstICMSSN, "<ICMS><orig>0</orig><CST>SN</CST></ICMS>"},
           {cst01, "<ICMS><orig>0</orig><CST>01</CST></ICMS>"}}) {
    TNFe n = NFe55();
    n.Det[0].Imposto.ICMS = TICMS();
    n.Det[0].Imposto.ICMS.CST = cst;
    auto r = Escrever(n);
    EXPECT_NE(r.xml.find("<ICMS>" + grupo + "</ICMS>"), std::string::npos) << grupo << "\n" << r.xml;
    EXPECT_EQ(Juntar(r.alertas).find("N12"), std::string::npos) << Juntar(r.alertas);
  }
  {  // ICMS10 cannot carry a base reduction
    TNFe n = NFe55();
    n.Det[0].Imposto.ICMS.CST = cst10;
    n.Det[0].Imposto.ICMS.pRedBC = 10;
    EXPECT_NE(Juntar(Escrever(n).alertas).find("N12/pRedBC(Código da situação tributária) - Conteúdo inválido [CST 10]."), std::string::npos);
  }
  {  // more items than the layout allows
    TNFe n = NFCeMinima();
    for (int i = 0; i < 990; ++i) Item(n, 1);
    EXPECT_NE(Juntar(Escrever(n).alertas).find("Número de ocorrências maior que o máximo permitido - Máximo 990."),
              std::string::npos);
  }
}

TEST(NFeWriterAlertas, TextoAdicionalDoItemLongoEscritoInteiroComOAlerta) {
  TNFe n = NFCeMinima();
  n.Det[0].infAdProd = std::string(600, 'x');
  auto r = Escrever(n);
  EXPECT_NE(r.xml.find("<infAdProd>" + std::string(600, 'x') + "</infAdProd>"), std::string::npos);
  ASSERT_EQ(r.alertas.size(), 1u) << Juntar(r.alertas);
  EXPECT_NE(r.alertas[0].find("ID:V01/infAdProd(Informações adicionais do Produto) - Tamanho maior que o máximo "
                              "permitido [" + std::string(600, 'x') + "]"),
            std::string::npos)
      << r.alertas[0];
}

// The state's offset is that of the note's state code; a blank reason still opens the contingency
// pair; the traceability cap is a 4.00 alert only.
TEST(NFeWriterAlertas, FusoDaUFDaNotaJustificativaEmBrancoERastroAntesDe400) {
  TNFe n = NFCeMinima();
  n.Ide.cUF = 13;  // AM, while the issuer's address says SP
  n.Emit.EnderEmit.UF = "SP";
  n.Ide.xJust = "   ";
  TNFeXmlWriter w(n);
  w.TimeZoneConf = {tzPCN, ""};
  w.GerarXml();
  const std::string xml = w.Document().Xml();
  EXPECT_NE(xml.find("-04:00</dhEmi>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<dhCont>"), std::string::npos);

  TNFe antiga = NFe55();
  antiga.infNFe.Versao = 3.10;
  for (int k = 0; k < 501; ++k) antiga.Det[0].Prod.rastro.New().nLote = "L" + std::to_string(k);
  EXPECT_EQ(Juntar(Escrever(antiga).alertas).find("I80/rastro"), std::string::npos);
  antiga.infNFe.Versao = 4.00;
  EXPECT_NE(Juntar(Escrever(antiga).alertas).find("I80/rastro(Numero do item) - Número de ocorrências maior"),
            std::string::npos);
}

TEST(NFeWriterAlertas, ICMS15SemReducaoNaoEscreveOPar) {
  TNFe n = NFe55();
  TICMS& c = n.Det[0].Imposto.ICMS;
  c.CST = cst15;
  c.adRemICMS = 1;
  c.vICMSMono = 1;
  c.adRemICMSReten = 1;
  c.vICMSMonoReten = 1;
  EXPECT_EQ(Escrever(n).xml.find("pRedAdRem"), std::string::npos);
  c.qBCMono = 5;  // a taxed quantity brings the pair, even without a reduction
  EXPECT_NE(Escrever(n).xml.find("<pRedAdRem>0.00</pRedAdRem><motRedAdRem>"), std::string::npos);
  c.qBCMono = 0;
  c.pRedAdRem = 10;  // a stored reduction is kept
  EXPECT_NE(Escrever(n).xml.find("<pRedAdRem>10.00</pRedAdRem><motRedAdRem>"), std::string::npos);
}

TEST(NFeWriterSchema, DocumentoForaDoLayoutRecusado) {
  TNFe n = NFCeMinima();
  QrCodeNFCe(n);
  AssinaturaFicticia(n);
  std::string xml = Escrever(n).xml;
  xml.replace(xml.find("<natOp>"), 7, "<natOpX>").replace(xml.find("</natOp>"), 8, "</natOpX>");
  std::vector<std::string> erros;
  EXPECT_FALSE(ValidarSchemaNFe(xml, Schemas(), erros));
  EXPECT_FALSE(erros.empty());
  erros.clear();
  EXPECT_FALSE(ValidarSchemaNFe(Escrever(n).xml, "/nonexistent", erros));
}

// The JSON fixtures kept as test data: each is read, written with a placeholder signature,
// validated against the schemas and produces no alert.
TEST(NFeWriterSchema, FixturesJson) {
  const auto fixtures = ArquivosDe("fixtures", ".json");
  ASSERT_GE(fixtures.size(), 2u);
  for (const std::string& arquivo : fixtures) {
    SCOPED_TRACE(arquivo);
    TNFe n;
    std::vector<std::string> problemas;
    LerNFeDeJson(LerArquivoTexto(arquivo), n, problemas);
    ASSERT_TRUE(problemas.empty()) << Juntar(problemas);
    if (auto p = n.infNFeSupl.qrCode.find("{chave}"); p != std::string::npos) {
      Escrever(n);
      n.infNFeSupl.qrCode.replace(p, 7, ExtrairChaveAcesso(n.infNFe.ID));
    }
    EsperarValida(n);
  }
}

// Sugar cane and agricultural data: prescriptions win over a transit guide; without prescriptions the
// guide is written; both documents stand against the schema.
TEST(NFeWriterSchema, CanaEAgropecuario) {
  TNFe n;
  std::vector<std::string> problemas;
  LerNFeDeJson(LerArquivoTexto(std::string(KV_SOURCE_DIR) + "/tests/fiscal/fixtures/nfe55_cana_agropecuario.json"), n,
               problemas);
  ASSERT_TRUE(problemas.empty()) << Juntar(problemas);
  EsperarValida(n);
  std::string xml = Escrever(n).xml;
  EXPECT_NE(xml.find("<forDia dia=\"2\"><qtde>10.2500000000</qtde></forDia>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<defensivo><nReceituario>REC-2025-0001</nReceituario>"), std::string::npos);
  EXPECT_EQ(xml.find("<guiaTransito>"), std::string::npos);
  n.agropecuario.defensivo.Clear();
  EsperarValida(n);
  xml = Escrever(n).xml;
  EXPECT_NE(xml.find("<guiaTransito><tpGuia>1</tpGuia><UFGuia>SP</UFGuia><serieGuia>A</serieGuia><nGuia>123456</nGuia>"),
            std::string::npos)
      << xml;
}

// Golden files: a few fixtures written in the fixed zone with a placeholder signature, compared
// byte for byte. After a deliberate change of the writer, KV_ATUALIZAR_GOLDEN=1 writes them again.
TEST(NFeWriterGolden, FixturesIguaisAoArquivo) {
  const bool atualizar = std::getenv("KV_ATUALIZAR_GOLDEN") != nullptr;
  for (const char* nome : {"nfce_minima", "nfe55_simples", "nfe55_reforma_completa", "nfe55_importacao_di"}) {
    SCOPED_TRACE(nome);
    TNFe n;
    std::vector<std::string> problemas;
    LerNFeDeJson(LerArquivoTexto(std::string(KV_SOURCE_DIR) + "/tests/fiscal/fixtures/" + nome + ".json"), n,
                 problemas);
    ASSERT_TRUE(problemas.empty()) << Juntar(problemas);
    if (auto p = n.infNFeSupl.qrCode.find("{chave}"); p != std::string::npos) {
      Escrever(n);
      n.infNFeSupl.qrCode.replace(p, 7, ExtrairChaveAcesso(n.infNFe.ID));
    }
    AssinaturaFicticia(n);
    const std::string xml = Escrever(n).xml;
    const std::string arquivo = std::string(KV_SOURCE_DIR) + "/tests/fiscal/golden/" + nome + ".xml";
    if (atualizar) std::ofstream(arquivo, std::ios::binary) << xml;
    EXPECT_EQ(xml, LerArquivoTexto(arquivo));
  }
}

TEST(NFeWriterFixtures, CampoDesconhecidoRelatado) {
  TNFe n;
  std::vector<std::string> problemas;
  LerNFeDeJson(R"({"Ide": {"natOpp": "X", "tpNF": "naoExiste"}})", n, problemas);
  ASSERT_EQ(problemas.size(), 2u);
  EXPECT_EQ(problemas[0], "Ide.tpNF: enumerador desconhecido naoExiste");
  EXPECT_EQ(problemas[1], "Ide.natOpp: campo desconhecido");
}

// The writer's options on the note's decimals: the comma as separator, the zero decimals
// suppressed (10 and 10.50), and validation alone (the same alerts, no field element).
TEST(NFeWriterAlertas, OpcoesDeDecimaisEValidacao) {
  TNFe n = NFe55();
  n.Det[0].Prod.vProd = 10.5;
  n.Transp.modFrete = mfContaEmitente;
  n.Emit.xNome.clear();
  const Resultado normal = Escrever(n);
  const Resultado virgula = Escrever(n, [](TNFeXmlWriterOptions& o) { o.DecimalChar = ','; });
  EXPECT_NE(virgula.xml.find("<vProd>10,50</vProd>"), std::string::npos) << virgula.xml;
  EXPECT_NE(virgula.xml.find("<vBC>100,00</vBC>"), std::string::npos);
  const Resultado sem = Escrever(n, [](TNFeXmlWriterOptions& o) { o.SuprimirDecimais = true; });
  EXPECT_NE(sem.xml.find("<vProd>10.50</vProd>"), std::string::npos) << sem.xml;
  EXPECT_NE(sem.xml.find("<vBC>100</vBC>"), std::string::npos) << sem.xml;
  const Resultado validar = Escrever(n, [](TNFeXmlWriterOptions& o) { o.SomenteValidar = true; });
  EXPECT_EQ(validar.alertas, normal.alertas);
  EXPECT_FALSE(normal.alertas.empty());
  EXPECT_EQ(validar.xml.find("<vProd>"), std::string::npos) << validar.xml;
  EXPECT_EQ(validar.xml.find("<cUF>"), std::string::npos);
}

// Only model 55 is an NF-e: a note of another model writes no IPI and needs no recipient's
// address; model 55 requires it.
TEST(NFeWriterGruposPorModelo, SoOModelo55EhNFe) {
  for (const int modelo : {55, 59}) {
    SCOPED_TRACE(modelo);
    TNFe n = NFe55();
    n.Ide.modelo = modelo;
    n.Dest.xNome.clear();
    n.Dest.EnderDest.xLgr.clear();
    TIPI& ipi = n.Det[0].Imposto.IPI;
    ipi.CST = ipi50;
    ipi.vBC = 100;
    ipi.pIPI = 10;
    ipi.vIPI = 10;
    const Resultado r = Escrever(n);
    EXPECT_EQ(r.xml.find("<IPI>") != std::string::npos, modelo == 55) << r.xml;
    EXPECT_EQ(r.xml.find("<enderDest>") != std::string::npos, modelo == 55) << r.xml;
    bool alertaEndereco = false;
    for (const std::string& a : r.alertas) alertaEndereco |= a.find("ID:E06/xLgr") != std::string::npos;
    EXPECT_EQ(alertaEndereco, modelo == 55) << Juntar(r.alertas);
  }
}

// The retained ICMS rate of the transport keeps a stored rate of four decimals: two would round it
// away (the schema takes up to four).
TEST(NFeWriterSchema, AliquotaRetidaDoTransporteComQuatroCasas) {
  TNFe n = NFe55();
  TretTransp& rt = n.Transp.retTransp;
  rt.vServ = 100;
  rt.vBCRet = 100;
  rt.pICMSRet = 12.3456;
  rt.vICMSRet = 12.35;
  rt.CFOP = "5353";
  rt.cMunFG = 3550308;
  AssinaturaFicticia(n);
  const Resultado r = Escrever(n);
  EXPECT_NE(r.xml.find("<pICMSRet>12.3456</pICMSRet>"), std::string::npos) << r.xml;
  std::vector<std::string> erros;
  EXPECT_TRUE(ValidarSchemaNFe(r.xml, Schemas(), erros)) << Juntar(erros);
}
