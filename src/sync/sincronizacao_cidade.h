// The download of the cities: every city changed since the mark, in pages of 5000, asked without a
// bearer token (the device identifies itself by its token), written into cidade by bulk upsert.
//
// Invariant: before the first city of a page is written the country row 1058 "BRASIL" exists; an
// existing country row is never changed, and an empty answer creates nothing.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TCidade : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.cidade"; }

  // True when every page was asked and written.
  bool get();
};

}  // namespace kv::sync
