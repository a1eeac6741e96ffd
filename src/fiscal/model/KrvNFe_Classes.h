// The document model of one NF-e (model 55) or NFC-e (model 65) of layout 4.00 with the tax-reform
// groups: a tree of plain groups whose fields bear the names of the layout's XML tags.
// Invariants:
//  - every group is a value member of its owner, so the whole tree exists from the document's
//    construction to its destruction and no group is ever missing; callers only fill fields;
//  - lists own their items (TKrvObjectList): New() returns a complete item whose own groups exist;
//  - every field starts at zero (0, empty text, date-time 0, first enumeration value) unless the
//    class states another starting value;
//  - copying (copy constructor, operator=, Assign) is a deep copy: no object is shared between two
//    trees afterwards;
//  - the model holds values only: it checks no lengths, digits or codes and computes no totals.
#pragma once

#include <cstdint>
#include <string>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvObjectList.h"
#include "fiscal/model/KrvUtil.h"
#include "fiscal/model/Signature.h"
#include "fiscal/model/pcnConversaoNFe.h"
#include "fiscal/writer/pcnProcNFe.h"

namespace kv::fiscal {

// Every group offers Assign(source) as a deep copy, like the lists.
template <class T>
struct TGrupo {
  // T must be the class that derives from TGrupo<T>, or the cast is invalid. The assignment runs
  // T's own operator=, so it copies all of T's members, those of its other bases included. The
  // base itself holds no data.
  void Assign(const T& src) { static_cast<T&>(*this) = src; }
};

// =============================================================================== tax-reform groups

struct TgIS : TGrupo<TgIS> {
  // Holds two ways of charging side by side: a percentage (pIS on vBCIS) and an amount per unit
  // (adRemIS on qTrib). Nothing here says which one applies.
  std::string CSTIS;
  std::string cClassTribIS;
  // The tax-reform groups keep amounts as double, where the older taxes use Currency. Sums of
  // binary fractions drift (0.1 + 0.2 is not exactly 0.3), so round before comparing or storing a
  // total.
  double vBCIS = 0;
  double pIS = 0;
  double adRemIS = 0;
  std::string uTrib;
  double qTrib = 0;
  double vIS = 0;
};

// One type serves the state IBS, the municipal IBS and the CBS. Each owner has its own copy, so
// the Informado flag of one says nothing about the others.
struct TgDif : TGrupo<TgDif> {
  double pDif = 0;
  double vDif = 0;
  bool Informado = false;  // the group was in the document read, zero values included
};
struct TgDevTrib : TGrupo<TgDevTrib> {
  double pDevTrib = 0;
  double vDevTrib = 0;
  bool Informado = false;  // the group was in the document read, zero values included
};
// Unlike TgDif and TgDevTrib this group has no Informado flag: once read, a group of zeros looks
// the same as one that was absent.
struct TgRed : TGrupo<TgRed> {
  double pRedAliq = 0;
  double pAliqEfet = 0;
};
struct TgIBSUF : TGrupo<TgIBSUF> {
  double pIBSUF = 0;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vIBSUF = 0;
};
struct TgIBSMun : TGrupo<TgIBSMun> {
  double pIBSMun = 0;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vIBSMun = 0;
};
// tpALCZFMCBS has no "none" value and the amounts may rightly be zero, so Informado is the only
// member that can tell a group that was read with such values from one that was not.
struct TgALCZFMCBS : TGrupo<TgALCZFMCBS> {
  std::string nProcSuframa;
  double pAliqEfetRegCBS = 0;
  TtpALCZFMCBS tpALCZFMCBS = tpALCZFMCBSnOpInd;
  double vTribRegCBS = 0;
  bool Informado = false;  // the group was in the document read, zero values included
};
struct TgCBS : TGrupo<TgCBS> {
  TgALCZFMCBS gALCZFMCBS;
  double pCBS = 0;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vCBS = 0;
};
// CSTReg and cClassTribReg are separate from CST and cClassTrib of the enclosing TIBSCBS; setting
// one pair leaves the other as it was.
struct TgTribRegular : TGrupo<TgTribRegular> {
  TCSTIBSCBS CSTReg = cstNenhum;
  std::string cClassTribReg;
  double pAliqEfetRegIBSUF = 0;
  double vTribRegIBSUF = 0;
  double pAliqEfetRegIBSMun = 0;
  double vTribRegIBSMun = 0;
  double pAliqEfetRegCBS = 0;
  double vTribRegCBS = 0;
};
struct TgTribCompraGov : TGrupo<TgTribCompraGov> {
  double pAliqIBSUF = 0;
  double vTribIBSUF = 0;
  double pAliqIBSMun = 0;
  double vTribIBSMun = 0;
  double pAliqCBS = 0;
  double vTribCBS = 0;
};
// The one base vBC serves the state share, the municipal share and the CBS, none of which has a
// base of its own. vIBS is stored beside gIBSUF.vIBSUF and gIBSMun.vIBSMun, and nothing here keeps
// it equal to their sum: whoever changes a share must update it too.
struct TgIBSCBS : TGrupo<TgIBSCBS> {
  double vBC = 0;
  double vIBS = 0;
  TgIBSUF gIBSUF;
  TgIBSMun gIBSMun;
  TgCBS gCBS;
  TgTribRegular gTribRegular;
  TgTribCompraGov gTribCompraGov;
};
// Here both rates come before both amounts, while TgMonoReten and TgMonoRet alternate rate and
// amount. Fill these groups by field name; values carried over by position would land in the wrong
// fields.
struct TgMonoPadrao : TGrupo<TgMonoPadrao> {
  double qBCMono = 0;
  double adRemIBS = 0;
  double adRemCBS = 0;
  double vIBSMono = 0;
  double vCBSMono = 0;
  bool Informado = false;  // the group was in the document read, zero values included
};
// Easily confused with TgMonoRet: this group is for tax subject to retention in this operation,
// the other for tax already retained earlier. The field names differ only in the ending Reten or
// Ret.
struct TgMonoReten : TGrupo<TgMonoReten> {
  double qBCMonoReten = 0;
  double adRemIBSReten = 0;
  double vIBSMonoReten = 0;
  double adRemCBSReten = 0;
  double vCBSMonoReten = 0;
  bool Informado = false;  // the group was in the document read, zero values included
};
struct TgMonoRet : TGrupo<TgMonoRet> {
  double qBCMonoRet = 0;
  double adRemIBSRet = 0;
  double vIBSMonoRet = 0;
  double adRemCBSRet = 0;
  double vCBSMonoRet = 0;
  bool Informado = false;  // the group was in the document read, zero values included
};
struct TgMonoDif : TGrupo<TgMonoDif> {
  double pDifIBS = 0;
  double vIBSMonoDif = 0;
  double pDifCBS = 0;
  double vCBSMonoDif = 0;
  bool Informado = false;  // the group was in the document read, zero values included
};
// The four subgroups exist side by side, each with its own Informado flag, so more than one can be
// marked as read. The two item totals are plain fields that the filler must work out.
struct TgIBSCBSMono : TGrupo<TgIBSCBSMono> {
  TgMonoPadrao gMonoPadrao;
  TgMonoReten gMonoReten;
  TgMonoRet gMonoRet;
  TgMonoDif gMonoDif;
  double vTotIBSMonoItem = 0;
  double vTotCBSMonoItem = 0;
};
// The CBS comes first here and in TgAjusteCompet, the IBS first in TgEstornoCred: another reason
// to fill by name and not by position.
struct TgTransfCred : TGrupo<TgTransfCred> {
  double vCBS = 0;
  double vIBS = 0;
};
struct TgAjusteCompet : TGrupo<TgAjusteCompet> {
  // A full date-time holds the assessment period; 0 means that none was set.
  TDateTime competApur = 0;
  double vCBS = 0;
  double vIBS = 0;
};
// Used at two levels, for an item in TIBSCBS and for the whole note in TIBSCBSTot. The note's
// values are not derived from those of the items.
struct TgEstornoCred : TGrupo<TgEstornoCred> {
  double vIBSEstCred = 0;
  double vCBSEstCred = 0;
};
// Filled twice in TgCredPresOper, once for IBS and once for CBS. vCredPres and vCredPresCondSus
// are both present, and the type does not stop a caller from filling both.
struct TgIBSCBSCredPres : TGrupo<TgIBSCBSCredPres> {
  double pCredPres = 0;
  double vCredPres = 0;
  double vCredPresCondSus = 0;
};
// Both credits rest on the single base vBCCredPres; only their rates and amounts are separate.
struct TgCredPresOper : TGrupo<TgCredPresOper> {
  double vBCCredPres = 0;
  TcCredPres cCredPres = cpNenhum;
  TgIBSCBSCredPres gIBSCredPres;
  TgIBSCBSCredPres gCBSCredPres;
};
struct TCredPresIBSZFM : TGrupo<TCredPresIBSZFM> {
  TDateTime competApur = 0;
  TTpCredPresIBSZFM tpCredPresIBSZFM = tcpNenhum;
  double vCredPresIBSZFM = 0;
};
// The groups below are always there, also those that do not fit the CST. Their existence therefore
// never shows which kind of taxation applies: look at CST, the Informado flags or the values.
struct TIBSCBS : TGrupo<TIBSCBS> {
  TCSTIBSCBS CST = cstNenhum;
  std::string cClassTrib;
  TIndicadorEx indDoacao = tieNenhum;
  TgIBSCBS gIBSCBS;
  TgIBSCBSMono gIBSCBSMono;
  TgTransfCred gTransfCred;
  TgAjusteCompet gAjusteCompet;
  TgEstornoCred gEstornoCred;
  TgCredPresOper gCredPresOper;
  TCredPresIBSZFM gCredPresIBSZFM;
};

struct TISTot : TGrupo<TISTot> {
  double vIS = 0;
};
// The totals are flatter than the item groups: the amounts that an item keeps in gDif.vDif and
// gDevTrib.vDevTrib are direct fields here, and the percentages have no counterpart.
struct TgIBSUFTot : TGrupo<TgIBSUFTot> {
  double vDif = 0;
  double vDevTrib = 0;
  double vIBSUF = 0;
};
struct TgIBSMunTot : TGrupo<TgIBSMunTot> {
  double vDif = 0;
  double vDevTrib = 0;
  double vIBSMun = 0;
};
// The presumed credit is held once for the whole IBS, not split between state and municipality.
struct TgIBSTot : TGrupo<TgIBSTot> {
  TgIBSUFTot gIBSUFTot;
  TgIBSMunTot gIBSMunTot;
  double vIBS = 0;
  double vCredPres = 0;
  double vCredPresCondSus = 0;
};
struct TgCBSTot : TGrupo<TgCBSTot> {
  double vDif = 0;
  double vDevTrib = 0;
  double vCBS = 0;
  double vCredPres = 0;
  double vCredPresCondSus = 0;
};
// Three pairs of IBS and CBS amounts match TgMonoPadrao, TgMonoReten and TgMonoRet. The deferred
// amounts of TgMonoDif have no total in this group.
struct TgMono : TGrupo<TgMono> {
  double vIBSMono = 0;
  double vCBSMono = 0;
  double vIBSMonoReten = 0;
  double vCBSMonoReten = 0;
  double vIBSMonoRet = 0;
  double vCBSMonoRet = 0;
};
// vBCIBSCBS is one base for both taxes, as vBC is in TgIBSCBS.
struct TIBSCBSTot : TGrupo<TIBSCBSTot> {
  double vBCIBSCBS = 0;
  TgIBSTot gIBS;
  TgCBSTot gCBS;
  TgMono gMono;
  TgEstornoCred gEstornoCred;
};

// ====================================================================================== item taxes

struct TICMS : TGrupo<TICMS> {
  // The group is a union of the fields of every ICMS situation, so most are meaningless for a
  // given code and simply stay at zero. The origin has no unset start: an item left alone counts
  // as national.
  TOrigemMercadoria orig = oeNacional;
  TCSTIcms CST = cstVazio;
  // CST is for issuers under the normal regime, CSOSN for those under Simples Nacional. Both start
  // empty, and setting one does not clear the other, so a filler that changes regime must reset
  // the old one itself.
  TCSOSNIcms CSOSN = csosnVazio;
  // The start is a real method of forming the base, not "unset"; the same is true of modBCST. Set
  // them whenever the code of the item uses them.
  TpcnDeterminacaoBaseIcms modBC = dbiMargemValorAgregado;
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  TpcnDeterminacaoBaseIcmsST modBCST = dbisPrecoTabelado;
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  std::string UFST;
  Currency pBCOp;
  // Zero is a possible value for the retained amounts, so STRetInformado below, and not a test
  // against zero, tells whether they were in the document read.
  Currency vBCSTRet;
  Currency vICMSSTRet;
  // Starts at mdiTaxi, a genuine reason, so this field alone cannot show that the item has a
  // relief; vICMSDeson is the amount that goes with it.
  TpcnMotivoDesoneracaoICMS motDesICMS = mdiTaxi;
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  Currency vICMSSubstituto;
  Currency vICMSSTDeson;
  // The counterpart of motDesICMS for the tax by substitution, with the same non-empty start; its
  // amount is vICMSSTDeson.
  TpcnMotivoDesoneracaoICMS motDesICMSST = mdiTaxi;
  Currency vFCPDif;
  Currency vFCPEfet;
  Currency pFCPDif;
  Currency adRemICMS;
  Currency vICMSMono;
  Currency adRemICMSReten;
  Currency vICMSMonoReten;
  Currency vICMSMonoDif;
  Currency adRemICMSRet;
  Currency vICMSMonoRet;
  Currency qBCMono;
  Currency qBCMonoReten;
  Currency pRedAdRem;
  // Starts at a real reason too; read it together with pRedAdRem, which is zero when no reduction
  // was set.
  TmotRedAdRem motRedAdRem = motTranspColetivo;
  Currency vICMSMonoOp;
  Currency qBCMonoRet;
  TIndicadorEx indDeduzDeson = tieNenhum;
  std::string cBenefRBC;
  // The retained-ST fields (and vICMSSubstituto among them) were in the document read, zero values
  // included: written back as they were.
  bool STRetInformado = false;
  // Kept apart from STRetInformado so that retained-ST fields without vICMSSubstituto can be told
  // from the same fields with it present as zero.
  bool vICMSSubstitutoInformado = false;
  // The FCP retained earlier by substitution (vBCFCPSTRet, pFCPSTRet, vFCPSTRet) was in the document
  // read, zero values included.
  bool FCPSTRetInformado = false;
};

// The destination state's amount, the origin state's amount and the destination's FCP are stored
// separately. The model does not split the tax by pICMSInterPart; the filler supplies the finished
// shares.
struct TICMSUFDest : TGrupo<TICMSUFDest> {
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
};

// The tax can be given on value (vBC and pIPI) or on quantity (qUnid and vUnid). CST starts at
// ipi00, a real code, so it does not show whether the item has this tax.
struct TIPI : TGrupo<TIPI> {
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  int32_t qSelo = 0;
  std::string cEnq;
  TpcnCstIpi CST = ipi00;
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;
};

struct TII : TGrupo<TII> {
  // Spelled vBc here and in TPISST, but vBC in the other tax groups; code copied from one group to
  // another must follow the case.
  Currency vBc;
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;
};

// Either vBC with pPIS or qBCProd with vAliqProd describes the calculation. CST starts at pis01
// because its list has no empty member.
struct TPIS : TGrupo<TPIS> {
  TCSTPis CST = pis01;
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;
};

// The substitution group has no CST of its own. The start of indSomaPISST means "not stated",
// which is different from stating that the amount is left out of the total.
struct TPISST : TGrupo<TPISST> {
  Currency vBc;
  Currency pPis;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;
  TIndSomaPISST indSomaPISST = ispNenhum;
};

struct TCOFINS : TGrupo<TCOFINS> {
  TCSTCofins CST = cof01;
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  // TPIS has no such field. The quantity that matches TPIS::qBCProd is qBCProd below, not this
  // one.
  Currency vBCProd;
  Currency vAliqProd;
  Currency qBCProd;
};

struct TCOFINSST : TGrupo<TCOFINSST> {
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;
  TIndSomaCOFINSST indSomaCOFINSST = iscNenhum;
};

struct TISSQN : TGrupo<TISSQN> {
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  int32_t cMunFG = 0;
  std::string cListServ;
  TpcnISSQNcSitTrib cSitTrib = ISSQNcSitTribVazio;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  // Starts at the "yes" value, so an item whose tax is not withheld has to say so explicitly; a
  // zero vISSRet does not change this field.
  TpcnindISSRet indISSRet = iirSim;
  Currency vISSRet;
  TpcnindISS indISS = iiExigivel;
  std::string cServico;
  int32_t cMun = 0;
  int32_t cPais = 0;
  std::string nProcesso;
  // iiSim is the first enumerator, so the starting value is again "yes"; set iiNao where there is
  // no incentive.
  TindIncentivo indIncentivo = iiSim;
};

// Each item carries every tax group, ICMS and ISSQN together, whether it is a product or a
// service. Code that writes or sums taxes must decide from the contents which groups count.
struct TImposto : TGrupo<TImposto> {
  Currency vTotTrib;
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
  TgIS ISel;
  TIBSCBS IBSCBS;
};

// ============================================================================ items and products

struct TAdiCollectionItem : TGrupo<TAdiCollectionItem> {
  int32_t nAdicao = 0;
  int32_t nSeqAdi = 0;
  std::string cFabricante;
  Currency vDescDI;
  std::string nDraw;
};
using TAdiCollection = TKrvObjectList<TAdiCollectionItem>;

// Lists are nested here: a product has a list of declarations and each declaration owns its list
// of additions. Copying the declaration copies the additions as well.
struct TDICollectionItem : TGrupo<TDICollectionItem> {
  std::string nDi;
  TDateTime dDi = 0;
  std::string xLocDesemb;
  std::string UFDesemb;
  TDateTime dDesemb = 0;
  TpcnTipoViaTransp tpViaTransp = tvMaritima;
  Currency vAFRMM;
  TpcnTipoIntermedio tpIntermedio = tiContaPropria;
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  TAdiCollection adi;
};
using TDICollection = TKrvObjectList<TDICollectionItem>;

struct TNVECollectionItem : TGrupo<TNVECollectionItem> {
  std::string NVE;
};
using TNVECollection = TKrvObjectList<TNVECollectionItem>;

struct TdetExportCollectionItem : TGrupo<TdetExportCollectionItem> {
  std::string nDraw;
  std::string nRE;
  std::string chNFe;
  Currency qExport;
};
using TdetExportCollection = TKrvObjectList<TdetExportCollectionItem>;

struct TRastroCollectionItem : TGrupo<TRastroCollectionItem> {
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  std::string cAgreg;
};
using TRastroCollection = TKrvObjectList<TRastroCollectionItem>;

// A single member of TProd, so it exists for goods that are no vehicles too. Power, weights and
// similar data are text and keep the digits as given, leading zeros included.
struct TveicProd : TGrupo<TveicProd> {
  TpcnTipoOperacao tpOP = toVendaConcessionaria;
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  // Kept as text; CombDescricao reads it as a number, so "3" and "03" both give "03 - DIESEL".
  std::string tpComb;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  int32_t anoMod = 0;
  int32_t anoFab = 0;
  std::string tpPint;
  int32_t tpVeic = 0;
  int32_t espVeic = 0;
  std::string VIN;
  TpcnCondicaoVeiculo condVeic = cvAcabado;
  std::string cMod;
  std::string cCorDENATRAN;
  int32_t lota = 0;
  int32_t tpRest = 0;
  // Description of the fuel code tpComb ("01 - ALCOOL" ...); the code itself when outside 1-18.
  std::string CombDescricao() const;
};

struct TMedCollectionItem : TGrupo<TMedCollectionItem> {
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  Currency vPMC;
};
using TMedCollection = TKrvObjectList<TMedCollectionItem>;

struct TArmaCollectionItem : TGrupo<TArmaCollectionItem> {
  TpcnTipoArma tpArma = taUsoPermitido;
  std::string nSerie;
  std::string nCano;
  std::string descr;
};
using TArmaCollection = TKrvObjectList<TArmaCollectionItem>;

struct TCIDE : TGrupo<TCIDE> {
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;
};
struct TICMSComb : TGrupo<TICMSComb> {
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;
};
struct TICMSInter : TGrupo<TICMSInter> {
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;
};
struct TICMSCons : TGrupo<TICMSCons> {
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  std::string UFcons;
};
struct Tencerrante : TGrupo<Tencerrante> {
  int32_t nBico = 0;
  int32_t nBomba = 0;
  int32_t nTanque = 0;
  Currency vEncIni;
  Currency vEncFin;
};
struct TorigCombCollectionItem : TGrupo<TorigCombCollectionItem> {
  TindImport indImport = iiNacional;
  int32_t cUFOrig = 0;
  Currency pOrig;
};
using TorigCombCollection = TKrvObjectList<TorigCombCollectionItem>;

// ICMS here is a TICMSComb with only bases and amounts, not the TICMS of the item's Imposto;
// filling one leaves the other untouched. UFcons likewise occurs twice, in this group and in
// ICMSCons.
struct TComb : TGrupo<TComb> {
  int32_t cProdANP = 0;
  Currency pMixGN;
  std::string descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  std::string CODIF;
  Currency qTemp;
  std::string UFcons;
  TCIDE CIDE;
  TICMSComb ICMS;
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
  Currency pBio;
  TorigCombCollection origComb;
};

struct TCredPresumidoCollectionItem : TGrupo<TCredPresumidoCollectionItem> {
  std::string cCredPresumido;
  double pCredPresumido = 0;
  double vCredPresumido = 0;
};
using TCredPresumidoCollection = TKrvObjectList<TCredPresumidoCollectionItem>;

struct TProd : TGrupo<TProd> {
  std::string cProd;
  int32_t nItem = 0;
  std::string cEAN;
  std::string xProd;
  std::string NCM;
  std::string EXTIPI;
  std::string CFOP;
  std::string uCom;
  Currency qCom;
  // The unit prices vUnCom and vUnTrib are double while the quantities and vProd are Currency.
  // vProd is stored, not computed, so a change of price or quantity must be followed by a new
  // vProd.
  double vUnCom = 0;
  Currency vProd;
  std::string cEANTrib;
  std::string uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  // A new item counts towards the note's total unless the filler says otherwise.
  TpcnIndicadorTotal IndTot = itSomaTotalNFe;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TdetExportCollection detExport;
  TRastroCollection rastro;
  // Of the groups for special goods, med and arma are lists and can be empty, whereas veicProd and
  // comb are always present and can only be judged by their fields.
  TveicProd veicProd;
  TMedCollection med;
  TArmaCollection arma;
  TComb comb;
  std::string nRECOPI;
  std::string nFCI;
  TNVECollection NVE;
  std::string CEST;
  TpcnIndEscala indEscala = ieNenhum;
  std::string CNPJFab;
  std::string cBenef;
  std::string cBarra;
  std::string cBarraTrib;
  TCredPresumidoCollection CredPresumido;
  TIndicadorEx indBemMovelUsado = tieNenhum;
  // The IBSCBS group of the item holds a field of the same name inside gCredPresIBSZFM. The two
  // are independent, so a caller that needs both must set both.
  TTpCredPresIBSZFM tpCredPresIBSZFM = tcpNenhum;
};

// For the single remark an item may carry of each kind; the note's own remarks use the list types
// in TInfAdic.
struct TobsItem : TGrupo<TobsItem> {
  std::string xCampo;
  std::string xTexto;
};

struct TDFeReferenciado : TGrupo<TDFeReferenciado> {
  std::string chaveAcesso;
  int32_t nItem = 0;
};

// Prod and Imposto are siblings: the taxes do not see quantity or value, so code that changes Prod
// has to refresh the amounts in Imposto, and then the totals of the note.
struct TDetCollectionItem : TGrupo<TDetCollectionItem> {
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;
  Currency vIPIDevol;
  std::string infAdProd;
  TobsItem obsCont;
  TobsItem obsFisco;
  Currency vItem;
  TDFeReferenciado DFeReferenciado;
};
using TDetCollection = TKrvObjectList<TDetCollectionItem>;

// =========================================================== totals, transport, billing, payment

struct TICMSTot : TGrupo<TICMSTot> {
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;
  Currency vTotTrib;
  Currency vICMSMono;
  Currency vICMSMonoReten;
  Currency vICMSMonoRet;
  Currency qBCMono;
  Currency qBCMonoReten;
  Currency qBCMonoRet;
};

struct TISSQNtot : TGrupo<TISSQNtot> {
  Currency vServ;
  Currency vBC;
  Currency vISS;
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet = 0;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  // Starting at the first regime (1, municipal micro-enterprise) wrote that regime on every note
  // with services whose filler never set one: a note without a special regime writes no code.
  TRegTribISSQN cRegTrib = RTISSNenhum;
};

struct TretTrib : TGrupo<TretTrib> {
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;
};

struct TTotal : TGrupo<TTotal> {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
  TISTot ISTot;
  TIBSCBSTot IBSCBSTot;
  // A second grand total beside ICMSTot.vNF, held as double and not as Currency. Setting one does
  // not set the other.
  double vNFTot = 0;
};

struct TTransporta : TGrupo<TTransporta> {
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;
};
struct TretTransp : TGrupo<TretTransp> {
  Currency vServ;
  Currency vBCRet;
  Currency pICMSRet;
  Currency vICMSRet;
  std::string CFOP;
  int32_t cMunFG = 0;
};
struct TveicTransp : TGrupo<TveicTransp> {
  std::string placa;
  std::string UF;
  std::string RNTC;
};
// Has the same three fields as TveicTransp but is a type of its own, so Assign does not accept one
// for the other.
struct TReboqueCollectionItem : TGrupo<TReboqueCollectionItem> {
  std::string placa;
  std::string UF;
  std::string RNTC;
};
using TReboqueCollection = TKrvObjectList<TReboqueCollectionItem>;
struct TLacresCollectionItem : TGrupo<TLacresCollectionItem> {
  std::string nLacre;
};
using TLacresCollection = TKrvObjectList<TLacresCollectionItem>;
struct TVolCollectionItem : TGrupo<TVolCollectionItem> {
  int32_t qVol = 0;
  std::string esp;
  std::string marca;
  std::string nVol;
  Currency pesoL;
  Currency pesoB;
  // Seals belong to their volume, not to the transport group: removing a volume removes its seals.
  TLacresCollection Lacres;
};
using TVolCollection = TKrvObjectList<TVolCollectionItem>;

struct TTransp : TGrupo<TTransp> {
  // Starts at a real freight arrangement, so a note without freight must be given its own value.
  TpcnModalidadeFrete modFrete = mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TReboqueCollection Reboque;
  std::string vagao;
  std::string balsa;
};

struct TFat : TGrupo<TFat> {
  std::string nFat;
  Currency vOrig;
  Currency vDesc;
  Currency vLiq;
};
struct TDupCollectionItem : TGrupo<TDupCollectionItem> {
  std::string nDup;
  TDateTime dVenc = 0;
  Currency vDup;
};
using TDupCollection = TKrvObjectList<TDupCollectionItem>;
// The invoice is one group and the instalments are a list; nothing checks that the instalments add
// up to Fat.vLiq.
struct TCobr : TGrupo<TCobr> {
  TFat Fat;
  TDupCollection Dup;
};

struct TpagCollectionItem : TGrupo<TpagCollectionItem> {
  // A new payment item is cash until told otherwise.
  TpcnFormaPagamento tPag = fpDinheiro;
  std::string xPag;
  Currency vPag;
  TtpIntegra tpIntegra = tiNaoInformado;
  std::string CNPJ;
  TpcnBandeiraCartao tBand = bcNenhum;  // 255: no brand, written as no code
  std::string cAut;
  // Starts empty here, whereas TIde::indPag, of the same type, starts at ipVista.
  TpcnIndicadorPagamento indPag = ipNenhum;
  TDateTime dPag = 0;
  std::string CNPJPag;
  std::string UFPag;
  std::string CNPJReceb;
  std::string idTermPag;
};
// The payment group pag: its detPag items and the change given.
class TpagCollection : public TKrvObjectList<TpagCollectionItem> {
 public:
  // One change amount for the whole group, not one per payment. It is stored as given and is not
  // derived from the payments and the note's total.
  Currency vTroco;
  // Hides the list's own Assign, which copies only the items. The choice is made by the static
  // type: called through a reference to the base list, the change given would be left behind.
  void Assign(const TpagCollection& src) {
    vTroco = src.vTroco;
    TKrvObjectList<TpagCollectionItem>::Assign(src);
  }
};

struct TinfIntermed : TGrupo<TinfIntermed> {
  std::string CNPJ;
  std::string idCadIntTran;
};

struct TobsContCollectionItem : TGrupo<TobsContCollectionItem> {
  std::string xCampo;
  std::string xTexto;
};
using TobsContCollection = TKrvObjectList<TobsContCollectionItem>;
struct TobsFiscoCollectionItem : TGrupo<TobsFiscoCollectionItem> {
  std::string xCampo;
  std::string xTexto;
};
using TobsFiscoCollection = TKrvObjectList<TobsFiscoCollectionItem>;
// indProc starts at a real origin, tpAto at "none". The prefix ip is shared with the payment
// indicator (ipVista, ipNenhum), so take care which enumeration a name belongs to.
struct TprocRefCollectionItem : TGrupo<TprocRefCollectionItem> {
  std::string nProc;
  TpcnIndicadorProcesso indProc = ipSEFAZ;
  TtpAto tpAto = taNenhum;
};
using TprocRefCollection = TKrvObjectList<TprocRefCollectionItem>;

struct TInfAdic : TGrupo<TInfAdic> {
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
};

struct TExporta : TGrupo<TExporta> {
  std::string UFembarq;
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;
};

struct TCompra : TGrupo<TCompra> {
  std::string xNEmp;
  std::string xPed;
  std::string xCont;
};

struct TForDiaCollectionItem : TGrupo<TForDiaCollectionItem> {
  int32_t dia = 0;
  Currency qtde;
};
using TForDiaCollection = TKrvObjectList<TForDiaCollectionItem>;
struct TDeducCollectionItem : TGrupo<TDeducCollectionItem> {
  std::string xDed;
  Currency vDed;
};
using TDeducCollection = TKrvObjectList<TDeducCollectionItem>;

// The quantities are double and the money is Currency. The three totals of quantity are filled by
// the caller, not summed from fordia, and vTotDed is not summed from deduc.
struct Tcana : TGrupo<Tcana> {
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  Currency vTotDed;
  Currency vLiqFor;
};

// ============================================================= root, identification and parties

struct TinfNFe : TGrupo<TinfNFe> {
  std::string ID;     // attribute Id: "NFe" followed by the 44-digit access key
  double Versao = 0;  // attribute versao (4.00); 0 until set
};

struct TRefNF : TGrupo<TRefNF> {
  int32_t cUF = 0;
  // Year and month as text, which keeps a leading zero: "0905" would be 905 as a number. The model
  // code is a number in this group but text in TRefNFP.
  std::string AAMM;
  std::string CNPJ;
  int32_t modelo = 0;
  int32_t serie = 0;
  int32_t nNF = 0;
};
struct TRefNFP : TGrupo<TRefNFP> {
  int32_t cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  std::string modelo;
  int32_t serie = 0;
  int32_t nNF = 0;
};
struct TRefECF : TGrupo<TRefECF> {
  TpcnECFModRef modelo = ECFModRefVazio;
  std::string nECF;
  std::string nCOO;
};
// Every form of reference exists in each item, so the one that is meant must be found from the
// fields that were filled. Use one item per referenced document.
struct TNFrefCollectionItem : TGrupo<TNFrefCollectionItem> {
  std::string refNFe;
  std::string refNFeSig;
  std::string refCTe;
  TRefNF RefNF;
  TRefECF RefECF;
  TRefNFP RefNFP;
};
using TNFrefCollection = TKrvObjectList<TNFrefCollectionItem>;

struct TDFErefCollectionItem : TGrupo<TDFErefCollectionItem> {
  std::string refDFEChave;
};
using TDFErefCollection = TKrvObjectList<TDFErefCollectionItem>;

// The two "none" starts let a note that is no government purchase be recognised from the
// enumerations alone, without relying on pRedutor being zero.
struct TgCompraGov : TGrupo<TgCompraGov> {
  TtpEnteGov tpEnteGov = tcgNenhum;
  double pRedutor = 0;
  TtpOperGov tpOperGov = togNenhum;
  TDFErefCollection refDFeAnt;
};
struct TgPagAntecipado : TGrupo<TgPagAntecipado> {
  // A list of items with refDFEChave, despite sharing its name with the text field refNFe of
  // TNFrefCollectionItem.
  TDFErefCollection refNFe;
};

struct TIde : TGrupo<TIde> {
  int32_t cUF = 0;
  // A number keeps no leading zeros: the code 00012345 is held as 12345 and must be padded to
  // eight digits again when the access key is built.
  int32_t cNF = 0;
  std::string natOp;
  // Starts at ipVista, a real answer, not at ipNenhum as the payment items do.
  TpcnIndicadorPagamento indPag = ipVista;
  int32_t modelo = 0;
  int32_t serie = 0;
  int32_t nNF = 0;
  TDateTime dEmi = 0;
  TDateTime dSaiEnt = 0;
  // The time of departure is apart from its date in dSaiEnt; a caller that has one moment must
  // fill both.
  TDateTime hSaiEnt = 0;
  // A new document is an inbound one until this is set, so a sale must set tnSaida.
  TTipoNFe tpNF = tnEntrada;
  TpcnDestinoOperacao idDest = doInterna;
  int32_t cMunFG = 0;
  TNFrefCollection NFref;
  // The start means that no printed form is produced, so a note to be printed needs its format
  // set.
  TKrvTipoImpressao tpImp = tiSemGeracao;
  TKrvTipoEmissao tpEmis = teNormal;
  int32_t cDV = 0;
  // Starts at the real environment: code that makes test notes must set taHomologacao itself.
  TKrvTipoAmbiente tpAmb = taProducao;
  TpcnFinalidadeNFe finNFe = fnNormal;
  TpcnConsumidorFinal indFinal = cfNao;
  TpcnPresencaComprador indPres = pcNao;
  TindIntermed indIntermed = iiSemOperacao;
  TKrvProcessoEmissao procEmi = peAplicativoContribuinte;
  std::string verProc;
  // The moment and the reason (xJust) of contingency belong with a tpEmis other than teNormal.
  // Going back to teNormal does not clear them.
  TDateTime dhCont = 0;
  std::string xJust;
  int32_t cMunFGIBS = 0;
  TtpNFDebito tpNFDebito = tdNenhum;
  TtpNFCredito tpNFCredito = tcNenhum;
  TgCompraGov gCompraGov;
  TgPagAntecipado gPagAntecipado;
  TDateTime dPrevEntrega = 0;
  std::string cIndOp;
};

struct TenderEmit : TGrupo<TenderEmit> {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int32_t cMun = 0;
  std::string xMun;
  std::string UF;
  // A number, so a postcode with a leading zero loses it: 01310100 is held as 1310100 and needs
  // padding to eight digits when written.
  int32_t CEP = 0;
  int32_t cPais = 0;
  std::string xPais;
  std::string fone;
};
// The same fields as TenderEmit in a separate type, so an address passes from issuer to recipient
// field by field and not by Assign.
struct TEnderDest : TGrupo<TEnderDest> {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int32_t cMun = 0;
  std::string xMun;
  std::string UF;
  int32_t CEP = 0;
  int32_t cPais = 0;
  std::string xPais;
  std::string fone;
};

// The country is filled in by the constructor of TNFe, not here. A TEmit or TDest made on its own
// has cPais 0 and an empty xPais, and assigning it to a document overwrites the document's
// starting country with those.
struct TEmit : TGrupo<TEmit> {
  std::string CNPJCPF;
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  TpcnCRT CRT = crtRegimeNormal;
  std::string ISUFEmit;
};

struct TAvulsa : TGrupo<TAvulsa> {
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  TDateTime dEmi = 0;
  Currency vDAR;
  std::string repEmi;
  TDateTime dPag = 0;
};

struct TDest : TGrupo<TDest> {
  std::string CNPJCPF;
  // For a recipient abroad, in place of CNPJCPF. Both fields exist, and filling one does not empty
  // the other.
  std::string idEstrangeiro;
  std::string xNome;
  TEnderDest EnderDest;
  // The start is a real answer, taxpayer, which is why an absent indicator needs the flag
  // indIEDestAusente below.
  TindIEDest indIEDest = inContribuinte;
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;
  // The document read had a recipient without indIEDest: written back with the value the note's
  // model requires (a note this program makes always carries its own).
  bool indIEDestAusente = false;
};

// The pick-up and delivery places share one layout.
struct TLocal {
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int32_t cMun = 0;
  std::string xMun;
  std::string UF;
  int32_t CEP = 0;
  // Stays 0 until filled: the constructor of TNFe sets the country for issuer and recipient only,
  // not for these places.
  int32_t cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;
  std::string IE;
};
// TLocal brings the fields and TGrupo brings Assign, which copies the TLocal part too because it
// assigns the whole TRetirada. A TEntrega is not accepted as its source.
struct TRetirada : TLocal, TGrupo<TRetirada> {};
struct TEntrega : TLocal, TGrupo<TEntrega> {};

struct TautXMLCollectionItem : TGrupo<TautXMLCollectionItem> {
  std::string CNPJCPF;
};
using TautXMLCollection = TKrvObjectList<TautXMLCollectionItem>;

struct TinfRespTec : TGrupo<TinfRespTec> {
  std::string CNPJ;
  std::string xContato;
  std::string email;
  std::string fone;
  int32_t idCSRT = 0;
  std::string hashCSRT;
};

struct TinfNFeSupl : TGrupo<TinfNFeSupl> {
  std::string qrCode;
  std::string urlChave;
};

struct TdefensivoCollectionItem : TGrupo<TdefensivoCollectionItem> {
  std::string nReceituario;
  std::string CPFRespTec;
};
using TdefensivoCollection = TKrvObjectList<TdefensivoCollectionItem>;
// tpGuia has a "none" start, so an unused guide can be recognised although the group is always
// present.
struct TguiaTransito : TGrupo<TguiaTransito> {
  std::string UFGuia;
  TtpGuia tpGuia = tpgNenhum;
  std::string serieGuia;
  std::string nGuia;
};
// Pesticide prescriptions form a list that may be empty; the transit guide is a single group whose
// fields show whether it is used.
struct Tagropecuario : TGrupo<Tagropecuario> {
  TdefensivoCollection defensivo;
  TguiaTransito guiaTransito;
};

struct TinfPAA : TGrupo<TinfPAA> {
  std::string CNPJPAA;
  std::string SignatureValue;
  std::string Modulus;
  std::string Exponent;
};

// The document.
class TNFe : public TGrupo<TNFe> {
 public:
  // Sets the country of issuer and recipient; the other members take their own starting values,
  // among them production, inbound and normal emission in Ide.
  TNFe();

  TinfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  // The items, each with product and taxes. The totals in Total are separate values, so fill the
  // items first and work out the totals from them.
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TinfIntermed infIntermed;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  Tcana cana;
  // Not tied to the rest of the tree: changing a field does not clear or renew it, although a
  // signature is good only for the content that was signed. A copy of the document carries it
  // along, so a new note made from an old one must drop it.
  TSignature signature;
  // Copied with the document as well; clear it, together with ID and signature, when a copy is to
  // become a new note.
  TProcNFe procNFe;
  TautXMLCollection autXML;
  TinfNFeSupl infNFeSupl;
  TinfRespTec infRespTec;
  Tagropecuario agropecuario;
  TinfPAA infPAA;
};

}  // namespace kv::fiscal
