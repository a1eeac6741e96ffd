// The download of the logged user's permission profile in the company: one request whose answer holds
// the object "usuario_tipo_permissao", merged into usuario_tipo_permissao by upp_idpk.
//
// Invariant: an answer whose "status" is not "sucesso", or without the object, writes nothing and is
// reported as a failure.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TUsuarioTipoPermissao : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.usuario.tipo.permissao"; }

  bool Get();
};

}  // namespace kv::sync
