/*
 * Prices a line in two steps that keep no state: CalcularPrecoLinha gets the starting price from
 * PrecoBase, which calls PrecoPacote when there is a package, and passes it through
 * AplicarTabelaPreco when there is a table.
 */
#include "sale/regra_preco.h"

namespace kv::sale {

double PrecoPacote(double precoProduto, const PacotePreco& pacote) {
  const double base = precoProduto * pacote.multiplicador;
  switch (pacote.tipoPreco) {
    case 1: return base;
    // A product at 10,00 with multiplier 12 and value 5 has base 120: 126 here, 114 under type 3.
    case 2: return base + base * pacote.valor / 100.0;
    case 3: return base - base * pacote.valor / 100.0;
    case 4: return pacote.valor;
    default: return 0;
  }
}

double PrecoBase(double precoProduto, const std::optional<PacotePreco>& pacote) {
  double p = pacote ? PrecoPacote(precoProduto, *pacote) : 0;
  // A package priced at 0 therefore sells at the product's price, without the multiplier.
  if (p == 0) p = precoProduto;
  return p;
}

PrecoLinha AplicarTabelaPreco(double p, const TabelaPrecoRegra& tabela) {
  // An exception replaces the general variation; the two never add up.
  if (!tabela.excecao) {
    if (tabela.tipoVariacao == 1)
      p = p + p * tabela.percentual / 100.0;
    else
      p = p - p * tabela.percentual / 100.0;
    return {p, p};
  }
  const ExcecaoTabelaPreco& e = *tabela.excecao;
  switch (e.tipoPreco) {
    case 1: p = e.preco; break;
    case 3: p = p + p * e.preco / 100.0; break;
    case 4: p = p - p * e.preco / 100.0; break;
    case 5: p = p + e.preco; break;
    case 6: p = p - e.preco; break;
    default: return {p, 0};  // 2 and unknown types: the line is outside the table
  }
  return {p, p};
}

PrecoLinha CalcularPrecoLinha(double precoProduto, const std::optional<PacotePreco>& pacote,
                              const std::optional<TabelaPrecoRegra>& tabela) {
  const double p = PrecoBase(precoProduto, pacote);
  if (!tabela) return {p, 0};
  return AplicarTabelaPreco(p, *tabela);
}

}  // namespace kv::sale
