// The route controller: shows one screen at a time in a host, by route name ("ROUTE/VENDAPDV").
//
// Invariants:
// - A route's screen is made on its first opening and reused for the rest of the run; the controller
//   never frees a screen (the host owns it).
// - The swap of screens (the hand-over) runs on the main thread after the caller's handler returned, so a
//   screen may change its FrameState right after calling Open and the change governs the hand-over.
// - The back stack never gets the same route pushed on top of itself; the splash route is dropped from it.
// - Key-ups are forwarded only to the screen being shown: a screen that was left never receives them.
// - Route names match exactly (case-sensitive, no trimming); an unknown or blank name does nothing.
// Main thread only; callers on workers go through RunOnMainThread first.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/route_frame.h"

namespace kv::shell {

class TRouteParams;
using IRouteParams = std::shared_ptr<TRouteParams>;

// Parameters handed to a screen: one JSON object. Screens read their mode from the key "acao".
class TRouteParams : public std::enable_shared_from_this<TRouteParams> {
 public:
  static IRouteParams New();
  static IRouteParams New(Json obj);

  IRouteParams SetObj(Json obj);
  IRouteParams AddPair(const std::string& key, const std::string& value);
  IRouteParams AddPair(const std::string& key, const char* value) { return AddPair(key, std::string(value)); }
  IRouteParams AddPair(const std::string& key, int value);
  IRouteParams AddPair(const std::string& key, long long value);
  IRouteParams AddPair(const std::string& key, double value);
  IRouteParams AddPair(const std::string& key, bool value);
  IRouteParams AddPair(const std::string& key, const QDate& value);
  IRouteParams AddPair(const std::string& key, const QDateTime& value);
  // A copy of a JSON value; a null value adds nothing.
  IRouteParams AddJson(const std::string& key, const Json& value);

  const Json& Obj() const { return FObj; }

 private:
  TRouteParams() = default;
  Json FObj = Json::object();
};

using FrameFactory = std::function<IRouteFrame*()>;

// One registered route: its name, its factory and, after the first opening, its screen.
class TRouteObject {
 public:
  static std::shared_ptr<TRouteObject> New() { return std::make_shared<TRouteObject>(); }
  TRouteObject& setMainForm(bool v) { FMainForm = v; return *this; }
  bool getMainForm() const { return FMainForm; }
  TRouteObject& setRoute(const std::string& route, const std::string& alias = "") {
    FRoute = route;
    FAlias = alias.empty() ? route : alias;
    return *this;
  }
  const std::string& getRoute() const { return FRoute; }
  const std::string& getAlias() const { return FAlias; }
  TRouteObject& setClassType(FrameFactory f) { FClassType = std::move(f); return *this; }
  const FrameFactory& getClassType() const { return FClassType; }
  TRouteObject& setReference(IRouteFrame* f) { FReference = f; return *this; }
  IRouteFrame* getReference() const { return FReference; }
  // Owner of the screen; empty means the controller's host (no registration of this program sets it).
  TRouteObject& setOwner(QObject* owner) { FOwner = owner; return *this; }
  QObject* getOwner() const { return FOwner; }
  // Made ahead by Prepare and not opened yet: its first opening still runs the first-opening hooks.
  TRouteObject& setPrepared(bool v) { FPrepared = v; return *this; }
  bool getPrepared() const { return FPrepared; }

 private:
  std::string FRoute, FAlias;
  FrameFactory FClassType;
  IRouteFrame* FReference = nullptr;
  QPointer<QObject> FOwner;
  bool FMainForm = false;
  bool FPrepared = false;
};
using IRouteObject = std::shared_ptr<TRouteObject>;

using TKeyUpEvent = std::function<void(int& key, int modifiers)>;
using TVirtualKeyboardEvent = std::function<void(bool visible, const QRect& bounds)>;

// The event forwarder bound to the main window: each released key and each change of the on-screen
// keyboard first goes to the window's own handler (saved when binding), then to the screen shown.
class TMainForm {
 public:
  // Binds to a form: the slots saved from a form bound before are cleared, then the new form's own
  // handlers (any may be empty) are kept and run first by the forwarding.
  void setMainForm(QObject* form, TKeyUpEvent oldKeyUp = nullptr, TVirtualKeyboardEvent oldShown = nullptr,
                   TVirtualKeyboardEvent oldHidden = nullptr);
  QObject* MainForm() const { return FMainForm; }

  void setOnFrameKeyUp(TKeyUpEvent e) { FonFrameKeyUp = std::move(e); }
  const TKeyUpEvent& onFrameKeyUp() const { return FonFrameKeyUp; }
  void setOnFrameVirtualKeyboardShown(TVirtualKeyboardEvent e) { FonFrameVirtualKeyboardShown = std::move(e); }
  const TVirtualKeyboardEvent& onFrameVirtualKeyboardShown() const { return FonFrameVirtualKeyboardShown; }
  void setOnFrameVirtualKeyboardHidden(TVirtualKeyboardEvent e) { FonFrameVirtualKeyboardHidden = std::move(e); }
  const TVirtualKeyboardEvent& onFrameVirtualKeyboardHidden() const { return FonFrameVirtualKeyboardHidden; }

  // The three forwarding handlers.
  void FormKeyUp(int& key, int modifiers);
  void FormVirtualKeyboardShown(bool visible, const QRect& bounds);
  void FormVirtualKeyboardHidden(bool visible, const QRect& bounds);

 private:
  QPointer<QObject> FMainForm;
  TKeyUpEvent FOldOnKeyUp;
  TVirtualKeyboardEvent FOldVirtualKeyboardShown;
  TVirtualKeyboardEvent FOldVirtualKeyboardHidden;
  TKeyUpEvent FonFrameKeyUp;
  TVirtualKeyboardEvent FonFrameVirtualKeyboardShown;
  TVirtualKeyboardEvent FonFrameVirtualKeyboardHidden;
};

class TRouteControl {
 public:
  explicit TRouteControl(IRouteHost* host);
  ~TRouteControl();
  TRouteControl(const TRouteControl&) = delete;
  TRouteControl& operator=(const TRouteControl&) = delete;

  void Add(IRouteObject route);
  void Add(const std::string& route, FrameFactory factory);
  bool IsRegistered(const std::string& route) const;

  void Open(const std::string& route, IRouteParams params = nullptr, TREffectType effect = TREffectType::etNone);
  // Makes a route's screen ahead of its first opening, hidden, while the operator has no use for the
  // processor (a screen's first opening builds and styles all its widgets). Nothing is entered or
  // shown, no hook runs; the first Open runs the first-opening hooks as usual. A route already made,
  // unknown or blank is left alone.
  void Prepare(const std::string& route);
  void Back(const std::string& route = "", IRouteParams params = nullptr);
  void OpenSplash(const std::string& route, IRouteParams params = nullptr);
  void Clear(const std::string& route, IRouteParams params = nullptr, bool forceClose = false);

  // The route shown (null before the first hand-over).
  IRouteObject ActiveFrame() const { return FActive; }
  std::string ActiveRoute() const { return FActive ? FActive->getRoute() : std::string(); }
  // Back stack, bottom first.
  std::vector<std::string> BackStack() const;
  // True while an Open waits for its hand-over.
  bool HandOverPending() const { return !FPending.empty(); }

  // Event forwarding of the main window: released keys and on-screen keyboard changes go to the screen
  // shown. Returns true when the screen consumed the key (set it to 0).
  bool ForwardKeyUp(int& key, int modifiers);
  void ForwardKeyboardShown(bool visible, const QRect& bounds);
  void ForwardKeyboardHidden(bool visible, const QRect& bounds);
  // The forwarder behind the three calls above; the main window binds itself to it.
  TMainForm& MainForm() { return FMainForm; }

  // Delay before the hand-over for transition effects, in ms (the animation lasts 400 ms).
  static constexpr int kEffectDelayMs = 450;
  static constexpr int kSplashDropMs = 500;

 private:
  IRouteObject Find(const std::string& route) const;
  void HandOver(IRouteObject route, bool fireHooks);

  IRouteHost* FOwner;
  std::vector<IRouteObject> FList;
  std::vector<IRouteObject> FListBack;
  IRouteObject FActive;
  std::vector<IRouteObject> FPending;
  IRouteFrame* FKeyTarget = nullptr;
  IRouteFrame* FKeyboardTarget = nullptr;
  TMainForm FMainForm;
  QObject FContext;  // scheduled hand-overs die with the controller
};

}  // namespace kv::shell
