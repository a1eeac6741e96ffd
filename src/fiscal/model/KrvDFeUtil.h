// Fiscal-document utilities: the 44-character access key (build, check digit, check, parts), the
// field validators the writer and the events apply, the municipality lookups, and the text-level
// XML helpers of signing (signature template, reference URI, document cut-out, CSRT hash, current
// time in the configured zone).
// Invariants: the validators answer true/false (or a small code) and never raise, except where a
// function says so; letters of a key are weighed upper-cased by the builder and the checker alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

// ------------------------------------------------------------------------------------ access key
// Builds the key; a code of 0 is replaced by a random acceptable one; extraDigit -1 means none.
std::string GerarChaveAcesso(int cUF, TDateTime dataEmissao, std::string_view cnpjcpf, int serie, int nNF,
                             int tpEmis, int cNF, int modelo, int extraDigit = -1);
int GerarCodigoDFe(int nNF, int digitos = 8);
bool ValidarCodigoDFe(int codigo, int nNF, int digitos = 8);
// true when the text (cut by ExtrairChaveAcesso) is a 43-character key body; digit gets its check digit.
bool CalcularDVChave(int& digito, std::string_view chave);
bool ValidarChave(std::string_view chave);
bool ValidarAAMM(std::string_view aamm);
std::string ExtrairChaveAcesso(std::string_view s);
int ExtrairUFChave(std::string_view chave);
std::string ExtrairModeloChave(std::string_view chave);
std::string ExtrairCNPJCPFChave(std::string_view chave);
int ExtrairSerieChave(std::string_view chave);
int ExtrairTipoEmissaoChave(std::string_view chave);
int ExtrairCodigoChave(std::string_view chave);  // throws EConvertError when the model is not a number
int ExtrairDigitoChave(std::string_view chave);

// ------------------------------------------------------------------------------ field validators
bool ValidarNumeroRE(std::string_view nRE);
bool ValidarDrawback(std::string_view nDraw);
bool ValidarRECOPI(std::string_view nRECOPI);
bool ValidarNVE(std::string_view NVE);
bool ValidarItemListaServicos(int codigo);
// 1 listed country, 0 not listed with a right check digit, -1 wrong check digit.
int ValidarCodigoPais(int codigo);
bool ValidarCodigoUF(int codigo);
bool ValidarUF(std::string_view uf);
bool ValidarMunicipio(int codigo);
bool ValidarModeloNFRef(int modelo, double versao);
bool ValidarISUF(std::string_view isuf);
bool ValidarCNPJ(std::string_view cnpj);
bool ValidarCPF(std::string_view cpf);
bool ValidarCNPJouCPF(std::string_view doc);
bool ValidarIE(std::string_view ie, std::string_view uf);
bool ValidarGTIN(std::string_view gtin);
bool ValidarPrefixoGTIN(std::string_view gtin);
std::string FormatarNumeroEndereco(bool ajustar, std::string_view numero);

// The current year as the date checks see it; tests may pin it (0 = the clock's year).
void DefinirAnoAtualValidadores(int ano);

// ------------------------------------------------------------------------- municipality lookups
// Name of the municipality (and its state) or empty; raises EKrvDFeException with the table's
// message when asked to and the table fails.
std::string ObterNomeMunicipio(int codigo, std::string& uf, const std::string& pasta, bool raiseError);
int ObterCodigoMunicipio(const std::string& nome, const std::string& uf, const std::string& pasta);

// -------------------------------------------------------------------- signature and XML helpers
enum TSSLDgst : uint8_t { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum TSSLC14NMode : uint8_t { cmC14N_1_0, cmC14N_EXCLUSIVE };

bool XmlEstaAssinado(std::string_view xml);
std::string SignatureElement(std::string_view uri, bool addX509Data, std::string_view idSignature = "",
                             TSSLDgst digest = dgstSHA1, std::string_view idSignatureValue = "",
                             bool c14nExclusive = false);
// Id value of the document element; raises EKrvDFeException when a quote is missing.
std::string ExtraiURI(std::string_view xml, std::string_view docElement = "", std::string_view idAttr = "");
std::string ObterDFeXML(std::string_view xml, std::string_view elemento, std::string_view nameSpace);
std::string CalcularHashCSRT(std::string_view csrt, std::string_view chave);
// Current wall-clock time of the configured zone (the machine's local time for tzSistema).
TDateTime ObterDataHoraAtual(const TKrvTimeZoneConf& tz, std::string_view uf);
// The same for a fiscal component: the zone settings and the state of its web-service settings. A
// template, since the model sits below the component it reads.
template <class TComponente>
TDateTime ObterDataHoraAtual(TComponente& componente) {
  auto& ws = componente.Configuracoes().WebServices();
  return ObterDataHoraAtual(ws.TimeZoneConf, ws.UF());
}
// When an event on a note the authority stamped at `dhAutorizacao` (its text, with the authority's
// offset) happens, as wall time of the zone the event's date will be written in for the state `uf`:
// the instant `agoraUnix`, or the authorisation instant when the device's clock lags behind the
// authority's. The two are compared as instants, wherever the device and the authority are. A stamp
// without offset counts as wall time of that same zone; an unreadable one is left out.
TDateTime DataHoraEventoAposAutorizacao(std::string_view dhAutorizacao, int64_t agoraUnix,
                                        const TKrvTimeZoneConf& tz, std::string_view uf);

}  // namespace kv::fiscal
