// Event types shared by every document kind, with their six-digit codes and folder names, the
// registry through which a document kind turns an event code back into a type, the IBGE state
// table and the schema names of distributed documents.
// Invariants: the code and name tables are constants; the registry keeps the first converter
// registered for a kind (kinds compared upper-cased) and is written only at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/KrvDFe_Conversao.h"

namespace kv::fiscal {

// clang-format off
#define KV_TIPOS_EVENTO(X) \
  X(teNaoMapeado, "-99999") \
  X(teCCe, "110110") \
  X(teCancelamento, "110111") \
  X(teManifDestConfirmacao, "210200") \
  X(teManifDestCiencia, "210210") \
  X(teManifDestDesconhecimento, "210220") \
  X(teManifDestOperNaoRealizada, "210240") \
  X(teEncerramento, "110112") \
  X(teEPEC, "110113") \
  X(teInclusaoCondutor, "110114") \
  X(teMultiModal, "110160") \
  X(teRegistroPassagem, "310620") \
  X(teRegistroPassagemBRId, "510620") \
  X(teEPECNFe, "110140") \
  X(teRegistroCTe, "610600") \
  X(teRegistroPassagemNFeCancelado, "610501") \
  X(teRegistroPassagemNFeRFID, "610550") \
  X(teCTeCancelado, "610601") \
  X(teMDFeCancelado, "610611") \
  X(teVistoriaSuframa, "990900") \
  X(tePedProrrog1, "111500") \
  X(tePedProrrog2, "111501") \
  X(teCanPedProrrog1, "111502") \
  X(teCanPedProrrog2, "111503") \
  X(teEventoFiscoPP1, "411500") \
  X(teEventoFiscoPP2, "411501") \
  X(teEventoFiscoCPP1, "411502") \
  X(teEventoFiscoCPP2, "411503") \
  X(teRegistroPassagemNFe, "610500") \
  X(teConfInternalizacao, "990910") \
  X(teCTeAutorizado, "000000") \
  X(teMDFeAutorizado, "610610") \
  X(tePrestDesacordo, "610110") \
  X(teGTV, "110170") \
  X(teMDFeAutorizado2, "310610") \
  X(teNaoEmbarque, "110115") \
  X(teMDFeCancelado2, "310611") \
  X(teMDFeAutorizadoComCTe, "610614") \
  X(teRegPasNfeProMDFe, "610510") \
  X(teRegPasNfeProMDFeCte, "610514") \
  X(teRegPasAutMDFeComCte, "610554") \
  X(teCancelamentoMDFeAutComCTe, "610615") \
  X(teAverbacaoExportacao, "790700") \
  X(teAutCteComplementar, "240130") \
  X(teCancCteComplementar, "240131") \
  X(teCTeSubstituicao, "240140") \
  X(teCTeAnulacao, "240150") \
  X(teLiberacaoEPEC, "240160") \
  X(teLiberacaoPrazoCanc, "240170") \
  X(teAutorizadoRedespacho, "440130") \
  X(teautorizadoRedespIntermed, "440140") \
  X(teAutorizadoSubcontratacao, "440150") \
  X(teautorizadoServMultimodal, "440160") \
  X(teCancSubst, "110112") \
  X(teAlteracaoPoltrona, "110116") \
  X(teComprEntrega, "110180") \
  X(teCancComprEntrega, "110181") \
  X(teInclusaoDFe, "110115") \
  X(teAutorizadoSubstituicao, "240140") \
  X(teAutorizadoAjuste, "240150") \
  X(teLiberacaoPrazoCancelado, "240170") \
  X(tePagamentoOperacao, "110116") \
  X(teExcessoBagagem, "110117") \
  X(teEncerramentoFisco, "310112") \
  X(teComprEntregaNFe, "110130") \
  X(teCancComprEntregaNFe, "110131") \
  X(teAtorInteressadoNFe, "110150") \
  X(teComprEntregaCTe, "610130") \
  X(teCancComprEntregaCTe, "610131") \
  X(teConfirmaServMDFe, "110117") \
  X(teAlteracaoPagtoServMDFe, "110118") \
  X(teCancPrestDesacordo, "610111") \
  X(teInsucessoEntregaCTe, "110190") \
  X(teCancInsucessoEntregaCTe, "110191") \
  X(teInsucessoEntregaNFe, "110192") \
  X(teCancInsucessoEntregaNFe, "110193") \
  X(teConcFinanceira, "110750") \
  X(teCancConcFinanceira, "110751") \
  X(teRegistroPassagemMDFe, "510630") \
  X(teCancGenerico, "110001") \
  X(tePagIntegLibCredPresAdq, "112110") \
  X(teImporALCZFM, "112120") \
  X(tePerecPerdaRouboFurtoTranspContratFornec, "112130") \
  X(teFornecNaoRealizPagAntec, "112140") \
  X(teSolicApropCredPres, "211110") \
  X(teDestItemConsPessoal, "211120") \
  X(tePerecPerdaRouboFurtoTranspContratAqu, "211124") \
  X(teAceiteDebitoApuracaoNotaCredito, "211128") \
  X(teImobilizacaoItem, "211130") \
  X(teSolicApropCredCombustivel, "211140") \
  X(teSolicApropCredBensServicos, "211150") \
  X(teManifPedTransfCredIBSSucessao, "212110") \
  X(teManifPedTransfCredCBSSucessao, "212120") \
  X(teAtualizacaoDataPrevisaoEntrega, "112150") \
  X(teVinculoPgto, "110300") \
  X(teCancVinculoPgto, "110301")
// clang-format on

enum TKrvTipoEvento : uint8_t {
#define KV_X(name, code) name,
  KV_TIPOS_EVENTO(KV_X)
#undef KV_X
};
constexpr int kQtdTiposEvento = 96;

// Six-character event code of the type (shared by every document kind; some repeat).
std::string TpEventoToStr(TKrvTipoEvento v);
// Folder name of the type; empty for the eleven types without a name.
std::string TpEventoToLiteral(TKrvTipoEvento v);

// The event-code registry.
using TStrToTpEvento = TKrvTipoEvento (*)(bool& ok, std::string_view code);
struct TStrToTpEventoDFe {
  TStrToTpEvento StrToTpEventoMethod;
  std::string NomeDFe;  // upper-cased
};
void RegistrarStrToTpEventoDFe(TStrToTpEvento conv, std::string_view nomeDFe);
TKrvTipoEvento StrToTpEventoDFe(bool& ok, std::string_view code, std::string_view nomeDFe);
// Number of converters registered under a kind (compared upper-cased).
int QtdConversoresEventoRegistrados(std::string_view nomeDFe);

// IBGE state code to abbreviation; empty for codes outside the 27 states.
std::string CodigoUFParaUF(int codigo);

enum TSchemaDFe : uint8_t {
  schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS, schprocEventoCTe,
  schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe, schprocEventoBPe, schprocGTVe, schprocCTeSimp
};
// Schema name or schema file name to value; raises EKrvException
// ("\"<name>\" não é um valor TSchemaDFe válido.") when none matches.
TSchemaDFe StrToSchemaDFe(std::string_view s);
std::string SchemaDFeToStr(TSchemaDFe v);

}  // namespace kv::fiscal
