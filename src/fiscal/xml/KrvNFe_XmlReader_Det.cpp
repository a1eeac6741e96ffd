// The NF-e reader: items, their product groups and their taxes.
#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "fiscal/xml/LeituraNos.h"

namespace kv::fiscal {

using namespace leitura;

// Turns one det element into a new entry of NFe->Det and hands its parts to smaller readers:
// product, taxes, returned IPI, observations and the referenced document. Readers of optional
// groups take a node and the model object to fill, and return at once on an empty node, so an
// absent group leaves its fields as they were. Readers of repeated groups run once per element on
// a freshly added entry. The note's version and its entry/exit type must already be in NFe, since
// LerProd branches on the first and LerImposto on the second.
void TNFeXmlReader::LerDet(const No& det) {
  if (!det) return;
  // The empty test comes before New(), so a missing det adds no item. The entry exists before it
  // is numbered, so Count() already includes it: the first item gets 1, the third gets 3.
  TDetCollectionItem& d = NFe->Det.New();
  // Items are numbered by position; the nItem attribute of a foreign document is not trusted.
  d.Prod.nItem = NFe->Det.Count();
  d.infAdProd = Txt(det, "infAdProd");
  LerProd(Filho(det, "prod"), d.Prod);
  LerImposto(Filho(det, "imposto"), d.Imposto);
  // The returned percentage sits directly in impostoDevol, while the returned IPI value is one
  // level deeper, inside IPI. A group without IPI sets the percentage and leaves vIPIDevol
  // untouched.
  if (No dv = Filho(det, "impostoDevol")) {
    d.pDevol = Cur(dv, "pDevol");
    if (No ipi = Filho(dv, "IPI")) d.vIPIDevol = Cur(ipi, "vIPIDevol");
  }
  // The whole item is passed because both observations are members of the item itself, not of a
  // group object.
  LerObsItem(Filho(det, "obsItem"), d);
  d.vItem = Cur(det, "vItem");
  LerDFeReferenciado(Filho(det, "DFeReferenciado"), d.DFeReferenciado);
}

void TNFeXmlReader::LerDFeReferenciado(const No& r, TDFeReferenciado& ref) {
  if (!r) return;
  ref.chaveAcesso = Txt(r, "chaveAcesso");
  ref.nItem = Int(r, "nItem");
}

// Copies the plain fields first, then fills the repeated lists and the product-specific groups. A
// product without prod keeps all its fields as they were, except the number LerDet has already
// given it.
void TNFeXmlReader::LerProd(const No& g, TProd& p) {
  if (!g) return;
  // Taken from the note header already in the model, not from the product node, so the header must
  // be read before any item.
  const double versao = NFe->infNFe.Versao;
  p.cProd = Txt(g, "cProd");
  p.cEAN = Txt(g, "cEAN");
  p.cBarra = Txt(g, "cBarra");
  p.xProd = Txt(g, "xProd");
  p.NCM = Txt(g, "NCM");
  p.CEST = Txt(g, "CEST");
  // For a version below 4.0 these tags are skipped even if the document carries them: a 3.10 note
  // keeps whatever values the model had.
  if (versao >= 4.0) {
    p.indEscala = Conv(StrToindEscala, Txt(g, "indEscala"));
    p.CNPJFab = Txt(g, "CNPJFab");
    p.cBenef = Txt(g, "cBenef");
    // One entry per gCred; the conversion types are given explicitly, tcDe4 for the rate and tcDe2
    // for the value.
    for (const No& c : Todos(g, "gCred")) {
      auto& item = p.CredPresumido.New();
      item.cCredPresumido = ObterConteudo(FilhoNs(c, "cCredPresumido"), tcStr).AsString();
      item.pCredPresumido = ObterConteudo(FilhoNs(c, "pCredPresumido"), tcDe4).AsFloat();
      item.vCredPresumido = ObterConteudo(FilhoNs(c, "vCredPresumido"), tcDe2).AsFloat();
    }
  }
  // Outside the version test above, so it is read for any layout.
  p.tpCredPresIBSZFM = StrToTpCredPresIBSZFM(Txt(g, "tpCredPresIBSZFM"));
  p.EXTIPI = Txt(g, "EXTIPI");
  p.CFOP = Txt(g, "CFOP");
  p.uCom = Txt(g, "uCom");
  p.qCom = Cur(g, "qCom");
  // Unit prices go through Dec, while the amounts and quantities around them go through Cur. The
  // NF-e layout allows unit prices up to ten decimal places, so do not switch them to the amount
  // conversion without checking the precision.
  p.vUnCom = Dec(g, "vUnCom");
  p.vProd = Cur(g, "vProd");
  p.cEANTrib = Txt(g, "cEANTrib");
  p.cBarraTrib = Txt(g, "cBarraTrib");
  p.uTrib = Txt(g, "uTrib");
  p.qTrib = Cur(g, "qTrib");
  p.vUnTrib = Dec(g, "vUnTrib");
  p.vFrete = Cur(g, "vFrete");
  p.vSeg = Cur(g, "vSeg");
  p.vDesc = Cur(g, "vDesc");
  p.vOutro = Cur(g, "vOutro");
  // A missing or unknown indTot is "does not add to the total", the converter's first value.
  p.IndTot = Txt(g, "indTot") == "1" ? itSomaTotalNFe : itNaoSomaTotalNFe;
  p.xPed = Txt(g, "xPed");
  p.nItemPed = Txt(g, "nItemPed");
  p.nRECOPI = Txt(g, "nRECOPI");
  p.nFCI = Txt(g, "nFCI");
  p.indBemMovelUsado = Conv(StrToTIndicadorEx, Txt(g, "indBemMovelUsado"));
  // Each NVE element holds its code as its own text, so the node itself is converted instead of a
  // child of it.
  for (const No& n : Todos(g, "NVE")) p.NVE.New().NVE = ObterConteudo(n, tcStr).AsString();

  // This list and the ones below are emptied before being filled, so they mirror the document
  // instead of growing. The entry is created before its reader runs, so an element with no content
  // still yields an entry.
  p.DI.Clear();
  for (const No& di : Todos(g, "DI")) LerDI(di, p.DI.New());
  p.detExport.Clear();
  for (const No& de : Todos(g, "detExport")) LerDetExport(de, p.detExport.New());
  p.rastro.Clear();
  for (const No& r : Todos(g, "rastro")) LerRastro(r, p.rastro.New());
  LerVeicProd(Filho(g, "veicProd"), p.veicProd);
  p.med.Clear();
  for (const No& m : Todos(g, "med")) LerMed(m, p.med.New());
  p.arma.Clear();
  for (const No& a : Todos(g, "arma")) LerArma(a, p.arma.New());
  LerComb(Filho(g, "comb"), p.comb);
}

// The drawback number is at the top level; the three export registration fields are filled only
// when exportInd is present.
void TNFeXmlReader::LerDetExport(const No& de, TdetExportCollectionItem& x) {
  x.nDraw = Txt(de, "nDraw");
  if (No ei = Filho(de, "exportInd")) {
    x.nRE = Txt(ei, "nRE");
    x.chNFe = Txt(ei, "chNFe");
    x.qExport = Cur(ei, "qExport");
  }
}

// Batch number and aggregation code stay as text, while the two dates are converted with tcDat,
// the type used for date-only tags in these readers.
void TNFeXmlReader::LerRastro(const No& r, TRastroCollectionItem& x) {
  x.nLote = Txt(r, "nLote");
  x.qLote = Cur(r, "qLote");
  x.dFab = ObterConteudo(Filho(r, "dFab"), tcDat).AsDateTime();
  x.dVal = ObterConteudo(Filho(r, "dVal"), tcDat).AsDateTime();
  x.cAgreg = Txt(r, "cAgreg");
}

// The batch tags are spelled as in LerRastro but stored in the medicine entry. Neither reader
// fills the other's fields, so code that needs a batch must look where the document put it.
void TNFeXmlReader::LerMed(const No& m, TMedCollectionItem& x) {
  x.cProdANVISA = Txt(m, "cProdANVISA");
  x.xMotivoIsencao = Txt(m, "xMotivoIsencao");
  x.nLote = Txt(m, "nLote");
  x.qLote = Cur(m, "qLote");
  x.dFab = ObterConteudo(Filho(m, "dFab"), tcDat).AsDateTime();
  x.dVal = ObterConteudo(Filho(m, "dVal"), tcDat).AsDateTime();
  x.vPMC = Cur(m, "vPMC");
}

// Only the weapon type is turned into an enumeration; serial and barrel numbers remain text, with
// no conversion to a number.
void TNFeXmlReader::LerArma(const No& a, TArmaCollectionItem& x) {
  x.tpArma = Conv(StrTotpArma, Txt(a, "tpArma"));
  x.nSerie = Txt(a, "nSerie");
  x.nCano = Txt(a, "nCano");
  x.descr = Txt(a, "descr");
}

// Fills one import declaration, then its additions, which form a list nested inside the entry. The
// coded fields for transport and intermediation are normalised through an integer before
// conversion.
void TNFeXmlReader::LerDI(const No& g, TDICollectionItem& d) {
  d.nDi = Txt(g, "nDI");
  d.dDi = ObterConteudo(Filho(g, "dDI"), tcDat).AsDateTime();
  d.xLocDesemb = Txt(g, "xLocDesemb");
  d.UFDesemb = Txt(g, "UFDesemb");
  d.dDesemb = ObterConteudo(Filho(g, "dDesemb"), tcDat).AsDateTime();
  // "01" and "1" are the same way of transport.
  d.tpViaTransp = Conv(StrToTipoViaTransp, std::to_string(Int(g, "tpViaTransp")));
  d.vAFRMM = Cur(g, "vAFRMM");
  // Same round trip as the way of transport: "03" becomes 3 and reaches the converter as "3".
  d.tpIntermedio = Conv(StrToTipoIntermedio, std::to_string(Int(g, "tpIntermedio")));
  d.CNPJ = ObterCNPJCPF(g);
  d.UFTerceiro = Txt(g, "UFTerceiro");
  d.cExportador = Txt(g, "cExportador");
  d.adi.Clear();
  for (const No& a : Todos(g, "adi")) {
    auto& x = d.adi.New();
    x.nAdicao = Int(a, "nAdicao");
    // The XML tag ends in "c" and the model field does not; the string must keep the document's
    // spelling.
    x.nSeqAdi = Int(a, "nSeqAdic");
    x.cFabricante = Txt(a, "cFabricante");
    x.vDescDI = Cur(a, "vDescDI");
    x.nDraw = Txt(a, "nDraw");
  }
}

// A mix of text, integers and two enumerations. The strings follow the XML spelling, which differs
// from the field names in places, such as tpOp for tpOP and cilin for Cilin.
void TNFeXmlReader::LerVeicProd(const No& g, TveicProd& v) {
  if (!g) return;
  v.tpOP = Conv(StrTotpOP, Txt(g, "tpOp"));
  v.chassi = Txt(g, "chassi");
  v.cCor = Txt(g, "cCor");
  v.xCor = Txt(g, "xCor");
  v.pot = Txt(g, "pot");
  v.Cilin = Txt(g, "cilin");
  v.pesoL = Txt(g, "pesoL");
  v.pesoB = Txt(g, "pesoB");
  v.nSerie = Txt(g, "nSerie");
  v.tpComb = Txt(g, "tpComb");
  v.nMotor = Txt(g, "nMotor");
  v.CMT = Txt(g, "CMT");
  v.dist = Txt(g, "dist");
  v.anoMod = Int(g, "anoMod");
  v.anoFab = Int(g, "anoFab");
  v.tpPint = Txt(g, "tpPint");
  v.tpVeic = Int(g, "tpVeic");
  v.espVeic = Int(g, "espVeic");
  v.VIN = Txt(g, "VIN");
  v.condVeic = Conv(StrTocondVeic, Txt(g, "condVeic"));
  v.cMod = Txt(g, "cMod");
  v.cCorDENATRAN = Txt(g, "cCorDENATRAN");
  v.lota = Int(g, "lota");
  v.tpRest = Int(g, "tpRest");
}

// Reads the fuel group of a product: the plain fields, then the optional sub-groups, each tested
// on its own so that any combination can be present.
void TNFeXmlReader::LerComb(const No& g, TComb& c) {
  if (!g) return;
  c.cProdANP = Int(g, "cProdANP");
  // The gas-mix percentage is pMixGN in the layouts that carry it (before 4.00), as the writer
  // writes it: read from qMixGN alone, a stored note reloaded lost its value. qMixGN is accepted too.
  c.pMixGN = Filho(g, "pMixGN") ? Cur(g, "pMixGN") : Cur(g, "qMixGN");
  c.descANP = Txt(g, "descANP");
  c.pGLP = Cur(g, "pGLP");
  c.pGNn = Cur(g, "pGNn");
  c.pGNi = Cur(g, "pGNi");
  c.vPart = Cur(g, "vPart");
  c.CODIF = Txt(g, "CODIF");
  c.qTemp = Cur(g, "qTemp");
  c.UFcons = Txt(g, "UFCons");
  // A first value for the consumption state, from a tag directly under comb whose name differs
  // from the one above only in letter case. When the ICMSCons group is present, the read at the
  // end of this method replaces it.
  c.ICMSCons.UFcons = Txt(g, "UFcons");
  if (No x = Filho(g, "CIDE")) {
    c.CIDE.qBCProd = Cur(x, "qBCProd");
    c.CIDE.vAliqProd = Cur(x, "vAliqProd");
    c.CIDE.vCIDE = Cur(x, "vCIDE");
  }
  if (No x = Filho(g, "encerrante")) {
    c.encerrante.nBico = Int(x, "nBico");
    c.encerrante.nBomba = Int(x, "nBomba");
    c.encerrante.nTanque = Int(x, "nTanque");
    c.encerrante.vEncIni = Cur(x, "vEncIni");
    c.encerrante.vEncFin = Cur(x, "vEncFin");
  }
  c.pBio = Cur(g, "pBio");
  // Each origin of the fuel becomes its own entry, with import indicator, state code and share
  // percentage.
  for (const No& o : Todos(g, "origComb")) {
    auto& x = c.origComb.New();
    x.indImport = Conv(StrToindImport, Txt(o, "indImport"));
    x.cUFOrig = Int(o, "cUFOrig");
    x.pOrig = Cur(o, "pOrig");
  }
  // The group ICMSComb fills the member named ICMS; the sibling groups below use the same name for
  // tag and member.
  if (No x = Filho(g, "ICMSComb")) {
    c.ICMS.vBCICMS = Cur(x, "vBCICMS");
    c.ICMS.vICMS = Cur(x, "vICMS");
    c.ICMS.vBCICMSST = Cur(x, "vBCICMSST");
    c.ICMS.vICMSST = Cur(x, "vICMSST");
  }
  if (No x = Filho(g, "ICMSInter")) {
    c.ICMSInter.vBCICMSSTDest = Cur(x, "vBCICMSSTDest");
    c.ICMSInter.vICMSSTDest = Cur(x, "vICMSSTDest");
  }
  if (No x = Filho(g, "ICMSCons")) {
    c.ICMSCons.vBCICMSSTCons = Cur(x, "vBCICMSSTCons");
    c.ICMSCons.vICMSSTCons = Cur(x, "vICMSSTCons");
    c.ICMSCons.UFcons = Txt(x, "UFCons");
  }
}

// Each tax is tested and read independently, so an absent group leaves that tax alone. Order
// matters inside ICMS, where the code is adjusted after reading, and inside IPI, where a default
// is set before the sub-groups.
void TNFeXmlReader::LerImposto(const No& g, TImposto& im) {
  if (!g) return;
  im.vTotTrib = Cur(g, "vTotTrib");

  if (No icms = Filho(g, "ICMS")) {
    // Each variant found is read into the same im.ICMS, so if several were present the later one
    // in this list would prevail. A variant missing from the list is silently not read, so a new
    // layout group has to be added here.
    for (const char* tag : {"ICMS00", "ICMS02", "ICMS10", "ICMS15", "ICMS20", "ICMS30", "ICMS40", "ICMS51", "ICMS53",
                            "ICMS60", "ICMS61", "ICMS70", "ICMS90", "ICMSSN101", "ICMSSN102", "ICMSSN201",
                            "ICMSSN202", "ICMSSN500", "ICMSSN900", "ICMSPart", "ICMSST"})
      if (No sub = Filho(icms, tag)) LerICMS(sub, im.ICMS);
    // The partition and the repeated ST carry the plain two-digit CST.
    TCSTIcms& cst = im.ICMS.CST;
    // Runs after LerICMS because it refines the code just read. CST 10 inside ICMSPart becomes
    // cstPart10, and CST 60 inside ICMSST becomes cstRep60; without this step they could not be
    // told from the ordinary ICMS10 and ICMS60. Other codes stay as read.
    if (FilhoNs(icms, "ICMSPart")) {
      if (cst == cst10) cst = cstPart10;
      if (cst == cst90) cst = cstPart90;
    } else if (FilhoNs(icms, "ICMSST")) {
      if (cst == cst41) cst = cstRep41;
      if (cst == cst60) cst = cstRep60;
    }
  }

  if (No u = Filho(g, "ICMSUFDest")) {
    TICMSUFDest& d = im.ICMSUFDest;
    d.vBCUFDest = Cur(u, "vBCUFDest");
    d.vBCFCPUFDest = Cur(u, "vBCFCPUFDest");
    d.pFCPUFDest = Cur(u, "pFCPUFDest");
    d.pICMSUFDest = Cur(u, "pICMSUFDest");
    d.pICMSInter = Cur(u, "pICMSInter");
    d.pICMSInterPart = Cur(u, "pICMSInterPart");
    d.vFCPUFDest = Cur(u, "vFCPUFDest");
    d.vICMSUFDest = Cur(u, "vICMSUFDest");
    d.vICMSUFRemet = Cur(u, "vICMSUFRemet");
  }

  if (No ipi = Filho(g, "IPI")) {
    TIPI& i = im.IPI;
    i.clEnq = Txt(ipi, "clEnq");
    i.CNPJProd = Txt(ipi, "CNPJProd");
    i.cSelo = Txt(ipi, "cSelo");
    i.qSelo = Int(ipi, "qSelo");
    i.cEnq = Txt(ipi, "cEnq");
    // Default for an IPI group with neither sub-group: ipi53 on an entry note, ipi03 otherwise. It
    // must come first, since IPITrib and IPINT below overwrite it.
    i.CST = NFe->Ide.tpNF == tnEntrada ? ipi53 : ipi03;
    if (No t = Filho(ipi, "IPITrib")) {
      i.CST = Conv(StrToCSTIPI, Txt(t, "CST"));
      i.vBC = Cur(t, "vBC");
      i.qUnid = Cur(t, "qUnid");
      i.vUnid = Cur(t, "vUnid");
      i.pIPI = Cur(t, "pIPI");
      i.vIPI = Cur(t, "vIPI");
    }
    // Carries a code and no amounts. Being read last, its CST prevails if IPITrib is there too.
    if (No t = Filho(ipi, "IPINT")) i.CST = Conv(StrToCSTIPI, Txt(t, "CST"));
  }

  if (No ii = Filho(g, "II")) {
    im.II.vBc = Cur(ii, "vBC");
    im.II.vDespAdu = Cur(ii, "vDespAdu");
    im.II.vII = Cur(ii, "vII");
    im.II.vIOF = Cur(ii, "vIOF");
  }

  // PIS and COFINS, and their substitution groups, carry the same fields; only the rate and the
  // value bear the contribution's name.
  struct Campos {
    // References into the model, so writing through Campos changes the tax group directly. The
    // object is used only during the call that receives it, and the referenced group outlives that
    // call.
    Currency& vBC;
    Currency& aliquota;
    Currency& qBCProd;
    Currency& vAliqProd;
    Currency& valor;
    const char* tagAliquota;
    const char* tagValor;
  };
  // The two flags choose which basis is read. With (true, false), as for PISAliq, it reads vBC,
  // pPIS and vPIS and leaves qBCProd and vAliqProd untouched; with (false, true) it reads the
  // quantity pair instead.
  auto Valores = [&](const No& x, const Campos& c, bool porAliquota, bool porQuantidade) {
    if (porAliquota) {
      c.vBC = Cur(x, "vBC");
      c.aliquota = Cur(x, c.tagAliquota);
    }
    if (porQuantidade) {
      c.qBCProd = Cur(x, "qBCProd");
      c.vAliqProd = Cur(x, "vAliqProd");
    }
    // The tax value is read under either basis, so it depends on neither flag.
    c.valor = Cur(x, c.tagValor);
  };
  // Each sub-group present sets the situation code and the values it carries.
  auto Contribuicao = [&](const No& grupo, const std::string& nome, auto& cst, auto converter, const Campos& c) {
    // An absent contribution keeps its situation code as well as its values.
    if (!grupo) return;
    // The tag is built from the contribution's name: "PIS" + "Aliq" gives "PISAliq", "COFINS" +
    // "Aliq" gives "COFINSAliq". The temporary string lives until Filho returns, which is as long
    // as its c_str() is needed.
    if (No x = Filho(grupo, (nome + "Aliq").c_str())) {
      cst = Conv(converter, Txt(x, "CST"));
      Valores(x, c, true, false);
    }
    if (No x = Filho(grupo, (nome + "Qtde").c_str())) {
      cst = Conv(converter, Txt(x, "CST"));
      Valores(x, c, false, true);
    }
    // The non-taxed form has a situation code and no amounts, so Valores is not called.
    if (No x = Filho(grupo, (nome + "NT").c_str())) cst = Conv(converter, Txt(x, "CST"));
    // This form may be stated by percentage or by quantity, so both bases are read. As the last
    // one tested, it decides the code if several sub-groups are present.
    if (No x = Filho(grupo, (nome + "Outr").c_str())) {
      cst = Conv(converter, Txt(x, "CST"));
      Valores(x, c, true, true);
    }
  };

  // The braces that follow fill Campos by position: base, rate, quantity, rate per unit, value,
  // then the two tags. Five of them have the same type, so a swapped pair compiles and stores
  // amounts in the wrong fields.
  TPIS& pis = im.PIS;
  Contribuicao(Filho(g, "PIS"), "PIS", pis.CST, StrToCSTPIS,
               {pis.vBC, pis.pPIS, pis.qBCProd, pis.vAliqProd, pis.vPIS, "pPIS", "vPIS"});
  // The substitution group has no sub-groups and no situation code: its fields sit directly in
  // PISST, so Valores is called without Contribuicao. The tags remain pPIS and vPIS.
  if (No x = Filho(g, "PISST")) {
    TPISST& p = im.PISST;
    Valores(x, {p.vBc, p.pPis, p.qBCProd, p.vAliqProd, p.vPIS, "pPIS", "vPIS"}, true, true);
    p.indSomaPISST = Conv(StrToindSomaPISST, Txt(x, "indSomaPISST"));
  }

  TCOFINS& cof = im.COFINS;
  Contribuicao(Filho(g, "COFINS"), "COFINS", cof.CST, StrToCSTCOFINS,
               {cof.vBC, cof.pCOFINS, cof.qBCProd, cof.vAliqProd, cof.vCOFINS, "pCOFINS", "vCOFINS"});
  // Same handling as PISST, with the COFINS tags and its own indicator of whether the amount is
  // summed into the total.
  if (No x = Filho(g, "COFINSST")) {
    TCOFINSST& c = im.COFINSST;
    Valores(x, {c.vBC, c.pCOFINS, c.qBCProd, c.vAliqProd, c.vCOFINS, "pCOFINS", "vCOFINS"}, true, true);
    c.indSomaCOFINSST = Conv(StrToindSomaCOFINSST, Txt(x, "indSomaCOFINSST"));
  }

  // The service tax, read flat from one level; city, country and taxable-event codes are integers,
  // while the service codes and process number stay text.
  if (No x = Filho(g, "ISSQN")) {
    TISSQN& s = im.ISSQN;
    s.vBC = Cur(x, "vBC");
    s.vAliq = Cur(x, "vAliq");
    s.vISSQN = Cur(x, "vISSQN");
    s.cMunFG = Int(x, "cMunFG");
    s.cListServ = Txt(x, "cListServ");
    s.vDeducao = Cur(x, "vDeducao");
    s.vOutro = Cur(x, "vOutro");
    s.vDescIncond = Cur(x, "vDescIncond");
    s.vDescCond = Cur(x, "vDescCond");
    s.vISSRet = Cur(x, "vISSRet");
    s.cSitTrib = Conv(StrToISSQNcSitTrib, Txt(x, "cSitTrib"));
    s.indISS = Conv(StrToindISS, Txt(x, "indISS"));
    s.cServico = Txt(x, "cServico");
    s.cMun = Int(x, "cMun");
    s.cPais = Int(x, "cPais");
    s.nProcesso = Txt(x, "nProcesso");
    s.indIncentivo = Conv(StrToindIncentivo, Txt(x, "indIncentivo"));
  }

  // No presence test is needed at the call: both readers return on an empty node.
  LerIS(Filho(g, "IS"), im.ISel);
  LerIBSCBS(Filho(g, "IBSCBS"), im.IBSCBS);
}

// One reader serves all the ICMS variants: it asks for every field any of them may have, instead
// of branching by variant. A normal-regime variant carries CST and a Simples Nacional one CSOSN,
// so for a given group one of the two conversions works on an absent tag.
void TNFeXmlReader::LerICMS(const No& g, TICMS& c) {
  c.orig = Conv(StrToOrig, Txt(g, "orig"));
  c.CST = Conv(StrToCSTICMS, Txt(g, "CST"));
  c.CSOSN = Conv(StrToCSOSNIcms, Txt(g, "CSOSN"));
  c.modBC = Conv(StrTomodBC, Txt(g, "modBC"));
  c.modBCST = Conv(StrTomodBCST, Txt(g, "modBCST"));
  c.motDesICMS = Conv(StrTomotDesICMS, Txt(g, "motDesICMS"));
  // The ST reason uses the same code list as the plain one above, hence the same converter.
  c.motDesICMSST = Conv(StrTomotDesICMS, Txt(g, "motDesICMSST"));
  c.UFST = Txt(g, "UFST");
  c.cBenefRBC = Txt(g, "cBenefRBC");
  struct Campo {
    const char* tag;
    Currency TICMS::*campo;
  };
  // Pairs each tag with the member that receives it. A new decimal field needs one row here, and
  // the compiler cannot check that the string and the member belong together.
  static constexpr Campo kDecimais[] = {
      {"pRedBC", &TICMS::pRedBC}, {"vBC", &TICMS::vBC}, {"pICMS", &TICMS::pICMS}, {"vICMSOp", &TICMS::vICMSOp},
      {"pDif", &TICMS::pDif}, {"vICMSDif", &TICMS::vICMSDif}, {"vICMS", &TICMS::vICMS}, {"vBCFCP", &TICMS::vBCFCP},
      {"pFCP", &TICMS::pFCP}, {"vFCP", &TICMS::vFCP}, {"pMVAST", &TICMS::pMVAST}, {"pRedBCST", &TICMS::pRedBCST},
      {"vBCST", &TICMS::vBCST}, {"pICMSST", &TICMS::pICMSST}, {"vICMSST", &TICMS::vICMSST},
      {"vBCFCPST", &TICMS::vBCFCPST}, {"pFCPST", &TICMS::pFCPST}, {"vFCPST", &TICMS::vFCPST},
      {"pBCOp", &TICMS::pBCOp}, {"vBCSTRet", &TICMS::vBCSTRet}, {"vICMSSTRet", &TICMS::vICMSSTRet},
      {"vICMSDeson", &TICMS::vICMSDeson}, {"vBCFCPSTRet", &TICMS::vBCFCPSTRet}, {"pFCPSTRet", &TICMS::pFCPSTRet},
      {"vFCPSTRet", &TICMS::vFCPSTRet}, {"pST", &TICMS::pST}, {"pCredSN", &TICMS::pCredSN},
      {"vCredICMSSN", &TICMS::vCredICMSSN}, {"vBCSTDest", &TICMS::vBCSTDest}, {"vICMSSTDest", &TICMS::vICMSSTDest},
      {"pRedBCEfet", &TICMS::pRedBCEfet}, {"vBCEfet", &TICMS::vBCEfet}, {"pICMSEfet", &TICMS::pICMSEfet},
      {"vICMSEfet", &TICMS::vICMSEfet}, {"vICMSSubstituto", &TICMS::vICMSSubstituto},
      {"vICMSSTDeson", &TICMS::vICMSSTDeson}, {"pFCPDif", &TICMS::pFCPDif}, {"vFCPDif", &TICMS::vFCPDif},
      {"vFCPEfet", &TICMS::vFCPEfet}, {"adRemICMS", &TICMS::adRemICMS}, {"vICMSMono", &TICMS::vICMSMono},
      {"adRemICMSReten", &TICMS::adRemICMSReten}, {"vICMSMonoReten", &TICMS::vICMSMonoReten},
      {"vICMSMonoDif", &TICMS::vICMSMonoDif}, {"adRemICMSRet", &TICMS::adRemICMSRet},
      {"vICMSMonoRet", &TICMS::vICMSMonoRet}, {"qBCMono", &TICMS::qBCMono}, {"qBCMonoReten", &TICMS::qBCMonoReten},
      {"pRedAdRem", &TICMS::pRedAdRem}, {"qBCMonoRet", &TICMS::qBCMonoRet}, {"vICMSMonoOp", &TICMS::vICMSMonoOp},
  };
  // The member pointer is applied to this c: the row for "vBC" amounts to c.vBC = Cur(g, "vBC").
  for (const Campo& k : kDecimais) c.*k.campo = Cur(g, k.tag);
  // These flags record that a tag was present, which the amount cannot show: a vBCSTRet written as
  // 0.00 gives a zero value and a true flag. For the FCP group, any one of its three tags is
  // enough.
  c.STRetInformado = static_cast<bool>(Filho(g, "vBCSTRet"));
  c.vICMSSubstitutoInformado = static_cast<bool>(Filho(g, "vICMSSubstituto"));
  c.FCPSTRetInformado = Filho(g, "vBCFCPSTRet") || Filho(g, "pFCPSTRet") || Filho(g, "vFCPSTRet");
  // Depends on pRedAdRem, so it must follow the loop. With no reduction the reason is not read and
  // keeps its previous value.
  if (static_cast<double>(c.pRedAdRem) != 0) c.motRedAdRem = Conv(StrTomotRedAdRem, Txt(g, "motRedAdRem"));
  const std::string deduz = Txt(g, "indDeduzDeson");
  // Three outcomes: "1" is yes, "0" is no, and anything else, including an absent tag, is
  // tieNenhum, so "not stated" stays distinct from "no".
  c.indDeduzDeson = deduz == "1" ? tieSim : deduz == "0" ? tieNao : tieNenhum;
}

// An item has a single observation of each kind, where the note's additional information has
// lists; here the text goes into two fixed members.
void TNFeXmlReader::LerObsItem(const No& g, TDetCollectionItem& det) {
  if (!g) return;
  // The same steps run for both tags, each paired with its target. The first pair spells out its
  // type so that the second can be written in plain braces.
  for (auto [tag, obs] : {std::pair<const char*, TobsItem*>{"obsCont", &det.obsCont}, {"obsFisco", &det.obsFisco}}) {
    No o = Filho(g, tag);
    if (!o) continue;
    // xCampo is an attribute of the element and xTexto a child. Without the attribute, xCampo is
    // left alone and the text is still read.
    if (TKrvXmlAttribute a = o.Attributes().GetItem("xCampo")) obs->xCampo = LerConteudoAtributo(a);
    obs->xTexto = Txt(o, "xTexto");
  }
}

}  // namespace kv::fiscal
