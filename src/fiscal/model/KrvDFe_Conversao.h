// Enumerations shared by every fiscal document kind (environment, emission type, print format,
// three-state indicators, government purchase codes ...) and the tax code tables of an item
// (origin, ICMS CST, CSOSN, PIS/COFINS CST, IBS/CBS CST, presumed-credit class), with their
// converters to and from the code text of the XML.
// Invariants: an enumeration value is one byte and its ordinal is its position in the list; the
// converters follow the two schemes of ConversaoTabela.h (XxxToStr / StrToXxx / TryStrToXxx for
// the array form, XxxToStr / StrToXxx(ok, ...) for the pair table).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::fiscal {

// The ordinals 0 and 1 are not the codes of the XML, where production is 1 and homologation is 2:
// go through the converters, not a cast. A zeroed value is taProducao, the real environment. The
// enumerators are unscoped and share one namespace with the other lists, and several lists share a
// prefix (ta, ti and cst among them), so a new name must clash with none of them.
enum TKrvTipoAmbiente : uint8_t { taProducao, taHomologacao };
enum TKrvTipoEmissao : uint8_t {
  teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};
enum TKrvTipoImpressao : uint8_t {
  tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica, tiSimplificadoTipo2
};
enum TKrvProcessoEmissao : uint8_t {
  peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco,
  peProvedorAssinaturaAutorizacao
};
enum TTipoNFe : uint8_t { tnEntrada, tnSaida };
// tieNao is 2, so a plain truth test takes it for a yes: compare with the enumerators. tieNenhum,
// 0, keeps "not stated" apart from an explicit no.
enum TIndicadorEx : uint8_t { tieNenhum, tieSim, tieNao };
// No member stands for an absent indicator; TDest carries a separate flag for that case.
enum TindIEDest : uint8_t { inContribuinte, inIsento, inNaoContribuinte };
// The yes comes first: iiSim is 0 and iiNao is 1, the reverse of a bool.
enum TindIncentivo : uint8_t { iiSim, iiNao };
enum TtpIntegra : uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
// The "none" member closes this list (ordinal 6) instead of opening it, so a zeroed value is
// RTISSMicroempresaMunicipal and "no regime" has to be set by name.
enum TRegTribISSQN : uint8_t {
  RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa, RTISSMEI,
  RTISSMEEPP, RTISSNenhum
};
enum TtpEnteGov : uint8_t {
  tcgNenhum, tcgUniao, tcgEstados, tcgDistritoFederal, tcgMunicipios, tcgConsorcioPublico, tcgComiteGestorIBS
};
enum TtpOperGov : uint8_t {
  togNenhum, togFornecimento, togRecebimentoPag, togFornecimentoPagRealizado, togRecebimentoPagFornecPosterior
};
enum TIndAceitacao : uint8_t { iaNaoAceite, iaAceite };
// Both members are real answers; whether the group was there at all is told by
// TgALCZFMCBS::Informado.
enum TtpALCZFMCBS : uint8_t { tpALCZFMCBSnOpInd, tpALCZFMCBSOpInd };
enum TSituacaoDFe : uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };
enum TModal : uint8_t { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };

// Enumerations without codes.
enum TKrvTagAssinatura : uint8_t { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
// There is no tcDe9, so the places cannot be had by subtraction: tcDe8 lies seven after tcDe1 and
// gives 8, but tcDe10 lies eight after it and would give 9. Ask CasasDecimais instead, and keep it
// in step when a decimal type is added.
enum TKrvTipoCampo : uint8_t {
  tcStr, tcInt, tcInt64, tcDat, tcDatHor, tcEsp, tcDe1, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6, tcDe7, tcDe8,
  tcDe10, tcHor, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBool, tcStrOrig, tcNumStr, tcDatUSA,
  tcBoolStr, tcDatBol
};
// The decimal places of a decimal field type (tcDe1 to tcDe10); -1 for every other type.
int CasasDecimais(TKrvTipoCampo t);

// Tax code tables.
enum TOrigemMercadoria : uint8_t {
  // The ordinals 0 to 8 match the origin digits, but oeVazio is the last member (10), not the
  // first: a zeroed field reads as oeNacional, a valid origin, and not as missing.
  oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil, oeNacionalConteudoImportacaoSuperior40,
  oeNacionalProcessosBasicos, oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70, oeReservadoParaUsoFuturo, oeVazio
};
enum TCSTIcms : uint8_t {
  // The order is not numeric after cst90: cst10 is 2 and cst20 is 3, but cst15 is 22. A range test
  // from cst10 to cst60 would miss it, so name the values wanted. The Part and Rep members are
  // values of their own: a test for cst10 does not cover cstPart10.
  cstVazio, cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81, cst90,
  cstICMSOutraUF, cstICMSSN, cstPart10, cstPart90, cstRep41, cstRep60, cst02, cst15, cst53, cst61, cst01, cst12,
  cst13, cst14, cst21, cst72, cst73, cst74, cstPart20
};
enum TCSOSNIcms : uint8_t {
  csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900
};
enum TCSTPis : uint8_t {
  // There is no empty member: a zeroed value is pis01. The ordinal follows the code only up to
  // pis09 (ordinal 8); pis49 comes next with 9.
  pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52, pis53, pis54, pis55,
  pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70, pis71, pis72, pis73, pis74, pis75, pis98,
  pis99
};
enum TCSTCofins : uint8_t {
  // Same codes in the same order as TCSTPis, so equal ordinals mean equal codes (pis49 and cof49
  // are both 9). That holds only while a code added to one list goes to the same place in the
  // other.
  cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52, cof53, cof54, cof55,
  cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70, cof71, cof72, cof73, cof74, cof75, cof98,
  cof99
};
enum TCSTIBSCBS : uint8_t {
  // Three digits here, two in TCSTIcms: cst000 and cst00 belong to different types, yet both have
  // ordinal 1, so comparing them as integers would call them equal.
  cstNenhum, cst000, cst010, cst011, cst200, cst220, cst221, cst222, cst400, cst410, cst510, cst515, cst550,
  cst620, cst800, cst810, cst811, cst820, cst830
};
enum TcCredPres : uint8_t { cpNenhum, cp01, cp02, cp03, cp04, cp05, cp06, cp07, cp08, cp09, cp10, cp11, cp12, cp13 };

// ---- TKrvTipoAmbiente
std::string TipoAmbienteToStr(TKrvTipoAmbiente v);
TKrvTipoAmbiente StrToTipoAmbiente(std::string_view s);
bool TryStrToTipoAmbiente(std::string_view s, TKrvTipoAmbiente& v);
std::string TpAmbToStr(TKrvTipoAmbiente v);
// The type has no member for "unknown", so the returned value alone cannot show an unrecognised
// text; read ok after the call.
TKrvTipoAmbiente StrToTpAmb(bool& ok, std::string_view s);
// ---- TKrvTipoEmissao
std::string TpEmisToStr(TKrvTipoEmissao v);
TKrvTipoEmissao StrToTpEmis(bool& ok, std::string_view s);
// ---- TKrvTipoImpressao
std::string TipoImpressaoToStr(TKrvTipoImpressao v);
std::string TpImpToStr(TKrvTipoImpressao v);
TKrvTipoImpressao StrToTpImp(bool& ok, std::string_view s);
// ---- TKrvProcessoEmissao
std::string ProcessoEmissaoToStr(TKrvProcessoEmissao v);
std::string procEmiToStr(TKrvProcessoEmissao v);
TKrvProcessoEmissao StrToprocEmi(bool& ok, std::string_view s);
// ---- TTipoNFe
std::string TipoNFeToStr(TTipoNFe v);
std::string tpNFToStr(TTipoNFe v);
TTipoNFe StrTotpNF(bool& ok, std::string_view s);
// ---- TIndicadorEx
std::string IndicadorExToStr(TIndicadorEx v);
std::string TIndicadorExToStr(TIndicadorEx v);
TIndicadorEx StrToTIndicadorEx(bool& ok, std::string_view s);
// ---- TindIEDest
std::string indIEDestToStr(TindIEDest v);
std::string indIEDestToStrTab(TindIEDest v);
TindIEDest StrToindIEDest(bool& ok, std::string_view s);
// ---- TindIncentivo
std::string indIncentivoToStr(TindIncentivo v);
std::string indIncentivoToStrTab(TindIncentivo v);
TindIncentivo StrToindIncentivo(bool& ok, std::string_view s);
// ---- TtpIntegra
std::string tpIntegraToStr(TtpIntegra v);
std::string tpIntegraToStrTab(TtpIntegra v);
TtpIntegra StrTotpIntegra(bool& ok, std::string_view s);
// ---- TRegTribISSQN
std::string RegTribISSQNToStr(TRegTribISSQN v);
std::string RegTribISSQNToStrTab(TRegTribISSQN v);
TRegTribISSQN StrToRegTribISSQN(bool& ok, std::string_view s);
// ---- TtpEnteGov, TtpOperGov, TIndAceitacao, TtpALCZFMCBS (array form only)
std::string tpEnteGovToStr(TtpEnteGov v);
TtpEnteGov StrTotpEnteGov(std::string_view s);
bool TryStrTotpEnteGov(std::string_view s, TtpEnteGov& v);
std::string tpOperGovToStr(TtpOperGov v);
TtpOperGov StrTotpOperGov(std::string_view s);
bool TryStrTotpOperGov(std::string_view s, TtpOperGov& v);
std::string IndAceitacaoToStr(TIndAceitacao v);
TIndAceitacao StrToIndAceitacao(std::string_view s);
bool TryStrToIndAceitacao(std::string_view s, TIndAceitacao& v);
std::string tpALCZFMCBSToStr(TtpALCZFMCBS v);
TtpALCZFMCBS StrTotpALCZFMCBS(std::string_view s);
bool TryStrTotpALCZFMCBS(std::string_view s, TtpALCZFMCBS& v);
// ---- distribution answers (code to value only)
TSituacaoDFe StrToSituacaoDFe(bool& ok, std::string_view s);
TModal StrToTpModal(bool& ok, std::string_view s);

// ---- tax code tables
std::string OrigemMercadoriaToStr(TOrigemMercadoria v);
std::string OrigToStr(TOrigemMercadoria v);
TOrigemMercadoria StrToOrig(bool& ok, std::string_view s);
std::string CSTICMSToStr(TCSTIcms v);
std::string CSTICMSToStrTab(TCSTIcms v);
TCSTIcms StrToCSTICMS(bool& ok, std::string_view s);
std::string CSOSNIcmsToStr(TCSOSNIcms v);
std::string CSOSNIcmsToStrTab(TCSOSNIcms v);
TCSOSNIcms StrToCSOSNIcms(bool& ok, std::string_view s);
// Suffix of the Simples Nacional group element that carries the code ("ICMSSN" + suffix).
std::string CSOSNToStrTagPos(TCSOSNIcms v);
std::string CSTPISToStr(TCSTPis v);
std::string CSTPISToStrTab(TCSTPis v);
TCSTPis StrToCSTPIS(bool& ok, std::string_view s);
std::string CSTCOFINSToStr(TCSTCofins v);
std::string CSTCOFINSToStrTab(TCSTCofins v);
TCSTCofins StrToCSTCOFINS(bool& ok, std::string_view s);
std::string CSTIBSCBSToStr(TCSTIBSCBS v);
TCSTIBSCBS StrToCSTIBSCBS(std::string_view s);
bool TryStrToCSTIBSCBS(std::string_view s, TCSTIBSCBS& v);
std::string cCredPresToStr(TcCredPres v);
TcCredPres StrTocCredPres(std::string_view s);
bool TryStrTocCredPres(std::string_view s, TcCredPres& v);

}  // namespace kv::fiscal
