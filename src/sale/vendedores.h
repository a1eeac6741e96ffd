// The sellers a sale may name: every user linked to the open company, by name, 15 at a time, and the
// change of the sale's seller.
//
// Invariants:
// - The search matches names without accents or case; the text reaches SQL only bound, its % and _
//   acting as wildcards.
// - The sale object takes the new seller only after the sale row was written; a sale without an id
//   writes nothing and keeps its seller.
#pragma once

#include <QString>
#include <vector>

#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

struct TVendedorEncontrado {
  QString Idpk, Nome, Email, Imagem;
};

std::vector<TVendedorEncontrado> ListarVendedores(ContextoVenda& ctx, const QString& texto, int inicio, int quantidade = 15);

// Writes the seller into the sale row and the sale object; false when the sale has no id or the id is empty.
bool AtualizarVendedorVenda(ContextoVenda& ctx, TVenda& venda, const QString& vendedorIdpk, const QString& vendedorNome);

}  // namespace kv::sale
