// The order split screen: the open order's lines as cards, one quantity control each, the total of
// what is chosen, and "Gerar venda parcial" (F3), which moves the chosen quantities into a partial
// sale that becomes the current sale; "Cancelar" (Esc) closes it writing nothing.
//
// Invariants:
// - While the screen is open the automatic synchronisation starts no cycle; closing allows it again
//   before the owner hears of the close.
// - A quantity is taken only when it is a number of at most the unit's decimals and at most what
//   the line has; a refused quantity changes nothing and says why.
// - A confirm is refused (nothing written) with nothing chosen, with every line chosen whole, and
//   while a synchronisation holds the synchronisation lock. An accepted one writes through
//   TDivisaoPedido (one transaction); when that fails the screen stays open for another try.
#pragma once

#include <QFrame>
#include <functional>
#include <memory>
#include <vector>

#include "sale/classe_venda.h"
#include "sale/classe_venda_divisao_controller.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kv::sale {

class TFrmCardProdutoDivisaoVenda : public QFrame {
  Q_OBJECT
 public:
  explicit TFrmCardProdutoDivisaoVenda(QWidget* parent);

  QString ProdutoIdpk, VendaProdutoIdpk, NomeProduto, CodigoInterno, DetalheProduto, TipoDesconto;
  double QuantidadeOriginal = 0, QuantidadeAnterior = 0, ValorUnitario = 0;
  double DescontoProduto = 0, DescontoPorcentagemProduto = 0;
  int OrdemItem = 0;
  int CasasDecimais = 0;
  bool TemAdicional = false;

  QString MontaNomeProduto() const;

  QLabel* TxtNomeProduto;
  QLabel* TxtValorUnitario;
  QLabel* TxtInformacoesProduto;
  QLabel* TxtQtdeOriginal;
  QLineEdit* EdtQtde;
  QToolButton* imgSub;
  QToolButton* imgAdd;
  QWidget* LyBotoes;
  QToolButton* BtnSalvarQtde;
  QToolButton* BtnDescartarQtde;
};

class TFrmVendaDivisao : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmVendaDivisao(QWidget* anchor, ContextoVenda& ctx, TVenda& venda, const std::string& atalhoConfirmar,
                   const std::string& atalhoVoltar);
  ~TFrmVendaDivisao() override;

  void AbrirVendaDivisao(const QString& AVendaIdpk);
  // Called once per close (after a cancel or after a generated partial sale).
  std::function<void()> OnClose;

  void btnConfirmarClick();
  void btnCancelarClick();
  // Card handlers.
  void AdicionalAdicaoTap(TFrmCardProdutoDivisaoVenda* card);
  void AdicionalSubtracaoTap(TFrmCardProdutoDivisaoVenda* card);
  void ProdutoQtdeClick(TFrmCardProdutoDivisaoVenda* card);
  void ProdutoSalvarQtdeClick(TFrmCardProdutoDivisaoVenda* card);
  void ProdutoDescartarQtdeClick(TFrmCardProdutoDivisaoVenda* card);

  // Read by tests and screenshots.
  QString VendaIdpk() const { return FVendaIdpk; }
  QString TextoTotal() const;
  std::vector<TFrmCardProdutoDivisaoVenda*> Cards() const;
  TVendaDivisaoController& Controller() { return *FVendaDivisaoController; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ListarProdutosVenda();
  void AtualizarTotalSelecionado();
  void GerarVendaParcial();
  void SincronizarPedidoAtualizado();
  void FecharFrameVendaDivisao();
  void Aviso(const QString& texto, const char* tipo = "aviso");
  void Alterar(TFrmCardProdutoDivisaoVenda* card, double q, double anterior);

  ContextoVenda& ctx_;
  TVenda& venda_;
  QString FVendaIdpk;
  std::unique_ptr<TVendaDivisaoController> FVendaDivisaoController;
  bool FFechado = true;
  bool FGerando = false;
  QWidget* vertScroll;
  QVBoxLayout* FCartoes;
  QLabel* txtValorProdutosSelecionados;
  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;
};

}  // namespace kv::sale
