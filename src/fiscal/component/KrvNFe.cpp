/*
 * Prepares notes and events for the web services and derives the texts and lookups that depend on
 * the configuration. A batch of notes is counted, signed, validated and then handed to
 * `WebServices`; queued events are first completed in place from the loaded notes, with the
 * service asked for a protocol when the note has none. Notes, event batch and service container
 * are owned by the component and share its configuration. The QR-code and consultation addresses
 * both go through AjustarVersaoQRCode, so they agree on the version for the same layout. Service
 * lookups translate the layout to a service name and let the base class search by model, state and
 * environment.
 */
#include "fiscal/component/KrvNFe.h"

#include "fiscal/component/KrvNFeWebServices.h"

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/pcnConversao.h"

namespace kv::fiscal {

namespace {

// Writes two digits per byte, high half first, so byte 0xAF becomes "AF" or "af". The loop
// variable is unsigned because a signed char above 0x7F would give a negative index into the digit
// table.
std::string Hexa(const std::string& bytes, bool minusculas) {
  const char* d = minusculas ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

std::string Dois(double v) { return FloatToString(v, '.', 2); }

}  // namespace

// Iniciar() is called here and not left to the base constructor: virtual calls made now reach this
// class's overrides, such as CriarConfiguracoes(). The members built afterwards receive a
// reference to this component.
TKrvNFe::TKrvNFe() {
  Iniciar();
  FNotasFiscais = std::make_unique<TNotasFiscais>(*this);
  FEventoNFe = std::make_unique<TEventoNFe>();
  WebServices = std::make_unique<TWebServices>(*this);
}

TKrvNFe::~TKrvNFe() {
  // The services hold references to the notes and the event batch: they go first.
  WebServices.reset();
  FEventoNFe.reset();
  FNotasFiscais.reset();
}

// Setting the current status again is silent. The new value is stored before the callback runs, so
// a handler that reads Status() sees it.
void TKrvNFe::SetStatus(TStatusKrvNFe s) {
  if (s == FStatus) return;
  FStatus = s;
  if (OnStatusChange) OnStatusChange(*this);
}

std::string TKrvNFe::GetNomeModeloDFe() { return Configuracoes().Geral().ModeloDF() == moNFCe ? "NFCe" : "NFe"; }

// Goes from service name to layout to schema name. An unknown service gives an empty string, which
// GerarNomeArqSchema takes as "no file to look for".
std::string TKrvNFe::SchemaDoServico(const std::string& servico) {
  bool ok = false;
  const TLayOut l = ServicoToLayOut(ok, servico);
  if (!ok) return "";
  return SchemaNFeToStr(LayOutToSchema(l));
}

bool TKrvNFe::Enviar(int64_t lote, bool imprimir, bool sincrono, bool zipado) {
  return Enviar(std::to_string(lote), imprimir, sincrono, zipado);
}

bool TKrvNFe::Enviar(const std::string& lote, bool imprimir, bool sincrono, bool zipado) {
  // Clearing comes before the count checks, so a batch that is refused does not leave the previous
  // batch's results behind.
  if (WebServices) WebServices->LimparEnvio();
  if (NotasFiscais().Count() == 0) GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
  if (NotasFiscais().Count() > 50)
    GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                   std::to_string(NotasFiscais().Count()));
  // Signing precedes validation, so what gets validated is the signed form of each note. The
  // service container is checked afterwards; without one the notes have already been signed when
  // the exception is thrown.
  NotasFiscais().Assinar();
  NotasFiscais().Validar();
  if (!WebServices) throw EKrvDFeException("Serviços web da NF-e não disponíveis nesta versão");
  const bool r = WebServices->Envia(lote, sincrono, zipado);
  (void)imprimir;  // printing through a report component is not part of this program
  return r;
}

bool TKrvNFe::EnviarEvento(int64_t idLote) {
  TEventosNFeBase& eventos = EventoNFe();
  const size_t quantidade = eventos.Count();
  if (quantidade == 0) GerarException("ERRO: Nenhum Evento adicionado ao Lote");
  if (quantidade > 20)
    GerarException("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                   std::to_string(quantidade));
  for (size_t i = 0; i < quantidade; ++i) {
    // Item() hands out pointers into the queued event, so the assignments below change the event
    // itself although `e` is a local copy.
    TEventoPendente e = eventos.Item(i);
    if (*e.nSeqEvento == 0) *e.nSeqEvento = 1;
    *e.tpAmb = Configuracoes().WebServices().Ambiente;
    // With no notes loaded there is nothing to complete from: the event keeps its own key,
    // document and protocol, and gets just the sequence number and the environment.
    if (NotasFiscais().Count() == 0) continue;
    const std::string chave = ExtrairChaveAcesso(*e.chNFe);
    NotaFiscal* nota = nullptr;
    if (!chave.empty()) {
      // The search stops at the first note whose key matches, because `!nota` is part of the loop
      // condition.
      for (size_t k = 0; k < NotasFiscais().Count() && !nota; ++k)
        if (NotasFiscais()[k].NumID() == chave) nota = &NotasFiscais()[k];
      if (!nota) {
        GerarException("Não existe NFe com a chave [" + chave + "] carregada");
        // If GerarException returns, this skips the event, as the lines below dereference `nota`.
        continue;
      }
    } else {
      // An event without a key is taken to refer to the first loaded note, and receives that
      // note's key further down.
      nota = &NotasFiscais()[0];
    }
    if (Trim(*e.CNPJ).empty()) *e.CNPJ = nota->NFe().Emit.CNPJCPF;
    if (chave.empty()) *e.chNFe = nota->NumID();
    // A protocol already filled in is kept. Of the remaining events, just the two cancellation
    // types go on to have one looked up.
    if (!Trim(*e.nProt).empty()) continue;
    if (e.tpEvento != teCancelamento && e.tpEvento != teCancSubst) continue;
    *e.nProt = nota->NFe().procNFe.nProt;
    // The service is consulted only when the note carries no protocol, which saves a request for
    // notes whose authorisation is already loaded.
    if (Trim(*e.nProt).empty()) {
      std::string protocolo, msg;
      if (!WebServices || !WebServices->ConsultarProtocolo(*e.chNFe, protocolo, msg)) {
        GerarException(WebServices ? msg : "Serviços web da NF-e não disponíveis nesta versão");
        continue;
      }
      *e.nProt = protocolo;
    }
  }
  if (!WebServices) throw EKrvDFeException("Serviços web da NF-e não disponíveis nesta versão");
  std::string msg;
  const bool r = WebServices->EnviaEvento(idLote, msg);
  if (!r) GerarException(msg);
  return r;
}

// The `<=` relies on the enumeration listing layout versions in ascending order. Layouts up to
// 3.10 give veqr000; later ones keep version 2 or 3 and turn any other setting into veqr100.
// GetURLQRCode writes both veqr000 and veqr100 as version 1.
TpcnVersaoQrCode TKrvNFe::AjustarVersaoQRCode(TpcnVersaoQrCode versaoQRCode, TpcnVersaoDF versaoXML) {
  if (versaoXML <= ve310) return veqr000;
  if (versaoQRCode == veqr200 || versaoQRCode == veqr300) return versaoQRCode;
  return veqr100;
}

std::string TKrvNFe::GetURLQRCode(TNFe& nfe) {
  TGeralConfNFe& geral = Configuracoes().Geral();
  bool ok = false;
  const TpcnVersaoDF versaoXML = DblToVersaoDF(ok, nfe.infNFe.Versao);
  const TpcnVersaoQrCode versao = AjustarVersaoQRCode(geral.VersaoQRCode, versaoXML);
  const int numeroVersao = versao == veqr300 ? 3 : versao == veqr200 ? 2 : 1;
  const std::string uf = CodigoUFParaUF(nfe.Ide.cUF);
  const std::string base =
      LerURLDeParams("NFCe", uf, nfe.Ide.tpAmb, "URL-QRCode", static_cast<double>(numeroVersao));
  const std::string chave = ExtrairChaveAcesso(nfe.infNFe.ID);
  const std::string tpAmb = TpAmbToStr(nfe.Ide.tpAmb);
  const std::string destinatario = Trim(!nfe.Dest.idEstrangeiro.empty()
                                            ? nfe.Dest.idEstrangeiro
                                            : UpperCase(OnlyAlphaNum(nfe.Dest.CNPJCPF)));
  const std::string vNF = Dois(nfe.Total.ICMSTot.vNF);
  const std::string vICMS = Dois(nfe.Total.ICMSTot.vICMS);
  const TDateTimeParts d = DecodeDateTime(nfe.Ide.dEmi);
  const std::string dia = IntToStrZero(d.day, 2);
  // The state decides the letter case of the digest and the date. The final hash does not follow
  // it and stays upper case.
  const bool minusculas = nfe.Ide.cUF == 35 || nfe.Ide.cUF == 41 || nfe.Ide.cUF == 50;
  const std::string digVal = Hexa(nfe.signature.DigestValue, minusculas);
  const std::string dhEmi =
      Hexa(DateTimeTodh(nfe.Ide.dEmi, Configuracoes().WebServices().TimeZoneConf, uf), minusculas);
  const int idToken = StrToIntDef(Trim(geral.IdCSC()), 0);
  // A configured id of "000001" is parsed to 1, then written as "000001" in version 1 and as "1"
  // in later versions. Text that is not a number counts as 0.
  const std::string idTokenTexto = numeroVersao == 1 ? IntToStrZero(idToken, 6) : std::to_string(idToken);
  std::string token = geral.CSC();
  if (token.empty()) {
    // Built from the token id as this text version writes it (zero-padded only in version 1).
    token = chave.substr(6, 8) + "20" + chave.substr(2, 2) +
            (idTokenTexto.size() > 2 ? idTokenTexto.substr(2, 4) : "");
  }
  auto hash = [](const std::string& texto) { return Hexa(Sha1(texto), false); };
  // The emission type is read from the key itself, not from the configuration, so a note keeps its
  // offline form whatever is configured now.
  const bool offline = ExtrairTipoEmissaoChave(chave) == 9;

  if (numeroVersao == 1) {
    std::string p = "chNFe=" + chave + "&nVersao=100&tpAmb=" + tpAmb;
    if (!destinatario.empty()) p += "&cDest=" + destinatario;
    p += "&dhEmi=" + dhEmi + "&vNF=" + vNF + "&vICMS=" + vICMS + "&digVal=" + digVal + "&cIdToken=";
    // The hash covers the same parameter text that goes into the address, plus the token, which is
    // never written out. Changing the order or format of a parameter must therefore happen in `p`,
    // where both uses see it.
    return base + (base.find('?') == std::string::npos ? "?" : "&") + p + idTokenTexto +
           "&cHashQRCode=" + hash(p + idTokenTexto + token);
  }
  // An endpoint address that already contains "?p=" is used as it is, so the parameter is not
  // opened twice.
  const std::string prefixo = base.find("?p=") == std::string::npos ? base + "?p=" : base;
  if (numeroVersao == 2) {
    std::string p = chave + "|2|" + tpAmb + "|";
    // Offline notes add day, total and digest between the environment and the token id, for
    // example "|05|10.00|" followed by the digest.
    if (offline) p += dia + "|" + vNF + "|" + digVal + "|";
    return prefixo + p + idTokenTexto + "|" + hash(p + idTokenTexto + token);
  }
  std::string p = chave + "|3|" + tpAmb;
  if (offline) {
    std::string tipo;
    if (!nfe.Dest.idEstrangeiro.empty()) tipo = "3";
    // Eleven characters give type 2 and fourteen give type 1. With no recipient at all the type
    // and the document are empty but their bars remain: day 05 and total 10.00 give "|05|10.00||".
    const size_t n = OnlyAlphaNum(nfe.Dest.CNPJCPF).size();
    if (n == 11) tipo = "2";
    if (n == 14) tipo = "1";
    p += "|" + dia + "|" + vNF + "|" + tipo + "|" + destinatario;
    // The right-hand side is evaluated before the append, so the hash covers everything from the
    // key to the recipient and not its own separator.
    p += "|" + SSL().CalcHash(p, dgstSHA1, outBase64, true);
  }
  return prefixo + p;
}

std::string TKrvNFe::GetURLConsultaNFCe(int cUF, TKrvTipoAmbiente tipoAmbiente, double versao) {
  bool ok = false;
  const TpcnVersaoQrCode v = AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, DblToVersaoDF(ok, versao));
  return LerURLDeParams("NFCe", CodigoUFParaUF(cUF), tipoAmbiente, "URL-ConsultaNFCe", VersaoQrCodeToDbl(v));
}

// The result is empty when the layout has no schema name, and otherwise whatever
// LocalizarArquivoSchema stores in `arquivo`.
std::string TKrvNFe::GerarNomeArqSchema(TLayOut layOut, double versaoServico) {
  const std::string base = SchemaDoServico(LayOutToServico(layOut));
  std::string arquivo;
  if (!base.empty()) LocalizarArquivoSchema(base, versaoServico, arquivo);
  return arquivo;
}

// Version 0 means no file. The folder is joined without a separator, so PathSchemas() has to end
// in one. Version 1 ends the name in "_v1.00.xsd", and the EPEC schema also has the model name
// before that suffix.
std::string TKrvNFe::GerarNomeArqSchemaEvento(TSchemaNFe schemaEvento, double versaoServico) {
  if (versaoServico == 0) return "";
  return Configuracoes().Arquivos().PathSchemas() + SchemaEventoToStr(schemaEvento) +
         (schemaEvento == scheventoEPEC ? GetNomeModeloDFe() : "") + "_v" + FloatToString(versaoServico, '.', 2) +
         ".xsd";
}

void TKrvNFe::LerServicoDeParams(TLayOut layOutServico, double& versao, std::string& url, std::string& servico,
                                 std::string& soapAction) {
  auto& c = Configuracoes();
  std::string uf = c.WebServices().UF();
  // In these two contingency modes the lookup uses the contingency server's own entry instead of
  // the state's.
  if (c.Geral().FormaEmissao == teSVCAN) uf = "SVC-AN";
  if (c.Geral().FormaEmissao == teSVCRS) uf = "SVC-RS";
  // `versao` goes into the base lookup holding the configured layout version, while the texts are
  // emptied so no value from an earlier call survives.
  versao = VersaoDFToDbl(c.Geral().VersaoDF);
  url.clear();
  servico.clear();
  soapAction.clear();
  TKrvDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, c.WebServices().Ambiente, LayOutToServico(layOutServico),
                              versao, url, servico, soapAction);
}

std::string TKrvNFe::LerVersaoDeParams(TLayOut layOutServico) {
  auto& c = Configuracoes();
  const double v = TKrvDFe::LerVersaoDeParams(GetNomeModeloDFe(), c.WebServices().UF(), c.WebServices().Ambiente,
                                              LayOutToServico(layOutServico), VersaoDFToDbl(c.Geral().VersaoDF));
  return FloatToString(v, '.', 2);
}

// Answers false for layouts 2.00 and 3.00, and for the NFC-e of state 13 in layout 3.10. Any other
// combination, including versions not named here, answers true.
bool TKrvNFe::EhAutorizacao(TpcnVersaoDF versao, TpcnModeloDF modelo, int ufCodigo) {
  if (versao == ve200 || versao == ve300) return false;
  if (versao == ve310 && modelo == moNFCe && ufCodigo == 13) return false;
  return true;
}

}  // namespace kv::fiscal
