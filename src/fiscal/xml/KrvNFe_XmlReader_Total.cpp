// The NF-e reader: totals, transport, billing, payment, additional information, intermediary,
// export, purchase and sugar-cane groups.
#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "fiscal/xml/LeituraNos.h"

namespace kv::fiscal {

using namespace leitura;

// Reads the note-level groups straight into NFe, unlike the item readers, which are handed their
// target. The methods do not call for a fixed order among themselves, but the layout version must
// already be in NFe->infNFe, since service totals and payments depend on it. An absent group is
// left as it was; a list in a group that is present is emptied and refilled. LerTotal copies the
// declared totals without summing the items, and passes the tax-reform totals on to LerISTot and
// LerIBSCBSTot.
void TNFeXmlReader::LerTotal(const No& g) {
  if (!g) return;
  TTotal& t = NFe->Total;
  if (No x = Filho(g, "ICMSTot")) {
    struct Campo {
      const char* tag;
      Currency TICMSTot::*campo;
    };
    // One row per amount, tag and destination. Adding a total means adding a row; a string paired
    // with the wrong member would still compile, as all members have the same type.
    static constexpr Campo kCampos[] = {
        {"vBC", &TICMSTot::vBC}, {"vICMS", &TICMSTot::vICMS}, {"vICMSDeson", &TICMSTot::vICMSDeson},
        {"vFCPUFDest", &TICMSTot::vFCPUFDest}, {"vICMSUFDest", &TICMSTot::vICMSUFDest},
        {"vICMSUFRemet", &TICMSTot::vICMSUFRemet}, {"vFCP", &TICMSTot::vFCP}, {"vBCST", &TICMSTot::vBCST},
        {"vST", &TICMSTot::vST}, {"vFCPST", &TICMSTot::vFCPST}, {"vFCPSTRet", &TICMSTot::vFCPSTRet},
        {"qBCMono", &TICMSTot::qBCMono}, {"vICMSMono", &TICMSTot::vICMSMono},
        {"qBCMonoReten", &TICMSTot::qBCMonoReten}, {"vICMSMonoReten", &TICMSTot::vICMSMonoReten},
        {"qBCMonoRet", &TICMSTot::qBCMonoRet}, {"vICMSMonoRet", &TICMSTot::vICMSMonoRet},
        {"vProd", &TICMSTot::vProd}, {"vFrete", &TICMSTot::vFrete}, {"vSeg", &TICMSTot::vSeg},
        {"vDesc", &TICMSTot::vDesc}, {"vII", &TICMSTot::vII}, {"vIPI", &TICMSTot::vIPI},
        {"vIPIDevol", &TICMSTot::vIPIDevol}, {"vPIS", &TICMSTot::vPIS}, {"vCOFINS", &TICMSTot::vCOFINS},
        {"vOutro", &TICMSTot::vOutro}, {"vNF", &TICMSTot::vNF}, {"vTotTrib", &TICMSTot::vTotTrib},
    };
    // For the row "vST" this amounts to t.ICMSTot.vST = Cur(x, "vST").
    for (const Campo& k : kCampos) t.ICMSTot.*k.campo = Cur(x, k.tag);
  }
  if (No x = Filho(g, "ISSQNtot")) {
    TISSQNtot& s = t.ISSQNtot;
    s.vServ = Cur(x, "vServ");
    s.vBC = Cur(x, "vBC");
    s.vISS = Cur(x, "vISS");
    s.vPIS = Cur(x, "vPIS");
    s.vCOFINS = Cur(x, "vCOFINS");
    // Below layout 3.0 only the five amounts above are read; the date, deductions, discounts,
    // withholding and regime keep their previous values.
    if (NFe->infNFe.Versao >= 3.0) {
      s.dCompet = ObterConteudo(Filho(x, "dCompet"), tcDat).AsDateTime();
      s.vDeducao = Cur(x, "vDeducao");
      s.vOutro = Cur(x, "vOutro");
      s.vDescIncond = Cur(x, "vDescIncond");
      s.vDescCond = Cur(x, "vDescCond");
      s.vISSRet = Cur(x, "vISSRet");
      // An empty regime code is taken as 0, "no special regime".
      const std::string reg = Txt(x, "cRegTrib");
      s.cRegTrib = Conv(StrToRegTribISSQN, reg.empty() ? std::string("0") : reg);
    }
  }
  if (No x = Filho(g, "retTrib")) {
    TretTrib& r = t.retTrib;
    r.vRetPIS = Cur(x, "vRetPIS");
    r.vRetCOFINS = Cur(x, "vRetCOFINS");
    r.vRetCSLL = Cur(x, "vRetCSLL");
    r.vBCIRRF = Cur(x, "vBCIRRF");
    r.vIRRF = Cur(x, "vIRRF");
    r.vBCRetPrev = Cur(x, "vBCRetPrev");
    r.vRetPrev = Cur(x, "vRetPrev");
  }
  LerISTot(Filho(g, "ISTot"), t.ISTot);
  LerIBSCBSTot(Filho(g, "IBSCBSTot"), t.IBSCBSTot);
  // Sits directly under the total group, outside ICMSTot, and is read with Dec like the reform
  // amounts.
  t.vNFTot = Dec(g, "vNFTot");
}

// Freight mode and the wagon and ferry names are at the top level; carrier, withheld tax and
// vehicle are optional groups, while trailers and volumes are lists.
void TNFeXmlReader::LerTransp(const No& g) {
  if (!g) return;
  TTransp& t = NFe->Transp;
  t.modFrete = Conv(StrTomodFrete, Txt(g, "modFrete"));
  t.vagao = Txt(g, "vagao");
  t.balsa = Txt(g, "balsa");
  if (No x = Filho(g, "transporta")) {
    TTransporta& tr = t.Transporta;
    tr.CNPJCPF = ObterCNPJCPF(x);
    // Only the carrier's name gets this extra decoding; its address and city are stored as Txt
    // returns them.
    tr.xNome = DecodificarReferencias(Txt(x, "xNome"));
    tr.IE = Txt(x, "IE");
    tr.xEnder = Txt(x, "xEnder");
    tr.xMun = Txt(x, "xMun");
    tr.UF = Txt(x, "UF");
  }
  if (No x = Filho(g, "retTransp")) {
    TretTransp& r = t.retTransp;
    r.vServ = Cur(x, "vServ");
    r.vBCRet = Cur(x, "vBCRet");
    r.pICMSRet = Cur(x, "pICMSRet");
    r.vICMSRet = Cur(x, "vICMSRet");
    r.CFOP = Txt(x, "CFOP");
    r.cMunFG = Int(x, "cMunFG");
  }
  if (No x = Filho(g, "veicTransp")) {
    t.veicTransp.placa = Txt(x, "placa");
    t.veicTransp.UF = Txt(x, "UF");
    t.veicTransp.RNTC = Txt(x, "RNTC");
  }
  // Emptied even when the group has no trailers, so trailers from an earlier read do not linger.
  t.Reboque.Clear();
  for (const No& x : Todos(g, "reboque")) {
    auto& r = t.Reboque.New();
    r.placa = Txt(x, "placa");
    r.UF = Txt(x, "UF");
    r.RNTC = Txt(x, "RNTC");
  }
  t.Vol.Clear();
  for (const No& x : Todos(g, "vol")) LerVol(x, t.Vol.New());
}

// Called once per vol on a new entry. Each volume owns its list of seals, so the seals are read
// from the volume's node and not from the transport group.
void TNFeXmlReader::LerVol(const No& x, TVolCollectionItem& v) {
  v.qVol = Int(x, "qVol");
  v.esp = Txt(x, "esp");
  v.marca = Txt(x, "marca");
  v.nVol = Txt(x, "nVol");
  v.pesoL = Cur(x, "pesoL");
  v.pesoB = Cur(x, "pesoB");
  v.Lacres.Clear();
  for (const No& l : Todos(x, "lacres")) v.Lacres.New().nLacre = Txt(l, "nLacre");
}

// Takes the infNFe node itself instead of a group, because payments hang at different depths by
// version. Billing and payment are separate parts: a note without cobr still gets its payments
// read.
void TNFeXmlReader::LerCobrPag(const No& inf) {
  if (No cobr = FilhoNs(inf, "cobr")) {
    TCobr& c = NFe->Cobr;
    if (No fat = FilhoNs(cobr, "fat")) {
      c.Fat.nFat = Txt(fat, "nFat");
      c.Fat.vOrig = Cur(fat, "vOrig");
      c.Fat.vDesc = Cur(fat, "vDesc");
      c.Fat.vLiq = Cur(fat, "vLiq");
    }
    // Done only when cobr is present; without it the earlier installments stay.
    c.Dup.Clear();
    for (const No& d : Todos(cobr, "dup")) {
      auto& x = c.Dup.New();
      x.nDup = Txt(d, "nDup");
      x.dVenc = ObterConteudo(Filho(d, "dVenc"), tcDat).AsDateTime();
      x.vDup = Cur(d, "vDup");
    }
  }

  const double versao = NFe->infNFe.Versao;
  // Before layout 3.0 payments are not read, and returning here leaves the existing list
  // untouched.
  if (versao < 3.0) return;
  TpagCollection& pag = NFe->pag;
  // Emptied before the group is looked up, so a 4.00 note without pag ends with no payment
  // entries.
  pag.Clear();
  TKrvXmlNodeArray pagamentos;
  // From 4.00 on, a single pag holds the change given and one detPag per payment. Both branches
  // end in the same array, so one loop serves the two layouts.
  if (versao >= 4.0) {
    No g = FilhoNs(inf, "pag");
    if (!g) return;
    pag.vTroco = Cur(g, "vTroco");
    pagamentos = TodosNs(g, "detPag");
  } else {
    // Layout 3.10 repeats pag directly under infNFe, one element per payment.
    pagamentos = TodosNs(inf, "pag");
  }
  // A 4.00 note with one pag and two detPag gives two entries; so does a 3.10 note with two pag
  // elements.
  for (const No& d : pagamentos) {
    TpagCollectionItem& p = pag.New();
    p.indPag = StrToIndicadorPagamento(Txt(d, "indPag"));
    p.tPag = Conv(StrToFormaPagamento, Txt(d, "tPag"));
    p.xPag = Txt(d, "xPag");
    p.vPag = Cur(d, "vPag");
    p.dPag = ObterConteudo(Filho(d, "dPag"), tcDat).AsDateTime();
    p.CNPJPag = Txt(d, "CNPJPag");
    p.UFPag = Txt(d, "UFPag");
    // Filled only for payments with a card group. CNPJ here is the one inside card, distinct from
    // CNPJPag and CNPJReceb.
    if (No card = Filho(d, "card")) {
      p.tpIntegra = Conv(StrTotpIntegra, Txt(card, "tpIntegra"));
      p.CNPJ = Txt(card, "CNPJ");
      p.tBand = Conv(StrToBandeiraCartao, Txt(card, "tBand"));
      p.cAut = Txt(card, "cAut");
      p.CNPJReceb = Txt(card, "CNPJReceb");
      p.idTermPag = Txt(card, "idTermPag");
    }
  }
}

// Two free texts and three lists. The fiscal and taxpayer observations have the same form but go
// to separate lists.
void TNFeXmlReader::LerInfAdic(const No& g) {
  if (!g) return;
  TInfAdic& a = NFe->InfAdic;
  a.infAdFisco = Txt(g, "infAdFisco");
  a.infCpl = Txt(g, "infCpl");
  a.obsCont.Clear();
  for (const No& o : Todos(g, "obsCont")) {
    auto& x = a.obsCont.New();
    // The field name is an attribute; if it is missing the entry is kept, with its text and xCampo
    // unset by this reader.
    if (TKrvXmlAttribute at = o.Attributes().GetItem("xCampo")) x.xCampo = LerConteudoAtributo(at);
    x.xTexto = Txt(o, "xTexto");
  }
  a.obsFisco.Clear();
  for (const No& o : Todos(g, "obsFisco")) {
    auto& x = a.obsFisco.New();
    if (TKrvXmlAttribute at = o.Attributes().GetItem("xCampo")) x.xCampo = LerConteudoAtributo(at);
    x.xTexto = Txt(o, "xTexto");
  }
  a.procRef.Clear();
  for (const No& o : Todos(g, "procRef")) {
    auto& x = a.procRef.New();
    x.nProc = Txt(o, "nProc");
    x.indProc = Conv(StrToindProc, Txt(o, "indProc"));
    x.tpAto = Conv(StrTotpAto, Txt(o, "tpAto"));
  }
}

void TNFeXmlReader::LerInfIntermed(const No& g) {
  if (!g) return;
  NFe->infIntermed.CNPJ = Txt(g, "CNPJ");
  NFe->infIntermed.idCadIntTran = Txt(g, "idCadIntTran");
}

// The strings use the document's capitals, as in UFEmbarq for the field UFembarq.
void TNFeXmlReader::LerExporta(const No& g) {
  if (!g) return;
  TExporta& e = NFe->exporta;
  e.UFembarq = Txt(g, "UFEmbarq");
  e.xLocEmbarq = Txt(g, "xLocEmbarq");
  e.UFSaidaPais = Txt(g, "UFSaidaPais");
  e.xLocExporta = Txt(g, "xLocExporta");
  e.xLocDespacho = Txt(g, "xLocDespacho");
}

void TNFeXmlReader::LerCompra(const No& g) {
  if (!g) return;
  NFe->compra.xNEmp = Txt(g, "xNEmp");
  NFe->compra.xPed = Txt(g, "xPed");
  NFe->compra.xCont = Txt(g, "xCont");
}

// Quantities are read with Dec and money with Cur. Daily supplies and deductions are lists,
// emptied first; the totals are taken as written and not checked against them.
void TNFeXmlReader::LerCana(const No& g) {
  if (!g) return;
  Tcana& c = NFe->cana;
  c.safra = Txt(g, "safra");
  c.ref = Txt(g, "ref");
  c.qTotMes = Dec(g, "qTotMes");
  c.qTotAnt = Dec(g, "qTotAnt");
  c.qTotGer = Dec(g, "qTotGer");
  c.vFor = Cur(g, "vFor");
  c.vTotDed = Cur(g, "vTotDed");
  c.vLiqFor = Cur(g, "vLiqFor");
  c.fordia.Clear();
  for (const No& f : Todos(g, "forDia")) {
    auto& x = c.fordia.New();
    // The day is an attribute of forDia, not a child element, so it goes through the attribute
    // reader and an integer conversion, while the quantity is read as an ordinary child.
    x.dia = StrToIntStrict(LerConteudoAtributo(f.Attributes().GetItem("dia")));
    x.qtde = Cur(f, "qtde");
  }
  c.deduc.Clear();
  for (const No& d : Todos(g, "deduc")) {
    auto& x = c.deduc.New();
    x.xDed = Txt(d, "xDed");
    x.vDed = Cur(d, "vDed");
  }
}

}  // namespace kv::fiscal
