// The SOAP web-service base of every call to a tax authority: one object per service, each call
// running the fixed sequence of Executar (prepare, build the request, wrap it in a SOAP 1.2
// envelope, save it, post it through the security facade, read and save the answer).
//
// Invariants:
// - the envelope is written without any whitespace; a signed request goes without XML declaration,
//   any other request gets the UTF-8 one;
// - a time-out of the transport raises EKrvDFeExceptionTimeOut ("Connection Time Out"), any other
//   transport failure the transport's own exception: callers decide by exception class and the
//   service's cStat (0 after a failure), never by message text;
// - an answer that holds none of the service's result elements raises, it is never taken as empty;
// - a failure in sending leaves no answer file; a failure in reading the answer still saves it.
#pragma once

#include <string>
#include <vector>

#include "fiscal/component/KrvDFe.h"

namespace kv::fiscal {

struct TGeradorOpcoes;
class TKrvXmlWriterOptions;

class TDFeWebService {
 public:
  explicit TDFeWebService(TKrvDFe& owner);
  virtual ~TDFeWebService() = default;
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  std::string SoapVersion = "soap12";
  std::string SoapEnvelopeAtributtes;
  std::string HeaderElement = "nfeCabecMsg";
  std::string BodyElement = "nfeDadosMsg";
  std::string Servico, SoapAction, MimeType, AuthorizationHeader, URL, VersaoServico, CabMsg;
  std::string DadosMsg, EnvelopeSoap, RetornoWS, RetWS, Msg;
  std::string ArqEnv, ArqResp;
  bool ValidateReturnCode = true;

  virtual bool Executar();
  virtual void Clear();
  virtual std::string ClassName() const = 0;

  // The content of the first element among `nomes` (local name, any prefix, any letter case) in
  // `texto`, trimmed; empty when none has content.
  static std::string ExtrairElemento(const std::string& texto, const std::vector<std::string>& nomes);

  // The configured alert format, accent and blank removal, indentation and line-break marker, into
  // the options of a text generator or of a DOM writer.
  void ConfigurarOpcoes(TGeradorOpcoes& opcoes);
  void ConfigurarOpcoes(TKrvXmlWriterOptions& opcoes);

 protected:
  virtual void RegistrarLog(const std::string& texto, bool exibir);
  [[noreturn]] void LevantarErro(const std::string& texto);
  virtual void PrepararServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void MontarEnvelopeSoap();
  virtual void SalvarEnvio();
  virtual void EnviarDados();
  virtual bool TratarResposta();
  virtual void SalvarResposta();
  virtual void EncerrarServico() {}
  virtual void VerificarRespostaVazia();
  virtual std::string MontarBaseServico();
  virtual std::string MontarTextoLog() { return ""; }
  virtual std::string MontarCabecalhoSoap();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string MontarUFSoap();
  virtual std::string PrefixoArquivo();
  // RetWS := the answer's result element among `nomes`, then VerificarRespostaVazia.
  void ExtrairResposta(const std::vector<std::string>& nomes);

  TKrvDFe& FOwner;
  TConfiguracoes& FConfiguracoes;
};

}  // namespace kv::fiscal
