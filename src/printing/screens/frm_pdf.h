// The print centre ("ROUTE/PDF"): gathers the documents of one NFC-e, sale, return or credit voucher,
// previews them one at a time on their 80 mm page and prints the chosen ones, each on the receipt
// printer or as a PDF page, as the settings say. Its document list and print loop
// (printing/documentos_impressao.h) are the ones every printing screen uses.
//
// Invariants:
// - Documents are built on the main thread after the screen is shown; the footer is enabled only
//   once they are built.
// - Printing never blocks the window: the loop prepares and sends on a worker, one job at a time;
//   "Impressão efetuada" is shown only when every selected document was sent.
// - Leaving the screen frees every document; a new opening always builds new ones.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "printing/documentos_impressao.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QFrame;

namespace kv::printing {

class TSelecaoDocumentos;

// A document's page drawn on screen, enlarged by `Escala`.
class TPaginaWidget : public QWidget {
  Q_OBJECT
 public:
  TPaginaWidget(QWidget* parent, std::shared_ptr<TLayoutImpressao> layout, double escala);
  QSize sizeHint() const override;
  const TPagina& Pagina() const { return layout_->Pagina; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::shared_ptr<TLayoutImpressao> layout_;
  double escala_;
};

class TFrmPDF : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmPDF(QWidget* parent = nullptr);
  ~TFrmPDF() override;

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;

  void MontarDocumento();
  void ExibirDocumentos(int indice = -1);
  void btnImprimirClick();
  void btnSalvarClick();
  void BtnConfirmarImpressaoClick();
  void BtnVoltarImpressaoClick();
  void btnVoltarClick();
  void BtnVendaNfceClick() { ExibirDocumentos(0); }
  void BtnDocumentosClick();
  void imgFatAntClick();
  void imgFatProxClick();
  // Takes the shown page off the preview host (its document stays in the list); frees every page left
  // in the host. Failures are logged under their own tags.
  void DesvincularDocumentos();
  void LimparDocumentos();
  // Ticks or unticks the document of a row of the selection list.
  void layTemplateClick(int indice);

  // The state the tests and the openers look at.
  const TListaDocumentos& Documentos() const { return Documentos_; }
  int DocIndex() const { return DocIndex_; }
  std::string FNfceIdpk, FVendaIdpk, FDevolucaoIdpk, FValeIdpk;
  QFrame* RcAvisoNfcePendente;
  QWidget* LyMenu;
  QWidget* LyDocList;
  QPushButton* BtnVendaNfce;
  QPushButton* BtnDocumentos;
  QPushButton* btnVoltar;
  QPushButton* btnImprimir;
  QPushButton* btnSalvar;
  QLabel* TxtDocumentoNome;
  QLabel* txtCarregando;
  QWidget* LyRodape;
  QWidget* lySelecao;
  QWidget* LyFrame;
  // The white page rectangle of the preview and its scroll box (no scroll bars shown).
  QFrame* RctPreview;
  QScrollArea* Rolagem() const { return scroll_; }

  // The file chosen in the save dialog ("" when cancelled); `a4` when the A4 filter was chosen.
  std::function<QString(bool& a4)> EscolherArquivoPdf;
  // What the layouts read besides the database (the running program's company, user and settings).
  std::function<TContextoImpressao()> ContextoAtual = ContextoImpressaoAtual;
  // Options of the print loop (tests shorten the pauses).
  TOpcoesImpressao OpcoesImpressao;
  int EsperaConfirmarMs = 300;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void imprimirWindows();
  void showSelection();
  void PreencherSelecao();
  void PosicionarSelecao();
  void Mensagem(const QString& texto, const QString& tipo, int segundos);
  bool Guarda(QWidget* controle);

  TListaDocumentos Documentos_;
  int DocIndex_ = -1;
  bool primeiraEntrada_ = true;
  bool imprimindo_ = false;
  QVBoxLayout* hostLayout_;
  QScrollArea* scroll_;
  TSelecaoDocumentos* selecao_;
  QPointer<TPaginaWidget> paginaAtual_;
};

// Registers the print centre on "ROUTE/PDF".
void RegistrarCentralImpressao();

}  // namespace kv::printing
