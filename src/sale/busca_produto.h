// The catalogue lookup behind the sale screen's search field: a code (barcode, package barcode,
// internal code, SKU) or words of a description become the matching sellable rows, each a product
// or one of its packages.
//
// Invariants:
// - Only active products (pro_inativo = 1) of the open company are found; without "show products
//   without price" only products priced above 0, except that a product's own barcode or internal
//   code always finds it.
// - Everything the operator typed reaches SQL as a bound parameter ("d'agua", "50% off").
// - A code of 19 digits or more is no internal code (the column is a 64-bit integer) and an
//   internal code of 0 means "none", so neither is compared with the internal codes.
// - Package rows are found by their barcode unless packages are not synchronised ("2"); in a text
//   search only when they are shown apart ("0").
#pragma once

#include <QString>
#include <vector>

#include "core/db/connection.h"

namespace kv::sale {

struct ConfigBuscaProduto {
  QString EmpresaIdpk;                       // the company the user has open
  QString PacoteBarra = QStringLiteral("0"); // "sincronizar_produto_pacote_barra": "0", "1" or "2"
  bool PalavrasChave = false;                // "utilizar_busca_produtos_palavras_chave" = "S"
  bool ExibirPrecoZero = false;              // company configuration ExibirProdutosPrecoZero
  std::vector<std::string>* Planos = nullptr; // when set, receives the access plan of each query run
};

struct ProdutoEncontrado {
  QString ProdutoIdpk;
  bool UsaBalanca = false;     // pro_usa_balanca = 1
  QString Nome;
  double Multiplicador = 1;
  QString PacoteIdpk;          // empty for the product itself
};

struct ResultadoBuscaProduto {
  std::vector<ProdutoEncontrado> Linhas;
  // Packages grouped under their product ("1") and a package barcode matched: the first row is taken
  // without asking.
  bool PacoteEncontrado = false;
};

ResultadoBuscaProduto BuscarProdutosCatalogo(db::Connection& leitura, const QString& termo,
                                             const ConfigBuscaProduto& config);

}  // namespace kv::sale
