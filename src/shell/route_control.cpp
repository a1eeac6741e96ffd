#include "shell/route_control.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>

namespace kv::shell {

namespace {
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}
bool HasObject(const IRouteParams& p) { return p && p->Obj().is_object(); }
// Layout passes when a screen is handed over: enough for the nesting of the program's screens.
constexpr int kPassosDisposicao = 4;
}  // namespace

IRouteParams TRouteParams::New() { return IRouteParams(new TRouteParams()); }
IRouteParams TRouteParams::New(Json obj) { return New()->SetObj(std::move(obj)); }

IRouteParams TRouteParams::SetObj(Json obj) {
  FObj = obj.is_object() ? std::move(obj) : Json::object();
  return shared_from_this();
}
IRouteParams TRouteParams::AddPair(const std::string& key, const std::string& value) {
  FObj[key] = value;
  return shared_from_this();
}
IRouteParams TRouteParams::AddPair(const std::string& key, int value) {
  FObj[key] = value;
  return shared_from_this();
}
IRouteParams TRouteParams::AddPair(const std::string& key, long long value) {
  FObj[key] = value;
  return shared_from_this();
}
IRouteParams TRouteParams::AddPair(const std::string& key, double value) {
  FObj[key] = value;
  return shared_from_this();
}
IRouteParams TRouteParams::AddPair(const std::string& key, bool value) {
  FObj[key] = value;
  return shared_from_this();
}
IRouteParams TRouteParams::AddPair(const std::string& key, const QDate& value) {
  FObj[key] = value.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  return shared_from_this();
}
IRouteParams TRouteParams::AddPair(const std::string& key, const QDateTime& value) {
  FObj[key] = value.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString();
  return shared_from_this();
}
IRouteParams TRouteParams::AddJson(const std::string& key, const Json& value) {
  if (!value.is_null()) FObj[key] = value;
  return shared_from_this();
}

void TMainForm::setMainForm(QObject* form, TKeyUpEvent oldKeyUp, TVirtualKeyboardEvent oldShown,
                            TVirtualKeyboardEvent oldHidden) {
  // The form bound before keeps its own handlers (they were never taken from it): the saved slots are
  // only cleared.
  FOldOnKeyUp = nullptr;
  FOldVirtualKeyboardShown = nullptr;
  FOldVirtualKeyboardHidden = nullptr;
  FMainForm = form;
  if (!form) return;
  FOldOnKeyUp = std::move(oldKeyUp);
  FOldVirtualKeyboardShown = std::move(oldShown);
  FOldVirtualKeyboardHidden = std::move(oldHidden);
}

void TMainForm::FormKeyUp(int& key, int modifiers) {
  if (FOldOnKeyUp) FOldOnKeyUp(key, modifiers);
  if (FonFrameKeyUp) FonFrameKeyUp(key, modifiers);
}

void TMainForm::FormVirtualKeyboardShown(bool visible, const QRect& bounds) {
  if (FOldVirtualKeyboardShown) FOldVirtualKeyboardShown(visible, bounds);
  if (FonFrameVirtualKeyboardShown) FonFrameVirtualKeyboardShown(visible, bounds);
}

void TMainForm::FormVirtualKeyboardHidden(bool visible, const QRect& bounds) {
  if (FOldVirtualKeyboardHidden) FOldVirtualKeyboardHidden(visible, bounds);
  if (FonFrameVirtualKeyboardHidden) FonFrameVirtualKeyboardHidden(visible, bounds);
}

TRouteControl::TRouteControl(IRouteHost* host) : FOwner(host) {}

TRouteControl::~TRouteControl() {
  // Pending hand-overs are cancelled with FContext. Screens still on the stack get their exit hook,
  // the active one first when it is not the top entry.
  FKeyTarget = nullptr;
  FKeyboardTarget = nullptr;
  if (FActive && !FListBack.empty() && FActive->getReference() != FListBack.back()->getReference()) {
    if (auto* f = FActive->getReference()) f->FrameExit();
  }
  FList.clear();
  for (auto& entry : FListBack) {
    if (auto* f = entry->getReference()) f->FrameExit();
  }
  FListBack.clear();
  FActive.reset();
}

void TRouteControl::Add(IRouteObject route) {
  if (route) FList.push_back(std::move(route));
}

void TRouteControl::Add(const std::string& route, FrameFactory factory) {
  auto obj = TRouteObject::New();
  obj->setRoute(route).setClassType(std::move(factory));
  Add(obj);
}

bool TRouteControl::IsRegistered(const std::string& route) const { return Find(route) != nullptr; }

IRouteObject TRouteControl::Find(const std::string& route) const {
  for (const auto& r : FList)
    if (r->getRoute() == route) return r;
  return nullptr;
}

std::vector<std::string> TRouteControl::BackStack() const {
  std::vector<std::string> out;
  for (const auto& r : FListBack) out.push_back(r->getRoute());
  return out;
}

void TRouteControl::Open(const std::string& route, IRouteParams params, TREffectType effect) {
  if (Blank(route)) return;

  // Re-opening the route shown only passes the new parameters.
  if (FActive && FActive->getRoute() == route) {
    auto* frame = FActive->getReference();
    if (params && frame && frame->FrameState == TFrEventsState::fsEnabledEvents) frame->SetParams(params->Obj());
    return;
  }

  IRouteObject obj = Find(route);
  if (!obj) return;
  // A second Open of a route whose hand-over has not run yet (a double tap) would make that hand-over
  // take the just-shown screen for the old one; it is ignored.
  if (std::find(FPending.begin(), FPending.end(), obj) != FPending.end()) return;

  bool fireHooks = !obj->getMainForm();
  IRouteFrame* frame = obj->getReference();
  if (!frame) {
    if (!obj->getClassType()) return;
    frame = obj->getClassType()();
    if (!frame) return;
    obj->setReference(frame).setPrepared(false);
    fireHooks = true;
    frame->PrimeiraAberturaFrame();
  } else if (obj->getPrepared()) {
    obj->setPrepared(false);
    fireHooks = true;
    frame->PrimeiraAberturaFrame();
  } else if (HasObject(params)) {
    frame->SetOnReturn(params->Obj());
  }
  if (fireHooks && HasObject(params) && frame->FrameState == TFrEventsState::fsEnabledEvents)
    frame->SetParams(params->Obj());
  if (fireHooks) frame->LoadLayout();

  if (FOwner) {
    FOwner->AttachFrame(frame);
    if (effect != TREffectType::etNone) FOwner->AnimateFrame(frame, effect);
  }

  FPending.push_back(obj);
  const int delay = effect == TREffectType::etNone ? 0 : kEffectDelayMs;
  QTimer::singleShot(delay, &FContext, [this, obj, fireHooks] { HandOver(obj, fireHooks); });
}

void TRouteControl::Prepare(const std::string& route) {
  if (Blank(route)) return;
  IRouteObject obj = Find(route);
  if (!obj || obj->getReference() || !obj->getClassType()) return;
  IRouteFrame* frame = obj->getClassType()();
  if (!frame) return;
  obj->setReference(frame).setPrepared(true);
  if (FOwner) FOwner->PrepareFrame(frame);
}

void TRouteControl::HandOver(IRouteObject route, bool fireHooks) {
  FPending.erase(std::remove(FPending.begin(), FPending.end(), route), FPending.end());
  IRouteFrame* frame = route->getReference();
  if (!frame) return;  // cleared meanwhile

  if (FActive) {
    IRouteFrame* old = FActive->getReference();
    if (old && old != frame) {
      if (!FActive->getMainForm() && old->FrameState == TFrEventsState::fsEnabledEvents) old->FrameExit();
      if (FOwner) FOwner->DetachFrame(old);
    }
  }
  FActive = route;
  if (fireHooks && frame->FrameState == TFrEventsState::fsEnabledEvents) frame->FrameEnter();

  // Key-ups and keyboard events go to the screen shown, or nowhere: a screen left behind never gets
  // them (kept from the screen before, its keys acted on a screen no longer shown).
  FKeyTarget = frame->HasKeyUp() ? frame : nullptr;
  // The keyboard events are looked up on each call, so a screen may assign them while it is shown.
  FKeyboardTarget = frame;
  // The targets check that their screen is still the one shown (Clear may free it meanwhile).
  FMainForm.setOnFrameKeyUp(FKeyTarget ? TKeyUpEvent([this, frame](int& key, int modifiers) {
    if (FKeyTarget == frame && FActive && FActive->getReference() == frame) frame->FrameKeyUp(key, modifiers);
  }) : nullptr);
  FMainForm.setOnFrameVirtualKeyboardShown(TVirtualKeyboardEvent([this, frame](bool v, const QRect& r) {
    if (FKeyboardTarget == frame && FActive && FActive->getReference() == frame) {
      if (frame->OnKeyboardShown) frame->OnKeyboardShown(v, r);
    }
  }));
  FMainForm.setOnFrameVirtualKeyboardHidden(TVirtualKeyboardEvent([this, frame](bool v, const QRect& r) {
    if (FKeyboardTarget == frame && FActive && FActive->getReference() == frame) {
      if (frame->OnKeyboardHidden) frame->OnKeyboardHidden(v, r);
    }
  }));
  if (frame->FrameState == TFrEventsState::fsDisabledEventsWithAutoReturn)
    frame->FrameState = TFrEventsState::fsEnabledEvents;

  if (FListBack.empty() || FListBack.back()->getRoute() != route->getRoute()) FListBack.push_back(route);
  if (FOwner) FOwner->FrameEntered(frame);
  // The screen shown (and whatever its entry put up, such as a wait card) is laid out and marked for
  // painting now, so that the window is drawn once with all of it: left queued, the layouts and the
  // repaints of widgets just shown would arrive after the first drawing and draw the window again.
  // A pass delivers only the requests queued before it: a widget laid out asks its parent in turn,
  // so a few passes lay out a screen nested that deep.
  for (int passo = 0; passo < kPassosDisposicao; ++passo) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void TRouteControl::Back(const std::string& route, IRouteParams params) {
  if (FListBack.size() < 2) return;
  if (Blank(route)) {
    FListBack.pop_back();
    Open(FListBack.back()->getRoute(), params, TREffectType::etNone);
    return;
  }
  for (auto i = FListBack.size(); i-- > 0;) {
    if (FListBack[i]->getRoute() == route) {
      FListBack.resize(i + 1);
      Open(route, params, TREffectType::etNone);
      return;
    }
  }
}

void TRouteControl::OpenSplash(const std::string& route, IRouteParams params) {
  if (!FListBack.empty() || !Find(route)) return;
  Open(route, params, TREffectType::etNone);
  // Only the splash itself is dropped: a screen that replaced it within the delay stays.
  QTimer::singleShot(kSplashDropMs, &FContext, [this, route] {
    if (FListBack.size() == 1 && FListBack.front()->getRoute() == route) FListBack.clear();
  });
}

void TRouteControl::Clear(const std::string& route, IRouteParams params, bool forceClose) {
  if (Blank(route) || !FActive) return;
  const bool isActive = FActive->getRoute() == route;
  if (isActive && !forceClose) return;

  bool found = false;
  for (auto it = FListBack.begin(); it != FListBack.end(); ++it) {
    if ((*it)->getRoute() != route) continue;
    found = true;
    IRouteObject entry = *it;
    if (IRouteFrame* f = entry->getReference()) {
      if (HasObject(params)) f->SetParams(params->Obj());
      f->FrameExit();
      if (FOwner) FOwner->DetachFrame(f);
      entry->setReference(nullptr);
      if (FKeyTarget == f) FKeyTarget = nullptr;
      if (FKeyboardTarget == f) FKeyboardTarget = nullptr;
      delete f;
    }
    FListBack.erase(it);
    break;
  }
  if (forceClose && !found) {
    if (IRouteFrame* f = FActive->getReference()) {
      if (HasObject(params)) f->SetParams(params->Obj());
      f->FrameExit();
      if (FOwner) FOwner->DetachFrame(f);
    }
    FActive->setReference(nullptr);
    for (auto it = FListBack.begin(); it != FListBack.end(); ++it)
      if (*it == FActive) {
        FListBack.erase(it);
        break;
      }
  }
  if (isActive) {
    FActive.reset();
    FKeyTarget = nullptr;
    FKeyboardTarget = nullptr;
  }
}

bool TRouteControl::ForwardKeyUp(int& key, int modifiers) {
  const int before = key;
  FMainForm.FormKeyUp(key, modifiers);
  return before != 0 && key == 0;
}

void TRouteControl::ForwardKeyboardShown(bool visible, const QRect& bounds) {
  FMainForm.FormVirtualKeyboardShown(visible, bounds);
}

void TRouteControl::ForwardKeyboardHidden(bool visible, const QRect& bounds) {
  FMainForm.FormVirtualKeyboardHidden(visible, bounds);
}

}  // namespace kv::shell
