// The price check: a code read by the scanner or a code or name typed, turned into the code to look
// up (package prefix "29999", scale labels), the active products it finds, and the product shown.
//
// Invariants:
// - The package prefix and the scale-label rules apply to codes of digits only ("2 litros" is a
//   name and is searched as typed).
// - Only active products of the open company are found; the check writes nothing.
#pragma once

#include <QString>
#include <vector>

#include "sale/contexto_venda.h"
#include "sale/seletor_produtos.h"

namespace kv::backoffice {

// The code to look up: a 13-digit "29999…" code gives its seven digits after the prefix; a digit code
// starting with "2" longer than 8 gives the `tamanhoBalanca` digits after the "2" without leading
// zeros ("0" gives "1"); anything else is returned trimmed.
QString CodigoConsultaPreco(const QString& codigo, int tamanhoBalanca);

// The ids of the active products the code finds (at most `limite`): a package barcode, then an exact
// internal code, barcode or SKU, then the description or SKU containing the text.
std::vector<QString> BuscarProdutoConsulta(sale::ContextoVenda& ctx, const QString& empresa, const QString& codigo,
                                           bool palavrasChave, int limite = 2);

// The product picker as the price check opens it: the open company, the session's price table, and
// the words, zero prices and package rows as the settings say ("utilizar_busca_produtos_palavras_chave",
// `exibirProdutosPrecoZero`, "sincronizar_produto_pacote_barra", "0" when unset).
sale::TConfigSeletorProduto ConfigSeletorConsultaPreco(const sale::ContextoVenda& ctx, bool exibirProdutosPrecoZero);

struct TProdutoConsulta {
  bool Encontrado = false;
  QString Idpk, Nome, Foto;
  double Preco = 0, Estoque = 0;
};
TProdutoConsulta ProdutoConsulta(sale::ContextoVenda& ctx, const QString& produtoIdpk);

}  // namespace kv::backoffice
