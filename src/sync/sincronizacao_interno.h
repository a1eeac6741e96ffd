// The server's unauthenticated services: the online test, the server data with its clock, and the
// upload of a local file that returns a download address for it.
//
// Invariants:
// - The online test never re-authenticates and answers true only for {"situacao": "online"}.
// - The server data and the file upload re-authenticate at most once (the upload also when there is
//   no answer), and report failure as nothing / an empty address, never as an exception.
#pragma once

#include <optional>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TInterno : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.interno"; }

  bool TestarServidorOnline();
  std::optional<Json> ServidorDados();
  std::string ArquivoGerarUrl(const std::string& filePath, const std::string& bucket);

 private:
  // Sends without a token; a 401 re-authenticates once and sends again (no answer never does).
  TResultado EnviarSemToken(const std::function<IResponsePtr(IApi&)>& enviar, int timeoutEnvio, int timeoutResposta);
};

}  // namespace kv::sync
