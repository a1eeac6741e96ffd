// Hand-over of a web address to the system browser: the screen opens the address given in its parameters
// ("url", with the caller's "modo") in the default browser and returns to the previous screen about a
// second later, passing the parameters back. Without internet it warns and returns all the same.
#pragma once

#include "shell/screens/frm_pai.h"

class QTextBrowser;
class QTimer;
class QToolButton;
class QVariantAnimation;

#include <QIcon>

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
  // Reload of the in-window view: ignored while one runs (its tag is 1); the icon turns meanwhile.
  void crRefreshClick();
  void browserDidFinishLoad();
  void browserDidFailLoadWithError();
  bool Recarregando() const;

  QString FUrl;
  QString Modo;
  Json FObj = Json::object();

 private:
  void PararRotacao();

  // The in-window view: this platform has no embedded browser engine, so the view is a rich-text
  // browser (history, reload); the page itself opens in the system browser.
  QTextBrowser* browser;
  QToolButton* crPerfilFechar;
  QToolButton* crRefresh;
  QVariantAnimation* faRefresh;
  QTimer* FAtrasoRotacao;
  QIcon FIconeRefresh;
};

}  // namespace kv::shell
