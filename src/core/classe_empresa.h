// The open company: its record, the logged user's profile and rights in it, the device's NFC-e
// series and last number, the device configuration (cash account, printing choices, card-machine
// account, program folder), the company data printed on receipts and the shortcut label texts.
//
// Invariants:
// - Empty until the first successful PreencheDadosEmpresaAberta; then it holds the last company
//   loaded. Loading the same company again without AAtualizarDados changes nothing.
// - Every loader catches and logs its own failure (unit "classe.empresa") and keeps the values it
//   already had, so one failing part never stops the next.
// - The accessors return copies taken under the object's lock: workers read them safely while the
//   main thread reloads.
// - The object never touches a screen: what the screens must do (menu entries, notices, the sale
//   screen's status) goes through the hooks in TEmpresaGanchos.
#pragma once

#include <QDateTime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/resource_json.h"

namespace kv::core {

struct TDadosEmpresa {
  std::string Idpk, RazaoSocial, Fantasia, Endereco, Numero, Bairro, Cidade, Uf, Complemento, Cep, Ibge,
      Telefone, Celular, Email, Cnpj, Ie, Im, Crt;
  int PaisCodigo = 0;
  std::string Cnae, IcmsCreditoPermite, IcmsCredito;
  int AmbienteFiscal = 2;  // 1 production, 2 homologation
  std::string UrlCaminhoXml, DispositivoIdpk, LogotipoFoto;
};

enum TPerfil {
  perAdministrador = 0,
  perGerente,
  perComprador,
  perFinanceiro,
  perFinanceiroAvan,
  perVendedor,
  perVendedorAvan,
  perAplicativoInt,
  perOperador
};

enum TTipoPermissao { tpLiberado = 0, tpParcial = 1, tpBloqueado = 2 };

struct TPermissoesUsuario {
  TPerfil Perfil = perAdministrador;
  TTipoPermissao Clientes = tpLiberado, Produtos = tpLiberado, VendasPedidos = tpLiberado,
                 ContasReceber = tpLiberado, Pix = tpLiberado, Cartao = tpLiberado, Nfce = tpLiberado,
                 Gerencial = tpLiberado, Devolucao = tpLiberado, ValeCredito = tpLiberado,
                 Autenticacao = tpLiberado, Configuracao = tpLiberado;
};

struct TSequenciaFiscal {
  int SerieFiscal = 0;
  int NumeroUltimaNfce = 0;
};

struct TConfiguracoes {
  std::string ContaCaixaIpdk;
  bool CertificadoDigitalAtivo = false;
  QDateTime CertificadoValidade;
  bool CertificadoDigitalPreenchido = false;
  bool CertificadoCscPreenchido = false;
  std::string CaminhoSistema;
  bool UsarDadosEmpresaImpressao = false;
  bool BannerVendaAberto = false;
  bool ExibirProdutosPrecoZero = true;
  std::string ContaZiridovIdpk;
  bool PosAtivo = false;
  std::string BancoPosIdpk, ContaPosIdpk, TokenPos, TokenRefreshPos;
  QDateTime TokenPosVencimento;
  std::string EmailPos, SenhaPos;
  bool TefAtivo = false;
};

struct TAtalhosVenda {
  std::string AtalhoInformarCliente = "F8", AtalhoInformarVendedor = "F2", AtalhoNovaVenda = "F12",
              AtalhoBuscarPedido = "F6", AtalhoPagamento = "F3", AtalhoFinalizarVenda = "F12",
              AtalhoEmitirNfce = "F3", AtalhoCancelarVenda = "F4", AtalhoImprimir = "F1",
              AtalhoProximaVenda = "Enter", AtalhoFocarDesconto = "F9", AtalhoMudarTipoDesconto = "F10",
              AtalhoSalvarItem = "F1", AtalhoVerRejeicao = "F12", AtalhoAjustarNfce = "F5", AtalhoTrocarModo,
              AtalhoCarregarPedido = "F3", AtalhoFuncoes = "F1", AtalhoTabelaPreco = "F11",
              AtalhoCancelarItem = "F7", AtalhoFinalizarVendaComNfcePendente = "F1",
              AtalhoTentarEmitirNovamente = "F3";
};
struct TAtalhosAlteraProdutoVenda {
  std::string AtalhoConfirmar = "F3", AtalhoMudarTipoDesconto = "F10", AtalhoAumentarQuantidade = "F1",
              AtalhoDiminuirQuantidade = "F2";
};
struct TAtalhosBuscaCliente {
  std::string AtalhoConfirmarCliente = "F8", AtalhoExcluirClienteSelecionado = "Del";
};
struct TAtalhosGerais {
  std::string AtalhoVoltar = "Esc", AtalhoCadastrar = "F1", AtalhoConfirmar = "Enter";
};

// Side-menu entries by component name ("lyBtnVenda", ...), with the visibility last set. Entries the
// loads never touched are absent (the screen keeps its own state for them).
struct TMenuLateral {
  std::map<std::string, bool> visivel;
  // Placement rules that came with the last shown entries.
  bool korvessaWebAbaixoConfiguracao = false;  // top = bottom of the settings entry
  bool etiquetasAbaixoProdutos = false;        // top = top of "Produtos" + 5
  bool caixaAcimaConfiguracao = false;         // top = top of the settings entry - 10
  bool Visivel(const std::string& entrada) const {
    auto it = visivel.find(entrada);
    return it != visivel.end() && it->second;
  }
};

// What the company load asks of the screens and of the other subsystems. Every hook may be empty.
struct TEmpresaGanchos {
  // "Empresa não encontrada!..." notice; closing it ends the program.
  std::function<void(const std::string& texto)> AvisoEmpresaNaoEncontrada;
  // aba_menu_padrao of the company's config row ("fechada" collapses an expanded side menu).
  std::function<void(const std::string& abaMenuPadrao)> AplicarAbaMenu;
  // The side menu as the rights and settings leave it (called on the main thread).
  std::function<void(const TMenuLateral&)> AplicarMenuLateral;
  std::function<void(const std::string& empresaIdpk)> PreencherDadosNfce;
  std::function<void()> PreencheCaixaAberto;
  std::function<void()> AtivarBalancaCheckout;
  std::function<void()> InicializarTef;          // runs on a worker
  std::function<void()> AtualizarTelaVenda;      // status and banner of the sale screen, when it is shown
  std::function<void()> FecharAguardando;
  std::function<void()> ConfigurarImpressao;     // the print service, for the main printer
  // The fiscal component's certificate settings cleared and the certificate unloaded.
  std::function<void()> LimparConfiguracaoCertificado;
};

class TEmpresa {
 public:
  TEmpresa();

  TDadosEmpresa DadosEmpresa() const;
  TPermissoesUsuario PermissoesUsuario() const;
  TSequenciaFiscal SequenciaFiscal() const;
  TConfiguracoes Configuracoes() const;
  TMenuLateral MenuLateral() const;
  // The thirteen empresa_* columns printed on receipts (empresa_nome_fantasia, ...).
  Json DadosEmpresaImpressao() const;
  const TAtalhosVenda& AtalhosVenda() const { return atalhosVenda_; }
  const TAtalhosBuscaCliente& AtalhosBuscaCliente() const { return atalhosBuscaCliente_; }
  const TAtalhosGerais& AtalhosGerais() const { return atalhosGerais_; }
  const TAtalhosAlteraProdutoVenda& AtalhosAlteraProdutoVenda() const { return atalhosAlteraProduto_; }

  void DefinirGanchos(TEmpresaGanchos g);
  // Changes some hooks and keeps the others (each subsystem installs its own).
  void AlterarGanchos(const std::function<void(TEmpresaGanchos&)>& alterar);
  // The hooks installed now (the composition's check reads them).
  TEmpresaGanchos GanchosInstalados() const { return Ganchos(); }

  void PreencheDadosEmpresaAberta(const std::string& empresaIdpk, bool AAtualizarDados);
  // Forgets the open company's id, so that the next company load reads the company again.
  void EsquecerIdpk();
  void PreencherParametros();
  void PreencherSequenciaFiscalEmpresaAberta();
  void PreencherDadosEmpresaImpressao();
  void CarregarConfiguracoesGerais();
  static int PegaImgFormaPgto(int classificacao);
  void CarregarPermissoes();

  void PreencherConfiguracoesEmpresaAberta();
  bool AutenticarMaquinhaPos();
  void PreencherDadosMaquininhaPos(const std::string& bancoIdpk, const std::string& contaIdpk,
                                   const std::string& email, const std::string& senha);
  void LimparDadosMaquininhaPos();
  // The card-machine account's tokens after a refresh (times in UTC).
  void DefinirTokensPos(const std::string& token, const std::string& refresh, const QDateTime& vencimento);
  // Whether a certificate file opens with its password (the fiscal module's check).
  using TAbreCertificado = std::function<bool(const std::string& arquivo, const std::string& senha)>;
  // Fetches the company's certificate from its address into a private copy; the copy replaces the
  // stored file only when `abre` opens it with the company's password. A copy that does not open is
  // dropped (the stored file stays), logged, told to the operator once and not fetched again from the
  // same address while the program runs.
  bool BaixarCertificadoDigital(const std::string& empresaIdpk, const TAbreCertificado& abre);
  void LimparConfiguracaoCertificado();
  // Changes some of the configuration flags (the certificate and CSC set-up writes its own).
  void AlterarConfiguracoes(const std::function<void(TConfiguracoes&)>& alterar);
  // Set by the card-payment client when it starts.
  void DefinirTefAtivo(bool ativo);
  // The NFC-e module's writes: the last NFC-e number in memory, the saved-XML folder of the company
  // data and the certificate flags of the configuration.
  void DefinirNumeroUltimaNfce(int numero);
  void AlterarDadosEmpresa(const std::function<void(TDadosEmpresa&)>& alterar);

  // This device's id for a company (empty when it has none).
  static std::string GetDispositivoIdpk(const std::string& empresaIdpk);

 private:
  TEmpresaGanchos Ganchos() const;
  void AtualizarMenu(const std::function<void(TMenuLateral&)>& change);
  bool GarantirDispositivo(std::string& dispositivo);

  mutable std::mutex mu_;
  std::set<std::string> certificadosRecusados_;  // company id + "|" + address
  TDadosEmpresa dados_;
  TPermissoesUsuario permissoes_;
  TSequenciaFiscal sequencia_;
  TConfiguracoes configuracoes_;
  TMenuLateral menu_;
  Json impressao_ = Json::object();
  TEmpresaGanchos ganchos_;
  TAtalhosVenda atalhosVenda_;
  TAtalhosBuscaCliente atalhosBuscaCliente_;
  TAtalhosGerais atalhosGerais_;
  TAtalhosAlteraProdutoVenda atalhosAlteraProduto_;
};

// The process-wide open company.
TEmpresa& Empresa();

}  // namespace kv::core
