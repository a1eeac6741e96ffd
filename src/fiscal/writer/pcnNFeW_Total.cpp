// Closing groups of the NF-e writer: totals (with the tax-reform totals), transport, billing,
// payment, intermediary, additional information, export, purchase, technical responsible and the
// authorisation protocol.
#include <cmath>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/writer/pcnNFeW.h"

namespace kv::fiscal {

namespace {
// Turns a model amount into a double for the "greater than zero" gates below. The amounts handed
// to Campo skip it and go in as the model's own Currency.
double D(Currency c) { return static_cast<double>(c); }
}  // namespace

// Forwards to GerarGrupoTotal, which holds the whole sequence of the group.
TKrvXmlNode TNFeXmlWriter::GerarTotal() { return GerarGrupoTotal(); }

// Builds total from its subgroups in the order the layout expects, since an XML sequence is
// validated by position. The amounts come ready from the model; apart from reading them, nothing
// is added up here.
TKrvXmlNode TNFeXmlWriter::GerarGrupoTotal() {
  TNivelTag nivel(*this, "<total>");
  TTotal& t = FNFe->Total;
  TKrvXmlNode g = E("total");
  // ICMSTot goes in unconditionally through AppendChild. The four groups after it may come back as
  // an empty node, meaning "no such group", and so pass through Anexar instead.
  g.AppendChild(GerarGrupoICMSTot());
  Anexar(g, GerarGrupoISSQNtot());
  Anexar(g, GerarGrupoRetTrib());
  Anexar(g, GerarGrupoISTot(t.ISTot));
  Anexar(g, GerarGrupoIBSCBSTot(t.IBSCBSTot));
  // The overall total is optional (occurrence 0) and must stay last, after the tax-reform groups
  // whose taxes it includes.
  Campo(g, tcDe2, "W64", "vNFTot", 1, 15, 0, t.vNFTot, "Valor total da NF-e com IBS, CBS e IS");
  return g;
}

// Writes the ICMS totals in layout order, leaving out the fields that the note's version does not
// have. TotalizarPelosItens fills most of them from the items, so when it is used it must run
// before this method.
TKrvXmlNode TNFeXmlWriter::GerarGrupoICMSTot() {
  TICMSTot& i = FNFe->Total.ICMSTot;
  TKrvXmlNode it = E("ICMSTot");
  Campo(it, tcDe2, "W03", "vBC", 1, 15, 1, i.vBC, "Base de Cálculo do ICMS");
  Campo(it, tcDe2, "W04", "vICMS", 1, 15, 1, i.vICMS, "Valor Total do ICMS");
  const double versao = FNFe->infNFe.Versao;
  // The version blocks follow the field order, so they cannot be merged by version. A 2.00 note
  // goes from vICMS straight to vBCST; a 3.10 note adds vICMSDeson and the destination-state
  // fields between them; a 4.00 note adds vFCP as well.
  if (versao >= 3.10) {
    Campo(it, tcDe2, "W04a", "vICMSDeson", 1, 15, 1, i.vICMSDeson, "Valor do ICMS Desoneração");
    // TotalizarPelosItens does not set these three destination-state totals. They hold whatever
    // the filler of the model put there, and a change in the items does not update them.
    Campo(it, tcDe2, "W04c", "vFCPUFDest", 1, 15, 0, i.vFCPUFDest, "Valor do ICMS");
    Campo(it, tcDe2, "W04e", "vICMSUFDest", 1, 15, 0, i.vICMSUFDest, "Valor do ICMS");
    Campo(it, tcDe2, "W04g", "vICMSUFRemet", 1, 15, 0, i.vICMSUFRemet, "Valor do ICMS");
  }
  if (versao >= 4.00) Campo(it, tcDe2, "W04h", "vFCP", 1, 15, 1, i.vFCP, "Valor Total do FCP");
  Campo(it, tcDe2, "W05", "vBCST", 1, 15, 1, i.vBCST, "Base de Cálculo do ICMS ST");
  Campo(it, tcDe2, "W06", "vST", 1, 15, 1, i.vST, "Valor Total do ICMS ST");
  // The second 4.00 block sits here because its fund and single-phase totals come after vST and
  // before vProd.
  if (versao >= 4.00) {
    Campo(it, tcDe2, "W06a", "vFCPST", 1, 15, 1, i.vFCPST, "Valor Total do FCP retido por substituição tributária");
    Campo(it, tcDe2, "W06b", "vFCPSTRet", 1, 15, 1, i.vFCPSTRet, "Valor Total do FCP retido anteriormente por ST");
    // The single-phase quantities and values, from here to vICMSMonoRet, are optional and are not
    // among the totals TotalizarPelosItens computes, so they must be filled in the model
    // separately.
    Campo(it, tcDe2, "W06b1", "qBCMono", 1, 15, 0, i.qBCMono, "Quantidade tributada");
    Campo(it, tcDe2, "W06c", "vICMSMono", 1, 15, 0, i.vICMSMono, "Valor do ICMS próprio");
    Campo(it, tcDe2, "W06c1", "qBCMonoReten", 1, 15, 0, i.qBCMonoReten, "Quantidade tributada sujeita a retenção");
    Campo(it, tcDe2, "W06d", "vICMSMonoReten", 1, 15, 0, i.vICMSMonoReten, "Valor do ICMS com retenção");
    Campo(it, tcDe2, "W06d1", "qBCMonoRet", 1, 15, 0, i.qBCMonoRet, "Quantidade tributada retida anteriormente");
    Campo(it, tcDe2, "W06e", "vICMSMonoRet", 1, 15, 0, i.vICMSMonoRet, "Valor do ICMS retido anteriormente");
  }
  // When totalled from the items, vProd counts just those flagged as part of the note's total
  // (itSomaTotalNFe), while freight, insurance, discount and other expenses are summed over every
  // item, services included.
  Campo(it, tcDe2, "W07", "vProd", 1, 15, 1, i.vProd, "Valor Total dos produtos e serviços");
  Campo(it, tcDe2, "W08", "vFrete", 1, 15, 1, i.vFrete, "Valor Total do Frete");
  Campo(it, tcDe2, "W09", "vSeg", 1, 15, 1, i.vSeg, "Valor Total do Seguro");
  Campo(it, tcDe2, "W10", "vDesc", 1, 15, 1, i.vDesc, "Valor Total do Desconto");
  Campo(it, tcDe2, "W11", "vII", 1, 15, 1, i.vII, "Valor Total do II");
  // When totalled from the items, IPI is added for model 55 alone, so on another model this
  // required field holds zero.
  Campo(it, tcDe2, "W12", "vIPI", 1, 15, 1, i.vIPI, "Valor Total do IPI");
  if (versao >= 4.00) Campo(it, tcDe2, "W12a", "vIPIDevol", 1, 15, 1, i.vIPIDevol, "Valor do IPI Devolvido");
  Campo(it, tcDe2, "W13", "vPIS", 1, 15, 1, i.vPIS, "Valor do PIS");
  Campo(it, tcDe2, "W14", "vCOFINS", 1, 15, 1, i.vCOFINS, "Valor do COFINS");
  Campo(it, tcDe2, "W15", "vOutro", 1, 15, 1, i.vOutro, "Outras Despesas acessórias");
  // In TotalizarPelosItens, products 100.00, discount 10.00, ST 5.00, ST fund 1.00 and freight
  // 4.00 give vNF 100.00. An item desoneration of 3.00 marked for deduction brings it to 97.00.
  // The operation's own vICMS and vFCP do not enter the sum.
  Campo(it, tcDe2, "W16", "vNF", 1, 15, 1, i.vNF, "Valor Total da NF-e");
  // Optional and informative: it is not part of vNF, and TotalizarPelosItens leaves it untouched.
  Campo(it, tcDe2, "W16a", "vTotTrib", 1, 15, 0, i.vTotTrib, "Valor aproximado total de tributos");
  return it;
}

// Writes the service totals, or returns an empty node when none of the five main amounts is
// positive. TotalizarPelosItens adds vServ to vNF, so vServ has to be in the model before that
// call.
TKrvXmlNode TNFeXmlWriter::GerarGrupoISSQNtot() {
  TISSQNtot& s = FNFe->Total.ISSQNtot;
  // The deductions, discounts and withheld ISS written further down do not open the group by
  // themselves: a note with just vISSRet filled gets no ISSQNtot.
  if (!(D(s.vServ) > 0 || D(s.vBC) > 0 || D(s.vISS) > 0 || D(s.vPIS) > 0 || D(s.vCOFINS) > 0)) return {};
  TKrvXmlNode x = E("ISSQNtot");
  Campo(x, tcDe2, "W18", "vServ", 1, 15, 0, s.vServ, "Valor Total dos Serviços sob não-incidência ou não tributados pelo ICMS");
  Campo(x, tcDe2, "W19", "vBC", 1, 15, 0, s.vBC, "Base de Cálculo do ISS");
  Campo(x, tcDe2, "W20", "vISS", 1, 15, 0, s.vISS, "Valor Total do ISS");
  Campo(x, tcDe2, "W21", "vPIS", 1, 15, 0, s.vPIS, "Valor do PIS sobre serviços");
  Campo(x, tcDe2, "W22", "vCOFINS", 1, 15, 0, s.vCOFINS, "Valor do COFINS sobre serviços");
  if (Desde(3.10)) {
    // The service date is required as soon as the group exists from 3.10 on, so whoever fills a
    // service amount must fill dCompet too.
    Campo(x, tcDat, "W22a", "dCompet", 10, 10, 1, s.dCompet, "Data da prestação do serviço");
    Campo(x, tcDe2, "W22b", "vDeducao", 1, 15, 0, s.vDeducao, "Valor dedução para redução da Base de Cálculo");
    Campo(x, tcDe2, "W22c", "vOutro", 1, 15, 0, s.vOutro, "Valor outras retenções");
    Campo(x, tcDe2, "W22d", "vDescIncond", 1, 15, 0, s.vDescIncond, "Valor desconto incondicionado");
    Campo(x, tcDe2, "W22e", "vDescCond", 1, 15, 0, s.vDescCond, "Valor desconto condicionado");
    Campo(x, tcDe2, "W22f", "vISSRet", 1, 15, 0, s.vISSRet, "Valor total retenção ISS");
  }
  // No special regime writes no code: "0" is not a code the layout has.
  if (Desde(3.10) && s.cRegTrib != RTISSNenhum)
    Campo(x, tcStr, "W22g", "cRegTrib", 1, 1, 0, RegTribISSQNToStr(s.cRegTrib), "Código do Regime Especial de Tributação");
  return x;
}

// Writes the withheld federal taxes, or returns an empty node when no amount is positive. The gate
// tests the same seven amounts that are written, so a new field here needs its own test there.
TKrvXmlNode TNFeXmlWriter::GerarGrupoRetTrib() {
  TretTrib& r = FNFe->Total.retTrib;
  // Only positive values count: a negative one alone writes no group.
  if (!(r.vRetPIS > 0 || r.vRetCOFINS > 0 || r.vRetCSLL > 0 || r.vBCIRRF > 0 || r.vIRRF > 0 || r.vBCRetPrev > 0 ||
        r.vRetPrev > 0))
    return {};
  TKrvXmlNode x = E("retTrib");
  Campo(x, tcDe2, "W24", "vRetPIS", 1, 15, 0, r.vRetPIS, "Valor Retido de PIS");
  Campo(x, tcDe2, "W25", "vRetCOFINS", 1, 15, 0, r.vRetCOFINS, "Valor Retido de COFINS");
  Campo(x, tcDe2, "W26", "vRetCSLL", 1, 15, 0, r.vRetCSLL, "Valor Retido de CSLL");
  Campo(x, tcDe2, "W27", "vBCIRRF", 1, 15, 0, r.vBCIRRF, "Base de Cálculo do IRRF");
  Campo(x, tcDe2, "W28", "vIRRF", 1, 15, 0, r.vIRRF, "Valor Retido do IRRF");
  Campo(x, tcDe2, "W29", "vBCRetPrev", 1, 15, 0, r.vBCRetPrev, "Base de Cálculo da Retenção da Previdência Social");
  Campo(x, tcDe2, "W30", "vRetPrev", 1, 15, 0, r.vRetPrev, "Valor da Retenção da Previdência Social");
  return x;
}

// The group has a single amount, so a zero or negative vIS leaves out the group itself rather than
// writing a zero.
TKrvXmlNode TNFeXmlWriter::GerarGrupoISTot(TISTot& is) {
  if (!(is.vIS > 0)) return {};
  TKrvXmlNode x = E("ISTot");
  Campo(x, tcDe2, "W35", "vIS", 1, 15, 1, is.vIS, "Valor Total do Imposto Seletivo");
  return x;
}

// Writes the IBS and CBS totals. Whether the group exists depends on the writer's flag, not on the
// amounts; each subgroup then has a gate of its own.
TKrvXmlNode TNFeXmlWriter::GerarGrupoIBSCBSTot(TIBSCBSTot& b) {
  // With the flag off, the amounts in the model are ignored. With it on, the element appears even
  // when every amount is zero, because the base below is a required field.
  if (!FpGerarGrupoIBSCBSTot) return {};
  TKrvXmlNode x = E("IBSCBSTot");
  Campo(x, tcDe2, "W35", "vBCIBSCBS", 1, 15, 1, b.vBCIBSCBS, "Total da base de cálculo do IBS e da CBS");
  // The gate reads vIBS from the model. With vIBSUF 10.00, vIBSMun 2.00 and vIBS left at zero, and
  // nothing else filled, no gIBS is written; with vIBS at 12.00 it is.
  const auto& iu = b.gIBS.gIBSUFTot;
  const auto& im = b.gIBS.gIBSMunTot;
  // The state and municipal IBS values alone do not call the group: vIBS is their sum.
  if (iu.vDif > 0 || iu.vDevTrib > 0 || im.vDif > 0 || im.vDevTrib > 0 || b.gIBS.vIBS > 0 || b.gIBS.vCredPres > 0 ||
      b.gIBS.vCredPresCondSus > 0)
    x.AppendChild(GerarGrupoGIBSTot(b.gIBS));
  // Any one of the five CBS amounts opens the group, and GerarGrupoGCBSTot then writes the same
  // five as required fields, zeros included.
  if (b.gCBS.vDif > 0 || b.gCBS.vDevTrib > 0 || b.gCBS.vCBS > 0 || b.gCBS.vCredPres > 0 || b.gCBS.vCredPresCondSus > 0)
    x.AppendChild(GerarGrupoGCBSTot(b.gCBS));
  // The single-phase and credit-reversal groups are gated by Pos instead of a plain comparison
  // with zero. One positive amount is enough to bring in the whole group.
  const TgMono& m = b.gMono;
  if (Pos(m.vIBSMono) || Pos(m.vCBSMono) || Pos(m.vIBSMonoReten) || Pos(m.vCBSMonoReten) || Pos(m.vIBSMonoRet) ||
      Pos(m.vCBSMonoRet))
    x.AppendChild(GerarGrupoGMono(m));
  if (Pos(b.gEstornoCred.vIBSEstCred) || Pos(b.gEstornoCred.vCBSEstCred))
    x.AppendChild(GerarGrupoGEstornoCredTot(b.gEstornoCred));
  return x;
}

// Writes the IBS total with its state part, its municipal part and the joint amounts, in that
// order. The caller decides whether the group is needed; once called, both parts are written even
// when one of them is all zeros.
TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSTot(TgIBSTot& i) {
  TKrvXmlNode gi = E("gIBS");
  gi.AppendChild(GerarGrupoGIBSUFTot(i.gIBSUFTot));
  gi.AppendChild(GerarGrupoGIBSMunTot(i.gIBSMunTot));
  // The joint value is taken from the model and not recomputed from the two parts just written, so
  // the filler must keep the three consistent.
  Campo(gi, tcDe2, "W45", "vIBS", 1, 15, 1, i.vIBS, "Valor total do IBS");
  Campo(gi, tcDe2, "W46", "vCredPres", 1, 15, 1, i.vCredPres, "Valor total do crédito presumido");
  Campo(gi, tcDe2, "W47", "vCredPresCondSus", 1, 15, 1, i.vCredPresCondSus, "Valor total do crédito presumido em condição suspensiva");
  return gi;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSUFTot(TgIBSUFTot& u) {
  // Item groups use this element name too, so the layout table keeps the fields of the totals
  // under "total:gIBSUF". A field added here needs its row under that name, or the item's row may
  // be found in its place.
  TKrvXmlNode uf = E("gIBSUF");
  Campo(uf, tcDe2, "W38", "vDif", 1, 15, 1, u.vDif, "Total do diferimento");
  Campo(uf, tcDe2, "W39", "vDevTrib", 1, 15, 1, u.vDevTrib, "Total de devoluções de tributos");
  Campo(uf, tcDe2, "W40", "vIBSUF", 1, 15, 1, u.vIBSUF, "Valor total do IBS da UF");
  return uf;
}

// The municipal counterpart of GerarGrupoGIBSUFTot, with its fields required in the same way: a
// zero deferral or refund is still a field of the group.
TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSMunTot(TgIBSMunTot& m) {
  TKrvXmlNode mun = E("gIBSMun");
  Campo(mun, tcDe2, "W42", "vDif", 1, 15, 1, m.vDif, "Total do diferimento");
  Campo(mun, tcDe2, "W43", "vDevTrib", 1, 15, 1, m.vDevTrib, "Total de devoluções de tributos");
  Campo(mun, tcDe2, "W44", "vIBSMun", 1, 15, 1, m.vIBSMun, "Valor total do IBS do município");
  return mun;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGCBSTot(TgCBSTot& c) {
  // As with gIBSUF, the totals' rows in the layout table are kept under "total:gCBS", apart from
  // the item group of the same name.
  TKrvXmlNode gc = E("gCBS");
  Campo(gc, tcDe2, "W49", "vDif", 1, 15, 1, c.vDif, "Total do diferimento");
  Campo(gc, tcDe2, "W50", "vDevTrib", 1, 15, 1, c.vDevTrib, "Total de devoluções de tributos");
  Campo(gc, tcDe2, "W51", "vCBS", 1, 15, 1, c.vCBS, "Valor total da CBS");
  Campo(gc, tcDe2, "W52", "vCredPres", 1, 15, 1, c.vCredPres, "Valor total do crédito presumido");
  Campo(gc, tcDe2, "W53", "vCredPresCondSus", 1, 15, 1, c.vCredPresCondSus, "Valor total do crédito presumido em condição suspensiva");
  return gc;
}

// Writes the six single-phase totals as required fields: plain, subject to withholding, and
// withheld earlier, each as an IBS and CBS pair. They are the same six amounts the caller's gate
// tests, so the two lists must change together.
TKrvXmlNode TNFeXmlWriter::GerarGrupoGMono(const TgMono& m) {
  TKrvXmlNode y = E("gMono");
  Campo(y, tcDe2, "W55", "vIBSMono", 1, 15, 1, m.vIBSMono, "Total do IBS monofásico");
  Campo(y, tcDe2, "W56", "vCBSMono", 1, 15, 1, m.vCBSMono, "Total da CBS monofásica");
  Campo(y, tcDe2, "W57", "vIBSMonoReten", 1, 15, 1, m.vIBSMonoReten, "Total do IBS monofásico sujeito a retenção");
  Campo(y, tcDe2, "W58", "vCBSMonoReten", 1, 15, 1, m.vCBSMonoReten, "Total da CBS monofásica sujeita a retenção");
  Campo(y, tcDe2, "W59", "vIBSMonoRet", 1, 15, 1, m.vIBSMonoRet, "Total do IBS monofásico retido anteriormente");
  Campo(y, tcDe2, "W60", "vCBSMonoRet", 1, 15, 1, m.vCBSMonoRet, "Total da CBS monofásica retida anteriormente");
  return y;
}

// Called when at least one of the two reversed credits is positive; both are then written, the
// other one possibly as zero.
TKrvXmlNode TNFeXmlWriter::GerarGrupoGEstornoCredTot(const TgEstornoCred& e) {
  TKrvXmlNode y = E("gEstornoCred");
  Campo(y, tcDe2, "W62", "vIBSEstCred", 1, 7, 1, e.vIBSEstCred, "Total do IBS estornado");
  Campo(y, tcDe2, "W63", "vCBSEstCred", 1, 15, 1, e.vCBSEstCred, "Total da CBS estornada");
  return y;
}


// Builds the transport group. It does not test for content, since modFrete is required and so the
// element always has something to carry.
TKrvXmlNode TNFeXmlWriter::GerarGrupoTransp() {
  // This object lives until the method returns, so the carrier, vehicle, trailer and volume groups
  // are all built while the "<transp>" level is in place.
  TNivelTag nivel(*this, "<transp>");
  TTransp& t = FNFe->Transp;
  TKrvXmlNode g = E("transp");
  Campo(g, tcStr, "X02", "modFrete", 1, 1, 1, modFreteToStr(t.modFrete), "Modalidade do frete");
  Anexar(g, GerarGrupoTransporta());
  Anexar(g, GerarGrupoRetTransp());
  Anexar(g, GerarGrupoVeicTransp());
  // Trailers and volumes come as lists, one element per entry, and an empty list adds nothing.
  // Wagon and ferry are written between the two lists to keep the layout's order.
  for (auto& x : GerarGrupoReboque()) g.AppendChild(x);
  Campo(g, tcStr, "X25a", "vagao", 1, 20, 0, t.vagao, "Identificação do vagão");
  Campo(g, tcStr, "X25b", "balsa", 1, 20, 0, t.balsa, "Identificação da balsa");
  for (auto& x : GerarGrupoVol()) g.AppendChild(x);
  return g;
}

// Writes the carrier, or returns an empty node when its six fields are all blank. The tests use
// Trim, so a field holding just spaces does not bring the group into being.
TKrvXmlNode TNFeXmlWriter::GerarGrupoTransporta() {
  TTransporta& tr = FNFe->Transp.Transporta;
  if (!Trim(tr.CNPJCPF).empty() || !Trim(tr.xNome).empty() || !Trim(tr.IE).empty() || !Trim(tr.xEnder).empty() ||
      !Trim(tr.xMun).empty() || !Trim(tr.UF).empty()) {
    TKrvXmlNode x = E("transporta");
    // A carrier may be given by name or address alone; skipping the call keeps a blank document
    // from being handled as a CNPJ or CPF. Both Ids are passed because the number may be either
    // one.
    if (!Trim(tr.CNPJCPF).empty()) Anexar(x, AdicionarCNPJCPF("X04", "X05", tr.CNPJCPF));
    Campo(x, tcStr, "X06", "xNome", 1, 60, 0, tr.xNome, "Razão social ou Nome");
    // The word ISENTO (exempt) is a legal value for this field and has no digits, so it must
    // bypass OnlyNumber; other registrations lose their punctuation there.
    const bool isento = Trim(tr.IE) == "ISENTO";
    Campo(x, tcStr, "X07", "IE", 2, 14, 0, isento ? tr.IE : OnlyNumber(tr.IE), "Inscrição Estadual");
    // The check is run on the registration as typed, together with the carrier's state, because
    // each state has its own check-digit rule. It is skipped for ISENTO, for an empty field, and
    // when the option is off. A failure raises an alert but the field has already been written.
    if (!isento && Opcoes().ValidarInscricoes && !tr.IE.empty() && !ValidarIE(tr.IE, tr.UF))
      RegistrarAlerta("X07", "IE", "Inscrição Estadual", ERR_MSG_INVALIDO);
    Campo(x, tcStr, "X08", "xEnder", 1, 60, 0, tr.xEnder, "Endereço Completo");
    Campo(x, tcStr, "X09", "xMun", 1, 60, 0, tr.xMun, "Nome do município");
    // A blank state is accepted without an alert. A filled one is written first and then checked,
    // so an invalid value shows up both in the XML and in the alerts.
    if (!Trim(tr.UF).empty()) {
      Campo(x, tcStr, "X10", "UF", 1, 2, 0, tr.UF, "Sigla da UF");
      if (!ValidarUF(tr.UF)) RegistrarAlerta("X10", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
    }
    return x;
  }
  return {};
}

// Writes the ICMS withheld on freight when any of its values, the CFOP or the municipality is
// filled. From then on all six fields are required, so a group opened by a single value also
// carries the others at their defaults.
TKrvXmlNode TNFeXmlWriter::GerarGrupoRetTransp() {
  TretTransp& rt = FNFe->Transp.retTransp;
  if (D(rt.vServ) > 0 || D(rt.vBCRet) > 0 || D(rt.pICMSRet) > 0 || D(rt.vICMSRet) > 0 || !Trim(rt.CFOP).empty() || rt.cMunFG > 0) {
    TKrvXmlNode x = E("retTransp");
    Campo(x, tcDe2, "X12", "vServ", 1, 15, 1, rt.vServ, "Valor do Serviço");
    Campo(x, tcDe2, "X13", "vBCRet", 1, 15, 1, rt.vBCRet, "BC da Retenção do ICMS");
    // Four decimals, as the layout allows: two would round away the rate a stored note carries.
    Campo(x, tcDe4, "X14", "pICMSRet", 1, 7, 1, rt.pICMSRet, "Alíquota da Retenção");
    Campo(x, tcDe2, "X15", "vICMSRet", 1, 15, 1, rt.vICMSRet, "Valor do ICMS Retido");
    Campo(x, tcEsp, "X16", "CFOP", 4, 4, 1, OnlyNumber(rt.CFOP), "CFOP");
    // The municipality is a number in the model. Left at 0 while another field opens the group, it
    // becomes the text "0", one character where the layout wants seven.
    Campo(x, tcStr, "X17", "cMunFG", 7, 7, 1, std::to_string(rt.cMunFG), "Código do Município FG");
    if (!ValidarMunicipio(rt.cMunFG)) RegistrarAlerta("X17", "cMunFG", "Código do Município FG", ERR_MSG_INVALIDO);
    return x;
  }
  return {};
}

// Writes the vehicle when plate, state or RNTC is filled. The plate is required once the group
// exists, so a vehicle given by its state alone still has a plate field to satisfy.
TKrvXmlNode TNFeXmlWriter::GerarGrupoVeicTransp() {
  TveicTransp& vt = FNFe->Transp.veicTransp;
  if (!Trim(vt.placa).empty() || !Trim(vt.UF).empty() || !Trim(vt.RNTC).empty()) {
    TKrvXmlNode x = E("veicTransp");
    Campo(x, tcStr, "X19", "placa", 6, 7, 1, vt.placa, "Placa do Veículo");
    Campo(x, tcStr, "X20", "UF", 2, 2, 0, vt.UF, "Sigla da UF");
    if (!vt.UF.empty() && !ValidarUF(vt.UF)) RegistrarAlerta("X20", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
    Campo(x, tcStr, "X21", "RNTC", 1, 20, 0, vt.RNTC, "Registro Nacional de Transportador de Carga (ANTT)");
    return x;
  }
  return {};
}

// Builds one element per trailer. The limit of five is passed to AlertarOcorrencias and does not
// shorten the list: a sixth trailer is still written.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoReboque() {
  TTransp& t = FNFe->Transp;
  std::vector<TKrvXmlNode> lista;
  AlertarOcorrencias(t.Reboque.Count(), 5, "X22", "reboque", "Reboque");
  for (int k = 0; k < t.Reboque.Count(); ++k) {
    TKrvXmlNode x = E("reboque");
    Campo(x, tcStr, "X23", "placa", 6, 7, 1, t.Reboque[k].placa, "Placa do Veículo");
    Campo(x, tcStr, "X24", "UF", 2, 2, 0, t.Reboque[k].UF, "Sigla da UF");
    if (!t.Reboque[k].UF.empty() && !ValidarUF(t.Reboque[k].UF)) RegistrarAlerta("X24", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
    Campo(x, tcStr, "X25", "RNTC", 1, 20, 0, t.Reboque[k].RNTC, "Registro Nacional de Transportador de Carga");
    lista.push_back(x);
  }
  return lista;
}

// Builds one element per volume entry, including an entry with no fields filled, since qVol is
// required and there is no gate.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoVol() {
  TTransp& t = FNFe->Transp;
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < t.Vol.Count(); ++k) {
    auto& v = t.Vol[k];
    TKrvXmlNode x = E("vol");
    Campo(x, tcInt, "X27", "qVol", 1, 15, 1, v.qVol, "Quantidade de volumes transportados");
    Campo(x, tcStr, "X28", "esp", 1, 60, 0, v.esp, "Espécie dos volumes transportados");
    Campo(x, tcStr, "X29", "marca", 1, 60, 0, v.marca, "Marca dos volumes transportados");
    Campo(x, tcStr, "X30", "nVol", 1, 60, 0, v.nVol, "Numeração dos volumes transportados");
    Campo(x, tcDe3, "X31", "pesoL", 1, 15, 0, v.pesoL, "Peso Líquido (em kg)");
    Campo(x, tcDe3, "X32", "pesoB", 1, 15, 0, v.pesoB, "Peso Bruto (em kg)");
    // Seals belong to a volume and close its element, after the weights. The index, not the
    // volume, is passed because GerarGrupoLacres looks the volume up again in the note.
    for (auto& y : GerarGrupoLacres(k)) x.AppendChild(y);
    lista.push_back(x);
  }
  return lista;
}

// Builds the seals of one volume. The index must be within 0 and Vol.Count() - 1; it is used
// without a range check.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoLacres(int volume) {
  auto& v = FNFe->Transp.Vol[volume];
  std::vector<TKrvXmlNode> lista;
  for (int l = 0; l < v.Lacres.Count(); ++l) {
    TKrvXmlNode y = E("lacres");
    Campo(y, tcStr, "X34", "nLacre", 1, 60, 1, v.Lacres[l].nLacre, "Número dos Lacres");
    lista.push_back(y);
  }
  return lista;
}

// Builds billing with the invoice first and the instalments after it. The element is returned even
// when both are absent, so the decision to leave it out belongs to the caller.
TKrvXmlNode TNFeXmlWriter::GerarGrupoCobr() {
  TCobr& c = FNFe->Cobr;
  TKrvXmlNode g = E("cobr");
  Anexar(g, GerarGrupoFat());
  for (auto& x : GerarGrupoDup()) g.AppendChild(x);
  AlertarOcorrencias(c.Dup.Count(), 120, "Y07", "dup", "Numero do item");
  return g;
}

// Writes the invoice when it has a number or a positive amount; otherwise returns an empty node.
TKrvXmlNode TNFeXmlWriter::GerarGrupoFat() {
  TFat& f = FNFe->Cobr.Fat;
  if (!Trim(f.nFat).empty() || D(f.vOrig) > 0 || D(f.vDesc) > 0 || D(f.vLiq) > 0) {
    // The option makes the four fields required, but just from 4.00 on: a 3.10 note keeps them
    // optional whatever the option says. It matters for a zero discount, which a required field
    // still has to state.
    const int oc = Opcoes().CamposFatObrigatorios && Desde(4.00) ? 1 : 0;
    TKrvXmlNode x = E("fat");
    Campo(x, tcStr, "Y03", "nFat", 1, 60, oc, f.nFat, "Número da fatura");
    Campo(x, tcDe2, "Y04", "vOrig", 1, 15, oc, f.vOrig, "Valor Original da Fatura");
    Campo(x, tcDe2, "Y05", "vDesc", 1, 15, oc, f.vDesc, "Valor do desconto");
    Campo(x, tcDe2, "Y06", "vLiq", 1, 15, oc, f.vLiq, "Valor Líquido da Fatura");
    return x;
  }
  return {};
}

// Builds one element per instalment. Number and due date are required from 4.00 and optional
// before it, while the amount is required in both cases.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoDup() {
  TCobr& c = FNFe->Cobr;
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < c.Dup.Count(); ++k) {
    auto& d = c.Dup[k];
    TKrvXmlNode x = E("dup");
    const int oc = Desde(4.00) ? 1 : 0;
    Campo(x, tcStr, "Y08", "nDup", 1, 60, oc, d.nDup, "Número da duplicata");
    Campo(x, tcDat, "Y09", "dVenc", 10, 10, oc, d.dVenc, "Data de vencimento");
    Campo(x, tcDe2, "Y10", "vDup", 1, 15, 1, d.vDup, "Valor da duplicata");
    lista.push_back(x);
  }
  return lista;
}

// From 4.00 one pag holds a detPag per payment and the change; below, one pag per payment.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoPag() {
  TNivelTag nivel(*this, "<pag>");
  TpagCollection& p = FNFe->pag;
  const bool v4 = FNFe->infNFe.Versao >= 4.00;
  std::vector<TKrvXmlNode> grupos;
  // This single pag must be in the list before the loop, because the 4.00 branches below reach it
  // through grupos.front(), which is undefined on an empty vector.
  if (v4) grupos.push_back(E("pag"));
  for (int k = 0; k < p.Count(); ++k) {
    auto& i = p[k];
    // Two payments give one pag holding two detPag in 4.00, and two separate pag elements in 3.10.
    TKrvXmlNode x = E(v4 ? "detPag" : "pag");
    if (v4) Campo(x, tcStr, "YA01b", "indPag", 1, 1, 0, IndicadorPagamentoToStr(i.indPag), "Indicador da forma de pagamento");
    Campo(x, tcStr, "YA02", "tPag", 2, 2, 1, FormaPagamentoToStr(i.tPag), "Forma de Pagamento");
    Campo(x, tcStr, "YA02a", "xPag", 2, 60, 0, i.xPag, "Descrição da forma de Pagamento");
    Campo(x, tcDe2, "YA03", "vPag", 1, 15, 1, i.vPag, "Valor do Pagamento");
    Campo(x, tcDat, "YA03a", "dPag", 10, 10, 0, i.dPag, "Data de pagamento do Documento de Arrecadação");
    // The CNPJ and state of the establishment that processed the payment go as a pair: filling
    // either makes both required.
    if (!i.CNPJPag.empty() || !i.UFPag.empty()) {
      Campo(x, tcStr, "YA03c", "CNPJPag", 14, 14, 1, i.CNPJPag, "CNPJ Transacional do Pagamento");
      Campo(x, tcStr, "YA03d", "UFPag", 2, 2, 1, i.UFPag,
            "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido");
    }
    // The integration type alone decides whether card is written. A brand or authorisation number
    // filled while it is tiNaoInformado does not reach the XML.
    if (i.tpIntegra != tiNaoInformado) {
      TKrvXmlNode c = E("card");
      Campo(c, tcStr, "YA04a", "tpIntegra", 1, 1, 1, tpIntegraToStr(i.tpIntegra), "Tipo de Integração para pagamento");
      Campo(c, tcStr, "YA05", "CNPJ", 14, 14, 0, i.CNPJ, "CNPJ(MF)");
      // "No brand" is a model value and not a layout code, so the field is left out instead of
      // converted.
      if (i.tBand != bcNenhum) Campo(c, tcStr, "YA06", "tBand", 2, 2, 0, BandeiraCartaoToStr(i.tBand), "Bandeira da Operadora de Cartão");
      Campo(c, tcStr, "YA07", "cAut", 1, 128, 0, i.cAut, "Número da Autorização");
      Campo(c, tcStr, "YA07a", "CNPJReceb", 14, 14, 0, i.CNPJReceb, "CNPJ do beneficiário do pagamento");
      Campo(c, tcStr, "YA07b", "idTermPag", 0, 40, 0, i.idTermPag, "Identificador do terminal de pagamento");
      x.AppendChild(c);
    }
    // The payment is complete, card included, before it is attached: inside the shared pag for
    // 4.00, or as a group of its own before that.
    if (v4)
      grupos.front().AppendChild(x);
    else
      grupos.push_back(x);
  }
  // The change is the model's own: whoever fills the payments fills it.
  if (v4) Campo(grupos.front(), tcDe2, "YA09", "vTroco", 1, 15, 0, p.vTroco, "Valor do Pagamento");
  // The count is of payments, not of pag elements, so the limit of 100 applies equally to the 4.00
  // form with its single pag. With no payments, 4.00 still returns that one pag and older versions
  // return an empty list.
  AlertarOcorrencias(p.Count(), 100, "YA01", "pag", "");
  return grupos;
}

// There is no gate here: both fields are required and the element is built whatever they hold, so
// call it just for a sale made through an intermediary.
TKrvXmlNode TNFeXmlWriter::GerarGrupoInfIntermed() {
  TKrvXmlNode g = E("infIntermed");
  Campo(g, tcStr, "YB02", "CNPJ", 14, 14, 1, FNFe->infIntermed.CNPJ, "CNPJ do Intermediador da Transação");
  Campo(g, tcStr, "YB03", "idCadIntTran", 2, 60, 1, FNFe->infIntermed.idCadIntTran, "Nome do usuário ou identificação do perfil do vendedor no site do intermediador");
  return g;
}

// Builds the additional information: the two free texts, then the taxpayer's notes, the tax
// authority's notes and the referenced processes, in layout order. Counts over the limits are
// passed on for alerts, but no entry is dropped.
TKrvXmlNode TNFeXmlWriter::GerarGrupoInfAdic() {
  TNivelTag nivel(*this, "<infAdic>");
  TInfAdic& a = FNFe->InfAdic;
  TKrvXmlNode g = E("infAdic");
  Campo(g, tcStr, "Z02", "infAdFisco", 1, 2000, 0, a.infAdFisco, "Informações Adicionais de Interesse do Fisco");
  Campo(g, tcStr, "Z03", "infCpl", 1, 5000, 0, a.infCpl, "Informações Complementares de interesse do Contribuinte");
  AlertarOcorrencias(a.obsCont.Count(), 10, "Z04", "obsCont", "Observações de interesse do Contribuite");
  for (auto& x : GerarGrupoObsCont()) g.AppendChild(x);
  AlertarOcorrencias(a.obsFisco.Count(), 10, "Z07", "obsFisco", "Observações de interesse do Fisco");
  for (auto& x : GerarGrupoObsFisco()) g.AppendChild(x);
  for (auto& x : GerarGrupoProcRef()) g.AppendChild(x);
  AlertarOcorrencias(a.procRef.Count(), 100, "Z10", "procRef", "Observações de interesse do Fisco");
  return g;
}

std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoObsCont() {
  TInfAdic& a = FNFe->InfAdic;
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < a.obsCont.Count(); ++k) {
    TKrvXmlNode x = E("obsCont");
    // The note's name is an attribute, which Campo does not write, so it is set directly and needs
    // its own check through AlertarXCampo.
    x.SetAttribute("xCampo", a.obsCont[k].xCampo);
    AlertarXCampo("ZO5", a.obsCont[k].xCampo);
    Campo(x, tcStr, "Z06", "xTexto", 1, 60, 1, a.obsCont[k].xTexto, "Conteúdo do campo");
    lista.push_back(x);
  }
  return lista;
}

// Same construction as GerarGrupoObsCont, over the tax authority's own collection and with its own
// Ids.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoObsFisco() {
  TInfAdic& a = FNFe->InfAdic;
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < a.obsFisco.Count(); ++k) {
    TKrvXmlNode x = E("obsFisco");
    x.SetAttribute("xCampo", a.obsFisco[k].xCampo);
    AlertarXCampo("ZO8", a.obsFisco[k].xCampo);
    Campo(x, tcStr, "Z09", "xTexto", 1, 60, 1, a.obsFisco[k].xTexto, "Conteúdo do campo");
    lista.push_back(x);
  }
  return lista;
}

std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoProcRef() {
  TInfAdic& a = FNFe->InfAdic;
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < a.procRef.Count(); ++k) {
    auto& r = a.procRef[k];
    TKrvXmlNode x = E("procRef");
    Campo(x, tcStr, "Z11", "nProc", 1, 60, 1, r.nProc, "Identificador do processo ou ato concessório");
    Campo(x, tcStr, "Z12", "indProc", 1, 1, 1, indProcToStr(r.indProc), "Indicador da origem do processo");
    // taNenhum means the process has no kind of act, so the optional field is omitted rather than
    // given a code.
    if (r.tpAto != taNenhum) Campo(x, tcStr, "Z13", "tpAto", 2, 2, 0, tpAtoToStr(r.tpAto), "Tipo do ato concessório");
    lista.push_back(x);
  }
  return lista;
}

// Writes the place of export under the names the note's version uses. The Ids ZA02 and ZA03 serve
// both forms, so it is the tag that tells them apart.
TKrvXmlNode TNFeXmlWriter::GerarGrupoExporta() {
  TExporta& e = FNFe->exporta;
  TKrvXmlNode g = E("exporta");
  // The older form reads its own model fields, UFembarq and xLocEmbarq, and returns early. Filling
  // UFSaidaPais on a 2.00 note therefore has no effect.
  if (!Desde(3.10)) {
    // Older layouts name the place of shipment UFEmbarq and xLocEmbarq, and have no xLocDespacho.
    Campo(g, tcStr, "ZA02", "UFEmbarq", 2, 2, 1, e.UFembarq, "Sigla da UF onde ocorrerá o embarque dos produtos");
    if (!ValidarUF(e.UFembarq))
      RegistrarAlerta("ZA02", "UFEmbarq", "Sigla da UF onde ocorrerá o embarque dos produtos", ERR_MSG_INVALIDO);
    Campo(g, tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, e.xLocEmbarq, "Local onde ocorrerá o embarque dos produtos");
    return g;
  }
  Campo(g, tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, e.UFSaidaPais, "Sigla da UF onde ocorrerá o embarque dos produtos");
  // The state is required, so it is checked without first testing for blank, unlike the optional
  // states of the transport group.
  if (!ValidarUF(e.UFSaidaPais))
    RegistrarAlerta("ZA02", "UFSaidaPais", "Sigla da UF onde ocorrerá o embarque dos produtos", ERR_MSG_INVALIDO);
  Campo(g, tcStr, "ZA03", "xLocExporta", 1, 60, 1, e.xLocExporta, "Local onde ocorrerá o embarque dos produtos");
  Campo(g, tcStr, "ZA04", "xLocDespacho", 1, 60, 0, e.xLocDespacho, "Local de despacho");
  return g;
}

// The three purchase references are optional and are not tested here, so with none of them filled
// the element has no content of its own.
TKrvXmlNode TNFeXmlWriter::GerarGrupoCompra() {
  TKrvXmlNode g = E("compra");
  Campo(g, tcStr, "ZB02", "xNEmp", 1, 22, 0, FNFe->compra.xNEmp, "Nota de Empenho");
  Campo(g, tcStr, "ZB03", "xPed", 1, 60, 0, FNFe->compra.xPed, "Pedido");
  Campo(g, tcStr, "ZB04", "xCont", 1, 60, 0, FNFe->compra.xCont, "Contrato");
  return g;
}

// Sugar-cane supply: daily quantities (at most 31) and deductions (at most 10).
TKrvXmlNode TNFeXmlWriter::GerarGrupoCana() {
  Tcana& c = FNFe->cana;
  TKrvXmlNode g = E("cana");
  Campo(g, tcStr, "ZC02", "safra", 4, 9, 0, c.safra, "Identificação da safra");
  Campo(g, tcStr, "ZC03", "ref", 4, 9, 0, c.ref, "Mês e ano de referência");
  AlertarOcorrencias(c.fordia.Count(), 31, "ZC04", "forDia", "Grupo de Fornecimento diário de cana");
  // The daily supplies must come before the monthly totals, and the deductions between those
  // totals and the closing values. The totals are read from the model and not summed from the days
  // written here.
  for (auto& d : GerarGrupoForDia()) Anexar(g, d);
  Campo(g, tcDe10, "ZC07", "qTotMes", 1, 21, 1, c.qTotMes, "Quantidade Total do Mês");
  Campo(g, tcDe10, "ZC08", "qTotAnt", 1, 21, 1, c.qTotAnt, "Quantidade Total Anterior");
  Campo(g, tcDe10, "ZC09", "qTotGer", 1, 21, 1, c.qTotGer, "Quantidade Total Geral");
  AlertarOcorrencias(c.deduc.Count(), 10, "ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições");
  for (auto& d : GerarGrupoDeduc()) Anexar(g, d);
  Campo(g, tcDe2, "ZC13", "vFor", 1, 15, 1, c.vFor, "Valor dos fornecimentos");
  Campo(g, tcDe2, "ZC14", "vTotDed", 1, 15, 1, c.vTotDed, "Valor Total da Dedução");
  Campo(g, tcDe2, "ZC15", "vLiqFor", 1, 15, 1, c.vLiqFor, "Valor Líquido dos fornecimentos");
  return g;
}

// Builds one element per day of supply. The day is the attribute that identifies the entry;
// repeated days are written as they come.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoForDia() {
  Tcana& c = FNFe->cana;
  std::vector<TKrvXmlNode> lista;
  for (int i = 0; i < c.fordia.Count(); ++i) {
    TKrvXmlNode d = E("forDia");
    d.SetAttribute("dia", std::to_string(c.fordia[i].dia));
    Campo(d, tcDe10, "ZC06", "qtde", 11, 21, 1, c.fordia[i].qtde, "Quantidade");
    lista.push_back(d);
  }
  return lista;
}

// Builds one element per deduction, with description and amount both required. Their sum, vTotDed,
// is written by GerarGrupoCana from the model.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarGrupoDeduc() {
  Tcana& c = FNFe->cana;
  std::vector<TKrvXmlNode> lista;
  for (int i = 0; i < c.deduc.Count(); ++i) {
    TKrvXmlNode d = E("deduc");
    Campo(d, tcStr, "ZC11", "xDed", 1, 60, 1, c.deduc[i].xDed, "Descrição da Dedução");
    Campo(d, tcDe2, "ZC12", "vDed", 1, 15, 1, c.deduc[i].vDed, "Valor da Dedução");
    lista.push_back(d);
  }
  return lista;
}

// Agricultural data: the pesticide prescriptions when there are any, else the transit guide.
TKrvXmlNode TNFeXmlWriter::GerarAgropecuario() {
  Tagropecuario& a = FNFe->agropecuario;
  TKrvXmlNode g = E("agropecuario");
  // The two contents exclude each other: a single prescription is enough for the transit guide to
  // be ignored, even when the guide is filled.
  if (a.defensivo.Count() > 0) {
    for (auto& d : GerarDefensivo()) Anexar(g, d);
    AlertarOcorrencias(a.defensivo.Count(), 20, "ZF02", "defensivo", "");
    return g;
  }
  TguiaTransito& t = a.guiaTransito;
  // With no prescriptions the guide is written without testing its fields, so the caller must know
  // that the note has agricultural data.
  TKrvXmlNode d = E("guiaTransito");
  Campo(d, tcStr, "ZF06", "tpGuia", 0, 1, 1, tpGuiaToStr(t.tpGuia));
  Campo(d, tcStr, "ZF05", "UFGuia", 0, 2, 1, t.UFGuia);
  Campo(d, tcStr, "ZF07", "serieGuia", 1, 9, 0, t.serieGuia);
  // The model keeps the guide number as text and the layout wants an integer: "000123" goes out as
  // 123, and text that is not a number falls back to 0.
  Campo(d, tcInt, "ZF08", "nGuia", 1, 9, 1, StrToIntDef(t.nGuia, 0));
  Anexar(g, d);
  return g;
}

// Builds one element per prescription, pairing its number with the CPF of the technician
// responsible; both are required.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarDefensivo() {
  Tagropecuario& a = FNFe->agropecuario;
  std::vector<TKrvXmlNode> lista;
  for (int i = 0; i < a.defensivo.Count(); ++i) {
    TKrvXmlNode d = E("defensivo");
    Campo(d, tcStr, "ZF03", "nReceituario", 1, 30, 1, a.defensivo[i].nReceituario);
    Campo(d, tcStr, "ZF03a", "CPFRespTec", 1, 11, 1, a.defensivo[i].CPFRespTec);
    lista.push_back(d);
  }
  return lista;
}

// The interstate sharing of ICMS for a final consumer in another state, written for an item whose
// sharing percentage is positive.
TKrvXmlNode TNFeXmlWriter::GerarGrupoICMSUFDest(TICMSUFDest& u) {
  TKrvXmlNode d = E("ICMSUFDest");
  Campo(d, tcDe2, "NA03", "vBCUFDest", 1, 15, 1, u.vBCUFDest, "Valor da BC do ICMS na UF do destinatário");
  // The fund's own base exists from 4.00 on. Earlier versions go from the ICMS base directly to
  // the rates.
  if (Desde(4.00))
    Campo(d, tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 1, u.vBCFCPUFDest, "Valor da BC FCP na UF do destinatário");
  Campo(d, FormatoValor4ou2, "NA05", "pFCPUFDest", 1, MaxAliq(), 1, u.pFCPUFDest, "Percentual do FCP na UF de destino");
  Campo(d, FormatoValor4ou2, "NA07", "pICMSUFDest", 1, MaxAliq(), 1, u.pICMSUFDest, "Alíquota interna da UF do destinatário");
  // The interstate rate keeps two decimals and five characters in every version, as in "12.00",
  // while the rates around it take format and size from FormatoValor4ou2 and MaxAliq().
  Campo(d, tcDe2, "NA09", "pICMSInter", 1, 5, 1, u.pICMSInter, "Alíquota interestadual das UF envolvidas");
  Campo(d, FormatoValor4ou2, "NA11", "pICMSInterPart", 1, MaxAliq(), 1, u.pICMSInterPart, "Percentual provisório de partilha");
  Campo(d, tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, u.vFCPUFDest, "Valor do ICMS do FCP da UF de destino");
  Campo(d, tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, u.vICMSUFDest, "Valor do ICMS de partilha para a UF do destinatário");
  Campo(d, tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, u.vICMSUFRemet, "Valor do ICMS de partilha para a UF do remetente");
  return d;
}

// Writes the contact data of the company responsible for the software, then the security code's Id
// and hash when there is a source for them.
TKrvXmlNode TNFeXmlWriter::GerarGrupoInfRespTec() {
  TNivelTag nivel(*this, "<infRespTec>");
  TinfRespTec& r = FNFe->infRespTec;
  TKrvXmlNode g = E("infRespTec");
  Anexar(g, AdicionarCNPJ("#82", r.CNPJ, 1058, true));
  Campo(g, tcStr, "#083", "xContato", 2, 60, 1, r.xContato, "Nome da pessoa a ser contatada");
  Campo(g, tcStr, "#084", "email", 6, 60, 1, r.email, "Endereço de E-mail");
  Campo(g, tcStr, "#085", "fone", 7, 12, 1, r.fone, "Telefone");
  static const char* kDescId = "Identificador do código de segurança do responsável técnico";
  static const char* kDescHash = "Hash do token do código de segurança do responsável técnico";
  // The writer's own code takes precedence over a stored hash. The hash is computed from
  // FpChaveNFe, so the access key must already be set when this runs. Id and code are needed
  // together: with one missing, the stored pair is tried, and without that neither field is
  // written.
  if (IdCSRT != 0 && !CSRT.empty()) {
    Campo(g, tcInt, "#086", "idCSRT", 2, 2, 1, IdCSRT, kDescId);
    Campo(g, tcStr, "#087", "hashCSRT", 28, 28, 1, CalcularHashCSRT(CSRT, FpChaveNFe), kDescHash);
  } else if (r.idCSRT > 0 && !r.hashCSRT.empty()) {
    // A stored note read back keeps the hash it was issued with: without it, writing the note
    // again would drop a group of the signed document.
    Campo(g, tcInt, "#086", "idCSRT", 2, 2, 1, r.idCSRT, kDescId);
    Campo(g, tcStr, "#087", "hashCSRT", 28, 28, 1, r.hashCSRT, kDescHash);
  }
  return g;
}

// Rebuilds the authorisation protocol from the stored answer of the tax authority. It goes around
// Campo, whose formatting and checks could alter values that were fixed when the note was
// authorised.
TKrvXmlNode TNFeXmlWriter::GerarGrupoProtNFe() {
  TProcNFe& p = FNFe->procNFe;
  TKrvXmlNode g = FDocument->CreateElement("protNFe");
  g.SetAttribute("versao", FloatToString(FNFe->infNFe.Versao, '.', 2));
  TKrvXmlNode inf = E("infProt");
  // The authority's values go back as they came: plain text, always, no size check nor alert.
  auto Texto = [&](const char* tag, const std::string& texto) {
    // An empty value still produces its element, without text, so the sequence inside infProt
    // stays complete.
    TKrvXmlNode x = E(tag);
    if (!texto.empty()) x.SetText(texto);
    inf.AppendChild(x);
  };
  Texto("tpAmb", TpAmbToStr(p.tpAmb));
  Texto("verAplic", p.verAplic);
  // An empty chNFe is refused by the schema: the note's own key stands in for it.
  Texto("chNFe", p.chNFe.empty() ? FpChaveNFe : p.chNFe);
  // From 3.10 the receipt time carries a UTC offset, which is why the time zone setting and the
  // issuer's state are passed. Before that it is plain local time; in this format string nn stands
  // for minutes, as mm is already the month.
  Texto("dhRecbto", Desde(3.10) ? DateTimeTodh(p.dhRecbto, p.TimeZoneConf, CodigoUFParaUF(FNFe->Ide.cUF))
                                : FormatDateTime("yyyy-mm-ddThh:nn:ss", p.dhRecbto));
  Texto("nProt", p.nProt);
  Texto("digVal", p.digVal);
  Texto("cStat", std::to_string(p.cStat));
  Texto("xMotivo", p.xMotivo);
  // The authority's message to the taxpayer is kept when it sent one: leaving it out would lose a
  // stored value.
  if (p.cMsg != 0 || !p.xMsg.empty()) {
    // A message without a code still gets cMsg, as "0", because the code comes before the text; a
    // code without a message is written alone.
    Texto("cMsg", std::to_string(p.cMsg));
    if (!p.xMsg.empty()) Texto("xMsg", p.xMsg);
  }
  g.AppendChild(inf);
  return g;
}

}  // namespace kv::fiscal
