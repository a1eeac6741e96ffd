// The personalisation synchroniser: the company's keyed values (banner addresses, switches the screens
// keep) downloaded in pages of 50, and the values created or changed on the device uploaded, each as
// an insert (method 1) or an update (method 2).
//
// Invariants:
// - A value waiting to be sent (sincronizacao 1) is not overwritten by a download.
// - An accepted upload puts the value back in step (sincronizacao 0, method 0) and keeps the last
//   refusal message; a refusal keeps it waiting with the server's message (at most 8000 characters).
#pragma once

#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TPersonalizacao : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.personalizacao"; }

  // True when every page was asked and written.
  bool Get();
  // Uploads the waiting values of the company, or value `Idpk` whether or not it waits; true when
  // every value sent was accepted.
  bool Post(const std::string& Idpk = "");

  // The text stored for a downloaded value: arrays and objects as their JSON text, numbers as their
  // JSON text, strings as they are, true/false as "True"/"False", null or absent as empty.
  static std::string TextoValor(const Json* valor);
};

}  // namespace kv::sync
