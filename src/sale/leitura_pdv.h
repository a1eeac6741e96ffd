// What one Enter in the sale screen's search field leads to: the text is read by the counter's
// grammar, looked up in the catalogue with the open company's settings, and the outcome is one
// of: not found, insert this product (or package) with this quantity and label amount, open the
// product list for several hits, or ask for the weight of a product sold by weight.
//
// Invariants:
// - Nothing is written here; the screen carries the outcome out.
// - Any failure of the lookup is "not found" (logged), never an exception.
// - A product sold by weight typed or scanned without a quantity (no label, no "*", no package)
//   always goes to the scale or the weight prompt first.
#pragma once

#include "sale/busca_produto.h"
#include "sale/codigo_busca.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

// Falha: the lookup itself failed (logged); nothing is said of the product.
enum class TAcaoLeitura { NaoEncontrado, Inserir, AbrirLista, PedirPeso, Falha };

struct LeituraPdv {
  TAcaoLeitura Acao = TAcaoLeitura::NaoEncontrado;
  CodigoLido Codigo;
  ResultadoBuscaProduto Busca;
  ProdutoEncontrado Produto;  // the row to insert (Inserir, PedirPeso)
};

LeituraPdv LerCodigoPdv(ContextoVenda& ctx, const QString& texto, double pesoLido, bool exibirPrecoZero);

}  // namespace kv::sale
