/*
 * Asks the server for one user's profile, checks the answer's shape, then merges it in a
 * transaction; each failure ends in false, not in an exception.
 */
#include "sync/sincronizacao_usuario_tipo_permissao.h"

#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/mescla_registro.h"

namespace kv::sync {

bool TUsuarioTipoPermissao::Get() {
  std::optional<Json> body;
  try {
    body = ConsultarJson(UrlApi("UsuarioTipo/Permissoes") + PecaEmpresa() + "&usuario_idpk=" + UrlEncode(UsuarioIdpk()) +
                         PecaMarca());
  } catch (const std::exception&) {
    return false;
  }
  // No body, another status, or a member that is null or a list stops here, before the transaction
  // opens, so the stored profile stays as it was.
  if (!body || core::PegarJsonTexto(*body, "status") != "sucesso" || !body->contains("usuario_tipo_permissao") ||
      !(*body)["usuario_tipo_permissao"].is_object())
    return false;
  try {
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      TMesclaRegistro perfil(*ConexaoSinc(), TransacaoSinc(), "usuario_tipo_permissao", "upp_idpk");
      perfil.Mesclar((*body)["usuario_tipo_permissao"]);
    });
  } catch (const std::exception& e) {
    Registrar(e.what(), "GetUsuarioTipoPermissao");
    return false;
  }
  return true;
}

}  // namespace kv::sync
