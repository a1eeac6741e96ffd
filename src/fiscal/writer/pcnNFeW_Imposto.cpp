// Tax groups of an item: ICMS (regular and Simples Nacional), IPI, II, PIS, COFINS, ISSQN, the
// interstate destination share, and the tax-reform groups IS and IBS/CBS.
#include <cmath>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/writer/pcnNFeW.h"

namespace kv::fiscal {

TKrvXmlNode TNFeXmlWriter::GerarImposto(TDetCollectionItem& det) {
  TImposto& im = det.Imposto;
  TKrvXmlNode g = E("imposto");
  Campo(g, tcDe2, "M02", "vTotTrib", 1, 15, 0, im.vTotTrib, "Valor aproximado total de tributos");
  const bool servico = !im.ISSQN.cListServ.empty();
  if (!servico) {
    g.AppendChild(GerarICMS(im.ICMS));
    Anexar(g, GerarIPI(im.IPI));
    if (Nz(im.II.vBc) || Nz(im.II.vII) || det.Prod.DI.Count() > 0) {
      TKrvXmlNode ii = E("II");
      Campo(ii, tcDe2, "P02", "vBC", 1, 15, 1, im.II.vBc, "Valor BC do Imposto de Importação");
      Campo(ii, tcDe2, "P03", "vDespAdu", 1, 15, 1, im.II.vDespAdu, "Valor despesas aduaneiras");
      Campo(ii, tcDe2, "P04", "vII", 1, 15, 1, im.II.vII, "Valor Imposto de Importação");
      Campo(ii, tcDe2, "P05", "vIOF", 1, 15, 1, im.II.vIOF, "Valor Imposto sobre Operações Financeiras");
      g.AppendChild(ii);
    }
  } else {
    Anexar(g, GerarIPI(im.IPI));
    TISSQN& s = im.ISSQN;
    TKrvXmlNode is = E("ISSQN");
    Campo(is, tcDe2, "U02", "vBC", 1, 15, 1, s.vBC, "Valor da BC do ISSQN");
    Campo(is, tcDe4, "U03", "vAliq", 1, 7, 1, s.vAliq, "Alíquota do ISSQN");
    Campo(is, tcDe2, "U04", "vISSQN", 1, 15, 1, s.vISSQN, "Valor do ISSQN");
    Campo(is, tcInt, "U05", "cMunFG", 7, 7, 1, s.cMunFG, "Código do município do fato gerador do ISSQN");
    Campo(is, tcStr, "U06", "cListServ", 5, 5, 1, s.cListServ, "Item da Lista de Serviços");
    Campo(is, tcDe2, "U07", "vDeducao", 1, 15, 0, s.vDeducao, "Valor dedução para redução da BC");
    Campo(is, tcDe2, "U08", "vOutro", 1, 15, 0, s.vOutro, "Valor outras retenções");
    Campo(is, tcDe2, "U09", "vDescIncond", 1, 15, 0, s.vDescIncond, "Valor desconto incondicionado");
    Campo(is, tcDe2, "U10", "vDescCond", 1, 15, 0, s.vDescCond, "Valor desconto condicionado");
    Campo(is, tcDe2, "U11", "vISSRet", 1, 15, 0, s.vISSRet, "Valor Retenção ISS");
    Campo(is, tcStr, "U12", "indISS", 1, 1, 1, indISSToStr(s.indISS), "Exibilidade do ISS");
    Campo(is, tcStr, "U13", "cServico", 1, 20, 0, s.cServico, "Código do serviço prestado dentro do município");
    Campo(is, tcInt, "U14", "cMun", 7, 7, 0, s.cMun, "Código do Município de Incidência do Imposto");
    Campo(is, tcInt, "U15", "cPais", 4, 4, 0, s.cPais, "Código de Pais");
    Campo(is, tcStr, "U16", "nProcesso", 1, 30, 0, s.nProcesso, "Número do Processo administrativo ou judicial");
    Campo(is, tcStr, "U17", "indIncentivo", 1, 1, 1, indIncentivoToStr(s.indIncentivo), "Indicador de Incentivo Fiscal");
    g.AppendChild(is);
  }
  g.AppendChild(GerarPIS(im.PIS));
  Anexar(g, GerarPISST(im.PISST));
  g.AppendChild(GerarCOFINS(im.COFINS));
  Anexar(g, GerarCOFINSST(im.COFINSST));
  TICMSUFDest& u = im.ICMSUFDest;
  if (Nz(u.vBCUFDest)) {
    TKrvXmlNode d = E("ICMSUFDest");
    Campo(d, tcDe2, "NA03", "vBCUFDest", 1, 15, 1, u.vBCUFDest, "Valor da BC do ICMS na UF do destinatário");
    Campo(d, tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 0, u.vBCFCPUFDest, "Valor da BC FCP na UF do destinatário");
    Campo(d, tcDe4, "NA05", "pFCPUFDest", 1, 7, 1, u.pFCPUFDest, "Percentual do FCP na UF de destino");
    Campo(d, tcDe4, "NA07", "pICMSUFDest", 1, 7, 1, u.pICMSUFDest, "Alíquota interna da UF do destinatário");
    Campo(d, tcDe2, "NA09", "pICMSInter", 1, 5, 1, u.pICMSInter, "Alíquota interestadual das UF envolvidas");
    Campo(d, tcDe4, "NA11", "pICMSInterPart", 1, 7, 1, u.pICMSInterPart, "Percentual provisório de partilha");
    Campo(d, tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, u.vFCPUFDest, "Valor do ICMS do FCP da UF de destino");
    Campo(d, tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, u.vICMSUFDest, "Valor do ICMS de partilha para a UF do destinatário");
    Campo(d, tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, u.vICMSUFRemet, "Valor do ICMS de partilha para a UF do remetente");
    g.AppendChild(d);
  }
  if (!im.ISel.CSTIS.empty()) g.AppendChild(GerarIS(im.ISel));
  if (im.IBSCBS.CST != cstNenhum) g.AppendChild(GerarIBSCBS(im.IBSCBS));
  return g;
}

// ----------------------------------------------------------------------------------------- ICMS

TKrvXmlNode TNFeXmlWriter::GerarICMS(TICMS& c) {
  TKrvXmlNode icms = E("ICMS");
  const bool sn = FNFe->Emit.CRT == crtSimplesNacional || FNFe->Emit.CRT == crtMEI;
  if (sn && c.CSOSN != csosnVazio) {
    icms.AppendChild(GerarICMSSN(c));
    return icms;
  }
  std::string tag;
  switch (c.CST) {
    case cst00: tag = "ICMS00"; break;
    case cst02: tag = "ICMS02"; break;
    case cst10: tag = "ICMS10"; break;
    case cst15: tag = "ICMS15"; break;
    case cst20: tag = "ICMS20"; break;
    case cst30: tag = "ICMS30"; break;
    case cst40: case cst41: case cst50: tag = "ICMS40"; break;
    case cst51: tag = "ICMS51"; break;
    case cst53: tag = "ICMS53"; break;
    case cst60: tag = "ICMS60"; break;
    case cst61: tag = "ICMS61"; break;
    case cst70: tag = "ICMS70"; break;
    case cst90: tag = "ICMS90"; break;
    case cstPart10: case cstPart90: tag = "ICMSPart"; break;
    case cstRep41: case cstRep60: tag = "ICMSST"; break;
    default: break;
  }
  if (tag.empty()) {
    // A situation the layout has no group for: an alert, never an inner group the schema refuses.
    RegistrarAlerta("N02", "CST", "Tributação do ICMS", std::string(ERR_MSG_INVALIDO) + " [" + CSTICMSToStr(c.CST) + "]");
    return icms;
  }
  TKrvXmlNode g = E(tag);
  const std::string cst = c.CST == cstPart10 || c.CST == cstRep41 ? std::string("10") : c.CST == cstPart90 ? std::string("90")
                        : c.CST == cstRep60 ? std::string("60") : CSTICMSToStr(c.CST);
  const std::string cstTxt = c.CST == cstRep41 ? std::string("41") : cst;
  Campo(g, tcStr, "N11", "orig", 1, 1, 1, OrigToStr(c.orig), "Origem da mercadoria");
  Campo(g, tcStr, "N12", "CST", 2, 2, 1, cstTxt, "Tributação do ICMS");

  auto FCP = [&](bool comBase) {
    if (!Nz(c.vFCP) && !Nz(c.pFCP, 4)) return;
    if (comBase) Campo(g, tcDe2, "N17a", "vBCFCP", 1, 15, 1, c.vBCFCP, "Valor da Base de Cálculo do FCP");
    Campo(g, tcDe4, "N17b", "pFCP", 1, 7, 1, c.pFCP, "Percentual do Fundo de Combate à Pobreza");
    Campo(g, tcDe2, "N17c", "vFCP", 1, 15, 1, c.vFCP, "Valor do Fundo de Combate à Pobreza");
  };
  auto Deson = [&]() {
    if (!Nz(c.vICMSDeson)) return;
    Campo(g, tcDe2, "N28a", "vICMSDeson", 1, 15, 1, c.vICMSDeson, "Valor do ICMS desonerado");
    Campo(g, tcStr, "N28", "motDesICMS", 1, 2, 1, motDesICMSToStr(c.motDesICMS), "Motivo da desoneração do ICMS");
    if (c.indDeduzDeson != tieNenhum)
      Campo(g, tcStr, "N28b", "indDeduzDeson", 1, 1, 1, c.indDeduzDeson == tieSim ? "1" : "0", "Indica se o valor do ICMS desonerado é deduzido");
  };
  auto DesonST = [&]() {
    if (!Nz(c.vICMSSTDeson)) return;
    Campo(g, tcDe2, "N33a", "vICMSSTDeson", 1, 15, 1, c.vICMSSTDeson, "Valor do ICMS-ST desonerado");
    Campo(g, tcStr, "N33b", "motDesICMSST", 1, 2, 1, motDesICMSToStr(c.motDesICMSST), "Motivo da desoneração do ICMS-ST");
  };
  auto Retido = [&](bool comDestino) {
    CamposICMSSTRetido(g, c);
    CamposFCPSTRet(g, c);
    if (comDestino) {
      Campo(g, tcDe2, "N31", "vBCSTDest", 1, 15, 1, c.vBCSTDest, "Valor da BC do ICMS ST da UF destino");
      Campo(g, tcDe2, "N32", "vICMSSTDest", 1, 15, 1, c.vICMSSTDest, "Valor do ICMS ST da UF destino");
    }
    CamposICMSEfetivo(g, c);
  };
  auto ComMotivoNaoPermitido = [&](const char* campo, bool preenchido) {
    if (preenchido)
      RegistrarAlerta("N12", campo, "Tributação do ICMS", std::string(ERR_MSG_INVALIDO) + " [CST " + cstTxt + "]");
  };

  switch (c.CST) {
    case cst00: CamposBaseICMS(g, c, false, false); FCP(false); break;
    case cst02:
      Campo(g, tcDe4, "N37a", "qBCMono", 1, 15, 0, c.qBCMono, "Quantidade tributada");
      Campo(g, tcDe4, "N37b", "adRemICMS", 1, 7, 1, c.adRemICMS, "Alíquota ad rem do imposto");
      Campo(g, tcDe2, "N37c", "vICMSMono", 1, 15, 1, c.vICMSMono, "Valor do ICMS próprio");
      break;
    case cst10:
      CamposBaseICMS(g, c, false, false); FCP(true); CamposICMSST(g, c); DesonST();
      // ICMS10 has no reduction of its own base nor an operation's desoneration.
      ComMotivoNaoPermitido("pRedBC", Nz(c.pRedBC, 4));
      ComMotivoNaoPermitido("vICMSDeson", Nz(c.vICMSDeson));
      break;
    case cst15:
      Campo(g, tcDe4, "N37a", "qBCMono", 1, 15, 0, c.qBCMono, "Quantidade tributada");
      Campo(g, tcDe4, "N37b", "adRemICMS", 1, 7, 1, c.adRemICMS, "Alíquota ad rem do imposto");
      Campo(g, tcDe2, "N37c", "vICMSMono", 1, 15, 1, c.vICMSMono, "Valor do ICMS próprio");
      Campo(g, tcDe4, "N37d", "qBCMonoReten", 1, 15, 0, c.qBCMonoReten, "Quantidade tributada sujeita a retenção");
      Campo(g, tcDe4, "N37e", "adRemICMSReten", 1, 7, 1, c.adRemICMSReten, "Alíquota ad rem do imposto com retenção");
      Campo(g, tcDe2, "N37f", "vICMSMonoReten", 1, 15, 1, c.vICMSMonoReten, "Valor do ICMS com retenção");
      // The reduction pair exists only when there is a reduction.
      if (Nz(c.pRedAdRem)) {
        Campo(g, tcDe2, "N37g", "pRedAdRem", 1, 5, 1, c.pRedAdRem, "Percentual de redução do valor da alíquota ad rem");
        Campo(g, tcStr, "N37h", "motRedAdRem", 1, 1, 1, motRedAdRemToStr(c.motRedAdRem), "Motivo da redução do ad rem");
      }
      break;
    case cst20: CamposBaseICMS(g, c, true, false); FCP(true); Deson(); break;
    case cst30:
      CamposICMSST(g, c);
      Deson();
      break;
    case cst40: case cst41: case cst50: Deson(); break;
    case cst51:
      Campo(g, tcStr, "N13", "modBC", 1, 1, 0, Nz(c.vBC) ? modBCToStr(c.modBC) : std::string(), "Modalidade de determinação da BC do ICMS");
      Campo(g, tcDe4, "N14", "pRedBC", 1, 7, 0, c.pRedBC, "Percentual da Redução de BC");
      Campo(g, tcStr, "N14a", "cBenefRBC", 8, 10, 0, c.cBenefRBC, "Código de benefício fiscal da redução de base");
      Campo(g, tcDe2, "N15", "vBC", 1, 15, 0, c.vBC, "Valor da BC do ICMS");
      Campo(g, tcDe4, "N16", "pICMS", 1, 7, 0, c.pICMS, "Alíquota do imposto");
      Campo(g, tcDe2, "N16a", "vICMSOp", 1, 15, 0, c.vICMSOp, "Valor do ICMS da Operação");
      Campo(g, tcDe4, "N16b", "pDif", 1, 7, 0, c.pDif, "Percentual do diferimento");
      Campo(g, tcDe2, "N16c", "vICMSDif", 1, 15, 0, c.vICMSDif, "Valor do ICMS diferido");
      Campo(g, tcDe2, "N17", "vICMS", 1, 15, 0, c.vICMS, "Valor do ICMS");
      FCP(true);
      if (Nz(c.pFCPDif, 4) || Nz(c.vFCPDif)) {
        Campo(g, tcDe4, "N17d", "pFCPDif", 1, 7, 1, c.pFCPDif, "Percentual do diferimento do FCP");
        Campo(g, tcDe2, "N17e", "vFCPDif", 1, 15, 1, c.vFCPDif, "Valor do FCP diferido");
        Campo(g, tcDe2, "N17f", "vFCPEfet", 1, 15, 0, c.vFCPEfet, "Valor efetivo do FCP");
      }
      break;
    case cst53:
      Campo(g, tcDe4, "N37a", "qBCMono", 1, 15, 0, c.qBCMono, "Quantidade tributada");
      Campo(g, tcDe4, "N37b", "adRemICMS", 1, 7, 0, c.adRemICMS, "Alíquota ad rem do imposto");
      Campo(g, tcDe2, "N37i", "vICMSMonoOp", 1, 15, 0, c.vICMSMonoOp, "Valor do ICMS da operação");
      Campo(g, tcDe4, "N16b", "pDif", 1, 7, 0, c.pDif, "Percentual do diferimento");
      Campo(g, tcDe2, "N37j", "vICMSMonoDif", 1, 15, 0, c.vICMSMonoDif, "Valor do ICMS diferido");
      Campo(g, tcDe2, "N37c", "vICMSMono", 1, 15, 0, c.vICMSMono, "Valor do ICMS próprio devido");
      break;
    case cst60: Retido(false); break;
    case cst61:
      Campo(g, tcDe4, "N37k", "qBCMonoRet", 1, 15, 0, c.qBCMonoRet, "Quantidade tributada retida anteriormente");
      Campo(g, tcDe4, "N37l", "adRemICMSRet", 1, 7, 1, c.adRemICMSRet, "Alíquota ad rem do imposto retido anteriormente");
      Campo(g, tcDe2, "N37m", "vICMSMonoRet", 1, 15, 1, c.vICMSMonoRet, "Valor do ICMS retido anteriormente");
      break;
    case cst70: CamposBaseICMS(g, c, true, false); FCP(true); CamposICMSST(g, c); Deson(); DesonST(); break;
    case cst90:
      if (Nz(c.vBC) || Nz(c.vICMS)) {
        CamposBaseICMS(g, c, false, true);
        FCP(true);
      }
      if (Nz(c.vBCST) || Nz(c.vICMSST)) CamposICMSST(g, c);
      Deson();
      DesonST();
      break;
    case cstPart10: case cstPart90:
      CamposBaseICMS(g, c, false, true);
      CamposICMSST(g, c);
      Campo(g, tcDe4, "N25", "pBCOp", 1, 7, 1, c.pBCOp, "Percentual da BC operação própria");
      Campo(g, tcStr, "N24", "UFST", 2, 2, 1, c.UFST, "UF para qual é devido o ICMS ST");
      // The partition group carries neither desoneration nor FCP of the operation.
      ComMotivoNaoPermitido("vICMSDeson", Nz(c.vICMSDeson));
      ComMotivoNaoPermitido("vFCP", Nz(c.vFCP));
      break;
    case cstRep41: case cstRep60: Retido(true); break;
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
    default: tag = "ICMSSN900"; break;
  }
  TKrvXmlNode g = E(tag);
  Campo(g, tcStr, "N11", "orig", 1, 1, 1, OrigToStr(c.orig), "Origem da mercadoria");
  Campo(g, tcStr, "N12a", "CSOSN", 3, 3, 1, CSOSNIcmsToStr(c.CSOSN), "Código de Situação da Operação – SIMPLES NACIONAL");
  auto Credito = [&](int oc) {
    Campo(g, tcDe4, "N29", "pCredSN", 1, 7, oc, c.pCredSN, "Alíquota aplicável de cálculo do crédito");
    Campo(g, tcDe2, "N30", "vCredICMSSN", 1, 15, oc, c.vCredICMSSN, "Valor crédito do ICMS");
  };
  switch (c.CSOSN) {
    case csosn101: Credito(1); break;
    case csosn201: CamposICMSST(g, c); Credito(1); break;
    case csosn202: case csosn203: CamposICMSST(g, c); break;
    case csosn500:
      if (Nz(c.vBCSTRet) || Nz(c.vICMSSTRet) || Nz(c.pST, 4)) CamposICMSSTRetido(g, c);
      CamposFCPSTRet(g, c);
      CamposICMSEfetivo(g, c);
      break;
    case csosn900:
      if (Nz(c.vBC) || Nz(c.vICMS)) CamposBaseICMS(g, c, false, true);
      if (Nz(c.vBCST) || Nz(c.vICMSST)) CamposICMSST(g, c);
      if (Nz(c.pCredSN, 4) || Nz(c.vCredICMSSN)) Credito(1);
      break;
    default: break;
  }
  return g;
}

// Field runs that several ICMS groups of both regimes share.

// The operation's own base: modality, base, rate and value; the base reduction is required after
// the modality, optional after the base, or absent.
void TNFeXmlWriter::CamposBaseICMS(TKrvXmlNode& g, TICMS& c, bool reducao, bool reducaoOpcional) {
  Campo(g, tcStr, "N13", "modBC", 1, 1, 1, modBCToStr(c.modBC), "Modalidade de determinação da BC do ICMS");
  if (reducao && !reducaoOpcional) Campo(g, tcDe4, "N14", "pRedBC", 1, 7, 1, c.pRedBC, "Percentual da Redução de BC");
  Campo(g, tcDe2, "N15", "vBC", 1, 15, 1, c.vBC, "Valor da BC do ICMS");
  if (reducaoOpcional) Campo(g, tcDe4, "N14", "pRedBC", 1, 7, 0, c.pRedBC, "Percentual da Redução de BC");
  Campo(g, tcDe4, "N16", "pICMS", 1, 7, 1, c.pICMS, "Alíquota do imposto");
  Campo(g, tcDe2, "N17", "vICMS", 1, 15, 1, c.vICMS, "Valor do ICMS");
}

// Tax substitution, with its poverty-fund share when there is one.
void TNFeXmlWriter::CamposICMSST(TKrvXmlNode& g, TICMS& c) {
  Campo(g, tcStr, "N18", "modBCST", 1, 1, 1, modBCSTToStr(c.modBCST), "Modalidade de determinação da BC do ICMS ST");
  Campo(g, tcDe4, "N19", "pMVAST", 1, 7, 0, c.pMVAST, "Percentual da margem de valor Adicionado do ICMS ST");
  Campo(g, tcDe4, "N20", "pRedBCST", 1, 7, 0, c.pRedBCST, "Percentual da Redução de BC do ICMS ST");
  Campo(g, tcDe2, "N21", "vBCST", 1, 15, 1, c.vBCST, "Valor da BC do ICMS ST");
  Campo(g, tcDe4, "N22", "pICMSST", 1, 7, 1, c.pICMSST, "Alíquota do imposto do ICMS ST");
  Campo(g, tcDe2, "N23", "vICMSST", 1, 15, 1, c.vICMSST, "Valor do ICMS ST");
  if (Nz(c.vFCPST) || Nz(c.pFCPST, 4)) {
    Campo(g, tcDe2, "N23a", "vBCFCPST", 1, 15, 1, c.vBCFCPST, "Valor da Base de Cálculo do FCP ST");
    Campo(g, tcDe4, "N23b", "pFCPST", 1, 7, 1, c.pFCPST, "Percentual do FCP retido por ST");
    Campo(g, tcDe2, "N23d", "vFCPST", 1, 15, 1, c.vFCPST, "Valor do FCP retido por ST");
  }
}

// The substitution retained earlier: base, rate borne by the consumer, the substitute's own ICMS
// and the retained value.
void TNFeXmlWriter::CamposICMSSTRetido(TKrvXmlNode& g, TICMS& c) {
  Campo(g, tcDe2, "N26", "vBCSTRet", 1, 15, 1, c.vBCSTRet, "Valor da BC do ICMS ST retido");
  Campo(g, tcDe4, "N26.1", "pST", 1, 7, 1, c.pST, "Alíquota suportada pelo Consumidor Final");
  Campo(g, tcDe2, "N26b", "vICMSSubstituto", 1, 15, 0, c.vICMSSubstituto, "Valor do ICMS próprio do Substituto");
  Campo(g, tcDe2, "N27", "vICMSSTRet", 1, 15, 1, c.vICMSSTRet, "Valor do ICMS ST retido");
}

// The poverty-fund share retained earlier by substitution, when there is one.
void TNFeXmlWriter::CamposFCPSTRet(TKrvXmlNode& g, TICMS& c) {
  if (!Nz(c.vFCPSTRet)) return;
  Campo(g, tcDe2, "N27a", "vBCFCPSTRet", 1, 15, 1, c.vBCFCPSTRet, "Valor da BC do FCP retido anteriormente por ST");
  Campo(g, tcDe4, "N27b", "pFCPSTRet", 1, 7, 1, c.pFCPSTRet, "Percentual do FCP retido anteriormente por ST");
  Campo(g, tcDe2, "N27d", "vFCPSTRet", 1, 15, 1, c.vFCPSTRet, "Valor do FCP retido por ST");
}

// The effective base and rate for the final consumer, when given.
void TNFeXmlWriter::CamposICMSEfetivo(TKrvXmlNode& g, TICMS& c) {
  if (!Nz(c.vBCEfet) && !Nz(c.pRedBCEfet, 4)) return;
  Campo(g, tcDe4, "N34", "pRedBCEfet", 1, 7, 1, c.pRedBCEfet, "Percentual de redução da base de cálculo efetiva");
  Campo(g, tcDe2, "N35", "vBCEfet", 1, 15, 1, c.vBCEfet, "Valor da base de cálculo efetiva");
  Campo(g, tcDe4, "N36", "pICMSEfet", 1, 7, 1, c.pICMSEfet, "Alíquota do ICMS efetiva");
  Campo(g, tcDe2, "N37", "vICMSEfet", 1, 15, 1, c.vICMSEfet, "Valor do ICMS efetivo");
}

// ------------------------------------------------------------------------- IPI, PIS and COFINS

TKrvXmlNode TNFeXmlWriter::GerarIPI(TIPI& i) {
  if (FNFe->Ide.modelo == 65) return {};
  const bool tributado = i.CST == ipi00 || i.CST == ipi49 || i.CST == ipi50 || i.CST == ipi99;
  if (i.cEnq.empty() || (!tributado && !Opcoes().GerarTagIPIparaNaoTributado)) return {};
  TKrvXmlNode g = E("IPI");
  Campo(g, tcStr, "O03", "CNPJProd", 14, 14, 0, OnlyNumber(i.CNPJProd), "CNPJ do produtor da mercadoria");
  Campo(g, tcStr, "O04", "cSelo", 1, 60, 0, i.cSelo, "Código do selo de controle IPI");
  Campo(g, tcInt, "O05", "qSelo", 1, 12, 0, i.qSelo, "Quantidade de selo de controle");
  Campo(g, tcStr, "O06", "cEnq", 3, 3, 1, i.cEnq, "Código de Enquadramento Legal do IPI");
  if (tributado) {
    TKrvXmlNode t = E("IPITrib");
    Campo(t, tcStr, "O09", "CST", 2, 2, 1, CSTIPIToStr(i.CST), "Código da situação tributária do IPI");
    if (Nz(i.qUnid, 4) || Nz(i.vUnid, 4)) {
      Campo(t, tcDe4, "O11", "qUnid", 1, 16, 1, i.qUnid, "Quantidade total na unidade padrão");
      Campo(t, tcDe4, "O12", "vUnid", 1, 15, 1, i.vUnid, "Valor por Unidade Tributável");
    } else {
      Campo(t, tcDe2, "O10", "vBC", 1, 15, 1, i.vBC, "Valor da BC do IPI");
      Campo(t, tcDe4, "O13", "pIPI", 1, 7, 1, i.pIPI, "Alíquota do IPI");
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
  TKrvXmlNode raiz = E(l.grupo.tag);
  const std::string& cst = v.codigo;
  const char* sufixo = "Outr";
  bool porQuantidade = Nz(v.qBCProd, 4) || Nz(v.vAliqProd, 4);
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
    Campo(g, tcDe4, l.aliquota.id, l.aliquota.tag, 1, 7, 1, v.aliquota, l.aliquota.descricao);
  }
  Campo(g, tcDe2, l.valor.id, l.valor.tag, 1, 15, 1, v.valor, l.valor.descricao);
}

// ------------------------------------------------------------------------- tax-reform groups

TKrvXmlNode TNFeXmlWriter::GerarIS(TgIS& s) {
  TKrvXmlNode g = E("IS");
  Campo(g, tcStr, "UB02", "CSTIS", 3, 3, 1, s.CSTIS, "Código de Situação Tributária do Imposto Seletivo");
  Campo(g, tcStr, "UB03", "cClassTribIS", 6, 6, 1, s.cClassTribIS, "Código de Classificação Tributária do Imposto Seletivo");
  Campo(g, tcDe2, "UB05", "vBCIS", 1, 15, 1, s.vBCIS, "Valor da Base de Cálculo do Imposto Seletivo");
  Campo(g, tcDe4, "UB06", "pIS", 1, 7, 1, s.pIS, "Alíquota do Imposto Seletivo");
  Campo(g, tcDe4, "UB07", "pISEspec", 1, 7, 0, s.adRemIS, "Alíquota específica por unidade de medida apropriada");
  if (!s.uTrib.empty()) {
    Campo(g, tcStr, "UB09", "uTrib", 1, 6, 1, s.uTrib, "Unidade de medida tributável");
    Campo(g, tcDe4, "UB10", "qTrib", 1, 15, 1, s.qTrib, "Quantidade tributável");
  }
  Campo(g, tcDe2, "UB11", "vIS", 1, 15, 1, s.vIS, "Valor do Imposto Seletivo");
  return g;
}

namespace {
struct CamposAliq {
  double* p;
  TgDif* dif;
  TgDevTrib* dev;
  TgRed* red;
  double* v;
};
}  // namespace

TKrvXmlNode TNFeXmlWriter::GerarIBSCBS(TIBSCBS& t) {
  FpGerarGrupoIBSCBSTot = true;
  TKrvXmlNode g = E("IBSCBS");
  Campo(g, tcStr, "UB12", "CST", 3, 3, 1, CSTIBSCBSToStr(t.CST), "Código de Situação Tributária do IBS e CBS");
  Campo(g, tcStr, "UB13", "cClassTrib", 6, 6, 1, t.cClassTrib, "Código de Classificação Tributária do IBS e CBS");
  if (t.indDoacao == tieSim) Campo(g, tcStr, "UB13a", "indDoacao", 1, 1, 1, "1", "Indica a natureza da operação de doação");
  auto Aliquota = [&](TKrvXmlNode& pai, const char* tag, const char* tp, const char* tv, CamposAliq a) {
    TKrvXmlNode x = E(tag);
    Campo(x, tcDe4, "UB18", tp, 1, 7, 1, *a.p, "Alíquota");
    if (Nz(a.dif->pDif, 4) || Nz(a.dif->vDif)) {
      TKrvXmlNode d = E("gDif");
      Campo(d, tcDe4, "UB22", "pDif", 1, 7, 1, a.dif->pDif, "Percentual do diferimento");
      Campo(d, tcDe2, "UB23", "vDif", 1, 15, 1, a.dif->vDif, "Valor do diferimento");
      x.AppendChild(d);
    }
    if (Nz(a.dev->vDevTrib)) {
      TKrvXmlNode d = E("gDevTrib");
      Campo(d, tcDe2, "UB25", "vDevTrib", 1, 15, 1, a.dev->vDevTrib, "Valor do tributo devolvido");
      x.AppendChild(d);
    }
    if (Nz(a.red->pRedAliq, 4) || Nz(a.red->pAliqEfet, 4)) {
      TKrvXmlNode d = E("gRed");
      Campo(d, tcDe4, "UB27", "pRedAliq", 1, 7, 1, a.red->pRedAliq, "Percentual da redução de alíquota");
      Campo(d, tcDe4, "UB28", "pAliqEfet", 1, 7, 1, a.red->pAliqEfet, "Alíquota efetiva");
      x.AppendChild(d);
    }
    Campo(x, tcDe2, "UB35", tv, 1, 15, 1, *a.v, "Valor");
    pai.AppendChild(x);
  };
  TgIBSCBS& b = t.gIBSCBS;
  TgIBSCBSMono& m = t.gIBSCBSMono;
  const bool mono = Nz(m.vTotIBSMonoItem) || Nz(m.vTotCBSMonoItem) || Nz(m.gMonoPadrao.qBCMono, 4);
  if (Nz(t.gTransfCred.vIBS) || Nz(t.gTransfCred.vCBS)) {
    TKrvXmlNode x = E("gTransfCred");
    Campo(x, tcDe2, "UB107", "vIBS", 1, 15, 1, t.gTransfCred.vIBS, "Valor do IBS a ser transferido");
    Campo(x, tcDe2, "UB108", "vCBS", 1, 15, 1, t.gTransfCred.vCBS, "Valor da CBS a ser transferida");
    g.AppendChild(x);
  } else if (t.gAjusteCompet.competApur != 0) {
    TKrvXmlNode x = E("gAjusteCompet");
    Campo(x, tcStr, "UB113", "competApur", 7, 7, 1, FormatDateTime("yyyy-mm", t.gAjusteCompet.competApur), "Ano e mês de referência");
    Campo(x, tcDe2, "UB114", "vIBS", 1, 15, 1, t.gAjusteCompet.vIBS, "Valor do IBS");
    Campo(x, tcDe2, "UB115", "vCBS", 1, 15, 1, t.gAjusteCompet.vCBS, "Valor da CBS");
    g.AppendChild(x);
  } else if (mono) {
    TKrvXmlNode x = E("gIBSCBSMono");
    TgMonoPadrao& p = m.gMonoPadrao;
    if (Nz(p.qBCMono, 4) || Nz(p.vIBSMono) || Nz(p.vCBSMono)) {
      TKrvXmlNode y = E("gMonoPadrao");
      Campo(y, tcDe4, "UB85", "qBCMono", 1, 15, 1, p.qBCMono, "Quantidade tributada na monofasia");
      Campo(y, tcDe4, "UB86", "adRemIBS", 1, 7, 1, p.adRemIBS, "Alíquota ad rem do IBS");
      Campo(y, tcDe4, "UB87", "adRemCBS", 1, 7, 1, p.adRemCBS, "Alíquota ad rem da CBS");
      Campo(y, tcDe2, "UB88", "vIBSMono", 1, 15, 1, p.vIBSMono, "Valor do IBS monofásico");
      Campo(y, tcDe2, "UB89", "vCBSMono", 1, 15, 1, p.vCBSMono, "Valor da CBS monofásica");
      x.AppendChild(y);
    }
    Campo(x, tcDe2, "UB106", "vTotIBSMonoItem", 1, 15, 1, m.vTotIBSMonoItem, "Total de IBS monofásico do item");
    Campo(x, tcDe2, "UB107", "vTotCBSMonoItem", 1, 15, 1, m.vTotCBSMonoItem, "Total da CBS monofásica do item");
    g.AppendChild(x);
  } else if (Nz(b.vBC) || Nz(b.gCBS.pCBS, 4) || Nz(b.gIBSUF.pIBSUF, 4)) {
    TKrvXmlNode x = E("gIBSCBS");
    Campo(x, tcDe2, "UB15", "vBC", 1, 15, 1, b.vBC, "Base de cálculo do IBS e CBS");
    Aliquota(x, "gIBSUF", "pIBSUF", "vIBSUF", {&b.gIBSUF.pIBSUF, &b.gIBSUF.gDif, &b.gIBSUF.gDevTrib, &b.gIBSUF.gRed, &b.gIBSUF.vIBSUF});
    Aliquota(x, "gIBSMun", "pIBSMun", "vIBSMun", {&b.gIBSMun.pIBSMun, &b.gIBSMun.gDif, &b.gIBSMun.gDevTrib, &b.gIBSMun.gRed, &b.gIBSMun.vIBSMun});
    Campo(x, tcDe2, "UB54", "vIBS", 1, 15, 1, b.vIBS, "Valor do IBS");
    Aliquota(x, "gCBS", "pCBS", "vCBS", {&b.gCBS.pCBS, &b.gCBS.gDif, &b.gCBS.gDevTrib, &b.gCBS.gRed, &b.gCBS.vCBS});
    TgTribRegular& r = b.gTribRegular;
    if (r.CSTReg != cstNenhum) {
      TKrvXmlNode y = E("gTribRegular");
      Campo(y, tcStr, "UB69", "CSTReg", 3, 3, 1, CSTIBSCBSToStr(r.CSTReg), "CST da tributação regular");
      Campo(y, tcStr, "UB70", "cClassTribReg", 6, 6, 1, r.cClassTribReg, "Classificação tributária regular");
      Campo(y, tcDe4, "UB71", "pAliqEfetRegIBSUF", 1, 7, 1, r.pAliqEfetRegIBSUF, "Alíquota efetiva regular do IBS estadual");
      Campo(y, tcDe2, "UB72", "vTribRegIBSUF", 1, 15, 1, r.vTribRegIBSUF, "Valor regular do IBS estadual");
      Campo(y, tcDe4, "UB73", "pAliqEfetRegIBSMun", 1, 7, 1, r.pAliqEfetRegIBSMun, "Alíquota efetiva regular do IBS municipal");
      Campo(y, tcDe2, "UB74", "vTribRegIBSMun", 1, 15, 1, r.vTribRegIBSMun, "Valor regular do IBS municipal");
      Campo(y, tcDe4, "UB75", "pAliqEfetRegCBS", 1, 7, 1, r.pAliqEfetRegCBS, "Alíquota efetiva regular da CBS");
      Campo(y, tcDe2, "UB76", "vTribRegCBS", 1, 15, 1, r.vTribRegCBS, "Valor regular da CBS");
      x.AppendChild(y);
    }
    TgTribCompraGov& cg = b.gTribCompraGov;
    if (FNFe->Ide.gCompraGov.tpEnteGov != tcgNenhum) {
      TKrvXmlNode y = E("gTribCompraGov");
      Campo(y, tcDe4, "UB83", "pAliqIBSUF", 1, 7, 1, cg.pAliqIBSUF, "Alíquota do IBS estadual");
      Campo(y, tcDe2, "UB84", "vTribIBSUF", 1, 15, 1, cg.vTribIBSUF, "Valor do IBS estadual");
      Campo(y, tcDe4, "UB85", "pAliqIBSMun", 1, 7, 1, cg.pAliqIBSMun, "Alíquota do IBS municipal");
      Campo(y, tcDe2, "UB86", "vTribIBSMun", 1, 15, 1, cg.vTribIBSMun, "Valor do IBS municipal");
      Campo(y, tcDe4, "UB87", "pAliqCBS", 1, 7, 1, cg.pAliqCBS, "Alíquota da CBS");
      Campo(y, tcDe2, "UB88", "vTribCBS", 1, 15, 1, cg.vTribCBS, "Valor da CBS");
      x.AppendChild(y);
    }
    g.AppendChild(x);
  }
  if (Nz(t.gEstornoCred.vIBSEstCred) || Nz(t.gEstornoCred.vCBSEstCred)) {
    TKrvXmlNode x = E("gEstornoCred");
    Campo(x, tcDe2, "UB117", "vIBSEstCred", 1, 15, 1, t.gEstornoCred.vIBSEstCred, "Valor do IBS a ser estornado");
    Campo(x, tcDe2, "UB118", "vCBSEstCred", 1, 15, 1, t.gEstornoCred.vCBSEstCred, "Valor da CBS a ser estornada");
    g.AppendChild(x);
  }
  TgCredPresOper& cp = t.gCredPresOper;
  if (cp.cCredPres != cpNenhum) {
    TKrvXmlNode x = E("gCredPresOper");
    Campo(x, tcDe2, "UB121", "vBCCredPres", 1, 15, 1, cp.vBCCredPres, "Base de cálculo do crédito presumido");
    Campo(x, tcStr, "UB122", "cCredPres", 2, 2, 1, cCredPresToStr(cp.cCredPres), "Código de classificação do crédito presumido");
    for (auto [grp, tag] : {std::pair<TgIBSCBSCredPres*, const char*>{&cp.gIBSCredPres, "gIBSCredPres"}, {&cp.gCBSCredPres, "gCBSCredPres"}}) {
      if (!Nz(grp->pCredPres, 4) && !Nz(grp->vCredPres) && !Nz(grp->vCredPresCondSus)) continue;
      TKrvXmlNode y = E(tag);
      Campo(y, tcDe4, "UB124", "pCredPres", 1, 7, 1, grp->pCredPres, "Percentual do crédito presumido");
      if (Nz(grp->vCredPresCondSus))
        Campo(y, tcDe2, "UB126", "vCredPresCondSus", 1, 15, 1, grp->vCredPresCondSus, "Valor do crédito presumido em condição suspensiva");
      else
        Campo(y, tcDe2, "UB125", "vCredPres", 1, 15, 1, grp->vCredPres, "Valor do crédito presumido");
      x.AppendChild(y);
    }
    g.AppendChild(x);
  }
  TCredPresIBSZFM& z = t.gCredPresIBSZFM;
  if (z.tpCredPresIBSZFM != tcpNenhum) {
    TKrvXmlNode x = E("gCredPresIBSZFM");
    Campo(x, tcStr, "UB132", "competApur", 7, 7, 1, FormatDateTime("yyyy-mm", z.competApur), "Ano e mês de referência");
    Campo(x, tcStr, "UB133", "tpCredPresIBSZFM", 1, 1, 1, TpCredPresIBSZFMToStr(z.tpCredPresIBSZFM), "Classificação do crédito presumido");
    Campo(x, tcDe2, "UB134", "vCredPresIBSZFM", 1, 15, 1, z.vCredPresIBSZFM, "Valor do crédito presumido calculado");
    g.AppendChild(x);
  }
  return g;
}

}  // namespace kv::fiscal
