// The returns synchroniser: downloads the returns (one, those of a sale, or every one changed) with
// their items and the state of their fiscal document, uploads new returns with their items (asking
// for the fiscal document when the return says so), sends a changed note, and cancels a return.
//
// Invariants:
// - A return's id is its GUID, kept by the server; nothing is renumbered.
// - A return waiting for upload is never overwritten by a download, except while its own insert is
//   settled (refused as already held), and a download keeps the device's fiscal columns unless the
//   record carries the fiscal document.
// - A return without items is never sent; a refused one keeps waiting with the message and is left
//   out of bulk sends until its error is cleared.
#pragma once

#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TDevolucao : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.devolucao"; }

  bool Get(const std::string& Idpk, const std::string& VendaIdpk, bool Excluidas);
  std::string Post(const std::string& Idpk);
  void Put(const std::string& Idpk);
  // True when the server confirmed the cancellation (the return is then marked deleted).
  bool Delete(const std::string& Idpk);

 private:
  bool Receber(const std::string& Idpk, const std::string& VendaIdpk, bool Excluidas, const std::string& liberar);
};

}  // namespace kv::sync
