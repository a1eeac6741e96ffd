// The package-barcode picker of the counter: when packages are kept under their product and a code
// found the product itself, the operator chooses the unit to sell (the product or one of its package
// barcodes). The picker inserts the chosen line into the sale itself and hands its id back.
//
// Invariants: `OnClose` runs once per opening, after one insert or one cancel, whichever came first; a
// row without a sale price is never chosen by value; a refused insert keeps the picker open.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "sale/contexto_venda.h"
#include "sale/seletor_produtos.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QTableWidget;

namespace kv::sale {

class TVenda;

class TFrmPacoteBarraSelecionar : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmPacoteBarraSelecionar(QWidget* anchor, ContextoVenda& ctx, TVenda& venda);

  void SelecionarPacoteBarra(const QString& produtoIdpk, double qtdeProduto, double valorTotal);
  // `tag` names the choice (a tap or Enter) in the log of a failure.
  void Escolher(int linha, const char* tag = "SelecionarPacoteBarraTap");
  void Cancelar();

  std::function<void()> OnClose;
  // Results, read in OnClose: nothing was inserted when CanceladoProcesso is set; otherwise
  // FVendaItemIdpk is the new line.
  bool CanceladoProcesso = false;
  QString FVendaItemIdpk, FProdutoIdpk;
  double FQtdeProduto = 0, FValorTotal = 0;

  QTableWidget* lbPacoteBarra;
  QLabel* rcNenhumRegistro;
  const std::vector<TLinhaSeletorProduto>& Linhas() const { return linhas_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Abrir(const QString& produtoIdpk, double qtdeProduto, double valorTotal);
  void Listar();
  void Fechar();
  ContextoVenda& ctx_;
  TVenda& venda_;
  std::vector<TLinhaSeletorProduto> linhas_;
  bool fechado_ = false;
};

}  // namespace kv::sale
