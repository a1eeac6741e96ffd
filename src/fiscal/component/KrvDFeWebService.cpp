/*
 * Runs one SOAP call to a fiscal web service from start to end. Executar drives a fixed order:
 * address, service and action are resolved, the message is built and wrapped in an envelope, the
 * request is saved, sent, and the answer interpreted and saved. The steps share state through
 * fields: DadosMsg goes into EnvelopeSoap, the raw answer lands in RetornoWS, and the part
 * extracted from it in RetWS. Several base steps only raise an error, so a concrete service has to
 * replace them.
 */
#include "fiscal/component/KrvDFeWebService.h"

#include "fiscal/component/KrvDFeHttpCurl.h"

#include <iostream>
#include "fiscal/model/KrvUtil.h"
#include "fiscal/writer/KrvXmlWriter.h"
#include "fiscal/writer/pcnGerador.h"

namespace kv::fiscal {

namespace {

constexpr const char* kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

bool Assinado(const std::string& s) { return LowerCase(s).find("<signature") != std::string::npos; }

// Bytes from 0x80 up count as name characters, so a multi-byte UTF-8 name is not cut. The cast is
// needed because isalnum is undefined for negative char values.
bool CaractereDeNome(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

TDFeWebService::TDFeWebService(TKrvDFe& owner) : FOwner(owner), FConfiguracoes(owner.Configuracoes()) {
  SoapEnvelopeAtributtes =
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";
}

namespace {

// A template, because the two option types need only share these field names.
template <typename Opcoes>
void CopiarOpcoes(TConfiguracoes& c, Opcoes& o) {
  o.FormatoAlerta = c.Geral().FormatoAlerta();
  o.RetirarAcentos = c.Geral().RetirarAcentos;
  o.RetirarEspacos = c.Geral().RetirarEspacos;
  o.IdentarXML = c.Geral().IdentarXML;
  o.QuebraLinha = c.WebServices().QuebradeLinha;
}

}  // namespace

void TDFeWebService::ConfigurarOpcoes(TGeradorOpcoes& opcoes) { CopiarOpcoes(FConfiguracoes, opcoes); }
void TDFeWebService::ConfigurarOpcoes(TKrvXmlWriterOptions& opcoes) { CopiarOpcoes(FConfiguracoes, opcoes); }

void TDFeWebService::Clear() {
  DadosMsg.clear();
  RetornoWS.clear();
  RetWS.clear();
  Msg.clear();
}

// The log hook comes first; the console is used only if it left the text unhandled and both exibir
// and Visualizar are set.
void TDFeWebService::RegistrarLog(const std::string& texto, bool exibir) {
  if (texto.empty()) return;
  bool tratado = false;
  FOwner.FazerLog(texto, tratado);
  // Asked to be seen: this component has no window of its own, so the text goes to the console.
  if (!tratado && exibir && FConfiguracoes.WebServices().Visualizar) std::cerr << texto << std::endl;
}

void TDFeWebService::LevantarErro(const std::string& texto) {
  FOwner.GerarException(texto);
  // Even marked handled by the log hook the call stops here: going on would send to no address, or a
  // batch the checks refused.
  throw EKrvDFeException(texto);
}

void TDFeWebService::PrepararServico() {
  Clear();
  DefinirURL();
  if (URL.empty()) LevantarErro("URL não definida para: " + ClassName());
  DefinirServicoEAction();
  if (Servico.empty()) LevantarErro("Servico não definido para: " + ClassName());
  if (SoapAction.empty()) LevantarErro("SoapAction não definido para: " + ClassName());
  // "*" marks a service without an action. It must be cleared after the empty check above, which
  // would otherwise refuse the service.
  if (SoapAction == "*") SoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  Servico.clear();
  SoapAction.clear();
  LevantarErro("DefinirServicoEAction não implementado para: " + ClassName());
}
void TDFeWebService::DefinirURL() { LevantarErro("DefinirURL não implementado para: " + ClassName()); }
void TDFeWebService::DefinirDadosMsg() {
  DadosMsg.clear();
  LevantarErro("DefinirDadosMsg não implementado para: " + ClassName());
}
// No return statement is needed because LevantarErro always throws; if it could return, this
// method and GerarVersaoDadosSoap would run off their end.
bool TDFeWebService::TratarResposta() { LevantarErro("TratarResposta não implementado para: " + ClassName()); }
std::string TDFeWebService::GerarVersaoDadosSoap() {
  LevantarErro("GerarVersaoDadosSoap não implementado para: " + ClassName());
}

std::string TDFeWebService::MontarBaseServico() { return FOwner.GetNameSpaceURI() + "/wsdl/"; }
std::string TDFeWebService::MontarCabecalhoSoap() { return MontarUFSoap() + GerarVersaoDadosSoap(); }
std::string TDFeWebService::MontarUFSoap() {
  return "<cUF>" + std::to_string(FConfiguracoes.WebServices().UFCodigo()) + "</cUF>";
}
std::string TDFeWebService::PrefixoArquivo() { return FormatDateTime("yyyymmddhhnnss", NowLocal()); }

// SoapVersion is used as the namespace prefix, so SoapEnvelopeAtributtes must declare it; the
// constructor's default declares soap12. DadosMsg is inserted as it stands and must already be
// well-formed XML.
void TDFeWebService::MontarEnvelopeSoap() {
  const std::string& p = SoapVersion;
  std::string e = "<" + p + ":Envelope " + SoapEnvelopeAtributtes + ">";
  // Without a HeaderElement the header builder is not called, so such a service needs no
  // GerarVersaoDadosSoap.
  if (!HeaderElement.empty())
    e += "<" + p + ":Header><" + HeaderElement + " xmlns=\"" + Servico + "\">" + MontarCabecalhoSoap() + "</" +
         HeaderElement + "></" + p + ":Header>";
  e += "<" + p + ":Body><" + BodyElement + " xmlns=\"" + Servico + "\">" + DadosMsg + "</" + BodyElement + "></" + p +
       ":Body></" + p + ":Envelope>";
  EnvelopeSoap = e;
}

// Runs before the transmission, so the request is kept even when sending fails. The saved envelope
// lacks the XML declaration that EnviarDados may still put in front.
void TDFeWebService::SalvarEnvio() {
  if (ArqEnv.empty()) return;
  const std::string prefixo = PrefixoArquivo();
  if (FConfiguracoes.Geral().Salvar)
    FOwner.Gravar(prefixo + "-" + ArqEnv + ".xml", DadosMsg, "", Assinado(DadosMsg));
  if (FConfiguracoes.WebServices().Salvar)
    FOwner.Gravar(prefixo + "-" + ArqEnv + "-soap.xml", EnvelopeSoap, "", Assinado(EnvelopeSoap));
}

void TDFeWebService::SalvarResposta() {
  if (ArqResp.empty()) return;
  const std::string prefixo = PrefixoArquivo();  // may change ArqResp
  if (FConfiguracoes.Geral().Salvar) FOwner.Gravar(prefixo + "-" + ArqResp + ".xml", RetWS, "", true);
  if (FConfiguracoes.WebServices().Salvar) FOwner.Gravar(prefixo + "-" + ArqResp + "-soap.xml", RetornoWS, "", true);
}

void TDFeWebService::EnviarDados() {
  RetWS.clear();
  RetornoWS.clear();
  auto& cert = FConfiguracoes.Certificados();
  const bool temCertificado =
      !cert.NumeroSerie().empty() || !cert.DadosPFX().empty() || !cert.ArquivoPFX().empty();
  if (temCertificado && cert.VerificarValidade) {
    const TDateTime vence = FOwner.SSL().CertDataVenc();
    // Compares date and time, so on its last day the certificate is accepted until the exact
    // moment, although the message shows only the date.
    if (NowLocal() > vence)
      throw EKrvDFeException("Data de Validade do Certificado já expirou: " + FormatDateTime("dd/mm/yyyy", vence));
  }
  const bool ehXml = MimeType.empty() || LowerCase(MimeType).find("xml") != std::string::npos;
  // A signed envelope is sent exactly as built. Otherwise 50 characters are enough to find a
  // declaration: kDeclaracao has 38, so an envelope that already starts with it is not given a
  // second one.
  if (ehXml && !EnvelopeSoap.empty() && !Assinado(EnvelopeSoap)) {
    const std::string ini = LowerCase(EnvelopeSoap.substr(0, 50));
    const size_t enc = ini.find("encoding");
    if (enc == std::string::npos || ini.find("utf-8", enc) == std::string::npos) {
      if (EnvelopeSoap.rfind("<?", 0) == 0) {
        const size_t f = EnvelopeSoap.find("?>");
        if (f != std::string::npos) EnvelopeSoap.erase(0, f + 2);
      }
      EnvelopeSoap = kDeclaracao + EnvelopeSoap;
    }
  }
  TDFeSSL& ssl = FOwner.SSL();
  // Each turn is one attempt. The loop keeps no count: the OnTransmitError hook alone decides how
  // often to retry.
  for (;;) {
    bool retentar = false, tratado = false;
    RetWS.clear();
    RetornoWS.clear();
    int http = 0, interno = 0;
    std::exception_ptr falha;
    try {
      if (FOwner.OnTransmit) {
        FOwner.OnTransmit(EnvelopeSoap, URL, SoapAction, MimeType, RetornoWS, http, interno);
        // With OnTransmit set the hook replaces the transport, and only a non-zero internal code
        // or an exception counts as failure, not the HTTP status.
        if (interno != 0) throw EKrvDFeException("Erro ao Transmitir");
      } else {
        try {
          RetornoWS = ssl.Enviar(EnvelopeSoap, URL, SoapAction, MimeType, AuthorizationHeader, ValidateReturnCode);
        } catch (...) {
          // Copied before the exception leaves; otherwise the error hook would see zeros and the
          // time-out test below would never match.
          http = ssl.HTTPResultCode();
          interno = ssl.InternalErrorCode();
          throw;
        }
        http = ssl.HTTPResultCode();
        interno = ssl.InternalErrorCode();
      }
      return;
    } catch (...) {
      falha = std::current_exception();
    }
    if (FOwner.OnTransmitError) FOwner.OnTransmitError(http, interno, URL, EnvelopeSoap, SoapAction, retentar, tratado);
    // Tested before tratado, so a hook that sets both gets another attempt.
    if (retentar) continue;
    if (tratado) return;  // the hook took care of it: whatever the answer holds goes on
    if (interno == TDFeHttpCurl::kCodigoTimeOut) throw EKrvDFeExceptionTimeOut("Connection Time Out");
    // Rethrown to recover its type: the component's own exceptions pass unchanged, other standard
    // ones become EKrvWinReqResp with the same text.
    try {
      std::rethrow_exception(falha);
    } catch (const EKrvDFeException&) {
      throw;
    } catch (const std::exception& e) {
      throw EKrvWinReqResp(e.what());
    }
  }
}

void TDFeWebService::VerificarRespostaVazia() {
  if (!RetWS.empty()) return;
  std::string m = "Erro ao obter resposta do webservice.";
  if (!RetornoWS.empty()) m += "\r\n" + RetornoWS;
  LevantarErro(m);
}

// Scans the text without an XML parser, ignoring case and namespace prefix. The order of nomes is
// a priority: the whole text is searched for one name before the next is tried. For "ret",
// `<a:Ret/><b:ret> X </b:ret>` skips the empty element and gives "X".
std::string TDFeWebService::ExtrairElemento(const std::string& texto, const std::vector<std::string>& nomes) {
  // Positions found in this copy are used to cut texto, so LowerCase must keep the byte length.
  const std::string baixo = LowerCase(texto);
  for (const auto& nome : nomes) {
    const std::string n = LowerCase(nome);
    size_t p = 0;
    while ((p = baixo.find('<', p)) != std::string::npos) {
      size_t q = p + 1;
      if (q < baixo.size() && (baixo[q] == '/' || baixo[q] == '?' || baixo[q] == '!')) {
        p = q;
        continue;
      }
      size_t fimNome = q;
      while (fimNome < baixo.size() && (CaractereDeNome(baixo[fimNome]) || baixo[fimNome] == ':')) ++fimNome;
      const std::string qualificado = baixo.substr(q, fimNome - q);
      const size_t dois = qualificado.rfind(':');
      const std::string local = dois == std::string::npos ? qualificado : qualificado.substr(dois + 1);
      if (local != n) {
        p = fimNome;
        continue;
      }
      const size_t fimTag = baixo.find('>', fimNome);
      if (fimTag == std::string::npos) break;
      if (baixo[fimTag - 1] == '/') {  // an empty element
        p = fimTag;
        continue;
      }
      const size_t fecha = baixo.find("</" + qualificado + ">", fimTag);
      // An unclosed element, as in a truncated answer, ends the search for this name only.
      if (fecha == std::string::npos) break;
      const std::string conteudo = Trim(texto.substr(fimTag + 1, fecha - fimTag - 1));
      if (!conteudo.empty()) return conteudo;
      p = fecha;
    }
  }
  return "";
}

void TDFeWebService::ExtrairResposta(const std::vector<std::string>& nomes) {
  RetWS = ExtrairElemento(RetornoWS, nomes);
  VerificarRespostaVazia();
}

// Returns false also for a failure that a hook handled. Errors from PrepararServico reach the
// caller directly, before the closing guard exists.
bool TDFeWebService::Executar() {
  RegistrarLog("Inicio " + ClassName(), false);
  PrepararServico();
  bool resultado = false;
  struct Encerrar {
    TDFeWebService* s;
    // Runs on every exit from here on, including exceptions. EncerrarServico must not throw, since
    // an exception leaving a destructor ends the program.
    ~Encerrar() { s->EncerrarServico(); }
  } encerrar{this};
  DefinirDadosMsg();
  MontarEnvelopeSoap();
  SalvarEnvio();
  try {
    EnviarDados();
    try {
      resultado = TratarResposta();
      if (FOwner.OnTransmitted) FOwner.OnTransmitted(EnvelopeSoap, FOwner.SSL().HTTPResultCode());
    } catch (...) {
      // An answer that could not be interpreted is still logged and saved before the error moves
      // to the outer handlers.
      RegistrarLog(MontarTextoLog(), true);
      SalvarResposta();
      throw;
    }
    RegistrarLog(MontarTextoLog(), true);
    SalvarResposta();
  } catch (const EKrvDFeException& e) {
    bool tratado = false;
    FOwner.FazerLog(std::string("ERRO: ") + e.what(), tratado);
    if (!tratado) throw;
    return false;
  } catch (const std::exception& e) {
    // False is returned only if GerarException itself comes back without throwing.
    FOwner.GerarException(e.what());
    return false;
  }
  return resultado;
}

}  // namespace kv::fiscal
