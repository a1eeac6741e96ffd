/*
 * Converts the enumerations of the fiscal documents to their text codes and back. Two kinds of
 * table feed the conversions: code arrays, where a code's position stands for the enumerator's
 * ordinal, and pair tables, which name the enumerator beside each code. Nearly all the public
 * functions just hand one table to a shared template, while PIS and COFINS texts are read by the
 * local PairFromArray. The tables are constant, so calls share no changing state and need no
 * order. An enumeration that has both an array and a pair table must be changed in both, or its
 * functions will disagree.
 */
#include "fiscal/model/KrvDFe_Conversao.h"

#include "fiscal/model/ConversaoTabela.h"

namespace kv::fiscal {

namespace {

// ------------------------------------------------------------------------------------ code arrays
const char* const kTipoAmbiente[] = {"1", "2"};
const char* const kTipoEmissao[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
// Codes start at "0" here, so code and position are the same number; in kTipoAmbiente they start
// at "1", so each code is its position plus one.
const char* const kTipoImpressao[] = {"0", "1", "2", "3", "4", "5", "6"};
const char* const kProcessoEmissao[] = {"0", "1", "2", "3", "4"};
const char* const kTipoNFe[] = {"0", "1"};
// "1" stands before "0", so the ordinal is not the number in the code: slot 1 gives "1" and slot 2
// gives "0". This agrees with tIndicadorEx only while tieSim comes before tieNao in the
// enumeration.
const char* const kIndicadorEx[] = {"", "1", "0"};
// The third slot, ordinal 2, holds "9", so the code cannot be worked out by adding one to the
// ordinal.
const char* const kindIEDest[] = {"1", "2", "9"};
const char* const kindIncentivo[] = {"1", "2"};
const char* const ktpIntegra[] = {"", "1", "2"};
// "0" is in the last slot, index 6, so RTISSNenhum must be the last enumerator for this array to
// agree with tRegTrib, where its row comes first.
const char* const kRegTribISSQN[] = {"1", "2", "3", "4", "5", "6", "0"};
const char* const ktpEnteGov[] = {"", "1", "2", "3", "4", "5", "6"};
const char* const ktpOperGov[] = {"", "1", "2", "3", "4"};
const char* const kIndAceitacao[] = {"0", "1"};
const char* const ktpALCZFMCBS[] = {"1", "2"};
const char* const kOrigem[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ""};
// Several codes repeat because different values are written alike: "90" is at indexes 14, 15 and
// 18, "10" at 2 and 17, "20" at 3 and 33. The array therefore works only from value to code; a
// search by text could not tell the values apart. The codes 01, 12, 13, 14, 21, 72, 73 and 74, at
// indexes 25 to 32, have no row in the two pair tables, so "20" at the end is index 33 here
// although cstPart20 directly follows cst61 there.
const char* const kCSTIcms[] = {"",   "00", "10", "20", "30", "40", "41", "45", "50", "51", "60", "70",
                                "80", "81", "90", "90", "SN", "10", "90", "41", "60", "02", "15", "53",
                                "61", "01", "12", "13", "14", "21", "72", "73", "74", "20"};
const char* const kCSOSN[] = {"", "101", "102", "103", "201", "202", "203", "300", "400", "500", "900"};
// Shared by TCSTPis and TCSTCofins, so both enumerations must keep this order. The codes have
// gaps, "09" at index 8 being followed by "49" at index 9, so a code's number is not its ordinal.
const char* const kCSTPisCofins[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50",
                                     "51", "52", "53", "54", "55", "56", "60", "61", "62", "63", "64",
                                     "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};
// The positions follow the sorted codes, not their numbers: "200" is at index 4. A code inserted
// in the middle shifts all those after it, so the enumerator has to go in at the same place.
const char* const kCSTIBSCBS[] = {"",    "000", "010", "011", "200", "220", "221", "222", "400", "410",
                                  "510", "515", "550", "620", "800", "810", "811", "820", "830"};
// Each numbered code sits at the index of its own number, "13" at 13, and is kept as two
// characters with the leading zero.
const char* const kcCredPres[] = {"", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13"};

// ------------------------------------------------------------------------------------ pair tables
const TParCodigo<TKrvTipoAmbiente> tTpAmb[] = {{"1", taProducao}, {"2", taHomologacao}};
// Each row names its enumerator, so the order of the rows does not have to follow the enumeration,
// unlike in the arrays above.
const TParCodigo<TKrvTipoEmissao> tTpEmis[] = {{"1", teNormal}, {"2", teContingencia}, {"3", teSCAN},
                                               {"4", teDPEC},   {"5", teFSDA},         {"6", teSVCAN},
                                               {"7", teSVCRS},  {"8", teSVCSP},        {"9", teOffLine}};
const TParCodigo<TKrvTipoImpressao> tTpImp[] = {{"0", tiSemGeracao},   {"1", tiRetrato}, {"2", tiPaisagem},
                                                {"3", tiSimplificado}, {"4", tiNFCe},    {"5", tiMsgEletronica},
                                                {"6", tiSimplificadoTipo2}};
const TParCodigo<TKrvProcessoEmissao> tProcEmi[] = {{"0", peAplicativoContribuinte},
                                                    {"1", peAvulsaFisco},
                                                    {"2", peAvulsaContribuinte},
                                                    {"3", peContribuinteAplicativoFisco},
                                                    {"4", peProvedorAssinaturaAutorizacao}};
const TParCodigo<TTipoNFe> tTpNF[] = {{"0", tnEntrada}, {"1", tnSaida}};
const TParCodigo<TIndicadorEx> tIndicadorEx[] = {{"", tieNenhum}, {"1", tieSim}, {"0", tieNao}};
const TParCodigo<TindIEDest> tIndIEDest[] = {{"1", inContribuinte}, {"2", inIsento}, {"9", inNaoContribuinte}};
// "No" is "2" here but "0" in tIndicadorEx, so the two yes/no tables cannot stand in for each
// other.
const TParCodigo<TindIncentivo> tIndIncentivo[] = {{"1", iiSim}, {"2", iiNao}};
const TParCodigo<TtpIntegra> tTpIntegra[] = {{"", tiNaoInformado}, {"1", tiPagIntegrado}, {"2", tiPagNaoIntegrado}};
const TParCodigo<TRegTribISSQN> tRegTrib[] = {{"0", RTISSNenhum},
                                              {"1", RTISSMicroempresaMunicipal},
                                              {"2", RTISSEstimativa},
                                              {"3", RTISSSociedadeProfissionais},
                                              {"4", RTISSCooperativa},
                                              {"5", RTISSMEI},
                                              {"6", RTISSMEEPP}};
const TParCodigo<TSituacaoDFe> tSituacao[] = {
    {"1", snAutorizado}, {"2", snDenegado}, {"3", snCancelado}, {"4", snEncerrado}};
const TParCodigo<TModal> tModal[] = {{"01", mdRodoviario},  {"02", mdAereo},      {"03", mdAquaviario},
                                     {"04", mdFerroviario}, {"05", mdDutoviario}, {"06", mdMultimodal}};

const TParCodigo<TOrigemMercadoria> tOrig[] = {{"0", oeNacional},
                                               {"1", oeEstrangeiraImportacaoDireta},
                                               {"2", oeEstrangeiraAdquiridaBrasil},
                                               {"3", oeNacionalConteudoImportacaoSuperior40},
                                               {"4", oeNacionalProcessosBasicos},
                                               {"5", oeNacionalConteudoImportacaoInferiorIgual40},
                                               {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
                                               {"7", oeEstrangeiraAdquiridaBrasilSemSimilar},
                                               {"8", oeNacionalConteudoImportacaoSuperior70},
                                               {"9", oeReservadoParaUsoFuturo},
                                               {"", oeVazio}};
// Value-to-code and code-to-value tables of the ICMS CST: the same 26 values, different codes for
// the partition, repass and other-state values.
const TParCodigo<TCSTIcms> tCSTIcmsToStr[] = {
    {"", cstVazio},  {"00", cst00},          {"10", cst10},    {"20", cst20},      {"30", cst30},
    {"40", cst40},   {"41", cst41},          {"45", cst45},    {"50", cst50},      {"51", cst51},
    {"60", cst60},   {"70", cst70},          {"80", cst80},    {"81", cst81},      {"90", cst90},
    {"90", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10", cstPart10}, {"90", cstPart90}, {"41", cstRep41},
    {"60", cstRep60}, {"02", cst02},         {"15", cst15},    {"53", cst53},      {"61", cst61},
    {"20", cstPart20}};
// Each code occurs once, which is what makes reading possible. Values that share a written code
// get a marked one here: "10part", "90part", "20part", "41rep", "60rep", and "91" for
// cstICMSOutraUF. A plain "90" therefore reads as cst90, and a caller that wants cstPart90 must
// pass "90part".
const TParCodigo<TCSTIcms> tStrToCSTIcms[] = {
    {"", cstVazio},  {"00", cst00},          {"10", cst10},        {"20", cst20},        {"30", cst30},
    {"40", cst40},   {"41", cst41},          {"45", cst45},        {"50", cst50},        {"51", cst51},
    {"60", cst60},   {"70", cst70},          {"80", cst80},        {"81", cst81},        {"90", cst90},
    {"91", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10part", cstPart10}, {"90part", cstPart90}, {"41rep", cstRep41},
    {"60rep", cstRep60}, {"02", cst02},      {"15", cst15},        {"53", cst53},        {"61", cst61},
    {"20part", cstPart20}};
// No code repeats, so this one table serves both directions, where the ICMS CST needs two.
const TParCodigo<TCSOSNIcms> tCSOSN[] = {{"", csosnVazio},    {"101", csosn101}, {"102", csosn102}, {"103", csosn103},
                                         {"201", csosn201},   {"202", csosn202}, {"203", csosn203}, {"300", csosn300},
                                         {"400", csosn400},   {"500", csosn500}, {"900", csosn900}};

// Finds the text in the array and casts its index to the enumeration, so "49", at index 9, gives
// the enumerator with ordinal 9. The parameter accepts only an array of exactly 33 entries; adding
// a code means changing that bound and the loop limit together.
template <class E>
E PairFromArray(const char* const (&a)[33], bool& ok, std::string_view s) {
  // PIS and COFINS: the pair table holds the array's 33 codes in ordinal order.
  ok = false;
  // An unknown text returns ordinal 0, the same value as a valid "01", so the caller has to test
  // ok before using the result.
  E r = static_cast<E>(0);
  for (size_t i = 0; i < 33; ++i) {
    // The loop runs on after a match, so a repeated code would give its last position; the 33
    // codes are all different, so at most one matches.
    if (SameText(s, a[i])) {
      r = static_cast<E>(i);
      ok = true;
    }
  }
  return r;
}

}  // namespace

// Gives the number of decimal places of a decimal field type. The cases go from tcDe8 straight to
// tcDe10, so nine places is never returned.
int CasasDecimais(TKrvTipoCampo t) {
  switch (t) {
    case tcDe1: return 1;
    case tcDe2: return 2;
    case tcDe3: return 3;
    case tcDe4: return 4;
    case tcDe5: return 5;
    case tcDe6: return 6;
    case tcDe7: return 7;
    case tcDe8: return 8;
    case tcDe10: return 10;
    // -1 means the type has no listed number of places; test for it before using the result as a
    // count or a width.
    default: return -1;
  }
}

// Goes by position, while TpAmbToStr matches the value against its rows; both give "1" for
// taProducao as long as it has ordinal 0.
std::string TipoAmbienteToStr(TKrvTipoAmbiente v) { return ArrayToStr(v, kTipoAmbiente); }
TKrvTipoAmbiente StrToTipoAmbiente(std::string_view s) {
  return ArrayStrTo<TKrvTipoAmbiente>(s, kTipoAmbiente, "TKrvTipoAmbiente");
}
// Reports the outcome in the returned bool and hands the value back through v, where StrToTpAmb
// does the reverse: the value is returned and the outcome goes to ok.
bool TryStrToTipoAmbiente(std::string_view s, TKrvTipoAmbiente& v) { return ArrayTryStrTo(s, v, kTipoAmbiente); }
std::string TpAmbToStr(TKrvTipoAmbiente v) { return EnumeradoToStr(v, tTpAmb); }
TKrvTipoAmbiente StrToTpAmb(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpAmb); }

std::string TpEmisToStr(TKrvTipoEmissao v) { return EnumeradoToStr(v, tTpEmis); }
TKrvTipoEmissao StrToTpEmis(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpEmis); }

std::string TipoImpressaoToStr(TKrvTipoImpressao v) { return ArrayToStr(v, kTipoImpressao); }
std::string TpImpToStr(TKrvTipoImpressao v) { return EnumeradoToStr(v, tTpImp); }
TKrvTipoImpressao StrToTpImp(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpImp); }

std::string ProcessoEmissaoToStr(TKrvProcessoEmissao v) { return ArrayToStr(v, kProcessoEmissao); }
std::string procEmiToStr(TKrvProcessoEmissao v) { return EnumeradoToStr(v, tProcEmi); }
TKrvProcessoEmissao StrToprocEmi(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tProcEmi); }

std::string TipoNFeToStr(TTipoNFe v) { return ArrayToStr(v, kTipoNFe); }
std::string tpNFToStr(TTipoNFe v) { return EnumeradoToStr(v, tTpNF); }
TTipoNFe StrTotpNF(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpNF); }

std::string IndicadorExToStr(TIndicadorEx v) { return ArrayToStr(v, kIndicadorEx); }
std::string TIndicadorExToStr(TIndicadorEx v) { return EnumeradoToStr(v, tIndicadorEx); }
TIndicadorEx StrToTIndicadorEx(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndicadorEx); }

std::string indIEDestToStr(TindIEDest v) { return ArrayToStr(v, kindIEDest); }
std::string indIEDestToStrTab(TindIEDest v) { return EnumeradoToStr(v, tIndIEDest); }
TindIEDest StrToindIEDest(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndIEDest); }

std::string indIncentivoToStr(TindIncentivo v) { return ArrayToStr(v, kindIncentivo); }
std::string indIncentivoToStrTab(TindIncentivo v) { return EnumeradoToStr(v, tIndIncentivo); }
TindIncentivo StrToindIncentivo(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndIncentivo); }

std::string tpIntegraToStr(TtpIntegra v) { return ArrayToStr(v, ktpIntegra); }
std::string tpIntegraToStrTab(TtpIntegra v) { return EnumeradoToStr(v, tTpIntegra); }
TtpIntegra StrTotpIntegra(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpIntegra); }

std::string RegTribISSQNToStr(TRegTribISSQN v) { return ArrayToStr(v, kRegTribISSQN); }
std::string RegTribISSQNToStrTab(TRegTribISSQN v) { return EnumeradoToStr(v, tRegTrib); }
TRegTribISSQN StrToRegTribISSQN(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tRegTrib); }

// These types have no pair table, so writing and reading use the same array, and its codes must
// stay distinct for a written value to read back as itself.
std::string tpEnteGovToStr(TtpEnteGov v) { return ArrayToStr(v, ktpEnteGov); }
TtpEnteGov StrTotpEnteGov(std::string_view s) { return ArrayStrTo<TtpEnteGov>(s, ktpEnteGov, "TtpEnteGov"); }
bool TryStrTotpEnteGov(std::string_view s, TtpEnteGov& v) { return ArrayTryStrTo(s, v, ktpEnteGov); }
std::string tpOperGovToStr(TtpOperGov v) { return ArrayToStr(v, ktpOperGov); }
TtpOperGov StrTotpOperGov(std::string_view s) { return ArrayStrTo<TtpOperGov>(s, ktpOperGov, "TtpOperGov"); }
bool TryStrTotpOperGov(std::string_view s, TtpOperGov& v) { return ArrayTryStrTo(s, v, ktpOperGov); }
std::string IndAceitacaoToStr(TIndAceitacao v) { return ArrayToStr(v, kIndAceitacao); }
TIndAceitacao StrToIndAceitacao(std::string_view s) {
  return ArrayStrTo<TIndAceitacao>(s, kIndAceitacao, "TIndAceitacao");
}
bool TryStrToIndAceitacao(std::string_view s, TIndAceitacao& v) { return ArrayTryStrTo(s, v, kIndAceitacao); }
std::string tpALCZFMCBSToStr(TtpALCZFMCBS v) { return ArrayToStr(v, ktpALCZFMCBS); }
TtpALCZFMCBS StrTotpALCZFMCBS(std::string_view s) {
  return ArrayStrTo<TtpALCZFMCBS>(s, ktpALCZFMCBS, "TtpALCZFMCBS");
}
bool TryStrTotpALCZFMCBS(std::string_view s, TtpALCZFMCBS& v) { return ArrayTryStrTo(s, v, ktpALCZFMCBS); }

// Situation and transport mode are only read here; neither table is used to turn a value into
// text.
TSituacaoDFe StrToSituacaoDFe(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tSituacao); }
TModal StrToTpModal(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tModal); }

std::string OrigemMercadoriaToStr(TOrigemMercadoria v) { return ArrayToStr(v, kOrigem); }
std::string OrigToStr(TOrigemMercadoria v) { return EnumeradoToStr(v, tOrig); }
TOrigemMercadoria StrToOrig(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tOrig); }

std::string CSTICMSToStr(TCSTIcms v) { return ArrayToStr(v, kCSTIcms); }
// The written code loses the variant: cstPart10 gives "10", which StrToCSTICMS reads as cst10.
// Code that must get the same value back has to keep the marked form from tStrToCSTIcms.
std::string CSTICMSToStrTab(TCSTIcms v) { return EnumeradoToStr(v, tCSTIcmsToStr); }
TCSTIcms StrToCSTICMS(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tStrToCSTIcms); }

std::string CSOSNIcmsToStr(TCSOSNIcms v) { return ArrayToStr(v, kCSOSN); }
std::string CSOSNIcmsToStrTab(TCSOSNIcms v) { return EnumeradoToStr(v, tCSOSN); }
TCSOSNIcms StrToCSOSNIcms(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tCSOSN); }

// Maps a CSOSN to the code of the group it is written under, because the NF-e layout lets several
// codes share one ICMSSN element. It does not replace CSOSNIcmsToStr, which gives the value's own
// code.
std::string CSOSNToStrTagPos(TCSOSNIcms v) {
  switch (v) {
    case csosn101: return "101";
    // Four values end in "102", so csosn400 gives "102" here and "400" from CSOSNIcmsToStr; the
    // value cannot be recovered from the group code.
    case csosn102: case csosn103: case csosn300: case csosn400: return "102";
    case csosn201: return "201";
    case csosn202: case csosn203: return "202";
    case csosn500: return "500";
    case csosn900: return "900";
    default: return "";
  }
}

std::string CSTPISToStr(TCSTPis v) { return ArrayToStr(v, kCSTPisCofins); }
// Reads the same array as CSTPISToStr, so the two give the same text for a value; the COFINS pair
// below works alike.
std::string CSTPISToStrTab(TCSTPis v) { return ArrayToStr(v, kCSTPisCofins); }
TCSTPis StrToCSTPIS(bool& ok, std::string_view s) { return PairFromArray<TCSTPis>(kCSTPisCofins, ok, s); }
std::string CSTCOFINSToStr(TCSTCofins v) { return ArrayToStr(v, kCSTPisCofins); }
std::string CSTCOFINSToStrTab(TCSTCofins v) { return ArrayToStr(v, kCSTPisCofins); }
// The template argument decides which enumeration the index is cast to; with the shared array,
// "01" gives ordinal 0 for COFINS just as for PIS.
TCSTCofins StrToCSTCOFINS(bool& ok, std::string_view s) { return PairFromArray<TCSTCofins>(kCSTPisCofins, ok, s); }

std::string CSTIBSCBSToStr(TCSTIBSCBS v) { return ArrayToStr(v, kCSTIBSCBS); }
// Has no ok flag; the type's name goes to the template as a literal, so renaming the enumeration
// means editing that text by hand.
TCSTIBSCBS StrToCSTIBSCBS(std::string_view s) { return ArrayStrTo<TCSTIBSCBS>(s, kCSTIBSCBS, "TCSTIBSCBS"); }
bool TryStrToCSTIBSCBS(std::string_view s, TCSTIBSCBS& v) { return ArrayTryStrTo(s, v, kCSTIBSCBS); }
std::string cCredPresToStr(TcCredPres v) { return ArrayToStr(v, kcCredPres); }
TcCredPres StrTocCredPres(std::string_view s) { return ArrayStrTo<TcCredPres>(s, kcCredPres, "TcCredPres"); }
bool TryStrTocCredPres(std::string_view s, TcCredPres& v) { return ArrayTryStrTo(s, v, kcCredPres); }

}  // namespace kv::fiscal
