// Code conversions of the fiscal enumerations: both directions of every enumeration, the walking
// rules of the two schemes, and the exact error texts of the raising converters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvUtil.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/model/pcnConversaoNFe.h"

using namespace kv::fiscal;

namespace {

// Every value of a pair-table enumeration reads back from its own code, unless its code is shared
// with a later value of the same table (listed in `compartilhados`).
template <class E>
void IdaEVoltaTabela(int n, std::string (*toStr)(E), E (*strTo)(bool&, std::string_view),
                     std::vector<int> compartilhados = {}) {
  // Walks the ordinals 0 to n-1, so n has to equal the number of consecutive values from 0. A
  // value appended to an enumeration stays unwalked until the caller's count is raised.
  for (int i = 0; i < n; ++i) {
    // A skipped ordinal writes a code that reads back as some other value. In the layout table,
    // ordinals 7 and 8 both write a name that a later ordinal claims when it is read.
    if (std::find(compartilhados.begin(), compartilhados.end(), i) != compartilhados.end()) continue;
    E v = static_cast<E>(i);
    // Starts false so that the check below proves the converter raised the flag itself.
    bool ok = false;
    E back = strTo(ok, toStr(v));
    EXPECT_TRUE(ok) << "ordinal " << i << " code '" << toStr(v) << "'";
    EXPECT_EQ(static_cast<int>(back), i) << "code '" << toStr(v) << "'";
  }
}

// Same walk for the converters that take no flag. An unknown text raises there, so a code that
// cannot be read back ends the test with an exception rather than with a wrong ordinal.
template <class E>
void IdaEVoltaArray(int n, std::string (*toStr)(E), E (*strTo)(std::string_view)) {
  for (int i = 0; i < n; ++i) {
    E v = static_cast<E>(i);
    EXPECT_EQ(static_cast<int>(strTo(toStr(v))), i) << "code '" << toStr(v) << "'";
  }
}

// Returns the text of an EKrvException raised by f, or a marker when f returns normally. The
// marker equals none of the expected messages, so a converter that accepts a bad text fails the
// comparison. Another exception type is not caught here and fails the test by itself.
std::string MensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKrvException& e) {
    return e.what();
  }
  return "<no exception>";
}

}  // namespace

// The counts cover the consecutive values. A value stored as 255, such as the one
// StrToBandeiraCartao gives for an empty text, lies beyond the 28 ordinals walked for that type
// and is checked in the tests below.
TEST(Conversao, EveryPairTableEnumerationRoundTrips) {
  IdaEVoltaTabela<TKrvTipoAmbiente>(2, TpAmbToStr, StrToTpAmb);
  IdaEVoltaTabela<TKrvTipoEmissao>(9, TpEmisToStr, StrToTpEmis);
  IdaEVoltaTabela<TKrvTipoImpressao>(7, TpImpToStr, StrToTpImp);
  IdaEVoltaTabela<TKrvProcessoEmissao>(5, procEmiToStr, StrToprocEmi);
  IdaEVoltaTabela<TTipoNFe>(2, tpNFToStr, StrTotpNF);
  IdaEVoltaTabela<TIndicadorEx>(3, TIndicadorExToStr, StrToTIndicadorEx);
  IdaEVoltaTabela<TindIEDest>(3, indIEDestToStrTab, StrToindIEDest);
  IdaEVoltaTabela<TindIncentivo>(2, indIncentivoToStrTab, StrToindIncentivo);
  IdaEVoltaTabela<TtpIntegra>(3, tpIntegraToStrTab, StrTotpIntegra);
  IdaEVoltaTabela<TRegTribISSQN>(7, RegTribISSQNToStrTab, StrToRegTribISSQN);
  IdaEVoltaTabela<TOrigemMercadoria>(11, OrigToStr, StrToOrig);
  IdaEVoltaTabela<TCSOSNIcms>(11, CSOSNIcmsToStrTab, StrToCSOSNIcms);
  IdaEVoltaTabela<TCSTPis>(33, CSTPISToStrTab, StrToCSTPIS);
  IdaEVoltaTabela<TCSTCofins>(33, CSTCOFINSToStrTab, StrToCSTCOFINS);
  IdaEVoltaTabela<TpcnIndicadorPagamento>(4, IndpagToStr, StrToIndpag);
  IdaEVoltaTabela<TpcnDestinoOperacao>(3, DestinoOperacaoToStr, StrToDestinoOperacao);
  IdaEVoltaTabela<TpcnFinalidadeNFe>(6, FinNFeToStr, StrToFinNFe);
  IdaEVoltaTabela<TpcnConsumidorFinal>(2, ConsumidorFinalToStr, StrToConsumidorFinal);
  IdaEVoltaTabela<TpcnPresencaComprador>(7, PresencaCompradorToStr, StrToPresencaComprador);
  IdaEVoltaTabela<TindIntermed>(3, indIntermedToStr, StrToindIntermed);
  IdaEVoltaTabela<TpcnECFModRef>(4, ECFModRefToStr, StrToECFModRef);
  IdaEVoltaTabela<TpcnCRT>(4, CRTToStr, StrToCRT);
  IdaEVoltaTabela<TpcnModalidadeFrete>(6, modFreteToStr, StrTomodFrete);
  IdaEVoltaTabela<TpcnFormaPagamento>(24, FormaPagamentoToStr, StrToFormaPagamento);
  IdaEVoltaTabela<TpcnBandeiraCartao>(28, BandeiraCartaoToStr, StrToBandeiraCartao);
  IdaEVoltaTabela<TpcnIndicadorProcesso>(6, indProcToStr, StrToindProc);
  IdaEVoltaTabela<TtpAto>(6, tpAtoToStr, StrTotpAto);
  IdaEVoltaTabela<TpcnModeloDF>(2, ModeloDFToStr, StrToModeloDF);
  IdaEVoltaTabela<TpcnTipoAutor>(7, TipoAutorToStr, StrToTipoAutor);
  IdaEVoltaTabela<TAutorizacao>(3, AutorizacaoToStr, StrToAutorizacao);
  IdaEVoltaTabela<TtpMotivo>(4, tpMotivoToStr, StrTotpMotivo);
  IdaEVoltaTabela<TpcnIndOperacao>(3, IndOperacaoToStr, StrToIndOperacao);
  IdaEVoltaTabela<TpcnIndicadorTotal>(2, indTotToStr, StrToindTot);
  IdaEVoltaTabela<TpcnIndEscala>(3, indEscalaToStr, StrToindEscala);
  IdaEVoltaTabela<TpcnTipoViaTransp>(13, TipoViaTranspToStr, StrToTipoViaTransp);
  IdaEVoltaTabela<TpcnTipoIntermedio>(3, TipoIntermedioToStr, StrToTipoIntermedio);
  IdaEVoltaTabela<TpcnTipoOperacao>(4, tpOPToStr, StrTotpOP);
  IdaEVoltaTabela<TpcnCondicaoVeiculo>(3, condVeicToStr, StrTocondVeic);
  IdaEVoltaTabela<TpcnTipoArma>(2, tpArmaToStr, StrTotpArma);
  IdaEVoltaTabela<TindImport>(2, indImportToStr, StrToindImport);
  IdaEVoltaTabela<TpcnDeterminacaoBaseIcms>(5, modBCToStr, StrTomodBC);
  IdaEVoltaTabela<TpcnDeterminacaoBaseIcmsST>(7, modBCSTToStr, StrTomodBCST);
  IdaEVoltaTabela<TpcnMotivoDesoneracaoICMS>(14, motDesICMSToStr, StrTomotDesICMS);
  IdaEVoltaTabela<TmotRedAdRem>(2, motRedAdRemToStr, StrTomotRedAdRem);
  IdaEVoltaTabela<TpcnCstIpi>(14, CSTIPIToStr, StrToCSTIPI);
  IdaEVoltaTabela<TIndSomaPISST>(3, indSomaPISSTToStr, StrToindSomaPISST);
  IdaEVoltaTabela<TIndSomaCOFINSST>(3, indSomaCOFINSSTToStr, StrToindSomaCOFINSST);
  IdaEVoltaTabela<TpcnISSQNcSitTrib>(5, ISSQNcSitTribToStr, StrToISSQNcSitTrib);
  IdaEVoltaTabela<TpcnindISS>(7, indISSToStr, StrToindISS);
  // Three layouts share "RecepcaoEvento"; the last of them is what the name reads back as.
  IdaEVoltaTabela<TLayOut>(17, LayOutToServico, ServicoToLayOut, {7, 8});
  // ICMS CST: the value-to-code table gives the plain codes; the other-state, partition and
  // repass values read back only from their own suffixed codes.
  IdaEVoltaTabela<TCSTIcms>(25, CSTICMSToStrTab, StrToCSTICMS, {15, 17, 18, 19, 20});
}

// TKrvTipoAmbiente and TpcnIndicadorPagamento are walked here as well as in the pair-table test,
// because each has two sets of converters: StrToTpAmb reports through a flag, for example, while
// StrToTipoAmbiente raises.
TEST(Conversao, EveryArrayEnumerationRoundTrips) {
  IdaEVoltaArray<TKrvTipoAmbiente>(2, TipoAmbienteToStr, StrToTipoAmbiente);
  IdaEVoltaArray<TtpEnteGov>(7, tpEnteGovToStr, StrTotpEnteGov);
  IdaEVoltaArray<TtpOperGov>(5, tpOperGovToStr, StrTotpOperGov);
  IdaEVoltaArray<TIndAceitacao>(2, IndAceitacaoToStr, StrToIndAceitacao);
  IdaEVoltaArray<TtpALCZFMCBS>(2, tpALCZFMCBSToStr, StrTotpALCZFMCBS);
  IdaEVoltaArray<TCSTIBSCBS>(19, CSTIBSCBSToStr, StrToCSTIBSCBS);
  IdaEVoltaArray<TcCredPres>(14, cCredPresToStr, StrTocCredPres);
  IdaEVoltaArray<TpcnIndicadorPagamento>(4, IndicadorPagamentoToStr, StrToIndicadorPagamento);
  IdaEVoltaArray<TtpNFDebito>(9, tpNFDebitoToStr, StrTotpNFDebito);
  IdaEVoltaArray<TtpNFCredito>(7, tpNFCreditoToStr, StrTotpNFCredito);
  IdaEVoltaArray<TtpGuia>(8, tpGuiaToStr, StrTotpGuia);
  IdaEVoltaArray<TTpCredPresIBSZFM>(6, TpCredPresIBSZFMToStr, StrToTpCredPresIBSZFM);
  IdaEVoltaArray<TCSTIS>(8, CSTISToStr, StrToCSTIS);
}

// The message is a fixed prefix, the enumeration's type name, a colon and the rejected text
// unchanged. It is compared whole, so a change of one accent or of a type name breaks a row.
TEST(Conversao, ArrayFormsRaiseWithTheTypeNameAndTheText) {
  struct Caso {
    // Holds the call unexecuted, so that the exception is raised inside MensagemDe and not while
    // the table is being built.
    std::function<void()> f;
    const char* msg;
  } casos[] = {
      {[] { StrToTipoAmbiente("3"); }, "Valor string inválido para TKrvTipoAmbiente: 3"},
      {[] { StrTotpEnteGov("7"); }, "Valor string inválido para TtpEnteGov: 7"},
      {[] { StrTotpOperGov("9"); }, "Valor string inválido para TtpOperGov: 9"},
      {[] { StrToIndAceitacao("x"); }, "Valor string inválido para TIndAceitacao: x"},
      {[] { StrTotpALCZFMCBS("0"); }, "Valor string inválido para TtpALCZFMCBS: 0"},
      {[] { StrToCSTIBSCBS("0"); }, "Valor string inválido para TCSTIBSCBS: 0"},
      {[] { StrTocCredPres("14"); }, "Valor string inválido para TcCredPres: 14"},
      {[] { StrToIndicadorPagamento("3"); }, "Valor string inválido para TpcnIndicadorPagamento: 3"},
      {[] { StrTotpNFDebito("1"); }, "Valor string inválido para TtpNFDebito: 1"},
      {[] { StrTotpNFCredito("07"); }, "Valor string inválido para TtpNFCredito: 07"},
      {[] { StrTotpGuia("8"); }, "Valor string inválido para TtpGuia: 8"},
      {[] { StrToTpCredPresIBSZFM("5"); }, "Valor string inválido para TTpCredPresIBSZFM: 5"},
      {[] { StrToCSTIS("700"); }, "Valor string inválido para TCSTIS: 700"},
  };
  for (auto& c : casos) EXPECT_EQ(MensagemDe(c.f), c.msg);
}

TEST(Conversao, ArrayFormsCompareExactly) {
  // Starts on the value that "1" does not stand for. A converter that trimmed the leading space,
  // or wrote a default on failure, would change it and be noticed.
  TKrvTipoAmbiente amb = taHomologacao;
  EXPECT_FALSE(TryStrToTipoAmbiente(" 1", amb));
  EXPECT_EQ(amb, taHomologacao);  // left unset
  EXPECT_TRUE(TryStrToTipoAmbiente("1", amb));
  EXPECT_EQ(amb, taProducao);
  // For these four enumerations the empty text is a code with a value of its own, so the raising
  // form returns that value instead of throwing.
  EXPECT_EQ(StrTotpEnteGov(""), tcgNenhum);
  EXPECT_EQ(StrToIndicadorPagamento(""), ipNenhum);
  EXPECT_EQ(StrToCSTIBSCBS(""), cstNenhum);
  EXPECT_EQ(StrToTpCredPresIBSZFM(""), tcpNenhum);
  TCSTIS cst;
  // "00" and "000" are the same number but different texts, and just the three-digit one is
  // accepted. The variable has no initial value and is not read after the refused call.
  EXPECT_FALSE(TryStrToCSTIS("00", cst));
  EXPECT_EQ(CSTISToStr(StrToCSTIS("000")), "000");
}

// On a miss these converters clear the flag and still return a usable-looking value. "1" and "3"
// both give taProducao from StrToTpAmb, the first with true and the second with false, so a caller
// has to test the flag before trusting the value.
TEST(Conversao, PairTablesIgnoreCaseAndAnswerTheFirstPairWhenNothingMatches) {
  bool ok = true;
  struct Caso {
    // Results are turned into int so that converters of different enumerations fit in one table,
    // and so that the value 255 can be expected without naming it.
    std::function<int(bool&)> f;
    int esperado;
    bool okEsperado;
  } casos[] = {
      {[](bool& o) { return int(StrToTpAmb(o, "1")); }, taProducao, true},
      {[](bool& o) { return int(StrToTpAmb(o, "3")); }, taProducao, false},
      {[](bool& o) { return int(StrToTIndicadorEx(o, "")); }, tieNenhum, true},
      {[](bool& o) { return int(StrTotpIntegra(o, "3")); }, tiNaoInformado, false},
      {[](bool& o) { return int(StrToRegTribISSQN(o, "7")); }, RTISSNenhum, false},
      {[](bool& o) { return int(StrToRegTribISSQN(o, "0")); }, RTISSNenhum, true},
      {[](bool& o) { return int(StrToCRT(o, "")); }, crtRegimeNormal, true},
      {[](bool& o) { return int(StrToCRT(o, "5")); }, crtRegimeNormal, false},
      {[](bool& o) { return int(StrToIndpag(o, "3")); }, ipVista, false},
      {[](bool& o) { return int(StrToBandeiraCartao(o, "")); }, 255, true},
      {[](bool& o) { return int(StrToBandeiraCartao(o, "99")); }, bcOutros, true},
      {[](bool& o) { return int(StrToBandeiraCartao(o, "28")); }, bcVisa, false},
      {[](bool& o) { return int(StrToFormaPagamento(o, "20")); }, fpPagamentoInstantaneoEstatico, true},
      {[](bool& o) { return int(StrToFormaPagamento(o, "06")); }, fpDinheiro, false},
      {[](bool& o) { return int(StrToECFModRef(o, "2d")); }, ECFModRef2D, true},
      {[](bool& o) { return int(StrTomodFrete(o, "9")); }, mfSemFrete, true},
      {[](bool& o) { return int(StrTomodFrete(o, "5")); }, mfContaEmitente, false},
      {[](bool& o) { return int(StrToindTot(o, "2")); }, itNaoSomaTotalNFe, false},
      {[](bool& o) { return int(StrTomodBCST(o, "")); }, 255, true},
      {[](bool& o) { return int(StrTomodBCST(o, "7")); }, dbisPrecoTabelado, false},
      {[](bool& o) { return int(StrTomotDesICMS(o, "16")); }, mdiOlimpiadaRio2016, true},
      {[](bool& o) { return int(StrTomotDesICMS(o, "13")); }, mdiTaxi, false},
      {[](bool& o) { return int(StrTomotDesICMS(o, "")); }, 255, true},
      {[](bool& o) { return int(StrTomodBC(o, "")); }, dbiNenhum, true},
      {[](bool& o) { return int(StrToCSTIPI(o, "50")); }, ipi50, true},
      {[](bool& o) { return int(StrToindEscala(o, "s")); }, ieRelevante, true},
      {[](bool& o) { return int(StrToCSTICMS(o, "10part")); }, cstPart10, true},
      {[](bool& o) { return int(StrToCSTICMS(o, "10PART")); }, cstPart10, true},
      {[](bool& o) { return int(StrToCSTICMS(o, "10")); }, cst10, true},
      {[](bool& o) { return int(StrToCSTICMS(o, "91")); }, cstICMSOutraUF, true},
      {[](bool& o) { return int(StrToCSTICMS(o, "72")); }, cstVazio, false},
      {[](bool& o) { return int(StrToCSOSNIcms(o, "999")); }, csosnVazio, false},
      {[](bool& o) { return int(StrToCSTPIS(o, "10")); }, pis01, false},
      {[](bool& o) { return int(StrToOrig(o, "")); }, oeVazio, true},
      {[](bool& o) { return int(ServicoToLayOut(o, "RecepcaoEvento")); }, LayNFeEventoAN, true},
      {[](bool& o) { return int(ServicoToLayOut(o, "nfeautorizacao")); }, LayNfeAutorizacao, true},
      {[](bool& o) { return int(ServicoToLayOut(o, "URL-QRCode")); }, LayNfeRecepcao, false},
      {[](bool& o) { return int(StrToModeloDF(o, "57")); }, moNFe, false},
      {[](bool& o) { return int(StrToTipoAutor(o, "4")); }, taEmpresaEmitente, false},
      {[](bool& o) { return int(StrToTpEventoNFe(o, "110111")); }, teCancelamento, true},
      {[](bool& o) { return int(StrToTpEventoNFe(o, "-99999")); }, teNaoMapeado, true},
      {[](bool& o) { return int(StrToTpEventoNFe(o, "123456")); }, teNaoMapeado, false},
  };
  int i = 0;
  for (auto& c : casos) {
    // The flag is preset to the opposite of what the row expects, so a converter that leaves it
    // untouched fails. For "72" in StrToCSTICMS it starts true and has to come back false with
    // cstVazio, while for "10PART" it starts false and has to come back true with cstPart10.
    ok = !c.okEsperado;
    EXPECT_EQ(c.f(ok), c.esperado) << "case " << i;
    EXPECT_EQ(ok, c.okEsperado) << "case " << i;
    ++i;
  }
}

// Several codes may read as one value, but a value writes one code. Both "" and "3" belong to
// crtRegimeNormal when read, and writing it gives "3", the later pair. A value that the table does
// not hold writes an empty text instead of raising.
TEST(Conversao, ValueToCodeTakesTheLaterPairAndGivesEmptyForUnheldValues) {
  EXPECT_EQ(CRTToStr(crtRegimeNormal), "3");
  EXPECT_EQ(RegTribISSQNToStr(RTISSNenhum), "0");
  EXPECT_EQ(BandeiraCartaoToStr(bcNenhum), "");
  EXPECT_EQ(modBCSTToStr(dbisNenhum), "");
  EXPECT_EQ(motDesICMSToStr(mdiSolicitadoFisco), "90");
  EXPECT_EQ(FormaPagamentoToStr(fpPagamentoPosterior), "91");
  EXPECT_EQ(indTotToStr(itSomaTotalNFe), "1");
  EXPECT_EQ(tpOPToStr(toOutros), "0");
  EXPECT_EQ(CSTIPIToStr(ipi01), "01");
  EXPECT_EQ(modBCToStr(dbiNenhum), "");
  for (auto s : {indIntermedToStr(iiSemOperacao), tpAtoToStr(taNenhum), ECFModRefToStr(ECFModRefVazio),
                 tpNFDebitoToStr(tdNenhum), tpNFCreditoToStr(tcNenhum), tpGuiaToStr(tpgNenhum), OrigToStr(oeVazio)})
    EXPECT_EQ(s, "");
  // ICMS CST: shared codes in the array, eight codes the tables do not know.
  EXPECT_EQ(CSTICMSToStr(cstPart10), "10");
  // Writing and reading do not mirror each other here: cstICMSOutraUF is written as "90", yet it
  // is the text "91" that reads back as this value.
  EXPECT_EQ(CSTICMSToStr(cstICMSOutraUF), "90");
  // The two writers differ on this value: CSTICMSToStr knows it and gives "72", while the table
  // form gives an empty text, just as StrToCSTICMS refuses "72" when reading.
  EXPECT_EQ(CSTICMSToStr(cst72), "72");
  EXPECT_EQ(CSTICMSToStrTab(cst72), "");
  EXPECT_EQ(CSTICMSToStrTab(cstICMSOutraUF), "90");
  // This writer gives one code for several values, csosn400 becoming "102" and csosn203 becoming
  // "202". Its result therefore cannot be read back to find the original value.
  EXPECT_EQ(CSOSNToStrTagPos(csosn400), "102");
  EXPECT_EQ(CSOSNToStrTagPos(csosn203), "202");
  EXPECT_EQ(CSOSNToStrTagPos(csosnVazio), "");
  EXPECT_EQ(indProcToDescrStr(ipJusticaFederal), "JUSTIÇA FEDERAL");
}

TEST(Conversao, LayoutsSchemasAndVersions) {
  // The name is shared, so reading it back gives LayNFeEventoAN and not the layout that was
  // written.
  EXPECT_EQ(LayOutToServico(LayNFeCCe), "RecepcaoEvento");
  EXPECT_EQ(LayOutToServico(LayURLConsultaNFCe), "");
  EXPECT_EQ(LayOutToSchema(LayNfeAutorizacao), schNfe);
  EXPECT_EQ(LayOutToSchema(LayNfeRetAutorizacao), schretEnviNFe);
  // A layout without a schema answers schErro instead of raising, so callers have to compare
  // against that value.
  EXPECT_EQ(LayOutToSchema(LayURLConsultaNFe), schErro);
  EXPECT_EQ(SchemaNFeToStr(schretEnviNFe), "retEnviNFe");
  EXPECT_EQ(SchemaNFeToStr(schErro), "Erro");
  EXPECT_EQ(SchemaEventoToStr(schcancNFe), "e110111");
  EXPECT_EQ(SchemaEventoToStr(schNfe), "");
  EXPECT_EQ(ModeloDFToPrefixo(moNFCe), "NFCe");
  EXPECT_EQ(ModeloDFToPrefixo(moNFe), "NFe");
  EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.1);
  EXPECT_EQ(VersaoDFToStr(ve310), "3.10");
  EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr200), 2.0);
  struct {
    // The number selects the highest version that is not above it: 4.5 gives ve400, 3.99 falls to
    // ve310 and 3.09 to ve300. Whatever lies below the 3.00 step, negative numbers included, gives
    // ve200 with the flag still true.
    double d;
    TpcnVersaoDF v;
  } versoes[] = {{4.0, ve400}, {4.5, ve400}, {3.99, ve310}, {3.1, ve310}, {3.09, ve300},
                 {1.0, ve200}, {0.0, ve200}, {-2.0, ve200}};
  for (auto& c : versoes) {
    bool ok = false;
    EXPECT_EQ(DblToVersaoDF(ok, c.d), c.v) << c.d;
    EXPECT_TRUE(ok);
  }
  // Each version's own number has to land on its own step, which guards the limits against a
  // decimal such as 3.1 being compared slightly too high.
  for (int i = 0; i < 4; ++i) {
    bool ok;
    EXPECT_EQ(DblToVersaoDF(ok, VersaoDFToDbl(TpcnVersaoDF(i))), TpcnVersaoDF(i));
  }
  bool ok = true;
  // NaN compares false against every limit, so no step can claim it. It is the one input of this
  // test for which the flag is cleared, and the value that comes with it is ve310.
  EXPECT_EQ(DblToVersaoDF(ok, std::nan("")), ve310);
  EXPECT_FALSE(ok);
}

TEST(Conversao, EventCodesNamesAndRegistry) {
  EXPECT_EQ(TpEventoToStr(teCancelamento), "110111");
  EXPECT_EQ(TpEventoToStr(teNaoMapeado), "-99999");
  // Two event types share one code. Reading that code therefore has to choose one of them, and the
  // NF-e converter chooses teCancSubst.
  EXPECT_EQ(TpEventoToStr(teCancSubst), TpEventoToStr(teEncerramento));
  EXPECT_EQ(TpEventoToStr(teCancVinculoPgto), "110301");
  EXPECT_EQ(TpEventoToLiteral(teCCe), "CCe");
  EXPECT_EQ(TpEventoToLiteral(teCancSubst), "CancelamentoPorSubstituicao");
  EXPECT_EQ(TpEventoToLiteral(teautorizadoRedespIntermed), "AutorizadoRedespIntermed");
  EXPECT_EQ(TpEventoToLiteral(teComprEntrega), "");
  // Counts the event types that have no literal name. The total is pinned, so a type added without
  // a name, or a name dropped by mistake, changes it.
  int semNome = 0;
  for (int i = 0; i < kQtdTiposEvento; ++i)
    if (TpEventoToLiteral(TKrvTipoEvento(i)).empty()) ++semNome;
  EXPECT_EQ(semNome, 11);

  bool ok = false;
  // The document name picks the converter, ignoring case. "CTe" has none registered here, so the
  // same code then gives teNaoMapeado and a false flag.
  EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "nfe"), teCancelamento);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "CTe"), teNaoMapeado);
  EXPECT_FALSE(ok);
  // Writing teEncerramento and reading its code back as an NF-e gives the NF-e converter's value.
  EXPECT_EQ(StrToTpEventoDFe(ok, TpEventoToStr(teEncerramento), "NFe"), teCancSubst);
  // Registers a converter that would answer teCCe to any code, under a name that is already taken
  // apart from its case. The count staying at 1 and "110111" still reading as teCancelamento show
  // that the first registration is kept and the later ones are ignored.
  RegistrarStrToTpEventoDFe([](bool& o, std::string_view) { o = true; return teCCe; }, "NFE");
  RegistrarStrToTpEventoDFe([](bool& o, std::string_view) { o = true; return teCCe; }, "nfe");
  EXPECT_EQ(QtdConversoresEventoRegistrados("NFe"), 1);
  EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "NFE"), teCancelamento);
}

TEST(Conversao, StatesAndSchemaNames) {
  EXPECT_EQ(CodigoUFParaUF(35), "SP");
  EXPECT_EQ(CodigoUFParaUF(12), "AC");
  // 91 is a code that events accept as an issuing body, but it is no state, so the result is empty
  // rather than an error.
  EXPECT_EQ(CodigoUFParaUF(91), "");
  // The name is reduced before it is looked up: the version suffix from "_v" on is dropped, the
  // "sch" prefix may be present or absent, and case does not matter.
  EXPECT_EQ(StrToSchemaDFe("procEventoNFe_v1.00.xsd"), schprocEventoNFe);
  EXPECT_EQ(StrToSchemaDFe("schresBPe"), schresBPe);
  EXPECT_EQ(StrToSchemaDFe("RESNFE"), schresNFe);
  try {
    StrToSchemaDFe("xyz");
    // Reached when the converter returns without raising. The message below shows that the lookup
    // adds the "sch" prefix to the text before it gives up.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "\"schxyz\" não é um valor TSchemaDFe válido.");
  }
  bool ok;
  EXPECT_EQ(StrToSituacaoDFe(ok, "3"), snCancelado);
  EXPECT_EQ(StrToTpModal(ok, "06"), mdMultimodal);
}
