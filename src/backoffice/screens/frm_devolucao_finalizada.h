// The finished return ("ROUTE/DEVOLUCAOFINALIZADA"): "Devolução efetuada!" with the amount returned,
// the preview of its papers (the return receipt, then the credit voucher when the refund made one)
// with the arrows and the "DEVOLUÇÃO" / "VALE-CRÉDITO" tabs, printing them all, and the way back to
// the returns list.
//
// Invariants:
// - The papers are built again on every showing from the stored return; the voucher is found from
//   the return, never taken from the parameters.
// - The tab of the paper on show is disabled; the tabs show only with both papers, the arrows only
//   with more than one.
// - Printing and "Voltar para lista de devoluções" (Enter) both end on the returns list with
//   {"acao": "devolucao_finalizada"}, also when the printer fails.
// - The papers are built on the main thread 50 ms after "Carregando documentos para impressão..."
//   shows (so that it is painted first), and the message closes once they are built; a showing left
//   before then builds nothing.
// - From 950 px wide the data and the preview sit side by side in the frame's height less its
//   margins; below it they are stacked in a scrolled column.
#pragma once

#include <functional>

#include "printing/impressao_pdf.h"
#include "sale/contexto_venda.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QWidget;

namespace kv::backoffice {

class TFrmDevolucaoFinalizada : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmDevolucaoFinalizada(sale::ContextoVenda& ctx, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;
  // Lays the data and the preview out for the frame's size (run on every resize).
  void FrameResize();

  void btnImprimirTap();
  void btnFinalizarTap();
  // Shows the paper at `indice` (nothing when it is already shown or out of range).
  void ExibirDocumentos(int indice);
  void btnValeCreditoClick();
  void btnDevolucaoClick();
  void imgFatAntClick() { ExibirDocumentos(DocIndex - 1); }
  void imgFatProxClick() { ExibirDocumentos(DocIndex + 1); }

  const printing::TListaDocumentos& Documentos() const { return FDocumentos; }
  int DocumentoExibido() const { return DocIndex; }
  QLabel* ValorDevolucao() const { return txtValorDevolucao; }
  QLabel* TituloDocumento() const { return txFaturaNome; }
  QPushButton* BotaoValeCredito() const { return btnValeCredito; }
  QPushButton* BotaoDevolucao() const { return btnDevolucao; }
  QPushButton* BotaoImprimir() const { return btnImprimir; }
  QPushButton* BotaoFinalizar() const { return btnFinalizar; }
  QWidget* Switcher() const { return lyDocList; }
  QWidget* Abas() const { return lyMenu; }
  QWidget* Fundo() const { return lyFundo; }
  QWidget* Dados() const { return lyDados; }
  QWidget* Impressao() const { return rcImpressao; }
  QScrollArea* Previa() const { return vsImpressao; }

  // The company's shortcuts appended once to "Imprimir" and "Voltar para lista de devoluções".
  QString AtalhoImprimir, AtalhoConfirmar;
  // The layouts' context (the running program's by default; tests give their own database).
  std::function<printing::TContextoImpressao()> ContextoAtual = printing::ContextoImpressaoAtual;
  // Prints the papers and calls back when done (the print service by default; tests capture).
  std::function<void(printing::TListaDocumentos, std::function<void()>)> Imprimir;
  // The wait message over the window (the main window's by default; tests watch it).
  std::function<void(const QString&)> ExibirAguardando;
  std::function<void()> FecharAguardando;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // Queues the building of the papers onto the main thread (after the wait message is painted).
  void MontarDocumento();
  void GerarDocumentos();
  void PosicionarFundo();
  void AtualizarNavegacao();
  // Where a filled paper's printed matter ends: the bottom of its end mark.
  static double FimImpressao(const printing::TLayoutImpressao& layout);

  sale::ContextoVenda& ctx_;
  QString FDevolucaoIdpk, FValeIdpk;
  printing::TListaDocumentos FDocumentos;
  int DocIndex = -1;
  bool FAtalhosPostos = false;
  // Incremented by each showing and by leaving: a building queued for an older one is dropped.
  int FVersaoMontagem = 0;
  QLabel* txtValorDevolucao;
  QLabel* txFaturaNome;
  QWidget* lyDocList;
  QWidget* lyMenu;
  QPushButton *btnValeCredito, *btnDevolucao, *imgFatAnt, *imgFatProx;
  QScrollArea* rolagem;
  QWidget* lyFundo;
  QWidget* lyDados;
  QWidget* rcImpressao;
  QScrollArea* vsImpressao;
  QPushButton* btnImprimir;
  QPushButton* btnFinalizar;
};

}  // namespace kv::backoffice
