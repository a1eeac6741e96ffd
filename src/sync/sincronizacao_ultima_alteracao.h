// The changed-table list: which tables changed on the server for the company since the watermark,
// in the order the server sends them, in pages of 10,000.
//
// Invariants:
// - An "erro" answer gives exactly one entry, its "tag" (for instance "PERMISSAO_ACESSO_EMPRESA"),
//   and is never a complete list.
// - `completo` tells the caller whether the whole list arrived; a list cut short by no answer, a body
//   that is not JSON or a failed re-login must not advance the caller's watermark.
#pragma once

#include <string>
#include <vector>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TUltimaAlteracao : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.ultimaalteracao"; }

  static constexpr int kPagina = 10000;
  std::vector<std::string> Get(bool* completo = nullptr);
};

}  // namespace kv::sync
