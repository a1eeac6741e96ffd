#include "backoffice/screens/registro_backoffice.h"

#include "backoffice/screens/frm_usuario_controle.h"
#include "backoffice/screens/frm_usuario_logado.h"
#include "shell/screens/screen_registry.h"

namespace kv::backoffice {

void RegisterBackofficeScreens() {
  kv::shell::RegisterScreen("ROUTE/CONTROLEUSUARIO", [](QWidget* host) { return new TFrmUsuarioControle(host); });
  kv::shell::RegisterScreen("ROUTE/USUARIOLOGADO", [](QWidget* host) { return new TFrmUsuarioLogado(host); });
}

}  // namespace kv::backoffice
