#include "backoffice/screens/registro_backoffice.h"

#include "backoffice/screens/frm_configuracao.h"
#include "backoffice/screens/frm_usuario_controle.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "backoffice/screens/frm_usuario_logado.h"
#include "core/classe_empresa.h"
#include "sale/contexto_programa.h"
#include "shell/screens/screen_registry.h"

namespace kv::backoffice {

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
}

}  // namespace kv::backoffice
