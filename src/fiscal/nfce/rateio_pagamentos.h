// The payment values of an NFC-e from the sale's payment lines: each line's share of the sale total
// (a percentage with four places), and, when the note's total differs from the sale's, the values
// rescaled to the note's total.
//
// Invariants:
// - Totals are compared in cents; a sale total of zero is never divided by.
// - A line whose share is zero or less gets no row.
// - Rescaled values add up to the note's total exactly: the last line written takes the remainder.
// - Rescaled instalments split the value written for their line, the last one taking the remainder;
//   without rescaling every value is copied as it is.
#pragma once

#include <vector>

namespace kv::nfce {

struct TRateioEntrada {
  double valor = 0;               // the payment line's value
  std::vector<double> parcelas;   // its instalments' values
};

struct TRateioSaida {
  bool escrever = false;          // false: the line gets no row
  double valor = 0;
  std::vector<double> parcelas;
};

std::vector<TRateioSaida> RatearPagamentos(double totalNota, double totalVenda, const std::vector<TRateioEntrada>& linhas);

}  // namespace kv::nfce
