// The NCM lookup of the NCM picker: one page of codes of the local NCM table, by whole code or by words
// of the description. Only reads.
//
// Invariants:
// - Rows come in ascending code order; a page holds at most `quantidade` rows after skipping `pular`.
// - A text of digits only (after trimming) matches the whole code exactly; any other text matches
//   the description as a pattern "%" + text + "%", ignoring case and accents ("%" and "_" in the text
//   stay wildcards).
#pragma once

#include <QString>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::nfce {

struct TNcm {
  QString Ncm, Descricao;
};

constexpr int kPaginaNcm = 10;

std::vector<TNcm> BuscarPaginaNcm(sale::ContextoVenda& ctx, int pular, int quantidade, const QString& texto);

}  // namespace kv::nfce
