// The base fiscal document component: owns the configuration tree, the security facade and the
// endpoint table; saves XML files, passes log lines to the host, turns errors into the component's
// exception, finds XSD schema files by name and version, and looks endpoints up.
//
// Invariants:
// - the endpoint table is loaded once, on the first lookup, and read only afterwards;
// - a saved file is written beside its final name and renamed over it, so a crash never leaves a
//   truncated note;
// - every error raised through GerarException was first logged as "ERRO: " + its text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/component/KrvDFeConfiguracoes.h"
#include "fiscal/component/KrvDFeExcecoes.h"
#include "fiscal/component/KrvDFeSSL.h"
#include "fiscal/component/KrvIniMemoria.h"

namespace kv::fiscal {

using TKrvGravarLog = std::function<void(const std::string& linha, bool& tratado)>;

class TKrvDFe {
 public:
  TKrvDFe();
  virtual ~TKrvDFe();
  TKrvDFe(const TKrvDFe&) = delete;
  TKrvDFe& operator=(const TKrvDFe&) = delete;

  TDFeSSL& SSL() { return *FSSL; }
  // The hook called before signing; it has no storage here: it is the one kept inside `SSL`.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar hook) { FSSL->AntesDeAssinar = std::move(hook); }
  TConfiguracoes& Configuracoes() { return *FConfiguracoes; }
  TKrvGravarLog OnGerarLog;
  // Told with the component whenever its status changes.
  std::function<void(TKrvDFe& componente)> OnStatusChange;
  // Transport hooks (none is assigned by the program; tests and integrations may): a replacement for
  // the HTTPS post (a non-zero internal code is a failure), the judge of a failed post (retry, or
  // handled: go on with whatever answer there is), and the notice of an envelope sent and answered.
  std::function<void(const std::string& dados, const std::string& url, const std::string& soapAction,
                     const std::string& mimeType, std::string& resposta, int& httpResultCode, int& internalErrorCode)>
      OnTransmit;
  std::function<void(int httpError, int internalError, const std::string& url, const std::string& dadosEnviados,
                     const std::string& soapAction, bool& retentar, bool& tratado)>
      OnTransmitError;
  std::function<void(const std::string& xml, int httpResultCode)> OnTransmitted;

  bool Gravar(const std::string& nomeArquivo, const std::string& conteudoXML, const std::string& aPath = "",
              bool conteudoEhUTF8 = true);
  void FazerLog(const std::string& msg, bool& tratado);
  // Logs "ERRO: " + text and raises EKrvDFeException unless the log hook marks it handled.
  void GerarException(const std::string& msg, const std::exception* causa = nullptr);

  virtual std::string SchemaDoServico(const std::string&) { return ""; }
  virtual std::string GetNomeModeloDFe() { return ""; }
  virtual std::string GetNameSpaceURI() { return ""; }
  static std::string VersaoDoNomeSchema(const std::string& arquivo);
  static std::string FormatarVersaoSchema(double versao);
  static double ConverterVersaoSchema(const std::string& texto);
  void LocalizarArquivoSchema(const std::string& nomeBase, double& versao, std::string& arquivo);

  // Endpoint table.
  void CarregarTabelaServicos();
  void LerServicoChaveDeParams(const std::string& nomeSessao, const std::string& nomeServico, double& versao,
                               std::string& url);
  void LerDeParams(const std::string& nomeSessao, const std::string& nomeServico, double& versao,
                   std::string& servico);
  void LerServicoDeParams(const std::string& modeloDFe, const std::string& uf, TKrvTipoAmbiente tipoAmbiente,
                          const std::string& nomeServico, double& versao, std::string& url, std::string& servico,
                          std::string& soapAction);
  void LerServicoDeParams(const std::string& modeloDFe, const std::string& uf, TKrvTipoAmbiente tipoAmbiente,
                          const std::string& nomeServico, double& versao, std::string& url);
  double LerVersaoDeParams(const std::string& modeloDFe, const std::string& uf, TKrvTipoAmbiente tipoAmbiente,
                           const std::string& nomeServico, double versaoBase);
  std::string LerURLDeParams(const std::string& modeloDFe, const std::string& uf, TKrvTipoAmbiente tipoAmbiente,
                             const std::string& nomeServico, double versaoBase);

 protected:
  // Second step of construction: makes the configuration through the derived component's choice
  // and copies its values into the facade.
  void Iniciar();
  virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

 private:
  std::unique_ptr<TDFeSSL> FSSL;
  std::unique_ptr<TConfiguracoes> FConfiguracoes;
  std::vector<std::string> FListaSchemas;
  std::string FPastaSchemasLida;
  TIniMemoria FTabela;
  bool FTabelaCarregada = false;
};

}  // namespace kv::fiscal
