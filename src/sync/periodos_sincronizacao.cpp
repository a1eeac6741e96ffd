/*
 * Holds the fixed period list of each data family and turns an index into a start date. An index
 * has meaning only within its family's list, so the order of a list and the presets in
 * PeriodoPadrao must change together.
 */
#include "sync/periodos_sincronizacao.h"

namespace kv::sync {

const std::vector<TPeriodo>& Periodos(TFamiliaPeriodo familia) {
  static const std::vector<TPeriodo> cadastros = {{"Todos os cadastros", 240}, {"Últimos 18 meses", 18},
                                                  {"Últimos 12 meses", 12},   {"Últimos 6 meses", 6},
                                                  {"Últimos 3 meses", 3}};
  static const std::vector<TPeriodo> vendas = {{"Todas as vendas", 240}, {"Últimos 18 meses", 18},
                                               {"Últimos 12 meses", 12}, {"Últimos 6 meses", 6},
                                               {"Últimos 3 meses", 3},   {"Último mês", 1}};
  static const std::vector<TPeriodo> financeiro = {{"Todo o financeiro", 240}, {"Últimos 3 anos", 36},
                                                   {"Últimos 18 meses", 18},  {"Últimos 12 meses", 12},
                                                   {"Últimos 6 meses", 6},    {"Últimos 3 meses", 3},
                                                   {"Último mês", 1}};
  switch (familia) {
    case TFamiliaPeriodo::Cadastros: return cadastros;
    case TFamiliaPeriodo::Vendas: return vendas;
    // ContasReceber has no list of its own and shares the one of Financeiro.
    default: return financeiro;
  }
}

// Positions in the lists of Periodos: 0 is 240 months for Cadastros, 5 and 6 are one month for
// Vendas and Financeiro, and 4 is six months for ContasReceber, counted in the Financeiro list.
int PeriodoPadrao(TFamiliaPeriodo familia) {
  switch (familia) {
    case TFamiliaPeriodo::Cadastros: return 0;
    case TFamiliaPeriodo::Vendas: return 5;
    case TFamiliaPeriodo::Financeiro: return 6;
    default: return 4;
  }
}

QDateTime DataPeriodo(TFamiliaPeriodo familia, int indice, const QDateTime& agora) {
  const auto& lista = Periodos(familia);
  if (indice < 0 || indice >= int(lista.size())) indice = PeriodoPadrao(familia);
  return agora.addMonths(-lista[indice].meses);
}

}  // namespace kv::sync
