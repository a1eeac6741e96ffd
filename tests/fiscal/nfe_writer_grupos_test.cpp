// The NF-e writer's choices as tables: the ICMS sub-group by regime, situation and values; the
// tax-reform sub-group by situation and model; the classic groups of credit and debit notes; the
// checks that raise alerts (each with the input that raises it and the valid one that does not);
// and the options that change what is written.
#include <gtest/gtest.h>

#include <functional>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/ValidadorSchemaNFe.h"
#include "fiscal/writer/pcnNFeW.h"
#include "nfe_escrita.h"
#include "nfe_fixtures.h"

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace {

// The text of the first element with that name, tags included; empty when there is none.
std::string Elemento(const std::string& xml, const std::string& tag) {
  // The closing ">" is part of the search, so "IS" finds <IS> and not <ISSQN> or <ISTot>, and an
  // element written with attributes is not found. The cut ends at the first closing tag of that
  // name; the added 3 stands for the characters of "</" and ">", which tag.size() does not count.
  const size_t a = xml.find("<" + tag + ">");
  if (a == std::string::npos) return "";
  const size_t b = xml.find("</" + tag + ">", a);
  return xml.substr(a, b + tag.size() + 3 - a);
}

// Checks the note against the XSD and, on failure, prints the validator's errors followed by the
// XML. It uses EXPECT, so the calling test goes on with its remaining rows.
void EsperarValida(const std::string& xml) {
  std::vector<std::string> erros;
  EXPECT_TRUE(ValidarSchemaNFe(xml, Schemas(), erros)) << Juntar(erros) << xml;
}

// Matches by substring, so a caller can pass a full alert text or just a piece such as "ID:A03" or
// "/fone(". A short piece is the stronger choice for proving absence, since it rules out each
// alert holding it whatever the rest says.
bool TemAlerta(const std::vector<std::string>& alertas, const std::string& trecho) {
  for (auto& a : alertas)
    if (a.find(trecho) != std::string::npos) return true;
  return false;
}

}  // namespace

// (regime, CST, CSOSN, values, options) -> the ICMS group written, element for element.
TEST(NFeWriterGrupos, ICMSPorRegimeSituacaoEValores) {
  // One row is one item's ICMS input and the exact group it must give. crt, cst and csosn are set
  // before preparar runs, so preparar can adjust the values, the environment or the state on top
  // of them.
  struct Caso {
    const char* nome;
    TpcnCRT crt;
    TCSTIcms cst;
    TCSOSNIcms csosn;
    std::function<void(TNFe&)> preparar;
    // The whole <ICMS> element, compared for equality. An extra zero element, a changed order or a
    // different number of decimals fails the row.
    const char* icms;
  };
  const auto nada = [](TNFe&) {};
  const auto producao = [](TNFe& n) { n.Ide.tpAmb = taProducao; };  // the forcing options below ask for homologation
  const Caso casos[] = {
      {"regime normal, 00", crtRegimeNormal, cst00, csosnVazio, nada,
       "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
       "<vICMS>18.00</vICMS></ICMS00></ICMS>"},
      {"simples com situação monofásica 61", crtSimplesNacional, cst61, csosn102,
       [](TNFe& n) {
         // qBCMonoRet is left at zero and is still written, as 0.0000: within ICMS61 the three
         // values go out whether filled or not. The rate 1.2 appears as 1.2000 and the value 12 as
         // 12.00, so the decimals belong to the field.
         n.Det[0].Imposto.ICMS.adRemICMSRet = 1.2;
         n.Det[0].Imposto.ICMS.vICMSMonoRet = 12;
       },
       "<ICMS><ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>0.0000</qBCMonoRet><adRemICMSRet>1.2000</adRemICMSRet>"
       "<vICMSMonoRet>12.00</vICMSMonoRet></ICMS61></ICMS>"},
      {"simples com situação monofásica 02", crtSimplesNacional, cst02, csosn102, nada,
       "<ICMS><ICMS02><orig>0</orig><CST>02</CST><qBCMono>0.0000</qBCMono><adRemICMS>0.0000</adRemICMS><vICMSMono>0.00</vICMSMono></ICMS02></ICMS>"},
      {"simples, CST não monofásico", crtSimplesNacional, cst00, csosn102, nada,
       "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"},
      {"MEI, 500 sem valores retidos, em produção", crtMEI, cst00, csosn500, producao,
       "<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500></ICMS>"},
      {"MEI, 500 com a rejeição 938 forçada", crtMEI, cst00, csosn500,
       nada,  // the notes are of homologation, where the option below forces the retained values
       "<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
       "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet></ICMSSN500></ICMS>"},
      {"excesso de receita segue o regime normal", crtSimplesExcessoReceita, cst41, csosn102, nada,
       "<ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>"},
      {"desoneração negativa é ausente", crtRegimeNormal, cst40, csosnVazio,
       [](TNFe& n) { n.Det[0].Imposto.ICMS.vICMSDeson = -5; },
       "<ICMS><ICMS40><orig>0</orig><CST>40</CST></ICMS40></ICMS>"},
      {"desoneração positiva", crtRegimeNormal, cst40, csosnVazio,
       [](TNFe& n) {
         // The relief and its reason are filled together and come out together, mdiOutros as 9.
         // The row before has a relief of -5 and expects neither element, so the sign decides
         // whether the pair exists.
         n.Det[0].Imposto.ICMS.vICMSDeson = 5;
         n.Det[0].Imposto.ICMS.motDesICMS = mdiOutros;
       },
       "<ICMS><ICMS40><orig>0</orig><CST>40</CST><vICMSDeson>5.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS40></ICMS>"},
      {"60 sem valores retidos, em produção", crtRegimeNormal, cst60, csosnVazio, producao,
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>"},
      {"60 com as rejeições 938 e 906 forçadas (homologação, consumidor final)", crtRegimeNormal, cst60, csosnVazio,
       [](TNFe& n) {
         // Homologation lets both options act, and the final consumer adds the second block. The
         // expected text therefore holds the four retained values, vBCSTRet to vICMSSTRet, and
         // then the four from pRedBCEfet to vICMSEfet, all of them zero.
         n.Ide.tpAmb = taHomologacao;
         n.Ide.indFinal = cfConsumidorFinal;
       },
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
       "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet><pRedBCEfet>0.0000</pRedBCEfet>"
       "<vBCEfet>0.00</vBCEfet><pICMSEfet>0.0000</pICMSEfet><vICMSEfet>0.00</vICMSEfet></ICMS60></ICMS>"},
      {"60 em produção: as opções de homologação não forçam nada", crtRegimeNormal, cst60, csosnVazio,
       [](TNFe& n) {
         // The same final consumer as in the row above, with only the environment changed. Both
         // zero blocks disappear, which shows that fgtSomenteHomologacao looks at tpAmb and not at
         // the situation alone.
         n.Ide.tpAmb = taProducao;
         n.Ide.indFinal = cfConsumidorFinal;
       },
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>"},
      {"ST retido de outra UF com a rejeição 938 forçada: pST zero escrito", crtRegimeNormal, cstRep41, csosnVazio,
       [](TNFe& n) { n.Det[0].Imposto.ICMS = TICMS(); },
       "<ICMS><ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
       "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet><vBCSTDest>0.00</vBCSTDest>"
       "<vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>"},
      {"ST retido de outra UF em produção: pST zero deixado de fora", crtRegimeNormal, cstRep41, csosnVazio,
       [](TNFe& n) { n.Det[0].Imposto.ICMS = TICMS(), n.Ide.tpAmb = taProducao; },
       "<ICMS><ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet>"
       "<vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>"},
      {"51 em SP: zeros do diferimento escritos", crtRegimeNormal, cst51, csosnVazio,
       [](TNFe& n) { n.Det[0].Imposto.ICMS = TICMS(), n.Det[0].Imposto.ICMS.modBC = dbiValorOperacao; },
       "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><pRedBC>0.0000</pRedBC><vBC>0.00</vBC>"
       "<pICMS>0.0000</pICMS><vICMSOp>0.00</vICMSOp><pDif>0.0000</pDif><vICMSDif>0.00</vICMSDif>"
       "<vICMS>0.00</vICMS></ICMS51></ICMS>"},
      {"51 em MG: zeros deixados de fora", crtRegimeNormal, cst51, csosnVazio,
       [](TNFe& n) {
         // TICMS() throws away the fixture's tax values so that only modBC is left, as in the SP
         // row. The state then makes the difference: SP writes pRedBC to vICMS as zeros, while MG,
         // code 31, writes nothing after modBC. The municipality moves along with cUF because its
         // code starts with the state's two digits.
         n.Det[0].Imposto.ICMS = TICMS(), n.Det[0].Imposto.ICMS.modBC = dbiValorOperacao;
         n.Ide.cUF = 31;
         n.Ide.cMunFG = 3106200;
       },
       "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC></ICMS51></ICMS>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe n = NFe55();
    n.Emit.CRT = c.crt;
    // The reference stays good when a preparar assigns a whole new TICMS, since that overwrites
    // the same object instead of replacing it.
    TICMS& icms = n.Det[0].Imposto.ICMS;
    icms.CST = c.cst;
    icms.CSOSN = c.csosn;
    c.preparar(n);
    // Set a second time because several rows assign TICMS() in preparar, which wipes the CST given
    // above. Without this line those rows would be written with the default situation and not with
    // the one under test.
    icms.CST = c.cst;
    // The note goes to the schema check at the end of the loop, and the NF-e schema asks for a
    // Signature element, so a dummy one is put in before writing.
    AssinaturaFicticia(n);
    // Both options are on in every row, limited to homologation. A row that expects no forced
    // zeros for CSOSN 500 or CST 60 therefore has to switch the note to production itself.
    Resultado r = Escrever(n, [](TNFeXmlWriterOptions& o) {
      o.ForcarGerarTagRejeicao938 = fgtSomenteHomologacao;
      o.ForcarGerarTagRejeicao906 = fgtSomenteHomologacao;
    });
    EXPECT_EQ(Elemento(r.xml, "ICMS"), c.icms);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    EsperarValida(r.xml);
  }
}

// (CST, model, classification) -> the sub-group of IBSCBS; no IBSCBS without a classification.
TEST(NFeWriterGrupos, IBSCBSPelaTabelaDeSituacoes) {
  // Situation and model together choose the sub-group. Situations 550 and 800 appear once for each
  // model: with 55 they write gIBSCBS and gTransfCred, with 65 they stop after cClassTrib.
  struct Caso {
    TCSTIBSCBS cst;
    int modelo;
    const char* cClassTrib;
    const char* grupo;  // the element after cClassTrib; "" none; nullptr no IBSCBS at all
  };
  const Caso casos[] = {
      {cst000, 55, "000001", "gIBSCBS"},      {cst000, 55, "", nullptr},            {cst010, 55, "010001", ""},
      {cst200, 65, "200001", "gIBSCBS"},      {cst510, 65, "510001", "gIBSCBS"},    {cst550, 55, "550001", "gIBSCBS"},
      {cst550, 65, "550001", ""},             {cst620, 65, "620001", "gIBSCBSMono"}, {cst800, 55, "800001", "gTransfCred"},
      {cst800, 65, "800001", ""},             {cst811, 55, "811001", "gAjusteCompet"}, {cst410, 55, "410001", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(CSTIBSCBSToStr(c.cst) + " modelo " + std::to_string(c.modelo) + " [" + c.cClassTrib + "]");
    // Each model starts from its own fixture, because changing Ide.modelo alone would leave the
    // rest of the note shaped for the other one.
    TNFe n = c.modelo == 55 ? NFe55() : NFCeMinima();
    TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
    t.CST = c.cst;
    t.cClassTrib = c.cClassTrib;
    // Values in every sub-group: only the situation decides which one is written.
    t.gIBSCBS.vBC = 100;
    t.gIBSCBSMono.vTotIBSMonoItem = 1;
    t.gTransfCred.vIBS = 1;
    t.gAjusteCompet.vIBS = 1;
    t.gAjusteCompet.competApur = EncodeDate(2025, 3, 1);
    AssinaturaFicticia(n);
    Resultado r = Escrever(n);
    const std::string g = Elemento(r.xml, "IBSCBS");
    // A null grupo means that the item has no reform group at all. As it is the note's single
    // classified candidate, the totals group IBSCBSTot has to be absent as well.
    if (!c.grupo) {
      EXPECT_EQ(g, "");
      EXPECT_EQ(r.xml.find("<IBSCBSTot>"), std::string::npos);
      continue;
    }
    const std::string cabeca = "<IBSCBS><CST>" + CSTIBSCBSToStr(c.cst) + "</CST><cClassTrib>" + c.cClassTrib +
                               "</cClassTrib>";
    // rfind with position 0 can match at the start and nowhere else, so it works as a "starts
    // with" test. It is an ASSERT because the substr below would throw if g were shorter than the
    // heading.
    ASSERT_EQ(g.rfind(cabeca, 0), 0u) << g;
    const std::string resto = g.substr(cabeca.size());
    // Checks what comes right after cClassTrib. With "gIBSCBS" the rest must begin with <gIBSCBS>;
    // with an empty grupo it must begin with </IBSCBS>, which proves that none of the four filled
    // sub-groups was written.
    EXPECT_EQ(resto.rfind(std::string(*c.grupo ? "<" : "</") + (*c.grupo ? c.grupo : "IBSCBS") + ">", 0), 0u) << g;
    EXPECT_NE(r.xml.find("<IBSCBSTot>"), std::string::npos);
    // NFCeMinima is used here for the content of the item alone. The NFC-e test below that does go
    // through the schema starts from NFCeParaEnviar instead.
    if (c.modelo == 55) EsperarValida(r.xml);
  }
  // A code of blanks only is not a missing one: the group is written, its code empty and reported.
  TNFe n = NFe55();
  TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
  t.CST = cst000;
  t.cClassTrib = "   ";
  const Resultado r = Escrever(n);
  const std::string g = Elemento(r.xml, "IBSCBS");
  // The search text stops before the end of the cClassTrib tag, so it accepts an empty element in
  // either form, <cClassTrib/> or <cClassTrib></cClassTrib>.
  EXPECT_NE(g.find("<CST>000</CST><cClassTrib"), std::string::npos) << r.xml;
  EXPECT_NE(g.find("<gIBSCBS>"), std::string::npos) << g;
  EXPECT_TRUE(TemAlerta(r.alertas, "ID:UB13/cClassTrib(Código de Classificação Tributária do IBS e CBS) - Nenhum valor informado."))
      << Juntar(r.alertas);
}

// The reform's edge groups: the reversal of a stock loss, the reduction of a government purchase
// and the IS total.
TEST(NFeWriterGrupos, EstornoReducaoGovernamentalETotalDoIS) {
  {
    TNFe n = NFe55();
    // Purpose and debit type have to be set as a pair: the stock loss is a kind of debit note. No
    // reversal value is filled in, and gEstornoCred is expected all the same, with both amounts at
    // 0.00.
    n.Ide.finNFe = fnDebito;
    n.Ide.tpNFDebito = tdPerdaEmEstoque;
    n.Det[0].Imposto.IBSCBS.CST = cst000;
    n.Det[0].Imposto.IBSCBS.cClassTrib = "000001";
    AssinaturaFicticia(n);
    const std::string xml = Escrever(n).xml;
    EXPECT_NE(xml.find("<gEstornoCred><vIBSEstCred>0.00</vIBSEstCred><vCBSEstCred>0.00</vCBSEstCred></gEstornoCred>"),
              std::string::npos);
    EXPECT_NE(xml.find("<ICMS00>"), std::string::npos);  // a stock loss keeps the classic groups
    EsperarValida(xml);
  }
  {
    TNFe n = NFe55();
    n.Ide.gCompraGov.tpEnteGov = tcgMunicipios;
    n.Ide.gCompraGov.tpOperGov = togFornecimento;
    n.Ide.gCompraGov.pRedutor = 10;
    n.Det[0].Imposto.IBSCBS.CST = cst000;
    n.Det[0].Imposto.IBSCBS.cClassTrib = "000001";
    AssinaturaFicticia(n);
    const std::string xml = Escrever(n).xml;
    // The purchase's pRedutor of 10 does not flow into gRed. The item holds no rates of its own,
    // so the reduction group is written with zeros, and its presence is owed to the purchase
    // alone.
    EXPECT_NE(xml.find("<pIBSUF>0.0000</pIBSUF><gRed><pRedAliq>0.0000</pRedAliq><pAliqEfet>0.0000</pAliqEfet></gRed>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<gTribCompraGov>"), std::string::npos);
    EsperarValida(xml);
    n.Ide.gCompraGov.tpOperGov = togNenhum;  // one of the two kinds missing: no purchase
    // The same note is written again, so the one change is tpOperGov. Both the header group
    // gCompraGov and the item's gRed must go, since the second depends on the first.
    const std::string sem = Escrever(n).xml;
    EXPECT_EQ(sem.find("<gCompraGov>"), std::string::npos);
    EXPECT_EQ(sem.find("<gRed>"), std::string::npos);
  }
  {
    TNFe n = NFe55();
    n.Det[0].Imposto.ISel.CSTIS = "000";
    n.Det[0].Imposto.ISel.cClassTribIS = "000001";
    // Neither the item's codes nor an empty total bring the IS total in. The block then adds one
    // value at a time to the same note and writes it again, so each step shows which value opens
    // which group.
    EXPECT_EQ(Escrever(n).xml.find("<ISTot>"), std::string::npos);
    EXPECT_EQ(Escrever(n).xml.find("<IS>"), std::string::npos);  // a code without a base: no IS
    n.Det[0].Imposto.ISel.vBCIS = 10;
    EXPECT_NE(Escrever(n).xml.find("<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>10.00</vBCIS>"),
              std::string::npos);
    // The item's base is 10 and the total is set to 12.5 by hand. The text shows 12.50, so ISTot
    // goes out as the note holds it and is not worked out from the items at writing time.
    n.Total.ISTot.vIS = 12.5;
    EXPECT_NE(Escrever(n).xml.find("<ISTot><vIS>12.50</vIS></ISTot>"), std::string::npos);
  }
}

// Credit and debit notes carry the classic tax groups only for the purposes that move goods;
// every note carries the reform's groups.
TEST(NFeWriterGrupos, GruposClassicosDasNotasDeCreditoEDebito) {
  // classicos tells whether ICMS, PIS and COFINS are expected in the item. The credit and debit
  // types are both given in each row, with the Nenhum value on the side that does not apply.
  struct Caso {
    TpcnFinalidadeNFe fin;
    TtpNFCredito credito;
    TtpNFDebito debito;
    bool classicos;
  };
  const Caso casos[] = {{fnNormal, tcNenhum, tdNenhum, true},         {fnCredito, tcMultaJuros, tdNenhum, false},
                        {fnCredito, tcRetorno, tdNenhum, true},      {fnDebito, tcNenhum, tdPagamentoAntecipado, false},
                        {fnDebito, tcNenhum, tdPerdaEmEstoque, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(FinNFeToStr(c.fin) + "/" + tpNFCreditoToStr(c.credito) + "/" + tpNFDebitoToStr(c.debito));
    TNFe n = NFe55();
    n.Ide.finNFe = c.fin;
    n.Ide.tpNFCredito = c.credito;
    n.Ide.tpNFDebito = c.debito;
    n.Det[0].Imposto.IBSCBS.CST = cst000;
    n.Det[0].Imposto.IBSCBS.cClassTrib = "000001";
    AssinaturaFicticia(n);
    const std::string xml = Escrever(n).xml;
    EsperarValida(xml);
    const std::string imposto = Elemento(xml, "imposto");
    // Comparing the search result with the flag makes one line serve both ways: it demands the
    // group when classicos is true and forbids it when false. For example a credit note for
    // tcMultaJuros must have no <ICMS>, while one for tcRetorno must have it.
    EXPECT_EQ(imposto.find("<ICMS>") != std::string::npos, c.classicos) << imposto;
    EXPECT_EQ(imposto.find("<PIS>") != std::string::npos, c.classicos) << imposto;
    EXPECT_EQ(imposto.find("<COFINS>") != std::string::npos, c.classicos) << imposto;
    EXPECT_NE(imposto.find("<IBSCBS>"), std::string::npos);
  }
}

// PIS and COFINS of an NFC-e item, IPI without a framework code, II of an import and the ISSQN path.
TEST(NFeWriterGrupos, ContribuicoesIPIIIeISSQN) {
  // presente must be found in the item's <imposto> and ausente must not. Either may be null, and
  // that half of the check is then skipped.
  struct Caso {
    const char* nome;
    std::function<void(TNFe&)> preparar;
    const char* presente;
    const char* ausente;
  };
  const Caso casos[] = {
      {"NFC-e, PIS 01 todo zero", [](TNFe& n) { n.Det[0].Imposto.PIS.CST = pis01; }, nullptr, "<PIS>"},
      {"NFC-e, PIS 01 com valor",
       [](TNFe& n) {
         // The base of 10 at 1.65 % gives 0.165, held here as 0.17. With the CST alone, as in the
         // row above, an NFC-e writes no PIS, so it is the values that bring the group in.
         n.Det[0].Imposto.PIS.CST = pis01;
         n.Det[0].Imposto.PIS.vBC = 10;
         n.Det[0].Imposto.PIS.pPIS = 1.65;
         n.Det[0].Imposto.PIS.vPIS = 0.17;
       },
       "<PIS><PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>1.6500</pPIS><vPIS>0.17</vPIS></PISAliq></PIS>", nullptr},
      {"NFC-e, COFINS 99 todo zero",
       [](TNFe& n) { n.Det[0].Imposto.COFINS.CST = cof99; },
       "<COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>",
       nullptr},
      {"NF-e, IPI sem enquadramento",
       [](TNFe& n) {
         // The base note of this test is an NFC-e, so the rows on IPI turn it into model 55 first.
         // cEnq is left empty on purpose, and the writer must supply 999 in its place.
         n.Ide.modelo = 55;
         n.Det[0].Imposto.IPI.CST = ipi50;
         n.Det[0].Imposto.IPI.vBC = 10;
         n.Det[0].Imposto.IPI.pIPI = 5;
         n.Det[0].Imposto.IPI.vIPI = 0.5;
       },
       "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST>", nullptr},
      {"NF-e, IPI com o CNPJ do produtor pontuado",
       [](TNFe& n) {
         n.Ide.modelo = 55;
         n.Det[0].Imposto.IPI.CST = ipi50;
         // Here the writer does strip the punctuation: 18 characters go in and 14 digits come out.
         // The CNPJs of the payment and of the intermediary, tested further down, are written as
         // held.
         n.Det[0].Imposto.IPI.CNPJProd = "11.222.333/0001-81";
         n.Det[0].Imposto.IPI.vIPI = 0.5;
       },
       "<CNPJProd>11222333000181</CNPJProd>", nullptr},
      {"NF-e, sem IPI algum", [](TNFe& n) { n.Ide.modelo = 55; }, nullptr, "<IPI>"},
      {"importação com valores zero",
       [](TNFe& n) { n.Det[0].Prod.CFOP = "3102"; },
       "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>", nullptr},
      {"serviço pelo código de tributação do ISSQN",
       [](TNFe& n) {
         // The situation code alone is enough to take the item down the service path without a
         // cListServ. The municipality is the value that gets the group written: the next row
         // leaves it out and expects no <ISSQN>.
         n.Det[0].Imposto.ISSQN.cSitTrib = ISSQNcSitTribNORMAL;
         n.Det[0].Imposto.ISSQN.cMunFG = 3550308;
       },
       "<ISSQN>", "<ICMS>"},
      {"serviço sem valor algum: nem ISSQN nem ICMS",
       [](TNFe& n) { n.Det[0].Imposto.ISSQN.cSitTrib = ISSQNcSitTribNORMAL; }, nullptr, "<ISSQN>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe n = NFCeMinima();
    c.preparar(n);
    const std::string imposto = Elemento(Escrever(n).xml, "imposto");
    if (c.presente) EXPECT_NE(imposto.find(c.presente), std::string::npos) << imposto;
    if (c.ausente) EXPECT_EQ(imposto.find(c.ausente), std::string::npos) << imposto;
  }
  TNFe n = NFCeMinima();
  n.Ide.modelo = 55;
  n.Det[0].Imposto.IPI.CST = ipi50;
  n.Det[0].Imposto.IPI.vIPI = 1;
  // The returned XML is dropped because the check is on the note itself. Escrever works on the
  // caller's object, so a default the writer fills in is still there after the call.
  Escrever(n);
  EXPECT_EQ(n.Det[0].Imposto.IPI.cEnq, "999");  // stored in the model, as the layout's tables direct
}

// A service note whose filler set no special regime writes its ISSQN totals without a regime code.
TEST(NFeWriterGrupos, TotaisDeServicoSemRegimeEspecialNaoEscrevemCodigo) {
  TNFe n = NFCeMinima();
  // Pins the starting state the rest relies on: a new note holds "no regime" and not the first
  // real code. Were the default a real regime, the check on absence below would fail for a reason
  // that lies in the model and not in the writer.
  EXPECT_EQ(n.Total.ISSQNtot.cRegTrib, RTISSNenhum);
  // One non-zero service value is what makes ISSQNtot appear. Without it, the absence of cRegTrib
  // would prove nothing, as the group around it would be absent too.
  n.Total.ISSQNtot.vServ = 10;
  const std::string total = Elemento(Escrever(n).xml, "total");
  EXPECT_NE(total.find("<ISSQNtot>"), std::string::npos) << total;
  EXPECT_EQ(total.find("cRegTrib"), std::string::npos) << total;
  n.Total.ISSQNtot.cRegTrib = RTISSMicroempresaMunicipal;
  EXPECT_NE(Elemento(Escrever(n).xml, "total").find("<cRegTrib>1</cRegTrib>"), std::string::npos);
}

// The CNPJs of the payment, the card and the intermediary, and the technical responsible's telephone,
// go out as they are held: a punctuated or lower-case value is not cleaned behind the caller's back,
// it is reported (its size alert, and the schema refuses the note).
TEST(NFeWriterGrupos, CNPJsDoPagamentoEDoIntermediadorETelefoneComoGuardados) {
  // grupo is the element searched and elemento the tag inside it. The group is needed because the
  // plain name CNPJ also occurs in other places of the note, such as the issuer.
  struct Campo {
    const char* grupo;
    const char* elemento;
    std::function<void(TNFe&, const std::string&)> guardar;
  };
  const Campo campos[] = {
      {"detPag", "CNPJPag",
       [](TNFe& n, const std::string& v) {
         n.pag[0].CNPJPag = v;
         // Each guardar also fills the neighbour its group is written with: UFPag here, tpIntegra
         // for the card, idCadIntTran for the intermediary. With these in place, a refusal by the
         // schema can be put down to the form of the CNPJ.
         n.pag[0].UFPag = "SP";
       }},
      {"card", "CNPJ",
       [](TNFe& n, const std::string& v) {
         n.pag[0].tpIntegra = tiPagIntegrado;
         n.pag[0].CNPJ = v;
       }},
      {"card", "CNPJReceb",
       [](TNFe& n, const std::string& v) {
         n.pag[0].tpIntegra = tiPagIntegrado;
         n.pag[0].CNPJReceb = v;
       }},
      {"infIntermed", "CNPJ",
       [](TNFe& n, const std::string& v) {
         n.infIntermed.CNPJ = v;
         n.infIntermed.idCadIntTran = "LOJA1";
       }},
  };
  const struct {
    const char* guardado;
    bool valido;  // the schema takes it; otherwise the writer still writes it as it is
    // Kept apart from valido because the two can differ. The punctuated CNPJ has 18 characters
    // against 14, so it raises the size alert and is refused. The lower-case one has exactly 14,
    // so its size raises no alert and the schema alone refuses it.
    bool alertaTamanho;
  } valores[] = {
      {"11222333000181", true, false},
      {"11.222.333/0001-81", false, true},
      {"12abc34501de35", false, false},
  };
  for (const Campo& c : campos) {
    for (const auto& v : valores) {
      SCOPED_TRACE(std::string(c.grupo) + "/" + c.elemento + " " + v.guardado);
      TNFe n = NFCeParaEnviar();
      c.guardar(n, v.guardado);
      AssinaturaFicticia(n);
      const Resultado r = Escrever(n);
      const std::string e = c.elemento;
      EXPECT_NE(Elemento(r.xml, c.grupo).find("<" + e + ">" + v.guardado + "</" + e + ">"), std::string::npos)
          << Elemento(r.xml, c.grupo);
      // The slash and the bracket close the name on both sides, so looking for CNPJ does not pick
      // up an alert about CNPJPag or CNPJReceb.
      EXPECT_EQ(TemAlerta(r.alertas, "/" + e + "("), v.alertaTamanho) << Juntar(r.alertas);
      std::vector<std::string> erros;
      EXPECT_EQ(ValidarSchemaNFe(r.xml, Schemas(), erros), v.valido) << Juntar(erros);
    }
  }

  const struct {
    const char* guardado;
    bool valido;
    // Null means that no alert at all may name fone. Otherwise the whole text is compared,
    // including the rejected value that the writer repeats in square brackets.
    const char* alerta;
  } fones[] = {
      {"1133334444", true, nullptr},
      {"(11) 3333-4444", false, "ID:#085/fone(Telefone) - Tamanho maior que o máximo permitido [(11) 3333-4444]."},
  };
  for (const auto& f : fones) {
    SCOPED_TRACE(f.guardado);
    TNFe n = NFCeParaEnviar();
    // CNPJ, contact and e-mail are valid in both rows, which leaves the telephone as the one thing
    // that can change the result of the schema.
    n.infRespTec.CNPJ = "11222333000181";
    n.infRespTec.xContato = "Suporte";
    n.infRespTec.email = "suporte@exemplo.com.br";
    n.infRespTec.fone = f.guardado;
    AssinaturaFicticia(n);
    const Resultado r = Escrever(n);
    EXPECT_NE(Elemento(r.xml, "infRespTec").find(std::string("<fone>") + f.guardado + "</fone>"), std::string::npos)
        << r.xml;
    if (f.alerta)
      EXPECT_TRUE(TemAlerta(r.alertas, f.alerta)) << Juntar(r.alertas);
    else
      EXPECT_FALSE(TemAlerta(r.alertas, "/fone(")) << Juntar(r.alertas);
    std::vector<std::string> erros;
    EXPECT_EQ(ValidarSchemaNFe(r.xml, Schemas(), erros), f.valido) << Juntar(erros);
  }
}

// Each check: the valid input raises nothing under its id, the bad one the alert with the code and
// text of the layout.
TEST(NFeWriterGrupos, TabelaDeAlertas) {
  // The year is handed to the validators through a free function and not through the note, so it
  // outlives this loop. Fixing it keeps the table's verdicts on numbers beginning with 2025 or 25
  // the same whatever the day the tests run.
  DefinirAnoAtualValidadores(2025);  // the drawback and export numbers are dated
  const std::string chave = "35250411222333000181550010000050021314159268";
  // Same 44 digits as the good key but for the last, the check digit: 0 in place of 8. State,
  // month, CNPJ and model all stay plausible, so the check digit is what must give the key away.
  const std::string chaveRuim = "35250411222333000181550010000050021314159260";
  // preparar builds the same input for both runs and spoils a single field when ruim is true. Any
  // difference in alerts then comes from that field.
  struct Caso {
    const char* alerta;
    std::function<void(TNFe&, bool ruim)> preparar;
    // Empty by default, so most rows run with the writer's standard options. Rows whose check has
    // to be switched on, such as the service list and the registrations, pass their own function.
    std::function<void(TNFeXmlWriterOptions&)> opcoes = nullptr;
  };
  // Adds a valid import declaration and hands back the stored item, so a row can spoil one field
  // of it. The return type is spelled out because a lambda returning d with a deduced type would
  // give a copy, and the row's change would never reach the note.
  auto DI = [](TNFe& n) -> TDICollectionItem& {
    auto& d = n.Det[0].Prod.DI.New();
    d.nDi = "2501234567";
    d.dDi = d.dDesemb = EncodeDate(2025, 3, 1);
    d.xLocDesemb = "SANTOS";
    d.UFDesemb = "SP";
    d.cExportador = "EXP01";
    return d;
  };
  // Fills a complete address and spoils at most one field. With ruim set, uf chooses which: false
  // gives municipality 3550300, true gives state XX. With ruim false the address is valid whatever
  // uf says.
  auto Local = [](TLocal& l, bool ruim, bool uf) {
    l.CNPJCPF = "99999999000191";
    l.xLgr = "RUA A";
    l.nro = "1";
    l.xBairro = "CENTRO";
    l.cMun = ruim && !uf ? 3550300 : 3550308;
    l.xMun = "SAO PAULO";
    l.UF = ruim && uf ? "XX" : "SP";
  };
  // The rows that capture by reference use the two keys and the two helpers above. These live
  // until the end of the test, so the table must stay inside this function.
  const std::vector<Caso> casos = {
      {"ID:B02/cUF(Código IBGE da UF) - Conteúdo inválido.", [](TNFe& n, bool r) { n.Ide.cUF = r ? 99 : 35; }},
      {"ID:B12/cMunFG(Código do Município FG) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Ide.cMunFG = r ? 3550300 : 3550308; }},
      {"ID:B12/cMunFGIBS(Código do Município de consumo, fato gerador do IBS / CBS) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Ide.cMunFGIBS = r ? 1234567 : 3550308; }},
      {"ID:B13/refNFe(Chave de acesso das NF-e referenciadas) - Conteúdo inválido.",
       [&](TNFe& n, bool r) { n.Ide.NFref.New().refNFe = r ? chaveRuim : chave; }},
      {"ID:B20i/refCTe(Chave de acesso do CT-e referenciado) - Conteúdo inválido.",
       [&](TNFe& n, bool r) { n.Ide.NFref.New().refCTe = r ? chaveRuim : chave; }},
      {"ID:B16/AAMM(Ano e Mês) - Periodo inválido.",
       [](TNFe& n, bool r) {
         // Month 13 makes 2513 a bad period, while 2503 is March 2025. The other fields are filled
         // with valid values so that the referenced note is otherwise complete.
         auto& x = n.Ide.NFref.New().RefNF;
         x = {};
         x.cUF = 35, x.AAMM = r ? "2513" : "2503", x.CNPJ = "11222333000181", x.modelo = 1, x.nNF = 5;
       }},
      {"ID:B18/mod(Modelo do Documento Fiscal) - Modelo de documento inválido.",
       [](TNFe& n, bool r) {
         // The good input is model 2 here, while the neighbouring rows use model 1. Between them
         // they show that both are taken and that 4 is not.
         auto& x = n.Ide.NFref.New().RefNF;
         x.cUF = 35, x.AAMM = "2503", x.CNPJ = "11222333000181", x.modelo = r ? 4 : 2, x.nNF = 5;
       }},
      {"ID:B15/cUF(Código IBGE da UF) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         auto& x = n.Ide.NFref.New().RefNF;
         x.cUF = r ? 10 : 35, x.AAMM = "2503", x.CNPJ = "11222333000181", x.modelo = 1, x.nNF = 5;
       }},
      {"ID:B20c/AAMM(Ano e Mês) - Periodo inválido.",
       [](TNFe& n, bool r) {
         auto& x = n.Ide.NFref.New().RefNFP;
         x.cUF = 35, x.AAMM = r ? "25AB" : "2503", x.CNPJCPF = "12345678909", x.IE = "ISENTO", x.modelo = "04",
         x.nNF = 5;
       }},
      {"ID:B12a/NFref(Quantidade de Documento Fiscal) - Número de ocorrências maior que o máximo permitido - Máximo 999.",
       [&](TNFe& n, bool r) {
         // The valid run sits exactly on the limit of 999 and the bad one goes a single item over.
         // An off-by-one in the comparison would fail one of the two; the other rows on counts
         // work the same way.
         for (int i = 0; i < (r ? 1000 : 999); ++i) n.Ide.NFref.New().refNFe = chave;
       }},
      {"ID:E10/cMun(Código IBGE do município) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Dest.EnderDest.cMun = r ? 3550300 : 3550308; }},
      {"ID:E12/UF(Sigla da UF) - Conteúdo inválido.", [](TNFe& n, bool r) { n.Dest.EnderDest.UF = r ? "XX" : "SP"; }},
      {"ID:E14/cPais(Código do País) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Dest.EnderDest.cPais = r ? 1059 : 1058; }},
      {"ID:F07/cMun(Código IBGE do município) - Conteúdo inválido.", [&](TNFe& n, bool r) { Local(n.Retirada, r, false); }},
      {"ID:F09/UF(Sigla da UF) - Conteúdo inválido.", [&](TNFe& n, bool r) { Local(n.Retirada, r, true); }},
      {"ID:G07/cMun(Código IBGE do município) - Conteúdo inválido.", [&](TNFe& n, bool r) { Local(n.Entrega, r, false); }},
      {"ID:G09/UF(Sigla da UF) - Conteúdo inválido.", [&](TNFe& n, bool r) { Local(n.Entrega, r, true); }},
      {"ID:G11/cPais(Código do País) - Conteúdo inválido.",
       [&](TNFe& n, bool r) {
         Local(n.Entrega, false, false);
         n.Entrega.cPais = r ? 1 : 1058;
       }},
      {"ID:X10/UF(Sigla da UF) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         n.Transp.Transporta.xNome = "TRANSPORTES LTDA";
         n.Transp.Transporta.UF = r ? "ZZ" : "RJ";
       }},
      {"ID:X17/cMunFG(Código do Município FG) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         n.Transp.retTransp.CFOP = "5353";
         // Zero is the bad value here. With a transport CFOP filled in, a municipality of 0 is
         // reported as invalid content and not passed over as a field left empty.
         n.Transp.retTransp.cMunFG = r ? 0 : 3550308;
       }},
      {"ID:X20/UF(Sigla da UF) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         n.Transp.veicTransp.placa = "ABC1D23";
         n.Transp.veicTransp.UF = r ? "S" : "SP";
       }},
      {"ID:X24/UF(Sigla da UF) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         auto& b = n.Transp.Reboque.New();
         b.placa = "ABC1D24";
         b.UF = r ? "QQ" : "MG";
       }},
      {"ID:ZA02/UFSaidaPais(Sigla da UF onde ocorrerá o embarque dos produtos) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         n.exporta.UFSaidaPais = r ? "PX" : "SP";
         n.exporta.xLocExporta = "PORTO DE SANTOS";
       }},
      {"ID:I22/UFDesemb(Sigla da UF onde ocorreu o Desembaraço Aduaneiro) - Conteúdo inválido.",
       [&](TNFe& n, bool r) { DI(n).UFDesemb = r ? "S0" : "SP"; }},
      {"ID:I23e/UFTerceiro(Sigla da UF) - Conteúdo inválido.",
       [&](TNFe& n, bool r) { DI(n).UFTerceiro = r ? "AA" : "PR"; }},
      {"ID:I29a/nDraw(Número do Drawback) - Conteúdo inválido.",
       [&](TNFe& n, bool r) {
         auto& a = DI(n).adi.New();
         a.nSeqAdi = 1;
         a.cFabricante = "FAB";
         a.nDraw = r ? "20250000001" : "20250000008";
       }},
      {"ID:I51/nDraw(Número do Drawback) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Det[0].Prod.detExport.New().nDraw = r ? "20250000001" : "20250000008"; }},
      {"ID:I53/nRE(Número do Registro de Exportação) - Conteúdo inválido.",
       [&](TNFe& n, bool r) {
         auto& x = n.Det[0].Prod.detExport.New();
         // The numbers differ in their first two digits only, 19 against 25. With the current year
         // set to 2025, the second is the one accepted.
         x.nRE = r ? "190123456789" : "250123456789";
         x.chNFe = chave;
         x.qExport = 1;
       }},
      {"ID:I54/chNFe(Chave de acesso das NF-e referenciadas) - Conteúdo inválido.",
       [&](TNFe& n, bool r) {
         auto& x = n.Det[0].Prod.detExport.New();
         x.nRE = "250123456789";
         // nRE is valid in both runs, so this row covers the key alone; the row above does the
         // reverse, with a good key and a changing nRE.
         x.chNFe = r ? chaveRuim : chave;
         x.qExport = 1;
       }},
      {"ID:I50/detExport(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 500.",
       [](TNFe& n, bool r) {
         for (int i = 0; i < (r ? 501 : 500); ++i) n.Det[0].Prod.detExport.New().nDraw = "20250000008";
       }},
      {"ID:VB02/chaveAcesso(Chave de acesso do DF-e referenciado) - Conteúdo inválido.",
       [&](TNFe& n, bool r) { n.Det[0].DFeReferenciado.chaveAcesso = r ? chaveRuim : chave; }},
      {"ID:I12/cEANTrib(Código de Barra do Item Tributação) - Dígito verificador do GTIN inválido.",
       [](TNFe& n, bool r) { n.Det[0].Prod.cEANTrib = r ? "7891000315508" : "7891000315507"; }},
      {"ID:I05a/NVE(Nomenclatura de Valor Aduaneiro e Estatística) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Det[0].Prod.NVE.New().NVE = r ? "123456" : "AA0001"; }},
      {"ID:L109/nRECOPI(Número do RECOPI) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Det[0].Prod.nRECOPI = r ? "20110506000000000008" : "20110506000000000007"; }},
      {"ID:I05g/gCred(Quantidade de Documento Fiscal) - Número de ocorrências maior que o máximo permitido - Máximo 4.",
       [](TNFe& n, bool r) {
         for (int i = 0; i < (r ? 5 : 4); ++i) {
           auto& c = n.Det[0].Prod.CredPresumido.New();
           c.cCredPresumido = "SP000001";
           c.pCredPresumido = 1;
           c.vCredPresumido = 1;
         }
       }},
      {"ID:LA18/origComb() - Número de ocorrências maior que o máximo permitido - Máximo 30.",
       [](TNFe& n, bool r) {
         TComb& c = n.Det[0].Prod.comb;
         // Product code and description make the item a fuel. The origins are part of that fuel
         // group, so the limit of 30 is reached through it.
         c.cProdANP = 210203001;
         c.descANP = "GLP";
         c.UFcons = "SP";
         for (int i = 0; i < (r ? 31 : 30); ++i) {
           auto& o = c.origComb.New();
           o.cUFOrig = 35;
           o.pOrig = 1;
         }
       }},
      {"ID:L120/UFcons(Sigla da UF de consumo) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         TComb& c = n.Det[0].Prod.comb;
         c.cProdANP = 210203001;
         c.descANP = "GLP";
         c.UFcons = r ? "XY" : "SP";
       }},
      {"ID:VA03/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido.",
       [](TNFe& n, bool r) {
         // The bad name has 23 characters, over the field's limit of 20. The text is filled in
         // both runs, so the pair is always there to be written.
         n.Det[0].obsCont.xCampo = r ? "CAMPO COM MAIS DE VINTE" : "CAMPO";
         n.Det[0].obsCont.xTexto = "TEXTO";
       }},
      {"ID:VA06/xCampo(Identificação do Campo) - Nenhum valor informado.",
       [](TNFe& n, bool r) {
         // A single blank counts as no value, and the alert is the one the note-level field
         // further down gives for an empty string.
         n.Det[0].obsFisco.xCampo = r ? " " : "CAMPO";
         n.Det[0].obsFisco.xTexto = "TEXTO";
       }},
      {"ID:ZO5/xCampo(Identificação do Campo) - Nenhum valor informado.",
       [](TNFe& n, bool r) {
         auto& o = n.InfAdic.obsCont.New();
         o.xCampo = r ? "" : "Vendedor";
         o.xTexto = "CARLOS";
       }},
      {"ID:ZO8/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido.",
       [](TNFe& n, bool r) {
         auto& o = n.InfAdic.obsFisco.New();
         o.xCampo = r ? "UM NOME LONGO DEMAIS P" : "Lei";
         o.xTexto = "1234";
       }},
      {"ID:Z07/obsFisco(Observações de interesse do Fisco) - Número de ocorrências maior que o máximo permitido - Máximo 10.",
       [](TNFe& n, bool r) {
         for (int i = 0; i < (r ? 11 : 10); ++i) {
           auto& o = n.InfAdic.obsFisco.New();
           o.xCampo = "Lei";
           o.xTexto = "1234";
         }
       }},
      {"ID:Z10/procRef(Observações de interesse do Fisco) - Número de ocorrências maior que o máximo permitido - Máximo 100.",
       [](TNFe& n, bool r) {
         for (int i = 0; i < (r ? 101 : 100); ++i) n.InfAdic.procRef.New().nProc = "PROC-" + std::to_string(i);
       }},
      {"ID:U05/cMunFG(Código do Município FG) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         TISSQN& s = n.Det[0].Imposto.ISSQN;
         s.cListServ = "14.01";
         s.cMunFG = r ? 3550300 : 3550308;
       }},
      {"ID:U06/cListServ(Lista Prestação de Serviços) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         TISSQN& s = n.Det[0].Imposto.ISSQN;
         // The two codes have the same shape, so 14.99 can fail only by being looked up in the
         // service list. ValidarListaServicos switches that lookup on for this row.
         s.cListServ = r ? "14.99" : "14.01";
         s.cMunFG = 3550308;
       },
       [](TNFeXmlWriterOptions& o) { o.ValidarListaServicos = true; }},
      {"ID:E17/IE(Inscrição Estadual) - Conteúdo inválido.",
       [](TNFe& n, bool r) {
         // The indicator matters as much as the number: the recipient has to be a taxpayer for the
         // registration to be examined here. The two numbers differ in the last digit only, 4
         // against 5, and the check runs because ValidarInscricoes is set.
         n.Dest.indIEDest = inContribuinte;
         n.Dest.IE = r ? "110042490115" : "110042490114";
       },
       [](TNFeXmlWriterOptions& o) { o.ValidarInscricoes = true; }},
      {"ID:C17/IE(Inscrição Estadual) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Emit.IE = r ? "110042490115" : "110.042.490.114"; },
       [](TNFeXmlWriterOptions& o) { o.ValidarInscricoes = true; }},
      {"ID:E18/ISUF(Inscrição na SUFRAMA) - Conteúdo inválido.",
       [](TNFe& n, bool r) { n.Dest.ISUF = r ? "123456780" : "123456789"; },
       [](TNFeXmlWriterOptions& o) { o.ValidarInscricoes = true; }},
      {"ID:B29/xJust(Justificativa da entrada em contingência) - Nenhum valor informado.",
       [](TNFe& n, bool r) {
         // The start of the contingency is given in both runs, so the empty reason is the one
         // thing that can raise B29.
         n.Ide.tpEmis = teContingencia;
         n.Ide.dhCont = EncodeDateTime(2025, 3, 10, 9, 0, 0);
         n.Ide.xJust = r ? "" : "SEM CONEXAO COM A SEFAZ DESDE AS 9H";
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.alerta);
    // Cuts the alert before its first bracket, for example "ID:B02/cUF". The valid run must raise
    // nothing under that id, which is stricter than not finding the one expected text.
    const std::string id = std::string(c.alerta).substr(0, std::string(c.alerta).find('('));
    for (bool ruim : {false, true}) {
      // A new note for each run. Many rows append to lists, so a note carried over from the valid
      // run would already hold that run's items.
      TNFe n = NFe55();
      c.preparar(n, ruim);
      Resultado r = Escrever(n, c.opcoes);
      if (ruim)
        EXPECT_TRUE(TemAlerta(r.alertas, c.alerta)) << Juntar(r.alertas);
      else
        EXPECT_FALSE(TemAlerta(r.alertas, id)) << Juntar(r.alertas);
    }
  }
  // Ends the fixed year set at the top of the test, so that 2025 does not stay in force for the
  // tests that run after this one.
  DefinirAnoAtualValidadores(0);
}

// A contingency's start and reason go together: a reason without a start writes both (the start
// from the zero date, which the schema then refuses); with the invoice fields required, an invoice
// without a number gets an empty nFat and the alert that says so.
TEST(NFeWriterGrupos, ContingenciaEFaturaSemNumero) {
  TNFe n = NFe55();
  n.Ide.tpEmis = teContingencia;
  n.Ide.xJust = "SEM CONEXAO COM A SEFAZ DESDE AS 9H";
  AssinaturaFicticia(n);
  Resultado r = Escrever(n);
  // The text stops at the T because the date alone is what counts: 1899-12-30 is the zero of this
  // date type, which shows that an unset start was written and not dropped.
  EXPECT_NE(r.xml.find("<dhCont>1899-12-30T"), std::string::npos) << r.xml;
  EXPECT_NE(r.xml.find("<xJust>SEM CONEXAO COM A SEFAZ DESDE AS 9H</xJust>"), std::string::npos);
  n.Ide.dhCont = EncodeDateTime(2025, 3, 10, 9, 0, 0);
  r = Escrever(n);
  EXPECT_NE(r.xml.find("<dhCont>2025-03-10T09:00:00-03:00</dhCont><xJust>SEM CONEXAO COM A SEFAZ DESDE AS 9H</xJust>"),
            std::string::npos);
  EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);

  TNFe f = NFe55();
  f.Cobr.Fat.vOrig = 100;
  f.Cobr.Fat.vLiq = 100;
  AssinaturaFicticia(f);
  r = Escrever(f);  // CamposFatObrigatorios is on by default
  // Nothing was set for the number or the discount, and both are here: with the fields required,
  // nFat goes out empty and vDesc as 0.00. Once the option is off, the same note keeps only the
  // two amounts that were filled.
  EXPECT_NE(r.xml.find("<fat><nFat></nFat><vOrig>100.00</vOrig><vDesc>0.00</vDesc><vLiq>100.00</vLiq></fat>"),
            std::string::npos)
      << r.xml;
  EXPECT_TRUE(TemAlerta(r.alertas, "ID:Y03/nFat(Número da fatura) - Nenhum valor informado.")) << Juntar(r.alertas);
  r = Escrever(f, [](TNFeXmlWriterOptions& o) { o.CamposFatObrigatorios = false; });
  EXPECT_NE(r.xml.find("<fat><vOrig>100.00</vOrig><vLiq>100.00</vLiq></fat>"), std::string::npos) << r.xml;
  EsperarValida(r.xml);
}

// A key that came with the note and that its fields no longer give is an alert; the key this
// writer made itself may change with the fields without one.
TEST(NFeWriterGrupos, ChaveLidaDiferenteDaDosCampos) {
  TNFe n = NFe55();
  Resultado r = Escrever(n);
  // The first write leaves the key in the note, and it is saved here because the alert expected
  // below must quote this old key and not the one that the edited fields would give.
  const std::string id = n.infNFe.ID;
  EXPECT_FALSE(TemAlerta(r.alertas, "ID:A03"));
  // The copy takes the key along with the fields, which puts it in the position of a note loaded
  // from storage: it reaches the next writer with a key already made.
  TNFe lida = n;
  lida.Ide.nNF = 124;  // a stored note edited: its key no longer matches
  r = Escrever(lida);
  EXPECT_TRUE(TemAlerta(r.alertas, "ID:A03/Id(Chave de acesso) - Chave de acesso diferente da composta pelos campos da "
                                   "nota [" + id + "]."))
      << Juntar(r.alertas);
  TNFeXmlWriter w(n);
  // At this first call the key in n still agrees with its fields. The number changes only before
  // the second call, when the key is one that w has dealt with itself, so no A03 alert is expected
  // from either.
  w.GerarXml();
  n.Ide.nNF = 125;  // the same writer keying the note again
  w.GerarXml();
  EXPECT_FALSE(TemAlerta(w.ListaDeAlertas, "ID:A03"));
}

// The options: municipality names completed from the table, the recipient's name in homologation
// for an NFC-e too, and the recipient's registration written for every indicator but "isento".
TEST(NFeWriterGrupos, OpcoesMunicipiosHomologacaoEInscricao) {
  TNFe n = NFe55();
  // A zero code with the name and state still filled is the case the option is for. Without it the
  // zero goes out as it is; with it the code 3550308 is found from the name and the state.
  n.Dest.EnderDest.cMun = 0;
  n.Emit.EnderEmit.cMun = 0;
  AssinaturaFicticia(n);
  Resultado r = Escrever(n);
  EXPECT_NE(r.xml.find("<cMun>0</cMun>"), std::string::npos);
  r = Escrever(n, [](TNFeXmlWriterOptions& o) { o.NormatizarMunicipios = true; });
  EXPECT_EQ(r.xml.find("<cMun>0</cMun>"), std::string::npos);
  EXPECT_NE(Elemento(r.xml, "enderDest").find("<cMun>3550308</cMun><xMun>SAO PAULO</xMun>"), std::string::npos);
  EXPECT_NE(Elemento(r.xml, "enderEmit").find("<cMun>3550308</cMun><xMun>SAO PAULO</xMun>"), std::string::npos);
  EXPECT_FALSE(TemAlerta(r.alertas, "cMun")) << Juntar(r.alertas);
  // The table of PathArquivoMunicipios is the one asked, not the program's.
  const std::string pasta = std::string(KV_BINARY_DIR) + "/ibge-teste";
  std::filesystem::create_directories(pasta);
  // A table line holds code, municipality name, state code and state. The temporary stream is
  // closed at the end of this statement, so the file is complete before a writer reads it, and
  // trunc replaces what an earlier run left.
  std::ofstream(pasta + "/KrvIBGE.txt", std::ios::trunc) << "3550308;VILA DO TESTE;35;SP\n";
  n.Dest.EnderDest.xMun = "VILA DO TESTE";
  r = Escrever(n, [](TNFeXmlWriterOptions& o) { o.NormatizarMunicipios = true; });
  // The usual table has no such name, so the code stays at zero even with the option on. This is
  // the control for the next write, where the same note gets its code once the other folder is
  // given.
  EXPECT_NE(Elemento(r.xml, "enderDest").find("<cMun>0</cMun>"), std::string::npos);
  r = Escrever(n, [&](TNFeXmlWriterOptions& o) {
    o.NormatizarMunicipios = true;
    o.PathArquivoMunicipios = pasta;
  });
  EXPECT_NE(Elemento(r.xml, "enderDest").find("<cMun>3550308</cMun><xMun>VILA DO TESTE</xMun>"), std::string::npos);

  // A table that cannot be read ends the generation, for the code lookup as for the name lookup.
  const std::string vazia = std::string(KV_BINARY_DIR) + "/ibge-sem-tabela";
  std::filesystem::create_directories(vazia);
  // The folder exists but must hold no table. The build directory survives between runs, so a
  // leftover file is removed first; remove does not complain when there is none.
  std::filesystem::remove(vazia + "/KrvIBGE.txt");
  EXPECT_THROW(Escrever(n, [&](TNFeXmlWriterOptions& o) {
                 o.NormatizarMunicipios = true;
                 o.PathArquivoMunicipios = vazia;
               }),
               std::exception);

  TNFe c = NFCeMinima();
  c.Dest.CNPJCPF = "12345678909";
  c.Dest.xNome = "CONSUMIDOR";
  // The name given was CONSUMIDOR, and the fixed homologation text replaces it in the XML.
  EXPECT_NE(Escrever(c).xml.find("<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"),
            std::string::npos);

  struct Caso {
    TindIEDest ind;
    const char* ie;
    const char* escrito;  // nullptr: no IE element
  };
  const Caso casos[] = {{inContribuinte, "110.042.490.114", "<IE>110042490114</IE>"},
                        {inContribuinte, "", nullptr},
                        {inNaoContribuinte, "110042490114", "<IE>110042490114</IE>"},
                        {inIsento, "110042490114", nullptr}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(indIEDestToStr(k.ind) + " [" + k.ie + "]");
    TNFe d = NFe55();
    d.Dest.indIEDest = k.ind;
    d.Dest.IE = k.ie;
    AssinaturaFicticia(d);
    const std::string xml = Escrever(d).xml;
    const std::string dest = Elemento(xml, "dest");
    if (k.escrito)
      EXPECT_NE(dest.find(k.escrito), std::string::npos) << dest;
    else
      EXPECT_EQ(dest.find("<IE>"), std::string::npos) << dest;
    EsperarValida(xml);
  }
}

// "ISENTO" is the word exactly: a registration holding it among blanks is not taken for it, so the
// issuer's goes as its (empty) digits and the recipient's, digitless, writes no IE.
TEST(NFeWriterGrupos, IsentoSoPelaPalavraExata) {
  // The indicator is inContribuinte in both rows, so the text of the registration decides. Two
  // blanks around the word are enough to lose it: what is left after taking the digits is nothing.
  const struct {
    const char* ie;
    const char* emitente;      // the issuer's IE element, nullptr: an empty one
    const char* destinatario;  // the recipient's, nullptr: none
  } casos[] = {
      {"ISENTO", "<IE>ISENTO</IE>", "<IE>ISENTO</IE>"},
      {" ISENTO ", nullptr, nullptr},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string("[") + k.ie + "]");
    TNFe n = NFe55();
    n.Emit.IE = k.ie;
    n.Dest.indIEDest = inContribuinte;
    n.Dest.IE = k.ie;
    const Resultado r = Escrever(n);
    // Issuer and recipient are looked up apart because both use the tag IE, and for the padded
    // word they must differ: the issuer keeps an empty element, the recipient has none.
    const std::string emitido = Elemento(r.xml, "emit");
    if (k.emitente)
      EXPECT_NE(emitido.find(k.emitente), std::string::npos) << emitido;
    else
      EXPECT_TRUE(emitido.find("<IE/>") != std::string::npos || emitido.find("<IE></IE>") != std::string::npos) << emitido;
    const std::string dest = Elemento(r.xml, "dest");
    if (k.destinatario)
      EXPECT_NE(dest.find(k.destinatario), std::string::npos) << dest;
    else
      EXPECT_EQ(dest.find("<IE>"), std::string::npos) << dest;
  }
}

// Every ICMS situation of both regimes with every value filled, one item each: the totals are the
// sums of what the items' groups carry as written, and vNF follows the layout's formula.
TEST(NFeWriterGrupos, TotaisSaoASomaDoQueOsItensEscrevem) {
  for (const TpcnCRT crt : {crtRegimeNormal, crtSimplesNacional}) {
    SCOPED_TRACE(crt == crtRegimeNormal ? "regime normal" : "simples");
    TNFe n = NFe55();
    n.Emit.CRT = crt;
    // The fixture's own item goes first, so the totals come from the items built here and the
    // count used at the end is the number of situations.
    n.Det.Clear();
    std::vector<std::pair<TCSTIcms, TCSOSNIcms>> situacoes;
    if (crt == crtRegimeNormal) {
      // These four are the single-phase fuel situations. Their groups carry quantities and rates
      // per unit, as ICMS02 and ICMS61 show in the first test, and not the base and value filled
      // below.
      for (TCSTIcms cst : kSituacoesICMS)
        if (cst != cst02 && cst != cst15 && cst != cst53 && cst != cst61) situacoes.push_back({cst, csosnVazio});
      situacoes.push_back({cst30, csosnVazio});
      situacoes.push_back({cstPart20, csosnVazio});  // written as ICMS20, so summed as ICMS20
    } else {
      // The CST is held at 00, which is not a single-phase one, so under this regime the CSOSN
      // picks the group.
      for (TCSOSNIcms c : kSituacoesSimples) situacoes.push_back({cst00, c});
    }
    for (const auto& [cst, csosn] : situacoes) {
      TDetCollectionItem& d = Item(n, 100.0);
      d.Prod.vDesc = 5;
      d.Prod.vFrete = 2;
      d.Prod.vOutro = 1;
      TICMS& c = d.Imposto.ICMS;
      // Called before the assignments that follow, so that the values given here have the last
      // word over anything it fills in. They are given to every item, including those whose group
      // has no place for them, which is the point of the comparison.
      SituacaoICMS(c, cst);
      c.CSOSN = csosn;
      c.vBC = 100;
      c.vICMS = 18;
      c.pFCP = 2;
      c.vBCFCP = 100;
      // The fund values agree with their bases and rates: 2 % of 100 is 2, 1 % of 120 is 1.2 and 1
      // % of 50 is 0.5.
      c.vFCP = 2;
      c.pFCPST = 1;
      c.vBCFCPST = 120;
      c.vFCPST = 1.2;
      c.vBCFCPSTRet = 50;
      c.pFCPSTRet = 1;
      c.vFCPSTRet = 0.5;
      c.vICMSDeson = 3;
      c.motDesICMS = mdiOutros;
      c.indDeduzDeson = tieSim;
      d.Imposto.PIS.CST = pis01;
      // The base is the item's 100 less the discount of 5. At 1.65 % it gives 1.5675, held as
      // 1.57.
      d.Imposto.PIS.vBC = 95;
      d.Imposto.PIS.pPIS = 1.65;
      d.Imposto.PIS.vPIS = 1.57;
    }
    // Totals left wrong on purpose: they must come from the items.
    n.Total.ICMSTot = TICMSTot();
    TotalizarPelosItens(n);
    // The payment is set after the totals because it has to equal the vNF just worked out. The
    // fixture's payment was made for the item cleared above.
    n.pag[0].vPag = n.Total.ICMSTot.vNF;
    AssinaturaFicticia(n);
    const Resultado r = Escrever(n);
    EsperarValida(r.xml);
    EXPECT_EQ(Juntar(TotaisDiferentesDosItens(r.xml)), "");
    const std::string tot = "//" + L("ICMSTot") + "/";
    // Something of each kind was summed, and some items' values were left out by their groups.
    EXPECT_GT(SomaXPath(r.xml, tot + L("vBC")), 0);
    // The ceiling is what the sum would be if each item's base of 100 were counted. Falling short
    // of it shows that the totals follow the written groups and not the values in the model.
    EXPECT_LT(SomaXPath(r.xml, tot + L("vBC")), 100.0 * static_cast<double>(situacoes.size()));
    EXPECT_GT(SomaXPath(r.xml, tot + L("vST")), 0);
  }
}

// A negative fund value or rate counts as absent: the item writes no such block, and the totals
// leave it out too.
TEST(NFeWriterGrupos, ValoresNegativosNaoEntramNosTotais) {
  TNFe n = NFe55();
  n.Det.Clear();
  // The four situations reach the fund's three places between them: the item's own, the
  // substitution and the amount retained earlier, the last being the one that CST 60 can carry.
  for (TCSTIcms cst : {cst00, cst10, cst90, cst60}) {
    TDetCollectionItem& d = Item(n, 100.0);
    TICMS& c = d.Imposto.ICMS;
    SituacaoICMS(c, cst);
    c.vBC = 100;
    c.vICMS = 18;
    c.pFCP = -1;
    c.vFCP = -1;
    c.pFCPST = -1;
    c.vFCPST = -1;
    c.vFCPSTRet = -1;
  }
  // ICMS00 writes no fund base: a base alone does not bring its negative value in.
  TICMS& zero = Item(n, 100.0).Imposto.ICMS;
  SituacaoICMS(zero, cst00);
  zero.vBC = 100;
  zero.vBCFCP = 100;
  zero.vFCP = -1;
  // ICMS90 with only the substitution rate still writes its substitution block and its fund.
  TICMS& so = Item(n, 100.0).Imposto.ICMS;
  SituacaoICMS(so, cst90);
  // Base and value are put back to zero after SituacaoICMS, so that pICMSST of 18 is the one
  // substitution field left to open the block. Zeroing them before the call could be undone by it.
  so.vBCST = 0;
  so.vICMSST = 0;
  so.pICMSST = 18;
  so.vFCPST = 2;
  n.Total.ICMSTot = TICMSTot();
  TotalizarPelosItens(n);
  EXPECT_DOUBLE_EQ(static_cast<double>(n.Total.ICMSTot.vFCP), 0);
  // Adding the fields blindly would give -2: four items at -1 and the last at 2. The total of 2
  // shows that each negative was left out before the sum, not that the sum was raised to zero
  // afterwards. For vFCP, the blind sum would be -5.
  EXPECT_DOUBLE_EQ(static_cast<double>(n.Total.ICMSTot.vFCPST), 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(n.Total.ICMSTot.vFCPSTRet), 0);
  n.pag[0].vPag = n.Total.ICMSTot.vNF;
  AssinaturaFicticia(n);
  const Resultado r = Escrever(n);
  // Compares the totals in the XML with the sums of what the items wrote. The figures above check
  // the totalling alone; this checks that writer and totalling agree on which negatives to ignore.
  EXPECT_EQ(Juntar(TotaisDiferentesDosItens(r.xml)), "");
}
