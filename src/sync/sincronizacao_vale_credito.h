// The credit-voucher synchroniser: downloads the vouchers (one by id, or every one changed since the
// watermark, deleted ones included on request) and uploads the vouchers made or changed on the
// device, inserting or updating each by its metodo_sincronizacao.
//
// Invariants:
// - A voucher waiting for upload is never overwritten by a download, except while its own upload is
//   being settled: deleted at the server ("encontra-se excluído") or already held there (its id
//   refused as taken), when the server's copy replaces it.
// - The send without an id takes only the waiting vouchers of the engine's company; a refusal keeps
//   the voucher waiting with the message (first 8,000 characters).
#pragma once

#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TValeCredito : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.valeCredito"; }

  bool Get(const std::string& Idpk, bool Excluidos);
  std::string Post(const std::string& Idpk);

 private:
  bool Receber(const std::string& Idpk, bool Excluidos, const std::string& liberar);
};

}  // namespace kv::sync
