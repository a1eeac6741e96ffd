// The products of a label-scale load, read from the local catalogue as the settings screen's "Gerar
// arquivo" fills them: every product of the company flagged for scale use, sold by unit when its unit
// is exactly "UN" (by weight otherwise), with its shelf life when enabled, and its category or the
// general sector ("GERAL") as department.
//
// Invariants:
// - Produtos is cleared first; only the fields named above are set, the rest keep their defaults.
// - A product code or shelf life beyond the load's fields (32-bit codes, 16-bit days)
//   refuses the load (EKrvCargaBal naming the product) instead of wrapping to another number.
#pragma once

#include <string>

#include "scales/krv_carga_bal.h"

namespace kv::db {
class Connection;
}

namespace kv::scales {

struct TOpcoesSetorCargaBal {
  bool PorCategoria = false;           // "Por categoria dos produtos"
  std::string CodigoSetorGeral = "1";  // "Código do departamento/setor geral:" as typed (1 when empty or not a number)
};

// Fills carga.Produtos; answers the number of products (0: nothing to load).
int PreencherProdutosCargaBal(kv::db::Connection& conexao, long long empresaIdpk, const TOpcoesSetorCargaBal& setor,
                              TKrvCargaBal& carga);

}  // namespace kv::scales
