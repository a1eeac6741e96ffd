// The product picker's rows: the active products of the open company that match a search, by name,
// a page at a time, each with the sale price worked out for the sale's price table and, when package
// barcodes are shown apart, one more row per package barcode.
//
// A search of digits only (no hyphen) is a code search: barcode equal to the text, internal code equal
// to the number, SKU containing it; anything else is a text search over the description (every word,
// when the shop searches by keywords) and the SKU.
//
// Invariants:
// - Everything the operator typed reaches SQL as a bound parameter; % and _ are LIKE wildcards. The
//   SKU is compared as stored with the lower-cased search text; the package rows' name (without
//   keywords) is lower-cased but not freed of its accents.
// - The price of a row follows the package's price rule, then the price table's exception or general
//   variation, unrounded, exactly as the counter inserts it.
#pragma once

#include <QString>
#include <vector>

#include "core/db/connection.h"

namespace kv::sale {

struct TConfigSeletorProduto {
  QString EmpresaIdpk;
  QString TabelaPrecoIdpk;                    // the sale's price table, empty for none
  QString PacoteBarra = QStringLiteral("0");  // "sincronizar_produto_pacote_barra"
  bool PalavrasChave = false;                 // "utilizar_busca_produtos_palavras_chave" = "S"
  bool ExibirPrecoZero = false;
};

struct TLinhaSeletorProduto {
  QString ProdutoIdpk, PacoteIdpk;  // PacoteIdpk empty for a product row
  QString Nome, Unidade, CodigoInterno, Sku, CodigoBarra, Foto;
  QString Tipo;                     // "V" variation, "K" kit, else plain
  bool Favorito = false;
  bool UsaBalanca = false;          // a product row of a product sold by weight
  double Multiplicador = 1;         // units of the product in one unit of the row
  double Preco = 0;                 // sale price as shown
  double PrecoMinimo = 0;
  double Estoque = 0;               // in units of the row
};

// The raw price rule: package rule, then price table.
struct TPrecoSeletor {
  double PrecoVenda = 0;
  bool TemPacote = false;
  int PacoteTipo = 0;
  double PacoteValor = 0, Multiplicador = 1;
  bool TemTabela = false;
  bool TemExcecao = false;
  int ExcecaoTipo = 0;
  double ExcecaoPreco = 0;
  int TabelaVariacao = 0;
  double TabelaPercentual = 0;
};
double PrecoSeletor(const TPrecoSeletor& p);

std::vector<TLinhaSeletorProduto> BuscarProdutosSeletor(db::Connection& leitura, const TConfigSeletorProduto& config,
                                                        const QString& texto, int inicio, int quantidade = 30);

// The units one product can be sold in: its own row first, then one row per package barcode (by id),
// each priced for the price table given (empty for none). No company, active or price filter: the
// product was already found by its code.
std::vector<TLinhaSeletorProduto> ListarPacotesBarra(db::Connection& leitura, const QString& produtoIdpk,
                                                     const QString& tabelaPrecoIdpk);

}  // namespace kv::sale
