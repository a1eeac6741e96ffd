// The server login request: posts the credentials and returns the server's answer as it came.
//
// Invariants: no "Authorization" header and no re-authentication; an answer is parsed whatever its
// status (a refused login carries "status" = "erro" and the server's "mensagem"); no answer, or a
// body that is not JSON, gives nothing.
// Only an explicit refusal of the credentials may sign a user out: a JSON answer that is not
// "sucesso" under a status below 500. A 5xx, no answer or an unreadable body is an outage.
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

// Whether `resposta`, the calling thread's last login answer, is the server's explicit refusal of the
// credentials (see above).
bool RecusaExplicita(const std::optional<Json>& resposta);
// Whether the calling thread's last login got an answer that is not a JSON object (logged).
bool LoginNaoCompreendido();

}  // namespace kv::sync
