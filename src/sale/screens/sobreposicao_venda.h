// Base of the sale screen's overlays (item dialog, supervisor and value prompts, product list,
// cancel-item panel): a dimmed backdrop over the main window's overlay layer with a centred white
// card, and the Enter / Esc keys of the card bound to its confirm and cancel.
//
// Invariants: an overlay is shown in the main window's overlay layer when there is one (else over
// the window of its anchor) and always fills it; hiding it detaches nothing, so an overlay can be
// shown again.
#pragma once

#include <QFrame>
#include <QWidget>
#include <QKeySequence>
#include <functional>

class QVBoxLayout;
class QPushButton;

namespace kv::sale {

class TSobreposicaoVenda : public QWidget {
  Q_OBJECT
 public:
  explicit TSobreposicaoVenda(QWidget* anchor, int largura);

  QFrame* Cartao() const { return rcCorpo; }
  QVBoxLayout* Corpo() const { return FCorpo; }
  // Puts the overlay over the layer, filling it, and shows it in front.
  void Mostrar();
  void Esconder();
  // Hides the overlay a moment later (after the tap that closed it has returned) and then runs
  // `aoFechar`; later calls do nothing.
  void FecharDepois(std::function<void()> aoFechar);

  // The main window's overlay layer, or the top-level window of the anchor.
  static QWidget* Camada(QWidget* anchor);

  std::function<void()> AoConfirmar;  // Enter
  std::function<void()> AoCancelar;   // TeclaCancelar; also a click on the backdrop when FecharNoFundo
  QKeySequence TeclaCancelar{Qt::Key_Escape};

  bool FecharNoFundo = false;
  // The backdrop is not drawn (an overlay the panel opened brings its own).
  bool SemFundo = false;
  bool Fechando() const { return FFechandoSobreposicao; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;
  bool focusNextPrevChild(bool next) override;

  QFrame* rcCorpo;
  QVBoxLayout* FCorpo;

 private:
  bool FFechandoSobreposicao = false;
};

// A small touch-sized button with the program's look, reached by Tab.
QPushButton* BotaoVenda(const QString& texto, const QString& objeto, QWidget* parent);

}  // namespace kv::sale
