// Hand-over of a web address to the system browser: the screen opens the address given in its parameters
// ("url", with the caller's "modo") in the default browser and returns to the previous screen about a
// second later, passing the parameters back. Without internet it warns and returns all the same.
// Entering does not load the address in the screen's own web view (Qt WebEngine): the page is the
// system browser's. A tap on refresh loads it there (or reloads what the view shows); the refresh
// button's tag is 1 from then until the view reports the load's end, ok or failed.
#pragma once

#include "shell/screens/frm_pai.h"

class QWebEngineView;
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
  void KeyboardShown(bool visible, const QRect& bounds) override;
  void KeyboardHidden(bool visible, const QRect& bounds) override;

  void crPerfilFecharClick();
  // Reload of the in-window view: ignored while one runs (its tag is 1); the icon turns meanwhile.
  void crRefreshClick();
  void browserDidFinishLoad();
  void browserDidFailLoadWithError();
  bool Recarregando() const;
  // The web view; made with the screen, which the route controller makes on its first opening.
  QWebEngineView* Browser() const { return browser; }

  // Before the application object: what the web engine needs of the process (see the .cpp).
  static void PrepararMotorWeb();

  QString FUrl;
  QString Modo;
  Json FObj = Json::object();

 private:
  void PararRotacao();

  QWebEngineView* browser;
  QToolButton* crPerfilFechar;
  QToolButton* crRefresh;
  QVariantAnimation* faRefresh;
  QTimer* FAtrasoRotacao;
  QIcon FIconeRefresh;
};

}  // namespace kv::shell
