#include "sale/rateio.h"

#include <algorithm>
#include <cstring>

#include "sale/arredondamento.h"

namespace kv::sale {

std::vector<double> RatearPorPercentual(double valor, const std::vector<double>& percentuais) {
  std::vector<double> partes(percentuais.size(), 0.0);
  double soma = 0;
  for (size_t i = 0; i < percentuais.size(); ++i) {
    if (i + 1 < percentuais.size()) {
      partes[i] = Arredondar2(valor * (percentuais[i] / 100.0));
      // Shares that each round up would leave the last one negative: none takes more than is left.
      if (valor >= 0) partes[i] = std::min(partes[i], std::max(0.0, Arredondar2(valor - soma)));
      soma += partes[i];
    } else {
      partes[i] = Arredondar2(valor - soma);
    }
  }
  return partes;
}

std::vector<double> RatearProporcional(double valor, const std::vector<double>& pesos) {
  std::vector<double> partes(pesos.size(), 0.0);
  if (pesos.empty() || !(valor > 0)) return partes;
  double total = 0;
  for (double p : pesos) total += p;
  double resto = valor;
  for (size_t i = 0; i + 1 < pesos.size(); ++i) {
    if (total > 0) {
      // Shares that each round up (0,09 over six equal items: 0,02 each) would leave the last one
      // negative: none takes more than is left.
      partes[i] = std::min(Arredondar2(valor * (pesos[i] / total)), std::max(0.0, Arredondar2(resto)));
      resto -= partes[i];
    }
  }
  partes.back() = Arredondar2(resto);
  return partes;
}

double ValorDescontoLinha(double bruto, const char* tipo, double desconto) {
  if (!(desconto > 0) || tipo == nullptr) return 0;
  if (std::strcmp(tipo, "%") == 0) return bruto * desconto / 100.0;
  if (std::strcmp(tipo, "$") == 0) return desconto;
  return 0;
}

}  // namespace kv::sale
