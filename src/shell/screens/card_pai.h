// Base of every list card: one white row with a bottom line, an identity chosen by its list, a selection
// signal (new card, previous card) and a parameter hook through which the list hands the card its row.
// A tap and a click on the card run the same handler.
#pragma once

#include <QFrame>
#include <functional>

#include "shell/route_frame.h"

namespace kv::shell {

class TfrmCardPai;
// The selection event of a card: the card now selected and the one selected before.
using TOnSelected = std::function<void(TfrmCardPai* newFrame, TfrmCardPai* oldFrame)>;

// The card is a single QFrame that plays all of the card parts: the frame itself is LytBackground and
// rctBackground (it takes the tap), its client area inside the border is rctClient, and its bottom
// border is ln1.
class TfrmCardPai : public QFrame {
  Q_OBJECT
 public:
  explicit TfrmCardPai(QWidget* parent = nullptr);

  QString Identify;
  virtual void setParams(const Json& params) {}
  void SetDefaultClick(std::function<void()> handler) { FClick = std::move(handler); }
  void SetDefaultTap(std::function<void()> handler) { FClick = std::move(handler); }

 signals:
  void OnItemSelect(TfrmCardPai* newFrame, TfrmCardPai* oldFrame);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::function<void()> FClick;
};

}  // namespace kv::shell
