// The download of this device's NFC-e numbering: one request, each record merged into
// sequencia_fiscal by sef_idpk, the whole answer in one transaction.
//
// Invariant: numbering never goes down. For the same series and type the row keeps the greater of
// the local and the server number, for production and for homologation each; a record of another
// series or type replaces the row.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TSequenciaFiscal : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.SequenciaFiscal"; }

  bool get();
};

}  // namespace kv::sync
