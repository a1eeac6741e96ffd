// The open company's products as the product list shows them: the filter panel's values and their
// conditions, a page of products found by code or by words, and the counts per product type.
//
// Invariants:
// - One row per product (a package barcode is looked up with EXISTS, never joined), ordered with
//   the product id as the last key, so paging never repeats or skips a product.
// - Every value is bound; a digit-only search longer than a code column holds finds no code and
//   goes on to the description; typed wildcards are taken literally.
// - A search of digits only looks for a package barcode of an active product, then an exact internal
//   code, barcode or SKU, then the description or SKU containing the digits; any other text
//   ("123-4" included) searches the description (each word, with keyword search on) or the SKU.
// - The counts take the filter but not the product type, the search or the zero-price rule, and never
//   count a variation (a product with a parent).
#pragma once

#include <QString>
#include <array>
#include <string>
#include <vector>

#include "backoffice/lista_base.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

struct TFiltroProdutoValores {
  int Ordenacao = 0;   // "Nome do Produto", "Código do produto", "Código de barras", "Estoque", "Maior preço", "Menor preço"
  int Status = 1;      // "Todos", "Ativos", "Inativos"
  int Favoritos = 0;   // "Todos", "Sim", "Não"
  QString CategoriaIdpk, CategoriaNome, CategoriaSequencia;  // empty: "Todas"
  int TipoTrib = 0;    // "Todos", "Mercadoria para Revenda", "Produto Acabado", "Subproduto", "Serviços"
  int Tipo = 0;        // "Todos", "Simples", "Kits", "Fabricado", "Com adicional"

  static TFiltroProdutoValores DeJson(const JsonValores& j);
  JsonValores ParaJson() const;
};

// The conditions of the list (`comTipo`) or of the counts (without the product type).
TCondicaoSql CondicaoFiltroProduto(const TFiltroProdutoValores& f, bool comTipo);
// The "order by" of the list, ending with the product id.
std::string OrdemProdutos(const TFiltroProdutoValores& f);

struct TConsultaProdutos {
  QString EmpresaIdpk;
  QString Busca;
  bool PalavrasChave = false;     // the setting utilizar_busca_produtos_palavras_chave
  bool ExibirPrecoZero = true;    // products priced 0 listed
  // The price check's code search: only active products answer the exact-code probe, and a SKU
  // that contains the digits counts as a match there.
  bool ConsultaPreco = false;
  TFiltroProdutoValores Filtro;
  int Pular = 0;
  int Quantidade = 30;
  std::vector<std::string>* Planos = nullptr;  // when set, receives the page statement's plan
};

struct TDadosProdutos {
  QString ProdutoIdpk, Nome, CodigoBarras, Unidade, Sku, CodigoInterno, Foto, TipoProduto;
  double PrecoVenda = 0, EstoqueAtual = 0;
  bool Favorito = false;
};

std::vector<TDadosProdutos> BuscarProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c);

// The counts of "Simples", "Kits", "Fabricado", "Com adicional" and "Todos", from one grouped query.
std::array<int, 5> ContarTiposProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c);

// The list's opening: the page BuscarProdutos reads and the counts ContarTiposProdutos reads, in one
// statement kept prepared between openings.
struct TAberturaProdutos {
  std::vector<TDadosProdutos> Linhas;
  std::array<int, 5> Tipos{0, 0, 0, 0, 0};
};
TAberturaProdutos AbrirProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c);

// The company's product categories for the filter panel's box, in their sequence.
struct TCategoriaProduto {
  QString Idpk, Caminho, Sequencia;
  std::string Registro;  // the whole row as JSON text (lower-case column names)
};
std::vector<TCategoriaProduto> CategoriasProdutos(sale::ContextoVenda& ctx, const QString& empresa);

}  // namespace kv::backoffice
