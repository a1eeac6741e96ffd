// The quantities of an open order's lines chosen for a partial sale while the order is being split.
//
// Invariants:
// - One entry per top-level line of the order, keyed by the line's id; when a key appears twice
//   only its first entry counts and changes.
// - The total of the choice is unit price × chosen quantity minus the line's money discount
//   pro-rated by the chosen share; it is not rounded.
// - The controller checks no limits: the split screen keeps each chosen quantity between 0 and the
//   line's quantity on the order.
#pragma once

#include <QString>
#include <vector>

namespace kv::sale {

struct TProdutosVenda {
  QString ProdutoIdpk;
  QString VendaProdutoIdpk;
  double QuantidadeOriginal = 0;
  double QuantidadeDividida = 0;
  double ValorUnitario = 0;
  double ValorDesconto = 0;
  double ValorDescontoPorcentagem = 0;
  double ValorTotal = 0;
  bool TemAdicional = false;
};

class TVendaDivisaoController {
 public:
  void AdicionarProdutoVenda(const TProdutosVenda& AProdutoVenda) { FProdutosVenda.push_back(AProdutoVenda); }
  // Sets the chosen quantity of the first entry with that line id and answers true; a line id that
  // is not listed changes nothing and answers false.
  bool AlterarQuantidade(const QString& AVendaProdutoIdpk, const QString& AProdutoIdpk, double AValorUnitario,
                         double ANovaQuantidade);
  double CalcularTotal() const;
  bool TemProdutoSelecionado() const;
  bool VendaInteira() const;
  std::vector<TProdutosVenda>& GetProdutosVenda() { return FProdutosVenda; }
  void Limpar() { FProdutosVenda.clear(); }

 private:
  std::vector<TProdutosVenda> FProdutosVenda;
};

}  // namespace kv::sale
