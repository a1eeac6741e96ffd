// The NF-e web services: the NF-e layer over the SOAP base (endpoint from the table, no SOAP header
// from layout 4.00 on, the component's status while a call runs), authorisation (synchronous and
// asynchronous), the receipt query with its waiting loop, the consultation by access key, and the
// container the component sends through.
//
// Invariants:
// - a note's XML becomes nfeProc only after a protocol of its own key, with its own digest value,
//   that authorises it; the protocol element is the one received, parsed and serialised again;
// - a synchronous request answered "received" (103) with a receipt number runs the receipt query,
//   so a note the authority did authorise is never reported as refused;
// - a rejection, a refused answer or a transport failure leaves the note as it was.
#pragma once

#include <memory>
#include <string>

#include "fiscal/component/KrvDFeWebService.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/component/KrvNFeRetornos.h"

namespace kv::fiscal {

class TNFeWebService : public TDFeWebService {
 public:
  explicit TNFeWebService(TKrvNFe& owner);
  TStatusKrvNFe Status = stIdle;
  TLayOut Layout = LayNfeStatusServico;
  // The model a key's digits 21 and 22 name; the configured model for an empty or unknown one.
  TpcnModeloDF ModeloPelaChave(const std::string& chave);

 protected:
  void Clear() override;
  void PrepararServico() override;
  void DefinirURL() override;
  void EncerrarServico() override;
  std::string GerarVersaoDadosSoap() override;
  // Looks the layout's endpoint up for a model prefix, state and environment.
  void LerEndpoint(const std::string& prefixo, const std::string& uf, TKrvTipoAmbiente amb, double versao);
  TKrvNFe& FNFe;
  TConfiguracoesNFe& FConfNFe;
  std::string FOldHeaderElement;
  TSSLType FOldSSLType = LT_TLSv1_2;
};

// Writes an authorising protocol into its note: the digest check, the protocol record, the nfeProc
// document and (unless `gravar` is off) its files. Shared by the authorisation, the receipt query and
// the consultation.
void AplicarProtocoloNaNota(TNFeWebService& ws, TKrvNFe& nfe, NotaFiscal& nota, const TProtDFe& prot,
                            const std::string& versao, bool gerarProc, bool conferirDigest = true,
                            bool gravar = true);
// The note's XML becomes nfeProc: its NFe element (out of a bare note or an nfeProc) and the given
// protNFe element. False, the note unchanged, when the note holds no NFe element.
bool MontarNfeProc(TNFeWebService& ws, TKrvNFe& nfe, NotaFiscal& nota, const std::string& xmlProt,
                   const std::string& versao);

class TNFeRecepcao : public TNFeWebService {
 public:
  TNFeRecepcao(TKrvNFe& owner, TNotasFiscais& notas);
  std::string ClassName() const override { return "TNFeRecepcao"; }
  void Clear() override;

  std::string Lote;
  bool Sincrono = false, Zipado = false;
  std::string Recibo, versao, verAplic, xMotivo, Protocolo;
  TKrvTipoAmbiente TpAmb = taHomologacao;
  int cStat = 0, cUF = 0, TMed = 0;
  TDateTime dhRecbto = 0;
  const TRetConsSitNFe& RetornoSincrono() const { return *FRetornoSincrono; }
  [[noreturn]] void Falhar(const std::string& texto) { LevantarErro(texto); }

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarTextoLog() override;
  std::string PrefixoArquivo() override;

 private:
  TNotasFiscais& FNotas;
  TpcnVersaoDF FVersaoDF = ve400;
  std::unique_ptr<TRetConsSitNFe> FRetornoSincrono;
  std::unique_ptr<TretEnvDFe> FRetornoAssincrono;
};

class TNFeRetRecepcao : public TNFeWebService {
 public:
  TNFeRetRecepcao(TKrvNFe& owner, TNotasFiscais& notas);
  std::string ClassName() const override { return "TNFeRetRecepcao"; }
  void Clear() override;
  bool Executar() override;

  std::string Recibo, Protocolo, ChaveNFe, versao, verAplic, xMotivo, xMsg;
  TKrvTipoAmbiente TpAmb = taHomologacao;
  int cStat = 0, cUF = 0, cMsg = 0;
  const TRetConsReciDFe& NFeRetorno() const { return *FRetorno; }
  // How many queries the last Executar made.
  int Consultas = 0;
  [[noreturn]] void Falhar(const std::string& texto) { LevantarErro(texto); }

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarTextoLog() override;
  std::string PrefixoArquivo() override;
  // Restores the transport settings only: the status stays until the waiting loop ends.
  void EncerrarServico() override;

 private:
  bool AplicarProtocolos();
  TNotasFiscais& FNotas;
  TpcnVersaoDF FVersaoDF = ve400;
  std::unique_ptr<TRetConsReciDFe> FRetorno;
};

class TNFeConsulta : public TNFeWebService {
 public:
  TNFeConsulta(TKrvNFe& owner, TNotasFiscais& notas);
  std::string ClassName() const override { return "TNFeConsulta"; }
  void Clear() override;

  const std::string& NFeChave() const { return FNFeChave; }
  void SetNFeChave(const std::string& valor);
  std::string Protocolo, XMotivo, versao, verAplic;
  TDateTime DhRecbto = 0;
  TKrvTipoAmbiente TpAmb = taHomologacao;
  int cStat = 0, cUF = 0;
  TProtDFe protNFe;
  TRetCancNFe retCancNFe;
  std::vector<TEventoConsultado> procEventoNFe;
  // Also save each event of the answer as its own "-procEventoNFe.xml" file; off unless set.
  bool ExtrairEventos = false;
  // The consulted note's nfeProc content followed by the answer's events, in an NFeDFe document;
  // empty unless the note was found in the collection and the answer has events.
  std::string RetNFeDFe;

 protected:
  // Before layout 4.00 the SOAP header names the state of the key consulted.
  std::string MontarUFSoap() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarTextoLog() override;
  std::string PrefixoArquivo() override { return Trim(FNFeChave); }

 private:
  void AtualizarNota(NotaFiscal& nota, const TRetConsSitNFe& r);
  // Writes each procEventoNFe of an event block as its own file in the event folder.
  void SalvarEventos(const std::string& bloco, const std::string& versaoEvento);
  TNotasFiscais& FNotas;
  std::string FNFeChave;
};

// The authority's service status (consStatServ) for the configured state and environment.
class TNFeStatusServico : public TNFeWebService {
 public:
  explicit TNFeStatusServico(TKrvNFe& owner);
  std::string ClassName() const override { return "TNFeStatusServico"; }
  void Clear() override;

  std::string versao, verAplic, xMotivo, xObs;
  TKrvTipoAmbiente tpAmb = taHomologacao;
  int cStat = 0, cUF = 0, TMed = 0;

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarTextoLog() override;
};

// Sends the queued events as one signed and validated batch and brings each result back into its
// queued event; a registered event (135, 136, 155) becomes a procEventoNFe document.
class TNFeEnvEvento : public TNFeWebService {
 public:
  TNFeEnvEvento(TKrvNFe& owner, TEventoNFe& eventos);
  std::string ClassName() const override { return "TNFeEnvEvento"; }
  void Clear() override;

  int64_t idLote = 0;
  int cStat = 0;
  std::string xMotivo;
  TKrvTipoAmbiente TpAmb = taHomologacao;
  const TRetEventoNFe& EventoRetorno() const { return *FRetorno; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarTextoLog() override;
  std::string PrefixoArquivo() override { return std::to_string(idLote); }

 private:
  TEventoNFe& FEventos;
  std::unique_ptr<TRetEventoNFe> FRetorno;
};

// The container the component sends through.
class TWebServices : public TWebServicesNFeBase {
 public:
  explicit TWebServices(TKrvNFe& owner);
  void LimparEnvio() override;
  bool Envia(const std::string& lote, bool sincrono, bool zipado) override;
  bool ConsultarProtocolo(const std::string& chave, std::string& protocolo, std::string& msg) override;
  bool EnviaEvento(int64_t idLote, std::string& msg) override;

  // The queue of events to send: the component's `EventoNFe`.
  TEventoNFe& Eventos;
  // The services, made in this order and freed in the reverse one.
  TNFeStatusServico StatusServico;
  TNFeRecepcao Enviar;
  TNFeRetRecepcao Retorno;
  TNFeConsulta Consulta;
  TNFeEnvEvento EnvEvento;

 private:
  TKrvNFe& FOwner;
};

}  // namespace kv::fiscal
