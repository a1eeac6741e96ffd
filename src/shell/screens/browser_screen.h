// Hand-over of a web address to the system browser: the screen opens the address given in its parameters
// ("url", with the caller's "modo") in the default browser and returns to the previous screen about a
// second later, passing the parameters back. Without internet it warns and returns all the same.
#pragma once

#include "shell/screens/frm_pai.h"

class QToolButton;

namespace kv::shell {

class TFrmBrowser : public TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmBrowser(QWidget* parent = nullptr);

  void SetParams(const Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;
  bool HandlesKeyboardEvents() const override { return true; }
  void KeyboardShown(bool visible, const QRect& bounds) override;
  void KeyboardHidden(bool visible, const QRect& bounds) override;

  void crPerfilFecharClick();

  QString FUrl;
  QString Modo;
  Json FObj = Json::object();

 private:
  QToolButton* crPerfilFechar;
};

}  // namespace kv::shell
