// The two finished screens of the back office: the finished receipt ("ROUTE/CONTARECEBERFINALIZADA":
// "Recebimento realizado!", the amount, the receipt and, after an electronic charge, its card or PIX
// proofs in the copies the settings ask for, previewed one at a time and printed together, back to
// the list that uploads the receipt). The finished return is frm_devolucao_finalizada.h.
//
// Invariants: leaving the screen goes back to its list with the hand-over the list expects
// ({"contas_recebidas": true}); a paper that cannot be built shows a toast and the screen stays usable.
#pragma once

#include <functional>
#include <memory>

#include "backoffice/screens/frm_devolucao_finalizada.h"
#include "printing/impressao_pdf.h"
#include "sale/contexto_venda.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace kv::backoffice {

class TFrmContaReceberFinalizada : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmContaReceberFinalizada(sale::ContextoVenda& ctx, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;

  void btnImprimirTap();
  void btnFinalizarTap();
  const printing::TListaDocumentos& Documentos() const { return FDocumentos; }
  QLabel* ValorRecebido() const { return txtValor; }
  // The preview: the document at `indice` (the receipt first, then the payment proofs).
  // With `percorrer` the first document from `indice` on that has a frame is shown; otherwise only the
  // document at `indice` counts.
  void ExibirDocumentos(int indice, bool percorrer = false);
  int DocumentoExibido() const { return FDocIndex; }
  // "RECIBO", "DOCUMENTO(s)" (the first proof, when there is one) and the arrows.
  void btnRecebimentoClick() { ExibirDocumentos(0); }
  void btnDocumentosClick() {
    if (FDocumentos.size() > 1) ExibirDocumentos(1);
  }
  void imgFatAntClick() { ExibirDocumentos(FDocIndex - 1); }
  void imgFatProxClick() { ExibirDocumentos(FDocIndex + 1); }
  QLabel* TituloDocumento() const { return txtDocumento; }
  QPushButton* BotaoImprimir() const { return btnImprimir; }
  // The layouts' context (the running program's by default; tests give their own database).
  std::function<printing::TContextoImpressao()> ContextoAtual = printing::ContextoImpressaoAtual;
  // The papers are being built (under "Carregando documentos para impressão...").
  bool Montando() const { return FMontando; }
  // Below 950 px wide the summary and the preview are stacked (550 and 500 high), else side by side.
  void FrameResize();
  QWidget* Dados() const { return lyDados; }
  QWidget* Impressao() const { return rcImpressao; }
  // The wait overlay while the papers are built (the main window's; tests replace them).
  std::function<void(const QString&)> ExibirAguardando;
  std::function<void()> FecharAguardando;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  sale::ContextoVenda& ctx_;
  kv::shell::Json FDados = kv::shell::Json::object();
  // Builds the receipt and the payment proofs on a worker; the screen takes them on the main thread.
  void MontarDocumento();
  void AtualizarNavegacao();
  // The printing loop over the documents (run 300 ms after "Imprimir").
  void Imprimir();
  void DesvincularDocumentos();
  void LimparDocumentos();
  void PosicionarFundo();
  int FVersaoMontagem = 0;
  bool FMontando = false;
  QScrollArea* rolagem;
  QWidget *lyFundo, *lyDados, *rcImpressao;

  printing::TListaDocumentos FDocumentos;
  int FDocIndex = -1;
  bool FPrimeiraEntrada = true;
  bool FImprimindo = false;
  bool FEnterPressionado = false;  // an Enter pressed while this screen was shown, not yet released
  QLabel* txtValor;
  QLabel* txtDocumento;
  QPushButton *btnRecibo, *btnDocumentos, *btnAnterior, *btnProximo;
  QScrollArea* vsPreview;
  QPushButton* btnImprimir;
  QPushButton* btnFinalizar;
};

}  // namespace kv::backoffice
