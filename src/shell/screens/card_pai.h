// Base of every list card: one white row with a bottom line, an identity chosen by its list, a selection
// signal (new card, previous card) and a parameter hook through which the list hands the card its row.
// A tap and a click on the card run the same handler.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "shell/route_frame.h"

namespace kv::shell {

class TfrmCardPai;
// The selection event of a card: the card now selected and the one selected before.
using TOnSelected = std::function<void(TfrmCardPai* newFrame, TfrmCardPai* oldFrame)>;

// The card is a single QFrame that plays the card's layout, its tapped ground and its client area
// (LytBackground, rctBackground and rctClient name that frame); its bottom line is the child ln1.
class TfrmCardPai : public QFrame {
  Q_OBJECT
 public:
  explicit TfrmCardPai(QWidget* parent = nullptr);

  QFrame* const LytBackground = this;
  QFrame* const rctBackground = this;
  QFrame* const rctClient = this;
  // The 1 px bottom line, drawn while the card keeps the base's look (a card styled by its list
  // draws its own edges). Guarded: the clean-up routines free frames found among a card's children.
  QPointer<QFrame> ln1;

  QString Identify;
  virtual void setParams(const Json& params) {}
  void SetDefaultClick(std::function<void()> handler) { FClick = std::move(handler); }
  void SetDefaultTap(std::function<void()> handler) { FClick = std::move(handler); }

 signals:
  void OnItemSelect(TfrmCardPai* newFrame, TfrmCardPai* oldFrame);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PosicionarLinha();
  std::function<void()> FClick;
};

}  // namespace kv::shell
