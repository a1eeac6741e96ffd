// The NF-e writer against the layout: every field it writes agrees with the layout's field table
// (Id, description, type, size, occurrence); the rules of the writer's groups as a table of cases;
// and notes of the older layouts (3.10 and 2.00), written in the fields those layouts have.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/ValidadorSchemaNFe.h"
#include "fiscal/writer/pcnNFeW.h"
#include "fiscal/writer/pcnNFeW_Leiaute.h"
#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "leitor_json.h"
#include "nfe_fixtures.h"

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace {

// Holds what one writing leaves behind, the document text and the alerts, copied out of the writer
// because the writer is a local of EscreverNota and is gone when that returns.
struct Escrita {
  std::string xml;
  std::vector<std::string> alertas;
};

// Takes the note by non-const reference because writing also changes it: NotaDeJson and the avulsa
// test read infNFe.ID after this call. A caller that needs the note as it was must pass a copy.
// The time zone is set before GerarXml, since the dates are turned into text during that call and
// their offset must not depend on the machine that runs the test.
Escrita EscreverNota(TNFe& n) {
  TNFeXmlWriter w(n);
  w.TimeZoneConf = FusoFixo();
  w.GerarXml();
  return {w.Document().Xml(), w.ListaDeAlertas};
}

std::string JuntarLinhas(const std::vector<std::string>& v) {
  std::string s;
  for (auto& l : v) s += l + "\n";
  return s;
}

// Reads a note from a JSON fixture. A field that cannot be read is reported through EXPECT, so the
// test is marked as failed but goes on with what was read. The order of the steps matters: the QR
// code may hold the text {chave}, and the key is known only once the note has been written. So the
// note is written once for its ID, the key is put into the QR code, and the signature goes in
// last.
TNFe NotaDeJson(const std::string& arquivo) {
  TNFe n;
  std::vector<std::string> problemas;
  LerNFeDeJson(LerArquivoTexto(arquivo), n, problemas);
  EXPECT_TRUE(problemas.empty()) << JuntarLinhas(problemas);
  if (auto p = n.infNFeSupl.qrCode.find("{chave}"); p != std::string::npos) {
    EscreverNota(n);
    // The 7 is the length of the text {chave}. A single occurrence is replaced, the first one
    // found.
    n.infNFeSupl.qrCode.replace(p, 7, ExtrairChaveAcesso(n.infNFe.ID));
  }
  AssinaturaFicticia(n);
  return n;
}

// Builds a note from XML text. The reader works through a pointer to n and fills it in place, so n
// has to outlive r. Arquivo takes the document's text here, not a path: callers load the file
// first with LerArquivoTexto. The protocol's time zone is set before reading.
TNFe NotaDeXml(const std::string& xml) {
  TNFe n;
  n.procNFe.TimeZoneConf = FusoFixo();
  TNFeXmlReader r(&n);
  r.Arquivo = xml;
  r.LerXml();
  return n;
}

// Looks for a piece of an alert, not a whole one, because the writer puts "TAG: " before the Id. A
// case can therefore give just the start, such as "ID:N12/pDif(", and leave out the description.
// An empty list gives false.
bool TemLinha(const std::vector<std::string>& linhas, const std::string& trecho) {
  for (auto& l : linhas)
    if (l.find(trecho) != std::string::npos) return true;
  return false;
}

// A note holding every group that the ICMS situations leave out, with every optional field set;
// several items carry the groups that exclude one another, further notes the parts that exclude
// those of the first (the other agricultural group, the other credit groups, the NFC-e's payment).
std::vector<TNFe> NotasComTodosOsGrupos() {
  TNFe n = NFe55();
  TIde& ide = n.Ide;
  // The date 1899-12-30 is day zero of Delphi-style date-times, so this value holds an hour and
  // nothing else. The 2.00 test below expects the same value to come out as 08:30:00.
  ide.hSaiEnt = EncodeDateTime(1899, 12, 30, 8, 30, 0);
  ide.dPrevEntrega = EncodeDate(2025, 3, 20);
  ide.cIndOp = "123456";
  ide.cMunFGIBS = 3550308;
  ide.indIntermed = iiOperacaoSemIntermediador;
  ide.gCompraGov.tpEnteGov = tcgUniao;
  ide.gCompraGov.pRedutor = 10;
  ide.gCompraGov.tpOperGov = togFornecimento;
  ide.gCompraGov.refDFeAnt.New().refDFEChave = "35250311222333000181550010000000011000000010";
  ide.gPagAntecipado.refNFe.New().refDFEChave = "35250311222333000181550010000000021000000020";
  // Each kind of referenced document gets an NFref entry of its own, because in the layout one
  // NFref is a choice between them. Putting two kinds into one entry would leave the rows of one
  // of them untaken.
  ide.NFref.New().refNFe = "35250311222333000181550010000000031000000030";
  ide.NFref.New().refNFeSig = "35250311222333000181550010000000041000000040";
  ide.NFref.New().refCTe = "35250311222333000181570010000000051000000050";
  TRefNF& rnf = ide.NFref.New().RefNF;
  rnf.cUF = 35, rnf.AAMM = "2503", rnf.CNPJ = "11222333000181", rnf.modelo = 1, rnf.serie = 1, rnf.nNF = 7;
  TRefNFP& rnp = ide.NFref.New().RefNFP;
  rnp.cUF = 35, rnp.AAMM = "2503", rnp.CNPJCPF = "11222333000181", rnp.IE = "110042490114", rnp.modelo = "04";
  rnp.serie = 1, rnp.nNF = 8;
  TRefECF& ecf = ide.NFref.New().RefECF;
  ecf.modelo = ECFModRef2D, ecf.nECF = "001", ecf.nCOO = "000123";
  n.Emit.xFant = "MERCADO", n.Emit.IEST = "110042490114", n.Emit.IM = "12345", n.Emit.CNAE = "4711302";
  n.Emit.ISUFEmit = "123456789", n.Emit.EnderEmit.xCpl = "LOJA 1", n.Emit.EnderEmit.fone = "1133334444";
  TAvulsa& av = n.Avulsa;
  av.CNPJ = "11222333000181", av.xOrgao = "SEFAZ", av.matr = "123", av.xAgente = "AGENTE", av.fone = "1133334444";
  av.UF = "SP", av.nDAR = "1", av.dEmi = EncodeDate(2025, 3, 10), av.vDAR = 10, av.repEmi = "REP";
  av.dPag = EncodeDate(2025, 3, 10);
  n.Dest.ISUF = "123456789", n.Dest.IM = "12345", n.Dest.Email = "cliente@exemplo.com.br";
  n.Dest.EnderDest.xCpl = "SALA 1", n.Dest.EnderDest.fone = "1133334444";
  // The place of pickup and the place of delivery are filled in one pass. The casts to the base
  // TLocal* give the braced list a single element type, which the loop needs in order to deduce
  // it.
  for (TLocal* l : {static_cast<TLocal*>(&n.Retirada), static_cast<TLocal*>(&n.Entrega)}) {
    l->CNPJCPF = "11222333000181", l->xNome = "DEPOSITO", l->xLgr = "RUA A", l->nro = "1", l->xCpl = "FUNDOS";
    l->xBairro = "CENTRO", l->cMun = 3550308, l->xMun = "SAO PAULO", l->UF = "SP", l->CEP = 1001000;
    l->cPais = 1058, l->xPais = "BRASIL", l->fone = "1133334444", l->Email = "a@exemplo.com.br";
    l->IE = "110042490114";
  }
  n.autXML.New().CNPJCPF = "11222333000181";

  // The goods item: every optional product field and the specific groups, in the rate forms.
  TDetCollectionItem& d = n.Det[0];
  TProd& p = d.Prod;
  p.cEAN = "7891000315507", p.cEANTrib = "7891000315507", p.cBarra = "ABC123", p.cBarraTrib = "ABC123";
  p.NVE.New().NVE = "AA0001", p.CEST = "2803800", p.indEscala = ieRelevante, p.CNPJFab = "11222333000181";
  p.cBenef = "SP123456", p.EXTIPI = "01", p.indBemMovelUsado = tieSim, p.tpCredPresIBSZFM = tcpBensCapital;
  p.vFrete = 1, p.vSeg = 1, p.vDesc = 1, p.vOutro = 1, p.xPed = "PED1", p.nItemPed = "1";
  p.nFCI = "B01F70AF-10BF-4B1F-848C-65FF57F616FE", p.nRECOPI = "20250310123456789012";
  auto& cr = p.CredPresumido.New();
  cr.cCredPresumido = "SP123456", cr.pCredPresumido = 1, cr.vCredPresumido = 1;
  auto& di = p.DI.New();
  di.nDi = "123", di.dDi = EncodeDate(2025, 3, 1), di.xLocDesemb = "SANTOS", di.UFDesemb = "SP";
  di.dDesemb = EncodeDate(2025, 3, 2), di.tpViaTransp = tvMaritima, di.vAFRMM = 5, di.tpIntermedio = tiContaOrdem;
  di.CNPJ = "11222333000181", di.UFTerceiro = "RJ", di.cExportador = "EXP1";
  auto& adi = di.adi.New();
  adi.nAdicao = 1, adi.nSeqAdi = 1, adi.cFabricante = "FAB", adi.vDescDI = 1, adi.nDraw = "20250000001";
  auto& ex = p.detExport.New();
  ex.nDraw = "20250000001", ex.nRE = "123456789012", ex.chNFe = "35250311222333000181550010000000011000000010";
  ex.qExport = 1;
  auto& ra = p.rastro.New();
  ra.nLote = "L1", ra.qLote = 1, ra.dFab = EncodeDate(2025, 1, 1), ra.dVal = EncodeDate(2026, 1, 1), ra.cAgreg = "AG1";
  // This one item carries vehicle, medicine, weapon and fuel together, which no real product does.
  // That works here because these notes are compared with the field table alone and are not
  // validated against the schema.
  TveicProd& ve = p.veicProd;
  ve.tpOP = toOutros, ve.chassi = "9BWZZZ377VT004251", ve.cCor = "1", ve.xCor = "PRATA", ve.pot = "100", ve.Cilin = "1600";
  ve.pesoL = "1000", ve.pesoB = "1200", ve.nSerie = "123", ve.tpComb = "02", ve.nMotor = "M1", ve.CMT = "000001500";
  ve.dist = "2500", ve.anoMod = 2025, ve.anoFab = 2025, ve.tpPint = "S", ve.tpVeic = 6, ve.espVeic = 1, ve.VIN = "N";
  ve.condVeic = cvAcabado, ve.cMod = "123456", ve.cCorDENATRAN = "01", ve.lota = 5, ve.tpRest = 0;
  auto& me = p.med.New();
  me.cProdANVISA = "1234567890123", me.xMotivoIsencao = "ISENTO", me.nLote = "L1", me.qLote = 1;
  me.dFab = EncodeDate(2025, 1, 1), me.dVal = EncodeDate(2026, 1, 1), me.vPMC = 9.9;
  auto& ar = p.arma.New();
  ar.tpArma = taUsoRestrito, ar.nSerie = "123", ar.nCano = "456", ar.descr = "ARMA";
  TComb& cb = p.comb;
  // The three shares of the LPG add up to the whole: 50 + 30 + 20 = 100.
  cb.cProdANP = 210203001, cb.pMixGN = 1, cb.descANP = "GLP", cb.pGLP = 50, cb.pGNn = 30, cb.pGNi = 20, cb.vPart = 1;
  cb.CODIF = "123", cb.qTemp = 1, cb.UFcons = "SP", cb.pBio = 1;
  cb.CIDE.qBCProd = 1, cb.CIDE.vAliqProd = 1, cb.CIDE.vCIDE = 1;
  cb.ICMS.vBCICMS = 1, cb.ICMS.vICMS = 1, cb.ICMS.vBCICMSST = 1, cb.ICMS.vICMSST = 1;
  cb.ICMSInter.vBCICMSSTDest = 1, cb.ICMSInter.vICMSSTDest = 1;
  cb.ICMSCons.vBCICMSSTCons = 1, cb.ICMSCons.vICMSSTCons = 1, cb.ICMSCons.UFcons = "RJ";
  cb.encerrante.nBico = 1, cb.encerrante.nBomba = 1, cb.encerrante.nTanque = 1, cb.encerrante.vEncIni = 1;
  cb.encerrante.vEncFin = 2;
  auto& oc = cb.origComb.New();
  oc.indImport = iiImportado, oc.cUFOrig = 35, oc.pOrig = 100;
  d.pDevol = 10, d.vIPIDevol = 1, d.infAdProd = "ITEM", d.vItem = 100;
  d.obsCont.xCampo = "CAMPO", d.obsCont.xTexto = "TEXTO", d.obsFisco.xCampo = "CAMPO", d.obsFisco.xTexto = "TEXTO";
  d.DFeReferenciado.chaveAcesso = "35250311222333000181550010000000011000000010", d.DFeReferenciado.nItem = 1;
  TImposto& im = d.Imposto;
  im.vTotTrib = 1;
  im.IPI.clEnq = "ABCDE", im.IPI.CNPJProd = "11222333000181", im.IPI.cSelo = "SELO", im.IPI.qSelo = 1;
  im.IPI.cEnq = "999", im.IPI.CST = ipi50, im.IPI.qUnid = 1, im.IPI.vUnid = 1, im.IPI.vIPI = 1;
  im.II.vBc = 1, im.II.vDespAdu = 1, im.II.vII = 1, im.II.vIOF = 1;
  // CST 03 takes PIS and COFINS by quantity, with qBCProd and a value per unit in vAliqProd. The
  // form with a base and a percentage comes from CST 01 in the second item, and both are needed
  // for the rows of both groups to be taken.
  im.PIS.CST = pis03, im.PIS.qBCProd = 1, im.PIS.vAliqProd = 1, im.PIS.vPIS = 1;
  im.COFINS.CST = cof03, im.COFINS.qBCProd = 1, im.COFINS.vAliqProd = 1, im.COFINS.vCOFINS = 1;
  SubstituicaoPISCOFINS(im);
  TICMSUFDest& u = im.ICMSUFDest;
  u.vBCUFDest = 100, u.vBCFCPUFDest = 100, u.pFCPUFDest = 2, u.pICMSUFDest = 18, u.pICMSInter = 12;
  // With pICMSInterPart at 100 the whole difference goes to the destination state, yet
  // vICMSUFRemet gets 1 all the same. What counts here is that no value is zero, not that the sums
  // close.
  u.pICMSInterPart = 100, u.vFCPUFDest = 2, u.vICMSUFDest = 6, u.vICMSUFRemet = 1;
  im.ISel.CSTIS = "000", im.ISel.cClassTribIS = "000001", im.ISel.vBCIS = 100, im.ISel.pIS = 1, im.ISel.adRemIS = 1;
  im.ISel.uTrib = "UN", im.ISel.qTrib = 1, im.ISel.vIS = 1;
  TIBSCBS& t = im.IBSCBS;
  t.CST = cst000, t.cClassTrib = "000001", t.indDoacao = tieSim;
  TgIBSCBS& g = t.gIBSCBS;
  g.vBC = 100, g.vIBS = 1;
  g.gIBSUF.pIBSUF = 1, g.gIBSUF.vIBSUF = 1, g.gIBSMun.pIBSMun = 1, g.gIBSMun.vIBSMun = 1, g.gCBS.pCBS = 1, g.gCBS.vCBS = 1;
  for (TgDif* x : {&g.gIBSUF.gDif, &g.gIBSMun.gDif, &g.gCBS.gDif}) x->pDif = 1, x->vDif = 1;
  // Just the refunded value is set. A stored pDevTrib is an alert instead of an element, as the
  // refund case in RegrasDosGrupos shows, and gDevTrib/pDevTrib stands in the list of rows that
  // are not written.
  for (TgDevTrib* x : {&g.gIBSUF.gDevTrib, &g.gIBSMun.gDevTrib, &g.gCBS.gDevTrib}) x->vDevTrib = 1;
  for (TgRed* x : {&g.gIBSUF.gRed, &g.gIBSMun.gRed, &g.gCBS.gRed}) x->pRedAliq = 1, x->pAliqEfet = 1;
  g.gCBS.gALCZFMCBS.tpALCZFMCBS = tpALCZFMCBSOpInd, g.gCBS.gALCZFMCBS.nProcSuframa = "12345678";
  g.gCBS.gALCZFMCBS.pAliqEfetRegCBS = 1, g.gCBS.gALCZFMCBS.vTribRegCBS = 1;
  TgTribRegular& rg = g.gTribRegular;
  rg.CSTReg = cst000, rg.cClassTribReg = "000001", rg.pAliqEfetRegIBSUF = 1, rg.vTribRegIBSUF = 1;
  rg.pAliqEfetRegIBSMun = 1, rg.vTribRegIBSMun = 1, rg.pAliqEfetRegCBS = 1, rg.vTribRegCBS = 1;
  TgTribCompraGov& cg = g.gTribCompraGov;
  cg.pAliqIBSUF = 1, cg.vTribIBSUF = 1, cg.pAliqIBSMun = 1, cg.vTribIBSMun = 1, cg.pAliqCBS = 1, cg.vTribCBS = 1;
  t.gEstornoCred.vIBSEstCred = 1, t.gEstornoCred.vCBSEstCred = 1;
  t.gCredPresOper.vBCCredPres = 100, t.gCredPresOper.cCredPres = cp01;
  // The IBS credit takes the value under a suspensive condition and the CBS credit the plain
  // value. The notes o and o2 below give the IBS credit the plain value and add the conditional
  // one to the CBS credit, so both fields get their turn.
  t.gCredPresOper.gIBSCredPres.pCredPres = 1, t.gCredPresOper.gIBSCredPres.vCredPresCondSus = 1;
  t.gCredPresOper.gCBSCredPres.pCredPres = 1, t.gCredPresOper.gCBSCredPres.vCredPres = 1;

  // Items of the other forms: PIS and COFINS by rate with IPI not taxed and a credit transfer; the
  // others' quantity form with an adjustment of the period; a service item.
  TDetCollectionItem& d2 = Item(n, 10);
  d2.Imposto.PIS.CST = pis01, d2.Imposto.PIS.vBC = 10, d2.Imposto.PIS.pPIS = 1, d2.Imposto.PIS.vPIS = 0.1;
  d2.Imposto.COFINS.CST = cof01, d2.Imposto.COFINS.vBC = 10, d2.Imposto.COFINS.pCOFINS = 1;
  d2.Imposto.COFINS.vCOFINS = 0.1;
  d2.Imposto.IPI.CST = ipi51, d2.Imposto.IPI.cEnq = "999";
  d2.Imposto.IBSCBS.CST = cst800, d2.Imposto.IBSCBS.cClassTrib = "800001";
  d2.Imposto.IBSCBS.gTransfCred.vIBS = 1, d2.Imposto.IBSCBS.gTransfCred.vCBS = 1;
  TDetCollectionItem& d3 = Item(n, 10);
  d3.Imposto.PIS.CST = pis99, d3.Imposto.PIS.qBCProd = 1, d3.Imposto.PIS.vAliqProd = 1, d3.Imposto.PIS.vPIS = 1;
  d3.Imposto.COFINS.CST = cof99, d3.Imposto.COFINS.qBCProd = 1, d3.Imposto.COFINS.vAliqProd = 1;
  d3.Imposto.COFINS.vCOFINS = 1;
  d3.Imposto.PISST.qBCProd = 1, d3.Imposto.PISST.vAliqProd = 1, d3.Imposto.PISST.vPIS = 1;
  d3.Imposto.PISST.indSomaPISST = ispPISSTCompoe;
  d3.Imposto.COFINSST.vBC = 10, d3.Imposto.COFINSST.pCOFINS = 1, d3.Imposto.COFINSST.vCOFINS = 0.1;
  d3.Imposto.COFINSST.indSomaCOFINSST = iscCOFINSSTCompoe;
  d3.Imposto.IBSCBS.CST = cst811, d3.Imposto.IBSCBS.cClassTrib = "811001";
  d3.Imposto.IBSCBS.gAjusteCompet.competApur = EncodeDate(2025, 2, 1);
  d3.Imposto.IBSCBS.gAjusteCompet.vIBS = 1, d3.Imposto.IBSCBS.gAjusteCompet.vCBS = 1;
  TDetCollectionItem& d4 = Item(n, 10);
  TISSQN& is = d4.Imposto.ISSQN;
  is.vBC = 10, is.vAliq = 5, is.vISSQN = 0.5, is.cMunFG = 3550308, is.cListServ = "14.01";
  // cSitTrib belongs to 2.00, while indISS and indIncentivo came with 3.10. The test writes this
  // same note in both layouts, so the item holds the fields of both and the writer picks by
  // version.
  is.cSitTrib = ISSQNcSitTribNORMAL, is.vDeducao = 1, is.vOutro = 1, is.vDescIncond = 1, is.vDescCond = 1;
  is.vISSRet = 1, is.indISS = iiExigivel, is.cServico = "123", is.cMun = 3550308, is.cPais = 1058;
  is.nProcesso = "123", is.indIncentivo = iiSim;

  TTotal& tt = n.Total;
  double v = 1;
  // Counts up from 1 so that no total is zero and dropped as absent: vICMSDeson gets 1, vFCPUFDest
  // 2, vICMSUFDest 3 and so on. The values do not agree with the items, and need not, since sizes,
  // types and occurrence are what is compared.
  for (Currency* x : {&tt.ICMSTot.vICMSDeson, &tt.ICMSTot.vFCPUFDest, &tt.ICMSTot.vICMSUFDest, &tt.ICMSTot.vICMSUFRemet,
                      &tt.ICMSTot.vFCP, &tt.ICMSTot.vBCST, &tt.ICMSTot.vST, &tt.ICMSTot.vFCPST, &tt.ICMSTot.vFCPSTRet,
                      &tt.ICMSTot.vFrete, &tt.ICMSTot.vSeg, &tt.ICMSTot.vDesc, &tt.ICMSTot.vII, &tt.ICMSTot.vIPI,
                      &tt.ICMSTot.vIPIDevol, &tt.ICMSTot.vPIS, &tt.ICMSTot.vCOFINS, &tt.ICMSTot.vOutro, &tt.ICMSTot.vTotTrib,
                      &tt.ICMSTot.vICMSMono, &tt.ICMSTot.vICMSMonoReten, &tt.ICMSTot.vICMSMonoRet, &tt.ICMSTot.qBCMono,
                      &tt.ICMSTot.qBCMonoReten, &tt.ICMSTot.qBCMonoRet, &tt.ISSQNtot.vServ, &tt.ISSQNtot.vBC,
                      &tt.ISSQNtot.vISS, &tt.ISSQNtot.vPIS, &tt.ISSQNtot.vCOFINS, &tt.ISSQNtot.vDeducao,
                      &tt.ISSQNtot.vOutro, &tt.ISSQNtot.vDescIncond, &tt.ISSQNtot.vDescCond, &tt.ISSQNtot.vISSRet,
                      &tt.retTrib.vRetPIS, &tt.retTrib.vRetCOFINS, &tt.retTrib.vRetCSLL, &tt.retTrib.vBCIRRF,
                      &tt.retTrib.vIRRF, &tt.retTrib.vBCRetPrev, &tt.retTrib.vRetPrev})
    *x = v++;
  tt.ISSQNtot.dCompet = EncodeDate(2025, 3, 10), tt.ISSQNtot.cRegTrib = RTISSMEI;
  tt.vNFTot = 200;

  TTransp& tr = n.Transp;
  tr.Transporta.CNPJCPF = "11222333000181", tr.Transporta.xNome = "TRANSPORTES", tr.Transporta.IE = "110042490114";
  tr.Transporta.xEnder = "RUA B", tr.Transporta.xMun = "SAO PAULO", tr.Transporta.UF = "SP";
  tr.retTransp.vServ = 10, tr.retTransp.vBCRet = 10, tr.retTransp.pICMSRet = 12, tr.retTransp.vICMSRet = 1.2;
  tr.retTransp.CFOP = "5353", tr.retTransp.cMunFG = 3550308;
  tr.veicTransp.placa = "ABC1234", tr.veicTransp.UF = "SP", tr.veicTransp.RNTC = "123";
  auto& rb = tr.Reboque.New();
  rb.placa = "XYZ9876", rb.UF = "SP", rb.RNTC = "456";
  tr.vagao = "V1", tr.balsa = "B1";
  auto& vo = tr.Vol.New();
  vo.qVol = 1, vo.esp = "CAIXA", vo.marca = "M", vo.nVol = "1", vo.pesoL = 1, vo.pesoB = 1;
  vo.Lacres.New().nLacre = "L1";
  n.Cobr.Fat.nFat = "1", n.Cobr.Fat.vOrig = 100, n.Cobr.Fat.vDesc = 0, n.Cobr.Fat.vLiq = 100;
  auto& du = n.Cobr.Dup.New();
  du.nDup = "001", du.dVenc = EncodeDate(2025, 4, 10), du.vDup = 100;
  // Relies on NFe55 having brought one payment already. The entry is changed, not added.
  auto& pg = n.pag[0];
  pg.tPag = fpCartaoCredito, pg.xPag = "CARTAO", pg.dPag = EncodeDate(2025, 3, 10), pg.CNPJPag = "11222333000181";
  pg.UFPag = "SP", pg.tpIntegra = tiPagIntegrado, pg.CNPJ = "11222333000181", pg.tBand = bcVisa, pg.cAut = "123";
  pg.CNPJReceb = "11222333000181", pg.idTermPag = "T1";
  n.pag.vTroco = 1;
  n.infIntermed.CNPJ = "11222333000181", n.infIntermed.idCadIntTran = "LOJA";
  TInfAdic& ia = n.InfAdic;
  ia.infAdFisco = "FISCO", ia.infCpl = "CPL";
  auto& ocn = ia.obsCont.New();
  ocn.xCampo = "CAMPO", ocn.xTexto = "TEXTO";
  auto& ofs = ia.obsFisco.New();
  ofs.xCampo = "CAMPO", ofs.xTexto = "TEXTO";
  auto& pr = ia.procRef.New();
  pr.nProc = "123", pr.indProc = ipSEFAZ, pr.tpAto = taTermoAcordo;
  n.exporta.UFembarq = "SP", n.exporta.xLocEmbarq = "SANTOS", n.exporta.UFSaidaPais = "SP";
  n.exporta.xLocExporta = "SANTOS", n.exporta.xLocDespacho = "SANTOS";
  n.compra.xNEmp = "E1", n.compra.xPed = "P1", n.compra.xCont = "C1";
  n.cana.safra = "2024/2025", n.cana.ref = "03/2025", n.cana.qTotMes = 1, n.cana.qTotAnt = 1, n.cana.qTotGer = 2;
  auto& fd = n.cana.fordia.New();
  fd.dia = 1, fd.qtde = 1;
  auto& de = n.cana.deduc.New();
  de.xDed = "TAXA", de.vDed = 1;
  // The net value follows from the other two: a supply of 10 less the deduction of 1 gives 9.
  n.cana.vFor = 10, n.cana.vTotDed = 1, n.cana.vLiqFor = 9;
  n.infRespTec.idCSRT = 1, n.infRespTec.hashCSRT = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  auto& df = n.agropecuario.defensivo.New();
  df.nReceituario = "R1", df.CPFRespTec = "12345678909";

  // The second note: the transit guide, and the presumed credit of the Manaus free zone.
  TNFe o = n;
  o.agropecuario.defensivo.Clear();
  o.agropecuario.guiaTransito.tpGuia = tpgGTA, o.agropecuario.guiaTransito.UFGuia = "SP";
  o.agropecuario.guiaTransito.serieGuia = "1", o.agropecuario.guiaTransito.nGuia = "123";
  TIBSCBS& t2 = o.Det[0].Imposto.IBSCBS;
  // Without a credit code this note has just the free zone credit to show. The swapped values set
  // on the next lines come into play in o2, which gets its code cp01 back.
  t2.gCredPresOper.cCredPres = cpNenhum;
  t2.gCredPresOper.gIBSCredPres.vCredPresCondSus = 0, t2.gCredPresOper.gIBSCredPres.vCredPres = 1;
  t2.gCredPresOper.gCBSCredPres.vCredPresCondSus = 1;
  t2.gCredPresIBSZFM.competApur = EncodeDate(2025, 2, 1), t2.gCredPresIBSZFM.tpCredPresIBSZFM = tcpBensCapital;
  t2.gCredPresIBSZFM.vCredPresIBSZFM = 1;
  TNFe o2 = o;
  o2.Det[0].Imposto.IBSCBS.gCredPresOper.cCredPres = cp01;
  // The payment as an NFC-e writes it, one pag per payment below 4.00.
  TNFe c = n;
  c.Ide.modelo = 65;
  c.Ide.tpImp = tiNFCe;
  return {n, o, o2, c};
}

}  // namespace

// The table itself: one row per group, tag and span of layout versions (spans of one field never
// overlap), each with its Id.
TEST(NFeWriterLeiaute, TabelaSemRepeticoesNemIdsVazios) {
  // Maps a group and tag to the rows met so far. Each new row is checked against the earlier rows
  // of its own key, so any two rows of one field get compared once.
  std::map<std::pair<std::string, std::string>, std::vector<const TCampoLeiaute*>> vistos;
  for (const TCampoLeiaute& c : TabelaLeiauteNFe()) {
    // A span runs from desde up to, but not including, ate, so an empty or reversed one is an
    // error. Two spans that touch are fine: a row ending at 3.10 and another beginning at 3.10
    // pass, because ate <= desde holds. If they overlapped, a version would have two rows and the
    // lookup would have no single answer.
    EXPECT_LT(c.desde, c.ate) << c.grupo << "/" << c.tag;
    for (const TCampoLeiaute* o : vistos[{c.grupo, c.tag}])
      EXPECT_TRUE(c.ate <= o->desde || o->ate <= c.desde) << c.grupo << "/" << c.tag;
    vistos[{c.grupo, c.tag}].push_back(&c);
    EXPECT_STRNE(c.id, "") << c.grupo << "/" << c.tag;
  }
  // An ASSERT and not an EXPECT, because the next line reads through the pointer and a null would
  // end the whole test program.
  ASSERT_NE(CampoLeiaute("ide", "cNF"), nullptr);
  EXPECT_STREQ(CampoLeiaute("ide", "cNF")->descricao, "Código do Documento Fiscal");
  EXPECT_STREQ(CampoLeiaute("gIBSUF", "vIBSUF")->id, "UB35");
  EXPECT_STRNE(CampoLeiaute("gIBSUF", "vIBSUF", "total")->id, "UB35");  // the total's field of the same name
  EXPECT_STREQ(CampoLeiaute("obsCont", "xTexto", "det")->id, "VA04");     // an item's observation
  EXPECT_STREQ(CampoLeiaute("obsCont", "xTexto")->id, "Z06");             // the note's
  EXPECT_STREQ(CampoLeiaute("ICMSPart", "orig")->id, "N11");         // shared by every ICMS sub-group
}

namespace {

// Every ICMS value of an item set (none zero), under the situation given: what any sub-group could
// write is there to be written.
void TodosOsValoresICMS(TICMS& c, TCSTIcms cst, TCSOSNIcms csosn = csosnVazio) {
  // The reset comes first: it wipes what the fixture put there, so nothing is left over from
  // another situation, and done later it would wipe the values set here. The codes and texts are
  // then set by hand, since the loop below reaches just the Currency fields.
  c = TICMS();
  c.orig = oeEstrangeiraImportacaoDireta;
  c.CST = cst;
  c.CSOSN = csosn;
  c.modBC = dbiValorOperacao;
  c.modBCST = dbisMargemValorAgregado;
  c.UFST = "RJ";
  c.cBenefRBC = "SP123456";
  c.motDesICMS = mdiOutros;
  c.motDesICMSST = mdiOutros;
  c.indDeduzDeson = tieSim;
  c.motRedAdRem = motOutros;
  double v = 1;
  // Distinct values counting up from 1: pRedBC 1, vBC 2, pICMS 3, vICMS 4 and so on. They make no
  // fiscal sense, but none is zero, so none is left out as absent. A Currency field added to TICMS
  // has to be added here too, or it stays zero and its row may turn up among the untaken ones at
  // the end of the comparison.
  for (Currency* x : {&c.pRedBC, &c.vBC, &c.pICMS, &c.vICMS, &c.pMVAST, &c.pRedBCST, &c.vBCST, &c.pICMSST,
                      &c.vICMSST, &c.pBCOp, &c.vBCSTRet, &c.vICMSSTRet, &c.pCredSN, &c.vCredICMSSN, &c.vBCSTDest,
                      &c.vICMSSTDest, &c.vICMSDeson, &c.vICMSOp, &c.pDif, &c.vICMSDif, &c.vBCFCP, &c.pFCP, &c.vFCP,
                      &c.vBCFCPST, &c.pFCPST, &c.vFCPST, &c.vBCFCPSTRet, &c.pFCPSTRet, &c.vFCPSTRet, &c.pST,
                      &c.pRedBCEfet, &c.vBCEfet, &c.pICMSEfet, &c.vICMSEfet, &c.vICMSSubstituto, &c.vICMSSTDeson,
                      &c.vFCPDif, &c.vFCPEfet, &c.pFCPDif, &c.adRemICMS, &c.vICMSMono, &c.adRemICMSReten,
                      &c.vICMSMonoReten, &c.vICMSMonoDif, &c.adRemICMSRet, &c.vICMSMonoRet, &c.qBCMono,
                      &c.qBCMonoReten, &c.pRedAdRem, &c.vICMSMonoOp, &c.qBCMonoRet})
    *x = v++;
}

// The table's rows that the fields of a written document take, found as the writer finds them: by
// each field's group, its tag, the part of the note it is in and the note's layout version.
void LinhasDoDocumento(xmlNode* pai, const std::string& parte, double versao, std::set<const TCampoLeiaute*>& usadas) {
  for (xmlNode* c = pai->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string nome = reinterpret_cast<const char*>(c->name);
    bool folha = true;
    // A leaf is an element with no element inside. Text does not count, so <CST>00</CST> is a
    // leaf, and so is an empty <CST></CST>, which also takes its row.
    for (xmlNode* k = c->children; k; k = k->next) folha = folha && k->type != XML_ELEMENT_NODE;
    if (folha) {
      // A leaf without a row is passed over in silence here. Reporting it is the job of the
      // writer's own check, whose findings the test collects from DivergenciasLeiaute.
      if (const TCampoLeiaute* r = CampoLeiaute(reinterpret_cast<const char*>(pai->name), nome, parte, versao))
        usadas.insert(r);
    } else {
      // The part is fixed by the first total or det on the way down and handed on unchanged from
      // there. It tells apart groups of one name, such as the gIBSUF of an item and that of the
      // totals, whose vIBSUF fields have different Ids.
      LinhasDoDocumento(c, parte.empty() && (nome == "total" || nome == "det") ? nome : parte, versao, usadas);
    }
  }
}

}  // namespace

// Every group the writer emits, for the fixtures, the hand-written documents, the manual's examples,
// an item of every ICMS situation and Simples Nacional CSOSN with every value set, and a note holding
// every other group, each in every layout the writer writes: each field's type, size and occurrence
// agree with its row, no field lacks one, and every row of the table is taken by some field written
// (so no group escapes the comparison).
TEST(NFeWriterLeiaute, CadaCampoEscritoConfereComATabela) {
  std::vector<TNFe> notas;
  for (const std::string& a : ArquivosDe("fixtures", ".json")) notas.push_back(NotaDeJson(a));
  for (const char* pasta : {"fixtures/roundtrip", "fixtures/manual"})
    for (const std::string& a : ArquivosDe(pasta, ".xml")) notas.push_back(NotaDeXml(LerArquivoTexto(a)));
  // Guards against a test that passes on nothing. If the fixture folders were not found, the loops
  // above would add no notes, and the comparison would silently shrink to the notes built in code.
  ASSERT_GE(notas.size(), 20u);
  for (const TCSTIcms cst : {cst00, cst02, cst10, cst15, cst20, cst30, cst40, cst41, cst50, cst51, cst53, cst60,
                             cst61, cst70, cst90, cstPart10, cstPart20, cstPart90, cstRep41, cstRep60}) {
    // A new note per situation, because an item has a single ICMS situation and the sub-groups
    // exclude one another.
    TNFe n = NFe55();
    TodosOsValoresICMS(n.Det[0].Imposto.ICMS, cst);
    notas.push_back(n);
  }
  for (const TCSOSNIcms csosn : {csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400,
                                 csosn500, csosn900}) {
    TNFe n = NFe55();
    // The issuer's tax regime is what sends the writer to the Simples Nacional groups; the CSOSN
    // alone does not say so. The CST is passed as cstVazio, so that just one of the two codes is
    // filled.
    n.Emit.CRT = crtSimplesNacional;
    TodosOsValoresICMS(n.Det[0].Imposto.ICMS, cstVazio, csosn);
    notas.push_back(n);
  }
  for (TNFe& n : NotasComTodosOsGrupos()) notas.push_back(n);
  // A set, so that a disagreement found in hundreds of notes is listed once. Those of the older
  // layouts get the version appended, cut from std::to_string: 3.10 becomes "3.100000", and the
  // first four characters give "3.10".
  std::set<std::string> divergencias;
  // Rows are remembered by address. This needs CampoLeiaute and TabelaLeiauteNFe to hand out the
  // same objects from call to call; with copies, every row would count as untaken at the end.
  std::set<const TCampoLeiaute*> usadas;
  // Each note also in the older layouts, whose fields take the rows of their own versions.
  for (const double versao : {0.0, 3.10, 3.00, 2.00, 1.10}) {
    // The note is copied on purpose. Both the new version and the writing change it, and the
    // original is needed again for the next layout.
    for (TNFe n : notas) {
      if (versao > 0) n.infNFe.Versao = versao;
      TNFeXmlWriter w(n);
      w.TimeZoneConf = FusoFixo();
      // Has to be on before GerarXml, because the comparison with the table is made while the
      // fields are being written and DivergenciasLeiaute is filled along the way.
      w.ConferirLeiaute = true;
      w.GerarXml();
      // The protocol group is the authority's answer copied as it came, not a field of the layout's
      // tables.
      for (const std::string& d : w.DivergenciasLeiaute)
        if (d.rfind("infProt/", 0) != 0) divergencias.insert(d + (versao > 0 ? " (" + std::to_string(versao).substr(0, 4) + ")" : ""));
      const std::string xml = w.Document().Xml();
      // The document is parsed again, so the rows are counted from what was really written and not
      // from what the writer reports. XML_PARSE_NONET keeps the parser off the network. A null
      // result means the text is not well-formed XML, and the test stops there.
      xmlDocPtr d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
      ASSERT_NE(d, nullptr);
      // The version is read from the note and not from the loop variable, which is 0.0 in the
      // first round and would name no layout.
      LinhasDoDocumento(xmlDocGetRootElement(d), "", n.infNFe.Versao, usadas);
      xmlFreeDoc(d);
    }
  }
  std::string lista;
  for (auto& d : divergencias) lista += d + "\n";
  EXPECT_TRUE(divergencias.empty()) << lista;

  // The rows of fields the writer never writes: the schema has no place for them there, so a stored
  // value is an alert instead (the layout's description lists them all the same).
  const std::set<std::string> nuncaEscritas = {
      "ICMS10/pRedBC", "ICMS10/pBCOp", "ICMS10/UFST", "ICMS10/vICMSDeson", "ICMS10/motDesICMS",
      "ICMS10/indDeduzDeson", "ICMS90/cBenefRBC", "ICMS90/vICMSOp", "ICMS90/pDif", "ICMS90/vICMSDif",
      "ICMS90/pFCPDif", "ICMS90/vFCPDif", "ICMS90/vFCPEfet", "ICMS90/pBCOp", "ICMS90/UFST", "gDevTrib/pDevTrib"};
  // A row must have been taken by a written field or be named in nuncaEscritas. The names there
  // carry no version, so an entry excuses the row in all its spans. Whoever adds a row to the
  // table therefore needs a note above that makes the writer emit the field, or an entry in that
  // list.
  std::string semUso;
  for (const TCampoLeiaute& c : TabelaLeiauteNFe())
    if (!usadas.count(&c) && !nuncaEscritas.count(std::string(c.grupo) + "/" + c.tag))
      semUso += std::string(c.grupo) + "/" + c.tag + " [" + std::to_string(c.desde).substr(0, 4) + "-" +
                std::to_string(c.ate).substr(0, 4) + ")\n";
  EXPECT_TRUE(semUso.empty()) << "linhas da tabela que nenhum campo escrito tomou:\n" << semUso;
}

// The rules of the groups, each with the case that shows it: what the document holds (or must not
// hold) and the alert it raises.
TEST(NFeWriterLeiaute, RegrasDosGrupos) {
  // A case gives a note and three lists of text pieces: those the document must hold, those it
  // must not hold, and those that must occur in some alert. An empty list checks nothing; an empty
  // alertas does not claim that no alert was raised.
  struct Caso {
    const char* nome;
    // A function and not a finished note, so that the note is built when its case runs, inside the
    // trace that carries the case's name.
    std::function<TNFe()> nota;
    std::vector<std::string> contem, naoContem, alertas;
  };
  // Turns a change f into a factory: the result builds an NFe55, applies f and returns the note.
  // The inner lambda captures f by value because it runs long after this call has returned; a
  // captured reference would dangle by then. The helper nfce below works the same way on
  // NFCeMinima.
  const auto nfe = [](std::function<void(TNFe&)> f) {
    return [f] {
      TNFe n = NFe55();
      f(n);
      return n;
    };
  };
  const auto nfce = [](std::function<void(TNFe&)> f) {
    return [f] {
      TNFe n = NFCeMinima();
      f(n);
      return n;
    };
  };
  const Caso casos[] = {
      {"tcEsp inválido: o alerta é registrado de imediato, sem o valor entre colchetes",
       nfe([](TNFe& n) {
         auto& r = n.Ide.NFref.New();
         r.RefNF.cUF = 35;
         // The letter makes this no year and month. The text still goes into the document as it
         // stands, and the alert is the only sign. The other fields of the reference are filled
         // in, so that they add no doubt about where the alert comes from.
         r.RefNF.AAMM = "25A3";
         r.RefNF.CNPJ = "11222333000181";
         r.RefNF.modelo = 1;
         r.RefNF.serie = 1;
         r.RefNF.nNF = 7;
       }),
       {"<AAMM>25A3</AAMM>"}, {}, {"ID:B16/AAMM(Ano e Mês) - Conteúdo inválido."}},
      {"nota de débito: tpNFDebito só com finNFe de débito",
       nfe([](TNFe& n) { n.Ide.tpNFDebito = tdPerdaEmEstoque; }), {}, {"<tpNFDebito>"}, {}},
      {"contingência: xJust sem dhCont escreve os dois",
       nfce([](TNFe& n) { n.Ide.xJust = "SEM CONEXAO COM A SEFAZ"; }),
       {"<xJust>SEM CONEXAO COM A SEFAZ</xJust>", "<dhCont>"}, {}, {}},
      {"contingência sem data nem justificativa: nenhum dos dois",
       nfce([](TNFe& n) { n.Ide.tpEmis = teOffLine; }), {}, {"<dhCont>", "<xJust>"}, {}},
      {"indicador de intermediador a partir de 4.00, quando informado",
       nfce([](TNFe& n) { n.Ide.indIntermed = iiOperacaoSemIntermediador; }),
       {"<indPres>1</indPres><indIntermed>0</indIntermed><procEmi>"}, {}, {}},
      {"enderEmit sempre com cPais 1058",
       nfce([](TNFe& n) { n.Emit.EnderEmit.cPais = 0; }), {"<cPais>1058</cPais>"}, {}, {}},
      {"CEP do emitente obrigatório",
       nfce([](TNFe& n) { n.Emit.EnderEmit.CEP = 0; }), {"<CEP>00000000</CEP>"}, {}, {}},
      {"retirada: CPF sem zeros à esquerda; IE só com dígitos",
       nfe([](TNFe& n) {
         // Ten digits, one short of a CPF. The number goes out under the CPF tag just as it is,
         // not filled up to eleven with a zero in front.
         n.Retirada.CNPJCPF = "1234567890";
         n.Retirada.xLgr = "RUA A";
         n.Retirada.nro = "1";
         n.Retirada.xBairro = "CENTRO";
         n.Retirada.cMun = 3550308;
         n.Retirada.xMun = "SAO PAULO";
         n.Retirada.UF = "SP";
         n.Retirada.IE = "110.042.490.114";
       }),
       {"<retirada><CPF>1234567890</CPF>", "<IE>110042490114</IE></retirada>"}, {}, {}},
      {"autXML acima de 10: alerta G50 sem descrição",
       nfe([](TNFe& n) {
         // One more than the ten allowed. The alert text has empty parentheses after autXML
         // because this limit is reported without a description.
         for (int i = 0; i < 11; ++i) n.autXML.New().CNPJCPF = "11222333000181";
       }),
       {}, {}, {"ID:G50/autXML() - Número de ocorrências maior que o máximo permitido - Máximo 10."}},
      {"GTIN: antes de dezembro de 2018 um código vazio fica vazio",
       nfe([](TNFe& n) { n.Ide.dEmi = EncodeDateTime(2018, 12, 1, 10, 0, 0); }),
       {"<cEAN></cEAN>", "<cEANTrib></cEANTrib>"}, {"SEM GTIN"}, {}},
      {"GTIN: um código inválido leva o texto do validador",
       nfe([](TNFe& n) {
         // The last digit is off by one. With weights 1 and 3 in turn, 789100031550 sums to
         // 7+24+9+3+0+0+0+9+1+15+5+0 = 73, and 80 - 73 gives the check digit 7, not 8. The code
         // below fails earlier, on its letter, so the two fields show two different texts of the
         // validator.
         n.Det[0].Prod.cEAN = "7891000315508";
         n.Det[0].Prod.cEANTrib = "78910A";
       }),
       {"<cEAN>7891000315508</cEAN>", "<cEANTrib>78910A</cEANTrib>"}, {},
       {"ID:I03/cEAN(Código de Barra do Item) - Dígito verificador do GTIN inválido.",
        "ID:I12/cEANTrib(Código de Barra do Item Tributação) - GTIN deve conter somente dígitos."}},
      {"homologação de NF-e simplificada tipo 2: texto de homologação no primeiro item",
       nfe([](TNFe& n) {
         n.Ide.tpAmb = taHomologacao;
         n.Ide.tpImp = tiSimplificadoTipo2;
       }),
       {"<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>"}, {}, {}},
      {"nItemPed só com dígitos", nfe([](TNFe& n) { n.Det[0].Prod.nItemPed = "12-3"; }),
       {"<nItemPed>123</nItemPed>"}, {}, {}},
      {"ICMSUFDest pela partilha, não pela base",
       nfe([](TNFe& n) {
         n.Det[0].Imposto.ICMSUFDest.vBCUFDest = 100;
         n.Det[0].Imposto.ICMSUFDest.pICMSInterPart = 0;
       }),
       {}, {"<ICMSUFDest>"}, {}},
      {"IPITrib com as duas formas: alerta O07 e a forma por quantidade",
       nfe([](TNFe& n) {
         // Both forms are filled. The quantity form wins, 2 units at 1.00 giving the vIPI of 2,
         // while the 10 percent on a base of 100 goes unwritten and the alert tells of the
         // conflict.
         TIPI& i = n.Det[0].Imposto.IPI;
         i.CST = ipi50;
         i.vBC = 100;
         i.pIPI = 10;
         i.qUnid = 2;
         i.vUnid = 1;
         i.vIPI = 2;
       }),
       {"<IPITrib><CST>50</CST><qUnid>2.0000</qUnid><vUnid>1.0000</vUnid>"}, {},
       {"ID:O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG "
        "<qUnid> e <vUnid>."}},
      {"PISOutr com as duas formas: alerta Q05",
       nfe([](TNFe& n) {
         TPIS& p = n.Det[0].Imposto.PIS;
         p.CST = pis99;
         p.vBC = 100;
         p.pPIS = 1.65;
         // The quantity is set and vAliqProd is not touched here. One value of the quantity form
         // next to the percentage form is enough to raise the alert, and to choose the quantity
         // form.
         p.qBCProd = 10;
       }),
       {"<PISOutr><CST>99</CST><qBCProd>10.0000</qBCProd>"}, {},
       {"ID:Q05/PISOutr(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem ser informadas em conjunto "
        "com as TAG <qBCProd> e <vAliqProd>."}},
      {"GLP: 100 com duas casas, os demais percentuais com quatro, zeros incluídos",
       nfe([](TNFe& n) {
         TComb& c = n.Det[0].Prod.comb;
         c.cProdANP = 210203001;
         c.descANP = "GLP";
         c.UFcons = "SP";
         c.pGLP = 100;
       }),
       {"<descANP>GLP</descANP><pGLP>100.00</pGLP><pGNn>0.0000</pGNn><pGNi>0.0000</pGNi><UFCons>SP</UFCons>"}, {},
       {}},
      {"dois medicamentos em 4.00: os dois escritos e o alerta do limite",
       nfe([](TNFe& n) {
         for (const char* c : {"1234567890123", "1234567890124"}) {
           auto& m = n.Det[0].Prod.med.New();
           m.cProdANVISA = c;
           m.vPMC = 9.9;
         }
       }),
       {"<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>9.90</vPMC></med><med><cProdANVISA>1234567890124"}, {},
       {"ID:K01/med(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 1."}},
      {"Simples Nacional: o grupo do CSOSN mesmo sem CSOSN",
       nfe([](TNFe& n) { n.Emit.CRT = crtSimplesNacional; }), {"<ICMS><ICMSSN><orig>0</orig><CSOSN></CSOSN></ICMSSN>"},
       {"<ICMS00>", "<ICMSSN900>"}, {"ID:N12a/CSOSN"}},
      {"volume sem quantidade: qVol 0 obrigatório",
       nfe([](TNFe& n) { n.Transp.Vol.New().esp = "CAIXA"; }), {"<vol><qVol>0</qVol><esp>CAIXA</esp>"}, {}, {}},
      {"cana: safra opcional",
       nfe([](TNFe& n) { n.cana.ref = "03/2025"; }), {"<cana><ref>03/2025</ref>"}, {"<safra>"}, {}},
      {"ICMS53: diferimento de 100 em duas casas",
       nfe([](TNFe& n) { SituacaoICMS(n.Det[0].Imposto.ICMS, cst53); n.Det[0].Imposto.ICMS.pDif = 100; }),
       {"<pDif>100.00</pDif>"}, {}, {}},
      {"ICMS53: diferimento parcial no formato da alíquota",
       nfe([](TNFe& n) { SituacaoICMS(n.Det[0].Imposto.ICMS, cst53); n.Det[0].Imposto.ICMS.pDif = 12.5; }),
       {"<pDif>12.5000</pDif>"}, {}, {}},
      {"ICMS90: o ST pela alíquota só",
       nfe([](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         c.CST = cst90;
         // Setting this rate is all it takes to bring in the ST block, whose required fields then
         // come out as zeros. The CST is changed without resetting the group, so the item's own
         // values from NFe55, such as the vICMS of 18.00, are still there.
         c.pICMSST = 18;
       }),
       {"<vICMS>18.00</vICMS><modBCST>0</modBCST><vBCST>0.00</vBCST><pICMSST>18.0000</pICMSST>"}, {}, {}},
      {"ICMS10 com UF do ST: os campos da partilha viram alerta",
       nfe([](TNFe& n) {
         // The partition is chosen by the situation code, cstPart10, and not by its fields being
         // filled. With the plain cst10 the item stays in ICMS10, which has no place for UFST and
         // pBCOp.
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst10);
         n.Det[0].Imposto.ICMS.UFST = "SP";
         n.Det[0].Imposto.ICMS.pBCOp = 100;
       }),
       {"<ICMS10>"}, {"<UFST>", "<pBCOp>"},
       {"ID:N12/UFST(Código da situação tributária) - Conteúdo inválido [CST 10]",
        "ID:N12/pBCOp(Código da situação tributária) - Conteúdo inválido [CST 10]"}},
      {"CSOSN 102 sem origem: só o CSOSN",
       nfe([](TNFe& n) {
         n.Emit.CRT = crtSimplesNacional;
         n.Det[0].Imposto.ICMS.CSOSN = csosn102;
         n.Det[0].Imposto.ICMS.orig = oeVazio;
       }),
       {"<ICMSSN102><CSOSN>102</CSOSN></ICMSSN102>"}, {}, {}},
      {"CSOSN 101 sem origem: a origem é obrigatória",
       nfe([](TNFe& n) {
         n.Emit.CRT = crtSimplesNacional;
         n.Det[0].Imposto.ICMS.CSOSN = csosn101;
         // The same missing origin as in the case before, with the opposite result: ICMSSN102
         // drops the element, ICMSSN101 keeps it empty and raises an alert.
         n.Det[0].Imposto.ICMS.orig = oeVazio;
       }),
       {"<ICMSSN101><orig></orig><CSOSN>101</CSOSN>"}, {}, {"ID:N11/orig"}},
      {"ICMSSN900: crédito só com a alíquota",
       nfe([](TNFe& n) {
         n.Emit.CRT = crtSimplesNacional;
         n.Det[0].Imposto.ICMS.CSOSN = csosn900;
         // Sets the credit's value but not its rate, pCredSN. The rate decides, so the value does
         // not reach the document.
         n.Det[0].Imposto.ICMS.vCredICMSSN = 5;
       }),
       {"<vICMS>18.00</vICMS></ICMSSN900>"}, {"<vCredICMSSN>"}, {}},
      {"duplicatas acima de 120",
       nfe([](TNFe& n) {
         // One more than the 120 allowed. Looking for nDup 121 in the document shows that the list
         // is not cut at the limit; the excess is reported and still written.
         for (int k = 0; k < 121; ++k) {
           auto& d = n.Cobr.Dup.New();
           d.nDup = std::to_string(k + 1);
           d.dVenc = EncodeDate(2025, 4, 10);
           d.vDup = 1;
         }
       }),
       {"<dup><nDup>121</nDup>"}, {}, {"ID:Y07/dup(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 120"}},
      {"IE do destinatário sem dígitos: nenhum elemento",
       nfe([](TNFe& n) {
         n.Dest.indIEDest = inContribuinte;
         n.Dest.IE = "ABC";
       }),
       {"<indIEDest>1</indIEDest></dest>"}, {}, {}},
      {"Imposto Seletivo com alíquotas de quatro casas",
       nfe([](TNFe& n) {
         TImposto& im = n.Det[0].Imposto;
         im.ISel.CSTIS = "000";
         im.ISel.cClassTribIS = "000001";
         im.ISel.vBCIS = 100;
         im.ISel.pIS = 1.2345;
         // Four significant decimals on purpose: written with two, this would be 0.12 and pIS
         // 1.23, and the expected texts would not be found.
         im.ISel.adRemIS = 0.1234;
         im.ISel.vIS = 1.23;
       }),
       {"<pIS>1.2345</pIS><pISEspec>0.1234</pISEspec>"}, {}, {}},
      {"ICMS90: os campos que o schema não tem no grupo viram alerta, nenhum escrito",
       nfe([](TNFe& n) { TodosOsValoresICMS(n.Det[0].Imposto.ICMS, cst90); }),
       {"<ICMS90>"}, {"<cBenefRBC>", "<vICMSOp>", "<pDif>", "<vICMSDif>", "<pFCPDif>", "<vFCPDif>", "<vFCPEfet>", "<pBCOp>", "<UFST>"},
       {"ID:N12/cBenefRBC(Código da situação tributária) - Conteúdo inválido [CST 90]", "ID:N12/vICMSOp(", "ID:N12/pDif(",
        "ID:N12/vICMSDif(", "ID:N12/pFCPDif(", "ID:N12/vFCPDif(", "ID:N12/vFCPEfet(", "ID:N12/pBCOp(", "ID:N12/UFST("}},
      {"ICMSPart de CST 90: benefício, diferimento, FCP e desonerações viram alerta",
       nfe([](TNFe& n) { TodosOsValoresICMS(n.Det[0].Imposto.ICMS, cstPart90); }),
       {"<ICMSPart>", "<pBCOp>", "<UFST>RJ</UFST>"}, {"<cBenefRBC>", "<pFCPDif>"},
       {"ID:N12/cBenefRBC(Código da situação tributária) - Conteúdo inválido [CST 90]", "ID:N12/pFCPDif(", "ID:N12/vFCP(",
        "ID:N12/vICMSSTDeson(", "ID:N12/vICMSDeson("}},
      {"ICMS90 e ICMSPart: margem e redução com as quatro casas guardadas",
       nfe([](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         c.CST = cst90;
         c.vBC = 100, c.pRedBC = 12.3456, c.pICMS = 18, c.vICMS = 18;
         // The ST follows from the numbers above it: 18 percent of 120 is 21.60, less the item's
         // own ICMS of 18.00 leaves 3.60. The margin and the reduction play no part in it; they
         // are there for their decimals, which would be lost as 40.12 and 12.35 in a two-decimal
         // format.
         c.vBCST = 120, c.pMVAST = 40.1234, c.pICMSST = 18, c.vICMSST = 3.6;
       }),
       {"<pRedBC>12.3456</pRedBC>", "<pMVAST>40.1234</pMVAST>"}, {}, {}},
      {"ICMSPart de CST 10: redução no formato da alíquota",
       nfe([](TNFe& n) {
         SituacaoICMS(n.Det[0].Imposto.ICMS, cstPart10);
         n.Det[0].Imposto.ICMS.pRedBC = 12.3456;
       }),
       {"<pRedBC>12.3456</pRedBC>"}, {}, {}},
      {"ICMS90: FCP com um valor zero escrito inteiro, como o schema pede",
       nfe([](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         c.CST = cst90;
         // vFCP stays unset here, as does vFCPST below. Each block is wanted as soon as its base
         // or rate is there, and then goes out whole with 0.00 for the missing value, because the
         // schema does not accept a part of it.
         c.vBCFCP = 100, c.pFCP = 2;
         c.vBCST = 120, c.pICMSST = 18, c.vICMSST = 3.6, c.vBCFCPST = 120, c.pFCPST = 2;
       }),
       {"<vBCFCP>100.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>0.00</vFCP>",
        "<vBCFCPST>120.00</vBCFCPST><pFCPST>2.0000</pFCPST><vFCPST>0.00</vFCPST>"}, {}, {}},
      {"ICMS90 sem base nem valor próprios e sem ST: o FCP e o FCP-ST guardados viram alerta",
       nfe([](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         // The reset takes away the base, rate and value that came with NFe55. The FCP is written
         // along with the item's own ICMS and the FCP-ST along with the ST, so without those two
         // the stored amounts have nowhere to go and are reported instead of being lost silently.
         c = TICMS();
         c.CST = cst90;
         c.vBCFCP = 100, c.pFCP = 2, c.vFCP = 2;
         c.vBCFCPST = 120, c.pFCPST = 2, c.vFCPST = 2.4;
       }),
       {"<ICMS90><orig>0</orig><CST>90</CST></ICMS90>"}, {"<vBCFCP>", "<vBCFCPST>"},
       {"ID:N12/vFCP(Código da situação tributária) - Conteúdo inválido [CST 90]",
        "ID:N12/vFCPST(Código da situação tributária) - Conteúdo inválido [CST 90]"}},
      {"ICMSSN900 sem ST: o FCP-ST guardado vira alerta",
       nfe([](TNFe& n) {
         n.Emit.CRT = crtSimplesNacional;
         TICMS& c = n.Det[0].Imposto.ICMS;
         c = TICMS();
         c.CSOSN = csosn900;
         c.vBCFCPST = 120, c.pFCPST = 2, c.vFCPST = 2.4;
       }),
       {"<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN></ICMSSN900>"}, {"<vBCFCPST>"},
       {"ID:N12a/vFCPST(Código de Situação da Operação – Simples Nacional) - Conteúdo inválido [CSOSN 900]"}},
      {"ICMSSN900: o FCP próprio guardado, que o grupo não tem, vira alerta",
       nfe([](TNFe& n) {
         n.Emit.CRT = crtSimplesNacional;
         TICMS& c = n.Det[0].Imposto.ICMS;
         c = TICMS();
         c.CSOSN = csosn900;
         c.vBC = 100, c.pICMS = 18, c.vICMS = 18;
         // Here the item's own ICMS is present, unlike in the two cases before, so the alert comes
         // from the group having no FCP fields at all and not from a missing base. One alert,
         // under vFCP, speaks for the three stored values.
         c.vBCFCP = 100, c.pFCP = 2, c.vFCP = 2;
       }),
       {"<vICMS>18.00</vICMS></ICMSSN900>"}, {"<vBCFCP>", "<pFCP>"},
       {"ID:N12a/vFCP(Código de Situação da Operação – Simples Nacional) - Conteúdo inválido [CSOSN 900]"}},
      {"sem CST: um ICMS interno com a origem e o CST vazio",
       nfe([](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         c = TICMS();
         c.CST = cstVazio;
       }),
       {"<ICMS><ICMS><orig>0</orig><CST></CST></ICMS></ICMS>"}, {}, {"ID:N12/CST(Código da situação tributária) - Nenhum valor informado"}},
      {"responsável técnico com o CNPJ só de espaços: o grupo, com o CNPJ vazio e o seu alerta",
       nfe([](TNFe& n) {
         n.infRespTec.CNPJ = "   ";
         n.infRespTec.xContato = "Suporte";
         n.infRespTec.email = "suporte@exemplo.com.br";
         n.infRespTec.fone = "1133334444";
       }),
       {"<infRespTec><CNPJ></CNPJ><xContato>Suporte</xContato>"}, {}, {"ID:#82/CNPJ(CNPJ(MF)) - Nenhum valor informado"}},
      {"ST retido de outra UF abaixo de 4.00: o par retido sempre, zeros inclusive",
       nfe([](TNFe& n) {
         n.infNFe.Versao = 3.10;
         TICMS& c = n.Det[0].Imposto.ICMS;
         c = TICMS();
         // From 4.00 the same situation goes into ICMSST, as
         // ICMSDosLeiautesAntigosSemOsBlocosDe400 shows. In an older note it falls to ICMS60, and
         // after the reset above both retained values are zero and are written nonetheless.
         c.CST = cstRep60;
       }),
       {"<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet></ICMS60>"}, {}, {}},
      {"desoneração de 0,004: maior que zero, escrita",
       nfe([](TNFe& n) {
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst40);
         // The choice is made on the stored value and not on its text. 0.004 is greater than zero,
         // so the field is written, although with two decimals it reads 0.00. The reason code
         // depends on the same test and goes with it.
         n.Det[0].Imposto.ICMS.vICMSDeson = 0.004;
         n.Det[0].Imposto.ICMS.motDesICMS = mdiOutros;
       }),
       {"<vICMSDeson>0.00</vICMSDeson><motDesICMS>9</motDesICMS>"}, {}, {}},
      {"ICMSST: pST zero só com a opção da rejeição 938; o FCP retido inteiro",
       nfe([](TNFe& n) {
         SituacaoICMS(n.Det[0].Imposto.ICMS, cstRep41);
         // Set after SituacaoICMS, which fills the group, so that the zero is what the writer
         // sees. The next line sets just the base of the retained FCP; its rate and value are
         // expected as zeros, since that block goes whole.
         n.Det[0].Imposto.ICMS.pST = 0;
         n.Det[0].Imposto.ICMS.vBCFCPSTRet = 50;
       }),
       {"<ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>50.00</vBCSTRet><vICMSSTRet>9.00</vICMSSTRet>"
        "<vBCFCPSTRet>50.00</vBCFCPSTRet><pFCPSTRet>0.0000</pFCPSTRet><vFCPSTRet>0.00</vFCPSTRet>"},
       {"<pST>"}, {}},
      {"ICMSST antes de 4.00: FCP retido e valores efetivos viram alerta",
       nfe([](TNFe& n) {
         n.infNFe.Versao = 3.10;
         SituacaoICMS(n.Det[0].Imposto.ICMS, cstRep41);
         n.Det[0].Imposto.ICMS.vBCFCPSTRet = 50;
         // The alert for this value comes under pRedBCEfet: the effective values are reported as
         // one block, by that name, and not field by field.
         n.Det[0].Imposto.ICMS.vBCEfet = 100;
       }),
       {"<vICMSSTRet>9.00</vICMSSTRet><vBCSTDest>0.00</vBCSTDest>"}, {"<vBCFCPSTRet>", "<vBCEfet>"},
       {"ID:N12/vBCFCPSTRet(Código da situação tributária) - Conteúdo inválido [CST 41]", "ID:N12/pRedBCEfet("}},
      {"ICMS60 antes de 2.00: base e valor do ST no lugar dos retidos",
       nfe([](TNFe& n) {
         n.infNFe.Versao = 1.10;
         // SituacaoICMS fills the ST pair with 120.00 and 3.60, and the retained pair with 50.00
         // and 9.00, as the later ICMS60 cases show. The expected 120.00 and 3.60 therefore prove
         // that the old layout takes other fields, and does not just rename the retained ones.
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst60);
       }),
       {"<ICMS60><orig>0</orig><CST>60</CST><vBCST>120.00</vBCST><vICMSST>3.60</vICMSST></ICMS60>"}, {"<vBCSTRet>"}, {}},
      {"ICMS70 em 3.00: com a desoneração",
       nfe([](TNFe& n) {
         n.infNFe.Versao = 3.00;
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst70);
         n.Det[0].Imposto.ICMS.vICMSDeson = 2;
         n.Det[0].Imposto.ICMS.motDesICMS = mdiOutros;
       }),
       {"<vICMSDeson>2.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS70>"}, {}, {}},
      {"ICMS53 antes de 3.10: diferimento com quatro casas",
       nfe([](TNFe& n) {
         n.infNFe.Versao = 3.00;
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst53);
         n.Det[0].Imposto.ICMS.pDif = 12.3456;
       }),
       {"<pDif>12.3456</pDif>"}, {}, {}},
      {"ICMS51 em 3.10: sem o diferimento do FCP, que o leiaute não tem",
       nfe([](TNFe& n) {
         n.infNFe.Versao = 3.10;
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst51);
         n.Det[0].Imposto.ICMS.pFCPDif = 2, n.Det[0].Imposto.ICMS.vFCPDif = 1, n.Det[0].Imposto.ICMS.vFCPEfet = 1;
       }),
       {"<ICMS51>"}, {"<pFCPDif>", "<vFCPDif>", "<vFCPEfet>"}, {}},
      {"ICMS51: o FCP efetivo sozinho escreve o bloco do diferimento",
       nfe([](TNFe& n) {
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst51);
         n.Det[0].Imposto.ICMS.vFCPEfet = 3;
       }),
       {"<pFCPDif>0.0000</pFCPDif><vFCPDif>0.00</vFCPDif><vFCPEfet>3.00</vFCPEfet></ICMS51>"}, {}, {}},
      {"valores negativos contam como ausentes: FCP e FCP-ST",
       nfe([](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         SituacaoICMS(c, cst10);
         c.vBCFCP = -1, c.pFCP = -1, c.vFCP = -1, c.vBCFCPST = -1, c.pFCPST = -1, c.vFCPST = -1;
       }),
       {"<ICMS10>"}, {"<vBCFCP>", "<pFCP>", "<vBCFCPST>", "<pFCPST>"}, {}},
      {"valores negativos contam como ausentes: ICMS90 sem os campos próprios",
       nfe([](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         c.CST = cst90;
         // Base and value decide whether the item's own block is written. The rate is not touched
         // in this case, and it does not call the block by itself.
         c.vBC = -5, c.vICMS = -1;
       }),
       {"<ICMS90><orig>0</orig><CST>90</CST></ICMS90>"}, {}, {}},
      {"valores negativos contam como ausentes: FCP retido",
       nfe([](TNFe& n) {
         SituacaoICMS(n.Det[0].Imposto.ICMS, cst60);
         n.Det[0].Imposto.ICMS.vBCFCPSTRet = -1, n.Det[0].Imposto.ICMS.vFCPSTRet = -1;
       }),
       {"<ICMS60>"}, {"<vBCFCPSTRet>", "<pFCPSTRet>"}, {}},
      {"valores negativos contam como ausentes: ICMSSN900",
       nfe([](TNFe& n) {
         n.Emit.CRT = crtSimplesNacional;
         TICMS& c = n.Det[0].Imposto.ICMS;
         c.CSOSN = csosn900;
         c.vBC = -5, c.vICMS = -1, c.vBCST = -5, c.vICMSST = -1;
       }),
       {"<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN></ICMSSN900>"}, {}, {}},
      {"valores negativos contam como ausentes: devolução, totais monofásicos e estorno",
       nfe([](TNFe& n) {
         n.Det[0].pDevol = -1;
         // The item gets an IBS/CBS situation and the case asks for <IBSCBSTot> as well. With the
         // totals group in the document, the missing gMono and gEstornoCred are due to the
         // negative values and not to the whole group being absent.
         n.Det[0].Imposto.IBSCBS.CST = cst000;
         n.Det[0].Imposto.IBSCBS.cClassTrib = "000001";
         n.Total.IBSCBSTot.gMono.vIBSMono = -1;
         n.Total.IBSCBSTot.gEstornoCred.vCBSEstCred = -1;
       }),
       {"<IBSCBSTot>"}, {"<impostoDevol>", "<gMono>", "<gEstornoCred>"}, {}},
      {"totais do IBS: o valor da UF sozinho, sem vIBS, não chama o grupo",
       nfe([](TNFe& n) {
         n.Det[0].Imposto.IBSCBS.CST = cst000;
         n.Det[0].Imposto.IBSCBS.cClassTrib = "000001";
         n.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF = 10;
       }),
       {"<IBSCBSTot>"}, {"<gIBS>"}, {}},
      {"CST 20 de partilha: escrito em ICMS20, a desoneração a partir de 4.00",
       nfe([](TNFe& n) {
         // Although the code is one of the partition, the values go to ICMS20 and not to ICMSPart.
         // The forbidden text <ICMS></ICMS> makes sure that the situation does not fall between
         // the groups and leave an empty element.
         SituacaoICMS(n.Det[0].Imposto.ICMS, cstPart20);
         n.Det[0].Imposto.ICMS.vBC = 100, n.Det[0].Imposto.ICMS.pICMS = 18, n.Det[0].Imposto.ICMS.vICMS = 18;
         n.Det[0].Imposto.ICMS.vICMSDeson = 2, n.Det[0].Imposto.ICMS.motDesICMS = mdiOutros;
       }),
       {"<ICMS20><orig>0</orig><CST>20</CST><modBC>", "<vBC>100.00</vBC>",
        "<vICMS>18.00</vICMS><vICMSDeson>2.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS20>"},
       {"<ICMS></ICMS>"}, {}},
      {"CST 20 de partilha em 3.10: sem a desoneração",
       nfe([](TNFe& n) {
         n.infNFe.Versao = 3.10;
         SituacaoICMS(n.Det[0].Imposto.ICMS, cstPart20);
         n.Det[0].Imposto.ICMS.vICMSDeson = 2, n.Det[0].Imposto.ICMS.motDesICMS = mdiOutros;
       }),
       {"<ICMS20><orig>0</orig><CST>20</CST>"}, {"<vICMSDeson>2.00</vICMSDeson>"}, {}},
      {"devolução do tributo: o percentual vira alerta, só o valor escrito",
       nfe([](TNFe& n) {
         TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
         t.CST = cst000, t.cClassTrib = "000001";
         t.gIBSCBS.gCBS.gDevTrib.pDevTrib = 10, t.gIBSCBS.gCBS.gDevTrib.vDevTrib = 1;
       }),
       {"<gDevTrib><vDevTrib>1.00</vDevTrib></gDevTrib>"}, {"<pDevTrib>"},
       {"ID:#1/pDevTrib(Percentual de devolução do IBS) - Conteúdo inválido"}},
      {"retenções: um valor negativo sozinho não escreve o grupo",
       nfe([](TNFe& n) { n.Total.retTrib.vRetPIS = -1; }), {}, {"<retTrib>"}, {}},
      {"retenções: um valor positivo escreve o grupo",
       nfe([](TNFe& n) { n.Total.retTrib.vIRRF = 2; }), {"<retTrib><vIRRF>2.00</vIRRF></retTrib>"}, {}, {}},
      {"destinatário em todo modelo que não o 65",
       nfce([](TNFe& n) {
         n.Ide.modelo = 0;
         n.Dest = TDest();
       }),
       {"<dest>"}, {}, {}},
      {"totais do IBS e da CBS zerados: sem os subgrupos",
       nfe([](TNFe& n) {
         n.Det[0].Imposto.IBSCBS.CST = cst000;
         n.Det[0].Imposto.IBSCBS.cClassTrib = "000001";
       }),
       {"<IBSCBSTot><vBCIBSCBS>0.00</vBCIBSCBS></IBSCBSTot>"}, {}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The note needs a name of its own because EscreverNota takes a reference it can change. It is
    // written once, and the three lists are checked on that one result. The checks are EXPECTs, so
    // a failing case does not keep the later ones from running.
    TNFe n = c.nota();
    const Escrita r = EscreverNota(n);
    for (const std::string& t : c.contem) EXPECT_NE(r.xml.find(t), std::string::npos) << t << "\n" << r.xml;
    for (const std::string& t : c.naoContem) EXPECT_EQ(r.xml.find(t), std::string::npos) << t;
    for (const std::string& a : c.alertas) EXPECT_TRUE(TemLinha(r.alertas, a)) << a << "\n" << JuntarLinhas(r.alertas);
  }
}

// Every ICMS situation and Simples Nacional CSOSN with every value set still stands against the
// schema: the values a group has no place for are alerts, and the FCP blocks go whole.
TEST(NFeWriterLeiaute, SituacoesComTodosOsValoresValidas) {
  std::vector<TNFe> notas;
  for (const TCSTIcms cst : {cst00, cst02, cst10, cst15, cst20, cst30, cst40, cst41, cst50, cst51, cst53, cst60,
                             cst61, cst70, cst90, cstPart10, cstPart20, cstPart90, cstRep41, cstRep60}) {
    TNFe n = NFe55();
    TodosOsValoresICMS(n.Det[0].Imposto.ICMS, cst);
    notas.push_back(n);
  }
  // Shorter than the list in the comparison above: in the NF-e layout 103, 300 and 400 share the
  // group of 102, and 203 shares that of 202, so one code per group is enough here.
  for (const TCSOSNIcms csosn : {csosn101, csosn102, csosn201, csosn202, csosn500, csosn900}) {
    TNFe n = NFe55();
    n.Emit.CRT = crtSimplesNacional;
    TodosOsValoresICMS(n.Det[0].Imposto.ICMS, cstVazio, csosn);
    notas.push_back(n);
  }
  for (TNFe& n : notas) {
    SCOPED_TRACE(CSTICMSToStr(n.Det[0].Imposto.ICMS.CST) + "/" + CSOSNIcmsToStr(n.Det[0].Imposto.ICMS.CSOSN));
    // The item's values have just been replaced, so the totals are taken from the items again
    // before the note is written.
    TotalizarPelosItens(n);
    // The NF-e schema requires a signature element, so each test that validates a document calls
    // AssinaturaFicticia before writing it. Without it the validation would fail on the signature
    // whatever the ICMS group looked like.
    AssinaturaFicticia(n);
    const Escrita r = EscreverNota(n);
    std::vector<std::string> erros;
    EXPECT_TRUE(ValidarSchemaNFe(r.xml, Schemas(), erros)) << JuntarLinhas(erros) << r.xml;
  }
}

// A CNPJ of a party whose country is not given (0) is not Brazil's: an empty CNPJ element.
TEST(NFeWriterLeiaute, CNPJDePaisNaoInformadoVaiVazio) {
  // The writer's field methods can be called one at a time, without GerarXml, so an empty note is
  // enough here. The arguments are the Id, the number, the country code and whether the element is
  // required.
  TNFe n;
  TNFeXmlWriter w(n);
  EXPECT_EQ(w.AdicionarCNPJ("B17", "11222333000181", 0, true).OuterXml(), "<CNPJ/>");
  EXPECT_EQ(w.AdicionarCNPJ("B17", "11222333000181", 1058, true).OuterXml(), "<CNPJ>11222333000181</CNPJ>");
  // Has to stand before the next call, which adds an alert to this same list. It shows that a CNPJ
  // emptied because of the country is no reason for an alert.
  EXPECT_TRUE(w.ListaDeAlertas.empty());
  // A Brazilian party's CNPJ left empty is no valid number either.
  EXPECT_FALSE(w.AdicionarCNPJ("B17", "", 1058, false));
  // Stops the test if the list is empty, since the next line reads its first entry. The alert is
  // compared whole there, with the leading "TAG: " that TemLinha lets the other tests leave out.
  ASSERT_EQ(w.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(w.ListaDeAlertas[0], "TAG: ID:B17/CNPJ(CNPJ(MF)) - Conteúdo inválido.");
}

// An avulsa CNPJ of blanks is no CNPJ: the note is keyed by its issuer, as without one.
TEST(NFeWriterLeiaute, ChaveDaAvulsaEmBrancoPeloEmitente) {
  TNFe semAvulsa = NFe55();
  TNFe emBranco = NFe55();
  emBranco.Avulsa.CNPJ = "   ";
  const Escrita r = EscreverNota(emBranco);
  EscreverNota(semAvulsa);
  // The two notes differ in nothing but the avulsa's CNPJ, so equal IDs show that the blanks had
  // no part in the key. The next line then finds the issuer's number in it, reduced to digits
  // because the key holds no punctuation.
  EXPECT_EQ(emBranco.infNFe.ID, semAvulsa.infNFe.ID);
  EXPECT_NE(emBranco.infNFe.ID.find(OnlyNumber(emBranco.Emit.CNPJCPF)), std::string::npos) << emBranco.infNFe.ID;
  EXPECT_EQ(r.xml.find("<avulsa>"), std::string::npos);
}

// An optional decimal is left out only at zero: a value that rounds to zero is written.
TEST(NFeWriterLeiaute, DecimalOpcionalSoVaiEmboraNoZero) {
  TNFe n;
  TNFeXmlWriter w(n);
  // The sixth argument is the least occurrence, with 0 for an optional field. A result that tests
  // as false means that no element was made.
  EXPECT_FALSE(w.AdicionarCampo(tcDe2, "W04", "vOutro", 1, 15, 0, 0.0));
  EXPECT_EQ(w.AdicionarCampo(tcDe2, "W04", "vOutro", 1, 15, 0, 0.001).OuterXml(), "<vOutro>0.00</vOutro>");
}

// Below 4.00 no presumed credit is written, and so no occurrence alert is raised for them.
TEST(NFeWriterLeiaute, CreditoPresumidoSoDesde400) {
  TNFe n = NFe55();
  n.infNFe.Versao = 3.10;
  // Five entries, so that the number of occurrences would be reported if the check ran. In 3.10
  // the writer must skip both the groups and the counting.
  for (int i = 0; i < 5; ++i) n.Det[0].Prod.CredPresumido.New().cCredPresumido = "SP000001";
  const Escrita r = EscreverNota(n);
  EXPECT_EQ(r.xml.find("<gCred>"), std::string::npos);
  EXPECT_FALSE(TemLinha(r.alertas, "ID:I05g/gCred")) << JuntarLinhas(r.alertas);
}

// A whole number beyond the 32-bit range does not convert: "0", never its low bits.
TEST(NFeWriterLeiaute, InteiroForaDaFaixaViraZero) {
  TNFe n;
  TNFeXmlWriter w(n);
  // 4294967301 is 2^32 + 5. Cut to 32 bits it would read 5, a wrong number that looks right; a
  // zero is easy to notice. As tcInt64, on the last line of the test, the same number is written
  // in full.
  EXPECT_EQ(w.AdicionarCampo(tcInt, "B08", "nNF", 1, 9, 1, int64_t{4294967301}).OuterXml(), "<nNF>0</nNF>");
  // An optional field of the same kind is left out: the failed conversion gives zero, and an
  // optional zero is not written.
  EXPECT_FALSE(w.AdicionarCampo(tcInt, "B08", "nNF", 1, 9, 0, int64_t{4294967296}));
  EXPECT_EQ(w.AdicionarCampo(tcInt64, "B08", "n", 1, 11, 1, int64_t{4294967301}).OuterXml(), "<n>4294967301</n>");
}

// A field whose Id changed between layouts carries, in its alerts, the Id of the layout the note
// is written in: the product's CEST is I05c from 4.00 and I05w before.
TEST(NFeWriterLeiaute, IdDoCampoPeloLeiauteDaNota) {
  EXPECT_STREQ(CampoLeiaute("prod", "CEST", "", 4.00)->id, "I05c");
  EXPECT_STREQ(CampoLeiaute("prod", "CEST", "", 3.10)->id, "I05w");
  EXPECT_STREQ(CampoLeiaute("prod", "CEST", "", 4.00 - 1e-9)->id, "I05c");  // 4.00 as a double may fall short
  EXPECT_STREQ(CampoLeiaute("ide", "dhCont", "", 2.00)->id, "B28");
  // 19 characters is a date and hour without time zone: 2010-05-10T08:30:00 has 10 for the date, 1
  // for the T and 8 for the hour. An offset such as -03:00 would need 6 more.
  EXPECT_EQ(CampoLeiaute("ide", "dhCont", "", 2.00)->max, 19);
  for (const double versao : {4.00, 3.10}) {
    SCOPED_TRACE(versao);
    TNFe n = NFe55();
    n.infNFe.Versao = versao;
    // Too short for a CEST, which has seven digits, so the field is sure to raise an alert in both
    // layouts, and the Id can be read from it.
    n.Det[0].Prod.CEST = "123";
    const Escrita r = EscreverNota(n);
    const std::string id = versao >= 4.00 ? "I05c" : "I05w";
    EXPECT_TRUE(TemLinha(r.alertas, "ID:" + id + "/CEST(Código Identificador da Substitução Tributária) - Tamanho menor "
                                                 "que o mínimo permitido [123]."))
        << JuntarLinhas(r.alertas);
  }
}

// A stored note keeps the layout it carries: a 3.10 NF-e and NFC-e are written in the fields of
// 3.10 and stand against its schema; the groups that came with 4.00 are left out.
TEST(NFeWriterLeiaute, NotasDoLeiaute310) {
  for (const int modelo : {55, 65}) {
    SCOPED_TRACE(modelo);
    TNFe n = modelo == 55 ? NFe55() : NFCeMinima();
    n.infNFe.Versao = 3.10;
    // In 3.10 the form of payment is a field of ide, right after natOp, and ipVista is written as
    // 0. The expected text below checks both its value and its place.
    n.Ide.indPag = ipVista;
    n.Det[0].Prod.cBenef = "SP123456";
    // Given with its dots, to show that they are taken out before writing: the document must hold
    // 2803800.
    n.Det[0].Prod.CEST = "28.038.00";
    AssinaturaFicticia(n);
    const Escrita r = EscreverNota(n);
    std::vector<std::string> erros;
    EXPECT_TRUE(ValidarSchemaNFe(r.xml, Schemas(), erros, "nfe_v3.10.xsd")) << JuntarLinhas(erros) << r.xml;
    EXPECT_NE(r.xml.find("<natOp>VENDA</natOp><indPag>0</indPag><mod>"), std::string::npos) << r.xml;
    EXPECT_NE(r.xml.find("<CEST>2803800</CEST>"), std::string::npos);
    // Set above or brought by the fixtures, some of these would be written in a 4.00 note: cBenef
    // was filled in this test, and QuadroPelaVersaoDaNota finds infRespTec at 4.00 without setting
    // it. What keeps them out is the version.
    for (const char* ausente : {"<cBenef>", "<vFCP>", "<vIPIDevol>", "<infRespTec>", "<indIntermed>", "<detPag>"})
      EXPECT_EQ(r.xml.find(ausente), std::string::npos) << ausente;
    // An NFC-e of 3.10 has one pag per payment; an NF-e of 3.10 none.
    EXPECT_EQ(r.xml.find("<pag><tPag>01</tPag>") != std::string::npos, modelo == 65) << r.xml;
  }
}

// Layouts 2.00 and older: the date without time zone, the exit hour, the references before the
// printing format, the vehicle's old tags, the medicine's batch fields, the fuel's own ICMS groups,
// the exempt ICMS with its value and the service's situation code.
TEST(NFeWriterLeiaute, NotasDosLeiautesAntigos) {
  TNFe n = NFe55();
  n.infNFe.Versao = 2.00;
  n.Ide.dEmi = EncodeDateTime(2010, 5, 10, 0, 0, 0);
  n.Ide.dSaiEnt = EncodeDate(2010, 5, 11);
  n.Ide.hSaiEnt = EncodeDateTime(1899, 12, 30, 8, 30, 0);
  n.Ide.NFref.New().refNFe = "35100511222333000181550010000000011000000010";
  // p stays bound to n's first item for the whole test, so later changes made through p, v and c
  // reach the next EscreverNota(n). This holds as long as no item is added to n.
  TProd& p = n.Det[0].Prod;
  auto& m = p.med.New();
  m.nLote = "L1";
  m.qLote = 2;
  m.dFab = EncodeDate(2010, 1, 1);
  m.dVal = EncodeDate(2012, 1, 1);
  m.vPMC = 9.9;
  TICMS& icms = n.Det[0].Imposto.ICMS;
  icms.CST = cst40;
  // In 2.00 the exempt amount sits in vICMS next to its reason. The newer layouts have vICMSDeson
  // for it, which this test leaves alone.
  icms.vICMS = 5;
  icms.motDesICMS = mdiOutros;
  n.Det[0].Imposto.IPI.clEnq = "ABCDE";
  n.Det[0].Imposto.IPI.CST = ipi50;
  n.Det[0].Imposto.IPI.vBC = 100;
  n.Det[0].Imposto.IPI.pIPI = 10;
  n.Det[0].Imposto.IPI.vIPI = 10;
  std::string xml = EscreverNota(n).xml;
  // The expected texts run over several elements at once, so they check the order and the absence
  // of anything in between, besides the values.
  EXPECT_NE(xml.find("<nNF>123</nNF><dEmi>2010-05-10</dEmi><dSaiEnt>2010-05-11</dSaiEnt><hSaiEnt>08:30:00</hSaiEnt>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("</cMunFG><NFref><refNFe>35100511222333000181550010000000011000000010</refNFe></NFref><tpImp>"),
            std::string::npos);
  EXPECT_EQ(xml.find("<idDest>"), std::string::npos);
  EXPECT_NE(xml.find("<med><nLote>L1</nLote><qLote>2.000</qLote><dFab>2010-01-01</dFab><dVal>2012-01-01</dVal>"
                     "<vPMC>9.90</vPMC></med>"),
            std::string::npos);
  EXPECT_NE(xml.find("<ICMS40><orig>0</orig><CST>40</CST><vICMS>5.00</vICMS><motDesICMS>9</motDesICMS></ICMS40>"),
            std::string::npos);
  EXPECT_NE(xml.find("<IPI><clEnq>ABCDE</clEnq>"), std::string::npos);
  EXPECT_NE(xml.find("<pIPI>10.00</pIPI>"), std::string::npos);  // two decimals below 3.10
  // The ICMS rates too; the unit values keep ten decimals from 2.00.
  {
    // A copy, so that the CST 00 and the version 1.10 tried in this block do not reach n, which
    // goes on with its CST 40.
    TNFe t = n;
    TICMS& i = t.Det[0].Imposto.ICMS;
    i.CST = cst00;
    i.vBC = 100;
    i.pICMS = 18;
    i.vICMS = 18;
    const std::string x = EscreverNota(t).xml;
    EXPECT_NE(x.find("<pICMS>18.00</pICMS>"), std::string::npos) << x;
    // Seven zeros in a row before the closing tag can only be decimals, as a decimal point would
    // break the run. A price with up to three decimals ends in seven or more zeros when written
    // with ten. With four decimals, as checked in 1.10 below, the run cannot be longer than four.
    EXPECT_NE(x.find("0000000</vUnCom>"), std::string::npos) << x;
    t.infNFe.Versao = 1.10;
    const std::string y = EscreverNota(t).xml;
    EXPECT_EQ(y.find("0000000</vUnCom>"), std::string::npos) << y;  // four decimals before 2.00
  }

  // Below 2.00: the vehicle's CM3 and CMKG, and the fuel's ICMS groups.
  n.infNFe.Versao = 1.10;
  // The item holds one kind of specific product at a time: the medicine is removed before the
  // vehicle goes in, and the chassis number is emptied further down before the fuel goes in.
  n.Det[0].Prod.med.Clear();
  TveicProd& v = p.veicProd;
  v.chassi = "9BWZZZ377VT004251";
  v.Cilin = "1600";
  v.CMT = "000001500";
  xml = EscreverNota(n).xml;
  EXPECT_NE(xml.find("<CM3>1600</CM3>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<CMKG>000001500</CMKG>"), std::string::npos);
  EXPECT_EQ(xml.find("<cCorDENATRAN>"), std::string::npos);
  v.chassi.clear();
  TComb& c = p.comb;
  c.cProdANP = 320102001;
  // Two of the four values of ICMSComb are set, and the group is still written whole, with zeros
  // for the ST pair. ICMSCons brings a UFCons of its own, written after its values.
  c.ICMS.vBCICMS = 100;
  c.ICMS.vICMS = 18;
  c.ICMSCons.UFcons = "RJ";
  c.ICMSCons.vBCICMSSTCons = 50;
  c.ICMSCons.vICMSSTCons = 9;
  xml = EscreverNota(n).xml;
  EXPECT_NE(xml.find("<comb><cProdANP>320102001</cProdANP><ICMSComb><vBCICMS>100.00</vBCICMS><vICMS>18.00</vICMS>"
                     "<vBCICMSST>0.00</vBCICMSST><vICMSST>0.00</vICMSST></ICMSComb><ICMSCons><vBCICMSSTCons>50.00"
                     "</vBCICMSSTCons><vICMSSTCons>9.00</vICMSSTCons><UFCons>RJ</UFCons></ICMSCons></comb>"),
            std::string::npos)
      << xml;
}

// The service item of a 2.00 note carries its ISSQN situation code and a list item of 3 or 4
// characters; from 3.10 the code is gone and the indicators come.
TEST(NFeWriterLeiaute, ISSQNPorLeiaute) {
  TNFe n = NFe55();
  TISSQN& s = n.Det[0].Imposto.ISSQN;
  s.vBC = 100;
  s.vAliq = 5;
  s.vISSQN = 5;
  s.cMunFG = 3550308;
  s.cListServ = "1401";
  s.cSitTrib = ISSQNcSitTribNORMAL;
  n.infNFe.Versao = 2.00;
  std::string xml = EscreverNota(n).xml;
  EXPECT_NE(xml.find("<ISSQN><vBC>100.00</vBC><vAliq>5.00</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
                     "<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>"),
            std::string::npos)
      << xml;
  s.cListServ = "14.01";
  // The old code is emptied and the list item gets its dot, as a 4.00 note would carry them. The
  // two indicators in the expected text are not set anywhere in this test: left alone, both come
  // out as 1.
  s.cSitTrib = ISSQNcSitTribVazio;
  n.infNFe.Versao = 4.00;
  xml = EscreverNota(n).xml;
  EXPECT_NE(xml.find("<cListServ>14.01</cListServ><indISS>1</indISS><indIncentivo>1</indIncentivo></ISSQN>"),
            std::string::npos)
      << xml;
  // The ICMS values that NFe55 gave the item are still stored, but an item with ISSQN is a service
  // and gets no ICMS group.
  EXPECT_EQ(xml.find("<ICMS>"), std::string::npos);
}

// The ICMS blocks that came with 4.00 (FCP, FCP-ST, relief of ST, the consumer's rate and the
// substitute's ICMS, the effective values, the partition's FCP base) stay out of an older note,
// and the note stands against the schema of 3.10; the same item in 4.00 keeps them.
TEST(NFeWriterLeiaute, ICMSDosLeiautesAntigosSemOsBlocosDe400) {
  // One change to a note, written in both layouts. What 3.10 leaves out is searched for in 4.00,
  // so the absence is shown to come from the version and not from values that no layout would
  // write.
  struct Caso {
    const char* nome;
    std::function<void(TNFe&)> f;
    std::vector<std::string> contem310, naoContem310, contem400, alertas310;
  };
  const std::vector<Caso> casos = {
      {"ICMS10 com FCP, FCP-ST e desoneração do ST",
       [](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         SituacaoICMS(c, cst10);
         // The fund's amounts follow from their bases: 2 percent of 100 is 2, and 2 percent of 120
         // is 2.4.
         c.vBCFCP = 100, c.pFCP = 2, c.vFCP = 2, c.vBCFCPST = 120, c.pFCPST = 2, c.vFCPST = 2.4;
         c.vICMSSTDeson = 1, c.motDesICMSST = mdiOutros;
       },
       {"<vICMSST>3.60</vICMSST></ICMS10>"},
       {"<vBCFCP>", "<pFCP>", "<vBCFCPST>", "<vICMSSTDeson>"},
       {"<vBCFCP>100.00</vBCFCP>", "<vFCPST>2.40</vFCPST>", "<vICMSSTDeson>1.00</vICMSSTDeson>"},
       {}},
      {"ICMS60 com o retido, o FCP retido e o efetivo",
       [](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         SituacaoICMS(c, cst60);
         c.vICMSSubstituto = 4, c.vBCFCPSTRet = 50, c.pFCPSTRet = 2, c.vFCPSTRet = 1, c.vBCEfet = 100;
       },
       {"<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>50.00</vBCSTRet><vICMSSTRet>9.00</vICMSSTRet></ICMS60>"},
       {"<pST>", "<vICMSSubstituto>", "<vBCFCPSTRet>", "<vBCEfet>"},
       {"<pST>18.0000</pST><vICMSSubstituto>4.00</vICMSSubstituto>", "<vBCFCPSTRet>50.00</vBCFCPSTRet>",
        "<vBCEfet>100.00</vBCEfet>"},
       {}},
      {"ST retido de outra UF: ICMS60 abaixo de 4.00",
       [](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         SituacaoICMS(c, cstRep60);
         // In 4.00 these two go into ICMSST. Below 4.00 the situation is written as ICMS60, which
         // has no fields for the destination state, so vBCSTDest comes back as an alert instead of
         // vanishing.
         c.vBCSTDest = 40, c.vICMSSTDest = 7;
       },
       {"<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>50.00</vBCSTRet><vICMSSTRet>9.00</vICMSSTRet></ICMS60>"},
       {"<ICMSST>", "<vBCSTDest>"},
       {"<ICMSST><orig>0</orig><CST>60</CST>", "<vBCSTDest>40.00</vBCSTDest><vICMSSTDest>7.00</vICMSSTDest>"},
       {"ID:N12/vBCSTDest(Código da situação tributária) - Conteúdo inválido [CST 60]"}},
      {"ICMS20 com desoneração deduzida e partilha para a UF de destino",
       [](TNFe& n) {
         TICMS& c = n.Det[0].Imposto.ICMS;
         SituacaoICMS(c, cst20);
         c.vICMSDeson = 2, c.motDesICMS = mdiOutros, c.indDeduzDeson = tieSim;
         TICMSUFDest& u = n.Det[0].Imposto.ICMSUFDest;
         // The destination's share worked out: the rates differ by 18 - 12 = 6 percent, which on a
         // base of 100 gives 6, and pICMSInterPart at 100 leaves all of it to the destination
         // state. The fund adds 2 percent of 100, that is 2.
         u.vBCUFDest = 100, u.vBCFCPUFDest = 100, u.pFCPUFDest = 2, u.pICMSUFDest = 18, u.pICMSInter = 12;
         u.pICMSInterPart = 100, u.vFCPUFDest = 2, u.vICMSUFDest = 6;
       },
       {"<vICMSDeson>2.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS20>",
        "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><pFCPUFDest>2.0000</pFCPUFDest>"},
       {"<indDeduzDeson>", "<vBCFCPUFDest>"},
       {"<indDeduzDeson>1</indDeduzDeson>", "<vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>"},
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe n = NFe55();
    c.f(n);
    // The 3.10 note is a copy and n keeps the version it came with, so the second writing below
    // shows the same item in 4.00. Only v is signed, because only v is validated.
    TNFe v = n;
    v.infNFe.Versao = 3.10;
    AssinaturaFicticia(v);
    const Escrita r = EscreverNota(v);
    std::vector<std::string> erros;
    EXPECT_TRUE(ValidarSchemaNFe(r.xml, Schemas(), erros, "nfe_v3.10.xsd")) << JuntarLinhas(erros) << r.xml;
    for (const std::string& t : c.contem310) EXPECT_NE(r.xml.find(t), std::string::npos) << t << "\n" << r.xml;
    for (const std::string& t : c.naoContem310) EXPECT_EQ(r.xml.find(t), std::string::npos) << t;
    for (const std::string& a : c.alertas310) EXPECT_TRUE(TemLinha(r.alertas, a)) << a << "\n" << JuntarLinhas(r.alertas);
    const std::string x = EscreverNota(n).xml;
    for (const std::string& t : c.contem400) EXPECT_NE(x.find(t), std::string::npos) << t << "\n" << x;
  }
}

// The groups outside the item in the older layouts: the service totals' fields of 3.10, the
// import declaration's fields of 3.00, the place of shipment's old tags, the installments'
// optional number and date, and the protocol's receipt time without time zone.
TEST(NFeWriterLeiaute, GruposDosLeiautesAntigos) {
  TNFe n = NFe55();
  n.Total.ISSQNtot.vServ = 10;
  n.Total.ISSQNtot.dCompet = EncodeDate(2012, 5, 10);
  auto& di = n.Det[0].Prod.DI.New();
  di.nDi = "123";
  di.dDi = EncodeDate(2012, 5, 1);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = EncodeDate(2012, 5, 2);
  di.tpViaTransp = tvAerea;
  di.vAFRMM = 5;
  di.cExportador = "EXP1";
  n.exporta.UFembarq = "SP";
  n.exporta.xLocEmbarq = "SANTOS";
  n.Cobr.Dup.New().vDup = 10;
  n.procNFe.nProt = "135120000000001";
  n.procNFe.dhRecbto = EncodeDateTime(2012, 5, 10, 10, 20, 30);
  // The protocol has a time zone of its own, apart from the writer's, and the receipt time is
  // written with it: -03:00 in 3.10, no offset at all in 2.00.
  n.procNFe.TimeZoneConf = FusoFixo();
  n.procNFe.cStat = 100;

  // From here on one note is written three times with a new version each time, so the differences
  // come from the layout. The one value changed on the way is vAFRMM, before the last writing.
  n.infNFe.Versao = 2.00;
  std::string x = EscreverNota(n).xml;
  EXPECT_NE(x.find("<ISSQNtot><vServ>10.00</vServ></ISSQNtot>"), std::string::npos) << x;
  EXPECT_EQ(x.find("<dCompet>"), std::string::npos);
  // The two tags stand side by side, which shows that the transport route and the freight charge
  // between them, both filled above, are not written in 2.00.
  EXPECT_NE(x.find("<dDesemb>2012-05-02</dDesemb><cExportador>EXP1</cExportador>"), std::string::npos) << x;
  EXPECT_NE(x.find("<exporta><UFEmbarq>SP</UFEmbarq><xLocEmbarq>SANTOS</xLocEmbarq></exporta>"), std::string::npos);
  EXPECT_NE(x.find("<cobr><dup><vDup>10.00</vDup></dup></cobr>"), std::string::npos) << x;
  EXPECT_NE(x.find("<dhRecbto>2012-05-10T10:20:30</dhRecbto>"), std::string::npos) << x;
  // An empty digVal is an element all the same: the protocol goes back as it came.
  EXPECT_NE(x.find("<digVal></digVal><cStat>100</cStat>"), std::string::npos) << x;

  n.infNFe.Versao = 3.10;
  x = EscreverNota(n).xml;
  EXPECT_NE(x.find("<dCompet>2012-05-10</dCompet>"), std::string::npos) << x;
  // The route is by air, code 4, and the charge of 5.00 is still written because it is not zero.
  // The 4.00 part below sets it to zero to see it go.
  EXPECT_NE(x.find("<tpViaTransp>4</tpViaTransp><vAFRMM>5.00</vAFRMM><tpIntermedio>"), std::string::npos) << x;
  EXPECT_NE(x.find("<dhRecbto>2012-05-10T10:20:30-03:00</dhRecbto>"), std::string::npos) << x;
  EXPECT_EQ(x.find("<exporta>"), std::string::npos) << x;  // from 3.10 only the new place of shipment counts

  // From 4.00 the installment's number and date are required; a vAFRMM of zero off the sea route
  // is left out.
  n.infNFe.Versao = 4.00;
  n.Det[0].Prod.DI[0].vAFRMM = 0;
  const Escrita r = EscreverNota(n);
  EXPECT_NE(r.xml.find("<dup><nDup></nDup>"), std::string::npos) << r.xml;
  EXPECT_EQ(r.xml.find("<vAFRMM>"), std::string::npos);
}

// The billing groups and the closing groups are asked on trimmed values: blanks alone write
// nothing, and an invoice with only its discount or net value is written.
TEST(NFeWriterLeiaute, GruposPorValoresAparados) {
  TNFe n = NFe55();
  n.Cobr.Fat.nFat = "   ";
  n.InfAdic.infCpl = "  ";
  n.compra.xPed = " ";
  n.cana.safra = " ";
  n.exporta.UFSaidaPais = " ";
  n.infIntermed.CNPJ = "  ";
  std::string x = EscreverNota(n).xml;
  for (const char* t : {"<cobr>", "<infAdic>", "<compra>", "<cana>", "<exporta>", "<infIntermed>"})
    EXPECT_EQ(x.find(t), std::string::npos) << t << "\n" << x;
  n.Cobr.Fat.nFat.clear();
  // The net value by itself opens the invoice group, and the rest of the group then comes along,
  // with an empty number and zeros.
  n.Cobr.Fat.vLiq = 5;
  x = EscreverNota(n).xml;
  EXPECT_NE(x.find("<cobr><fat><nFat></nFat><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>5.00</vLiq></fat></cobr>"),
            std::string::npos)
      << x;
  // The place of export without its state: the state is left empty with both alerts, never taken
  // from the older field.
  n.exporta.UFSaidaPais.clear();
  n.exporta.UFembarq = "SP";
  n.exporta.xLocExporta = "SANTOS";
  const Escrita r = EscreverNota(n);
  EXPECT_NE(r.xml.find("<exporta><UFSaidaPais></UFSaidaPais><xLocExporta>SANTOS</xLocExporta></exporta>"),
            std::string::npos)
      << r.xml;
  // Two alerts for one field: the required text is missing, and the empty text is no valid state
  // code either. Both are searched for, as either alone would let the other get lost.
  EXPECT_TRUE(TemLinha(r.alertas, "ID:ZA02/UFSaidaPais(Sigla da UF onde ocorrerá o embarque dos produtos) - Nenhum valor "
                                  "informado."));
  EXPECT_TRUE(TemLinha(r.alertas, "ID:ZA02/UFSaidaPais(Sigla da UF onde ocorrerá o embarque dos produtos) - Conteúdo "
                                  "inválido."));
}

// The frame follows the note's own version, and only it: the versao of the root, of infNFe and of the
// protocol; the payments (one pag holding a detPag each from 4.00, one pag per payment from 3.00 off
// model 55, none on an older NF-e); the intermediary, the technical responsible and the consultation
// address only from 4.00. A note whose version was never set is written in none: 0.00, nothing of 4.00,
// and the model keeps its 0.
TEST(NFeWriterLeiaute, QuadroPelaVersaoDaNota) {
  // One row per version and model. texto is the version as the attributes show it, pags the number
  // of pag elements, and the four flags say whether detPag, the intermediary, the technical
  // responsible and the consultation address are present.
  struct Caso {
    double versao;
    int modelo;
    const char* texto;
    int pags;
    bool detPag, intermed, respTec, urlChave;
  };
  const Caso casos[] = {
      {4.00, 65, "4.00", 1, true, true, true, true},   {4.00, 55, "4.00", 1, true, true, true, true},
      {3.10, 65, "3.10", 2, false, false, false, false}, {3.00, 65, "3.00", 2, false, false, false, false},
      {3.10, 55, "3.10", 0, false, false, false, false}, {2.00, 65, "2.00", 0, false, false, false, false},
      {0.00, 65, "0.00", 0, false, false, false, false},
  };
  // Counts occurrences, searching on from one character after each hit. With its opening bracket,
  // "<pag>" does not match inside "<detPag>", so the two counts stay apart.
  const auto contar = [](const std::string& x, const std::string& t) {
    int k = 0;
    for (size_t p = x.find(t); p != std::string::npos; p = x.find(t, p + 1)) ++k;
    return k;
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + " modelo " + std::to_string(c.modelo));
    TNFe n = c.modelo == 65 ? NFCeMinima() : NFe55();
    n.infNFe.Versao = c.versao;
    // Adds a second payment to the one the fixture brings, which is why the next line can use
    // index 1. Two payments are what tells the forms apart: one pag with two detPag in 4.00, two
    // pag in an NFC-e of 3.10.
    n.pag.New().tPag = fpCartaoCredito;
    n.pag[1].vPag = 5;
    n.infIntermed.CNPJ = "11222333000181";
    n.infIntermed.idCadIntTran = "LOJA1";
    n.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=1|2|3|4|ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    n.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
    // The protocol number is what makes the writer wrap the note in nfeProc. Without it there
    // would be neither that root nor the third versao attribute counted below.
    n.procNFe.nProt = "135250000000001";
    n.procNFe.TimeZoneConf = FusoFixo();
    const std::string x = EscreverNota(n).xml;
    EXPECT_EQ(x.rfind("<nfeProc", 0), 0u) << x;
    EXPECT_EQ(contar(x, std::string("versao=\"") + c.texto + "\""), 3) << x;  // nfeProc, infNFe, protNFe
    EXPECT_EQ(contar(x, "<pag>"), c.pags) << x;
    EXPECT_EQ(contar(x, "<detPag>"), c.detPag ? 2 : 0);
    EXPECT_EQ(x.find("<infIntermed>") != std::string::npos, c.intermed);
    EXPECT_EQ(x.find("<infRespTec>") != std::string::npos, c.respTec);
    EXPECT_EQ(x.find("<urlChave>") != std::string::npos, c.urlChave);
    // Unlike the address, the QR code is expected in each row, the oldest versions included.
    EXPECT_NE(x.find("<qrCode>"), std::string::npos);
    // Writing must not put a version into a note that came without one; otherwise saving an old
    // note would quietly move it to another layout.
    EXPECT_DOUBLE_EQ(n.infNFe.Versao, c.versao);
  }
  // A buyer nobody identified is left out on model 65 only.
  for (const int modelo : {65, 55, 0}) {
    TNFe n = NFCeMinima();
    n.Ide.modelo = modelo;
    EXPECT_EQ(EscreverNota(n).xml.find("<dest>") != std::string::npos, modelo != 65) << modelo;
  }
}

// Each det carries its item's own number, not its place in the list: the homologation text goes to the
// item numbered 1 wherever it stands, and an item without a number is written with its 0.
TEST(NFeWriterLeiaute, DetComONumeroDoProprioItem) {
  TNFe n = NFCeMinima();  // homologation, model 65
  // Adds a second item to the one the fixture has. The numbers are then given in reverse, so that
  // place and number disagree and the test can tell which of them the writer follows.
  Item(n, 5.0);
  n.Det[0].Prod.nItem = 2;
  n.Det[1].Prod.nItem = 1;
  std::string x = EscreverNota(n).xml;
  const size_t dois = x.find("<det nItem=\"2\"><prod><cProd>1001</cProd><cEAN>SEM GTIN</cEAN><xProd>REFRIGERANTE");
  const size_t um = x.find("<det nItem=\"1\"><prod><cProd>1001</cProd><cEAN>SEM GTIN</cEAN><xProd>NOTA FISCAL "
                           "EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>");
  ASSERT_NE(dois, std::string::npos) << x;
  ASSERT_NE(um, std::string::npos) << x;
  // The items keep the order of the list. They are not sorted by number, so number 2 comes first.
  EXPECT_LT(dois, um);
  EXPECT_EQ(n.Det[0].Prod.xProd, "REFRIGERANTE LATA 350ML");
  n.Det[0].Prod.nItem = 0;
  x = EscreverNota(n).xml;
  // A missing number is not made up from the item's place, and the next line checks that the 2 of
  // the first writing is gone.
  EXPECT_NE(x.find("<det nItem=\"0\"><prod>"), std::string::npos) << x;
  EXPECT_EQ(x.find("<det nItem=\"2\">"), std::string::npos);
}
