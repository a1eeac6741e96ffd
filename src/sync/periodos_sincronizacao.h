// The periods offered by the manual synchronisation screen, per family of data, and the start date
// each one gives: whole calendar months back from now, the time of day kept ("all" is 240 months).
// A month end that the earlier month lacks falls on that month's last day (31 March, one month
// back: the last day of February).
#pragma once

#include <QDateTime>

#include <string>
#include <vector>

namespace kv::sync {

enum class TFamiliaPeriodo { Cadastros, Vendas, Financeiro, ContasReceber };

struct TPeriodo {
  std::string texto;
  int meses;
};

const std::vector<TPeriodo>& Periodos(TFamiliaPeriodo familia);
// The list's preset index.
int PeriodoPadrao(TFamiliaPeriodo familia);
// The start date of the item at `indice` (the preset when out of range).
QDateTime DataPeriodo(TFamiliaPeriodo familia, int indice, const QDateTime& agora);

}  // namespace kv::sync
