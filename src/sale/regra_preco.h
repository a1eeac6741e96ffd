// The price of one sale line: the package rule on the product's price, then the sale's price table
// (its general variation, or the product's or package's exception row).
//
// Invariants:
// - Without a package the starting price is the product's own price; a package rule that yields
//   nothing (unknown type, or a result of 0) falls back to the product's own price.
// - The table price is 0 whenever the table did not price the line (no table, exception type 2 or an
//   unknown exception type); otherwise it equals the resulting unit price.
// - Nothing is rounded here; callers round where they store.
#pragma once

#include <optional>

namespace kv::sale {

struct PacotePreco {
  int tipoPreco = 1;          // pcb_tipo_preco
  double valor = 0;           // pcb_valor
  double multiplicador = 1;   // pcb_multiplicador
};

struct ExcecaoTabelaPreco {
  int tipoPreco = 1;          // tpe_tipo_preco
  double preco = 0;           // tpe_preco
};

struct TabelaPrecoRegra {
  int tipoVariacao = 1;       // tap_tipo_variacao: 1 increase, other decrease
  double percentual = 0;      // tap_percentual
  std::optional<ExcecaoTabelaPreco> excecao;
};

struct PrecoLinha {
  double unitario = 0;        // vei_valor_unitario
  double tabela = 0;          // valor_unitario_tabela_preco
};

// Price of a package by pcb_tipo_preco on base = product price × multiplier; 0 for an unknown type.
double PrecoPacote(double precoProduto, const PacotePreco& pacote);

// Step 1 of the price rule: the package price, or the product's price when there is no package or
// the package rule gave nothing.
double PrecoBase(double precoProduto, const std::optional<PacotePreco>& pacote);

// Step 2: applies a sale's price table to a price.
PrecoLinha AplicarTabelaPreco(double preco, const TabelaPrecoRegra& tabela);

// The whole rule: package, then table when the sale has one.
PrecoLinha CalcularPrecoLinha(double precoProduto, const std::optional<PacotePreco>& pacote,
                              const std::optional<TabelaPrecoRegra>& tabela);

}  // namespace kv::sale
