// The sale view ("ROUTE/VISUALIZARVENDA"), opened with {"VendaIdpk"} by a finished sale's options:
// the sale's header, its general data, its items with kits, add-ons and comments (15 a page), its
// payment lines, its totals, its own NFC-e with the NFC-e's state, and the synchronisation errors of
// both. "Limpar erro" queues the sale again; for the duplicate-number error "Atualizar dados da
// NFC-e" asks the server for its copy and reconciles it; "Imprimir" (F1) opens the print screen.
//
// Invariants:
// - The view only reads, except "Limpar erro" and the NFC-e update, each one transaction. A failed
//   "Limpar erro" is rolled back and logged, its error box left shown; a failed NFC-e update is logged
//   and told in a toast. The view stays as it was.
// - Every showing starts empty: items are numbered from 1 again.
#pragma once

#include <QPointer>
#include <functional>

#include "backoffice/venda_visualizar.h"
#include "sale/screens/card_produto_visualizacao.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class QFrame;

namespace kv::backoffice {

using TFrmCardProdutoVisualizacao = kv::sale::TFrmCardProdutoVisualizacao;

struct TAmbienteVendaVisualizar {
  sale::ContextoVenda* Contexto = nullptr;
  QString AtalhoVoltar, AtalhoImprimir;
  // The server's id of the NFC-e once reconciled with the server's copy, empty when none
  // (nfce id, series, number, total). Runs on a worker.
  std::function<QString(const QString&, const QString&, const QString&, double)> ExisteNfceServidor;
  std::function<bool()> TemInternet;
  // Shows the charge of a payment line ("cartao" or "pix", id); empty while that screen is not built.
  std::function<void(const QString&, const QString&)> VerCobranca;
};

class TFrmVendaVisualizar : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVendaVisualizar(TAmbienteVendaVisualizar amb, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  void AtualizarTela() override;

  void CarregarVenda();
  void LimparVisualizacao();
  void btnLimparErroTap();
  void btnAtualizarNfceTap();
  void btnImprimirVendaClick();
  // The rejection overlay shown (the side menu hidden) and closed by its "OK".
  void btnMostrarErroRejeicaoTap();
  void btnOkErroTap();
  void btnCopiarChaveTap();
  void ListarProdutos();

  // Read by tests and screenshots.
  const TVisualizacaoVenda& Dados() const { return FDados; }
  QString TituloTexto() const;
  QString ErroTexto() const;
  bool ErroVisivel() const;
  bool NfceVisivel() const;
  QPushButton* BotaoLimparErro() const { return btnLimparErro; }
  QPushButton* BotaoAtualizarNfce() const { return btnAtualizarNfce; }
  QPushButton* BotaoRejeicao() const { return btnMostrarErroRejeicao; }
  std::vector<TFrmCardProdutoVisualizacao*> CardsProdutos() const;
  std::vector<QWidget*> CardsPagamento() const;
  QString StatusNfce() const;
  // Set while the NFC-e update runs.
  bool Atualizando() const { return FAtualizando; }
  // The busy overlay's text while the NFC-e update runs (the main window's overlay; tests replace it).
  // Called on the main thread.
  std::function<void(const QString& texto)> ExibirAguardando;

  // The items' columns follow the item area's width: at 550 px or less "Desconto" and "Foto" are
  // hidden; below 660 px "Foto" is hidden and "Desconto" keeps what it had; from 660 px both show.
  // Header and cells alike.
  bool DescontoVisivel() const;
  bool FotoVisivel() const;
  QWidget* AreaItens() const { return FAreaItens; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QLabel* Campo(const QString& rotulo, QWidget* pai, QLayout* destino, QLabel** valor);
  void ListarPagamentos();
  void AjustarColunasItens();
  // The item list as tall as its items, up to kAlturaListaItens, and the "Total" title's right margin.
  void AjustarListaItens();

  TAmbienteVendaVisualizar amb_;
  sale::ContextoVenda& ctx_;
  QString FVendaIdpk;
  TVisualizacaoVenda FDados;
  int OrdemProduto = 0;
  int FPaginaItens = 0;
  int FGeracao = 0;
  // The last item card: its first paint loads the next item page.
  QPointer<TFrmCardProdutoVisualizacao> FUltimoCardProduto;
  bool FPrimeiraEntrada = true;
  bool FAtualizando = false;

  QLabel *txtTituloVenda, *txtValor;
  QFrame* ln;
  QFrame* rcErroSincronizacao;
  QLabel* txtMsgErroSincronizacao;
  QPushButton *btnLimparErro, *btnAtualizarNfce;
  QFrame* rcDadosNfce;
  QLabel *edtChaveAcessoNfce, *edtEmissaoNfce, *edtNumeroSerieNfce, *txtStatus;
  QPushButton *btnCopiarChave, *btnMostrarErroRejeicao;
  QLabel *edtDataVenda, *edtDataGeracao, *edtCliente, *edtDocumentoCliente, *edtTabelaPreco, *edtVendedor, *txtTagCliente;
  // The item list scrolls on its own, under its column titles (`FCabecalhoItens`).
  QScrollArea* lbProdutosVenda;
  QHBoxLayout* FCabecalhoItens;
  QVBoxLayout* FItens;
  QWidget* FAreaItens = nullptr;
  QLabel* txtCabecalhoDesconto = nullptr;
  QLabel* txtCabecalhoFoto = nullptr;
  QWidget* rcNenhumProduto;
  // The payment lines side by side in a box that scrolls sideways.
  QScrollArea* horzScrollFormasPgto;
  QHBoxLayout* FPagamentos;
  QLabel *edtQuantidadeItens, *edtTotalProdutos, *edtDesconto, *txtTotalVenda, *edtFrete, *edtSeguro, *edtOutrasDespesas;
  QPushButton *btnVoltar, *btnImprimir;
  QFrame* rcFundoErro;
  QLabel* txtMensagemErro;
};

}  // namespace kv::backoffice
