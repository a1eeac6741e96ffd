// The NF-e / NFC-e document component: the base component with the NF-e configuration and the
// notes; it signs and validates a batch before handing it to the web services, writes the NFC-e
// QR-code text (versions 1 to 3, online and offline) and the consultation URL, names the XSD files
// and classifies status codes.
// Invariants: a batch holds 1 to 50 notes before anything is signed; the QR-code hash of versions 1
// and 2 is the SHA-1 of the parameters, the token id and the CSC, in upper-case hexadecimal.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fiscal/component/KrvDFe.h"
#include "fiscal/component/KrvNFeNotasFiscais.h"

namespace kv::fiscal {

// What the component needs of the web-service container: sending a signed and validated batch,
// consulting a key for its protocol, and sending the queued events.
class TWebServicesNFeBase {
 public:
  virtual ~TWebServicesNFeBase() = default;
  // Clears the results of the last authorisation and receipt query.
  virtual void LimparEnvio() {}
  virtual bool Envia(const std::string& lote, bool sincrono, bool zipado) = 0;
  // The authorisation protocol of a key; false with the reason in `msg`.
  virtual bool ConsultarProtocolo(const std::string& chave, std::string& protocolo, std::string& msg) {
    msg = "Consulta não disponível nesta versão";
    return false;
  }
  // Sends the queued events as batch `idLote`; false with the reason in `msg`.
  virtual bool EnviaEvento(int64_t idLote, std::string& msg) {
    msg = "Envio de eventos não disponível nesta versão";
    return false;
  }
};

// What sending needs of one queued event: the fields it completes from the loaded notes.
struct TEventoPendente {
  std::string* chNFe;
  std::string* CNPJ;
  int* nSeqEvento;
  TKrvTipoAmbiente* tpAmb;
  TKrvTipoEvento tpEvento;
  std::string* nProt;  // detEvento's protocol number
};

// The queued event batch as the component sees it.
class TEventosNFeBase {
 public:
  virtual ~TEventosNFeBase() = default;
  virtual size_t Count() const = 0;
  virtual TEventoPendente Item(size_t i) = 0;
};

class TEventoNFe;

class TKrvNFe : public TKrvDFe {
 public:
  TKrvNFe();
  ~TKrvNFe() override;

  TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(TKrvDFe::Configuracoes()); }
  TNotasFiscais& NotasFiscais() { return *FNotasFiscais; }
  TStatusKrvNFe Status() const { return FStatus; }
  void SetStatus(TStatusKrvNFe s);
  // The web-service container; the component does not send without one.
  std::unique_ptr<TWebServicesNFeBase> WebServices;

  // The queued event batch and its envEvento writer, owned here and sent through `WebServices`.
  TEventoNFe& EventoNFe() { return *FEventoNFe; }

  bool Enviar(int64_t lote, bool imprimir = false, bool sincrono = true, bool zipado = false);
  // Completes the queued events from the loaded notes and sends them.
  bool EnviarEvento(int64_t idLote);
  bool Enviar(const std::string& lote, bool imprimir = false, bool sincrono = true, bool zipado = false);

  std::string GetURLQRCode(TNFe& nfe);
  std::string GetURLConsultaNFCe(int cUF, TKrvTipoAmbiente tipoAmbiente, double versao);
  static TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode versaoQRCode, TpcnVersaoDF versaoXML);
  std::string GerarNomeArqSchema(TLayOut layOut, double versaoServico);
  std::string GerarNomeArqSchemaEvento(TSchemaNFe schemaEvento, double versaoServico);
  void LerServicoDeParams(TLayOut layOutServico, double& versao, std::string& url, std::string& servico,
                          std::string& soapAction);
  std::string LerVersaoDeParams(TLayOut layOutServico);
  static bool EhAutorizacao(TpcnVersaoDF versao, TpcnModeloDF modelo, int ufCodigo);
  static bool CstatConfirmada(int v) { return v == 100 || v == 120 || v == 150; }
  static bool CstatProcessado(int v) { return v == 100 || v == 120 || v == 150; }
  static bool CstatCancelada(int v) { return v == 101 || v == 135 || v == 151 || v == 155; }

  std::string SchemaDoServico(const std::string& servico) override;
  std::string GetNomeModeloDFe() override;
  std::string GetNameSpaceURI() override { return "http://www.portalfiscal.inf.br/nfe"; }
  using TKrvDFe::LerServicoDeParams;
  using TKrvDFe::LerVersaoDeParams;

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override {
    return std::make_unique<TConfiguracoesNFe>(this);
  }

 private:
  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TEventoNFe> FEventoNFe;
  TStatusKrvNFe FStatus = stIdle;
};

}  // namespace kv::fiscal
