// The ICMS totals of a note from its items, as the writer writes the items: each total is the sum of
// the field in the item groups that carry it, so an item whose group has no base (ICMSSN102,
// ICMS40, ICMS60, ...) adds no base, whatever its model fields hold. The group choice below follows
// GerarICMS and GerarICMSSN; a change there must be made here too (the writer tests sum the
// written XML independently and compare).
#include <cmath>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/writer/pcnNFeW.h"

namespace kv::fiscal {

namespace {

double D(Currency c) { return static_cast<double>(c); }
// As the writer's gates: greater than zero at the model's four decimals; a negative value counts as absent.
bool Pos(double v, int = 2) { return v >= 0.00005; }

struct Somas {
  double vBC = 0, vICMS = 0, vICMSDeson = 0, vICMSDesonDeduzido = 0, vFCP = 0, vBCST = 0, vST = 0, vFCPST = 0,
         vFCPSTRet = 0;
};

// What the groups written for one item's ICMS add to the totals.
void SomarICMS(const TICMS& c, bool simples, Somas& s) {
  bool base = false, fcp = false, st = false, deson = false, fcpRet = false;
  bool fcpComBase = true;  // ICMS00 writes its fund without a base of its own
  const bool monofasico = c.CST == cst02 || c.CST == cst15 || c.CST == cst53 || c.CST == cst61;
  if (simples && !monofasico && c.CSOSN != csosnVazio) {
    switch (c.CSOSN) {
      case csosn201: case csosn202: case csosn203: st = true; break;
      case csosn500: fcpRet = true; break;
      case csosn900:
        base = Pos(D(c.vBC)) || Pos(D(c.vICMS));
        st = Pos(D(c.vBCST)) || Pos(D(c.vICMSST));
        break;
      default: break;
    }
  } else {
    switch (c.CST) {
      case cst00: base = fcp = true; fcpComBase = false; break;
      case cst10: base = fcp = st = true; break;
      case cst20: case cstPart20: base = fcp = deson = true; break;
      case cst30: st = deson = true; break;
      case cst40: case cst41: case cst50: deson = true; break;
      case cst51: base = fcp = true; break;
      case cst60: fcpRet = true; break;
      case cst70: base = fcp = st = deson = true; break;
      case cst90:
        base = fcp = Pos(D(c.vBC)) || Pos(D(c.vICMS));
        st = Pos(D(c.vBCST)) || Pos(D(c.vICMSST)) || Pos(D(c.pICMSST));  // the writer's own gate for this block
        deson = true;
        break;
      case cstPart10: case cstPart90: base = st = true; break;
      case cstRep41: case cstRep60: fcpRet = true; break;
      default: break;
    }
  }
  if (base) {
    s.vBC += D(c.vBC);
    s.vICMS += D(c.vICMS);
  }
  // The poverty fund of the operation is written only with a value or a rate.
  if (fcp && (Pos(D(c.vFCP)) || Pos(D(c.pFCP), 4) || (base && fcpComBase && Pos(D(c.vBCFCP))))) s.vFCP += D(c.vFCP);
  if (st) {
    s.vBCST += D(c.vBCST);
    s.vST += D(c.vICMSST);
    if (Pos(D(c.vBCFCPST)) || Pos(D(c.vFCPST)) || Pos(D(c.pFCPST), 4)) s.vFCPST += D(c.vFCPST);
  }
  if (deson && Pos(D(c.vICMSDeson))) {
    s.vICMSDeson += D(c.vICMSDeson);
    if (c.indDeduzDeson == tieSim) s.vICMSDesonDeduzido += D(c.vICMSDeson);
  }
  if (fcpRet && (c.FCPSTRetInformado || Pos(D(c.vBCFCPSTRet)) || Pos(D(c.pFCPSTRet), 4) || Pos(D(c.vFCPSTRet))))
    s.vFCPSTRet += D(c.vFCPSTRet);
}

}  // namespace

void TotalizarPelosItens(TNFe& n) {
  const bool simples = n.Emit.CRT == crtSimplesNacional || n.Emit.CRT == crtMEI;
  Somas s;
  double vProd = 0, vDesc = 0, vFrete = 0, vSeg = 0, vOutro = 0, vII = 0, vIPI = 0, vIPIDevol = 0, vPIS = 0,
         vCOFINS = 0;
  for (int i = 0; i < n.Det.Count(); ++i) {
    TDetCollectionItem& det = n.Det[i];
    const TProd& p = det.Prod;
    const TImposto& im = det.Imposto;
    // Only the items that make up the note's total count in the product total.
    if (p.IndTot == itSomaTotalNFe) vProd += D(p.vProd);
    vDesc += D(p.vDesc);
    vFrete += D(p.vFrete);
    vSeg += D(p.vSeg);
    vOutro += D(p.vOutro);
    const bool servico = im.ISSQN.cSitTrib != ISSQNcSitTribVazio || !im.ISSQN.cListServ.empty();
    if (servico) continue;
    SomarICMS(im.ICMS, simples, s);
    vII += D(im.II.vII);
    if (n.Ide.modelo == 55) vIPI += D(im.IPI.vIPI);
    vIPIDevol += D(det.vIPIDevol);
    // A contribution without taxation (codes 04 to 09) writes no value.
    const std::string pis = CSTPISToStr(im.PIS.CST), cofins = CSTCOFINSToStr(im.COFINS.CST);
    if (!(pis >= "04" && pis <= "09")) vPIS += D(im.PIS.vPIS);
    if (!(cofins >= "04" && cofins <= "09")) vCOFINS += D(im.COFINS.vCOFINS);
  }
  TICMSTot& t = n.Total.ICMSTot;
  auto r2 = [](double v) { return std::round(v * 100 + (v >= 0 ? 1e-7 : -1e-7)) / 100; };
  t.vBC = r2(s.vBC);
  t.vICMS = r2(s.vICMS);
  t.vICMSDeson = r2(s.vICMSDeson);
  t.vFCP = r2(s.vFCP);
  t.vBCST = r2(s.vBCST);
  t.vST = r2(s.vST);
  t.vFCPST = r2(s.vFCPST);
  t.vFCPSTRet = r2(s.vFCPSTRet);
  t.vProd = r2(vProd);
  t.vDesc = r2(vDesc);
  t.vFrete = r2(vFrete);
  t.vSeg = r2(vSeg);
  t.vOutro = r2(vOutro);
  t.vII = r2(vII);
  t.vIPI = r2(vIPI);
  t.vIPIDevol = r2(vIPIDevol);
  t.vPIS = r2(vPIS);
  t.vCOFINS = r2(vCOFINS);
  // The layout's formula; the desoneration is deducted only where the item says so.
  t.vNF = r2(vProd - vDesc - s.vICMSDesonDeduzido + s.vST + s.vFCPST + vFrete + vSeg + vOutro + vII + vIPI + vIPIDevol +
             D(n.Total.ISSQNtot.vServ));
}

}  // namespace kv::fiscal
