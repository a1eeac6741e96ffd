// The NF-e reader: the consumption-tax reform groups of an item (IS, IBSCBS) and of the totals
// (ISTot, IBSCBSTot). Every amount, rate and quantity here is a plain double of the model.
#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "fiscal/xml/LeituraNos.h"

namespace kv::fiscal {

using namespace leitura;

namespace {

// A competence month written YYYY-MM: the first day of that month.
TDateTime Competencia(const std::string& anoMes) { return StringToDateTime(anoMes + "-01", "YYYY/MM/DD"); }

}  // namespace

void TNFeXmlReader::LerIS(const No& g, TgIS& is) {
  if (!g) return;
  is.CSTIS = Txt(g, "CSTIS");
  is.cClassTribIS = Txt(g, "cClassTribIS");
  is.vBCIS = Dec(g, "vBCIS");
  is.pIS = Dec(g, "pIS");
  // The layout names the specific rate pISEspec, which is what the writer writes: read from
  // adRemIS alone, a stored note reloaded lost its rate.
  is.adRemIS = Filho(g, "pISEspec") ? Dec(g, "pISEspec") : Dec(g, "adRemIS");
  is.uTrib = Txt(g, "uTrib");
  is.qTrib = Dec(g, "qTrib");
  is.vIS = Dec(g, "vIS");
}

void TNFeXmlReader::LerIBSCBS(const No& g, TIBSCBS& t) {
  if (!g) return;
  t.CST = StrToCSTIBSCBS(Txt(g, "CST"));
  t.cClassTrib = Txt(g, "cClassTrib");
  t.indDoacao = Conv(StrToTIndicadorEx, Txt(g, "indDoacao"));
  LerGIBSCBS(Filho(g, "gIBSCBS"), t.gIBSCBS);
  LerGIBSCBSMono(Filho(g, "gIBSCBSMono"), t.gIBSCBSMono);
  if (No x = Filho(g, "gTransfCred")) {
    t.gTransfCred.vIBS = Dec(x, "vIBS");
    t.gTransfCred.vCBS = Dec(x, "vCBS");
  }
  if (No x = Filho(g, "gAjusteCompet")) {
    t.gAjusteCompet.competApur = Competencia(Txt(x, "competApur"));
    t.gAjusteCompet.vIBS = Dec(x, "vIBS");
    t.gAjusteCompet.vCBS = Dec(x, "vCBS");
  }
  if (No x = Filho(g, "gEstornoCred")) {
    t.gEstornoCred.vIBSEstCred = Dec(x, "vIBSEstCred");
    t.gEstornoCred.vCBSEstCred = Dec(x, "vCBSEstCred");
  }
  LerGCredPresOper(Filho(g, "gCredPresOper"), t.gCredPresOper);
  if (No x = Filho(g, "gCredPresIBSZFM")) {
    t.gCredPresIBSZFM.competApur = Competencia(Txt(x, "competApur"));
    t.gCredPresIBSZFM.tpCredPresIBSZFM = StrToTpCredPresIBSZFM(Txt(x, "tpCredPresIBSZFM"));
    t.gCredPresIBSZFM.vCredPresIBSZFM = Dec(x, "vCredPresIBSZFM");
  }
}

void TNFeXmlReader::LerGIBSCBS(const No& g, TgIBSCBS& t) {
  if (!g) return;
  // gIBSUF, gIBSMun and gCBS share one shape: rate, deferral, refund, reduction, value.
  auto Aliquota = [&](const No& x, const char* tp, const char* tv, double& p, TgDif& dif, TgDevTrib& dev, TgRed& red,
                      double& v) {
    p = Dec(x, tp);
    if (No d = Filho(x, "gDif")) {
      dif.Informado = true;
      dif.pDif = Dec(d, "pDif");
      dif.vDif = Dec(d, "vDif");
    }
    if (No d = Filho(x, "gDevTrib")) {
      dev.Informado = true;
      dev.pDevTrib = Dec(d, "pDevTrib");
      dev.vDevTrib = Dec(d, "vDevTrib");
    }
    if (No d = Filho(x, "gRed")) {
      red.pRedAliq = Dec(d, "pRedAliq");
      red.pAliqEfet = Dec(d, "pAliqEfet");
    }
    v = Dec(x, tv);
  };
  t.vBC = Dec(g, "vBC");
  if (No x = Filho(g, "gIBSUF"))
    Aliquota(x, "pIBSUF", "vIBSUF", t.gIBSUF.pIBSUF, t.gIBSUF.gDif, t.gIBSUF.gDevTrib, t.gIBSUF.gRed, t.gIBSUF.vIBSUF);
  if (No x = Filho(g, "gIBSMun"))
    Aliquota(x, "pIBSMun", "vIBSMun", t.gIBSMun.pIBSMun, t.gIBSMun.gDif, t.gIBSMun.gDevTrib, t.gIBSMun.gRed,
             t.gIBSMun.vIBSMun);
  t.vIBS = Dec(g, "vIBS");
  if (No x = Filho(g, "gCBS")) {
    Aliquota(x, "pCBS", "vCBS", t.gCBS.pCBS, t.gCBS.gDif, t.gCBS.gDevTrib, t.gCBS.gRed, t.gCBS.vCBS);
    if (No z = Filho(x, "gALCZFMCBS")) {
      TgALCZFMCBS& a = t.gCBS.gALCZFMCBS;
      a.Informado = true;
      a.tpALCZFMCBS = StrTotpALCZFMCBS(Txt(z, "tpALCZFMCBS"));
      a.nProcSuframa = Txt(z, "nProcSuframa");
      a.pAliqEfetRegCBS = Dec(z, "pAliqEfetRegCBS");
      a.vTribRegCBS = Dec(z, "vTribRegCBS");
    }
  }
  if (No x = Filho(g, "gTribRegular")) {
    TgTribRegular& r = t.gTribRegular;
    r.CSTReg = StrToCSTIBSCBS(Txt(x, "CSTReg"));
    r.cClassTribReg = Txt(x, "cClassTribReg");
    r.pAliqEfetRegIBSUF = Dec(x, "pAliqEfetRegIBSUF");
    r.vTribRegIBSUF = Dec(x, "vTribRegIBSUF");
    r.pAliqEfetRegIBSMun = Dec(x, "pAliqEfetRegIBSMun");
    r.vTribRegIBSMun = Dec(x, "vTribRegIBSMun");
    r.pAliqEfetRegCBS = Dec(x, "pAliqEfetRegCBS");
    r.vTribRegCBS = Dec(x, "vTribRegCBS");
  }
  if (No x = Filho(g, "gTribCompraGov")) {
    TgTribCompraGov& c = t.gTribCompraGov;
    c.pAliqIBSUF = Dec(x, "pAliqIBSUF");
    c.vTribIBSUF = Dec(x, "vTribIBSUF");
    c.pAliqIBSMun = Dec(x, "pAliqIBSMun");
    c.vTribIBSMun = Dec(x, "vTribIBSMun");
    c.pAliqCBS = Dec(x, "pAliqCBS");
    c.vTribCBS = Dec(x, "vTribCBS");
  }
}

void TNFeXmlReader::LerGIBSCBSMono(const No& g, TgIBSCBSMono& m) {
  if (!g) return;
  if (No x = Filho(g, "gMonoPadrao")) {
    m.gMonoPadrao.Informado = true;
    m.gMonoPadrao.qBCMono = Dec(x, "qBCMono");
    m.gMonoPadrao.adRemIBS = Dec(x, "adRemIBS");
    m.gMonoPadrao.adRemCBS = Dec(x, "adRemCBS");
    m.gMonoPadrao.vIBSMono = Dec(x, "vIBSMono");
    m.gMonoPadrao.vCBSMono = Dec(x, "vCBSMono");
  }
  if (No x = Filho(g, "gMonoReten")) {
    m.gMonoReten.Informado = true;
    m.gMonoReten.qBCMonoReten = Dec(x, "qBCMonoReten");
    m.gMonoReten.adRemIBSReten = Dec(x, "adRemIBSReten");
    m.gMonoReten.vIBSMonoReten = Dec(x, "vIBSMonoReten");
    m.gMonoReten.adRemCBSReten = Dec(x, "adRemCBSReten");
    m.gMonoReten.vCBSMonoReten = Dec(x, "vCBSMonoReten");
  }
  if (No x = Filho(g, "gMonoRet")) {
    m.gMonoRet.Informado = true;
    m.gMonoRet.qBCMonoRet = Dec(x, "qBCMonoRet");
    m.gMonoRet.adRemIBSRet = Dec(x, "adRemIBSRet");
    m.gMonoRet.vIBSMonoRet = Dec(x, "vIBSMonoRet");
    m.gMonoRet.adRemCBSRet = Dec(x, "adRemCBSRet");
    m.gMonoRet.vCBSMonoRet = Dec(x, "vCBSMonoRet");
  }
  if (No x = Filho(g, "gMonoDif")) {
    m.gMonoDif.Informado = true;
    m.gMonoDif.pDifIBS = Dec(x, "pDifIBS");
    m.gMonoDif.vIBSMonoDif = Dec(x, "vIBSMonoDif");
    m.gMonoDif.pDifCBS = Dec(x, "pDifCBS");
    m.gMonoDif.vCBSMonoDif = Dec(x, "vCBSMonoDif");
  }
  m.vTotIBSMonoItem = Dec(g, "vTotIBSMonoItem");
  m.vTotCBSMonoItem = Dec(g, "vTotCBSMonoItem");
}

void TNFeXmlReader::LerGCredPresOper(const No& g, TgCredPresOper& c) {
  if (!g) return;
  c.vBCCredPres = Dec(g, "vBCCredPres");
  c.cCredPres = StrTocCredPres(Txt(g, "cCredPres"));
  for (auto [tag, grp] : {std::pair<const char*, TgIBSCBSCredPres*>{"gIBSCredPres", &c.gIBSCredPres},
                          {"gCBSCredPres", &c.gCBSCredPres}}) {
    No x = Filho(g, tag);
    if (!x) continue;
    grp->pCredPres = Dec(x, "pCredPres");
    grp->vCredPres = Dec(x, "vCredPres");
    grp->vCredPresCondSus = Dec(x, "vCredPresCondSus");
  }
}

void TNFeXmlReader::LerISTot(const No& g, TISTot& t) {
  if (!g) return;
  t.vIS = Dec(g, "vIS");
}

void TNFeXmlReader::LerIBSCBSTot(const No& g, TIBSCBSTot& t) {
  if (!g) return;
  t.vBCIBSCBS = Dec(g, "vBCIBSCBS");
  if (No x = Filho(g, "gIBS")) {
    if (No y = Filho(x, "gIBSUF")) {
      t.gIBS.gIBSUFTot.vDif = Dec(y, "vDif");
      t.gIBS.gIBSUFTot.vDevTrib = Dec(y, "vDevTrib");
      t.gIBS.gIBSUFTot.vIBSUF = Dec(y, "vIBSUF");
    }
    if (No y = Filho(x, "gIBSMun")) {
      t.gIBS.gIBSMunTot.vDif = Dec(y, "vDif");
      t.gIBS.gIBSMunTot.vDevTrib = Dec(y, "vDevTrib");
      t.gIBS.gIBSMunTot.vIBSMun = Dec(y, "vIBSMun");
    }
    t.gIBS.vIBS = Dec(x, "vIBS");
    t.gIBS.vCredPres = Dec(x, "vCredPres");
    t.gIBS.vCredPresCondSus = Dec(x, "vCredPresCondSus");
  }
  if (No x = Filho(g, "gCBS")) {
    t.gCBS.vDif = Dec(x, "vDif");
    t.gCBS.vDevTrib = Dec(x, "vDevTrib");
    t.gCBS.vCBS = Dec(x, "vCBS");
    t.gCBS.vCredPres = Dec(x, "vCredPres");
    t.gCBS.vCredPresCondSus = Dec(x, "vCredPresCondSus");
  }
  if (No x = Filho(g, "gMono")) {
    t.gMono.vIBSMono = Dec(x, "vIBSMono");
    t.gMono.vCBSMono = Dec(x, "vCBSMono");
    t.gMono.vIBSMonoReten = Dec(x, "vIBSMonoReten");
    t.gMono.vCBSMonoReten = Dec(x, "vCBSMonoReten");
    t.gMono.vIBSMonoRet = Dec(x, "vIBSMonoRet");
    t.gMono.vCBSMonoRet = Dec(x, "vCBSMonoRet");
  }
  if (No x = Filho(g, "gEstornoCred")) {
    t.gEstornoCred.vIBSEstCred = Dec(x, "vIBSEstCred");
    t.gEstornoCred.vCBSEstCred = Dec(x, "vCBSEstCred");
  }
}

}  // namespace kv::fiscal
