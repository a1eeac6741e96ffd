#include "backoffice/screens/registro_backoffice.h"

#include "backoffice/screens/frm_conta_receber_detalhes.h"
#include "backoffice/screens/frm_conta_receber_recebimento.h"
#include "backoffice/screens/frm_contas_receber.h"
#include "backoffice/screens/frm_finalizadas.h"
#include "backoffice/screens/frm_usuario_controle.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "backoffice/screens/frm_usuario_logado.h"
#include "core/classe_empresa.h"
#include "sale/classe_caixa.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sync/classe_sincronizacao.h"
#include "core/classe_usuario.h"
#include "core/resource_thread.h"
#include "shell/screens/screen_registry.h"

namespace kv::backoffice {

void RegisterBackofficeScreens() {
  kv::shell::RegisterScreen("ROUTE/CONTROLEUSUARIO", [](QWidget* host) { return new TFrmUsuarioControle(host); });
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
  kv::shell::RegisterScreen("ROUTE/DEVOLUCAOFINALIZADA", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmDevolucaoFinalizada(sale::ContextoPrograma(), host);
  });
}

}  // namespace kv::backoffice
