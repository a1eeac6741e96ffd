// The download of the company's users: one request whose records are links of users to the company
// (usuario_empresa) carrying the user ("usuario") and, for the users' download, the user's permission
// profile ("usuario_tipo_permissao"); each is merged by its key, the whole answer in one transaction.
//
// Invariants:
// - A link whose "padrao" arrives empty is stored "N"; a record without its user fails the whole
//   answer, one without a permission profile is written without it.
// - Afterwards the logged user's link to this company is the default one ("S"), also after an empty
//   answer.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TUsuarioEmpresa : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.UsuarioEmpresa"; }

  bool get();
};

// The users' and the sellers' download: `recurso` after "/api/v1/", with or without the mark and the
// permission profiles.
bool BaixarUsuariosEmpresa(TSincronizacaoPai& s, const std::string& recurso, bool comMarca, bool comPermissao);

}  // namespace kv::sync
