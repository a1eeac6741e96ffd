// The cash-register synchroniser: downloads the company's registers, tells the cash screens whether
// the server holds an operator's open register, and uploads the registers opened, closed or changed
// on the device (insert while the server has not numbered them, update afterwards).
//
// Invariants:
// - A register waiting for upload (sincronizacao = 1) is never overwritten by a download; when the
//   server already holds it (its insert's answer was lost) it only takes the server's number and
//   goes up next as a change.
// - An insert refused because the server holds the register's id is settled by fetching the
//   server's copy; an acceptance without a positive number counts as none.
// - A refused register keeps waiting with the message (first 8,000 characters) and is offered
//   again at every upload.
#pragma once

#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TCaixa : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.Caixa"; }

  // The registers changed since the watermark. True when every page and record was written.
  bool Get();
  // True when the server holds an open register of the operator and it was stored locally. A register
  // the server holds open that was closed here and waits for upload is not stored, and sets
  // `aguardandoEnvio`.
  bool GetCaixaAberto(const std::string& operadorIdpk, bool* aguardandoEnvio = nullptr);
  // Uploads the waiting registers of the company (one when an id is given); the id of the last one
  // accepted.
  std::string PostPut(const std::string& CaixaIdpk);

 private:
  // The server's copy of one register, written over the local one (settling its upload); with
  // `manterLocal` only its number is taken and the register still waits to go up as a change.
  bool BuscarCaixa(const std::string& id, bool manterLocal = false);
};

}  // namespace kv::sync
