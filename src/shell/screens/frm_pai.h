// Base of every screen the route controller shows: a tinted background holding a white rounded card
// (10 px margins) where the screen puts its content, the hooks of IRouteFrame, and the shared clean-up
// routines for lists built at run time. The clean-up routines never raise: they log and stop.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "shell/route_frame.h"

class QComboBox;
class QVBoxLayout;
class QFrame;
class QPainter;

namespace kv::shell {

class TFrmPai : public QWidget, public IRouteFrame {
  Q_OBJECT
 public:
  explicit TFrmPai(QWidget* parent = nullptr);

  // The white card and its layout, where a screen puts its content.
  QFrame* Cartao() const { return rcFundoMargem; }
  QVBoxLayout* Conteudo() const { return FConteudo; }

  // Gives the focus to a control of the active window; null removes the focus.
  static void FocarControle(QWidget* control);

 protected:
  // Paints the card's soft shadow as a few flat translucent rings (a blur effect over the card would
  // re-blur the whole screen on every repaint of anything inside it, a blinking cursor included) and
  // the card's white ground with its grey line.
  void paintEvent(QPaintEvent* event) override;
  // The card's shadow, painted around the card's rectangle c.
  void seSombra(QPainter& p, const QRect& c);

  void resizeEvent(QResizeEvent* event) override;

  // The scroll box under the card, filling the screen with its scroll bars hidden; screens scroll in
  // their own lists, so it stays empty and lets every tap through. Guarded: the clean-up routines
  // free the frames among a screen's children.
  QPointer<QScrollArea> vsScroll;
  QFrame* rcFundoMargem;
  QVBoxLayout* FConteudo;
};

void ClearComboBox(QComboBox* combo);
void ClearChildrens(QWidget* control);
// Frees the frame children of a scroll area's content (index < 0: all of them; else the one at index).
void ClearVertScrollBox(QScrollArea* box, int index = -1);
// The same for a horizontal scroll area.
void ClearHorzScrollBox(QScrollArea* box, int index = -1);

}  // namespace kv::shell
