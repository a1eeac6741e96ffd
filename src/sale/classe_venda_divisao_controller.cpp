/*
 * Changes one line's chosen quantity, prices the choice and tests whether it is empty or complete,
 * by plain scans of one vector, with nothing cached between calls.
 */
#include "sale/classe_venda_divisao_controller.h"

#include <set>

namespace kv::sale {

bool TVendaDivisaoController::AlterarQuantidade(const QString& AVendaProdutoIdpk, const QString&, double,
                                                double ANovaQuantidade) {
  for (auto& p : FProdutosVenda) {
    if (p.VendaProdutoIdpk == AVendaProdutoIdpk) {
      p.QuantidadeDividida = ANovaQuantidade;
      return true;
    }
  }
  return false;
}

double TVendaDivisaoController::CalcularTotal() const {
  std::set<QString> contados;
  double total = 0;
  for (const auto& p : FProdutosVenda) {
    if (!contados.insert(p.VendaProdutoIdpk).second) continue;
    total += p.ValorUnitario * p.QuantidadeDividida;
    // Unit price 10,00, original 4, chosen 2, discount 8,00: 20,00 - 8,00 × 2/4 = 16,00. The
    // original quantity is the divisor, so a zero there skips the discount.
    if (p.QuantidadeDividida > 0 && p.ValorDesconto > 0 && p.QuantidadeOriginal > 0)
      total -= p.ValorDesconto * (p.QuantidadeDividida / p.QuantidadeOriginal);
  }
  return total;
}

bool TVendaDivisaoController::TemProdutoSelecionado() const {
  for (const auto& p : FProdutosVenda)
    if (p.QuantidadeDividida > 0) return true;
  return false;
}

bool TVendaDivisaoController::VendaInteira() const {
  for (const auto& p : FProdutosVenda)
    if (p.QuantidadeOriginal > p.QuantidadeDividida) return false;
  // An empty list also ends here and answers true.
  return true;
}

}  // namespace kv::sale
