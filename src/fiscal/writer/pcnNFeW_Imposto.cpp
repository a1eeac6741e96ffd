// Tax groups of an item: ICMS (regular and Simples Nacional), IPI, II, PIS, COFINS, ISSQN, the
// interstate destination share, and the tax-reform groups IS and IBS/CBS.
#include <cmath>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/writer/pcnNFeW.h"
#include "fiscal/writer/pcnNFeW_Leiaute.h"

namespace kv::fiscal {

namespace {
double D(Currency c) { return static_cast<double>(c); }
}  // namespace

TKrvXmlNode TNFeXmlWriter::GerarImposto(TDetCollectionItem& det) {
  TNivelTag nivel(*this, "<imposto>");
  TImposto& im = det.Imposto;
  TKrvXmlNode g = E("imposto");
  Campo(g, tcDe2, "M02", "vTotTrib", 1, 15, 0, im.vTotTrib, "Valor aproximado total de tributos");
  const TIde& ide = FNFe->Ide;
  // Credit and debit notes carry the classic groups only for the purposes that move goods.
  const bool classicos = (ide.finNFe != fnCredito && ide.finNFe != fnDebito && ide.gCompraGov.tpOperGov != togRecebimentoPag) ||
                         ide.tpNFCredito == tcRetorno || ide.tpNFCredito == tcReducaoValores ||
                         ide.tpNFCredito == tcRetornoRecusaParcial || ide.tpNFDebito == tdPerdaEmEstoque;
  const double versao = FNFe->infNFe.Versao;
  const bool servico = im.ISSQN.cSitTrib != ISSQNcSitTribVazio || (versao > 3.00 && !im.ISSQN.cListServ.empty());
  // A note without the classic groups goes straight to the reform's groups below.
  if (classicos && !servico) {
    g.AppendChild(GerarICMS(im.ICMS));
    Anexar(g, GerarIPI(im.IPI));
    Anexar(g, GerarII(det));
  } else if (classicos) {
    if (versao >= 3.00) Anexar(g, GerarIPI(im.IPI));
    Anexar(g, GerarISSQN(im.ISSQN));
  }
  if (classicos) {
    Anexar(g, GerarPIS(im.PIS));
    Anexar(g, GerarPISST(im.PISST));
    Anexar(g, GerarCOFINS(im.COFINS));
    Anexar(g, GerarCOFINSST(im.COFINSST));
  }
  if (classicos && im.ICMSUFDest.pICMSInterPart > 0) g.AppendChild(GerarGrupoICMSUFDest(im.ICMSUFDest));
  if (!im.ISel.CSTIS.empty() && Pos(im.ISel.vBCIS)) g.AppendChild(GerarIS(im.ISel));
  Anexar(g, GerarIBSCBS(im.IBSCBS));
  return g;
}

TKrvXmlNode TNFeXmlWriter::GerarII(TDetCollectionItem& det) {
  TImposto& im = det.Imposto;
  // An import operation (CFOP 3xxx) carries its II group even with every value zero.
  if (!(D(im.II.vBc) > 0 || D(im.II.vDespAdu) > 0 || D(im.II.vII) > 0 || D(im.II.vIOF) > 0 ||
        OnlyNumber(det.Prod.CFOP).rfind('3', 0) == 0))
    return {};
  TKrvXmlNode ii = E("II");
  Campo(ii, tcDe2, "P02", "vBC", 1, 15, 1, im.II.vBc, "Valor BC do Imposto de Importação");
  Campo(ii, tcDe2, "P03", "vDespAdu", 1, 15, 1, im.II.vDespAdu, "Valor despesas aduaneiras");
  Campo(ii, tcDe2, "P04", "vII", 1, 15, 1, im.II.vII, "Valor Imposto de Importação");
  Campo(ii, tcDe2, "P04", "vIOF", 1, 15, 1, im.II.vIOF, "Valor Imposto sobre Operações Financeiras");
  return ii;
}

// ----------------------------------------------------------------------------------------- ICMS

std::string TNFeXmlWriter::SufixoGrupoICMS(TCSTIcms cst) const {
  switch (cst) {
    case cst00: return "00";
    case cst02: return "02";
    case cst10: return "10";
    case cst15: return "15";
    case cst20: return "20";
    case cst30: return "30";
    case cst40: case cst41: case cst50: return "40";
    case cst51: return "51";
    case cst53: return "53";
    case cst60: return "60";
    case cst61: return "61";
    case cst70: return "70";
    case cst80: return "80";
    case cst81: return "81";
    case cst90: return "90";
    case cstPart10: case cstPart90: return "Part";
    case cstRep41: return "ST";
    // Below 4.00 the retained ST of another state is written in ICMS60.
    case cstRep60: return FNFe->infNFe.Versao >= 4.00 ? "ST" : "60";
    default: return "";
  }
}

TKrvXmlNode TNFeXmlWriter::GerarICMS(TICMS& c) {
  TNivelTag nivel(*this, "<ICMS>");
  FormatoAliq4ou2 = FormatoValor4ou2;
  TKrvXmlNode icms = E("ICMS");
  const bool sn = FNFe->Emit.CRT == crtSimplesNacional || FNFe->Emit.CRT == crtMEI;
  // The monophasic fuel situations have groups of their own whatever the issuer's regime.
  const bool monofasico = c.CST == cst02 || c.CST == cst15 || c.CST == cst53 || c.CST == cst61;
  // Past the monophasic situations a Simples issuer's item is written by its CSOSN alone.
  if (sn && !monofasico) {
    icms.AppendChild(GerarICMSSN(c));
    return icms;
  }
  // cstPart20 has no group name of its own: an inner "ICMS" would be refused by the schema and lose its
  // values, so it takes the group whose fields it carries.
  const std::string sufixo = c.CST == cstPart20 ? std::string("20") : SufixoGrupoICMS(c.CST);
  // The group bears the situation's suffix (80 and 81 too); a situation without one (none given, 45,
  // another state's 90, ...) is an inner "ICMS" holding its origin and code, and an empty code
  // raises its own alert.
  TKrvXmlNode g = E("ICMS" + sufixo);
  const std::string cst = c.CST == cstPart10 || c.CST == cstRep41 ? std::string("10") : c.CST == cstPart90 ? std::string("90")
                        : c.CST == cstRep60 ? std::string("60") : CSTICMSToStr(c.CST);
  const std::string cstTxt = c.CST == cstRep41 ? std::string("41") : cst;
  Campo(g, tcStr, "N11", "orig", 1, 1, 1, OrigToStr(c.orig), "Origem da mercadoria");
  Campo(g, tcStr, "N12", "CST", 2, 2, 1, cstTxt, "Código da situação tributária");

  // The three together, ICMS90 too: the schema wants all three once the block is there, so one left
  // out at zero would have the note refused.
  auto FCP = [&](bool comBase) {
    if (!Desde(4.00) || (!Pos(c.vFCP) && !Pos(c.pFCP) && !(comBase && Pos(c.vBCFCP)))) return;
    if (comBase) Campo(g, tcDe2, "N17a", "vBCFCP", 1, 15, 1, c.vBCFCP, "Valor da Base de Cálculo do FCP");
    Campo(g, FormatoAliq4ou2, "N17b", "pFCP", 1, MaxAliq(), 1, c.pFCP, "Percentual do Fundo de Combate à Pobreza");
    Campo(g, tcDe2, "N17c", "vFCP", 1, 15, 1, c.vFCP, "Valor do Fundo de Combate à Pobreza");
  };
  // A desoneration counts only when positive: a negative value is absent.
  auto Deson = [&](double desde = 3.10) {
    if (!Pos(c.vICMSDeson) || !Desde(desde)) return;
    Campo(g, tcDe2, "N27a", "vICMSDeson", 1, 15, 1, c.vICMSDeson, "Valor do ICMS desonerado");
    Campo(g, tcStr, "N28", "motDesICMS", 1, 2, 1, motDesICMSToStr(c.motDesICMS), "Motivo da desoneração do ICMS");
    if (c.indDeduzDeson != tieNenhum && Desde(4.00))
      Campo(g, tcStr, "N28b", "indDeduzDeson", 1, 1, 0, c.indDeduzDeson == tieSim ? "1" : "0", "Indica se o valor do ICMS desonerado é deduzido");
  };
  auto DesonST = [&]() {
    if (!Pos(c.vICMSSTDeson) || !Desde(4.00)) return;
    Campo(g, tcDe2, "N33a", "vICMSSTDeson", 1, 15, 1, c.vICMSSTDeson, "Valor do ICMS-ST desonerado");
    Campo(g, tcStr, "N33b", "motDesICMSST", 1, 2, 1, motDesICMSToStr(c.motDesICMSST), "Motivo da desoneração do ICMS-ST");
  };
  auto Retido = [&](bool comDestino) {
    // A document read with its retained group at zero writes it back: left out, the stored signed note
    // rewritten would no longer be the document the authority authorised.
    if (comDestino || c.STRetInformado || c.vBCSTRet > 0 || c.pST > 0 || c.vICMSSubstituto > 0 || c.vICMSSTRet > 0 ||
        ForcarTagRejeicao938())
      CamposICMSSTRetido(g, c);
    CamposFCPSTRet(g, c);
    if (comDestino) {
      Campo(g, tcDe2, "N31", "vBCSTDest", 1, 15, 1, c.vBCSTDest, "Valor da BC do ICMS ST da UF destino");
      Campo(g, tcDe2, "N32", "vICMSSTDest", 1, 15, 1, c.vICMSSTDest, "Valor do ICMS ST da UF destino");
    }
    CamposICMSEfetivo(g, c);
  };
  // A value the group cannot carry is an alert on the situation code, under the code's own description.
  const TCampoLeiaute* campoCST = CampoLeiaute(g.Name(), "CST", "", FNFe->infNFe.Versao);
  auto ComMotivoNaoPermitido = [&](const char* campo, bool preenchido) {
    if (preenchido)
      RegistrarAlerta("N12", campo, campoCST ? campoCST->descricao : "", std::string(ERR_MSG_INVALIDO) + " [CST " + cstTxt + "]");
  };
  auto ForaDoGrupoICMS90 = [&]() {
    ComMotivoNaoPermitido("cBenefRBC", !Trim(c.cBenefRBC).empty());
    ComMotivoNaoPermitido("vICMSOp", Nz(c.vICMSOp));
    ComMotivoNaoPermitido("pDif", Nz(c.pDif, 4));
    ComMotivoNaoPermitido("vICMSDif", Nz(c.vICMSDif));
    ComMotivoNaoPermitido("pFCPDif", Nz(c.pFCPDif, 4));
    ComMotivoNaoPermitido("vFCPDif", Nz(c.vFCPDif));
    ComMotivoNaoPermitido("vFCPEfet", Nz(c.vFCPEfet));
  };

  switch (c.CST) {
    case cst00: CamposBaseICMS(g, c, false, false); FCP(false); break;
    case cst02:
      Campo(g, tcDe4, "N37a", "qBCMono", 1, 15, 1, c.qBCMono, "Quantidade tributada");
      Campo(g, tcDe4, "N37b", "adRemICMS", 1, 7, 1, c.adRemICMS, "Alíquota ad rem do imposto");
      Campo(g, tcDe2, "N37c", "vICMSMono", 1, 15, 1, c.vICMSMono, "Valor do ICMS próprio");
      break;
    case cst10:
      CamposBaseICMS(g, c, false, false); FCP(true); CamposICMSST(g, c); DesonST();
      // The partition fields (pRedBC, pBCOp, UFST) and vICMSDeson have no place in ICMS10: the
      // schema refuses them there, so each stored one is an alert rather than a value silently lost.
      ComMotivoNaoPermitido("pRedBC", Nz(c.pRedBC, 4));
      ComMotivoNaoPermitido("pBCOp", Nz(c.pBCOp, 4));
      ComMotivoNaoPermitido("UFST", !Trim(c.UFST).empty());
      ComMotivoNaoPermitido("vICMSDeson", Nz(c.vICMSDeson));
      break;
    case cst15:
      Campo(g, tcDe4, "N37a", "qBCMono", 1, 15, 1, c.qBCMono, "Quantidade tributada");
      Campo(g, tcDe4, "N37b", "adRemICMS", 1, 7, 1, c.adRemICMS, "Alíquota ad rem do imposto");
      Campo(g, tcDe2, "N37c", "vICMSMono", 1, 15, 1, c.vICMSMono, "Valor do ICMS próprio");
      Campo(g, tcDe4, "N37d", "qBCMonoReten", 1, 15, 1, c.qBCMonoReten, "Quantidade tributada sujeita a retenção");
      Campo(g, tcDe4, "N37e", "adRemICMSReten", 1, 7, 1, c.adRemICMSReten, "Alíquota ad rem do imposto com retenção");
      Campo(g, tcDe2, "N37f", "vICMSMonoReten", 1, 15, 1, c.vICMSMonoReten, "Valor do ICMS com retenção");
      // The reduction pair goes with a taxed quantity; a stored reduction is never dropped.
      if (Nz(c.qBCMono, 4) || Nz(c.pRedAdRem)) {
        Campo(g, tcDe2, "N37g", "pRedAdRem", 1, 5, 1, c.pRedAdRem, "Percentual de redução do valor da alíquota ad rem");
        Campo(g, tcStr, "N37h", "motRedAdRem", 1, 1, 1, motRedAdRemToStr(c.motRedAdRem), "Motivo da redução do ad rem");
      }
      break;
    case cst20: case cstPart20: CamposBaseICMS(g, c, true, false); FCP(true); Deson(c.CST == cstPart20 ? 4.00 : 3.10); break;
    case cst30:
      CamposICMSST(g, c);
      Deson();
      break;
    case cst40: case cst41: case cst50:
      if (FNFe->infNFe.Versao >= 3.10) {
        Deson();
      } else {
        Campo(g, tcDe2, "N17", "vICMS", 1, 15, 0, c.vICMS, "Valor do ICMS");
        if (c.vICMS > 0) Campo(g, tcStr, "N28", "motDesICMS", 1, 1, 0, motDesICMSToStr(c.motDesICMS), "Motivo da desoneração do ICMS");
      }
      break;
    case cst51: {
      // Rio de Janeiro, São Paulo and Paraná want every value of the deferral, zeros included.
      const int r = FNFe->Ide.cUF == 33 || FNFe->Ide.cUF == 35 || FNFe->Ide.cUF == 41 ? 1 : 0;
      if (c.modBC != dbiNenhum)
        Campo(g, tcStr, "N13", "modBC", 1, 1, r, modBCToStr(c.modBC), "Modalidade de determinação da BC do ICMS");
      Campo(g, FormatoAliq4ou2, "N14", "pRedBC", 1, MaxAliq(), r, c.pRedBC, "Percentual da Redução de BC");
      Campo(g, tcStr, "N14a", "cBenefRBC", 8, 10, 0, c.cBenefRBC, "Código de benefício fiscal da redução de base");
      Campo(g, tcDe2, "N15", "vBC", 1, 15, r, c.vBC, "Valor da BC do ICMS");
      Campo(g, FormatoAliq4ou2, "N16", "pICMS", 1, MaxAliq(), r, c.pICMS, "Alíquota do imposto");
      Campo(g, tcDe2, "N16a", "vICMSOp", 1, 15, r, c.vICMSOp, "Valor do ICMS da Operação");
      Campo(g, FormatoAliq4ou2, "N16b", "pDif", 1, MaxAliq(), r, c.pDif, "Percentual do diferimento");
      Campo(g, tcDe2, "N16c", "vICMSDif", 1, 15, r, c.vICMSDif, "Valor do ICMS diferido");
      Campo(g, tcDe2, "N17", "vICMS", 1, 15, r, c.vICMS, "Valor do ICMS");
      FCP(true);
      if (Desde(4.00) && (Pos(c.pFCPDif, 4) || Pos(c.vFCPDif) || Pos(c.vFCPEfet))) {
        Campo(g, FormatoAliq4ou2, "N17d", "pFCPDif", 1, MaxAliq(), 1, c.pFCPDif, "Percentual do diferimento do FCP");
        Campo(g, tcDe2, "N17e", "vFCPDif", 1, 15, 1, c.vFCPDif, "Valor do FCP diferido");
        Campo(g, tcDe2, "N17f", "vFCPEfet", 1, 15, 0, c.vFCPEfet, "Valor efetivo do FCP");
      }
      break;
    }
    case cst53:
      Campo(g, tcDe4, "N37a", "qBCMono", 1, 15, 1, c.qBCMono, "Quantidade tributada");
      Campo(g, tcDe4, "N37b", "adRemICMS", 1, 7, 0, c.adRemICMS, "Alíquota ad rem do imposto");
      Campo(g, tcDe2, "N37i", "vICMSMonoOp", 1, 15, 0, c.vICMSMonoOp, "Valor do ICMS da operação");
      if (std::fabs(c.pDif - 100.0) < 1e-9)
        Campo(g, tcDe2, "N16b", "pDif", 1, 7, 0, c.pDif, "Percentual do diferimento");
      else
        Campo(g, tcDe4, "N16b", "pDif", 1, 7, 0, c.pDif, "Percentual do diferimento");
      Campo(g, tcDe2, "N37j", "vICMSMonoDif", 1, 15, 0, c.vICMSMonoDif, "Valor do ICMS diferido");
      Campo(g, tcDe2, "N37c", "vICMSMono", 1, 15, 0, c.vICMSMono, "Valor do ICMS próprio devido");
      break;
    case cst60:
      if (Desde(2.00)) {
        Retido(false);
      } else {
        // Before 2.00 the group holds the substitution's base and value instead of the retained ones.
        Campo(g, tcDe2, "N21", "vBCST", 1, 15, 1, c.vBCST, "Valor da BC do ICMS ST");
        Campo(g, tcDe2, "N23", "vICMSST", 1, 15, 1, c.vICMSST, "Valor do ICMS ST");
      }
      break;
    case cst61:
      Campo(g, tcDe4, "N37k", "qBCMonoRet", 1, 15, 1, c.qBCMonoRet, "Quantidade tributada retida anteriormente");
      Campo(g, tcDe4, "N37l", "adRemICMSRet", 1, 7, 1, c.adRemICMSRet, "Alíquota ad rem do imposto retido anteriormente");
      Campo(g, tcDe2, "N37m", "vICMSMonoRet", 1, 15, 1, c.vICMSMonoRet, "Valor do ICMS retido anteriormente");
      break;
    case cst70: CamposBaseICMS(g, c, true, false); FCP(true); CamposICMSST(g, c); Deson(3.00); DesonST(); break;
    case cst90:
      if (Pos(c.vBC) || Pos(c.vICMS)) {
        CamposBaseICMS(g, c, false, true);
        FCP(true);
      } else {
        // The schema's ICMS90 holds the FCP only after its own base and value: without them a stored
        // FCP value is an alert, never dropped silently.
        ComMotivoNaoPermitido("vFCP", Pos(c.vBCFCP) || Pos(c.pFCP) || Pos(c.vFCP));
      }
      if (Pos(c.vBCST) || Pos(c.vICMSST) || Pos(c.pICMSST))
        CamposICMSST(g, c);
      else  // likewise the FCP-ST goes only with the substitution's base and value
        ComMotivoNaoPermitido("vFCPST", Pos(c.vBCFCPST) || Pos(c.pFCPST) || Pos(c.vFCPST));
      Deson();
      DesonST();
      // The schema's ICMS90 has no benefit code, no deferral, no deferred FCP and no partition fields:
      // writing them would have the note refused, so each stored one is an alert, never lost silently.
      ForaDoGrupoICMS90();
      ComMotivoNaoPermitido("pBCOp", Nz(c.pBCOp, 4));
      ComMotivoNaoPermitido("UFST", !Trim(c.UFST).empty());
      break;
    case cstPart10: case cstPart90:
      // Own and substitution fields always, for CST 90 too: the schema's ICMSPart requires them; its
      // FCP-ST block is kept for CST 90 as well, since leaving it out would lose a stored value.
      CamposBaseICMS(g, c, false, true);
      CamposICMSST(g, c);
      Campo(g, FormatoAliq4ou2, "N25", "pBCOp", 1, MaxAliq(), 1, c.pBCOp, "Percentual da BC operação própria");
      Campo(g, tcStr, "N24", "UFST", 2, 2, 1, c.UFST, "UF para qual é devido o ICMS ST");
      // The schema's ICMSPart has no place for the relief, the operation's FCP or the ST relief:
      // written there, they had the note refused as invalid, so a stored one is an alert instead
      // (never dropped silently).
      ComMotivoNaoPermitido("vICMSDeson", Nz(c.vICMSDeson));
      ComMotivoNaoPermitido("vFCP", Nz(c.vBCFCP) || Nz(c.pFCP, 4) || Nz(c.vFCP));
      ComMotivoNaoPermitido("vICMSSTDeson", Nz(c.vICMSSTDeson));
      if (c.CST == cstPart90) ForaDoGrupoICMS90();
      break;
    case cstRep41: case cstRep60:
      if (Desde(4.00) || c.CST == cstRep41) {
        Retido(true);
      } else {
        // ICMS60 below 4.00 holds only the retained pair; the schema refuses the destination
        // values there, so a stored one becomes an alert instead of being silently lost.
        Campo(g, tcDe2, "N26", "vBCSTRet", 1, 15, 1, c.vBCSTRet, "Valor da BC do ICMS ST retido");
        Campo(g, tcDe2, "N27", "vICMSSTRet", 1, 15, 1, c.vICMSSTRet, "Valor do ICMS ST retido");
        ComMotivoNaoPermitido("vBCSTDest", Nz(c.vBCSTDest));
        ComMotivoNaoPermitido("vICMSSTDest", Nz(c.vICMSSTDest));
      }
      // Before 4.00 the schema's ICMSST (and ICMS60) has no FCP retained nor effective values: the
      // note would be refused with them, so a stored one is an alert instead of being lost silently.
      if (!Desde(4.00)) {
        ComMotivoNaoPermitido("vBCFCPSTRet", Nz(c.vBCFCPSTRet) || Nz(c.pFCPSTRet, 4) || Nz(c.vFCPSTRet));
        ComMotivoNaoPermitido("pRedBCEfet", Nz(c.pRedBCEfet, 4) || Nz(c.vBCEfet) || Nz(c.pICMSEfet, 4) || Nz(c.vICMSEfet));
      }
      break;
    default: break;
  }
  icms.AppendChild(g);
  return icms;
}

TKrvXmlNode TNFeXmlWriter::GerarICMSSN(TICMS& c) {
  std::string tag;
  switch (c.CSOSN) {
    case csosn101: tag = "ICMSSN101"; break;
    case csosn102: case csosn103: case csosn300: case csosn400: tag = "ICMSSN102"; break;
    case csosn201: tag = "ICMSSN201"; break;
    case csosn202: case csosn203: tag = "ICMSSN202"; break;
    case csosn500: tag = "ICMSSN500"; break;
    case csosn900: tag = "ICMSSN900"; break;
    default: tag = "ICMSSN"; break;
  }
  TKrvXmlNode g = E(tag);
  const bool origOpcional = c.CSOSN == csosn102 || c.CSOSN == csosn103 || c.CSOSN == csosn300 ||
                            c.CSOSN == csosn400 || c.CSOSN == csosn900;
  Campo(g, tcStr, "N11", "orig", 1, 1, origOpcional ? 0 : 1, OrigToStr(c.orig), "Origem da mercadoria");
  Campo(g, tcStr, "N12a", "CSOSN", 3, 3, 1, CSOSNIcmsToStr(c.CSOSN), "Código de Situação da Operação – SIMPLES NACIONAL");
  auto Credito = [&](int oc) {
    Campo(g, FormatoAliq4ou2, "N29", "pCredSN", 1, MaxAliq(), oc, c.pCredSN, "Alíquota aplicável de cálculo do crédito");
    Campo(g, tcDe2, "N30", "vCredICMSSN", 1, 15, oc, c.vCredICMSSN, "Valor crédito do ICMS");
  };
  switch (c.CSOSN) {
    case csosn101: Credito(1); break;
    case csosn201: CamposICMSST(g, c); Credito(1); break;
    case csosn202: case csosn203: CamposICMSST(g, c); break;
    case csosn500:
      // Read at zero, written back at zero: the stored signed note must stay the document authorised.
      if (c.STRetInformado || c.vBCSTRet > 0 || c.pST > 0 || c.vICMSSubstituto > 0 || c.vICMSSTRet > 0 ||
          ForcarTagRejeicao938())
        CamposICMSSTRetido(g, c);
      CamposFCPSTRet(g, c);
      CamposICMSEfetivo(g, c);
      break;
    case csosn900:
      if (Pos(c.vBC) || Pos(c.vICMS)) CamposBaseICMS(g, c, false, true);
      // The schema's ICMSSN900 has no place for the operation's own FCP: a stored one is an alert,
      // never dropped silently.
      if (Pos(c.vBCFCP) || Pos(c.pFCP) || Pos(c.vFCP))
        RegistrarAlerta("N12a", "vFCP", "Código de Situação da Operação – Simples Nacional",
                        std::string(ERR_MSG_INVALIDO) + " [CSOSN 900]");
      if (Pos(c.vBCST) || Pos(c.vICMSST))
        CamposICMSST(g, c);
      else if (Pos(c.vBCFCPST) || Pos(c.pFCPST) || Pos(c.vFCPST))
        // The schema's ICMSSN900 holds the FCP-ST only with the substitution's base and value: a stored
        // one without them is an alert, never dropped silently.
        RegistrarAlerta("N12a", "vFCPST", "Código de Situação da Operação – Simples Nacional",
                        std::string(ERR_MSG_INVALIDO) + " [CSOSN 900]");
      if (c.pCredSN > 0) Credito(1);
      break;
    default: break;
  }
  return g;
}

// The options that force the retained-ST values (rejection 938) and the effective values for a
// final consumer (rejection 906), each for the environments it names.
static bool ForcarNoAmbiente(TForcarGeracaoTag f, TKrvTipoAmbiente amb) {
  return f == fgtSempre || (f == fgtSomenteProducao && amb == taProducao) ||
         (f == fgtSomenteHomologacao && amb == taHomologacao);
}
bool TNFeXmlWriter::ForcarTagRejeicao938() { return ForcarNoAmbiente(Opcoes().ForcarGerarTagRejeicao938, FNFe->Ide.tpAmb); }
bool TNFeXmlWriter::ForcarTagRejeicao906() {
  return FNFe->Ide.indFinal == cfConsumidorFinal && ForcarNoAmbiente(Opcoes().ForcarGerarTagRejeicao906, FNFe->Ide.tpAmb);
}

// Field runs that several ICMS groups of both regimes share.

// The operation's own base: modality, base, rate and value; the base reduction is required after
// the modality, optional after the base, or absent.
void TNFeXmlWriter::CamposBaseICMS(TKrvXmlNode& g, TICMS& c, bool reducao, bool reducaoOpcional) {
  Campo(g, tcStr, "N13", "modBC", 1, 1, 1, modBCToStr(c.modBC), "Modalidade de determinação da BC do ICMS");
  if (reducao && !reducaoOpcional) Campo(g, FormatoAliq4ou2, "N14", "pRedBC", 1, MaxAliq(), 1, c.pRedBC, "Percentual da Redução de BC");
  Campo(g, tcDe2, "N15", "vBC", 1, 15, 1, c.vBC, "Valor da BC do ICMS");
  // The rate format for ICMSPart's CST 10 too: two decimals would round away a stored reduction.
  if (reducaoOpcional) Campo(g, FormatoAliq4ou2, "N14", "pRedBC", 1, MaxAliq(), 0, c.pRedBC, "Percentual da Redução de BC");
  Campo(g, FormatoAliq4ou2, "N16", "pICMS", 1, MaxAliq(), 1, c.pICMS, "Alíquota do imposto");
  Campo(g, tcDe2, "N17", "vICMS", 1, 15, 1, c.vICMS, "Valor do ICMS");
}

// Tax substitution, with its poverty-fund share when there is one.
void TNFeXmlWriter::CamposICMSST(TKrvXmlNode& g, TICMS& c) {
  Campo(g, tcStr, "N18", "modBCST", 1, 1, 1, modBCSTToStr(c.modBCST), "Modalidade de determinação da BC do ICMS ST");
  // The rate format in ICMS90 and ICMSPart too: two decimals would round away a stored margin.
  Campo(g, FormatoAliq4ou2, "N19", "pMVAST", 1, MaxAliq(), 0, c.pMVAST, "Percentual da margem de valor Adicionado do ICMS ST");
  Campo(g, FormatoAliq4ou2, "N20", "pRedBCST", 1, MaxAliq(), 0, c.pRedBCST, "Percentual da Redução de BC do ICMS ST");
  Campo(g, tcDe2, "N21", "vBCST", 1, 15, 1, c.vBCST, "Valor da BC do ICMS ST");
  Campo(g, FormatoAliq4ou2, "N22", "pICMSST", 1, MaxAliq(), 1, c.pICMSST, "Alíquota do imposto do ICMS ST");
  Campo(g, tcDe2, "N23", "vICMSST", 1, 15, 1, c.vICMSST, "Valor do ICMS ST");
  // The three together, ICMS90 too: the schema wants all three once the block is there, so one left
  // out at zero would have the note refused.
  if (Desde(4.00) && (Pos(c.vBCFCPST) || Pos(c.vFCPST) || Pos(c.pFCPST, 4))) {
    Campo(g, tcDe2, "N23a", "vBCFCPST", 1, 15, 1, c.vBCFCPST, "Valor da Base de Cálculo do FCP ST");
    Campo(g, FormatoAliq4ou2, "N23b", "pFCPST", 1, MaxAliq(), 1, c.pFCPST, "Percentual do FCP retido por ST");
    Campo(g, tcDe2, "N23d", "vFCPST", 1, 15, 1, c.vFCPST, "Valor do FCP retido por ST");
  }
}

// The substitution retained earlier: base, rate borne by the consumer, the substitute's own ICMS
// and the retained value.
void TNFeXmlWriter::CamposICMSSTRetido(TKrvXmlNode& g, TICMS& c) {
  Campo(g, tcDe2, "N26", "vBCSTRet", 1, 15, 1, c.vBCSTRet, "Valor da BC do ICMS ST retido");
  if (Desde(4.00)) {
    // Required in ICMS60 and ICMSSN500; in ICMSST only under the option for rejection 938.
    const int ocPST = g.Name() != "ICMSST" || ForcarTagRejeicao938() ? 1 : 0;
    Campo(g, FormatoAliq4ou2, "N26.1", "pST", 1, MaxAliq(), ocPST, c.pST, "Alíquota suportada pelo Consumidor Final");
    // A substitute's own ICMS read at zero is written back at zero, for the same reason.
    Campo(g, tcDe2, "N26b", "vICMSSubstituto", 1, 15, ForcarTagRejeicao938() || c.vICMSSubstitutoInformado ? 1 : 0,
          c.vICMSSubstituto, "Valor do ICMS próprio do Substituto");
  }
  Campo(g, tcDe2, "N27", "vICMSSTRet", 1, 15, 1, c.vICMSSTRet, "Valor do ICMS ST retido");
}

// The poverty-fund share retained earlier by substitution, when there is one or the document read
// had it (zero values included).
void TNFeXmlWriter::CamposFCPSTRet(TKrvXmlNode& g, TICMS& c) {
  if (!Desde(4.00)) return;
  // Read at zero, written back at zero, as for the retained group above.
  if (!c.FCPSTRetInformado && !Pos(c.vBCFCPSTRet) && !Pos(c.pFCPSTRet, 4) && !Pos(c.vFCPSTRet)) return;
  // Required together, ICMSST too: the schema wants the three once the block is there, so one left
  // out at zero would have the note refused.
  Campo(g, tcDe2, "N27a", "vBCFCPSTRet", 1, 15, 1, c.vBCFCPSTRet, "Valor da BC do FCP retido anteriormente por ST");
  Campo(g, FormatoAliq4ou2, "N27b", "pFCPSTRet", 1, MaxAliq(), 1, c.pFCPSTRet, "Percentual do FCP retido anteriormente por ST");
  Campo(g, tcDe2, "N27d", "vFCPSTRet", 1, 15, 1, c.vFCPSTRet, "Valor do FCP retido por ST");
}

// The effective base and rate for the final consumer, when given.
void TNFeXmlWriter::CamposICMSEfetivo(TKrvXmlNode& g, TICMS& c) {
  if (!Desde(4.00)) return;
  if (!(c.pRedBCEfet > 0 || c.vBCEfet > 0 || c.pICMSEfet > 0 || c.vICMSEfet > 0 || ForcarTagRejeicao906())) return;
  Campo(g, FormatoAliq4ou2, "N34", "pRedBCEfet", 1, MaxAliq(), 1, c.pRedBCEfet, "Percentual de redução da base de cálculo efetiva");
  Campo(g, tcDe2, "N35", "vBCEfet", 1, 15, 1, c.vBCEfet, "Valor da base de cálculo efetiva");
  Campo(g, FormatoAliq4ou2, "N36", "pICMSEfet", 1, MaxAliq(), 1, c.pICMSEfet, "Alíquota do ICMS efetiva");
  Campo(g, tcDe2, "N37", "vICMSEfet", 1, 15, 1, c.vICMSEfet, "Valor do ICMS efetivo");
}

// ------------------------------------------------------------------------- IPI, PIS and COFINS

TKrvXmlNode TNFeXmlWriter::GerarISSQN(TISSQN& s) {
  if (!(s.vBC.Raw() > 0 || s.vAliq.Raw() > 0 || s.vISSQN.Raw() > 0 || s.cMunFG > 0 || !s.cListServ.empty())) return {};
  const double versao = FNFe->infNFe.Versao;
  TKrvXmlNode is = E("ISSQN");
  Campo(is, tcDe2, "U02", "vBC", 1, 15, 1, s.vBC, "Valor da Base de Cálculo do ISSQN");
  Campo(is, FormatoValor4ou2, "U03", "vAliq", 1, MaxAliq(), 1, s.vAliq, "Alíquota");
  Campo(is, tcDe2, "U04", "vISSQN", 1, 15, 1, s.vISSQN, "Valor do Imposto sobre Serviço de Qualquer Natureza");
  Campo(is, tcInt, "U05", "cMunFG", 7, 7, 1, s.cMunFG, "Código do Município FG");
  if (!ValidarMunicipio(s.cMunFG)) RegistrarAlerta("U05", "cMunFG", "Código do Município FG", ERR_MSG_INVALIDO);
  if (versao >= 3.10)
    Campo(is, tcStr, "U06", "cListServ", 5, 5, 1, s.cListServ, "Lista Prestação de Serviços");
  else
    Campo(is, tcStr, "U06", "cListServ", 3, 4, 1, s.cListServ, "Lista Prestação de Serviços");
  if (Opcoes().ValidarListaServicos && !s.cListServ.empty()) {
    const std::string& c = s.cListServ;
    const std::string codigo = versao >= 3.10 ? c.substr(0, 2) + (c.size() > 3 ? c.substr(3, 2) : "") : c;
    if (!ValidarItemListaServicos(StrToIntDef(codigo, 0)))
      RegistrarAlerta("U06", "cListServ", "Lista Prestação de Serviços", ERR_MSG_INVALIDO);
  }
  if (versao >= 2.00 && versao < 3.00)
    Campo(is, tcStr, "U07", "cSitTrib", 1, 1, 1, ISSQNcSitTribToStr(s.cSitTrib), "Código de Tributação do ISSQN");
  if (versao >= 3.10) {
    Campo(is, tcDe2, "U07", "vDeducao", 1, 15, 0, s.vDeducao, "Valor da Dedução");
    Campo(is, tcDe2, "U08", "vOutro", 1, 15, 0, s.vOutro, "Valor Outras Deduções");
    Campo(is, tcDe2, "U09", "vDescIncond", 1, 15, 0, s.vDescIncond, "Valor Desconto Incondicionado");
    Campo(is, tcDe2, "U10", "vDescCond", 1, 15, 0, s.vDescCond, "Valor Desconto Condicionado");
    Campo(is, tcDe2, "U12", "vISSRet", 1, 15, 0, s.vISSRet, "Valor Retenção ISS");
    Campo(is, tcStr, "U13", "indISS", 1, 1, 1, indISSToStr(s.indISS), "Indicador da Exigibilidade do ISS");
    Campo(is, tcStr, "U14", "cServico", 1, 20, 0, s.cServico, "Código do Serviço");
    Campo(is, tcInt, "U15", "cMun", 1, 7, 0, s.cMun, "Código IBGE do município");
    Campo(is, tcInt, "U16", "cPais", 1, 4, 0, s.cPais, "Código do País");
    Campo(is, tcStr, "U17", "nProcesso", 1, 30, 0, s.nProcesso, "Número do Processo");
    Campo(is, tcStr, "U18", "indIncentivo", 1, 1, 1, indIncentivoToStr(s.indIncentivo), "Indicador de Incentivo Fiscal");
  }
  return is;
}

TKrvXmlNode TNFeXmlWriter::GerarIPI(TIPI& i) {
  if (FNFe->Ide.modelo != 55) return {};
  const bool tributado = i.CST == ipi00 || i.CST == ipi49 || i.CST == ipi50 || i.CST == ipi99;
  if (!tributado && !Opcoes().GerarTagIPIparaNaoTributado) return {};
  if (i.cEnq.empty() && i.CST == ipi00 && i.vBC.Raw() == 0 && i.qUnid.Raw() == 0 && i.vUnid.Raw() == 0 &&
      i.pIPI.Raw() == 0 && i.vIPI.Raw() == 0)
    return {};  // an item without any IPI
  // A group without a legal framework code takes "999" (others), as the layout's tables direct.
  if (i.cEnq.empty()) i.cEnq = "999";
  TKrvXmlNode g = E("IPI");
  if (FNFe->infNFe.Versao < 4.00) Campo(g, tcStr, "O02", "clEnq", 1, 5, 0, i.clEnq, "Classe de enquadramento do IPI para Cigarros e Bebidas");
  // Digits only: a CNPJ with its dots, slash and hyphen, as stored, is refused by the schema.
  Campo(g, tcStr, "O03", "CNPJProd", 14, 14, 0, OnlyNumber(i.CNPJProd), "CNPJ do produtor da mercadoria");
  Campo(g, tcStr, "O04", "cSelo", 1, 60, 0, i.cSelo, "Código do selo de controle IPI");
  Campo(g, tcInt, "O05", "qSelo", 1, 12, 0, i.qSelo, "Quantidade de selo de controle");
  Campo(g, tcStr, "O06", "cEnq", 3, 3, 1, i.cEnq, "Código de Enquadramento Legal do IPI");
  if (tributado) {
    if (i.vBC.Raw() + i.pIPI.Raw() > 0 && i.qUnid.Raw() + i.vUnid.Raw() > 0)
      RegistrarAlerta("O07", "IPITrib", "IPI Tributável",
                      "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>");
    TKrvXmlNode t = E("IPITrib");
    Campo(t, tcStr, "O09", "CST", 2, 2, 1, CSTIPIToStr(i.CST), "Código da situação tributária do IPI");
    if (i.qUnid.Raw() + i.vUnid.Raw() > 0) {
      Campo(t, tcDe4, "O11", "qUnid", 1, 16, 1, i.qUnid, "Quantidade total na unidade padrão");
      Campo(t, tcDe4, "O12", "vUnid", 1, 15, 1, i.vUnid, "Valor por Unidade Tributável");
    } else {
      Campo(t, tcDe2, "O10", "vBC", 1, 15, 1, i.vBC, "Valor da BC do IPI");
      Campo(t, FormatoValor4ou2, "O13", "pIPI", 1, MaxAliq(), 1, i.pIPI, "Alíquota do IPI");
    }
    Campo(t, tcDe2, "O14", "vIPI", 1, 15, 1, i.vIPI, "Valor do IPI");
    g.AppendChild(t);
  } else {
    TKrvXmlNode t = E("IPINT");
    Campo(t, tcStr, "O09", "CST", 2, 2, 1, CSTIPIToStr(i.CST), "Código da situação tributária do IPI");
    g.AppendChild(t);
  }
  return g;
}

TKrvXmlNode TNFeXmlWriter::GerarPIS(TPIS& p) {
  TNivelTag nivel(*this, "<PIS>");
  static const TLayoutContribuicao kPIS = {{"Q01", "PIS", "Grupo PIS"},
                                           {"Q06", "CST", "Código de Situação Tributária do PIS"},
                                           {"Q07", "vBC", "Valor da Base de Cálculo do PIS"},
                                           {"Q08", "pPIS", "Alíquota do PIS (em percentual)"},
                                           {"Q10", "qBCProd", "Quantidade Vendida"},
                                           {"Q11", "vAliqProd", "Alíquota do PIS (em reais)"},
                                           {"Q09", "vPIS", "Valor do PIS"}};
  return GerarContribuicao(kPIS, {CSTPISToStr(p.CST), p.vBC, p.pPIS, p.qBCProd, p.vAliqProd, p.vPIS});
}

TKrvXmlNode TNFeXmlWriter::GerarCOFINS(TCOFINS& c) {
  TNivelTag nivel(*this, "<COFINS>");
  static const TLayoutContribuicao kCOFINS = {{"S01", "COFINS", "Grupo COFINS"},
                                              {"S06", "CST", "Código de Situação Tributária da COFINS"},
                                              {"S07", "vBC", "Valor da Base de Cálculo da COFINS"},
                                              {"S08", "pCOFINS", "Alíquota da COFINS (em percentual)"},
                                              {"S09", "qBCProd", "Quantidade Vendida"},
                                              {"S10", "vAliqProd", "Alíquota da COFINS (em reais)"},
                                              {"S11", "vCOFINS", "Valor da COFINS"}};
  return GerarContribuicao(kCOFINS, {CSTCOFINSToStr(c.CST), c.vBC, c.pCOFINS, c.qBCProd, c.vAliqProd, c.vCOFINS});
}

TKrvXmlNode TNFeXmlWriter::GerarPISST(TPISST& p) {
  static const TLayoutContribuicao kPISST = {
      {"R01", "PISST", "Grupo PIS outras operações"},
      {"R07", "indSomaPISST", "Indica se o valor do PIS ST compõe o valor total da NF-e"},
      {"R02", "vBC", "Valor da Base de Cálculo do PIS ST"},
      {"R03", "pPIS", "Alíquota do PIS ST (em percentual)"},
      {"R04", "qBCProd", "Quantidade Vendida"},
      {"R05", "vAliqProd", "Alíquota do PIS ST (em reais)"},
      {"R06", "vPIS", "Valor do PIS ST"}};
  return GerarContribuicaoST(kPISST,
                             {indSomaPISSTToStr(p.indSomaPISST), p.vBc, p.pPis, p.qBCProd, p.vAliqProd, p.vPIS});
}

TKrvXmlNode TNFeXmlWriter::GerarCOFINSST(TCOFINSST& c) {
  static const TLayoutContribuicao kCOFINSST = {
      {"T01", "COFINSST", "Grupo de COFINS Substituição Tributária"},
      {"T07", "indSomaCOFINSST", "Indica se o valor da COFINS ST compõe o valor total da NF-e"},
      {"T02", "vBC", "Valor da Base de Cálculo da COFINS ST"},
      {"T03", "pCOFINS", "Alíquota da COFINS ST (em percentual)"},
      {"T04", "qBCProd", "Quantidade Vendida"},
      {"T05", "vAliqProd", "Alíquota da COFINS ST (em reais)"},
      {"T06", "vCOFINS", "Valor da COFINS ST"}};
  return GerarContribuicaoST(
      kCOFINSST, {indSomaCOFINSSTToStr(c.indSomaCOFINSST), c.vBC, c.pCOFINS, c.qBCProd, c.vAliqProd, c.vCOFINS});
}

// One sub-group chosen by the situation code, which both contributions share: Aliq (01, 02) by
// rate, Qtde (03) by quantity, NT (04 to 09) with the code alone, and Outr for the rest, by
// quantity when one is given and by rate otherwise.
TKrvXmlNode TNFeXmlWriter::GerarContribuicao(const TLayoutContribuicao& l, const TValoresContribuicao& v) {
  const std::string& cst = v.codigo;
  // An NFC-e leaves out a contribution that is all zeros, unless its code is one of those that
  // state no amounts at all.
  if (FNFe->Ide.modelo != 55 && v.vBC.Raw() == 0 && v.aliquota.Raw() == 0 && v.valor.Raw() == 0 &&
      v.qBCProd.Raw() == 0 && v.vAliqProd.Raw() == 0 && !(cst >= "04" && cst <= "09") && cst != "49" && cst != "99")
    return {};
  TKrvXmlNode raiz = E(l.grupo.tag);
  const char* sufixo = "Outr";
  bool porQuantidade = v.qBCProd.Raw() + v.vAliqProd.Raw() > 0;
  bool soCodigo = false;
  if (cst == "01" || cst == "02") {
    sufixo = "Aliq";
    porQuantidade = false;
  } else if (cst == "03") {
    sufixo = "Qtde";
    porQuantidade = true;
  } else if (cst >= "04" && cst <= "09") {
    sufixo = "NT";
    soCodigo = true;
  }
  if (!soCodigo && sufixo == std::string("Outr") && v.vBC.Raw() + v.aliquota.Raw() > 0 &&
      v.qBCProd.Raw() + v.vAliqProd.Raw() > 0)
    RegistrarAlerta(l.grupo.tag == std::string("PIS") ? "Q05" : "S05", l.grupo.tag + std::string(sufixo),
                    "Grupo PIS outras operações",
                    std::string("As TAG <") + l.vBC.tag + "> e <" + l.aliquota.tag +
                        "> não podem ser informadas em conjunto com as TAG <" + l.qBCProd.tag + "> e <" +
                        l.vAliqProd.tag + ">");
  TKrvXmlNode g = E(l.grupo.tag + std::string(sufixo));
  Campo(g, tcStr, l.codigo.id, l.codigo.tag, 2, 2, 1, cst, l.codigo.descricao);
  if (!soCodigo) CamposContribuicao(g, l, v, porQuantidade);
  raiz.AppendChild(g);
  return raiz;
}

// A substitution group exists only with a base and rate or a quantity and rate per unit; given
// both, the quantity form is written, with an alert. The total indicator goes only when set.
TKrvXmlNode TNFeXmlWriter::GerarContribuicaoST(const TLayoutContribuicao& l, const TValoresContribuicao& v) {
  const bool porAliquota = v.vBC.Raw() + v.aliquota.Raw() > 0;
  const bool porQuantidade = v.qBCProd.Raw() + v.vAliqProd.Raw() > 0;
  if (!porAliquota && !porQuantidade) return {};
  if (porAliquota && porQuantidade)
    RegistrarAlerta(l.grupo.id, l.grupo.tag, l.grupo.descricao,
                    std::string("As TAG <") + l.vBC.tag + "> e <" + l.aliquota.tag +
                        "> não podem ser informadas em conjunto com as TAG <" + l.qBCProd.tag + "> e <" +
                        l.vAliqProd.tag + ">");
  TKrvXmlNode g = E(l.grupo.tag);
  CamposContribuicao(g, l, v, porQuantidade);
  if (FNFe->infNFe.Versao >= 4.00 && !v.codigo.empty())
    Campo(g, tcStr, l.codigo.id, l.codigo.tag, 1, 1, 1, v.codigo, l.codigo.descricao);
  return g;
}

// The amounts: quantity and rate per unit, or base and rate, then the value.
void TNFeXmlWriter::CamposContribuicao(TKrvXmlNode& g, const TLayoutContribuicao& l, const TValoresContribuicao& v,
                                       bool porQuantidade) {
  if (porQuantidade) {
    Campo(g, tcDe4, l.qBCProd.id, l.qBCProd.tag, 1, 16, 1, v.qBCProd, l.qBCProd.descricao);
    Campo(g, tcDe4, l.vAliqProd.id, l.vAliqProd.tag, 1, 15, 1, v.vAliqProd, l.vAliqProd.descricao);
  } else {
    Campo(g, tcDe2, l.vBC.id, l.vBC.tag, 1, 15, 1, v.vBC, l.vBC.descricao);
    Campo(g, FormatoValor4ou2, l.aliquota.id, l.aliquota.tag, 1, MaxAliq(), 1, v.aliquota, l.aliquota.descricao);
  }
  Campo(g, tcDe2, l.valor.id, l.valor.tag, 1, 15, 1, v.valor, l.valor.descricao);
}

// ------------------------------------------------------------------------- tax-reform groups

TKrvXmlNode TNFeXmlWriter::GerarGrupoIS(TgIS& s) {
  TKrvXmlNode g = E("IS");
  Campo(g, tcStr, "UB02", "CSTIS", 3, 3, 1, s.CSTIS, "Código de Situação Tributária do Imposto Seletivo");
  Campo(g, tcStr, "UB03", "cClassTribIS", 6, 6, 1, s.cClassTribIS, "Código de Classificação Tributária do Imposto Seletivo");
  if (!(s.vBCIS > 0 || s.pIS > 0 || !s.uTrib.empty() || s.qTrib > 0 || s.vIS > 0)) return g;
  Campo(g, tcDe2, "UB05", "vBCIS", 1, 15, 1, s.vBCIS, "Valor da Base de Cálculo do Imposto Seletivo");
  Campo(g, tcDe4, "UB06", "pIS", 1, 7, 1, s.pIS, "Alíquota do Imposto Seletivo");
  Campo(g, tcDe4, "UB07", "pISEspec", 1, 7, 0, s.adRemIS, "Alíquota específica por unidade de medida apropriada");
  if (!s.uTrib.empty() || s.qTrib > 0) {
    Campo(g, tcStr, "UB09", "uTrib", 1, 6, 1, s.uTrib, "Unidade de medida tributável");
    Campo(g, tcDe4, "UB10", "qTrib", 1, 15, 0, s.qTrib, "Quantidade tributável");
  }
  Campo(g, tcDe2, "UB11", "vIS", 1, 15, 1, s.vIS, "Valor do Imposto Seletivo");
  return g;
}

bool TNFeXmlWriter::CompraGovernamental() const {
  const TgCompraGov& c = FNFe->Ide.gCompraGov;
  return c.tpEnteGov != tcgNenhum && c.tpOperGov != togNenhum;
}

// The sub-group of IBSCBS that each situation code carries; some only on an NF-e (model 55).
TGrupoIBSCBS GrupoIBSCBS(TCSTIBSCBS cst, int modelo) {
  const bool nfe = modelo == 55;
  switch (cst) {
    case cst000: case cst200: case cst220: case cst510: return gibsPadrao;
    case cst515: case cst550: case cst830: return nfe ? gibsPadrao : gibsNenhum;
    case cst620: return gibsMono;
    case cst800: return nfe ? gibsTransfCred : gibsNenhum;
    case cst811: return nfe ? gibsAjusteCompet : gibsNenhum;
    default: return gibsNenhum;
  }
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoIBSCBS(TIBSCBS& t) {
  // Without its situation and its classification there is no group at all.
  if (t.CST == cstNenhum || t.cClassTrib.empty()) return {};
  FpGerarGrupoIBSCBSTot = true;
  TKrvXmlNode g = E("IBSCBS");
  Campo(g, tcStr, "UB12", "CST", 3, 3, 1, CSTIBSCBSToStr(t.CST), "Código da situação tributária");
  Campo(g, tcStr, "UB13", "cClassTrib", 6, 6, 1, t.cClassTrib, "Código de Classificação Tributária do IBS e CBS");
  if (t.indDoacao == tieSim) Campo(g, tcStr, "#3", "indDoacao", 1, 1, 0, "1", "Informar quando doação");
  switch (GrupoIBSCBS(t.CST, FNFe->Ide.modelo)) {
    case gibsTransfCred: g.AppendChild(GerarGrupoGTransfCred(t.gTransfCred)); break;
    case gibsAjusteCompet: g.AppendChild(GerarGrupoGAjusteCompet(t.gAjusteCompet)); break;
    case gibsMono: g.AppendChild(GerarGrupoGIBSCBSMono(t.gIBSCBSMono)); break;
    case gibsPadrao: g.AppendChild(GerarGrupoGIBSCBS(t.gIBSCBS)); break;
    case gibsNenhum: break;
  }
  // A stock loss on an NF-e states the reversal even with zeros.
  if (t.gEstornoCred.vIBSEstCred > 0 || t.gEstornoCred.vCBSEstCred > 0 ||
      (FNFe->Ide.modelo == 55 && FNFe->Ide.tpNFDebito == tdPerdaEmEstoque))
    g.AppendChild(GerarGrupoGEstornoCred(t.gEstornoCred));
  if (t.gCredPresOper.cCredPres != cpNenhum)
    g.AppendChild(GerarGrupoGCredPresOper(t.gCredPresOper));
  else if (t.gCredPresIBSZFM.tpCredPresIBSZFM != tcpNenhum)
    g.AppendChild(GerarGrupoGCredPresIBSZFM(t.gCredPresIBSZFM));
  return g;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSCBS(TgIBSCBS& b) {
  TKrvXmlNode x = E("gIBSCBS");
  Campo(x, tcDe2, "UB16", "vBC", 1, 15, 1, b.vBC, "Valor da BC do ICMS");
  x.AppendChild(GerarGrupoGIBSUF(b.gIBSUF));
  x.AppendChild(GerarGrupoGIBSMun(b.gIBSMun));
  Campo(x, tcDe2, "UB35", "vIBS", 1, 15, 1, b.vIBS, "Valor da IBS");
  x.AppendChild(GerarGrupoGCBS(b.gCBS));
  if (b.gTribRegular.CSTReg != cstNenhum) x.AppendChild(GerarGrupoGTribRegular(b.gTribRegular));
  if (CompraGovernamental()) x.AppendChild(GerarGrupoGTribCompraGov(b.gTribCompraGov));
  return x;
}

// The rate and its deferral, refund and reduction groups, shared by the state, municipal and CBS
// parts (the CBS part puts its free-zone group before its value).
void TNFeXmlWriter::CamposAliquotaIBSCBS(TKrvXmlNode& x, const char* tagAliquota, double aliquota, TgDif& dif,
                                         TgDevTrib& dev, TgRed& red) {
  Campo(x, tcDe4, "UB18", tagAliquota, 1, 7, 1, aliquota, "Alíquota");
  // A group read from a stored note is written back even at zero: dropping it would lose it.
  if (dif.Informado || dif.pDif > 0) x.AppendChild(GerarGrupoGDif(dif));
  // The schema's gDevTrib holds only vDevTrib: the refund rate would have the note refused, so a
  // stored one is an alert rather than a value lost silently.
  if (dev.pDevTrib > 0) RegistrarAlerta("#1", "pDevTrib", "Percentual de devolução do IBS", ERR_MSG_INVALIDO);
  if (dev.Informado || dev.vDevTrib > 0) x.AppendChild(GerarGrupoGDevTrib(dev));
  // A government purchase always states its reduction, zeros included.
  if (red.pRedAliq > 0 || red.pAliqEfet > 0 || CompraGovernamental()) x.AppendChild(GerarGrupoGRed(red));
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSUF(TgIBSUF& u) {
  TKrvXmlNode x = E("gIBSUF");
  CamposAliquotaIBSCBS(x, "pIBSUF", u.pIBSUF, u.gDif, u.gDevTrib, u.gRed);
  Campo(x, tcDe2, "UB35", "vIBSUF", 1, 15, 1, u.vIBSUF, "Valor");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSMun(TgIBSMun& m) {
  TKrvXmlNode x = E("gIBSMun");
  CamposAliquotaIBSCBS(x, "pIBSMun", m.pIBSMun, m.gDif, m.gDevTrib, m.gRed);
  Campo(x, tcDe2, "UB35", "vIBSMun", 1, 15, 1, m.vIBSMun, "Valor");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGCBS(TgCBS& c) {
  TKrvXmlNode x = E("gCBS");
  CamposAliquotaIBSCBS(x, "pCBS", c.pCBS, c.gDif, c.gDevTrib, c.gRed);
  const TgALCZFMCBS& a = c.gALCZFMCBS;
  if (a.Informado || a.pAliqEfetRegCBS > 0 || a.vTribRegCBS > 0) x.AppendChild(GerarGrupoGALCZFMCBS(a));
  Campo(x, tcDe2, "UB35", "vCBS", 1, 15, 1, c.vCBS, "Valor");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGDif(TgDif& dif) {
  TKrvXmlNode d = E("gDif");
  Campo(d, tcDe4, "UB22", "pDif", 1, 7, 1, dif.pDif, "Percentual do diferimento");
  Campo(d, tcDe2, "UB23", "vDif", 1, 15, 1, dif.vDif, "Valor do Diferimento");
  return d;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGDevTrib(TgDevTrib& dev) {
  TKrvXmlNode d = E("gDevTrib");
  Campo(d, tcDe2, "#2", "vDevTrib", 1, 15, 1, dev.vDevTrib, "Valor do tributo devolvido");
  return d;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGRed(TgRed& red) {
  TKrvXmlNode d = E("gRed");
  Campo(d, tcDe4, "UB27", "pRedAliq", 1, 7, 1, red.pRedAliq, "Percentual da redução de alíquota");
  Campo(d, tcDe4, "UB28", "pAliqEfet", 1, 7, 1, red.pAliqEfet, "Alíquota Efetiva");
  return d;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGALCZFMCBS(const TgALCZFMCBS& a) {
  TKrvXmlNode d = E("gALCZFMCBS");
  Campo(d, tcStr, "UB66b", "tpALCZFMCBS", 1, 1, 1, tpALCZFMCBSToStr(a.tpALCZFMCBS), "Tipo de aplicação da alíquota zero da CBS");
  Campo(d, tcStr, "UB66c", "nProcSuframa", 8, 12, 0, a.nProcSuframa, "Número do processo na Suframa para o item comercializado");
  Campo(d, tcDe4, "UB66d", "pAliqEfetRegCBS", 1, 7, 1, a.pAliqEfetRegCBS, "Percentual efetivo sem a redução");
  Campo(d, tcDe2, "UB66e", "vTribRegCBS", 1, 15, 1, a.vTribRegCBS, "Valor efetivo sem a redução");
  return d;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGTribRegular(TgTribRegular& r) {
  TKrvXmlNode y = E("gTribRegular");
  Campo(y, tcStr, "UB69", "CSTReg", 3, 3, 1, CSTIBSCBSToStr(r.CSTReg), "CST da tributação regular");
  Campo(y, tcStr, "UB70", "cClassTribReg", 6, 6, 1, r.cClassTribReg, "Classificação tributária regular");
  Campo(y, tcDe4, "UB71", "pAliqEfetRegIBSUF", 1, 7, 1, r.pAliqEfetRegIBSUF, "Alíquota efetiva regular do IBS estadual");
  Campo(y, tcDe2, "UB72", "vTribRegIBSUF", 1, 15, 1, r.vTribRegIBSUF, "Valor regular do IBS estadual");
  Campo(y, tcDe4, "UB73", "pAliqEfetRegIBSMun", 1, 7, 1, r.pAliqEfetRegIBSMun, "Alíquota efetiva regular do IBS municipal");
  Campo(y, tcDe2, "UB74", "vTribRegIBSMun", 1, 15, 1, r.vTribRegIBSMun, "Valor regular do IBS municipal");
  Campo(y, tcDe4, "UB75", "pAliqEfetRegCBS", 1, 7, 1, r.pAliqEfetRegCBS, "Alíquota efetiva regular da CBS");
  Campo(y, tcDe2, "UB76", "vTribRegCBS", 1, 15, 1, r.vTribRegCBS, "Valor regular da CBS");
  return y;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGTribCompraGov(TgTribCompraGov& cg) {
  TKrvXmlNode y = E("gTribCompraGov");
  Campo(y, tcDe4, "UB83", "pAliqIBSUF", 1, 7, 1, cg.pAliqIBSUF, "Alíquota do IBS estadual");
  Campo(y, tcDe2, "UB84", "vTribIBSUF", 1, 15, 1, cg.vTribIBSUF, "Valor do IBS estadual");
  Campo(y, tcDe4, "UB85", "pAliqIBSMun", 1, 7, 1, cg.pAliqIBSMun, "Alíquota do IBS municipal");
  Campo(y, tcDe2, "UB86", "vTribIBSMun", 1, 15, 1, cg.vTribIBSMun, "Valor do IBS municipal");
  Campo(y, tcDe4, "UB87", "pAliqCBS", 1, 7, 1, cg.pAliqCBS, "Alíquota da CBS");
  Campo(y, tcDe2, "UB88", "vTribCBS", 1, 15, 1, cg.vTribCBS, "Valor da CBS");
  return y;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSCBSMono(TgIBSCBSMono& m) {
  TKrvXmlNode x = E("gIBSCBSMono");
  const TgMonoPadrao& p = m.gMonoPadrao;
  if (p.Informado || p.adRemIBS > 0 || p.adRemCBS > 0 || p.vIBSMono > 0 || p.vCBSMono > 0)
    x.AppendChild(GerarGrupoGMonoPadrao(p));
  const TgMonoReten& re = m.gMonoReten;
  if (re.Informado || re.adRemIBSReten > 0 || re.vIBSMonoReten > 0 || re.adRemCBSReten > 0 || re.vCBSMonoReten > 0)
    x.AppendChild(GerarGrupoGMonoReten(re));
  const TgMonoRet& rt = m.gMonoRet;
  if (rt.Informado || rt.adRemIBSRet > 0 || rt.vIBSMonoRet > 0 || rt.adRemCBSRet > 0 || rt.vCBSMonoRet > 0)
    x.AppendChild(GerarGrupoGMonoRet(rt));
  const TgMonoDif& df = m.gMonoDif;
  if (df.Informado || df.pDifIBS > 0 || df.vIBSMonoDif > 0 || df.pDifCBS > 0 || df.vCBSMonoDif > 0)
    x.AppendChild(GerarGrupoGMonoDif(df));
  Campo(x, tcDe2, "UB104", "vTotIBSMonoItem", 1, 15, 1, m.vTotIBSMonoItem, "Total de IBS Monofásico.");
  Campo(x, tcDe2, "UB105", "vTotCBSMonoItem", 1, 15, 1, m.vTotCBSMonoItem, "Total da CBS Monofásica");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGMonoPadrao(const TgMonoPadrao& p) {
  TKrvXmlNode y = E("gMonoPadrao");
  // A group read from a stored note writes its quantity even at zero, as it came: dropping it
  // would change the signed document on its way back.
  Campo(y, tcDe4, "UB85", "qBCMono", 1, 15, p.Informado ? 1 : 0, p.qBCMono, "Quantidade tributada");
  Campo(y, tcDe4, "UB86", "adRemIBS", 1, 7, 1, p.adRemIBS, "Alíquota ad rem do IBS");
  Campo(y, tcDe4, "UB87", "adRemCBS", 1, 7, 1, p.adRemCBS, "Alíqutoa ad rem da CBS");
  Campo(y, tcDe2, "UB88", "vIBSMono", 1, 15, 1, p.vIBSMono, "Valor do IBS monofásico");
  Campo(y, tcDe2, "UB89", "vCBSMono", 1, 15, 1, p.vCBSMono, "Valor da CBS monofásica");
  return y;
}

// Retention and earlier retention share one layout; only their names and two texts differ.
TKrvXmlNode TNFeXmlWriter::CamposRetencaoMono(const std::string& suf, bool informado, double q, double adIBS,
                                              double vIBS, double adCBS, double vCBS, const char* descIBS,
                                              const char* descCBS) {
  TKrvXmlNode y = E("gMono" + suf);
  Campo(y, tcDe4, "UB91", ("qBCMono" + suf).c_str(), 1, 15, informado ? 1 : 0, q, "Quantidade tributada sujeita a retenção");
  Campo(y, tcDe4, "UB92", ("adRemIBS" + suf).c_str(), 1, 7, 1, adIBS, "Alíquota ad rem do imposto sujeito a retenção");
  Campo(y, tcDe2, "UB93", ("vIBSMono" + suf).c_str(), 1, 15, 1, vIBS, descIBS);
  Campo(y, tcDe4, "UB92", ("adRemCBS" + suf).c_str(), 1, 7, 1, adCBS, "Alíquota ad rem do imposto sujeito a retenção");
  Campo(y, tcDe2, "UB93", ("vCBSMono" + suf).c_str(), 1, 15, 1, vCBS, descCBS);
  return y;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGMonoReten(const TgMonoReten& re) {
  return CamposRetencaoMono("Reten", re.Informado, re.qBCMonoReten, re.adRemIBSReten, re.vIBSMonoReten,
                            re.adRemCBSReten, re.vCBSMonoReten, "Valor do IBS monofásico sujeito a retenção",
                            "Valor do IBS monofásico sujeito a retenção");
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGMonoRet(const TgMonoRet& rt) {
  return CamposRetencaoMono("Ret", rt.Informado, rt.qBCMonoRet, rt.adRemIBSRet, rt.vIBSMonoRet, rt.adRemCBSRet,
                            rt.vCBSMonoRet, "Valor do IBS monofásico retido anteriormente",
                            "Valor da CBS monofásica retida anteriormente");
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGMonoDif(const TgMonoDif& df) {
  TKrvXmlNode y = E("gMonoDif");
  Campo(y, tcDe4, "UB100", "pDifIBS", 1, 7, 1, df.pDifIBS, "Percentual do diferimento do imposto monofásico");
  Campo(y, tcDe2, "UB101", "vIBSMonoDif", 1, 15, 1, df.vIBSMonoDif, "Valor do IBS mono diferido.");
  Campo(y, tcDe4, "UB102", "pDifCBS", 1, 7, 1, df.pDifCBS, "Percentual do diferimento do imposto monofásico");
  Campo(y, tcDe2, "UB103", "vCBSMonoDif", 1, 15, 1, df.vCBSMonoDif, "Valor do CBS Mono diferido.");
  return y;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGTransfCred(const TgTransfCred& t) {
  TKrvXmlNode x = E("gTransfCred");
  Campo(x, tcDe2, "UB85", "vIBS", 1, 15, 1, t.vIBS, "Valor da IBS");
  Campo(x, tcDe2, "UB86", "vCBS", 1, 15, 1, t.vCBS, "Valor da CBS");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGAjusteCompet(const TgAjusteCompet& a) {
  TKrvXmlNode x = E("gAjusteCompet");
  Campo(x, tcStr, "UB112", "competApur", 7, 7, 1, FormatDateTime("yyyy-mm", a.competApur), "");
  Campo(x, tcDe2, "UB113", "vIBS", 1, 15, 1, a.vIBS, "Valor da IBS");
  Campo(x, tcDe2, "UB114", "vCBS", 1, 15, 1, a.vCBS, "Valor da CBS");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGEstornoCred(const TgEstornoCred& e) {
  TKrvXmlNode x = E("gEstornoCred");
  Campo(x, tcDe2, "UB117", "vIBSEstCred", 1, 7, 1, e.vIBSEstCred, "Valor do IBS a ser estornado");
  Campo(x, tcDe2, "UB118", "vCBSEstCred", 1, 15, 1, e.vCBSEstCred, "Valor da CBS a ser estornada");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGCredPresOper(TgCredPresOper& cp) {
  TKrvXmlNode x = E("gCredPresOper");
  Campo(x, tcDe2, "UB121", "vBCCredPres", 1, 15, 1, cp.vBCCredPres, "Base de cálculo do crédito presumido");
  Campo(x, tcStr, "UB122", "cCredPres", 2, 2, 1, cCredPresToStr(cp.cCredPres), "Código de classificação do crédito presumido");
  if (cp.gIBSCredPres.pCredPres > 0) x.AppendChild(GerarGrupoGIBSCBSCredPres(cp.gIBSCredPres, "gIBSCredPres"));
  if (cp.gCBSCredPres.pCredPres > 0) x.AppendChild(GerarGrupoGIBSCBSCredPres(cp.gCBSCredPres, "gCBSCredPres"));
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGIBSCBSCredPres(const TgIBSCBSCredPres& c, const char* tag) {
  TKrvXmlNode y = E(tag);
  Campo(y, tcDe4, "UB124", "pCredPres", 1, 7, 1, c.pCredPres, "Percentual do crédito presumido");
  if (c.vCredPresCondSus > 0)
    Campo(y, tcDe2, "UB126", "vCredPresCondSus", 1, 15, 1, c.vCredPresCondSus, "Valor do crédito presumido em condição suspensiva");
  else
    Campo(y, tcDe2, "UB125", "vCredPres", 1, 15, 1, c.vCredPres, "Valor do crédito presumido");
  return y;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGCredPresIBSZFM(const TCredPresIBSZFM& z) {
  TKrvXmlNode x = E("gCredPresIBSZFM");
  Campo(x, tcStr, "UB132", "competApur", 7, 7, 1, FormatDateTime("yyyy-mm", z.competApur), "");
  Campo(x, tcStr, "UB133", "tpCredPresIBSZFM", 1, 15, 1, TpCredPresIBSZFMToStr(z.tpCredPresIBSZFM), "Classificação do crédito presumido");
  Campo(x, tcDe2, "UB134", "vCredPresIBSZFM", 1, 15, 1, z.vCredPresIBSZFM, "Valor do crédito presumido calculado");
  return x;
}

}  // namespace kv::fiscal
