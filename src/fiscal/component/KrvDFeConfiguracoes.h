// The configuration tree of a fiscal component, in five groups (Geral, WebServices, Certificados,
// Arquivos, RespTec), with the NF-e tree's extra settings.
//
// Invariants:
// - the back-end choices, certificate source and password, proxy, TLS version and time-outs reach the
//   component's security facade the moment they change (while the tree has an owner);
// - UF and UFCodigo always belong together; IdCSC is a number of at least six
//   digits (padded, never cut); the certificate password is
//   held scrambled, never in clear; CSC and CSRT are kept in memory only;
// - the endpoint table's text (Params) is read once, from the IniServicos file when it exists, else
//   from the table built into the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/component/KrvDFeSSL.h"
#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvUtil.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/model/pcnConversaoNFe.h"

namespace kv::fiscal {

class TKrvDFe;
class TConfiguracoes;

// The program's data folder (the "application folder" of saved files, schemas and the endpoint
// file), with a trailing separator.
std::string PastaAplicacao();
// The endpoint table built into the program.
const std::string& TabelaServicosEmbutida();

class TGeralConf {
 public:
  explicit TGeralConf(TConfiguracoes& c) : FConfiguracoes(c) {}
  virtual ~TGeralConf() = default;

  TSSLLib SSLLib() const { return FSSLLib; }
  void SetSSLLib(TSSLLib v);
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v);

  TKrvTipoEmissao FormaEmissao = teNormal;
  int FormaEmissaoCodigo() const { return static_cast<int>(FormaEmissao) + 1; }
  bool Salvar = true;
  bool ExibirErroSchema = true;
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(const std::string& v) { FFormatoAlerta = v; }
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool IdentarXML = false;
  bool ValidarDigest = true;

 private:
  void AtualizarSSLLib();
  TConfiguracoes& FConfiguracoes;
  TSSLLib FSSLLib = libNone;
  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  bool FSuspenderRecalculo = false;
  std::string FFormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
};

class TGeralConfNFe : public TGeralConf {
 public:
  using TGeralConf::TGeralConf;
  TpcnModeloDF ModeloDF() const { return FModeloDF; }
  void SetModeloDF(TpcnModeloDF v) { FModeloDF = v; }
  int ModeloDFCodigo() const { return FModeloDF == moNFCe ? 65 : 55; }
  TpcnVersaoDF VersaoDF = ve400;
  bool AtualizarXMLCancelado = false;
  const std::string& IdCSC() const { return FIdCSC; }
  void SetIdCSC(const std::string& v);
  const std::string& CSC() const { return FCSC; }
  void SetCSC(const std::string& v) { FCSC = Trim(v); }
  TpcnVersaoQrCode VersaoQRCode = veqr200;
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
  TForcarGeracaoTag ForcarGerarTagRejeicao906 = fgtNunca;

 private:
  TpcnModeloDF FModeloDF = moNFe;
  std::string FIdCSC, FCSC;
};

class TWebServicesConf {
 public:
  explicit TWebServicesConf(TConfiguracoes& c) : FConfiguracoes(c) {}

  const std::string& UF() const { return FUF; }
  int UFCodigo() const { return FUFCodigo; }
  void SetUF(const std::string& v);
  TKrvTipoAmbiente Ambiente = taHomologacao;
  int AmbienteCodigo() const { return Ambiente == taProducao ? 1 : 2; }
  bool Visualizar = false;
  const std::string& ProxyHost() const { return FProxyHost; }
  const std::string& ProxyPort() const { return FProxyPort; }
  const std::string& ProxyUser() const { return FProxyUser; }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyHost(const std::string& v);
  void SetProxyPort(const std::string& v);
  void SetProxyUser(const std::string& v);
  void SetProxyPass(const std::string& v);
  unsigned AguardarConsultaRet = 0;
  int Tentativas() const { return FTentativas; }
  void SetTentativas(int v) { FTentativas = v <= 0 ? 5 : v; }
  unsigned IntervaloTentativas() const { return FIntervaloTentativas; }
  void SetIntervaloTentativas(unsigned v) { FIntervaloTentativas = v < 1000 ? 1000 : v; }
  bool AjustaAguardaConsultaRet = false;
  bool Salvar = false;
  std::vector<std::string> Params;
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int v);
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v);
  std::string QuebradeLinha = "|";
  TKrvTimeZoneConf TimeZoneConf;
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v);
  std::string ResourceName = "KrvServicos";

  // Fills Params with the endpoint table: the IniServicos file when it exists, else the built-in one.
  void LerParams();

 private:
  TConfiguracoes& FConfiguracoes;
  std::string FUF = "SP";
  int FUFCodigo = 35;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  int FTentativas = 5;
  unsigned FIntervaloTentativas = 1000;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  TSSLType FSSLType = LT_TLSv1_2;
};

class TCertificadosConf {
 public:
  explicit TCertificadosConf(TConfiguracoes& c) : FConfiguracoes(c) {}
  const std::string& URLPFX() const { return FURLPFX; }
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  const std::string& DadosPFX() const { return FDadosPFX; }
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  std::string Senha() const { return EmbaralharSenha(FSenha, FK); }
  void SetURLPFX(const std::string& v);
  void SetArquivoPFX(const std::string& v);
  void SetDadosPFX(const std::string& v);
  void SetNumeroSerie(const std::string& v);
  void SetSenha(const std::string& v);
  bool VerificarValidade = true;

 private:
  TConfiguracoes& FConfiguracoes;
  std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie, FSenha, FK;
};

enum TTagOrdenacaoPath : uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

struct TDownloadConf {
  std::string PathDownload;
  bool SepararPorNome = false;
};

class TArquivosConf {
 public:
  explicit TArquivosConf(TConfiguracoes& c) : FConfiguracoes(c) {}
  virtual ~TArquivosConf() = default;

  std::string PathSalvar();
  void SetPathSalvar(const std::string& v) { FPathSalvar = v; }
  std::string PathSchemas();
  void SetPathSchemas(const std::string& v) { FPathSchemas = v; }
  std::string IniServicos();
  void SetIniServicos(const std::string& v) { FIniServicos = v; }
  bool Salvar = true;
  bool AdicionarLiteral = false;
  bool SepararPorCNPJ = false;
  bool SepararPorIE = false;
  bool SepararPorModelo = false;
  bool SepararPorAno = false;
  bool SepararPorMes() const { return FSepararPorMes; }
  void SetSepararPorMes(bool v);
  bool SepararPorDia() const { return FSepararPorDia; }
  void SetSepararPorDia(bool v);
  std::vector<TTagOrdenacaoPath> OrdenacaoPath;
  TDownloadConf DownloadDFe;

  // Composes a folder below APath (PathSalvar when empty) and creates it.
  std::string GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ = "",
                      const std::string& IE = "", TDateTime Data = 0, const std::string& ModeloDescr = "");

 protected:
  TConfiguracoes& FConfiguracoes;

 private:
  std::string PastaPadrao(std::string& valor, const std::string& sufixo);
  std::string FPathSalvar, FPathSchemas, FIniServicos;
  bool FSepararPorMes = false, FSepararPorDia = false;
};

class TArquivosConfNFe : public TArquivosConf {
 public:
  using TArquivosConf::TArquivosConf;
  bool EmissaoPathNFe = false;
  bool SalvarEvento = false;
  bool SalvarApenasNFeProcessadas = false;
  bool NormatizarMunicipios = false;
  std::string PathNFe, PathInu, PathEvento, PathArquivoMunicipios;

  std::string GetPathNFe(TDateTime Data = 0, const std::string& CNPJ = "", const std::string& IE = "",
                         int Modelo = 0);
  std::string GetPathEvento(TKrvTipoEvento tipoEvento, const std::string& CNPJ = "", const std::string& IE = "",
                            TDateTime Data = 0);
};

struct TRespTecConf {
  int IdCSRT = 0;
  std::string CSRT;
};

class TConfiguracoes {
 public:
  // Two-step construction: the groups are made by Criar, so that a derived tree chooses them.
  explicit TConfiguracoes(TKrvDFe* owner);
  virtual ~TConfiguracoes() = default;
  void Criar();

  TGeralConf& Geral() { return *FGeral; }
  TWebServicesConf& WebServices() { return *FWebServices; }
  TCertificadosConf& Certificados() { return *FCertificados; }
  TArquivosConf& Arquivos() { return *FArquivos; }
  TRespTecConf& RespTec() { return *FRespTec; }
  TKrvDFe* Owner() const { return FOwner; }
  // The facade the settings are forwarded to; null without an owner.
  TDFeSSL* SSL() const;

 protected:
  virtual std::unique_ptr<TGeralConf> CriarGeral() { return std::make_unique<TGeralConf>(*this); }
  virtual std::unique_ptr<TArquivosConf> CriarArquivos() { return std::make_unique<TArquivosConf>(*this); }
  virtual void AposCriar() {}

 private:
  TKrvDFe* FOwner;
  std::unique_ptr<TGeralConf> FGeral;
  std::unique_ptr<TWebServicesConf> FWebServices;
  std::unique_ptr<TCertificadosConf> FCertificados;
  std::unique_ptr<TArquivosConf> FArquivos;
  std::unique_ptr<TRespTecConf> FRespTec;
};

class TConfiguracoesNFe : public TConfiguracoes {
 public:
  using TConfiguracoes::TConfiguracoes;
  TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFe& Arquivos() { return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos()); }

 protected:
  std::unique_ptr<TGeralConf> CriarGeral() override { return std::make_unique<TGeralConfNFe>(*this); }
  std::unique_ptr<TArquivosConf> CriarArquivos() override { return std::make_unique<TArquivosConfNFe>(*this); }
  void AposCriar() override { WebServices().ResourceName = "ZAZaZOzAvodozav"; }
};

}  // namespace kv::fiscal
