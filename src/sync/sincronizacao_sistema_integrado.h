// The settings synchroniser: the settings documents of the company (the company-wide row and this
// device's row of sistema_integrado_parametro) downloaded from the server, and the rows changed on
// the device uploaded to it.
//
// Invariants:
// - The download asks only for this device's row and the company-wide one, this device's first.
// - A row waiting to be sent (sincronizacao 1) is not overwritten by a download.
// - The flat form of a row's settings (dados_calculados) is recomputed whenever its document is
//   downloaded or accepted by the server.
// - A row made on the device takes the server's id when its upload is accepted.
#pragma once

#include <optional>
#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TSistemaIntegrado : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.SistemaIntegrado"; }

  // True when the answer was asked and written.
  bool GetParametro();
  // Uploads the waiting rows of the company (only row `Idpk` when given); returns the server id of
  // the last row accepted and stored, empty when none was.
  std::string PostParametro(const std::string& Idpk = "");
  // The server's record of this integrated system; nothing without an answer.
  std::optional<Json> GetSqlAtualizacao();
};

}  // namespace kv::sync
