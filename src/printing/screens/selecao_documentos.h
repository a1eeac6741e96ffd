// The print selection of a printing screen: a dark veil over the whole screen with the box
// "SELECIONE OS ITENS DESEJADOS", one row per document and "Voltar" / "Confirmar".
//
// Invariants:
// - Filling it marks every document (`UseDocumento` true): each row starts ticked.
// - A row's mark always shows its document's `UseDocumento`; a tap toggles both.
// - The veil covers its screen and the box stays inside it, whatever the window's size.
#pragma once

#include <QWidget>
#include <functional>

#include "printing/impressao_pdf.h"

class QFrame;
class QVBoxLayout;

namespace kv::printing {

class TSelecaoDocumentos : public QWidget {
 public:
  // `tela`: the screen it covers (its parent).
  explicit TSelecaoDocumentos(QWidget* tela);
  // Lists the documents, every one marked.
  void Preencher(const TListaDocumentos& docs);
  // Toggles the document of a row.
  void Alternar(int indice);
  bool AlgumMarcado() const;
  // Covers the screen and centres the box; then shows it over everything.
  void Posicionar();
  void Exibir();
  std::function<void()> AoConfirmar, AoVoltar;
  // A tap on a row; without it the row toggles its document itself.
  std::function<void(int)> AoTocarLinha;
  // The box's confirm button (the screens' double-tap guard holds it).
  QPushButton* BotaoConfirmar() const { return confirmar_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TListaDocumentos docs_;
  QFrame* caixa_;
  QPushButton* confirmar_ = nullptr;
  QVBoxLayout* lista_;
};

}  // namespace kv::printing
