#include "fiscal/nfce/rateio_pagamentos.h"

#include <cmath>

#include "core/arredondamento.h"

namespace kv::nfce {

namespace {
double R2(double v) { return kv::core::ArredondarABNT(v, 2, 0.00001); }
long long Centavos(double v) { return std::llround(v * 100); }
}  // namespace

std::vector<TRateioSaida> RatearPagamentos(double totalNota, double totalVenda, const std::vector<TRateioEntrada>& linhas) {
  std::vector<TRateioSaida> saida(linhas.size());
  const bool vendaSemValor = Centavos(totalVenda) == 0;
  // Compared in cents, not as doubles: a binary residue in a total read back is no difference, and
  // rescaling for it rewrote every payment of the sale. A sale total of zero is never divided by.
  const bool escalar = !vendaSemValor && Centavos(totalNota) != Centavos(totalVenda);
  std::vector<double> shares(linhas.size(), 0);
  size_t ultima = linhas.size();
  for (size_t i = 0; i < linhas.size(); ++i) {
    double share = linhas[i].valor * 100;
    if (vendaSemValor) share = linhas[i].valor > 0 ? 100 : 0;  // nothing to take a share of: the line as it is
    else if (share != 0) share = kv::core::ArredondarABNT(share / totalVenda, 4, 0.00001);
    shares[i] = share;
    saida[i].escrever = share > 0;
    if (saida[i].escrever) ultima = i;
  }
  double soma = 0;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (!saida[i].escrever) continue;
    double valor = linhas[i].valor;
    // The remainder goes to the last line written: given to a last line skipped for a zero share, it
    // would be lost and the payments would fall short of the note's total.
    if (escalar) valor = i == ultima ? R2(totalNota - soma) : R2(totalNota * shares[i] / 100);
    soma += valor;
    saida[i].valor = valor;
    const auto& parcelas = linhas[i].parcelas;
    double somaParcelas = 0;
    for (size_t k = 0; k < parcelas.size(); ++k) {
      double vp = parcelas[k];
      // Split from the value written for the line: split from the amount handed over, the rescaled
      // payment's instalments would not add up to the payment.
      if (escalar) vp = k + 1 == parcelas.size() ? R2(valor - somaParcelas) : R2(valor / double(parcelas.size()));
      somaParcelas += vp;
      saida[i].parcelas.push_back(vp);
    }
  }
  return saida;
}

}  // namespace kv::nfce
