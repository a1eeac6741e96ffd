/*
 * Runs the sellers' download through the shared company-users routine, passing itself.
 */
#include "sync/sincronizacao_vendedores.h"

#include "sync/sincronizacao_usuario_empresa.h"

namespace kv::sync {

bool TVendedores::get() { return BaixarUsuariosEmpresa(*this, "Usuario/Vendedor", true, false); }

}  // namespace kv::sync
