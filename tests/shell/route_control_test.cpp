// Route controller: screens made once and reused, parameters, the back stack, hook order, the splash drop
// and the key-up forwarding.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/route_control.h"

using namespace kv::shell;

namespace {

// Every fake screen writes "name:hook" lines to this one list, so the order of hooks across
// several screens can be compared as a single sequence. SetUp points it at the fixture's own log
// and TearDown clears it; with no log set, a hook records nothing.
std::vector<std::string>* gLog = nullptr;

// A screen that only records. Its overrides do not call the base class, so what a test reads in
// the log is what the controller called, in that order.
class FakeFrame : public IRouteFrame {
 public:
  explicit FakeFrame(std::string name, bool keys = false) : name(std::move(name)), keys(keys) { ++constructed; }
  void Log(const std::string& what) {
    if (gLog) gLog->push_back(name + ":" + what);
  }
  void SetParams(const Json& p) override {
    lastParams = p;
    Log("SetParams");
  }
  void SetOnReturn(const Json&) override { Log("SetOnReturn"); }
  void LoadLayout() override { Log("LoadLayout"); }
  void PrimeiraAberturaFrame() override { Log("PrimeiraAberturaFrame"); }
  void FrameEnter() override { Log("Enter"); }
  void FrameExit() override { Log("Exit"); }
  bool HasKeyUp() const override { return keys; }
  // Zeroing the key marks it as consumed. A test that forwards a second key therefore has to set
  // the variable again first.
  void FrameKeyUp(int& key, int) override {
    Log("KeyUp");
    key = 0;
  }
  std::string name;
  bool keys;
  Json lastParams;
  // Static, so the count outlives a single test; SetUp sets it back to 0. Comparing it with the
  // number of routes opened shows whether a screen was reused or made again.
  static int constructed;
};
int FakeFrame::constructed = 0;

// Stores the pointers it is handed, in call order, and neither owns nor shows a screen.
class FakeHost : public IRouteHost {
 public:
  void AttachFrame(IRouteFrame* f) override { attached.push_back(f); }
  void DetachFrame(IRouteFrame* f) override { detached.push_back(f); }
  void PrepareFrame(IRouteFrame* f) override { prepared.push_back(f); }
  std::vector<IRouteFrame*> attached, detached, prepared;
};

class RouteControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = &log;
    FakeFrame::constructed = 0;
    for (const char* n : {"A", "B", "C"}) {
      std::string name = n;
      // The factory runs later than this loop, when the controller first needs the screen, so the
      // name is captured by copy. The controller gets a raw pointer while `frames` keeps
      // ownership; growing that vector moves the unique_ptrs but not the screens, so the pointers
      // stay valid. Only B is made with a key handler.
      route.Add("ROUTE/" + name, [this, name]() -> IRouteFrame* {
        frames.push_back(std::make_unique<FakeFrame>(name, name == "B"));
        return frames.back().get();
      });
    }
  }
  void TearDown() override { gLog = nullptr; }
  // Lets the pending hand-overs run.
  void Settle(int ms = 0) {
    QElapsedTimer t;
    t.start();
    // The body runs before the condition is tested, so even Settle(0) handles pending events once.
    // After that it goes on while a hand-over is pending or the asked time has not passed, which
    // lets a test wait for a timer as well.
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (route.HandOverPending() || t.elapsed() < ms);
  }
  // Gives null for a screen whose factory has not run yet, so call it after the opening or
  // preparation that makes the screen.
  FakeFrame* Frame(const std::string& name) {
    for (auto& f : frames)
      if (f->name == name) return f.get();
    return nullptr;
  }
  std::vector<std::string> log;
  std::vector<std::unique_ptr<FakeFrame>> frames;
  FakeHost host;
  // Declared last and so destroyed first: the controller goes away while the host and the screens
  // it points to still exist.
  TRouteControl route{&host};
};

TEST_F(RouteControlTest, FirstOpeningCreatesTheScreenAndRunsHooksInOrder) {
  route.Open("ROUTE/A", TRouteParams::New()->AddPair("acao", "primeira_sinc"));
  EXPECT_EQ(route.ActiveRoute(), "");  // the hand-over runs after the caller returns
  Settle();
  // On a first opening the parameters arrive before LoadLayout, and Enter comes last. SetOnReturn
  // is missing because it belongs to a screen that is being reused.
  EXPECT_EQ(log, (std::vector<std::string>{"A:PrimeiraAberturaFrame", "A:SetParams", "A:LoadLayout", "A:Enter"}));
  EXPECT_EQ(Frame("A")->lastParams["acao"], "primeira_sinc");
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/A");
}

// A screen made ahead is handed to the host hidden with no hook run; its first opening is a first
// opening all the same (a main-form route included), and it is never made twice.
TEST_F(RouteControlTest, APreparedScreenIsMadeOnceAndItsFirstOpeningRunsEveryHook) {
  auto principal = TRouteObject::New();
  principal->setRoute("ROUTE/M").setMainForm(true).setClassType([this]() -> IRouteFrame* {
    frames.push_back(std::make_unique<FakeFrame>("M"));
    return frames.back().get();
  });
  route.Add(principal);
  // The second Prepare of each name must change nothing. With the unknown and the blank name below
  // also ignored, the count ends at 2, one for A and one for M.
  for (const char* r : {"ROUTE/A", "ROUTE/M"}) {
    route.Prepare(r);
    route.Prepare(r);
  }
  route.Prepare("ROUTE/NONE");
  route.Prepare(" ");
  Settle();
  EXPECT_EQ(FakeFrame::constructed, 2);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(host.prepared, (std::vector<IRouteFrame*>{Frame("A"), Frame("M")}));
  EXPECT_TRUE(host.attached.empty());
  EXPECT_EQ(route.ActiveRoute(), "");

  route.Open("ROUTE/A", TRouteParams::New()->AddPair("acao", "x"));
  Settle();
  route.Open("ROUTE/M", TRouteParams::New()->AddPair("acao", "y"));
  Settle();
  // M is created, given its parameters and laid out before A gets its Exit; only then does M get
  // Enter.
  EXPECT_EQ(log, (std::vector<std::string>{"A:PrimeiraAberturaFrame", "A:SetParams", "A:LoadLayout", "A:Enter",
                                           "M:PrimeiraAberturaFrame", "M:SetParams", "M:LoadLayout", "A:Exit",
                                           "M:Enter"}));
  EXPECT_EQ(Frame("M")->lastParams["acao"], "y");
  log.clear();
  route.Prepare("ROUTE/A");  // already made: left alone
  route.Open("ROUTE/A");
  Settle();
  EXPECT_EQ(FakeFrame::constructed, 2);
  // Opened again without parameters, A gets neither SetParams nor SetOnReturn. Leaving M, the
  // main-form route, logs no Exit, while leaving A for M above did.
  EXPECT_EQ(log, (std::vector<std::string>{"A:LoadLayout", "A:Enter"}));
}

TEST_F(RouteControlTest, LaterOpeningReusesTheScreen) {
  route.Open("ROUTE/A");
  Settle();
  route.Open("ROUTE/B");
  Settle();
  log.clear();
  route.Open("ROUTE/A", TRouteParams::New()->AddPair("x", 1));
  Settle();
  EXPECT_EQ(FakeFrame::constructed, 2);
  // Reuse swaps PrimeiraAberturaFrame for SetOnReturn, which comes before the new parameters. B's
  // Exit falls between A's layout and A's Enter.
  EXPECT_EQ(log, (std::vector<std::string>{"A:SetOnReturn", "A:SetParams", "A:LoadLayout", "B:Exit", "A:Enter"}));
  EXPECT_EQ(host.detached.back(), Frame("B"));
}

TEST_F(RouteControlTest, ReopeningTheActiveRouteOnlyPassesParameters) {
  route.Open("ROUTE/A");
  Settle();
  log.clear();
  route.Open("ROUTE/A");  // without parameters: nothing at all
  route.Open("ROUTE/A", TRouteParams::New()->AddPair("acao", "trocar_usuario"));
  Settle();
  EXPECT_EQ(log, (std::vector<std::string>{"A:SetParams"}));
  // Neither call added an entry: opening the active route again is not a new visit.
  EXPECT_EQ(route.BackStack(), (std::vector<std::string>{"ROUTE/A"}));
}

TEST_F(RouteControlTest, UnknownBlankAndDifferentlyCasedNamesDoNothing) {
  // Names are matched exactly, so a different case or a leading space makes an unknown route, just
  // like ROUTE/X.
  for (const char* name : {"", "   ", "ROUTE/X", "route/a", " ROUTE/A"}) route.Open(name);
  Settle();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(route.ActiveFrame(), nullptr);
}

TEST_F(RouteControlTest, BackWithAndWithoutRouteName) {
  for (const char* r : {"ROUTE/A", "ROUTE/B", "ROUTE/A"}) {
    route.Open(r);
    Settle();
  }
  // The stack records visits, not screens: A is listed twice though a single A screen exists.
  EXPECT_EQ(route.BackStack(), (std::vector<std::string>{"ROUTE/A", "ROUTE/B", "ROUTE/A"}));

  log.clear();
  route.Back("ROUTE/A", TRouteParams::New()->AddPair("k", "v"));  // newest A is the active one
  Settle();
  EXPECT_EQ(log, (std::vector<std::string>{"A:SetParams"}));
  EXPECT_EQ(route.BackStack().size(), 3u);

  route.Back();
  Settle();
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/B");
  EXPECT_EQ(route.BackStack(), (std::vector<std::string>{"ROUTE/A", "ROUTE/B"}));

  route.Back("ROUTE/C");  // not on the stack
  Settle();
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/B");

  // Going back by name drops whatever lies above the entry found: A, B becomes A.
  route.Back("ROUTE/A");
  Settle();
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/A");
  EXPECT_EQ(route.BackStack(), (std::vector<std::string>{"ROUTE/A"}));
  route.Back();  // one entry: nothing
  Settle();
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/A");
}

TEST_F(RouteControlTest, SplashIsDroppedFromTheBackStack) {
  route.OpenSplash("ROUTE/A");
  // The extra 100 ms let the drop timer fire. The splash stays on screen as the active route; only
  // its stack entry goes.
  Settle(TRouteControl::kSplashDropMs + 100);
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/A");
  EXPECT_TRUE(route.BackStack().empty());
  route.Open("ROUTE/B");
  Settle();
  route.Back();  // nothing to go back to
  Settle();
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/B");
  EXPECT_EQ(route.BackStack(), (std::vector<std::string>{"ROUTE/B"}));
}

TEST_F(RouteControlTest, SplashStaysWhenAnotherScreenOpensWithinTheDelay) {
  route.OpenSplash("ROUTE/A");
  Settle();
  route.Open("ROUTE/B");
  // Waits past the delay on purpose: once B has opened in time, the drop must not happen later
  // either, and A stays beneath B.
  Settle(TRouteControl::kSplashDropMs + 100);
  EXPECT_EQ(route.BackStack(), (std::vector<std::string>{"ROUTE/A", "ROUTE/B"}));
}

TEST_F(RouteControlTest, DisabledEventsWithAutoReturnSkipsExitAndEnterOnce) {
  route.Open("ROUTE/A");
  Settle();
  route.Open("ROUTE/B");
  Frame("A")->FrameState = TFrEventsState::fsDisabledEventsWithAutoReturn;  // irrelevant: A is not active
  Settle();
  Frame("B")->FrameState = TFrEventsState::fsDisabledEventsWithAutoReturn;
  log.clear();
  // Leaving B skips its Exit, and the Back below skips its Enter. That return also puts B in the
  // enabled state again, so the suppression covers one round trip.
  route.Open("ROUTE/C");
  Settle();
  route.Back();
  Settle();
  EXPECT_EQ(std::count(log.begin(), log.end(), "B:Exit"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "B:Enter"), 0);
  EXPECT_EQ(Frame("B")->FrameState, TFrEventsState::fsEnabledEvents);
}

TEST_F(RouteControlTest, DisabledEventsSuppressParamsButNotLayout) {
  route.Open("ROUTE/A");
  Settle();
  route.Open("ROUTE/B");
  Settle();
  Frame("A")->FrameState = TFrEventsState::fsDisabledEvents;
  log.clear();
  route.Open("ROUTE/A", TRouteParams::New()->AddPair("k", 1));
  Settle();
  // A's disabled state holds back SetParams and Enter, while SetOnReturn and LoadLayout still run.
  // B:Exit appears because B's own events are enabled.
  EXPECT_EQ(log, (std::vector<std::string>{"A:SetOnReturn", "A:LoadLayout", "B:Exit"}));
}

TEST_F(RouteControlTest, DoubleOpenBeforeHandOverIsIgnored) {
  route.Open("ROUTE/A");
  Settle();
  route.Open("ROUTE/B");
  route.Open("ROUTE/B");
  Settle();
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/B");
  // A second hand-over to B would have to take B off the host first; no detach of B shows that
  // there was just one.
  EXPECT_EQ(std::count(host.detached.begin(), host.detached.end(), Frame("B")), 0);
  EXPECT_EQ(route.BackStack(), (std::vector<std::string>{"ROUTE/A", "ROUTE/B"}));
}

TEST_F(RouteControlTest, KeyUpsReachOnlyTheScreenShown) {
  route.Open("ROUTE/B");  // B handles keys
  Settle();
  int key = Qt::Key_F2;
  EXPECT_TRUE(route.ForwardKeyUp(key, 0));
  route.Open("ROUTE/A");  // A has no key handler: B, no longer shown, must not get them
  Settle();
  log.clear();
  key = Qt::Key_F2;
  EXPECT_FALSE(route.ForwardKeyUp(key, 0));
  EXPECT_TRUE(log.empty());
}

// The keyboard events reach the shown screen's OnKeyboardShown/OnKeyboardHidden when it assigns them
// (AssignKeyboardEvents points them at its virtuals), also when it assigns them while shown; a screen
// that assigns none, or one left behind, gets nothing.
TEST_F(RouteControlTest, KeyboardEventsReachTheShownScreensAssignedEvents) {
  route.Open("ROUTE/A");
  Settle();
  FakeFrame* a = Frame("A");
  ASSERT_TRUE(a);
  route.ForwardKeyboardShown(true, QRect(0, 500, 800, 268));
  EXPECT_FALSE(a->KeyboardVisible);  // nothing assigned

  std::vector<std::pair<bool, int>> recebidos;
  a->OnKeyboardShown = [&](bool v, const QRect& r) { recebidos.emplace_back(v, r.height()); };
  a->OnKeyboardHidden = [&](bool v, const QRect& r) { recebidos.emplace_back(v, r.height()); };
  route.ForwardKeyboardShown(true, QRect(0, 500, 800, 268));
  route.ForwardKeyboardHidden(false, QRect());
  EXPECT_EQ(recebidos, (std::vector<std::pair<bool, int>>{{true, 268}, {false, 0}}));

  route.Open("ROUTE/B");
  Settle();
  route.ForwardKeyboardShown(true, QRect(0, 500, 800, 268));
  EXPECT_EQ(recebidos.size(), 2u);  // A is no longer shown

  FakeFrame* b = Frame("B");
  // B is already on screen when it assigns its events, and the next forwarded event reaches it
  // without a new opening.
  b->AssignKeyboardEvents();
  route.ForwardKeyboardShown(true, QRect(0, 500, 800, 268));
  EXPECT_TRUE(b->KeyboardVisible);
  route.ForwardKeyboardHidden(false, QRect());
  EXPECT_FALSE(b->KeyboardVisible);
}

TEST_F(RouteControlTest, TheWindowsOwnKeyHandlerRunsBeforeTheScreenAndRebindingDropsIt) {
  QObject janela, outra;
  // The window's handler leaves the key untouched, so the key goes on to the screen and both
  // entries appear in the log.
  route.MainForm().setMainForm(&janela, [&](int&, int) { log.push_back("janela"); });
  route.Open("ROUTE/B");
  Settle();
  log.clear();
  int key = Qt::Key_F2;
  EXPECT_TRUE(route.ForwardKeyUp(key, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"janela", "B:KeyUp"}));
  // Bound to another window, the first one's handler is no longer called.
  route.MainForm().setMainForm(&outra);
  EXPECT_EQ(route.MainForm().MainForm(), &outra);
  log.clear();
  key = Qt::Key_F2;
  route.ForwardKeyUp(key, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"B:KeyUp"}));
}

TEST_F(RouteControlTest, EffectsDelayTheHandOver) {
  route.Open("ROUTE/A", nullptr, TREffectType::etRightToLeft);
  // One pass of the event loop is enough to begin the effect but not to end it, so no screen is
  // active yet. Settle then waits for the pending hand-over.
  QCoreApplication::processEvents();
  EXPECT_EQ(route.ActiveFrame(), nullptr);
  Settle();
  EXPECT_EQ(route.ActiveRoute(), "ROUTE/A");
}

TEST(RouteParams, PairsOfEveryKind) {
  auto p = TRouteParams::New()
               ->AddPair("acao", "primeira_sinc")
               ->AddPair("n", 3)
               ->AddPair("v", 2.5)
               ->AddPair("b", true)
               ->AddPair("d", QDate(2026, 3, 7))
               ->AddPair("dt", QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1)))
               ->AddJson("nada", Json())
               ->AddJson("obj", Json{{"id", 1}});
  // Pairs keep the order in which they were added, dates become day/month/year text, and the null
  // value under "nada" is left out altogether.
  EXPECT_EQ(p->Obj().dump(), R"({"acao":"primeira_sinc","n":3,"v":2.5,"b":true,"d":"07/03/2026",)"
                             R"("dt":"07/03/2026 09:05:01","obj":{"id":1}})");
}

}  // namespace
