// What the route controller needs of a screen, and what it needs of the place screens are shown in.
// A screen is a frame with hooks (parameters, return, layout, first opening, refresh, enter, exit,
// key-up). Its FrameState decides whether the controller calls SetParams, FrameEnter and FrameExit:
// with fsEnabledEvents it does; with fsDisabledEvents it does not until the screen enables them again;
// with fsDisabledEventsWithAutoReturn it does not until the screen is entered again, when the state
// goes back to fsEnabledEvents. PrimeiraAberturaFrame, SetOnReturn and LoadLayout ignore the state.
#pragma once

#include <QRect>
#include <functional>
#include <nlohmann/json.hpp>

class QWidget;

namespace kv::shell {

using Json = nlohmann::ordered_json;

enum class TFrEventsState { fsEnabledEvents = 0, fsDisabledEvents = 1, fsDisabledEventsWithAutoReturn = 2 };

enum class TREffectType { etNone = 0, etRightToLeft = 1, etBottomToTop = 2, etCenterToSides = 3, etLeftToRight = 4 };

class IRouteFrame {
 public:
  virtual ~IRouteFrame() = default;

  TFrEventsState FrameState = TFrEventsState::fsEnabledEvents;
  bool KeyboardVisible = false;

  // On-screen keyboard events: while the screen is shown the controller forwards the main window's
  // keyboard events to them when they are assigned. A screen that wants KeyboardShown/KeyboardHidden
  // called points them there (AssignKeyboardEvents).
  std::function<void(bool visible, const QRect& bounds)> OnKeyboardShown, OnKeyboardHidden;
  void AssignKeyboardEvents() {
    OnKeyboardShown = [this](bool visible, const QRect& bounds) { KeyboardShown(visible, bounds); };
    OnKeyboardHidden = [this](bool visible, const QRect& bounds) { KeyboardHidden(visible, bounds); };
  }
  virtual void KeyboardShown(bool visible, const QRect& bounds) { KeyboardVisible = visible; }
  virtual void KeyboardHidden(bool visible, const QRect& bounds) { KeyboardVisible = visible; }
  virtual void SetParams(const Json& params) {}
  virtual void SetOnReturn(const Json& params) {}
  virtual void LoadLayout() {}
  virtual void PrimeiraAberturaFrame() {}
  virtual void AtualizarTela() {}
  // Made ahead of its first opening and still hidden: fills what it can (lists, statements) before
  // the host lays it out and draws it off screen, once.
  virtual void PrepararAntesDeExibir() {}

  // Enter and exit hooks: run by the controller's hand-over.
  virtual void FrameEnter() {}
  virtual void FrameExit() {}

  // Key-up handler. A screen that handles released keys answers true in HasKeyUp; FrameKeyUp may set
  // key to 0 to consume it.
  virtual bool HasKeyUp() const { return false; }
  virtual void FrameKeyUp(int& key, int modifiers) {}
  // The control that takes the keyboard when the screen is entered or an overlay over it closes and
  // nothing of the screen holds the keyboard: null lets the shell take the screen's first field (or
  // the screen itself), so that its shortcuts work without a tap.
  virtual QWidget* PrimeiroCampo() { return nullptr; }
};

// The place where the controller shows screens. Frames created by a route's factory belong to the host.
class IRouteHost {
 public:
  virtual ~IRouteHost() = default;
  // Puts the frame on top of the host, filling it, and shows it.
  virtual void AttachFrame(IRouteFrame* frame) = 0;
  // Hides the frame and takes it out of the host's view; the frame stays alive for reuse.
  virtual void DetachFrame(IRouteFrame* frame) = 0;
  // Animates a newly attached frame in (only for effects other than etNone).
  virtual void AnimateFrame(IRouteFrame* frame, TREffectType effect) {}
  // Takes in a frame made ahead of its first opening, without showing it: the host may do the
  // first-showing work it can do unseen (styling, sizing, drawing off screen, a showing out of
  // sight), so that the opening itself is quicker.
  virtual void PrepareFrame(IRouteFrame* frame) {}
  // The hand-over to the frame has run (its enter hook included).
  virtual void FrameEntered(IRouteFrame* frame) {}
};

}  // namespace kv::shell
