// NF-e/NFC-e enumerations: header, party and payment codes; item and tax codes; web-service
// layouts, schemas, model, layout and QR-code versions, event codes and event-detail codes; with
// their converters to and from the XML code text.
// Invariants: one byte per value, ordinal = position in the list; the ordinal 255 of card brand,
// ICMS-ST base modality and relief reason stands for "not given" and converts to the empty code;
// pair tables follow ConversaoTabela.h (later pair wins, case ignored, first pair's value on failure).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/pcnConversao.h"

namespace kv::fiscal {

// ------------------------------------------------------------------ header, party and payment codes
enum TpcnIndicadorPagamento : uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };
// Values count from 0 but their codes from 1, so go through the converters and do not cast.
enum TpcnDestinoOperacao : uint8_t { doInterna, doInterestadual, doExterior };
enum TpcnFinalidadeNFe : uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao, fnCredito, fnDebito };
// The two ordinals match the codes "0" and "1", so a zero value is cfNao.
enum TpcnConsumidorFinal : uint8_t { cfNao, cfConsumidorFinal };
enum TpcnPresencaComprador : uint8_t {
  // pcOutros is ordinal 6 although its code is "9". A new value goes at the end, because inserting
  // one before it would renumber the values behind it.
  pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio, pcPresencialForaEstabelecimento, pcOutros
};
// The enums are unscoped, so their enumerators share one namespace. The prefix ii is also used by
// TindImport and TpcnindISS, and a name repeated among them would not compile.
enum TindIntermed : uint8_t { iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador };
enum TtpNFDebito : uint8_t {
  // Order is part of the conversion: the ordinal picks the text in a plain array, so these values
  // cannot be rearranged without rearranging that array as well.
  tdNenhum, tdTransferenciaCreditoCooperativa, tdAnulacao, tdDebitosNaoProcessadas, tdMultaJuros,
  tdTransferenciaCreditoSucessao, tdPagamentoAntecipado, tdPerdaEmEstoque, tdDesenquadramentodoSN
};
enum TtpNFCredito : uint8_t {
  // tdNenhum and tcNenhum are separate names for the same idea in the debit and credit lists; both
  // are ordinal 0 and convert to the empty code.
  tcNenhum, tcMultaJuros, tcApropriacaoCreditoPresumido, tcRetorno, tcReducaoValores,
  tcTransferenciaCreditoSucessao, tcRetornoRecusaParcial
};
enum TpcnECFModRef : uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
// Ordinal 0 is crtSimplesNacional, yet empty text reads as crtRegimeNormal. A zeroed variable and
// a missing tag thus stand for different regimes.
enum TpcnCRT : uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal, crtMEI };
enum TpcnModalidadeFrete : uint8_t {
  mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente, mfProprioDestinatario, mfSemFrete
};
enum TpcnFormaPagamento : uint8_t {
  // Ordinals do not follow the numeric order of the codes: fpPagamentoInstantaneoEstatico comes
  // after fpOutro, though its code "20" is lower than "99". Do not test for a group of payment
  // forms with a range comparison.
  fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao, fpValeRefeicao,
  fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario, fpDepositoBancario,
  fpPagamentoInstantaneo, fpTransfBancario, fpProgramaFidelidade, fpSemPagamento, fpRegimeEspecial, fpOutro,
  fpPagamentoInstantaneoEstatico, fpCreditoEmLojaPorDevolucao, fpFalhaHardware, fpPagamentoPosterior,
  fpPagInstantaneoPIXAutomatico, fpTEFBookTransfer
};
enum TpcnBandeiraCartao : uint8_t {
  bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura, bcCabal,
  bcAlelo, bcBanesCard, bcCalCard, bcCredz, bcDiscover, bcGoodCard, bcGreenCard, bcHiper, bcJcB, bcMais,
  bcMaxVan, bcPolicard, bcRedeCompras, bcSodexo, bcValeCard, bcVerocheque, bcVR, bcTicket, bcOutros,
  // The gap between bcOutros, ordinal 27, and 255 leaves room for new brands without moving this
  // value.
  bcNenhum = 255  // no brand given: converts to the empty code
};
// ipOutros here and ipOutras in TpcnIndicadorPagamento differ by one letter and have ordinals 5
// and 2. Unscoped enums convert to int without a cast, so mixing them up can pass unnoticed in
// integer code.
enum TpcnIndicadorProcesso : uint8_t { ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipCONFAZ, ipOutros };
enum TtpAto : uint8_t {
  taNenhum, taTermoAcordo, taRegimeEspecial, taAutorizacaoEspecifica, taAjusteSNIEF, taConvenioICMS
};
// The prefix tpg keeps these names apart from other enumerators in the namespace; ordinal and code
// digit agree after tpgNenhum.
enum TtpGuia : uint8_t { tpgNenhum, tpgGTA, tpgTTA, tpgDTA, tpgATV, tpgPTV, tpgGTV, tpgGuiaFlorestal };

std::string IndicadorPagamentoToStr(TpcnIndicadorPagamento v);
TpcnIndicadorPagamento StrToIndicadorPagamento(std::string_view s);
// Works on the same enum and codes as IndicadorPagamentoToStr; the difference between the two
// families lies in reading, where StrToIndpag has an ok flag.
std::string IndpagToStr(TpcnIndicadorPagamento v);
TpcnIndicadorPagamento StrToIndpag(bool& ok, std::string_view s);
std::string DestinoOperacaoToStr(TpcnDestinoOperacao v);
TpcnDestinoOperacao StrToDestinoOperacao(bool& ok, std::string_view s);
std::string FinNFeToStr(TpcnFinalidadeNFe v);
TpcnFinalidadeNFe StrToFinNFe(bool& ok, std::string_view s);
std::string ConsumidorFinalToStr(TpcnConsumidorFinal v);
TpcnConsumidorFinal StrToConsumidorFinal(bool& ok, std::string_view s);
std::string PresencaCompradorToStr(TpcnPresencaComprador v);
TpcnPresencaComprador StrToPresencaComprador(bool& ok, std::string_view s);
std::string indIntermedToStr(TindIntermed v);
TindIntermed StrToindIntermed(bool& ok, std::string_view s);
std::string tpNFDebitoToStr(TtpNFDebito v);
TtpNFDebito StrTotpNFDebito(std::string_view s);
std::string tpNFCreditoToStr(TtpNFCredito v);
TtpNFCredito StrTotpNFCredito(std::string_view s);
std::string ECFModRefToStr(TpcnECFModRef v);
TpcnECFModRef StrToECFModRef(bool& ok, std::string_view s);
std::string CRTToStr(TpcnCRT v);
TpcnCRT StrToCRT(bool& ok, std::string_view s);
std::string modFreteToStr(TpcnModalidadeFrete v);
TpcnModalidadeFrete StrTomodFrete(bool& ok, std::string_view s);
std::string FormaPagamentoToStr(TpcnFormaPagamento v);
TpcnFormaPagamento StrToFormaPagamento(bool& ok, std::string_view s);
std::string BandeiraCartaoToStr(TpcnBandeiraCartao v);
TpcnBandeiraCartao StrToBandeiraCartao(bool& ok, std::string_view s);
std::string indProcToStr(TpcnIndicadorProcesso v);
TpcnIndicadorProcesso StrToindProc(bool& ok, std::string_view s);
// Returns a description in words; use indProcToStr for the XML code.
std::string indProcToDescrStr(TpcnIndicadorProcesso v);
std::string tpAtoToStr(TtpAto v);
TtpAto StrTotpAto(bool& ok, std::string_view s);
std::string tpGuiaToStr(TtpGuia v);
TtpGuia StrTotpGuia(std::string_view s);

// ------------------------------------------------------------- layouts, versions and event codes
enum TLayOut : uint8_t {
  // The last three values stand for URLs and not for services with a schema, so LayOutToSchema
  // answers schErro for them.
  LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta, LayNfeStatusServico,
  LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN, LayNFeConsNFeDest, LayNFeDownloadNFe,
  LayNfeAutorizacao, LayNfeRetAutorizacao, LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC, LayNFeURLQRCode,
  LayURLConsultaNFe, LayURLConsultaNFCe
};
enum TSchemaNFe : uint8_t {
  // schErro is ordinal 0, so a zeroed variable reads as "no schema". The order is shared with a
  // text array from which schema names are cut, so a new value and its text must go in at the same
  // position.
  schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto, schEnvEPEC,
  schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento, schconsNFeDest, schdownloadNFe,
  schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC, schCancSubst, schPedProrrog1, schPedProrrog2,
  schCanPedProrrog1, schCanPedProrrog2, schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
  schManifDestOperNaoRealizada, schCompEntrega, schCancCompEntrega, schAtorInteressadoNFe, schInsucessoEntregaNFe,
  schCancInsucessoEntregaNFe, schConcFinanceira, schCancConcFinanceira, schCancGenerico, schPagIntegLibCredPresAdq,
  schImporALCZFM, schPerecPerdaRouboFurtoTranspContratFornec, schFornecNaoRealizPagAntec, schSolicApropCredPres,
  schDestItemConsPessoal, schPerecPerdaRouboFurtoTranspContratAqu, schAceiteDebitoApuracaoNotaCredito,
  schImobilizacaoItem, schSolicApropCredCombustivel, schSolicApropCredBensServicos,
  schManifPedTransfCredIBSSucessao, schManifPedTransfCredCBSSucessao, schAtualizacaoDataPrevisaoEntrega
};
// The codes are "55" and "65", unrelated to ordinals 0 and 1.
enum TpcnModeloDF : uint8_t { moNFe, moNFCe };
// Ordinals rise with the version number, so comparisons such as v >= ve310 work. A new version
// must be inserted in numeric order to keep that, and the range tests of DblToVersaoDF must be
// extended with it.
enum TpcnVersaoDF : uint8_t { ve200, ve300, ve310, ve400 };
// Ordinal, code digit and the number from VersaoQrCodeToDbl agree: veqr200 is 2, "2" and 2.0.
enum TpcnVersaoQrCode : uint8_t { veqr000, veqr100, veqr200, veqr300 };
enum TpcnTipoAutor : uint8_t {
  // taEmpresaSucessora is last although its code "8" is below the "9" of taOutros. The prefix ta
  // is shared with TtpAto, TAutorizacao and TpcnTipoArma, so new names must not clash with theirs.
  taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros, taEmpresaSucessora
};
// Ordinal 0 is taNaoPermite, not taNaoInformar, so a field that should start as "not informed" has
// to be set to that explicitly.
enum TAutorizacao : uint8_t { taNaoPermite, taPermite, taNaoInformar };
enum TtpMotivo : uint8_t { tmNaoEncontrado, tmRecusa, tmInexistente, tmOutro };
enum TpcnIndOperacao : uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
enum TStatusKrvNFe : uint8_t {
  // No converter is declared for these values; stIdle is ordinal 0 and so the state of a zeroed
  // variable.
  stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta, stNFeCancelamento,
  stNFeInutilizacao, stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe, stNFeEvento, stConsNFeDest,
  stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService
};
// Ordinal 0 is fgtNunca, so a zeroed setting never forces the tag.
enum TForcarGeracaoTag : uint8_t { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };

std::string LayOutToServico(TLayOut v);
TLayOut ServicoToLayOut(bool& ok, std::string_view s);
// Returns schErro for a layout without a schema, so test the result before naming a schema from
// it.
TSchemaNFe LayOutToSchema(TLayOut v);
// Gives the schema name without the "sch" prefix, for example "consStatServ" for schconsStatServ.
std::string SchemaNFeToStr(TSchemaNFe v);
// For schemas of single events: schEnvCCe gives "e110110". The general schemas are named through
// SchemaNFeToStr.
std::string SchemaEventoToStr(TSchemaNFe v);
std::string ModeloDFToStr(TpcnModeloDF v);
TpcnModeloDF StrToModeloDF(bool& ok, std::string_view s);
std::string ModeloDFToPrefixo(TpcnModeloDF v);
std::string VersaoDFToStr(TpcnVersaoDF v);
double VersaoDFToDbl(TpcnVersaoDF v);
// ok is false for NaN alone, so it does not prove that the version exists: 7.5 gives ve400 with ok
// true.
TpcnVersaoDF DblToVersaoDF(bool& ok, double d);
std::string VersaoQrCodeToStr(TpcnVersaoQrCode v);
double VersaoQrCodeToDbl(TpcnVersaoQrCode v);
// An unknown code gives teNaoMapeado, so event lists containing newer codes can still be read item
// by item.
TKrvTipoEvento StrToTpEventoNFe(bool& ok, std::string_view code);
std::string TipoAutorToStr(TpcnTipoAutor v);
TpcnTipoAutor StrToTipoAutor(bool& ok, std::string_view s);
std::string AutorizacaoToStr(TAutorizacao v);
TAutorizacao StrToAutorizacao(bool& ok, std::string_view s);
std::string tpMotivoToStr(TtpMotivo v);
TtpMotivo StrTotpMotivo(bool& ok, std::string_view s);
std::string IndOperacaoToStr(TpcnIndOperacao v);
TpcnIndOperacao StrToIndOperacao(bool& ok, std::string_view s);

// ----------------------------------------------------------------------------- item and tax codes
enum TpcnIndicadorTotal : uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };
// Ordinal 0 is ieRelevante; the "not given" value is the last one and must be assigned explicitly.
enum TpcnIndEscala : uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };
enum TTpCredPresIBSZFM : uint8_t {
  // tcpSemCredito is an explicit code, "0", while tcpNenhum means that nothing was given. Code
  // digit is ordinal minus one.
  tcpNenhum, tcpSemCredito, tcpBensConsumoFinal, tcpBensCapital, tcpBensIntermediarios, tcpBensInformaticaOutros
};
enum TpcnTipoViaTransp : uint8_t {
  tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto, tvMeiosProprios,
  tvEntradaSaidaFicta, tvCourier, tvEmMaos, tvPorReboque
};
enum TpcnTipoIntermedio : uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };
enum TpcnTipoOperacao : uint8_t { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
enum TpcnCondicaoVeiculo : uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };
enum TpcnTipoArma : uint8_t { taUsoPermitido, taUsoRestrito };
enum TindImport : uint8_t { iiNacional, iiImportado };
// dbiNenhum is ordinal 4 here, not 255 as in the ST enum below, so a shared numeric test for "not
// given" would miss one of them.
enum TpcnDeterminacaoBaseIcms : uint8_t { dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum };
enum TpcnDeterminacaoBaseIcmsST : uint8_t {
  dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra, dbisMargemValorAgregado, dbisPauta,
  dbisValordaOperacao,
  dbisNenhum = 255  // modality not given: converts to the empty code
};
enum TpcnMotivoDesoneracaoICMS : uint8_t {
  mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora, mdiDiplomaticoConsular,
  mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos, mdiOutros, mdiDeficienteCondutor,
  mdiDeficienteNaoCondutor, mdiOrgaoFomento, mdiOlimpiadaRio2016, mdiSolicitadoFisco,
  mdiNenhum = 255  // reason not given: converts to the empty code
};
// motOutros is ordinal 1 but code "9".
enum TmotRedAdRem : uint8_t { motTranspColetivo, motOutros };
enum TpcnCstIpi : uint8_t {
  // The common codes come first and the rest follow, so the order is not numeric: ipi51 is ordinal
  // 9 while ipi99 is ordinal 3.
  ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55
};
enum TIndSomaPISST : uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };
enum TIndSomaCOFINSST : uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };
enum TpcnISSQNcSitTrib : uint8_t {
  ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA, ISSQNcSitTribISENTA
};
enum TpcnindISS : uint8_t {
  iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial, iiExigSuspProcessoAdm
};
// iirSim is ordinal 0, so a zeroed variable means yes, and there is no value for "not given".
enum TpcnindISSRet : uint8_t { iirSim, iirNao };
// Selective-tax CST, used only to normalise the text kept in the model.
enum TCSTIS : uint8_t { cstisVazio, cstis000, cstis100, cstis200, cstis300, cstis400, cstis500, cstis600 };

std::string indTotToStr(TpcnIndicadorTotal v);
TpcnIndicadorTotal StrToindTot(bool& ok, std::string_view s);
std::string indEscalaToStr(TpcnIndEscala v);
TpcnIndEscala StrToindEscala(bool& ok, std::string_view s);
std::string TpCredPresIBSZFMToStr(TTpCredPresIBSZFM v);
TTpCredPresIBSZFM StrToTpCredPresIBSZFM(std::string_view s);
std::string TipoViaTranspToStr(TpcnTipoViaTransp v);
TpcnTipoViaTransp StrToTipoViaTransp(bool& ok, std::string_view s);
std::string TipoIntermedioToStr(TpcnTipoIntermedio v);
TpcnTipoIntermedio StrToTipoIntermedio(bool& ok, std::string_view s);
std::string tpOPToStr(TpcnTipoOperacao v);
TpcnTipoOperacao StrTotpOP(bool& ok, std::string_view s);
std::string condVeicToStr(TpcnCondicaoVeiculo v);
TpcnCondicaoVeiculo StrTocondVeic(bool& ok, std::string_view s);
std::string tpArmaToStr(TpcnTipoArma v);
TpcnTipoArma StrTotpArma(bool& ok, std::string_view s);
std::string indImportToStr(TindImport v);
TindImport StrToindImport(bool& ok, std::string_view s);
std::string modBCToStr(TpcnDeterminacaoBaseIcms v);
TpcnDeterminacaoBaseIcms StrTomodBC(bool& ok, std::string_view s);
std::string modBCSTToStr(TpcnDeterminacaoBaseIcmsST v);
TpcnDeterminacaoBaseIcmsST StrTomodBCST(bool& ok, std::string_view s);
std::string motDesICMSToStr(TpcnMotivoDesoneracaoICMS v);
TpcnMotivoDesoneracaoICMS StrTomotDesICMS(bool& ok, std::string_view s);
std::string motRedAdRemToStr(TmotRedAdRem v);
TmotRedAdRem StrTomotRedAdRem(bool& ok, std::string_view s);
std::string CSTIPIToStr(TpcnCstIpi v);
TpcnCstIpi StrToCSTIPI(bool& ok, std::string_view s);
std::string indSomaPISSTToStr(TIndSomaPISST v);
TIndSomaPISST StrToindSomaPISST(bool& ok, std::string_view s);
std::string indSomaCOFINSSTToStr(TIndSomaCOFINSST v);
TIndSomaCOFINSST StrToindSomaCOFINSST(bool& ok, std::string_view s);
std::string ISSQNcSitTribToStr(TpcnISSQNcSitTrib v);
TpcnISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, std::string_view s);
std::string indISSToStr(TpcnindISS v);
TpcnindISS StrToindISS(bool& ok, std::string_view s);
std::string CSTISToStr(TCSTIS v);
// Takes no flag; where the text may be something other than a listed code, TryStrToCSTIS reports
// success as its return value.
TCSTIS StrToCSTIS(std::string_view s);
bool TryStrToCSTIS(std::string_view s, TCSTIS& v);

}  // namespace kv::fiscal
