// The download of the company's sellers: the users' download without permission profiles, with the
// mark (see sincronizacao_usuario_empresa.h).
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TVendedores : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.vendedores"; }

  bool get();
};

}  // namespace kv::sync
