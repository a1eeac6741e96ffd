/*
 * Converts NF-e and NFC-e enumeration values to the code text used in the XML and back, and links
 * web-service layouts to service names and schemas. The data sits in two kinds of constant table:
 * plain text arrays, where an entry's position is the enum ordinal, and pair tables, which put
 * code and value side by side and so allow gaps and any numbering. Most converters just hand their
 * table to a shared lookup helper; the ones with logic of their own deal with schemas, the model
 * prefix and version numbers. No state is kept between calls, so they may come in any order.
 * Readers with an ok parameter still return a value when the lookup fails, so callers must test ok
 * before using it.
 */
#include "fiscal/model/pcnConversaoNFe.h"

#include <cmath>

#include "fiscal/model/ConversaoTabela.h"

namespace kv::fiscal {

namespace {

// The array carries no enum names, so its order must follow TpcnIndicadorPagamento: ipOutras is
// ordinal 2 and gives "2", ipNenhum is ordinal 3 and gives the empty code. A value inserted into
// the enum needs an entry at the same position here.
const char* const kIndicadorPagamento[] = {"0", "1", "2", ""};
// Holds the same four codes as kIndicadorPagamento, in pair form for the converters that report
// through ok. Change both tables together, or the two converter families will disagree about the
// same value.
const TParCodigo<TpcnIndicadorPagamento> tIndPag[] = {{"0", ipVista}, {"1", ipPrazo}, {"2", ipOutras}, {"", ipNenhum}};
// Codes start at 1 while ordinals start at 0: doInterestadual is ordinal 1 but code "2". A cast in
// place of the lookup would shift each value by one.
const TParCodigo<TpcnDestinoOperacao> tDest[] = {{"1", doInterna}, {"2", doInterestadual}, {"3", doExterior}};
// Code is ordinal plus one, so fnDevolucao, ordinal 3, is written as "4".
const TParCodigo<TpcnFinalidadeNFe> tFin[] = {{"1", fnNormal},    {"2", fnComplementar}, {"3", fnAjuste},
                                              {"4", fnDevolucao}, {"5", fnCredito},      {"6", fnDebito}};
const TParCodigo<TpcnConsumidorFinal> tCF[] = {{"0", cfNao}, {"1", cfConsumidorFinal}};
// The codes jump from "5" to "9", so pcOutros is ordinal 6 but code "9". This gap is why the
// ordinal cannot serve as the code.
const TParCodigo<TpcnPresencaComprador> tPres[] = {{"0", pcNao},
                                                   {"1", pcPresencial},
                                                   {"2", pcInternet},
                                                   {"3", pcTeleatendimento},
                                                   {"4", pcEntregaDomicilio},
                                                   {"5", pcPresencialForaEstabelecimento},
                                                   {"9", pcOutros}};
// Empty text and "0" mean different things here: iiSemOperacao against iiOperacaoSemIntermediador.
// As the empty pair comes first, iiSemOperacao is also what an unknown code yields, and ok is what
// tells the two cases apart.
const TParCodigo<TindIntermed> tIntermed[] = {
    {"", iiSemOperacao}, {"0", iiOperacaoSemIntermediador}, {"1", iiOperacaoComIntermediador}};
// Nine entries for the nine ordinals of TtpNFDebito. The empty entry at position 0 makes ordinal
// and code number agree from there on: tdMultaJuros is ordinal 4 and gives "04", leading zero
// included.
const char* const ktpNFDebito[] = {"", "01", "02", "03", "04", "05", "06", "07", "08"};
// Laid out like the debit table, but the same text has another meaning: "03" is tcRetorno here and
// tdDebitosNaoProcessadas there. The caller must pick the reader that matches the kind of note.
const char* const ktpNFCredito[] = {"", "01", "02", "03", "04", "05", "06"};
const TParCodigo<TpcnECFModRef> tECF[] = {
    {"", ECFModRefVazio}, {"2B", ECFModRef2B}, {"2C", ECFModRef2C}, {"2D", ECFModRef2D}};
// crtRegimeNormal appears twice on purpose of lookup: empty text reads as that regime, while
// writing it gives "3" because the later pair wins. Moving the empty pair behind "3" would make
// the regime write out as empty text, and would also change the value returned for an unknown
// code.
const TParCodigo<TpcnCRT> tCRT[] = {
    {"", crtRegimeNormal}, {"1", crtSimplesNacional}, {"2", crtSimplesExcessoReceita}, {"3", crtRegimeNormal}, {"4", crtMEI}};
// mfSemFrete is ordinal 5 but code "9". An unknown code comes back as mfContaEmitente, the first
// pair, which is a real modality, so a caller that skips ok would take bad input for a genuine
// choice.
const TParCodigo<TpcnModalidadeFrete> tFrete[] = {{"0", mfContaEmitente},    {"1", mfContaDestinatario},
                                                  {"2", mfContaTerceiros},   {"3", mfProprioRemetente},
                                                  {"4", mfProprioDestinatario}, {"9", mfSemFrete}};
// Pairs follow the enum's order, not the numeric order of the codes: "20" comes after "99" because
// fpPagamentoInstantaneoEstatico is ordinal 18 and fpOutro is ordinal 17. A new payment form can
// be added at the end, whatever its code, without disturbing existing ordinals.
const TParCodigo<TpcnFormaPagamento> tFormaPag[] = {
    {"01", fpDinheiro},         {"02", fpCheque},           {"03", fpCartaoCredito},
    {"04", fpCartaoDebito},     {"05", fpCreditoLoja},      {"10", fpValeAlimentacao},
    {"11", fpValeRefeicao},     {"12", fpValePresente},     {"13", fpValeCombustivel},
    {"14", fpDuplicataMercantil}, {"15", fpBoletoBancario}, {"16", fpDepositoBancario},
    {"17", fpPagamentoInstantaneo}, {"18", fpTransfBancario}, {"19", fpProgramaFidelidade},
    {"90", fpSemPagamento},     {"98", fpRegimeEspecial},   {"99", fpOutro},
    {"20", fpPagamentoInstantaneoEstatico}, {"21", fpCreditoEmLojaPorDevolucao}, {"22", fpFalhaHardware},
    {"91", fpPagamentoPosterior}, {"23", fpPagInstantaneoPIXAutomatico}, {"24", fpTEFBookTransfer}};
// bcNenhum has its own pair, so empty text is a successful read and not a failure. That pair must
// not move to the front: the first pair supplies the result for unknown codes, and a bad code
// would then look like a brand that was not given, apart from ok.
const TParCodigo<TpcnBandeiraCartao> tBand[] = {
    {"01", bcVisa},     {"02", bcMasterCard}, {"03", bcAmericanExpress}, {"04", bcSorocred}, {"05", bcDinersClub},
    {"06", bcElo},      {"07", bcHipercard},  {"08", bcAura},            {"09", bcCabal},    {"10", bcAlelo},
    {"11", bcBanesCard}, {"12", bcCalCard},   {"13", bcCredz},           {"14", bcDiscover}, {"15", bcGoodCard},
    {"16", bcGreenCard}, {"17", bcHiper},     {"18", bcJcB},             {"19", bcMais},     {"20", bcMaxVan},
    {"21", bcPolicard}, {"22", bcRedeCompras}, {"23", bcSodexo},         {"24", bcValeCard}, {"25", bcVerocheque},
    {"26", bcVR},       {"27", bcTicket},     {"99", bcOutros},          {"", bcNenhum}};
// Codes "0" to "4" equal the ordinals, then ipOutros breaks the run: ordinal 5, code "9".
const TParCodigo<TpcnIndicadorProcesso> tIndProc[] = {{"0", ipSEFAZ},    {"1", ipJusticaFederal},
                                                      {"2", ipJusticaEstadual}, {"3", ipSecexRFB},
                                                      {"4", ipCONFAZ},   {"9", ipOutros}};
// The codes have gaps, so ordinals are no guide to them: taRegimeEspecial is ordinal 2 and code
// "10", taConvenioICMS is ordinal 5 and code "15".
const TParCodigo<TtpAto> tTpAto[] = {{"", taNenhum},           {"08", taTermoAcordo}, {"10", taRegimeEspecial},
                                     {"12", taAutorizacaoEspecifica}, {"14", taAjusteSNIEF}, {"15", taConvenioICMS}};
// Position 0 is the empty code of tpgNenhum, which makes ordinal and digit agree for the rest:
// tpgATV is ordinal 4 and gives "4".
const char* const ktpGuia[] = {"", "1", "2", "3", "4", "5", "6", "7"};

// Layouts, schemas and versions.
const TParCodigo<TLayOut> tServico[] = {{"NfeRecepcao", LayNfeRecepcao},
                                        {"NfeRetRecepcao", LayNfeRetRecepcao},
                                        {"NfeCancelamento", LayNfeCancelamento},
                                        {"NfeInutilizacao", LayNfeInutilizacao},
                                        {"NfeConsultaProtocolo", LayNfeConsulta},
                                        {"NfeStatusServico", LayNfeStatusServico},
                                        {"NfeConsultaCadastro", LayNfeCadastro},
                                        {"RecepcaoEvento", LayNFeCCe},
                                        {"RecepcaoEvento", LayNFeEvento},
                                        {"RecepcaoEvento", LayNFeEventoAN},
                                        {"NfeConsultaDest", LayNFeConsNFeDest},
                                        {"NfeDownloadNF", LayNFeDownloadNFe},
                                        {"NfeAutorizacao", LayNfeAutorizacao},
                                        {"NfeRetAutorizacao", LayNfeRetAutorizacao},
                                        {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
                                        {"NFeDistribuicaoDFe", LayDistDFeInt},
                                        {"EventoEPEC", LayNFCeEPEC}};
// Each entry repeats the enumerator's name at the enumerator's own position, since SchemaNFeToStr
// derives the schema name from this text. Adding a value in the middle of TSchemaNFe without
// adding its text at the same place would give all later schemas the name of a neighbour. Upper
// and lower case matter, because the text is passed on as written.
const char* const kSchemaNFe[] = {
    "schErro", "schNfe", "schcancNFe", "schInutNFe", "schEnvCCe", "schEnvEventoCancNFe", "schEnvConfRecebto",
    "schEnvEPEC", "schconsReciNFe", "schconsSitNFe", "schconsStatServ", "schconsCad", "schenvEvento",
    "schconsNFeDest", "schdownloadNFe", "schretEnviNFe", "schadmCscNFCe", "schdistDFeInt", "scheventoEPEC",
    "schCancSubst", "schPedProrrog1", "schPedProrrog2", "schCanPedProrrog1", "schCanPedProrrog2",
    "schManifDestConfirmacao", "schManifDestCiencia", "schManifDestDesconhecimento",
    "schManifDestOperNaoRealizada", "schCompEntrega", "schCancCompEntrega", "schAtorInteressadoNFe",
    "schInsucessoEntregaNFe", "schCancInsucessoEntregaNFe", "schConcFinanceira", "schCancConcFinanceira",
    "schCancGenerico", "schPagIntegLibCredPresAdq", "schImporALCZFM", "schPerecPerdaRouboFurtoTranspContratFornec",
    "schFornecNaoRealizPagAntec", "schSolicApropCredPres", "schDestItemConsPessoal",
    "schPerecPerdaRouboFurtoTranspContratAqu", "schAceiteDebitoApuracaoNotaCredito", "schImobilizacaoItem",
    "schSolicApropCredCombustivel", "schSolicApropCredBensServicos", "schManifPedTransfCredIBSSucessao",
    "schManifPedTransfCredCBSSucessao", "schAtualizacaoDataPrevisaoEntrega"};
// Keys are the letter e followed by the six-digit event code, so event 110110 is found as
// "e110110" next to schEnvCCe. A new event schema needs an entry here, in kSchemaNFe and in
// TSchemaNFe, besides its code in tEventoNFe.
const TParCodigo<TSchemaNFe> tSchemaEvento[] = {{"e110001", schCancGenerico},
                                                {"e110110", schEnvCCe},
                                                {"e110111", schcancNFe},
                                                {"e110112", schCancSubst},
                                                {"e110140", schEnvEPEC},
                                                {"e111500", schPedProrrog1},
                                                {"e111501", schPedProrrog2},
                                                {"e111502", schCanPedProrrog1},
                                                {"e111503", schCanPedProrrog2},
                                                {"e210200", schManifDestConfirmacao},
                                                {"e210210", schManifDestCiencia},
                                                {"e210220", schManifDestDesconhecimento},
                                                {"e210240", schManifDestOperNaoRealizada},
                                                {"e110130", schCompEntrega},
                                                {"e110131", schCancCompEntrega},
                                                {"e110150", schAtorInteressadoNFe},
                                                {"e110192", schInsucessoEntregaNFe},
                                                {"e110193", schCancInsucessoEntregaNFe},
                                                {"e110750", schConcFinanceira},
                                                {"e110751", schCancConcFinanceira},
                                                {"e112110", schPagIntegLibCredPresAdq},
                                                {"e112120", schImporALCZFM},
                                                {"e112130", schPerecPerdaRouboFurtoTranspContratFornec},
                                                {"e112140", schFornecNaoRealizPagAntec},
                                                {"e211110", schSolicApropCredPres},
                                                {"e211120", schDestItemConsPessoal},
                                                {"e211124", schPerecPerdaRouboFurtoTranspContratAqu},
                                                {"e211128", schAceiteDebitoApuracaoNotaCredito},
                                                {"e211130", schImobilizacaoItem},
                                                {"e211140", schSolicApropCredCombustivel},
                                                {"e211150", schSolicApropCredBensServicos},
                                                {"e212110", schManifPedTransfCredIBSSucessao},
                                                {"e212120", schManifPedTransfCredCBSSucessao},
                                                {"e112150", schAtualizacaoDataPrevisaoEntrega}};
// moNFe comes first and is therefore the result for an unknown model code, with ok as the sign
// that the text was not recognised.
const TParCodigo<TpcnModeloDF> tModelo[] = {{"55", moNFe}, {"65", moNFCe}};
// The text has two decimals, so ve310 is "3.10" here but 3.1 in VersaoDFToDbl. Printing the double
// without a fixed format would lose the final zero.
const TParCodigo<TpcnVersaoDF> tVersao[] = {{"2.00", ve200}, {"3.00", ve300}, {"3.10", ve310}, {"4.00", ve400}};
const TParCodigo<TpcnVersaoQrCode> tVersaoQr[] = {{"0", veqr000}, {"1", veqr100}, {"2", veqr200}, {"3", veqr300}};
// teNaoMapeado must stay the first pair, because the first value is what an unknown code yields:
// an unlisted code such as "123456" then comes back as teNaoMapeado and not as some real event.
// The order of the other pairs has no effect as long as their codes stay distinct.
const TParCodigo<TKrvTipoEvento> tEventoNFe[] = {
    {"-99999", teNaoMapeado},
    {"110110", teCCe},
    {"110111", teCancelamento},
    {"110112", teCancSubst},
    {"110140", teEPECNFe},
    {"111500", tePedProrrog1},
    {"111501", tePedProrrog2},
    {"111502", teCanPedProrrog1},
    {"111503", teCanPedProrrog2},
    {"210200", teManifDestConfirmacao},
    {"210210", teManifDestCiencia},
    {"210220", teManifDestDesconhecimento},
    {"210240", teManifDestOperNaoRealizada},
    {"610600", teRegistroCTe},
    {"610614", teMDFeAutorizadoComCTe},
    {"790700", teAverbacaoExportacao},
    {"990900", teVistoriaSuframa},
    {"990910", teConfInternalizacao},
    {"110180", teComprEntrega},
    {"610554", teRegPasAutMDFeComCte},
    {"610510", teRegPasNfeProMDFe},
    {"610615", teCancelamentoMDFeAutComCTe},
    {"610610", teMDFeAutorizado},
    {"110130", teComprEntregaNFe},
    {"110131", teCancComprEntregaNFe},
    {"110150", teAtorInteressadoNFe},
    {"610130", teComprEntregaCTe},
    {"610131", teCancComprEntregaCTe},
    {"610601", teCTeCancelado},
    {"110192", teInsucessoEntregaNFe},
    {"110193", teCancInsucessoEntregaNFe},
    {"610514", teRegPasNfeProMDFeCte},
    {"610500", teRegistroPassagemNFe},
    {"110750", teConcFinanceira},
    {"110751", teCancConcFinanceira},
    {"510630", teRegistroPassagemMDFe},
    {"110001", teCancGenerico},
    {"112110", tePagIntegLibCredPresAdq},
    {"112120", teImporALCZFM},
    {"112130", tePerecPerdaRouboFurtoTranspContratFornec},
    {"112140", teFornecNaoRealizPagAntec},
    {"211110", teSolicApropCredPres},
    {"211120", teDestItemConsPessoal},
    {"211124", tePerecPerdaRouboFurtoTranspContratAqu},
    {"211128", teAceiteDebitoApuracaoNotaCredito},
    {"211130", teImobilizacaoItem},
    {"211140", teSolicApropCredCombustivel},
    {"211150", teSolicApropCredBensServicos},
    {"212110", teManifPedTransfCredIBSSucessao},
    {"212120", teManifPedTransfCredCBSSucessao},
    {"112150", teAtualizacaoDataPrevisaoEntrega}};
// There is no code "4", and taEmpresaSucessora was placed after taOutros: it is ordinal 6 with
// code "8", while taOutros is ordinal 5 with code "9".
const TParCodigo<TpcnTipoAutor> tAutor[] = {{"1", taEmpresaEmitente}, {"2", taEmpresaDestinataria},
                                            {"3", taEmpresa},         {"5", taFisco},
                                            {"6", taRFB},             {"9", taOutros},
                                            {"8", taEmpresaSucessora}};
// Empty text has its own pair and reads as taNaoInformar. Unknown text falls back to taNaoPermite,
// the first pair, so the fallback is a refusal and not a permission.
const TParCodigo<TAutorizacao> tAutorizacao[] = {{"0", taNaoPermite}, {"1", taPermite}, {"", taNaoInformar}};
const TParCodigo<TtpMotivo> tMotivo[] = {{"1", tmNaoEncontrado}, {"2", tmRecusa}, {"3", tmInexistente}, {"4", tmOutro}};
const TParCodigo<TpcnIndOperacao> tIndOp[] = {{"1", ioConsultaCSC}, {"2", ioNovoCSC}, {"3", ioRevogaCSC}};

// Item and tax codes.
const TParCodigo<TpcnIndicadorTotal> tIndTot[] = {{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}};
// The empty pair is last, so missing text reads as ieNenhum, while an unknown letter falls back to
// ieRelevante with ok reporting the failure.
const TParCodigo<TpcnIndEscala> tIndEscala[] = {{"S", ieRelevante}, {"N", ieNaoRelevante}, {"", ieNenhum}};
// The empty entry pushes the codes one place along: tcpSemCredito is ordinal 1 and gives "0",
// tcpBensCapital is ordinal 3 and gives "2". That keeps "not given" apart from the explicit code
// "0".
const char* const kTpCredPresIBSZFM[] = {"", "0", "1", "2", "3", "4"};
// Code is ordinal plus one and is not padded: tvMaritima is "1", tvPorReboque is ordinal 12 and
// gives "13".
const TParCodigo<TpcnTipoViaTransp> tViaTransp[] = {
    {"1", tvMaritima},      {"2", tvFluvial},   {"3", tvLacustre},   {"4", tvAerea},   {"5", tvPostal},
    {"6", tvFerroviaria},   {"7", tvRodoviaria}, {"8", tvConduto},   {"9", tvMeiosProprios},
    {"10", tvEntradaSaidaFicta}, {"11", tvCourier}, {"12", tvEmMaos}, {"13", tvPorReboque}};
const TParCodigo<TpcnTipoIntermedio> tIntermedio[] = {{"1", tiContaPropria}, {"2", tiContaOrdem}, {"3", tiEncomenda}};
// "0" stands last because toOutros is the enum's last value, ordinal 3. Sorting the pairs by code
// would make toOutros the fallback for unknown text in place of toVendaConcessionaria.
const TParCodigo<TpcnTipoOperacao> tTpOP[] = {
    {"1", toVendaConcessionaria}, {"2", toFaturamentoDireto}, {"3", toVendaDireta}, {"0", toOutros}};
const TParCodigo<TpcnCondicaoVeiculo> tCondVeic[] = {{"1", cvAcabado}, {"2", cvInacabado}, {"3", cvSemiAcabado}};
const TParCodigo<TpcnTipoArma> tTpArma[] = {{"0", taUsoPermitido}, {"1", taUsoRestrito}};
const TParCodigo<TindImport> tIndImport[] = {{"0", iiNacional}, {"1", iiImportado}};
// Codes "0" to "3" equal the ordinals, and dbiNenhum simply follows as ordinal 4. The ST table
// below differs in this: its empty value has ordinal 255.
const TParCodigo<TpcnDeterminacaoBaseIcms> tModBC[] = {
    {"0", dbiMargemValorAgregado}, {"1", dbiPauta}, {"2", dbiPrecoTabelado}, {"3", dbiValorOperacao}, {"", dbiNenhum}};
// The same modality has different codes in the two tables: the tabulated price is "2" in tModBC
// but "0" here, and the added-value margin is "0" there but "4" here. Neither text nor ordinals
// can be carried from one to the other.
const TParCodigo<TpcnDeterminacaoBaseIcmsST> tModBCST[] = {
    {"0", dbisPrecoTabelado}, {"1", dbisListaNegativa},       {"2", dbisListaPositiva}, {"3", dbisListaNeutra},
    {"4", dbisMargemValorAgregado}, {"5", dbisPauta}, {"6", dbisValordaOperacao}, {"", dbisNenhum}};
// Codes run from 1 to 12 and then jump: mdiOlimpiadaRio2016 is ordinal 12 with code "16",
// mdiSolicitadoFisco is ordinal 13 with code "90". The empty pair lets a missing reason be read
// and written without counting as a failure.
const TParCodigo<TpcnMotivoDesoneracaoICMS> tMotDes[] = {
    {"1", mdiTaxi},  {"2", mdiDeficienteFisico}, {"3", mdiProdutorAgropecuario}, {"4", mdiFrotistaLocadora},
    {"5", mdiDiplomaticoConsular}, {"6", mdiAmazoniaLivreComercio}, {"7", mdiSuframa},
    {"8", mdiVendaOrgaosPublicos}, {"9", mdiOutros}, {"10", mdiDeficienteCondutor},
    {"11", mdiDeficienteNaoCondutor}, {"12", mdiOrgaoFomento}, {"16", mdiOlimpiadaRio2016},
    {"90", mdiSolicitadoFisco}, {"", mdiNenhum}};
const TParCodigo<TmotRedAdRem> tMotRedAdRem[] = {{"1", motTranspColetivo}, {"9", motOutros}};
// Pairs follow the enum, which is not in numeric order: ipi99 is ordinal 3 and ipi01 is ordinal 4.
// Comparing two TpcnCstIpi values with less-than therefore says nothing about the order of their
// codes.
const TParCodigo<TpcnCstIpi> tCSTIPI[] = {{"00", ipi00}, {"49", ipi49}, {"50", ipi50}, {"99", ipi99}, {"01", ipi01},
                                          {"02", ipi02}, {"03", ipi03}, {"04", ipi04}, {"05", ipi05}, {"51", ipi51},
                                          {"52", ipi52}, {"53", ipi53}, {"54", ipi54}, {"55", ipi55}};
// Three states are kept apart: not given (empty), does not enter the sum ("0") and enters the sum
// ("1"). Treating the enum as a boolean would make ispPISSTNaoCompoe count as true, since its
// ordinal is 1.
const TParCodigo<TIndSomaPISST> tSomaPISST[] = {{"", ispNenhum}, {"0", ispPISSTNaoCompoe}, {"1", ispPISSTCompoe}};
const TParCodigo<TIndSomaCOFINSST> tSomaCOFINSST[] = {
    {"", iscNenhum}, {"0", iscCOFINSSTNaoCompoe}, {"1", iscCOFINSSTCompoe}};
// The codes are letters, and lookups ignore case, so "r" reads as ISSQNcSitTribRETIDA. The empty
// pair is first, which makes ISSQNcSitTribVazio the result for an unknown letter too.
const TParCodigo<TpcnISSQNcSitTrib> tSitTrib[] = {{"", ISSQNcSitTribVazio},
                                                  {"N", ISSQNcSitTribNORMAL},
                                                  {"R", ISSQNcSitTribRETIDA},
                                                  {"S", ISSQNcSitTribSUBSTITUTA},
                                                  {"I", ISSQNcSitTribISENTA}};
const TParCodigo<TpcnindISS> tIndISS[] = {{"1", iiExigivel},  {"2", iiNaoIncidencia},          {"3", iiIsencao},
                                          {"4", iiExportacao}, {"5", iiImunidade},             {"6", iiExigSuspDecisaoJudicial},
                                          {"7", iiExigSuspProcessoAdm}};
// The codes go up by a hundred per position after the empty entry: cstis200 is ordinal 3 and gives
// "200". The zeros of "000" keep it distinct from the empty code at position 0.
const char* const kCSTIS[] = {"", "000", "100", "200", "300", "400", "500", "600"};

}  // namespace

std::string IndicadorPagamentoToStr(TpcnIndicadorPagamento v) { return ArrayToStr(v, kIndicadorPagamento); }
// Has no ok parameter, unlike StrToIndpag over the same codes; callers that want a bad code
// reported through a flag use that one.
TpcnIndicadorPagamento StrToIndicadorPagamento(std::string_view s) {
  return ArrayStrTo<TpcnIndicadorPagamento>(s, kIndicadorPagamento, "TpcnIndicadorPagamento");
}
std::string IndpagToStr(TpcnIndicadorPagamento v) { return EnumeradoToStr(v, tIndPag); }
// Empty text succeeds as ipNenhum, whereas unknown text yields ipVista from the first pair, so ok
// has to be tested before the payment is taken as made at sight.
TpcnIndicadorPagamento StrToIndpag(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndPag); }
std::string DestinoOperacaoToStr(TpcnDestinoOperacao v) { return EnumeradoToStr(v, tDest); }
TpcnDestinoOperacao StrToDestinoOperacao(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tDest); }
std::string FinNFeToStr(TpcnFinalidadeNFe v) { return EnumeradoToStr(v, tFin); }
TpcnFinalidadeNFe StrToFinNFe(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tFin); }
std::string ConsumidorFinalToStr(TpcnConsumidorFinal v) { return EnumeradoToStr(v, tCF); }
TpcnConsumidorFinal StrToConsumidorFinal(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tCF); }
std::string PresencaCompradorToStr(TpcnPresencaComprador v) { return EnumeradoToStr(v, tPres); }
TpcnPresencaComprador StrToPresencaComprador(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tPres); }
std::string indIntermedToStr(TindIntermed v) { return EnumeradoToStr(v, tIntermed); }
TindIntermed StrToindIntermed(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIntermed); }
std::string tpNFDebitoToStr(TtpNFDebito v) { return ArrayToStr(v, ktpNFDebito); }
TtpNFDebito StrTotpNFDebito(std::string_view s) { return ArrayStrTo<TtpNFDebito>(s, ktpNFDebito, "TtpNFDebito"); }
std::string tpNFCreditoToStr(TtpNFCredito v) { return ArrayToStr(v, ktpNFCredito); }
TtpNFCredito StrTotpNFCredito(std::string_view s) { return ArrayStrTo<TtpNFCredito>(s, ktpNFCredito, "TtpNFCredito"); }
std::string ECFModRefToStr(TpcnECFModRef v) { return EnumeradoToStr(v, tECF); }
TpcnECFModRef StrToECFModRef(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tECF); }
std::string CRTToStr(TpcnCRT v) { return EnumeradoToStr(v, tCRT); }
TpcnCRT StrToCRT(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tCRT); }
std::string modFreteToStr(TpcnModalidadeFrete v) { return EnumeradoToStr(v, tFrete); }
TpcnModalidadeFrete StrTomodFrete(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tFrete); }
std::string FormaPagamentoToStr(TpcnFormaPagamento v) { return EnumeradoToStr(v, tFormaPag); }
TpcnFormaPagamento StrToFormaPagamento(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tFormaPag); }
std::string BandeiraCartaoToStr(TpcnBandeiraCartao v) { return EnumeradoToStr(v, tBand); }
TpcnBandeiraCartao StrToBandeiraCartao(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tBand); }
std::string indProcToStr(TpcnIndicadorProcesso v) { return EnumeradoToStr(v, tIndProc); }
TpcnIndicadorProcesso StrToindProc(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndProc); }
// Gives a description for people to read, not an XML code, and there is no function here that
// reads it back.
std::string indProcToDescrStr(TpcnIndicadorProcesso v) {
  // Indexed by ordinal and not by code: ipOutros has code "9" but is found at position 5. The
  // order must follow TpcnIndicadorProcesso.
  static const char* const d[] = {"SEFAZ", "JUSTIÇA FEDERAL", "JUSTIÇA ESTADUAL", "SECEX / RFB", "CONFAZ", "OUTROS"};
  return ArrayToStr(v, d);
}
std::string tpAtoToStr(TtpAto v) { return EnumeradoToStr(v, tTpAto); }
TtpAto StrTotpAto(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpAto); }
std::string tpGuiaToStr(TtpGuia v) { return ArrayToStr(v, ktpGuia); }
TtpGuia StrTotpGuia(std::string_view s) { return ArrayStrTo<TtpGuia>(s, ktpGuia, "TtpGuia"); }

std::string LayOutToServico(TLayOut v) { return EnumeradoToStr(v, tServico); }
// Does not reverse LayOutToServico in all cases. Three event layouts share the service name
// "RecepcaoEvento", and as the later pair wins, that text reads as LayNFeEventoAN; LayNFeCCe and
// LayNFeEvento cannot be recovered from it.
TLayOut ServicoToLayOut(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tServico); }
// Several layouts may share a schema, so the mapping cannot be turned round to find the layout.
TSchemaNFe LayOutToSchema(TLayOut v) {
  switch (v) {
    // Both ways of submitting a note use the note schema itself; the matching result queries below
    // go to two different schemas.
    case LayNfeRecepcao: case LayNfeAutorizacao: return schNfe;
    case LayNfeRetRecepcao: return schconsReciNFe;
    case LayNfeCancelamento: return schcancNFe;
    case LayNfeInutilizacao: return schInutNFe;
    case LayNfeConsulta: return schconsSitNFe;
    case LayNfeStatusServico: return schconsStatServ;
    case LayNfeCadastro: return schconsCad;
    // The three event layouts get the general event schema. The schema for one particular event
    // depends on the event code and is named through SchemaEventoToStr.
    case LayNFeCCe: case LayNFeEvento: case LayNFeEventoAN: return schenvEvento;
    case LayNFeConsNFeDest: return schconsNFeDest;
    case LayNFeDownloadNFe: return schdownloadNFe;
    case LayNfeRetAutorizacao: return schretEnviNFe;
    case LayAdministrarCSCNFCe: return schadmCscNFCe;
    case LayDistDFeInt: return schdistDFeInt;
    case LayNFCeEPEC: return scheventoEPEC;
    // Reached by the URL layouts LayNfeURLQRCode, LayURLConsultaNFe and LayURLConsultaNFCe, which
    // have no schema. Callers can test for schErro before building a schema name.
    default: return schErro;
  }
}
// Builds the name by dropping the three-letter "sch" from the table text: schcancNFe becomes
// "cancNFe" and schNfe becomes "Nfe". schErro becomes "Erro", not empty text, so an error must be
// detected on the enum value.
std::string SchemaNFeToStr(TSchemaNFe v) {
  std::string n = ArrayToStr(v, kSchemaNFe);
  // substr(3) throws when the string has fewer than three characters, so the length test must come
  // first; shorter text gives an empty result.
  return n.size() > 3 ? n.substr(3) : "";
}
// Needs a schema that belongs to one event. schenvEvento, which LayOutToSchema returns for the
// event layouts, has no pair in the table, so the caller must already know the event.
std::string SchemaEventoToStr(TSchemaNFe v) { return EnumeradoToStr(v, tSchemaEvento); }
std::string ModeloDFToStr(TpcnModeloDF v) { return EnumeradoToStr(v, tModelo); }
TpcnModeloDF StrToModeloDF(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tModelo); }
// Any value other than moNFCe gives "NFe".
std::string ModeloDFToPrefixo(TpcnModeloDF v) { return v == moNFCe ? "NFCe" : "NFe"; }
std::string VersaoDFToStr(TpcnVersaoDF v) { return EnumeradoToStr(v, tVersao); }
double VersaoDFToDbl(TpcnVersaoDF v) {
  switch (v) {
    case ve200: return 2.0;
    case ve300: return 3.0;
    case ve310: return 3.1;
    case ve400: return 4.0;
    // 0.0 marks a value outside the enum. Passed back to DblToVersaoDF it would come out as ve200
    // with ok true, so test for it first.
    default: return 0.0;
  }
}
// Sorts the number into ranges and does not look for an exact match: 2.5 gives ve200, 3.05 gives
// ve300, 3.5 gives ve310 and 5.0 gives ve400. The results of VersaoDFToDbl fall on the lower
// bounds, so the four versions survive the round trip.
TpcnVersaoDF DblToVersaoDF(bool& ok, double d) {
  ok = true;
  if (d < 3.0) return ve200;
  if (d >= 3.0 && d < 3.1) return ve300;
  // The bound is the double 3.1. A float 3.1f widens to about 3.0999999 and lands in the ve300
  // range, so versions should be kept as double throughout.
  if (d >= 3.1 && d < 4.0) return ve310;
  if (d >= 4.0) return ve400;
  ok = false;  // only NaN gets here
  // ok is already false, so this value is just a filler that gives the function something to
  // return.
  return ve310;
}
std::string VersaoQrCodeToStr(TpcnVersaoQrCode v) { return EnumeradoToStr(v, tVersaoQr); }
double VersaoQrCodeToDbl(TpcnVersaoQrCode v) {
  switch (v) {
    case veqr000: return 0.0;
    case veqr100: return 1.0;
    case veqr200: return 2.0;
    case veqr300: return 3.0;
    // Gives the same 0.0 as veqr000, so the result alone does not show that the value was outside
    // the enum.
    default: return 0.0;
  }
}
// Takes the bare six-digit code, without the leading e used by the keys of tSchemaEvento.
TKrvTipoEvento StrToTpEventoNFe(bool& ok, std::string_view code) { return StrToEnumerado(ok, code, tEventoNFe); }
std::string TipoAutorToStr(TpcnTipoAutor v) { return EnumeradoToStr(v, tAutor); }
TpcnTipoAutor StrToTipoAutor(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tAutor); }
std::string AutorizacaoToStr(TAutorizacao v) { return EnumeradoToStr(v, tAutorizacao); }
TAutorizacao StrToAutorizacao(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tAutorizacao); }
std::string tpMotivoToStr(TtpMotivo v) { return EnumeradoToStr(v, tMotivo); }
TtpMotivo StrTotpMotivo(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tMotivo); }
std::string IndOperacaoToStr(TpcnIndOperacao v) { return EnumeradoToStr(v, tIndOp); }
TpcnIndOperacao StrToIndOperacao(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndOp); }

// Ordinal and code are reversed for this enum: itSomaTotalNFe is ordinal 0 but gives "1", and
// itNaoSomaTotalNFe is ordinal 1 but gives "0". Writing the ordinal would invert the meaning of
// the field.
std::string indTotToStr(TpcnIndicadorTotal v) { return EnumeradoToStr(v, tIndTot); }
// Unknown text yields itNaoSomaTotalNFe, the first pair, although ordinal 0 is itSomaTotalNFe. An
// unread field holding zero and a failed read therefore differ.
TpcnIndicadorTotal StrToindTot(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndTot); }
std::string indEscalaToStr(TpcnIndEscala v) { return EnumeradoToStr(v, tIndEscala); }
TpcnIndEscala StrToindEscala(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndEscala); }
std::string TpCredPresIBSZFMToStr(TTpCredPresIBSZFM v) { return ArrayToStr(v, kTpCredPresIBSZFM); }
TTpCredPresIBSZFM StrToTpCredPresIBSZFM(std::string_view s) {
  return ArrayStrTo<TTpCredPresIBSZFM>(s, kTpCredPresIBSZFM, "TTpCredPresIBSZFM");
}
std::string TipoViaTranspToStr(TpcnTipoViaTransp v) { return EnumeradoToStr(v, tViaTransp); }
TpcnTipoViaTransp StrToTipoViaTransp(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tViaTransp); }
std::string TipoIntermedioToStr(TpcnTipoIntermedio v) { return EnumeradoToStr(v, tIntermedio); }
TpcnTipoIntermedio StrToTipoIntermedio(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIntermedio); }
std::string tpOPToStr(TpcnTipoOperacao v) { return EnumeradoToStr(v, tTpOP); }
TpcnTipoOperacao StrTotpOP(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpOP); }
std::string condVeicToStr(TpcnCondicaoVeiculo v) { return EnumeradoToStr(v, tCondVeic); }
TpcnCondicaoVeiculo StrTocondVeic(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tCondVeic); }
std::string tpArmaToStr(TpcnTipoArma v) { return EnumeradoToStr(v, tTpArma); }
TpcnTipoArma StrTotpArma(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tTpArma); }
std::string indImportToStr(TindImport v) { return EnumeradoToStr(v, tIndImport); }
TindImport StrToindImport(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndImport); }
std::string modBCToStr(TpcnDeterminacaoBaseIcms v) { return EnumeradoToStr(v, tModBC); }
TpcnDeterminacaoBaseIcms StrTomodBC(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tModBC); }
std::string modBCSTToStr(TpcnDeterminacaoBaseIcmsST v) { return EnumeradoToStr(v, tModBCST); }
// Empty text gives dbisNenhum, whose ordinal is 255, so the result must not be used as an index
// without testing for it.
TpcnDeterminacaoBaseIcmsST StrTomodBCST(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tModBCST); }
std::string motDesICMSToStr(TpcnMotivoDesoneracaoICMS v) { return EnumeradoToStr(v, tMotDes); }
TpcnMotivoDesoneracaoICMS StrTomotDesICMS(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tMotDes); }
std::string motRedAdRemToStr(TmotRedAdRem v) { return EnumeradoToStr(v, tMotRedAdRem); }
TmotRedAdRem StrTomotRedAdRem(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tMotRedAdRem); }
std::string CSTIPIToStr(TpcnCstIpi v) { return EnumeradoToStr(v, tCSTIPI); }
TpcnCstIpi StrToCSTIPI(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tCSTIPI); }
std::string indSomaPISSTToStr(TIndSomaPISST v) { return EnumeradoToStr(v, tSomaPISST); }
TIndSomaPISST StrToindSomaPISST(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tSomaPISST); }
std::string indSomaCOFINSSTToStr(TIndSomaCOFINSST v) { return EnumeradoToStr(v, tSomaCOFINSST); }
TIndSomaCOFINSST StrToindSomaCOFINSST(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tSomaCOFINSST); }
std::string ISSQNcSitTribToStr(TpcnISSQNcSitTrib v) { return EnumeradoToStr(v, tSitTrib); }
TpcnISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tSitTrib); }
std::string indISSToStr(TpcnindISS v) { return EnumeradoToStr(v, tIndISS); }
TpcnindISS StrToindISS(bool& ok, std::string_view s) { return StrToEnumerado(ok, s, tIndISS); }
std::string CSTISToStr(TCSTIS v) { return ArrayToStr(v, kCSTIS); }
TCSTIS StrToCSTIS(std::string_view s) { return ArrayStrTo<TCSTIS>(s, kCSTIS, "TCSTIS"); }
// Reports through its return value and hands the result back in v, which suits text that may not
// be a known code; use v after a true result.
bool TryStrToCSTIS(std::string_view s, TCSTIS& v) { return ArrayTryStrTo(s, v, kCSTIS); }

}  // namespace kv::fiscal
