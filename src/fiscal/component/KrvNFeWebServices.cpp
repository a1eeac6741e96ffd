/*
 * Implements the client side of the fiscal services: authorising a batch, querying its receipt,
 * consulting a document by key, service status and events, with TWebServices driving them. Each
 * service class fills in the steps of a common base: PrepararServico and DefinirURL settle
 * version, layout and endpoint, DefinirServicoEAction and DefinirDadosMsg build the request from
 * them, and TratarResposta reads RetWS into the public fields. That order matters, because later
 * steps read Layout, VersaoServico, Servico and TpAmb left by earlier ones. The batch, receipt and
 * consultation services share the owner's note list, so a protocol that arrives is written
 * straight into the matching note, its nfeProc and its stored file. The event service does the
 * same for the owner's event list.
 */
#include "fiscal/component/KrvNFeWebServices.h"
#include "fiscal/xml/pcnLeitor.h"

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/model/pcnConversaoNFe.h"
#include "fiscal/writer/pcnProcNFe.h"

namespace kv::fiscal {

namespace {

// Put before the zipped batch and the combined NFeDFe document; an unzipped batch goes without it,
// since its text is embedded in the request.
constexpr const char* kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr const char* kCRLF = "\r\n";

// One log line, with a blank left between the value and the line end: Linha("UF", "SP") gives "UF:
// SP " and then CR LF.
std::string Linha(const std::string& rotulo, const std::string& valor) { return rotulo + ": " + valor + " " + kCRLF; }
std::string DataHoraTexto(TDateTime d) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", d); }
// The same, empty for a zero date.
std::string DataHoraOuVazio(TDateTime d) { return d == 0 ? "" : DataHoraTexto(d); }
// Drops a leading XML declaration so that the text can be nested in another document, where a
// second declaration would be malformed. Only a declaration at the very first character counts;
// one that is never closed leaves the text as it came.
std::string SemDeclaracao(const std::string& xml) {
  if (xml.rfind("<?", 0) != 0) return xml;
  const size_t f = xml.find("?>");
  return f == std::string::npos ? xml : xml.substr(f + 2);
}
std::string Dois(double v) { return FloatToString(v, '.', 2); }

// The content of the first element named tag (between its start tag and its end tag); empty when absent.
std::string ConteudoDoElemento(const std::string& texto, const std::string& tag) {
  // The opening is searched without its ">" because the start tag may carry attributes; the
  // character after the name is then checked to make sure that the name ends there.
  const std::string abre = "<" + tag, fecha = "</" + tag + ">";
  for (size_t a = texto.find(abre); a != std::string::npos; a = texto.find(abre, a + 1)) {
    const char c = a + abre.size() < texto.size() ? texto[a + abre.size()] : '\0';
    // A longer name that merely begins with tag is skipped, and so is a self-closed "<tag/>":
    // looking for "nfeProc", a "<nfeProcX>" does not count and the search goes on one character
    // further.
    if (c != ' ' && c != '>' && c != '\t' && c != '\r' && c != '\n') continue;
    const size_t fimAbre = texto.find('>', a);
    // The end tag is taken from the end of the text, so an element holding another of the same
    // name keeps its whole content: "<a>1<a>2</a></a>" gives "1<a>2</a>". An end tag that lies
    // before the start tag counts as absent.
    const size_t f = fimAbre == std::string::npos ? std::string::npos : texto.rfind(fecha);
    if (f == std::string::npos || f < fimAbre) return "";
    return texto.substr(fimAbre + 1, f - fimAbre - 1);
  }
  return "";
}

// The events of a consultation answer: from the first procEventoNFe up to the answer's end tag.
std::string BlocoDeEventos(const std::string& retWS) {
  const size_t a = retWS.find("<procEventoNFe");
  if (a == std::string::npos) return "";
  // Without the closing tag the block runs to the end of the text, so events of a cut answer are
  // still handed on; SalvarEventos stops by itself at the first incomplete one.
  const size_t f = retWS.find("</retConsSitNFe", a);
  return retWS.substr(a, f == std::string::npos ? std::string::npos : f - a);
}

// The value of the first versao attribute of a text.
std::string PrimeiraVersao(const std::string& texto) {
  const size_t a = texto.find("versao=\"");
  if (a == std::string::npos) return "";
  // The 8 is the length of versao=" including the quote, so ini stands on the first character of
  // the value. An attribute written with single quotes is not found, and a value without its
  // closing quote gives an empty text.
  const size_t ini = a + 8, f = texto.find('"', ini);
  return f == std::string::npos ? "" : texto.substr(ini, f - ini);
}

// The date part (yyyy-mm-dd) of an XML date-time; 0 when it is not one.
TDateTime DataDoTexto(const std::string& dh) {
  TDateTime d = 0;
  // Ten characters are needed for the three fixed positions read below:
  // "2024-05-17T10:20:00-03:00" gives year 2024, month 5 and day 17, and the time and zone are
  // ignored.
  if (dh.size() < 10) return 0;
  try {
    if (!TryEncodeDate(std::stoi(dh.substr(0, 4)), std::stoi(dh.substr(5, 2)), std::stoi(dh.substr(8, 2)), d)) return 0;
  } catch (const std::exception&) {
    // stoi throws on text that is not a number or is out of range; that is turned into the same 0
    // as an impossible date, so a malformed answer does not stop the events from being stored.
    return 0;
  }
  return d;
}

// gzip member (no name, time 0, OS 255) of the bytes.
std::string Gzip(const std::string& dados) {
  z_stream z{};
  // Window bits of 15 select the largest window, and the added 16 makes zlib write a gzip wrapper
  // instead of its own zlib one.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  gz_header h{};
  h.os = 255;
  // The header has to be set after deflateInit2 and before the first deflate call. zlib keeps a
  // pointer to h, so h must live until deflate has written it.
  deflateSetHeader(&z, &h);
  // The whole text is compressed by one deflate call with Z_FINISH, so the output buffer must be
  // large enough from the start; deflateBound gives the upper limit, taken once the header is
  // known, and 32 bytes are added as a margin.
  std::string out(deflateBound(&z, dados.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer to the bytes really written; otherwise the zero bytes of the unused tail would
  // be encoded and sent with the batch.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An answer with its character references decoded: the HTML names of accented letters (some
// authorities write "&atilde;") become their characters. The five of XML and the numeric ones
// ("&#45;") are left to the parser, which decodes them alike: decoded here, a reason holding
// "&lt;" would no longer parse.
std::string DecodificarReferenciasDaResposta(const std::string& texto) {
  std::string r;
  r.reserve(texto.size());
  size_t i = 0;
  while (i < texto.size()) {
    // Each round copies the plain text up to the next ampersand and then handles that one
    // reference. The index moves past what was handled, so a decoded character is not scanned a
    // second time.
    const size_t amp = texto.find('&', i);
    if (amp == std::string::npos) {
      r.append(texto, i, std::string::npos);
      break;
    }
    r.append(texto, i, amp - i);
    const size_t fim = texto.find(';', amp + 1);
    // An ampersand with no semicolon within 12 characters is ordinary text: it is copied alone and
    // the scan resumes just behind it. For "&atilde;" the distance is 7, so it is taken as a
    // reference.
    if (fim == std::string::npos || fim - amp > 12) {
      r += '&';
      i = amp + 1;
      continue;
    }
    const std::string nome = texto.substr(amp + 1, fim - amp - 1);
    // An empty name ("&;") is also passed through unchanged, together with the numeric references
    // and the five names of XML.
    const bool doParser = nome.empty() || nome[0] == '#' || nome == "amp" || nome == "lt" || nome == "gt" ||
                          nome == "quot" || nome == "apos";
    const std::string ref = texto.substr(amp, fim + 1 - amp);
    r += doParser ? ref : DecodificarReferencias(ref);
    i = fim + 1;
  }
  return r;
}

// Finds the note an answer refers to. The key is normalised first, so an answer's key and the
// note's NumID are compared in the same form; the first match wins. Null means that no loaded note
// has this key, and callers then skip the update.
NotaFiscal* NotaDaChave(TNotasFiscais& notas, const std::string& chDFe) {
  const std::string chave = ExtrairChaveAcesso(chDFe);
  for (size_t i = 0; i < notas.Count(); ++i)
    if (notas[i].NumID() == chave) return &notas[i];
  return nullptr;
}

// Writes the note's XML as after an authorisation: over its own file when it has one, and under its
// default name when that differs.
void GravarNotaProcessada(TKrvNFe& nfe, NotaFiscal& nota) {
  // Nothing is written when saving is switched off, or when only processed documents are to be
  // saved and this note is not one yet. The caller must therefore set the note's status before
  // calling.
  auto& arq = nfe.Configuracoes().Arquivos();
  if (!arq.Salvar || (arq.SalvarApenasNFeProcessadas && !nota.Processada())) return;
  std::string escrito;
  // A note whose file has since been removed from disk is not recreated there; it goes to the
  // default name only.
  if (!nota.NomeArq.empty() && std::filesystem::exists(nota.NomeArq)) {
    nfe.Gravar(nota.NomeArq, nota.XMLOriginal(), "", true);
    escrito = nota.NomeArq;
  }
  // The paths are compared as text. When the note's own file already is the default one, this
  // avoids writing it twice; when they differ, both copies end up holding the same processed
  // document.
  if (nota.CalcularNomeArquivoCompleto() != escrito) nota.GravarXML();
}

// The layout version of a batch: its first note's, the configured one without notes.
TpcnVersaoDF VersaoDoLote(TNotasFiscais& notas, TConfiguracoesNFe& c) {
  // The first note speaks for the whole batch, so notes of different layout versions must not be
  // mixed in one sending.
  bool ok = false;
  return notas.Count() == 0 ? c.Geral().VersaoDF : DblToVersaoDF(ok, notas[0].NFe().infNFe.Versao);
}

// The model and state of a batch (its first note's, the configured ones without notes); a note of the
// other environment is refused.
void ModeloEUFDoLote(TNotasFiscais& notas, TConfiguracoesNFe& c, TpcnModeloDF& modelo, int& cUF) {
  // The configured values are the starting point and are replaced by the first note's. Model 65 is
  // taken as NFC-e and any other number as NF-e. The environment check compares that first note
  // with the configuration, because the callers pick the endpoint by the configured environment.
  modelo = c.Geral().ModeloDF();
  cUF = c.WebServices().UFCodigo();
  if (notas.Count() == 0) return;
  TNFe& n = notas[0].NFe();
  modelo = n.Ide.modelo == 65 ? moNFCe : moNFe;
  cUF = n.Ide.cUF;
  if (c.WebServices().Ambiente != n.Ide.tpAmb)
    throw EKrvNFeException(
        "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)");
}

// Service namespace and action of the authorisation and receipt services: the old service, the
// pre-4.00 one, or 4.00 (what the endpoint table gave, else the standard's names).
void ServicoDoLote(const std::string& base, bool autorizacao, TpcnVersaoDF versao, const char* antigo,
                   const char* anterior400, const char* servico4, const char* acao4, std::string& servico,
                   std::string& soapAction) {
  // In this branch the names are overwritten whatever the endpoint table returned, and the action
  // equals the service. With autorizacao true and version 3.10 the authorisation service becomes
  // base + "NfeAutorizacao"; with autorizacao false it is base + "NfeRecepcao2".
  if (!autorizacao || versao < ve400) {
    servico = base + (autorizacao ? anterior400 : antigo);
    soapAction = servico;
    return;
  }
  // The service must be settled before the action, which is built on it: with both empty at 4.00,
  // the result is base + "NFeAutorizacao4" and that same text followed by "/nfeAutorizacaoLote". A
  // value from the table is kept.
  if (servico.empty()) servico = base + servico4;
  if (soapAction.empty()) soapAction = servico + acao4;
}

}  // namespace

// ================================================================================ NF-e layer

TNFeWebService::TNFeWebService(TKrvNFe& owner)
    : TDFeWebService(owner), FNFe(owner), FConfNFe(owner.Configuracoes()) {}

// Derived classes call this first and set their own Status afterwards; in the reverse order they
// would be left with stIdle, which PrepararServico would then publish as the component's state.
void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  Status = stIdle;
  FNFe.SSL().UseCertificateHTTP = true;
}

// Remembers the SSL type and the SOAP header element, which EncerrarServico puts back, so that
// changes made for one call do not leak into the next. From versions above 3.10 on the header
// element is emptied; the batch services decide this again by the batch's own version.
void TNFeWebService::PrepararServico() {
  TDFeWebService::PrepararServico();
  FOldSSLType = FNFe.SSL().SSLType;
  FOldHeaderElement = HeaderElement;
  if (FConfNFe.Geral().VersaoDF > ve310) HeaderElement.clear();
  FNFe.SetStatus(Status);
}

// Looks up the endpoint for a state, environment and version that the caller worked out from the
// document. In SVC contingency the state is replaced by the contingency authority. Layout must
// already hold its final value, since it selects the service looked up.
void TNFeWebService::LerEndpoint(const std::string& prefixo, const std::string& uf, TKrvTipoAmbiente amb,
                                 double versao) {
  std::string ufTexto = uf;
  if (FConfNFe.Geral().FormaEmissao == teSVCAN) ufTexto = "SVC-AN";
  if (FConfNFe.Geral().FormaEmissao == teSVCRS) ufTexto = "SVC-RS";
  FNFe.TKrvDFe::LerServicoDeParams(prefixo, ufTexto, amb, LayOutToServico(Layout), versao, URL, Servico, SoapAction);
  // Taken from versao after the lookup, so the request declares the version that belongs to the
  // endpoint found.
  VersaoServico = Dois(versao);
}

// Endpoint lookup by the configuration alone, used by the status query; the other services of the
// document override it because their endpoint depends on a key or a note. Servico and SoapAction
// are emptied first, so that DefinirServicoEAction can tell whether the table supplied them.
void TNFeWebService::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  double versao = 0;
  FNFe.LerServicoDeParams(Layout, versao, URL, Servico, SoapAction);
  VersaoServico = Dois(versao);
}

// Undoes PrepararServico and must follow it, because the saved values come from there.
// TNFeRetRecepcao overrides this to leave the status alone between its queries.
void TNFeWebService::EncerrarServico() {
  FNFe.SSL().SSLType = FOldSSLType;
  HeaderElement = FOldHeaderElement;
  FNFe.SetStatus(stIdle);
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
  // VersaoServico is normally set with the endpoint; this fallback fills it when the header is
  // asked for without one, and the field then keeps the value for the request.
  if (VersaoServico.empty()) VersaoServico = FNFe.LerVersaoDeParams(Layout);
  return "<versaoDados>" + VersaoServico + "</versaoDados>";
}

// The key's own model wins over the configuration, so an NFC-e can be consulted while the
// component is set to NF-e. An empty key, or a model other than 55 and 65, falls back to the
// configured one.
TpcnModeloDF TNFeWebService::ModeloPelaChave(const std::string& chave) {
  const std::string m = Trim(chave).empty() ? "" : ExtrairModeloChave(ExtrairChaveAcesso(chave));
  if (m == "55") return moNFe;
  if (m == "65") return moNFCe;
  return FConfNFe.Geral().ModeloDF();
}

// Joins the note's XML and a protocol element into one nfeProc. The note's text is replaced only
// when the generation succeeds; on false it still holds what it had, and the caller must not save
// it as processed. An empty versao means the version of the service that was called.
bool MontarNfeProc(TNFeWebService& ws, TKrvNFe& nfe, NotaFiscal& nota, const std::string& xmlProt,
                   const std::string& versao) {
  TProcNFe proc;
  proc.XML_NFe = SemDeclaracao(nota.XMLOriginal());
  proc.XML_prot = xmlProt;
  proc.Versao = versao.empty() ? ws.VersaoServico : versao;
  ws.ConfigurarOpcoes(proc.Gerador().Opcoes);
  proc.TimeZoneConf = nfe.Configuracoes().WebServices().TimeZoneConf;
  if (!proc.GerarXML()) return false;
  nota.SetXMLOriginal(proc.Gerador().ArquivoFormatoXML);
  return true;
}

// Transfers an authority's protocol to the note. The digest is compared before any field is
// changed, so a protocol that belongs to other content throws and leaves the note as it was. The
// comparison is exact in letter case, and a protocol without a digest skips it.
void AplicarProtocoloNaNota(TNFeWebService& ws, TKrvNFe& nfe, NotaFiscal& nota, const TProtDFe& p,
                            const std::string& versao, bool gerarProc, bool conferirDigest, bool gravar) {
  if (conferirDigest && nfe.Configuracoes().Geral().ValidarDigest && !p.digVal.empty() &&
      nota.NFe().signature.DigestValue != p.digVal)
    throw EKrvNFeException("DigestValue do documento " + nota.NumID() + " não confere.");
  TProcNFe& r = nota.NFe().procNFe;
  r.tpAmb = p.tpAmb;
  r.verAplic = p.verAplic;
  r.chNFe = ExtrairChaveAcesso(p.chDFe);
  r.dhRecbto = p.dhRecbto;
  r.nProt = p.nProt;
  r.digVal = p.digVal;
  r.cStat = p.cStat;
  r.xMotivo = p.xMotivo;
  r.cMsg = p.cMsg;
  r.xMsg = p.xMsg;
  r.XML_prot = p.XMLprotDFe;
  // Without gerarProc the note just records the answer, as for a rejection: status and reason can
  // be read from it, but its XML gets no protocol.
  if (!gerarProc) return;
  // Saving depends on the nfeProc having been built, so a failed assembly does not write the bare
  // note as a processed one.
  if (MontarNfeProc(ws, nfe, nota, p.XMLprotDFe, versao) && gravar) GravarNotaProcessada(nfe, nota);
}

// ================================================================================ authorisation

TNFeRecepcao::TNFeRecepcao(TKrvNFe& owner, TNotasFiscais& notas) : TNFeWebService(owner), FNotas(notas) {
  Clear();
}

// Resets the results of an earlier sending, including both answer objects that MontarTextoLog and
// TratarResposta use. Lote, Sincrono and Zipado are not touched here; TWebServices::Envia assigns
// them after clearing.
void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  Status = stNFeRecepcao;
  Layout = LayNfeRecepcao;
  ArqEnv = "env-lot";
  ArqResp = "rec";
  versao.clear();
  verAplic.clear();
  xMotivo.clear();
  Recibo.clear();
  Protocolo.clear();
  TMed = cStat = 0;
  dhRecbto = 0;
  TpAmb = FConfiguracoes.WebServices().Ambiente;
  cUF = FConfiguracoes.WebServices().UFCodigo();
  FRetornoSincrono = std::make_unique<TRetConsSitNFe>();
  FRetornoAssincrono = std::make_unique<TretEnvDFe>();
}

// An NFC-e is always sent synchronously and alone, while an NF-e batch may hold up to 50 notes.
// The counts are checked before the base method changes the component's status and header.
void TNFeRecepcao::PrepararServico() {
  if (FConfNFe.Geral().ModeloDF() == moNFCe) {
    Sincrono = true;
    if (FNotas.Count() > 1)
      LevantarErro("ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: " +
                   std::to_string(FNotas.Count()));
  } else if (FNotas.Count() > 50) {
    LevantarErro("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                 std::to_string(FNotas.Count()));
  }
  // Fixed here because the endpoint, the service names, the indSinc element and the reading of the
  // answer all depend on it later in the same call.
  FVersaoDF = VersaoDoLote(FNotas, FConfNFe);
  TNFeWebService::PrepararServico();
  // The base method decided by the configured version; this decides by the batch's. With 4.00
  // configured and a 3.10 note, the header emptied by the base comes back from FOldHeaderElement.
  HeaderElement = FVersaoDF < ve400 ? FOldHeaderElement : "";
}

void TNFeRecepcao::DefinirURL() {
  TpcnModeloDF modelo;
  ModeloEUFDoLote(FNotas, FConfNFe, modelo, cUF);
  TpAmb = FConfiguracoes.WebServices().Ambiente;
  VersaoServico.clear();
  URL.clear();
  // Must precede LerEndpoint, which looks up the service by Layout. DefinirServicoEAction and
  // DefinirDadosMsg test the same value, so the endpoint, names and body stay consistent.
  Layout = TKrvNFe::EhAutorizacao(FVersaoDF, modelo, cUF) ? LayNfeAutorizacao : LayNfeRecepcao;
  LerEndpoint(ModeloDFToPrefixo(modelo), CodigoUFParaUF(cUF), TpAmb, VersaoDFToDbl(FVersaoDF));
}

void TNFeRecepcao::DefinirServicoEAction() {
  ServicoDoLote(MontarBaseServico(), Layout == LayNfeAutorizacao, FVersaoDF, "NfeRecepcao2", "NfeAutorizacao",
                "NFeAutorizacao4", "/nfeAutorizacaoLote", Servico, SoapAction);
  // A zipped batch differs in the action and in the body element, while Servico stays the same.
  // Below 4.00 the action ends in "NfeAutorizacaoLoteZip", and at 4.00 the standard one ends in
  // "nfeAutorizacaoLoteZIP".
  if (Zipado) {
    // "*" stands for no action at all: with the suffix it would be sent as an action named "*ZIP".
    if (SoapAction != "*") SoapAction += FVersaoDF < ve400 ? "LoteZip" : "ZIP";
    BodyElement = "nfeDadosMsgZip";
  } else {
    BodyElement = "nfeDadosMsg";
  }
}

void TNFeRecepcao::DefinirDadosMsg() {
  // VersaoServico comes from the endpoint lookup, so DefinirURL has to run before this.
  std::string lote = "<enviNFe xmlns=\"" + FNFe.GetNameSpaceURI() + "\" versao=\"" + VersaoServico + "\"><idLote>" +
                     Lote + "</idLote>";
  if (Layout == LayNfeAutorizacao || FConfNFe.Geral().ModeloDF() == moNFCe || FVersaoDF >= ve310)
    lote += std::string("<indSinc>") + (Sincrono ? "1" : "0") + "</indSinc>";
  for (size_t i = 0; i < FNotas.Count(); ++i) {
    const std::string& x = FNotas[i].XMLAssinado();
    // Cuts out the signed element from "<NFe" through "</NFe>", whose length is the 6 added below.
    // This drops a declaration or an nfeProc wrapper and keeps the signed bytes unchanged, as the
    // signature requires. A note lacking either tag adds nothing to the batch.
    const size_t a = x.find("<NFe");
    const size_t f = a == std::string::npos ? std::string::npos : x.find("</NFe>", a);
    if (f != std::string::npos) lote += x.substr(a, f + 6 - a);
  }
  lote += "</enviNFe>";
  // Zipping covers the declaration and the batch together, and Base64 makes the bytes fit into an
  // XML text.
  DadosMsg = Zipado ? EncodeBase64(Gzip(kDeclaracao + lote)) : lote;
  // The limit applies to what is really transmitted: for a zipped batch that is the Base64 text,
  // not the original XML. 512000 bytes are the 500 Kbytes of the message.
  if (DadosMsg.size() > 512000)
    LevantarErro("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                 std::to_string(DadosMsg.size() / 1024) + " Kbytes");
  // A receipt left from an earlier batch would otherwise name the answer file in PrefixoArquivo
  // and be queried by Envia.
  Recibo.clear();
}

bool TNFeRecepcao::TratarResposta() {
  // The element around the result differs between service versions, so the known names are all
  // offered.
  ExtrairResposta({"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult", "nfeResultMsg",
                   "nfeResultMsgZip", "nfeRecepcaoLote2Result"});
  // Below 3.10 an NF-e is read as asynchronous even when a synchronous answer was asked for; an
  // NFC-e is read as synchronous when Sincrono is set, which PrepararServico does for it.
  const bool assincrono = !Sincrono || (FConfNFe.Geral().ModeloDF() != moNFCe && FVersaoDF < ve310);
  // Reads the answer as a receipt. Only status 103 counts as success, and it means received, not
  // authorised: Recibo must then be queried through TNFeRetRecepcao to learn the outcome.
  auto lerAssincrono = [&] {
    FRetornoAssincrono->XmlRetorno = RetWS;
    FRetornoAssincrono->LerXml();
    const TretEnvDFe& r = *FRetornoAssincrono;
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    xMotivo = r.xMotivo;
    cUF = r.cUF;
    dhRecbto = r.infRec.dhRecbto;
    TMed = r.infRec.tMed;
    Msg = xMotivo;
    Recibo = Trim(r.infRec.nRec);
    return cStat == 103;
  };
  if (assincrono) return lerAssincrono();

  FRetornoSincrono->XmlRetorno = RetWS;
  FRetornoSincrono->LerXml();
  const TRetConsSitNFe& r = *FRetornoSincrono;
  // Received for later processing although asked synchronously: the receipt query gives the
  // protocol. Raised as a failure instead, a note the authority goes on to authorise would be
  // recorded here as rejected and sent again under its number.
  if (r.cStat == 103) return lerAssincrono() && !Recibo.empty();
  versao = r.versao;
  TpAmb = r.tpAmb;
  verAplic = r.verAplic;
  dhRecbto = r.dhRecbto;
  cUF = r.cUF;
  Recibo = r.nRec;
  // The protocol's status and reason take precedence over the batch's, because they say what
  // happened to the note. A batch status of 104 with a protocol status of 100 gives 100; without a
  // protocol the batch status stays.
  cStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
  xMotivo = !r.protNFe.xMotivo.empty() ? r.protNFe.xMotivo : r.xMotivo;
  Msg = xMotivo;
  // Both levels must agree: the batch was processed (104) and the note's own status counts as
  // processed. A rejected note therefore gives false although the batch was handled, with its
  // reason already in Msg.
  const bool resultado = r.cStat == 104 && TKrvNFe::CstatProcessado(r.protNFe.cStat);
  if (!resultado) return false;
  Protocolo = r.protNFe.nProt;
  if (NotaFiscal* n = NotaDaChave(FNotas, r.protNFe.chDFe)) {
    // Works on a copy, because environment and application version are taken from the outer answer
    // rather than from the protocol. A key that matches no loaded note still leaves Protocolo and
    // the status set.
    TProtDFe p = r.protNFe;
    p.tpAmb = r.tpAmb;
    p.verAplic = r.verAplic;
    AplicarProtocoloNaNota(*this, FNFe, *n, p, VersaoServico, true);
  }
  return true;
}

std::string TNFeRecepcao::MontarTextoLog() {
  const std::string amb = TpAmbToStr(TpAmb);
  // A synchronous sending logs the note's own status from the protocol; an asynchronous one logs
  // the batch status with its receipt and average time, as no protocol exists yet.
  if (Sincrono)
    return Linha("Versão Layout", versao) + Linha("Ambiente", amb) + Linha("Versão Aplicativo", verAplic) +
           Linha("Status Código", std::to_string(FRetornoSincrono->protNFe.cStat)) +
           Linha("Status Descrição", FRetornoSincrono->protNFe.xMotivo) + Linha("UF", CodigoUFParaUF(cUF)) +
           Linha("dhRecbto", DataHoraTexto(dhRecbto)) + Linha("chNFe", FRetornoSincrono->chNfe);
  return Linha("Versão Layout", versao) + Linha("Ambiente", amb) + Linha("Versão Aplicativo", verAplic) +
         Linha("Status Código", std::to_string(cStat)) + Linha("Status Descrição", xMotivo) +
         Linha("UF", CodigoUFParaUF(cUF)) + Linha("Recibo", Recibo) + Linha("Recebimento", DataHoraOuVazio(dhRecbto)) +
         Linha("Tempo Médio", std::to_string(TMed));
}

// Besides giving the file prefix this switches ArqResp, so the response file shows what was
// received: "pro-rec" under the receipt number, "pro-lot" under the batch number. An asynchronous
// sending keeps the "rec" set by Clear.
std::string TNFeRecepcao::PrefixoArquivo() {
  if (!Sincrono) return Trim(Lote);
  if (!Recibo.empty()) {
    ArqResp = "pro-rec";
    return Trim(Recibo);
  }
  ArqResp = "pro-lot";
  return Trim(Lote);
}

// ================================================================================ receipt query

TNFeRetRecepcao::TNFeRetRecepcao(TKrvNFe& owner, TNotasFiscais& notas) : TNFeWebService(owner), FNotas(notas) {
  Clear();
}

void TNFeRetRecepcao::Clear() {
  TNFeWebService::Clear();
  Status = stNFeRetRecepcao;
  Layout = LayNfeRetRecepcao;
  ArqEnv = "ped-rec";
  ArqResp = "pro-rec";
  verAplic.clear();
  xMotivo.clear();
  versao.clear();
  xMsg.clear();
  cStat = cMsg = 0;
  TpAmb = FConfiguracoes.WebServices().Ambiente;
  cUF = FConfiguracoes.WebServices().UFCodigo();
  // The protocols of the last answer are removed from the notes still loaded, so that a new
  // sending does not find an old authorisation on them. This must happen before FRetorno is
  // replaced, since it supplies the keys; on construction it is still null and nothing is removed.
  if (FRetorno)
    for (const TProtDFe& p : FRetorno->ProtDFe)
      if (NotaFiscal* n = NotaDaChave(FNotas, p.chDFe)) {
        TProcNFe& r = n->NFe().procNFe;
        r.verAplic.clear();
        r.chNFe.clear();
        r.nProt.clear();
        r.digVal.clear();
        r.xMotivo.clear();
        r.xMsg.clear();
        r.dhRecbto = 0;
        r.cStat = r.cMsg = 0;
      }
  FRetorno = std::make_unique<TRetConsReciDFe>();
}

// Follows the batch's version for the header, as the sending does, so that the receipt is queried
// under the same rules as the batch was sent.
void TNFeRetRecepcao::PrepararServico() {
  FVersaoDF = VersaoDoLote(FNotas, FConfNFe);
  TNFeWebService::PrepararServico();
  HeaderElement = FVersaoDF < ve400 ? FOldHeaderElement : "";
}

void TNFeRetRecepcao::DefinirURL() {
  TpcnModeloDF modelo;
  ModeloEUFDoLote(FNotas, FConfNFe, modelo, cUF);
  TpAmb = FConfiguracoes.WebServices().Ambiente;
  // Uses the same test as the sending, which keeps the two halves paired: a batch sent to the
  // authorisation service is queried in the service that returns authorisations.
  Layout = TKrvNFe::EhAutorizacao(FVersaoDF, modelo, cUF) ? LayNfeRetAutorizacao : LayNfeRetRecepcao;
  LerEndpoint(ModeloDFToPrefixo(modelo), CodigoUFParaUF(cUF), TpAmb, VersaoDFToDbl(FVersaoDF));
}

void TNFeRetRecepcao::DefinirServicoEAction() {
  ServicoDoLote(MontarBaseServico(), Layout == LayNfeRetAutorizacao, FVersaoDF, "NfeRetRecepcao2",
                "NfeRetAutorizacao", "NFeRetAutorizacao4", "/nfeRetAutorizacaoLote", Servico, SoapAction);
}

void TNFeRetRecepcao::DefinirDadosMsg() {
  TConsReciDFe pedido(VersaoServico, "xmlns=\"" + FNFe.GetNameSpaceURI() + "\"", "NFe");
  pedido.tpAmb = TpAmb;
  pedido.nRec = Recibo;
  ConfigurarOpcoes(pedido.Gerador().Opcoes);
  pedido.GerarXML();  // a size alert does not stop the query: the authority answers for the receipt
  DadosMsg = pedido.Gerador().ArquivoFormatoXML;
}

// The result here means "still being processed" (105), not success: Executar repeats the query
// while it is true and judges the final status itself.
bool TNFeRetRecepcao::TratarResposta() {
  ExtrairResposta({"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult", "nfeResultMsg", "nfeRetRecepcao2Result"});
  // A new object for each query, so the protocols of an earlier attempt are not mixed with this
  // one's.
  FRetorno = std::make_unique<TRetConsReciDFe>();
  FRetorno->XmlRetorno = DecodificarReferenciasDaResposta(RetWS);
  FRetorno->LerXML();
  const TRetConsReciDFe& r = *FRetorno;
  versao = r.versao;
  TpAmb = r.tpAmb;
  verAplic = r.verAplic;
  cStat = r.cStat;
  cUF = r.cUF;
  xMotivo = r.xMotivo;
  cMsg = r.cMsg;
  xMsg = r.xMsg;
  Msg = xMotivo;
  return cStat == 105;
}

// Queries the receipt until the batch leaves status 105 or the attempts run out, then applies the
// protocols. The base Executar makes one query and this method adds the waiting around it.
bool TNFeRetRecepcao::Executar() {
  FNFe.SetStatus(stNFeRetRecepcao);
  // Returns the component to idle on every way out, exceptions included. It is needed because this
  // class's EncerrarServico, unlike the base one, does not touch the status.
  struct Ocioso {
    TKrvNFe& n;
    ~Ocioso() { n.SetStatus(stIdle); }
  } ocioso{FNFe};
  auto& ws = FConfiguracoes.WebServices();
  if (ws.AguardarConsultaRet > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ws.AguardarConsultaRet));
  // The pause between queries is never below one second: an interval of 300 becomes 1000, while
  // 2500 stays 2500.
  const unsigned pausa = ws.IntervaloTentativas() > 1000 ? ws.IntervaloTentativas() : 1000;
  Consultas = 1;
  bool processando = TNFeWebService::Executar();
  int extras = 0;
  // Tentativas limits the repetitions, not the total: with 3, at most 4 queries are made with 3
  // pauses between them, and Consultas ends at 4.
  while (processando && extras < ws.Tentativas()) {
    ++extras;
    std::this_thread::sleep_for(std::chrono::milliseconds(pausa));
    ++Consultas;
    processando = TNFeWebService::Executar();
  }
  // Anything but 104 gives false without touching the notes, including a batch still at 105 after
  // the last attempt; cStat and Msg keep the authority's last answer. The test has to come before
  // AplicarProtocolos, which overwrites cStat.
  if (cStat != 104) return false;
  return AplicarProtocolos();
}

bool TNFeRetRecepcao::AplicarProtocolos() {
  const TRetConsReciDFe& r = *FRetorno;
  // The first note's reason replaces the batch's general one; it stays in Msg only if no note is
  // left pending below.
  if (!r.ProtDFe.empty()) Msg = xMotivo = r.ProtDFe[0].xMotivo;
  for (const TProtDFe& p : r.ProtDFe)
    if (NotaFiscal* n = NotaDaChave(FNotas, p.chDFe))
      AplicarProtocoloNaNota(*this, FNFe, *n, p, VersaoServico, TKrvNFe::CstatProcessado(p.cStat));
  bool algumaConfirmada = false, algumaPendente = false;
  // Collects the notes without a confirmation, one per line: note 123 with status 302 appears as
  // "123->302-" followed by its reason. Notes that the answer does not mention are listed too,
  // since the whole list is checked.
  std::string pendentes = std::string("Nota(s) não confirmadas:") + kCRLF;
  for (size_t i = 0; i < FNotas.Count(); ++i) {
    NotaFiscal& n = FNotas[i];
    if (n.Confirmada()) {
      algumaConfirmada = true;
    } else {
      algumaPendente = true;
      pendentes += std::to_string(n.NFe().Ide.nNF) + "->" + std::to_string(n.cStat()) + "-" + n.Msg() + kCRLF;
    }
  }
  if (algumaPendente) Msg = pendentes;
  // The service's own fields describe the first protocol, which for a single note is the outcome.
  // From here on cStat holds that note's status instead of the batch's 104.
  if (!r.ProtDFe.empty()) {
    ChaveNFe = r.ProtDFe[0].chDFe;
    Protocolo = r.ProtDFe[0].nProt;
    cStat = r.ProtDFe[0].cStat;
  }
  // One confirmed note is enough for success. A batch confirmed in part returns true with the
  // pending notes in Msg, so a caller must check each note's own status.
  return algumaConfirmada;
}

std::string TNFeRetRecepcao::MontarTextoLog() {
  return Linha("Versão Layout", versao) + Linha("Ambiente", TpAmbToStr(TpAmb)) + Linha("Versão Aplicativo", verAplic) +
         Linha("Recibo", FRetorno ? FRetorno->nRec : "") + Linha("Status Código", std::to_string(cStat)) +
         Linha("Status Descrição", xMotivo) + Linha("UF", CodigoUFParaUF(cUF)) + Linha("cMsg", std::to_string(cMsg)) +
         Linha("xMsg", xMsg);
}

std::string TNFeRetRecepcao::PrefixoArquivo() { return Trim(Recibo); }

// Restores the connection settings after each query but not the status, which would otherwise drop
// to idle between the attempts; Executar resets it at the end.
void TNFeRetRecepcao::EncerrarServico() {
  FNFe.SSL().SSLType = FOldSSLType;
  HeaderElement = FOldHeaderElement;
}

// ================================================================================ consultation

TNFeConsulta::TNFeConsulta(TKrvNFe& owner, TNotasFiscais& notas) : TNFeWebService(owner), FNotas(notas) { Clear(); }

// Clears the results of the last consultation but not the key, which SetNFeChave set for the next
// one.
void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  Status = stNFeConsulta;
  Layout = LayNfeConsulta;
  ArqEnv = "ped-sit";
  ArqResp = "sit";
  verAplic.clear();
  XMotivo.clear();
  Protocolo.clear();
  versao.clear();
  cStat = 0;
  DhRecbto = 0;
  TpAmb = FConfiguracoes.WebServices().Ambiente;
  cUF = FConfiguracoes.WebServices().UFCodigo();
  RetNFeDFe.clear();
  protNFe = TProtDFe();
  retCancNFe = TRetCancNFe();
  procEventoNFe.clear();
}

// Accepts a key in any form that ExtrairChaveAcesso can reduce and stores the reduced form. An
// invalid key throws before the assignment, so the previous key remains.
void TNFeConsulta::SetNFeChave(const std::string& valor) {
  if (valor == FNFeChave) return;
  const std::string chave = ExtrairChaveAcesso(valor);
  if (!ValidarChave(chave)) throw EKrvNFeException("Chave \"" + valor + "\" inválida.");
  FNFeChave = chave;
}

void TNFeConsulta::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  // Model and state come from the key, because the document may belong to another state than the
  // configured one. The environment comes from the first loaded note, if there is one.
  const TpcnModeloDF modelo = ModeloPelaChave(FNFeChave);
  cUF = ExtrairUFChave(FNFeChave);
  TpAmb = FNotas.Count() > 0 ? FNotas[0].NFe().Ide.tpAmb : FConfiguracoes.WebServices().Ambiente;
  LerEndpoint(ModeloDFToPrefixo(modelo), CodigoUFParaUF(cUF), TpAmb, VersaoDFToDbl(FConfNFe.Geral().VersaoDF));
}

void TNFeConsulta::DefinirServicoEAction() {
  const std::string b = MontarBaseServico();
  if (FConfNFe.Geral().VersaoDF < ve400) {
    // State 29 with NF-e 3.10 in normal emission uses the service name without the final 2; all
    // other cases below 4.00 use NfeConsulta2. In both the action equals the service.
    const bool bahia310 = FConfiguracoes.WebServices().UFCodigo() == 29 && FConfNFe.Geral().ModeloDF() == moNFe &&
                          FConfNFe.Geral().VersaoDF == ve310 && FConfNFe.Geral().FormaEmissao == teNormal;
    Servico = b + (bahia310 ? "NfeConsulta" : "NfeConsulta2");
    SoapAction = Servico;
  } else {
    if (Servico.empty()) Servico = b + "NFeConsultaProtocolo4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeConsultaNF";
  }
}

// The state in the SOAP header is taken from the key, matching the endpoint chosen in DefinirURL,
// not from the configuration.
std::string TNFeConsulta::MontarUFSoap() { return "<cUF>" + std::to_string(ExtrairUFChave(FNFeChave)) + "</cUF>"; }

void TNFeConsulta::DefinirDadosMsg() {
  DadosMsg = "<consSitNFe xmlns=\"" + FNFe.GetNameSpaceURI() + "\" versao=\"" + VersaoServico + "\"><tpAmb>" +
             TpAmbToStr(TpAmb) + "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + FNFeChave + "</chNFe></consSitNFe>";
}

bool TNFeConsulta::TratarResposta() {
  ExtrairResposta({"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"});
  TRetConsSitNFe r;
  r.XmlRetorno = RetWS;
  r.LerXml();
  versao = r.versao;
  TpAmb = r.tpAmb;
  verAplic = r.verAplic;
  cStat = r.cStat;
  XMotivo = r.xMotivo;
  cUF = r.cUF;
  Msg = XMotivo;
  // Records whether Protocolo, DhRecbto and Msg already describe a cancellation, so that the
  // authorisation protocol read further down does not replace them.
  bool cancelamento = false;
  if (r.retCancNFe.cStat > 0) {
    retCancNFe = r.retCancNFe;
    Protocolo = r.retCancNFe.nProt;
    DhRecbto = r.retCancNFe.dhRecbto;
    Msg = r.xMotivo;
    cancelamento = true;
  }
  protNFe = r.protNFe;
  // The protocol is given the version of the answer around it.
  protNFe.Versao = versao;
  procEventoNFe = r.procEventoNFe;
  // A cancellation may also arrive as an event of type 110111 or 110112. Such an event overrides
  // the values from retCancNFe, and if there are several the last one prevails.
  for (const TEventoConsultado& e : procEventoNFe)
    if (e.tpEvento == 110111 || e.tpEvento == 110112) {
      Protocolo = e.nProt;
      DhRecbto = e.dhRegEvento;
      Msg = e.xMotivo;
      cancelamento = true;
    }
  // The authorisation protocol supplies the three fields only when no cancellation was found.
  if (!cancelamento && !protNFe.nProt.empty()) {
    Protocolo = protNFe.nProt;
    DhRecbto = protNFe.dhRecbto;
    Msg = protNFe.xMotivo;
  }
  // Processed and cancelled documents both count as a successful consultation. For any other
  // status the fields are filled but neither notes nor event files are touched.
  const bool resultado = TKrvNFe::CstatProcessado(cStat) || TKrvNFe::CstatCancelada(cStat);
  if (!resultado) return false;
  // With notes loaded, the matching one is updated and handles its own events. With none loaded,
  // the events are saved directly, provided both extracting and saving are enabled.
  if (FNotas.Count() > 0) {
    if (NotaFiscal* n = NotaDaChave(FNotas, FNFeChave)) AtualizarNota(*n, r);
  } else if (ExtrairEventos && FConfNFe.Arquivos().SalvarEvento) {
    const std::string bloco = BlocoDeEventos(RetWS);
    if (!ConteudoDoElemento(bloco, "procEventoNFe").empty()) SalvarEventos(bloco, PrimeiraVersao(bloco));
  }
  return true;
}

void TNFeConsulta::AtualizarNota(NotaFiscal& nota, const TRetConsSitNFe& r) {
  const bool cancelada = TKrvNFe::CstatCancelada(cStat);
  const bool atualizarCancelado = FConfNFe.Geral().AtualizarXMLCancelado;
  // Decides whether the note's XML changes. A protocol in the answer says yes, a cancelled note
  // with AtualizarXMLCancelado off says no, and a processed protocol status says yes again. So a
  // cancelled note with the option off but an authorised protocol in the answer still goes through
  // the second branch below.
  bool atualizar = !r.XMLprotNFe.empty();
  if (cancelada && !atualizarCancelado) atualizar = false;
  if (TKrvNFe::CstatProcessado(r.protNFe.cStat)) atualizar = true;
  const std::string& digest = nota.NFe().signature.DigestValue;
  // Compared before the note is changed, so a mismatch throws and leaves it intact. Both digests
  // must be present, which lets a note without a signature be updated.
  if (FConfNFe.Geral().ValidarDigest && !r.protNFe.digVal.empty() && !digest.empty() &&
      LowerCase(r.protNFe.digVal) != LowerCase(digest))
    throw EKrvNFeException("DigestValue do documento " + nota.NumID() + " não confere.");
  // Set even when the XML is not updated, so that the note always shows the current status after a
  // consultation.
  nota.NFe().procNFe.cStat = cStat;
  // The answer's protocol element, every apostrophe turned into a double quote.
  const std::string xmlProt = ReplaceAll(r.XMLprotNFe, "'", "\"");
  if (atualizar && cancelada && atualizarCancelado) {
    TProcNFe& p = nota.NFe().procNFe;
    p.tpAmb = TpAmb;
    p.verAplic = verAplic;
    p.chNFe = FNFeChave;
    p.cStat = cStat;
    p.xMotivo = XMotivo;
    p.dhRecbto = DhRecbto;
    p.nProt = Protocolo;
    p.digVal = r.protNFe.digVal;
    p.Versao = versao;
    // Rebuilt from the model the note would hold the cancellation's record in place of its
    // authorisation protocol, and a note loaded bare was written over the stored nfeProc: the stored
    // document keeps the signed note with its authorisation protocol (the answer's, when the note had
    // none or the answer's authorises), the cancellation lives in the event files.
    const bool temProtocolo = nota.XMLOriginal().find("<protNFe") != std::string::npos;
    if (!temProtocolo || TKrvNFe::CstatProcessado(r.protNFe.cStat)) MontarNfeProc(*this, FNFe, nota, xmlProt, versao);
  } else if (atualizar) {
    // An nfeProc already holding a protocol keeps its note and takes the new protocol in its place.
    // The digest was compared above (both present, any letter case).
    TProtDFe prot = r.protNFe;
    prot.XMLprotDFe = xmlProt;
    AplicarProtocoloNaNota(*this, FNFe, nota, prot, versao, true, false, false);
    // The answer's status, not the protocol's: a note cancelled without its XML updated still shows it.
    nota.NFe().procNFe.cStat = cStat;
    nota.NFe().procNFe.Versao = versao;
  }

  // The note with its protocol and the events registered for it, as one document. A note still
  // without nfeProc goes in as it is: an empty procNFe would drop the note itself.
  RetNFeDFe.clear();
  // The combined document is built before the save check, so RetNFeDFe is available to the caller
  // even when nothing is written to disk. It stays empty when the answer holds no events.
  const std::string bloco = BlocoDeEventos(RetWS);
  if (!bloco.empty()) {
    // Takes what is inside nfeProc, because procNFe forms the new wrapper; otherwise the one would
    // be nested in the other.
    std::string conteudo = ConteudoDoElemento(nota.XMLOriginal(), "nfeProc");
    if (conteudo.empty()) conteudo = SemDeclaracao(nota.XMLOriginal());
    RetNFeDFe = std::string(kDeclaracao) + "<NFeDFe><procNFe versao=\"" + versao + "\">" + conteudo + "</procNFe>" +
                bloco + "</NFeDFe>";
  }
  if (!FConfNFe.Arquivos().Salvar || !atualizar) return;
  // The combined file goes into the folder of the note's default name, and the slash is added
  // because the folder is handed over as a prefix.
  std::string pasta = std::filesystem::path(nota.CalcularNomeArquivoCompleto()).parent_path().string();
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  if (!RetNFeDFe.empty()) FNFe.Gravar(FNFeChave + "-NFeDFe.xml", RetNFeDFe, pasta, true);
  // A stored authorised document is never written over with less than it held: a note without its
  // protocol stays unsaved.
  if (nota.XMLOriginal().find("<protNFe") != std::string::npos) GravarNotaProcessada(FNFe, nota);
  if (ExtrairEventos) SalvarEventos(bloco, PrimeiraVersao(bloco));
}

// Splits the block into single events and stores each as a document of its own. Each round takes
// the first complete event and removes it from the rest, so the loop ends when no complete event
// remains; a truncated last one is ignored.
void TNFeConsulta::SalvarEventos(const std::string& bloco, const std::string& versaoEvento) {
  static const std::string kFim = "</procEventoNFe>";
  std::string resto = bloco;
  for (;;) {
    const size_t a = resto.find("<procEventoNFe");
    const size_t f = a == std::string::npos ? std::string::npos : resto.find(kFim, a);
    if (f == std::string::npos) break;
    const std::string item = resto.substr(a, f + kFim.size() - a);
    resto = resto.substr(f + kFim.size());
    // The start tag is written anew with version and namespace, since an event cut out of the
    // answer may have relied on the declarations of the element around it.
    const std::string doc = "<procEventoNFe versao=\"" + versaoEvento + "\" xmlns=\"" + std::string(NAME_SPACE_NFE) +
                            "\">" + ConteudoDoElemento(item, "procEventoNFe") + kFim;
    // The name comes from the authority's answer: only an event id of 52 digits names the file, so a
    // hostile id cannot write outside the event folder.
    std::string nome;
    // The 6 skips Id=" and the two letters ID that begin the identifier, which leaves its 52
    // digits. The length is checked first so that a short text is not read past its end.
    const size_t id = doc.find("Id=");
    if (id != std::string::npos && id + 6 + 52 <= doc.size()) nome = doc.substr(id + 6, 52);
    if (nome.size() != 52 || OnlyNumber(nome) != nome) nome = FormatDateTime("yyyymmddhhnnss", NowLocal());
    nome += "-procEventoNFe.xml";
    bool ok = false;
    // A type that is not known does not lose the event: it is filed under teNaoMapeado.
    TKrvTipoEvento tipo = StrToTpEventoNFe(ok, RetornarConteudoEntre(doc, "<tpEvento>", "</tpEvento>"));
    if (!ok) tipo = teNaoMapeado;
    const TDateTime data = DataDoTexto(RetornarConteudoEntre(doc, "<dhEvento>", "</dhEvento>"));
    // The folder depends on the author, identified by CNPJ or, for a person, by CPF.
    std::string autor = RetornarConteudoEntre(doc, "<CNPJ>", "</CNPJ>");
    if (autor.empty()) autor = RetornarConteudoEntre(doc, "<CPF>", "</CPF>");
    std::string pasta = FConfNFe.Arquivos().GetPathEvento(tipo, autor, "", data);
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
    // Tested here again because AtualizarNota calls this method after checking only
    // ExtrairEventos.
    if (FConfNFe.Arquivos().SalvarEvento) FNFe.Gravar(nome, doc, pasta, true);
  }
}

std::string TNFeConsulta::MontarTextoLog() {
  return Linha("Versão Layout", versao) + Linha("Identificador", FNFeChave) + Linha("Ambiente", TpAmbToStr(TpAmb)) +
         Linha("Versão Aplicativo", verAplic) + Linha("Status Código", std::to_string(cStat)) +
         Linha("Status Descrição", XMotivo) + Linha("UF", CodigoUFParaUF(cUF)) + Linha("Chave Acesso", FNFeChave) +
         Linha("Recebimento", DataHoraTexto(DhRecbto)) + Linha("Protocolo", Protocolo) +
         Linha("Digest Value", protNFe.digVal);
}

// ================================================================================ service status

TNFeStatusServico::TNFeStatusServico(TKrvNFe& owner) : TNFeWebService(owner) { Clear(); }

void TNFeStatusServico::Clear() {
  TNFeWebService::Clear();
  Status = stNFeStatusServico;
  Layout = LayNfeStatusServico;
  ArqEnv = "ped-sta";
  ArqResp = "sta";
  versao.clear();
  verAplic.clear();
  xMotivo.clear();
  xObs.clear();
  cStat = 0;
  TMed = 0;
  tpAmb = FConfiguracoes.WebServices().Ambiente;
  cUF = FConfiguracoes.WebServices().UFCodigo();
}

void TNFeStatusServico::DefinirServicoEAction() {
  const std::string b = MontarBaseServico();
  // The standard names apply only where the endpoint table gave none; the service comes first
  // because the action is built on it.
  if (Servico.empty()) Servico = b + "NFeStatusServico4";
  if (SoapAction.empty()) SoapAction = Servico + "/nfeStatusServicoNF";
}

void TNFeStatusServico::DefinirDadosMsg() {
  // Read from the configuration again because TratarResposta overwrites both fields with what the
  // authority answered; a second query would otherwise send those values.
  tpAmb = FConfiguracoes.WebServices().Ambiente;
  cUF = FConfiguracoes.WebServices().UFCodigo();
  DadosMsg = "<consStatServ xmlns=\"" + FNFe.GetNameSpaceURI() + "\" versao=\"" + VersaoServico + "\"><tpAmb>" +
             TpAmbToStr(tpAmb) + "</tpAmb><cUF>" + std::to_string(cUF) + "</cUF><xServ>STATUS</xServ></consStatServ>";
}

bool TNFeStatusServico::TratarResposta() {
  ExtrairResposta({"nfeResultMsg", "NfeStatusServicoNF2Result", "NfeStatusServicoNFResult"});
  TLeitor l;
  l.Arquivo = RetWS;
  // Selects the answer's group, from which the rCampo calls below read their fields.
  l.rExtrai(1, "retConsStatServ");
  versao = l.rAtributo("versao", "retConsStatServ");
  verAplic = l.rCampo(tcStr, "verAplic").AsString();
  const std::string amb = l.rCampo(tcStr, "tpAmb").AsString();
  // Anything other than "1", including a missing field, is read as the test environment.
  tpAmb = amb == "1" ? taProducao : taHomologacao;
  cStat = l.rCampo(tcInt, "cStat").AsInteger();
  xMotivo = l.rCampo(tcStr, "xMotivo").AsString();
  cUF = l.rCampo(tcInt, "cUF").AsInteger();
  TMed = l.rCampo(tcInt, "tMed").AsInteger();
  xObs = l.rCampo(tcStr, "xObs").AsString();
  Msg = xMotivo;
  // Only 107 means that the service is available. For any other status the result is false, with
  // the authority's reason in Msg.
  return cStat == 107;
}

std::string TNFeStatusServico::MontarTextoLog() {
  return Linha("Versão Layout", versao) + Linha("Ambiente", TpAmbToStr(tpAmb)) + Linha("Versão Aplicativo", verAplic) +
         Linha("Status Código", std::to_string(cStat)) + Linha("Status Descrição", xMotivo) +
         Linha("UF", CodigoUFParaUF(cUF));
}

// ================================================================================ events

namespace {

// Links an event type to the schema that checks its detail. A type without an entry leaves schErro
// in DefinirDadosMsg, and the batch is then refused before it is sent.
struct SchemaDoTipo {
  TKrvTipoEvento tipo;
  TSchemaNFe schema;
};

// The detail schema of each type this program writes.
const SchemaDoTipo kSchemasEvento[] = {
    {teCCe, schEnvCCe},
    {teCancelamento, schcancNFe},
    {teManifDestConfirmacao, schManifDestConfirmacao},
    {teManifDestCiencia, schManifDestCiencia},
    {teManifDestDesconhecimento, schManifDestDesconhecimento},
    {teManifDestOperNaoRealizada, schManifDestOperNaoRealizada},
    {teEPECNFe, schEnvEPEC},
    {tePedProrrog1, schPedProrrog1},
    {tePedProrrog2, schPedProrrog2},
    {teCanPedProrrog1, schCanPedProrrog1},
    {teCanPedProrrog2, schCanPedProrrog2},
    {teCancSubst, schCancSubst},
    {teComprEntregaNFe, schCompEntrega},
    {teCancComprEntregaNFe, schCancCompEntrega},
    {teAtorInteressadoNFe, schAtorInteressadoNFe},
    {teInsucessoEntregaNFe, schInsucessoEntregaNFe},
    {teCancInsucessoEntregaNFe, schCancInsucessoEntregaNFe},
    {teConcFinanceira, schConcFinanceira},
    {teCancConcFinanceira, schCancConcFinanceira},
    {teCancGenerico, schCancGenerico},
    {tePagIntegLibCredPresAdq, schPagIntegLibCredPresAdq},
    {teImporALCZFM, schImporALCZFM},
    {tePerecPerdaRouboFurtoTranspContratFornec, schPerecPerdaRouboFurtoTranspContratFornec},
    {teFornecNaoRealizPagAntec, schFornecNaoRealizPagAntec},
    {teSolicApropCredPres, schSolicApropCredPres},
    {teDestItemConsPessoal, schDestItemConsPessoal},
    {tePerecPerdaRouboFurtoTranspContratAqu, schPerecPerdaRouboFurtoTranspContratAqu},
    {teAceiteDebitoApuracaoNotaCredito, schAceiteDebitoApuracaoNotaCredito},
    {teImobilizacaoItem, schImobilizacaoItem},
    {teSolicApropCredCombustivel, schSolicApropCredCombustivel},
    {teSolicApropCredBensServicos, schSolicApropCredBensServicos},
    {teManifPedTransfCredIBSSucessao, schManifPedTransfCredIBSSucessao},
    {teManifPedTransfCredCBSSucessao, schManifPedTransfCredCBSSucessao},
    {teAtualizacaoDataPrevisaoEntrega, schAtualizacaoDataPrevisaoEntrega},
};

// The detail an event of the type carries into the batch: author and application for every type,
// the rest only for the types whose detail holds them.
void CopiarDetalheEvento(TKrvTipoEvento tipo, const TDetEvento& o, TDetEvento& d) {
  d.cOrgaoAutor = o.cOrgaoAutor;
  d.tpAutor = o.tpAutor;
  d.verAplic = o.verAplic;
  // A new event type with its own detail needs a case here as well as an entry in kSchemasEvento.
  // Without the case its fields are silently left out of the batch, because default copies nothing
  // more.
  switch (tipo) {
    case teCCe:
      d.xCorrecao = o.xCorrecao;
      d.SetxCondUso(o.xCondUso());  // never set, it goes out with the fixed text
      break;
    case teCancelamento:
      d.nProt = o.nProt;
      d.xJust = o.xJust;
      break;
    case teManifDestOperNaoRealizada: d.xJust = o.xJust; break;
    case teEPECNFe:
      d.dhEmi = o.dhEmi;
      d.tpNF = o.tpNF;
      d.IE = o.IE;
      d.dest = o.dest;
      d.vNF = o.vNF;
      d.vICMS = o.vICMS;
      d.vST = o.vST;
      break;
    case tePedProrrog1: case tePedProrrog2:
      d.nProt = o.nProt;
      d.itemPedido = o.itemPedido;
      break;
    case teCanPedProrrog1: case teCanPedProrrog2:
      d.idPedidoCancelado = o.idPedidoCancelado;
      d.nProt = o.nProt;
      break;
    case teCancSubst:
      d.nProt = o.nProt;
      d.xJust = o.xJust;
      d.chNFeRef = o.chNFeRef;
      break;
    case teComprEntregaNFe:
      d.dhEntrega = o.dhEntrega;
      d.nDoc = o.nDoc;
      d.xNome = o.xNome;
      d.latGPS = o.latGPS;
      d.longGPS = o.longGPS;
      d.hashComprovante = o.hashComprovante;
      d.dhHashComprovante = o.dhHashComprovante;
      break;
    // These cancel an earlier event, so they carry the protocol of that event and not the note's.
    case teCancComprEntregaNFe: case teCancInsucessoEntregaNFe: case teCancConcFinanceira:
      d.nProtEvento = o.nProtEvento;
      break;
    case teAtorInteressadoNFe:
      d.autXML = o.autXML;
      d.tpAutorizacao = o.tpAutorizacao;
      d.SetxCondUso(o.xCondUso());
      break;
    case teInsucessoEntregaNFe:
      d.dhTentativaEntrega = o.dhTentativaEntrega;
      d.nTentativa = o.nTentativa;
      d.tpMotivo = o.tpMotivo;
      d.xJustMotivo = o.xJustMotivo;
      d.latGPS = o.latGPS;
      d.longGPS = o.longGPS;
      d.hashTentativaEntrega = o.hashTentativaEntrega;
      d.dhHashTentativaEntrega = o.dhHashTentativaEntrega;
      d.UF = o.UF;
      break;
    case teConcFinanceira: d.detPag = o.detPag; break;
    case teCancGenerico:
      d.tpEventoAut = o.tpEventoAut;
      d.nProtEvento = o.nProtEvento;
      break;
    case teImporALCZFM: d.gConsumoZFM = o.gConsumoZFM; break;
    case tePerecPerdaRouboFurtoTranspContratFornec: d.gPerecimentoForn = o.gPerecimentoForn; break;
    case teFornecNaoRealizPagAntec: d.gItemNaoFornecido = o.gItemNaoFornecido; break;
    case teSolicApropCredPres: d.gCredPres = o.gCredPres; break;
    case teDestItemConsPessoal: d.gConsumo = o.gConsumo; break;
    case tePerecPerdaRouboFurtoTranspContratAqu: d.gPerecimento = o.gPerecimento; break;
    case teAceiteDebitoApuracaoNotaCredito: case teManifPedTransfCredIBSSucessao:
    case teManifPedTransfCredCBSSucessao:
      d.indAceitacao = o.indAceitacao;  // a plain field: stored as it is
      break;
    case teImobilizacaoItem: d.gImobilizacao = o.gImobilizacao; break;
    case teSolicApropCredCombustivel: d.gConsumoComb = o.gConsumoComb; break;
    case teSolicApropCredBensServicos: d.gCredito = o.gCredito; break;
    case teAtualizacaoDataPrevisaoEntrega: d.dPrevEntrega = o.dPrevEntrega; break;
    default: break;
  }
}

// The evento pieces of a batch text, each ending with its end tag.
std::vector<std::string> PecasEvento(const std::string& eventos) {
  // Each piece runs from the end of the previous one to the next "</evento>", whose length is the
  // 9 added here. Text after the last end tag is dropped.
  std::vector<std::string> r;
  size_t p = 0;
  while (true) {
    const size_t f = eventos.find("</evento>", p);
    if (f == std::string::npos) break;
    r.push_back(eventos.substr(p, f + 9 - p));
    p = f + 9;
  }
  return r;
}

// Content from the first start tag to the first end tag behind it. The name is matched as a
// prefix, so "<Signature" would fit "<SignatureValue" too; the outer element is found because it
// comes first in the text.
std::string ConteudoDe(const std::string& texto, const std::string& tag) {
  const size_t a = texto.find("<" + tag);
  if (a == std::string::npos) return "";
  const size_t fimAbre = texto.find('>', a);
  const size_t f = texto.find("</" + tag + ">", fimAbre);
  if (fimAbre == std::string::npos || f == std::string::npos) return "";
  return texto.substr(fimAbre + 1, f - fimAbre - 1);
}

// The element including its own tags, or empty when it is incomplete. A start tag with attributes
// is preferred over a bare one. The 3 stands for "</" and ">" around the name: for infEvento that
// is 9 + 3 = 12 characters.
std::string ElementoInteiro(const std::string& texto, const std::string& tag) {
  size_t a = texto.find("<" + tag + " ");
  if (a == std::string::npos) a = texto.find("<" + tag + ">");
  const size_t f = a == std::string::npos ? std::string::npos : texto.find("</" + tag + ">", a);
  return f == std::string::npos ? "" : texto.substr(a, f + tag.size() + 3 - a);
}

}  // namespace

TNFeEnvEvento::TNFeEnvEvento(TKrvNFe& owner, TEventoNFe& eventos) : TNFeWebService(owner), FEventos(eventos) {
  Clear();
}

// Resets the last answer but leaves the queued events and idLote alone; the events belong to the
// owner and are held here by reference.
void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  Status = stNFeEvento;
  Layout = LayNFeEvento;
  ArqEnv = "ped-eve";
  ArqResp = "eve";
  cStat = 0;
  xMotivo.clear();
  TpAmb = FConfiguracoes.WebServices().Ambiente;
  FRetorno = std::make_unique<TRetEventoNFe>();
}

// Chooses the authority for the whole batch from its first event: environment, model, state and
// type are taken from there. The events of one batch must therefore belong to the same
// destination. The empty batch is reported before that first event is read.
void TNFeEnvEvento::DefinirURL() {
  if (FEventos.Count() == 0) LevantarErro("ERRO: Nenhum Evento adicionado ao Lote");
  const TInfEvento& e = FEventos.Evento(0).InfEvento;
  Layout = LayNFeEvento;
  double versao = VersaoDFToDbl(FConfNFe.Geral().VersaoDF);
  TpAmb = e.tpAmb;
  const std::string prefixo = ModeloDFToPrefixo(ModeloPelaChave(e.chNFe));
  std::string uf = CodigoUFParaUF(ExtrairUFChave(ExtrairChaveAcesso(e.chNFe)));
  // The contingency authority first; the types received by the national or the virtual authority
  // go there all the same.
  if (FConfNFe.Geral().FormaEmissao == teSVCAN) uf = "SVC-AN";
  if (FConfNFe.Geral().FormaEmissao == teSVCRS) uf = "SVC-RS";
  const TKrvTipoEvento t = e.tpEvento;
  // The types that the issuer's state, or its contingency authority, receives. The remaining types
  // are redirected below whatever the form of emission.
  const bool doEstado = t == teCCe || t == teCancelamento || t == tePedProrrog1 || t == tePedProrrog2 ||
                        t == teCanPedProrrog1 || t == teCanPedProrrog2 || t == teCancSubst;
  // An EPEC for NFC-e with state 35 configured has a layout of its own and stays with the state;
  // in any other setting EPEC goes to the national authority.
  if (t == teEPECNFe && FConfiguracoes.WebServices().UFCodigo() == 35 && FConfNFe.Geral().ModeloDF() == moNFCe) {
    Layout = LayNFCeEPEC;
  } else if (!doEstado) {
    // The national authority is the default for types outside the state's list; the branches below
    // move some of them to SVRS and back to the common layout.
    Layout = LayNFeEventoAN;
    uf = "AN";
    if (t == teInsucessoEntregaNFe || t == teCancInsucessoEntregaNFe) {
      Layout = LayNFeEvento;
      uf = "SVRS";
    } else if (t == teConcFinanceira || t == teCancConcFinanceira) {
      Layout = LayNFeEvento;
      // For these two types an NF-e goes to SVRS, while an NFC-e returns to the state of its key,
      // even when a contingency authority was chosen above.
      if (FConfNFe.Geral().ModeloDF() != moNFCe) uf = "SVRS";
      else uf = CodigoUFParaUF(ExtrairUFChave(ExtrairChaveAcesso(e.chNFe)));
    } else if (t >= teCancGenerico && t <= teAtualizacaoDataPrevisaoEntrega) {
      // The range test above relies on the order of the enum: the types from teCancGenerico to
      // teAtualizacaoDataPrevisaoEntrega must stay together there, and a type inserted between
      // them will be sent to SVRS as well.
      Layout = LayNFeEvento;
      uf = "SVRS";
    }
  }
  URL.clear();
  FNFe.TKrvDFe::LerServicoDeParams(prefixo, uf, TpAmb, LayOutToServico(Layout), versao, URL, Servico, SoapAction);
  VersaoServico = Dois(versao);
}

void TNFeEnvEvento::DefinirServicoEAction() {
  const std::string b = MontarBaseServico();
  if (FConfNFe.Geral().VersaoDF < ve400) {
    Servico = b + "RecepcaoEvento";
    SoapAction = Servico;
    return;
  }
  if (Servico.empty()) Servico = b + "NFeRecepcaoEvento4";
  if (SoapAction.empty()) SoapAction = Servico + "/nfeRecepcaoEvento";
}

// Builds a separate batch from the queued events, signs each event, checks the result against the
// schemas and leaves the signed text in DadosMsg. TratarResposta later cuts the sent events out of
// that same text, so it must stay unchanged in between.
void TNFeEnvEvento::DefinirDadosMsg() {
  TEventoNFe lote;
  lote.idLote = idLote;
  TSchemaNFe schema = schErro;
  for (size_t i = 0; i < FEventos.Count(); ++i) {
    const TInfEvento& o = FEventos.Evento(i).InfEvento;
    TInfEvento& e = lote.New().InfEvento;
    // All events take the environment set by DefinirURL from the first one, so that they agree
    // with the endpoint.
    e.tpAmb = TpAmb;
    e.CNPJ = o.CNPJ;
    e.SetcOrgao(o.cOrgao());
    e.chNFe = o.chNFe;
    e.dhEvento = o.dhEvento;
    e.tpEvento = o.tpEvento;
    e.nSeqEvento = o.nSeqEvento;
    e.versaoEvento = o.versaoEvento;
    CopiarDetalheEvento(o.tpEvento, o.detEvento, e.detEvento);
    // One schema is kept for the batch, that of the last event with a known type, and it checks
    // the detail of every event below. A batch should therefore hold events that share a detail
    // schema.
    for (const auto& s : kSchemasEvento)
      if (s.tipo == o.tpEvento) schema = s.schema;
  }
  lote.Versao = VersaoServico;
  ConfigurarOpcoes(lote.Opcoes());
  lote.TimeZoneConf = FConfiguracoes.WebServices().TimeZoneConf;
  lote.GerarXml();

  const std::string& texto = lote.XmlEnvio;
  // The generated text is split into the part before the first event, the events, and the closing
  // tag, so that the events can be replaced by their signed form. Without events the first part is
  // all that precedes the closing tag.
  const size_t iniEventos = texto.find("<evento ");
  const std::string cabeca = iniEventos == std::string::npos ? texto.substr(0, texto.rfind("</envEvento>"))
                                                             : texto.substr(0, iniEventos);
  const std::string eventos =
      iniEventos == std::string::npos ? "" : texto.substr(iniEventos, texto.rfind("</envEvento>") - iniEventos);
  std::string assinados;
  // Each event carries its own signature over its infEvento, so they are signed one by one and
  // joined again in the same order.
  for (const std::string& peca : PecasEvento(eventos)) {
    std::string a;
    try {
      a = FNFe.SSL().Assinar(peca, "evento", "infEvento");
    } catch (const std::exception& ex) {
      LevantarErro(std::string("Falha ao assinar o Envio de Evento \r\n") + ex.what());
    }
    // The batch goes inside the SOAP body, where an XML declaration makes the request malformed.
    if (a.rfind("<?", 0) == 0) a.erase(0, a.find("?>") + 2);
    assinados += a;
  }
  DadosMsg = cabeca + assinados + "</envEvento>";

  Msg.clear();
  double versao = 1.0;
  TryStringToFloat(VersaoServico, versao);
  // The signed batch is checked as a whole first; the details are then checked one by one against
  // the schema of their type.
  bool ok = FNFe.SSL().Validar(DadosMsg, FNFe.GerarNomeArqSchema(Layout, versao), Msg);
  if (ok && schema != schErro) {
    for (const std::string& peca : PecasEvento(eventos)) {
      // The detail is cut out of its event and so loses the namespace inherited from there; the
      // start tag is rebuilt with it because the schema check needs it.
      const std::string det = "<detEvento versao=\"" + VersaoServico + "\" xmlns=\"" + std::string(NAME_SPACE_NFE) +
                              "\">" + ConteudoDe(peca, "detEvento") + "</detEvento>";
      std::string erro;
      if (!FNFe.SSL().Validar(det, FNFe.GerarNomeArqSchemaEvento(schema, versao), erro))
        throw EKrvNFeException("Falha na validação dos dados do Evento: " + erro);
    }
  }
  // The identifiers generated in the copied batch are handed back to the queued events;
  // TratarResposta needs them to find each event in DadosMsg. This happens before the check below
  // can throw.
  for (size_t i = 0; i < FEventos.Count() && i < lote.Count(); ++i)
    FEventos.Evento(i).InfEvento.id = lote.Evento(i).InfEvento.id;
  // A batch of unknown event types is refused even if its envelope is valid, since its detail was
  // not checked against any schema.
  if (!ok || schema == schErro) {
    if (schema == schErro && Msg.empty()) Msg = "Schema do Evento não foi definido";
    throw EKrvNFeException("Falha na validação da Mensagem do Evento: " + Msg);
  }
}

bool TNFeEnvEvento::TratarResposta() {
  FEventos.idLote = idLote;
  ExtrairResposta({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"});
  FRetorno = std::make_unique<TRetEventoNFe>();
  FRetorno->XmlRetorno = RetWS;
  // An answer that could be read only so far keeps what was read: its batch status decides.
  FRetorno->LerXml();
  cStat = FRetorno->cStat;
  xMotivo = FRetorno->xMotivo;
  TpAmb = FRetorno->tpAmb;
  Msg = xMotivo;
  // Only 128 means that the batch was processed and holds results per event; otherwise the queued
  // events keep their earlier results.
  if (cStat != 128) return false;

  const std::string versao = FNFe.LerVersaoDeParams(LayNFeEvento);
  // Each result's infEvento as the authority sent it: a result that two queued events of one key both
  // match goes into the second document as it came, not as the first one's document.
  std::vector<std::string> recebidos;
  for (int i = 0; i < FRetorno->retEvento.Count(); ++i) recebidos.push_back(FRetorno->retEvento[i].XML);
  for (size_t i = 0; i < FEventos.Count(); ++i) {
    TInfEventoCollectionItem& item = FEventos.Evento(i);
    TRetInfEvento* ret = nullptr;
    int indice = 0;
    // Results are matched by document key, and the first one with that key is used. An event that
    // the answer does not mention is skipped and keeps what it had.
    for (; indice < FRetorno->retEvento.Count(); ++indice)
      if (FRetorno->retEvento[indice].chNFe == item.InfEvento.chNFe) {
        ret = &FRetorno->retEvento[indice];
        break;
      }
    if (!ret) continue;
    TRetInfEvento& destino = item.RetInfEvento;
    destino.tpAmb = ret->tpAmb;
    destino.nProt = ret->nProt;
    destino.dhRegEvento = ret->dhRegEvento;
    destino.cStat = ret->cStat;
    destino.xMotivo = ret->xMotivo;
    // Status, protocol and reason were stored above for any result; only 135, 136 and 155 go on to
    // produce a procEventoNFe document. A refused event can thus be read but gets no file.
    if (ret->cStat != 135 && ret->cStat != 136 && ret->cStat != 155) continue;
    // The event as sent (its infEvento and signature) and the authority's result as received.
    const std::string id = "Id=\"" + item.InfEvento.id + "\"";
    // Finds the event by its identifier in the text that was sent, then widens to the enclosing
    // "<evento " and "</evento>". Building it anew from the fields could differ from the signed
    // bytes and spoil the signature.
    const size_t p = DadosMsg.find(id);
    if (p == std::string::npos) continue;
    const size_t iniEvento = DadosMsg.rfind("<evento ", p);
    const size_t fimEvento = DadosMsg.find("</evento>", p);
    const std::string evento = DadosMsg.substr(iniEvento, fimEvento + 9 - iniEvento);
    const std::string doc = "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" + std::string(NAME_SPACE_NFE) +
                            "\"><evento versao=\"" + versao + "\">" + ElementoInteiro(evento, "infEvento") +
                            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" +
                            ConteudoDe(evento, "Signature") + "</Signature></evento><retEvento versao=\"" + versao +
                            "\">" + recebidos[static_cast<size_t>(indice)] + "</retEvento></procEventoNFe>";
    if (FConfNFe.Arquivos().SalvarEvento) {
      // The type of the first event selects the folder for the whole batch, while the author is
      // each event's own.
      std::string pasta = FConfNFe.Arquivos().GetPathEvento(FEventos.Evento(0).InfEvento.tpEvento,
                                                            item.InfEvento.CNPJ, item.InfEvento.detEvento.IE);
      if (!pasta.empty() && pasta.back() != '/') pasta += '/';
      const std::string nome = ExtrairChaveAcesso(item.InfEvento.id) + "-procEventoNFe.xml";
      FNFe.Gravar(nome, doc, pasta, true);
      ret->NomeArquivo = destino.NomeArquivo = pasta + nome;
    }
    // The document is kept in memory even when saving is off, both in the queued event and in
    // FRetorno.
    ret->XML = destino.XML = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + doc;
  }
  // True means that the batch was processed, not that each event was accepted; a caller must look
  // at the cStat of each event's RetInfEvento.
  return true;
}

std::string TNFeEnvEvento::MontarTextoLog() {
  const TRetEventoNFe& r = *FRetorno;
  std::string s = Linha("Versão Layout", r.versao) + Linha("Ambiente", TpAmbToStr(r.tpAmb)) +
                  Linha("Versão Aplicativo", r.verAplic) + Linha("Status Código", std::to_string(r.cStat)) +
                  Linha("Status Descrição", r.xMotivo);
  // The time shown is that of the first result; a batch without results gets no such line.
  if (r.retEvento.Count() > 0) s += Linha("Recebimento", DataHoraOuVazio(r.retEvento[0].dhRegEvento));
  return s;
}

// ================================================================================ container

TWebServices::TWebServices(TKrvNFe& owner)
    : Eventos(owner.EventoNFe()),
      StatusServico(owner),
      Enviar(owner, owner.NotasFiscais()),
      Retorno(owner, owner.NotasFiscais()),
      Consulta(owner, owner.NotasFiscais()),
      EnvEvento(owner, owner.EventoNFe()),
      FOwner(owner) {}

// The message is handed out for success and failure alike, so a caller can show the authority's
// reason when the result is false.
bool TWebServices::EnviaEvento(int64_t idLote, std::string& msg) {
  EnvEvento.idLote = idLote;
  const bool r = EnvEvento.Executar();
  msg = EnvEvento.Msg;
  return r;
}

// Both halves are cleared together: clearing Retorno also takes the protocols of its last answer
// off the loaded notes.
void TWebServices::LimparEnvio() {
  Enviar.Clear();
  Retorno.Clear();
}

// Sends the loaded notes and, when the answer is just a receipt, goes on to query it, so that the
// caller gets the final outcome from one call. The three settings are assigned after clearing and
// before Executar, which reads them.
bool TWebServices::Envia(const std::string& lote, bool sincrono, bool zipado) {
  LimparEnvio();
  Enviar.Lote = lote;
  Enviar.Sincrono = sincrono;
  Enviar.Zipado = zipado;
  if (!Enviar.Executar()) Enviar.Falhar(Enviar.Msg);
  // A synchronous sending ends here with its protocol, unless the authority answered 103 with a
  // receipt; it then continues like an asynchronous one. An asynchronous sending always goes on to
  // the query.
  if (sincrono && (Trim(Enviar.Recibo).empty() || Enviar.cStat != 103)) return true;
  Retorno.Recibo = Trim(Enviar.Recibo);
  if (!Retorno.Executar()) Retorno.Falhar(Retorno.Msg);
  // The batch's outcome is the protocol's, as after a synchronous answer: left at the receipt's 103,
  // a caller reading the send's status would take a note the receipt query authorised for a failure.
  Enviar.cStat = Retorno.cStat;
  Enviar.xMotivo = Retorno.xMotivo;
  Enviar.Msg = Retorno.Msg;
  Enviar.Protocolo = Retorno.Protocolo;
  return true;
}

// An invalid key throws in SetNFeChave before anything is sent. Otherwise protocol and message are
// filled even when the result is false; for a cancelled document they are those of the
// cancellation.
bool TWebServices::ConsultarProtocolo(const std::string& chave, std::string& protocolo, std::string& msg) {
  Consulta.SetNFeChave(chave);
  const bool r = Consulta.Executar();
  protocolo = Consulta.Protocolo;
  msg = Consulta.Msg;
  return r;
}

}  // namespace kv::fiscal
