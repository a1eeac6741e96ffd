// The download of the tax-burden table (IBPT) of one state: the rows changed since the mark, in pages
// of 5000, asked with the bearer token and the device token, written into ibpt by bulk upsert matching
// ibp_ncm, together with the table's version row (ibpt_atualizacao) that the first record names.
//
// Invariants:
// - A page whose first record names no version ("atualizacao" with "ibp_ibpt_atualizacao_idpk")
//   writes nothing.
// - A version row is created once and never changed afterwards; its state is the state asked for.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TIbpt : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ibpt"; }

  bool get(const std::string& uf);
};

}  // namespace kv::sync
