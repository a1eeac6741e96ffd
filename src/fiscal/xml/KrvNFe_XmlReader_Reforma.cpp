// The NF-e reader: the consumption-tax reform groups of an item (IS, IBSCBS) and of the totals
// (ISTot, IBSCBSTot). Every amount, rate and quantity here is a plain double of the model.
#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "fiscal/xml/LeituraNos.h"

namespace kv::fiscal {

using namespace leitura;

namespace {

// A competence month written YYYY-MM: the first day of that month. A year of zeros is no month at all.
TDateTime Competencia(const std::string& anoMes) {
  // The month gets a first day before parsing: "2026-03" is passed on as "2026-03-01". An empty
  // month is passed on as "-01".
  const TDateTime d = StringToDateTime(anoMes + "-01", "YYYY/MM/DD");
  // A zero date is treated as a failed conversion instead of being stored. The exception is not
  // caught by the group readers that call this, so it ends the reading of the item and not merely
  // of the group.
  if (d == 0) throw EConvertError("'" + anoMes + "-01' não é uma data válida");
  return d;
}

}  // namespace

// Fills the selective-tax group of an item. Base, rate, quantity and value are copied as declared;
// the value is not recomputed from the others.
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

// Reads the codes common to the whole group, then passes each sub-group to its own reader. Those
// readers test for absence themselves, so an item with only gIBSCBS leaves the monophase, transfer
// and credit parts of the model untouched.
void TNFeXmlReader::LerIBSCBS(const No& g, TIBSCBS& t) {
  if (!g) return;
  t.CST = StrToCSTIBSCBS(Txt(g, "CST"));
  t.cClassTrib = Txt(g, "cClassTrib");
  t.indDoacao = Conv(StrToTIndicadorEx, Txt(g, "indDoacao"));
  LerGIBSCBS(Filho(g, "gIBSCBS"), t.gIBSCBS);
  LerGIBSCBSMono(Filho(g, "gIBSCBSMono"), t.gIBSCBSMono);
  LerGTransfCred(Filho(g, "gTransfCred"), t.gTransfCred);
  LerGAjusteCompet(Filho(g, "gAjusteCompet"), t.gAjusteCompet);
  LerGEstornoCred(Filho(g, "gEstornoCred"), t.gEstornoCred);
  LerGCredPresOper(Filho(g, "gCredPresOper"), t.gCredPresOper);
  LerGCredPresIBSZFM(Filho(g, "gCredPresIBSZFM"), t.gCredPresIBSZFM);
}

// Two amounts with no rate or base, one for each tax.
void TNFeXmlReader::LerGTransfCred(const No& x, TgTransfCred& t) {
  if (!x) return;
  t.vIBS = Dec(x, "vIBS");
  t.vCBS = Dec(x, "vCBS");
}

// The month is converted before the amounts, so an invalid competApur throws with vIBS and vCBS
// not yet assigned.
void TNFeXmlReader::LerGAjusteCompet(const No& x, TgAjusteCompet& a) {
  if (!x) return;
  a.competApur = Competencia(Txt(x, "competApur"));
  a.vIBS = Dec(x, "vIBS");
  a.vCBS = Dec(x, "vCBS");
}

// Shares its model type with the note-level reversal read by LerGEstornoCredTot; a change to the
// type affects both.
void TNFeXmlReader::LerGEstornoCred(const No& x, TgEstornoCred& e) {
  if (!x) return;
  e.vIBSEstCred = Dec(x, "vIBSEstCred");
  e.vCBSEstCred = Dec(x, "vCBSEstCred");
}

// Follows the same month rule as LerGAjusteCompet. The credit type uses the converter that LerProd
// applies to the product's tag of the same name.
void TNFeXmlReader::LerGCredPresIBSZFM(const No& x, TCredPresIBSZFM& z) {
  if (!x) return;
  z.competApur = Competencia(Txt(x, "competApur"));
  z.tpCredPresIBSZFM = StrToTpCredPresIBSZFM(Txt(x, "tpCredPresIBSZFM"));
  z.vCredPresIBSZFM = Dec(x, "vCredPresIBSZFM");
}

// Reads the base, the state and municipal parts of IBS, their total, then CBS and two optional
// alternative calculations. vIBS comes from its own tag: it is neither added up from the two parts
// nor compared with them.
void TNFeXmlReader::LerGIBSCBS(const No& g, TgIBSCBS& t) {
  if (!g) return;
  t.vBC = Dec(g, "vBC");
  LerGIBSUF(Filho(g, "gIBSUF"), t.gIBSUF);
  LerGIBSMun(Filho(g, "gIBSMun"), t.gIBSMun);
  t.vIBS = Dec(g, "vIBS");
  LerGCBS(Filho(g, "gCBS"), t.gCBS);
  LerGTribRegular(Filho(g, "gTribRegular"), t.gTribRegular);
  LerGTribCompraGov(Filho(g, "gTribCompraGov"), t.gTribCompraGov);
}

// gIBSUF, gIBSMun and gCBS share one shape: rate, deferral, refund, reduction, value.
void TNFeXmlReader::LerGIBSUF(const No& x, TgIBSUF& u) {
  if (!x) return;
  u.pIBSUF = Dec(x, "pIBSUF");
  // The deferral, refund and reduction tags have the same names under all three parents. Passing
  // the child of x keeps each tax's values apart while the readers are shared.
  LerGDif(Filho(x, "gDif"), u.gDif);
  LerGDevTrib(Filho(x, "gDevTrib"), u.gDevTrib);
  LerGRed(Filho(x, "gRed"), u.gRed);
  u.vIBSUF = Dec(x, "vIBSUF");
}

// Municipal counterpart of LerGIBSUF; only the rate and value tags bear a different name.
void TNFeXmlReader::LerGIBSMun(const No& x, TgIBSMun& m) {
  if (!x) return;
  m.pIBSMun = Dec(x, "pIBSMun");
  LerGDif(Filho(x, "gDif"), m.gDif);
  LerGDevTrib(Filho(x, "gDevTrib"), m.gDevTrib);
  LerGRed(Filho(x, "gRed"), m.gRed);
  m.vIBSMun = Dec(x, "vIBSMun");
}

// Follows the shape of the two IBS readers and adds gALCZFMCBS, a sub-group that neither of them
// reads.
void TNFeXmlReader::LerGCBS(const No& x, TgCBS& c) {
  if (!x) return;
  c.pCBS = Dec(x, "pCBS");
  LerGDif(Filho(x, "gDif"), c.gDif);
  LerGDevTrib(Filho(x, "gDevTrib"), c.gDevTrib);
  LerGRed(Filho(x, "gRed"), c.gRed);
  LerGALCZFMCBS(Filho(x, "gALCZFMCBS"), c.gALCZFMCBS);
  c.vCBS = Dec(x, "vCBS");
}

// Informado records that the group was present, even if both its values are zero. It is set only
// after the empty test, so an absent group cannot raise it.
void TNFeXmlReader::LerGDif(const No& d, TgDif& dif) {
  if (!d) return;
  dif.Informado = true;
  dif.pDif = Dec(d, "pDif");
  dif.vDif = Dec(d, "vDif");
}

// Same presence rule as LerGDif: a refund group with a rate and value of 0 still counts as
// informed.
void TNFeXmlReader::LerGDevTrib(const No& d, TgDevTrib& dev) {
  if (!d) return;
  dev.Informado = true;
  dev.pDevTrib = Dec(d, "pDevTrib");
  dev.vDevTrib = Dec(d, "vDevTrib");
}

// Sets no presence flag, unlike the deferral and refund readers, so later code has only the two
// percentages to go by.
void TNFeXmlReader::LerGRed(const No& d, TgRed& red) {
  if (!d) return;
  red.pRedAliq = Dec(d, "pRedAliq");
  red.pAliqEfet = Dec(d, "pAliqEfet");
}

// The flag marks presence; the process number is kept as text and the effective rate and amount
// are copied as declared.
void TNFeXmlReader::LerGALCZFMCBS(const No& z, TgALCZFMCBS& a) {
  if (!z) return;
  a.Informado = true;
  a.tpALCZFMCBS = StrTotpALCZFMCBS(Txt(z, "tpALCZFMCBS"));
  a.nProcSuframa = Txt(z, "nProcSuframa");
  a.pAliqEfetRegCBS = Dec(z, "pAliqEfetRegCBS");
  a.vTribRegCBS = Dec(z, "vTribRegCBS");
}

// Holds a second situation code and classification beside the item's own, then a rate and an
// amount each for state IBS, municipal IBS and CBS. CSTReg goes through the same converter as the
// main CST.
void TNFeXmlReader::LerGTribRegular(const No& x, TgTribRegular& r) {
  if (!x) return;
  r.CSTReg = StrToCSTIBSCBS(Txt(x, "CSTReg"));
  r.cClassTribReg = Txt(x, "cClassTribReg");
  r.pAliqEfetRegIBSUF = Dec(x, "pAliqEfetRegIBSUF");
  r.vTribRegIBSUF = Dec(x, "vTribRegIBSUF");
  r.pAliqEfetRegIBSMun = Dec(x, "pAliqEfetRegIBSMun");
  r.vTribRegIBSMun = Dec(x, "vTribRegIBSMun");
  r.pAliqEfetRegCBS = Dec(x, "pAliqEfetRegCBS");
  r.vTribRegCBS = Dec(x, "vTribRegCBS");
}

// The same three rate and amount pairs as gTribRegular, under other tag names and with no
// situation code.
void TNFeXmlReader::LerGTribCompraGov(const No& x, TgTribCompraGov& c) {
  if (!x) return;
  c.pAliqIBSUF = Dec(x, "pAliqIBSUF");
  c.vTribIBSUF = Dec(x, "vTribIBSUF");
  c.pAliqIBSMun = Dec(x, "pAliqIBSMun");
  c.vTribIBSMun = Dec(x, "vTribIBSMun");
  c.pAliqCBS = Dec(x, "pAliqCBS");
  c.vTribCBS = Dec(x, "vTribCBS");
}

// The four sub-groups are independent and may be present in any combination. The two item totals
// sit beside them and are read as written, not summed from the sub-groups.
void TNFeXmlReader::LerGIBSCBSMono(const No& g, TgIBSCBSMono& m) {
  if (!g) return;
  LerGMonoPadrao(Filho(g, "gMonoPadrao"), m.gMonoPadrao);
  LerGMonoReten(Filho(g, "gMonoReten"), m.gMonoReten);
  LerGMonoRet(Filho(g, "gMonoRet"), m.gMonoRet);
  LerGMonoDif(Filho(g, "gMonoDif"), m.gMonoDif);
  m.vTotIBSMonoItem = Dec(g, "vTotIBSMonoItem");
  m.vTotCBSMonoItem = Dec(g, "vTotCBSMonoItem");
}

// Amounts are copied, not computed: a quantity of 100 at a rate of 0.5 does not make this reader
// set vIBSMono to 50, only the tag does.
void TNFeXmlReader::LerGMonoPadrao(const No& x, TgMonoPadrao& p) {
  if (!x) return;
  p.Informado = true;
  p.qBCMono = Dec(x, "qBCMono");
  p.adRemIBS = Dec(x, "adRemIBS");
  p.adRemCBS = Dec(x, "adRemCBS");
  p.vIBSMono = Dec(x, "vIBSMono");
  p.vCBSMono = Dec(x, "vCBSMono");
}

// The tags end in Reten here and in Ret in LerGMonoRet. The two groups have otherwise the same
// shape, so check the suffix of each string when editing either.
void TNFeXmlReader::LerGMonoReten(const No& x, TgMonoReten& r) {
  if (!x) return;
  r.Informado = true;
  r.qBCMonoReten = Dec(x, "qBCMonoReten");
  r.adRemIBSReten = Dec(x, "adRemIBSReten");
  r.vIBSMonoReten = Dec(x, "vIBSMonoReten");
  r.adRemCBSReten = Dec(x, "adRemCBSReten");
  r.vCBSMonoReten = Dec(x, "vCBSMonoReten");
}

// Mirrors LerGMonoReten for the group whose tags end in Ret, with its own model type and presence
// flag.
void TNFeXmlReader::LerGMonoRet(const No& x, TgMonoRet& r) {
  if (!x) return;
  r.Informado = true;
  r.qBCMonoRet = Dec(x, "qBCMonoRet");
  r.adRemIBSRet = Dec(x, "adRemIBSRet");
  r.vIBSMonoRet = Dec(x, "vIBSMonoRet");
  r.adRemCBSRet = Dec(x, "adRemCBSRet");
  r.vCBSMonoRet = Dec(x, "vCBSMonoRet");
}

// Has percentages where the other three monophase groups have rates per unit, and no quantity of
// its own.
void TNFeXmlReader::LerGMonoDif(const No& x, TgMonoDif& d) {
  if (!x) return;
  d.Informado = true;
  d.pDifIBS = Dec(x, "pDifIBS");
  d.vIBSMonoDif = Dec(x, "vIBSMonoDif");
  d.pDifCBS = Dec(x, "pDifCBS");
  d.vCBSMonoDif = Dec(x, "vCBSMonoDif");
}

// The base and the credit code apply to both taxes and are read here; the rate and amounts of each
// tax come from its own sub-group.
void TNFeXmlReader::LerGCredPresOper(const No& g, TgCredPresOper& c) {
  if (!g) return;
  c.vBCCredPres = Dec(g, "vBCCredPres");
  c.cCredPres = StrTocCredPres(Txt(g, "cCredPres"));
  // IBS and CBS have identical contents here, so one reader is called twice and only the tag and
  // the target change.
  LerGIBSCBSCredPres(Filho(g, "gIBSCredPres"), c.gIBSCredPres);
  LerGIBSCBSCredPres(Filho(g, "gCBSCredPres"), c.gCBSCredPres);
}

// Serves both taxes; either sub-group can be absent without affecting the other.
void TNFeXmlReader::LerGIBSCBSCredPres(const No& x, TgIBSCBSCredPres& c) {
  if (!x) return;
  c.pCredPres = Dec(x, "pCredPres");
  c.vCredPres = Dec(x, "vCredPres");
  c.vCredPresCondSus = Dec(x, "vCredPresCondSus");
}

void TNFeXmlReader::LerISTot(const No& g, TISTot& t) {
  if (!g) return;
  t.vIS = Dec(g, "vIS");
}

// Fills the note's totals from LerTotal's IBSCBSTot node. Some tags repeat item tags, such as
// gIBSUF and gCBS, but their contents differ, hence the separate Tot readers and types.
void TNFeXmlReader::LerIBSCBSTot(const No& g, TIBSCBSTot& t) {
  if (!g) return;
  t.vBCIBSCBS = Dec(g, "vBCIBSCBS");
  LerGIBSTot(Filho(g, "gIBS"), t.gIBS);
  LerGCBSTot(Filho(g, "gCBS"), t.gCBS);
  LerGMono(Filho(g, "gMono"), t.gMono);
  LerGEstornoCredTot(Filho(g, "gEstornoCred"), t.gEstornoCred);
}

// State and municipal totals are nested, while the IBS total and its presumed credits sit beside
// them.
void TNFeXmlReader::LerGIBSTot(const No& x, TgIBSTot& i) {
  if (!x) return;
  LerGIBSUFTot(Filho(x, "gIBSUF"), i.gIBSUFTot);
  LerGIBSMunTot(Filho(x, "gIBSMun"), i.gIBSMunTot);
  i.vIBS = Dec(x, "vIBS");
  i.vCredPres = Dec(x, "vCredPres");
  i.vCredPresCondSus = Dec(x, "vCredPresCondSus");
}

// Deferral and refund are direct children here, where the item wraps them in gDif and gDevTrib, so
// the item reader cannot be reused. Totals carry no rates.
void TNFeXmlReader::LerGIBSUFTot(const No& y, TgIBSUFTot& u) {
  if (!y) return;
  u.vDif = Dec(y, "vDif");
  u.vDevTrib = Dec(y, "vDevTrib");
  u.vIBSUF = Dec(y, "vIBSUF");
}

void TNFeXmlReader::LerGIBSMunTot(const No& y, TgIBSMunTot& m) {
  if (!y) return;
  m.vDif = Dec(y, "vDif");
  m.vDevTrib = Dec(y, "vDevTrib");
  m.vIBSMun = Dec(y, "vIBSMun");
}

// CBS has no state or municipal split, so deferral, refund, tax and credits are all read from one
// level.
void TNFeXmlReader::LerGCBSTot(const No& x, TgCBSTot& c) {
  if (!x) return;
  c.vDif = Dec(x, "vDif");
  c.vDevTrib = Dec(x, "vDevTrib");
  c.vCBS = Dec(x, "vCBS");
  c.vCredPres = Dec(x, "vCredPres");
  c.vCredPresCondSus = Dec(x, "vCredPresCondSus");
}

// Note totals of the standard, Reten and Ret monophase amounts, two per kind; quantities and rates
// stay with the items.
void TNFeXmlReader::LerGMono(const No& x, TgMono& m) {
  if (!x) return;
  m.vIBSMono = Dec(x, "vIBSMono");
  m.vCBSMono = Dec(x, "vCBSMono");
  m.vIBSMonoReten = Dec(x, "vIBSMonoReten");
  m.vCBSMonoReten = Dec(x, "vCBSMonoReten");
  m.vIBSMonoRet = Dec(x, "vIBSMonoRet");
  m.vCBSMonoRet = Dec(x, "vCBSMonoRet");
}

// Reads the same two tags into the same type as LerGEstornoCred, but for the whole note.
void TNFeXmlReader::LerGEstornoCredTot(const No& x, TgEstornoCred& e) {
  if (!x) return;
  e.vIBSEstCred = Dec(x, "vIBSEstCred");
  e.vCBSEstCred = Dec(x, "vCBSEstCred");
}

}  // namespace kv::fiscal
