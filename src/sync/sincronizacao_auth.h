// The server login request: posts the credentials and returns the server's answer as it came.
//
// Invariants: no "Authorization" header and no re-authentication; an answer is parsed whatever its
// status (a refused login carries "status" = "erro" and the server's "mensagem"); no answer, or a
// body that is not JSON, gives nothing.
#pragma once

#include <optional>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

inline constexpr int kTimeoutLogin = 10000;

class TAuth : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.auth"; }

  std::optional<Json> Logar(const Json* payload);
};

}  // namespace kv::sync
