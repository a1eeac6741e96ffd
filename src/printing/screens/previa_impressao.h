// The preview a print falls back to when this machine has no printer: over the main window, the
// documents that were to be printed, one at a time on their 80 mm page, with "Salvar em PDF" (Enter)
// and "Voltar" (Esc); the arrows (or ←/→) walk the documents when there are several.
//
// Invariants: it is opened by the print loop only (never before a print is asked); saving writes the
// document shown, as the print would have, and says where; a failure to write says so in Portuguese
// and logs the cause. Closing releases the documents.
#pragma once

#include <QSet>

#include <QWidget>
#include <functional>

#include "printing/documentos_impressao.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace kv::printing {

class TPaginaWidget;

class TFrmPreviaImpressao : public QWidget {
  Q_OBJECT
 public:
  TFrmPreviaImpressao(QWidget* camada, TListaDocumentos documentos);

  void Exibir(int indice);
  void BtnSalvarClick();
  void BtnVoltarClick();
  int Indice() const { return indice_; }
  const TListaDocumentos& Documentos() const { return documentos_; }

  // The file chosen for a document (the chooser in Portuguese by default; tests answer it). Empty:
  // cancelled.
  std::function<QString(const QString& nomeSugerido)> EscolherArquivo;
  // The last file written (empty before one).
  QString UltimoArquivo() const { return ultimo_; }

  QLabel *txtTitulo, *txtDocumento;
  QPushButton *btnSalvar, *btnVoltar, *btnAnterior, *btnProximo;

 protected:
  // While it is up, the keys are its own: none reaches the screen beneath (whose shortcuts act on a
  // key's release); Esc and Enter act on their release, so that theirs does not reach it either.
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TListaDocumentos documentos_;
  int indice_ = -1;
  QString ultimo_;
  // Keys pressed while the preview had the keyboard: only their release acts.
  QSet<int> pressionadas_;
  QWidget* caixa_;
  QScrollArea* rolagem_;
  TPaginaWidget* pagina_ = nullptr;
};

// The preview open now over the main window (none: null).
TFrmPreviaImpressao* PreviaImpressaoAberta();
// Installs the preview as what a print without printer does (PreviaSemImpressora()).
void RegistrarPreviaSemImpressora();

}  // namespace kv::printing
