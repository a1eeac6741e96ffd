/*
 * Builds two lists about the program's hooks, the std::function slots that one subsystem offers
 * and another fills. One list names the tables of hooks and, where a table has a struct type of
 * its own, how many hooks that type holds. The other names single hooks and pairs each with a
 * check that tells whether it is filled. No hook is installed or called here: a check reaches the
 * live object through its subsystem's accessor and tests the slot for emptiness. The two lists
 * meet by table name, so a caller can set the size of a table's type beside the rows listed for
 * it.
 */
#include "app/ganchos_programa.h"

#include "backoffice/screens/frm_configuracao.h"
#include "cash/screens/impressao_caixa.h"
#include "cash/screens/registro_caixa.h"
#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/porta_serial.h"
#include "core/resource_atualizacao.h"
#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/nfce/screens/frm_nfce.h"
#include "payment/cobranca_manual.h"
#include "printing/documentos_impressao.h"
#include "payment/modulo_tef.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "sale/classe_caixa.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_cliente_cadastro.h"
#include "sale/screens/cobrancas_integradas.h"
#include "sale/screens/registro_venda.h"
#include "sale/screens/servicos_pedido.h"
#include "scales/modulo_balanca.h"
#include "shell/ganchos_inicio.h"
#include "shell/shell_services.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_parent.h"
#include "sync/sincronizacao_transacoes.h"
#include "sync/sincronizacao_ui.h"

namespace kv::app {

namespace {

// Counts the hooks of a table from its size alone, at compile time, so a hook added to the struct
// changes the count with no edit here. It relies on every std::function having the same size
// whatever its signature, which is why std::function<void()> can serve as the unit for hooks that
// take arguments or return values.
template <class T>
constexpr std::size_t EmGanchos() {
  // Stops the build when the size is not a whole number of hooks. With a 32-byte std::function,
  // five hooks take 160 bytes and pass; one bool more pads the struct to 168, which leaves 8 and
  // fails. An empty struct has size 1 and fails too. Only the total size is tested, so a table
  // type must keep to std::function members and put its other data elsewhere.
  static_assert(sizeof(T) % sizeof(std::function<void()>) == 0, "a table of hooks holds only hooks");
  // The division is exact because of the assertion above: 160 bytes at 32 per hook gives 5. The
  // result is the number of slots declared in the type, filled or not.
  return sizeof(T) / sizeof(std::function<void()>);
}

// The synchronisation engine's re-login hooks (none while the engine does not exist; asking never
// creates it).
kv::sync::TUsuarioReautenticacao Reautenticacao() {
  // Only the chosen branch is evaluated, so Sincronizacao() is not reached until
  // SincronizacaoCriada() is true. Before that, the default-constructed value has its hooks empty
  // and the checks that use it answer false. The result is returned by value and is good for
  // reading only: a hook assigned to it would be lost with the temporary and would not reach the
  // engine.
  return kv::sync::SincronizacaoCriada() ? kv::sync::Sincronizacao().UsuarioReautenticacao()
                                         : kv::sync::TUsuarioReautenticacao{};
}

// "kv::shell::TShellServices" -> "TShellServices".
std::string NomeTipo(const std::string& qualificado) {
  // Searches from the end, so that only the last qualifier counts however deep the namespaces go.
  // In "kv::shell::TShellServices" the first "::" is at 2 and the last at 9; a search from the
  // start would leave "shell::TShellServices".
  const auto p = qualificado.rfind("::");
  // The 2 skips both colons: with p at 9, the name starts at 11. A name without "::" has to be
  // returned whole before the addition, because npos + 2 wraps round to 1 and would cut off its
  // first letter.
  return p == std::string::npos ? qualificado : qualificado.substr(p + 2);
}

}  // namespace

// `objeto` is pasted into the lambda as text, so the accessor runs each time the check is called
// and not when the list is built; a list made early still sees hooks installed later. The lambda
// captures nothing, so `objeto` must be an expression that needs no local variable. The reported
// name comes from the member itself, so a renamed or misspelt hook fails to compile instead of
// reporting a stale name. The cast is needed because the bool conversion of std::function is
// explicit.
#define KV_GANCHO(tabela, objeto, membro) \
  TGanchoPrograma { tabela, #membro, [] { return static_cast<bool>(objeto.membro); }, {} }
#define KV_GANCHO_PENDENTE(tabela, objeto, membro, parte) \
  TGanchoPrograma { tabela, #membro, [] { return static_cast<bool>(objeto.membro); }, parte }

// One type argument gives both the count and the printed name, so the two cannot come to describe
// different types. `#tipo` keeps the spelling used in the row, qualifiers included, and NomeTipo
// cuts them off. `nome` is free text and may differ from the type: "ListaNfce" stands for
// TGanchosListaNfce.
#define KV_TABELA(nome, tipo) \
  TTabelaGanchos { nome, EmGanchos<tipo>(), NomeTipo(#tipo) }

// The counts come from the types, while the rows of GanchosPrograma are written by hand. A hook
// added to one of these structs therefore raises its count here at once, but gets a check only
// when its row is added there. The table name must be spelt the same in both functions, since it
// is the only link between them.
std::vector<TTabelaGanchos> TabelasGanchos() {
  // Rows with 0 and an empty type name are groups with no struct type to measure. "Venda", for
  // instance, gathers hooks reached through several unrelated accessors. For these, 0 means that
  // no count is given, not that the group has no hooks: GanchosPrograma lists rows under each of
  // them.
  return {
      KV_TABELA("ShellServices", kv::shell::TShellServices),
      KV_TABELA("GanchosInicio", kv::shell::TGanchosInicio),
      KV_TABELA("SincronizacaoUI", kv::sync::TSincronizacaoUI),
      KV_TABELA("EmpresaGanchos", kv::core::TEmpresaGanchos),
      {"Atualizacao", 0, {}},
      {"DM", 0, {}},
      {"Venda", 0, {}},
      KV_TABELA("ImpressaoVendaFinalizada", kv::sale::TImpressaoVendaFinalizada),
      KV_TABELA("ListaNfce", kv::nfce::TGanchosListaNfce),
      KV_TABELA("ServicosPedido", kv::sale::TServicosPedido),
      KV_TABELA("CobrancasIntegradas", kv::sale::TCobrancasIntegradas),
      KV_TABELA("EmissaoNfcePagamento", kv::sale::TEmissaoNfcePagamento),
      KV_TABELA("BalancaVenda", kv::sale::TBalancaVenda),
      KV_TABELA("OperacoesNfce", kv::nfce::TOperacoesNfce),
      {"CancelamentoNfce", 0, {}},
      KV_TABELA("GanchosVendaSinc", kv::sync::TGanchosVendaSinc),
      KV_TABELA("ServicosCaixa", kv::cash::TServicosCaixa),
      KV_TABELA("ServicosImpressaoCaixa", kv::cash::TServicosImpressaoCaixa),
      KV_TABELA("UsuarioReautenticacao", kv::sync::TUsuarioReautenticacao),
      KV_TABELA("DialogosTef", kv::payment::TDialogosTef),
      KV_TABELA("DialogosConfiguracao", kv::backoffice::TDialogosConfiguracao),
  };
}

// Building the list runs no check; each answer is taken when the caller invokes the row's
// function, on the caller's thread, and may change between calls as hooks are set or cleared. The
// hook name alone does not identify a row: PreencherDadosNfce appears under EmpresaGanchos,
// EmissaoNfcePagamento and OperacoesNfce, so table and name go together. Rows written out without
// the macro are those whose accessor returns the hook itself, as RedesCartao() does, because
// KV_GANCHO always appends a member name.
std::vector<TGanchoPrograma> GanchosPrograma() {
  // Names for the tables with long runs of rows, so that a run cannot be split by a typing slip in
  // one of them. They are read while the list is being built, outside the lambdas, which is why
  // the checks can stay without captures. They point to string literals, which outlive this
  // function.
  const char* const kShell = "ShellServices";
  const char* const kInicio = "GanchosInicio";
  const char* const kSinc = "SincronizacaoUI";
  const char* const kEmpresa = "EmpresaGanchos";
  return {
      KV_GANCHO(kShell, kv::shell::ShellServices(), Parametro),
      KV_GANCHO(kShell, kv::shell::ShellServices(), RegistrarExcecao),
      KV_GANCHO(kShell, kv::shell::ShellServices(), ServidorOnline),
      KV_GANCHO(kShell, kv::shell::ShellServices(), SincronizacaoEmAndamento),
      KV_GANCHO(kShell, kv::shell::ShellServices(), SincronizarTrabalho),
      KV_GANCHO(kShell, kv::shell::ShellServices(), SincronizarConcluir),
      KV_GANCHO(kShell, kv::shell::ShellServices(), SincronizacaoAtualizarTela),
      KV_GANCHO(kShell, kv::shell::ShellServices(), DesconectarTrabalho),
      KV_GANCHO(kShell, kv::shell::ShellServices(), AbrirGaveta),
      KV_GANCHO(kShell, kv::shell::ShellServices(), VendaAtual),
      KV_GANCHO(kShell, kv::shell::ShellServices(), VendaAberta),
      KV_GANCHO(kShell, kv::shell::ShellServices(), SolicitarSenhaSupervisor),
      KV_GANCHO(kShell, kv::shell::ShellServices(), NomeUsuario),
      KV_GANCHO(kShell, kv::shell::ShellServices(), EmailUsuario),
      KV_GANCHO(kShell, kv::shell::ShellServices(), BackupBanco),
      KV_GANCHO(kShell, kv::shell::ShellServices(), LinkKorvessaWeb),
      KV_GANCHO(kShell, kv::shell::ShellServices(), SalvarEstadoAbaMenu),
      KV_GANCHO(kShell, kv::shell::ShellServices(), SalvarEstadoBannerVenda),
      KV_GANCHO(kShell, kv::shell::ShellServices(), HaveConnection),
      KV_GANCHO(kShell, kv::shell::ShellServices(), VerificaVersaoKorvessa),
      KV_GANCHO(kShell, kv::shell::ShellServices(), EfetuarAtualizacao),
      KV_GANCHO(kShell, kv::shell::ShellServices(), AbrirUrl),
      KV_GANCHO(kShell, kv::shell::ShellServices(), OferecerKorvessaImpressao),

      KV_GANCHO(kInicio, kv::shell::GanchosInicio(), BuscarAlteracoes),
      KV_GANCHO(kInicio, kv::shell::GanchosInicio(), VerificarPendenciasEnvio),
      KV_GANCHO(kInicio, kv::shell::GanchosInicio(), IniciarSincronizacaoAutomatica),
      KV_GANCHO(kInicio, kv::shell::GanchosInicio(), AlimentarComponentePdf),
      KV_GANCHO(kInicio, kv::shell::GanchosInicio(), SessaoAlterada),

      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), NaThreadPrincipal),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), Aguardando),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), FecharAguardando),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), Toast),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), AbrirRota),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), Perguntar),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), StatusPendencias),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), ErrosEnvio),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), UltimaSincronizacao),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), IndicadorAutomatico),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), VendaAbertaIdpk),
      KV_GANCHO(kSinc, kv::sync::SincronizacaoUI(), CarregaDadosEmpresa),

      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), AvisoEmpresaNaoEncontrada),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), AplicarAbaMenu),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), AplicarMenuLateral),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), PreencherDadosNfce),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), PreencheCaixaAberto),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), AtivarBalancaCheckout),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), InicializarTef),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), AtualizarTelaVenda),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), FecharAguardando),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), ConfigurarImpressao),
      KV_GANCHO(kEmpresa, kv::core::Empresa().GanchosInstalados(), LimparConfiguracaoCertificado),

      KV_GANCHO("Atualizacao", kv::core::Atualizacao(), AvisoSemInternetDependencias),
      KV_GANCHO("Atualizacao", kv::core::Atualizacao(), AnunciarNovaVersao),
      KV_GANCHO("Atualizacao", kv::core::Atualizacao(), AvisarSemAtualizacao),
      KV_GANCHO("DM", kv::core::DM(), PararSincronizacaoAutomatica),
      KV_GANCHO("DM", kv::core::DM(), EfetuarBackupArquivo),
      KV_GANCHO("DM", kv::core::DM(), MostrarErro),
      KV_GANCHO("Venda", kv::sale::NotificadorDoPrograma(), MostrarAviso),
      TGanchoPrograma{"Venda", "DocumentoExisteNoServidor",
                      [] { return static_cast<bool>(kv::sale::TFrmClienteCadastro::DocumentoExisteNoServidor()); }, {}},
      KV_GANCHO("Venda", kv::sale::CaixaDoPrograma(), AbridorFuncoes),
      KV_GANCHO("ImpressaoVendaFinalizada", kv::sale::ImpressaoVendaFinalizada(), MontarDocumentos),
      KV_GANCHO("ImpressaoVendaFinalizada", kv::sale::ImpressaoVendaFinalizada(), ImprimirDocumentos),
      TGanchoPrograma{"Venda", "RedesCartao", [] { return static_cast<bool>(kv::payment::RedesCartao()); }, {}},
      TGanchoPrograma{"PortaSerial", "AvisoSerial", [] { return static_cast<bool>(kv::core::AvisoSerial()); }, {}},
      TGanchoPrograma{"Venda", "CnpjCredenciadoraPixPadrao",
                      [] { return static_cast<bool>(kv::payment::CnpjCredenciadoraPixPadrao()); }, {}},
      KV_GANCHO("CobrancasIntegradas", kv::sale::CobrancasIntegradas(), Pix),
      KV_GANCHO("CobrancasIntegradas", kv::sale::CobrancasIntegradas(), Ver),
      KV_GANCHO("CobrancasIntegradas", kv::sale::CobrancasIntegradas(), Pos),
      KV_GANCHO("CobrancasIntegradas", kv::sale::CobrancasIntegradas(), Escolher),
      KV_GANCHO("CobrancasIntegradas", kv::sale::CobrancasIntegradas(), Tef),
      KV_GANCHO("CobrancasIntegradas", kv::sale::CobrancasIntegradas(), PerguntarSimNao),
      TGanchoPrograma{"Venda", "AoLiberarVendaAberta",
                      [] { return static_cast<bool>(kv::sale::AoLiberarVendaAberta()); }, {}},
      KV_GANCHO("ServicosPedido", kv::sale::ServicosPedido(), PermitirSincronizacaoAutomatica),
      KV_GANCHO("ServicosPedido", kv::sale::ServicosPedido(), ServidorOnline),
      KV_GANCHO("ServicosPedido", kv::sale::ServicosPedido(), EnviarVenda),
      KV_GANCHO("ServicosPedido", kv::sale::ServicosPedido(), BuscarAlteracoesPedidos),
      KV_GANCHO("ServicosPedido", kv::sale::ServicosPedido(), DataSincronizacao),
      KV_GANCHO("ListaNfce", kv::nfce::GanchosListaNfce(), AbrirOpcoesNfce),
      KV_GANCHO("BalancaVenda", kv::sale::BalancaVenda(), BalancaAtivada),
      KV_GANCHO("BalancaVenda", kv::sale::BalancaVenda(), LerPesoBalanca),
      KV_GANCHO("DmBalanca", kv::scales::DmBalanca(), LerParametro),
      KV_GANCHO("DmBalanca", kv::scales::DmBalanca(), MostrarAviso),
      KV_GANCHO("DmBalanca", kv::scales::DmBalanca(), RegistrarLog),
      KV_GANCHO("EmissaoNfcePagamento", kv::sale::EmissaoNfcePagamento(), Disponivel),
      KV_GANCHO("EmissaoNfcePagamento", kv::sale::EmissaoNfcePagamento(), ConfigurarCertificadoCsc),
      KV_GANCHO("EmissaoNfcePagamento", kv::sale::EmissaoNfcePagamento(), PreencherDadosNfce),
      KV_GANCHO("EmissaoNfcePagamento", kv::sale::EmissaoNfcePagamento(), EmitirNfce),
      KV_GANCHO("EmissaoNfcePagamento", kv::sale::EmissaoNfcePagamento(), ExcluirDadosNfce),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), Componente),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), Trava),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), GerarNfce),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), GerarNfceRecebimento),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), GerarXmlNfce),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), AtualizarNfceProximoNumero),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), SerieFiscal),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), PreencherDadosNfce),
      KV_GANCHO("OperacoesNfce", kv::nfce::OperacoesNfce(), PreencherCertificadoDigital),
      TGanchoPrograma{"CertificadosFiscais", "SeletorCertificado",
                      [] { return static_cast<bool>(kv::fiscal::SeletorCertificado()); }, {}},
      TGanchoPrograma{"CancelamentoNfce", "EstornoCaixa",
                      [] { return static_cast<bool>(kv::nfce::TFrmVendaNfceCancelar::EstornoCaixa()); }, {}},
      TGanchoPrograma{"CancelamentoNfce", "CaixaControlado",
                      [] { return static_cast<bool>(kv::nfce::TFrmVendaNfceCancelar::CaixaControlado()); }, {}},
      KV_GANCHO("GanchosVendaSinc", kv::sync::GanchosVendaSinc(), VendaAberta),
      KV_GANCHO("GanchosVendaSinc", kv::sync::GanchosVendaSinc(), OrigemAlterada),
      KV_GANCHO("GanchosVendaSinc", kv::sync::GanchosVendaSinc(), ExcluirVendasVazias),
      KV_GANCHO("GanchosVendaSinc", kv::sync::GanchosVendaSinc(), ExisteCobrancaPendenteVenda),
      KV_GANCHO("GanchosVendaSinc", kv::sync::GanchosVendaSinc(), ExcluirVendasComIdpkNegativo),
      KV_GANCHO("ServicosCaixa", kv::cash::ServicosCaixaRegistrados(), PermitirSincronizacaoAutomatica),
      KV_GANCHO("ServicosCaixa", kv::cash::ServicosCaixaRegistrados(), AbrirGaveta),
      KV_GANCHO("ServicosCaixa", kv::cash::ServicosCaixaRegistrados(), ConsultarCaixaAbertoServidor),
      KV_GANCHO("ServicosCaixa", kv::cash::ServicosCaixaRegistrados(), SincronizarAgora),
      KV_GANCHO("ServicosCaixa", kv::cash::ServicosCaixaRegistrados(), VerificarPendenciasEnvio),
      KV_GANCHO("ServicosImpressaoCaixa", kv::cash::ServicosImpressaoCaixa(), GerarLayout),
      KV_GANCHO("UsuarioReautenticacao", Reautenticacao(), Credenciais),
      KV_GANCHO("UsuarioReautenticacao", Reautenticacao(), AtualizarDadosUsuarioReautenticacao),
      KV_GANCHO("UsuarioReautenticacao", Reautenticacao(), MostrarErro),
      KV_GANCHO("UsuarioReautenticacao", Reautenticacao(), FecharAguarde),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, Pergunta),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, ExibeMensagem),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, ObtemCampo),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, MenuTef),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, MensagemCliente),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, ExibirAguardando),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, FecharAguardando),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, Aviso),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, EnviarCobranca),
      KV_GANCHO("DialogosTef", kv::payment::DmTef().Dialogos, CobrancaRecuperada),
      KV_GANCHO("DialogosConfiguracao", kv::backoffice::DialogosConfiguracao(), EscolherBanner),
      KV_GANCHO("DialogosConfiguracao", kv::backoffice::DialogosConfiguracao(), EscolherPasta),
      KV_GANCHO("DialogosConfiguracao", kv::backoffice::DialogosConfiguracao(), AbrirPasta),
      TGanchoPrograma{"Venda", "CobrancaTefPagamento",
                      [] { return static_cast<bool>(kv::sale::CobrancaTefPagamento()); }, {}},
  };
}

}  // namespace kv::app
