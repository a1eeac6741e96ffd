#include "backoffice/screens/registro_backoffice.h"

#include "backoffice/screens/frm_configuracao.h"
#include "backoffice/screens/frm_conta_receber_detalhes.h"
#include "backoffice/screens/frm_conta_receber_recebimento.h"
#include "backoffice/screens/frm_contas_receber.h"
#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_finalizadas.h"
#include "backoffice/screens/frm_vale_credito.h"
#include "backoffice/screens/frm_usuario_controle.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "backoffice/screens/frm_usuario_logado.h"
#include "core/classe_empresa.h"
#include "sale/classe_caixa.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_cliente_inserir.h"
#include "shell/screens/frm_background.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_devolucao.h"
#include "sync/classe_sincronizacao.h"
#include "core/classe_usuario.h"
#include "core/resource_thread.h"
#include "shell/screens/screen_registry.h"

namespace kv::backoffice {

namespace {

// The server is reached with the operator's login and the open company as the engine's company.
bool PrepararServidor() {
  auto& eng = kv::sync::Sincronizacao();
  if (!eng.Interno().TestarServidorOnline()) return false;
  kv::sync::SincronizacaoService().PrepararEnvio();
  return true;
}

TAmbienteDevolucao AmbienteDevolucao() {
  sale::AtualizarSessaoPrograma();
  TAmbienteDevolucao amb;
  amb.Contexto = &sale::ContextoPrograma();
  amb.Caixa = &sale::CaixaDoPrograma();
  amb.SomenteDoUsuario = [] { return kv::core::Empresa().PermissoesUsuario().Devolucao == kv::core::tpParcial; };
  amb.CancelarNoServidor = [](const QString& id, bool& removida) {
    if (!PrepararServidor()) return false;
    removida = kv::sync::Sincronizacao().Devolucao().Delete(id.toStdString());
    return true;
  };
  amb.AtualizarDevolucoesVenda = [](const QString& venda) {
    if (PrepararServidor()) kv::sync::Sincronizacao().Devolucao().Get("", venda.toStdString(), false);
  };
  amb.Sincronizar = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->btnSincronizarClick();
  };
  amb.SelecionarCliente = [](std::function<void(const QString&, const QString&, const QString&)> fim) {
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j) return;
    auto* p = new sale::TFrmClienteSelecionar(j->CamadaSobreposicao(), sale::ContextoPrograma(),
                                              kv::core::Empresa().PermissoesUsuario().Clientes);
    p->OnClose = [p, fim] {
      fim(p->FClienteIdpk, p->FClienteNome, p->FClienteDocumento);
      p->deleteLater();
    };
    p->SelecionarCliente(QString());
  };
  amb.ContaCaixa = [] { return QString::fromStdString(kv::core::Empresa().Configuracoes().ContaCaixaIpdk); };
  return amb;
}

TAmbienteVale AmbienteVale() {
  sale::AtualizarSessaoPrograma();
  TAmbienteVale amb;
  amb.Contexto = &sale::ContextoPrograma();
  amb.SomenteDoUsuario = [] { return kv::core::Empresa().PermissoesUsuario().ValeCredito == kv::core::tpParcial; };
  amb.EnviarVales = [] {
    if (!kv::sync::Sincronizacao().Interno().TestarServidorOnline()) return false;
    auto& s = kv::sync::SincronizacaoService();
    s.EnviarCliente("", false);
    s.EnviarValesCredito("", false);
    return true;
  };
  amb.SelecionarCliente = AmbienteDevolucao().SelecionarCliente;
  return amb;
}

}  // namespace

void RegisterBackofficeScreens() {
  kv::shell::RegisterScreen("ROUTE/CONTROLEUSUARIO", [](QWidget* host) { return new TFrmUsuarioControle(host); });
  kv::shell::RegisterScreen("ROUTE/CONFIGURACAO", [](QWidget* host) { return new TFrmConfiguracao(host); });
  kv::shell::RegisterScreen("ROUTE/USUARIOLOGADO", [](QWidget* host) { return new TFrmUsuarioLogado(host); });
  kv::shell::RegisterScreen("ROUTE/PEDIDOS", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbientePedidos amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.Venda = &sale::VendaDoPrograma();
    amb.SomenteDoVendedor = [] { return kv::core::Empresa().PermissoesUsuario().VendasPedidos == kv::core::tpParcial; };
    amb.AtalhosGerais = kv::core::Empresa().AtalhosGerais();
    amb.AtalhosVenda = kv::core::Empresa().AtalhosVenda();
    return new TFrmPedidosAbertos(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/CONTASRECEBER", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteContasReceber amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.Caixa = &sale::CaixaDoPrograma();
    amb.EnviarRecebimentos = [] {
      const std::string empresa = kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
      core::TMyThread::Anonymous([empresa] { kv::sync::SincronizacaoService().EnviarRecebimentosContas(empresa, ""); },
                                 nullptr);
    };
    amb.AbrirDetalhes = [](const QString& id) { AbrirDetalhesContaReceber(id); };
    amb.SenhaSupervisor = [](std::function<void(bool)> fim) {
      sale::SolicitarSenhaSupervisor(sale::ContextoPrograma(), std::move(fim), QStringLiteral("RECEBIMENTO DE CONTA"));
    };
    return new TFrmContasReceber(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/RECEBERCONTA", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteRecebimento amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.Caixa = &sale::CaixaDoPrograma();
    amb.CartaoBloqueado = [] { return kv::core::Empresa().PermissoesUsuario().Cartao == kv::core::tpBloqueado; };
    amb.PixBloqueado = [] { return kv::core::Empresa().PermissoesUsuario().Pix == kv::core::tpBloqueado; };
    amb.ContaZiridov = [] { return QString::fromStdString(kv::core::Empresa().Configuracoes().ContaZiridovIdpk); };
    amb.ContaPos = [] { return QString::fromStdString(kv::core::Empresa().Configuracoes().ContaPosIdpk); };
    amb.TefAtivo = [] { return kv::core::Empresa().Configuracoes().TefAtivo; };
    amb.PosAtivo = [] { return kv::core::Empresa().Configuracoes().PosAtivo; };
    return new TFrmContaReceberRecebimento(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/DETALHESCONTA", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmContasReceberDetalhes(sale::ContextoPrograma(), host);
  });
  kv::shell::RegisterScreen("ROUTE/CONTARECEBERFINALIZADA", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmContaReceberFinalizada(sale::ContextoPrograma(), host);
  });
  kv::shell::RegisterScreen("ROUTE/DEVOLUCAO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmDevolucao(AmbienteDevolucao(), host);
  });
  kv::shell::RegisterScreen("ROUTE/DEVOLUCAOCADASTRO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmDevolucaoCadastro(AmbienteDevolucao(), host);
  });
  kv::shell::RegisterScreen("ROUTE/VALECREDITO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmValeCredito(AmbienteVale(), host);
  });
  kv::shell::RegisterScreen("ROUTE/VALECREDITOCADASTRO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmValeCreditoCadastro(AmbienteVale(), host);
  });
  kv::shell::RegisterScreen("ROUTE/DEVOLUCAOFINALIZADA", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmDevolucaoFinalizada(sale::ContextoPrograma(), host);
  });
}

}  // namespace kv::backoffice
