// Mouse and key routing of the editor object, with the host gestures it brackets, and value
// entry through menus and text boxes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testeditor.h"

namespace
{
// A control that logs what reaches it.
class LogControl : public IControl
{
public:
  LogControl(IPlugBase* plug, IBounds r, int param, std::vector<std::string>* log, const char* name)
      : IControl(plug, r, param), mLog(log), mName(name)
  {
  }
  bool PaintControl(IGraphics*) override { return true; }
  void HandleMousePress(int x, int y, IMouseState* m) override { Log("press"); }
  void HandleMouseRelease(int, int, IMouseState*) override { Log("release"); }
  void HandleMouseDrag(int, int, int dX, int dY, IMouseState*) override
  {
    Log("drag " + std::to_string(dX) + "," + std::to_string(dY));
  }
  void HandleDoubleClick(int, int, IMouseState*) override { Log("dblclk"); }
  void HandleWheel(int, int, IMouseState*, int steps) override { Log("wheel " + std::to_string(steps)); }
  bool HandleKeyPress(int, int, int key) override
  {
    Log("key " + std::to_string(key));
    return mTakesKeys;
  }
  void Log(const std::string& what) { mLog->push_back(mName + " " + what); }

  std::vector<std::string>* mLog;
  std::string mName;
  bool mTakesKeys = false;
};

struct RoutingFixture : ::testing::Test
{
  std::vector<std::string> log;
  TestPlug plug{kApiVST3};
  TestEditor* editor = new TestEditor(&plug);
  LogControl* background;
  LogControl* knob;
  LogControl* over;

  RoutingFixture()
  {
    background = new LogControl(&plug, IBounds(0, 0, 600, 400), -1, &log, "bkg");
    knob = new LogControl(&plug, IBounds(100, 100, 200, 200), kTestPercent, &log, "knob");
    over = new LogControl(&plug, IBounds(150, 150, 250, 250), kTestFine, &log, "over");
    editor->AddControl(background);
    editor->AddControl(knob);
    editor->AddControl(over);
    plug.AttachEditor(editor);
  }
  // The gestures the host heard, as text.
  std::vector<std::string> Gestures()
  {
    std::vector<std::string> out;
    for (auto& c : plug.TakeHostCalls())
    {
      if (c.mKind == IPlugTest::HostCall::kBeginChange) out.push_back("begin " + std::to_string(c.mParamIdx));
      if (c.mKind == IPlugTest::HostCall::kEndChange) out.push_back("end " + std::to_string(c.mParamIdx));
    }
    return out;
  }
  static IMouseState Left()
  {
    IMouseState m;
    m.mLeftButton = true;
    return m;
  }
  static IMouseState Right()
  {
    IMouseState m;
    m.mRightButton = true;
    return m;
  }
};
typedef std::vector<std::string> Lines;
}  // namespace

TEST_F(RoutingFixture, FrontMostVisibleControlTakesThePress)
{
  struct Case
  {
    int x, y;
    int expected;
  } cases[] = {
      {120, 120, 1}, {160, 160, 2}, {249, 249, 2}, {250, 160, 0}, {199, 199, 2}, {599, 399, 0}, {600, 10, -1}, {-1, 10, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(editor->FindControlAt(c.x, c.y), c.expected) << c.x << "," << c.y;

  over->mHidden = true;
  EXPECT_EQ(editor->FindControlAt(160, 160), 1);
  over->mHidden = false;
  over->mDimmed = true;
  EXPECT_EQ(editor->FindControlAt(160, 160), 1);
}

TEST_F(RoutingFixture, PressDragReleaseIsOneGestureWithIncrementalMoves)
{
  IMouseState m = Left();
  editor->RouteMousePress(120, 120, &m);
  editor->RouteMouseDrag(120, 117, &m);
  editor->RouteMouseDrag(120, 117, &m);  // no movement: no drag
  editor->RouteMouseDrag(120, 120, &m);
  editor->RouteMouseDrag(400, 300, &m);  // outside the knob: the captured knob still drags
  editor->RouteMouseRelease(400, 300, &m);
  editor->RouteMouseDrag(410, 300, &m);  // after the release nothing is captured
  EXPECT_EQ(log, (Lines{"knob press", "knob drag 0,-3", "knob drag 0,3", "knob drag 280,180", "knob release"}));
  EXPECT_EQ(Gestures(), (Lines{"begin 1", "end 1"}));
  EXPECT_EQ(editor->mCapturedControl, -1);
  EXPECT_EQ(editor->mLastMouseX, -1);
}

TEST_F(RoutingFixture, GesturesStayBalanced)
{
  IMouseState left = Left(), right = Right(), middle;

  // A double click arrives as press, release, double click, release: one gesture only.
  editor->RouteMousePress(120, 120, &left);
  editor->RouteMouseRelease(120, 120, &left);
  EXPECT_FALSE(editor->RouteDoubleClick(120, 120, &left));
  editor->RouteMouseRelease(120, 120, &left);
  EXPECT_EQ(log, (Lines{"knob press", "knob release", "knob dblclk", "knob release"}));
  EXPECT_EQ(Gestures(), (Lines{"begin 1", "end 1"}));
  log.clear();

  // VST3: a right press on a parameter control opens the host's menu; the release reaches the
  // control but ends no gesture, since none began.
  editor->RouteMousePress(120, 120, &right);
  editor->RouteMouseRelease(120, 120, &right);
  EXPECT_EQ(plug.mMenuRequests, (std::vector<int>{kTestPercent}));
  EXPECT_EQ(log, (Lines{"knob release"}));
  EXPECT_EQ(Gestures(), Lines{});
  log.clear();

  // A press on the background released over the knob: the knob hears the release, the host
  // no end.
  editor->RouteMousePress(10, 10, &left);
  editor->RouteMouseRelease(120, 120, &left);
  EXPECT_EQ(log, (Lines{"bkg press", "bkg release"}));
  EXPECT_EQ(Gestures(), Lines{});
  log.clear();
  editor->ReleaseControlCapture();
  editor->RouteMouseRelease(120, 120, &left);
  EXPECT_EQ(log, (Lines{"knob release"}));
  EXPECT_EQ(Gestures(), Lines{});
  log.clear();

  // A middle press is routed like a left press with no button fields.
  editor->RouteMousePress(160, 160, &middle);
  editor->RouteMouseRelease(160, 160, &middle);
  EXPECT_EQ(Gestures(), (Lines{"begin 3", "end 3"}));

  // A gesture whose release never comes (capture lost, window closed) is ended by the window,
  // or at the latest by the next press.
  editor->RouteMousePress(120, 120, &left);
  editor->EndOpenGesture();
  editor->EndOpenGesture();
  EXPECT_EQ(Gestures(), (Lines{"begin 1", "end 1"}));
  editor->RouteMousePress(120, 120, &left);
  editor->RouteMousePress(160, 160, &left);
  editor->RouteMouseRelease(160, 160, &left);
  EXPECT_EQ(Gestures(), (Lines{"begin 1", "end 1", "begin 3", "end 3"}));
}

TEST(Routing, OutsideVst3ARightPressBeginsAGesture)
{
  TestPlug plug(kApiVST2);
  TestEditor* editor = new TestEditor(&plug);
  editor->AddControl(new IKnobMultiControl(&plug, 0, 0, kTestPercent, IFilmStrip(nullptr, 100, 1000, 10, false)));
  plug.AttachEditor(editor);
  IMouseState right;
  right.mRightButton = true;
  editor->RouteMousePress(10, 10, &right);
  editor->RouteMouseRelease(10, 10, &right);
  EXPECT_TRUE(plug.mMenuRequests.empty());
  auto calls = plug.TakeHostCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mKind, IPlugTest::HostCall::kBeginChange);
  EXPECT_EQ(calls[1].mKind, IPlugTest::HostCall::kEndChange);
}

// An editor with a stand-in for its window: every attach makes a window (closing one still
// open first) of a handle never given before, or always of the same handle with
// mReuseHandles; a detach takes it away and ends a gesture still open, as a real window does.
class StandInWindowEditor : public TestEditor
{
public:
  using TestEditor::TestEditor;
  void* AttachToParentWindow(void*) override
  {
    if (mWindow) DetachFromParentWindow();
    ++mWindowsMade;
    mWindow = mReuseHandles ? 1 : mWindowsMade;
    NoteWindowOpened();
    return GetWindowHandle();
  }
  void DetachFromParentWindow() override
  {
    if (mWindow)
    {
      mWindow = 0;
      NoteWindowClosed();
    }
    EndOpenGesture();
  }
  bool mReuseHandles = false;
  void* GetWindowHandle() override { return mWindow ? reinterpret_cast<void*>(mWindow) : nullptr; }
  uintptr_t mWindow = 0;
  uintptr_t mWindowsMade = 0;
};

TEST(RoutingHostAnswers, APressThatEndsAGestureStopsWhenTheHostTakesItsWindowAway)
{
  enum Answer
  {
    kNothing,
    kCloseTheEditor,
    kOpenTheEditorAgain,
  };
  struct Case
  {
    const char* name;
    Answer answer;
    Lines heard, reached;
  } cases[] = {
      // The press goes on: it ends the open gesture and begins its own.
      {"no answer", kNothing, {"begin 1", "end 1", "begin 3"}, {"knob press", "over press"}},
      {"the host closes the editor", kCloseTheEditor, {"begin 1", "end 1"}, {"knob press"}},
      {"the host opens the editor again", kOpenTheEditorAgain, {"begin 1", "end 1"}, {"knob press"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Lines log;
    TestPlug plug(kApiVST2);
    auto* editor = new StandInWindowEditor(&plug);
    editor->AddControl(new LogControl(&plug, IBounds(100, 100, 200, 200), kTestPercent, &log, "knob"));
    editor->AddControl(new LogControl(&plug, IBounds(150, 150, 250, 250), kTestFine, &log, "over"));
    plug.AttachEditor(editor);
    editor->AttachToParentWindow(nullptr);
    Lines heard;
    bool answered = false;
    plug.mCallObserver = [&](const IPlugTest::HostCall& call) {
      if (call.mKind == IPlugTest::HostCall::kBeginChange) heard.push_back("begin " + std::to_string(call.mParamIdx));
      if (call.mKind != IPlugTest::HostCall::kEndChange) return;
      heard.push_back("end " + std::to_string(call.mParamIdx));
      if (answered) return;
      answered = true;
      if (c.answer == kCloseTheEditor) plug.CloseEditorWindow();
      if (c.answer == kOpenTheEditorAgain)
      {
        editor->DetachFromParentWindow();
        editor->AttachToParentWindow(nullptr);
      }
    };

    // A press on the knob whose release never comes, then a press on the control over it.
    IMouseState left;
    left.mLeftButton = true;
    editor->RouteMousePress(120, 120, &left);
    editor->RouteMousePress(160, 160, &left);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(log, c.reached);
    EXPECT_EQ(editor->mCapturedControl, c.answer == kNothing ? 1 : -1);
    EXPECT_EQ(editor->OpenGestureParam(), c.answer == kNothing ? kTestFine : -1);
    plug.CloseEditorWindow();
    plug.mCallObserver = nullptr;
  }
}

TEST(RoutingHostAnswers, DeletingAnEditorEndsItsOpenGesture)
{
  // The plug-in object takes another editor while a press on the one it had is held.
  Lines log;
  TestPlug plug(kApiVST2);
  auto* editor = new TestEditor(&plug);
  editor->AddControl(new LogControl(&plug, IBounds(100, 100, 200, 200), kTestPercent, &log, "knob"));
  plug.AttachEditor(editor);
  IMouseState left;
  left.mLeftButton = true;
  editor->RouteMousePress(120, 120, &left);
  plug.AttachEditor(new TestEditor(&plug));  // the editor it had is deleted
  Lines heard;
  for (auto& call : plug.TakeHostCalls())
  {
    if (call.mKind == IPlugTest::HostCall::kBeginChange) heard.push_back("begin " + std::to_string(call.mParamIdx));
    if (call.mKind == IPlugTest::HostCall::kEndChange) heard.push_back("end " + std::to_string(call.mParamIdx));
  }
  EXPECT_EQ(heard, (Lines{"begin 1", "end 1"}));
}

TEST_F(RoutingFixture, WheelKeysAndDoubleClickAsPress)
{
  IMouseState m;
  editor->RouteWheel(120, 120, &m, 2);
  editor->RouteWheel(120, 120, &m, 0);  // zero steps still arrive
  editor->RouteWheel(700, 700, &m, 1);  // nothing there
  EXPECT_EQ(log, (Lines{"knob wheel 2", "knob wheel 0"}));
  EXPECT_EQ(editor->mCapturedControl, -1);
  EXPECT_EQ(Gestures(), Lines{});
  log.clear();

  // Keys: the control under the cursor decides; the background and empty places go to the key
  // fallback, when there is one.
  EXPECT_FALSE(editor->RouteKeyPress(120, 120, kKeyLetterA));
  knob->mTakesKeys = true;
  EXPECT_TRUE(editor->RouteKeyPress(120, 120, kKeyArrowUp));
  EXPECT_FALSE(editor->RouteKeyPress(10, 10, kKeySpace));
  auto* fallback = new LogControl(&plug, IBounds(), -1, &log, "fallback");
  fallback->mTakesKeys = true;
  editor->mKeyFallback = fallback;
  EXPECT_TRUE(editor->RouteKeyPress(10, 10, kKeySpace));
  EXPECT_TRUE(editor->RouteKeyPress(700, 10, kKeyDigit0));
  EXPECT_EQ(log, (Lines{"knob key 15", "knob key 1", "fallback key 0", "fallback key 5"}));
  log.clear();

  knob->mDoubleClickAsPress = true;
  EXPECT_TRUE(editor->RouteDoubleClick(120, 120, &m));
  EXPECT_EQ(editor->mCapturedControl, 1);
  editor->RouteMouseDrag(121, 120, &m);
  EXPECT_EQ(log, (Lines{"knob press", "knob drag 1,0"}));
  EXPECT_FALSE(editor->RouteDoubleClick(700, 700, &m));
  EXPECT_EQ(editor->mCapturedControl, -1);
}

TEST_F(RoutingFixture, HoverIsRoutedOnlyWhenTracked)
{
  IMouseState m;
  EXPECT_FALSE(editor->RouteMouseHover(120, 120, &m));
  EXPECT_EQ(editor->mHoveredControl, -1);
  editor->mTrackHover = true;
  EXPECT_TRUE(editor->RouteMouseHover(120, 120, &m));
  EXPECT_EQ(editor->mHoveredControl, 1);
  EXPECT_TRUE(editor->RouteMouseHover(160, 160, &m));
  EXPECT_EQ(editor->mHoveredControl, 2);
  editor->RouteMouseLeave();
  EXPECT_EQ(editor->mHoveredControl, -1);
}

TEST(ValueEntry, MenusAndTextBoxesFollowTheParameter)
{
  TestPlug plug(kApiVST2);
  TestEditor* editor = new TestEditor(&plug);
  IFilmStrip strip(nullptr, 100, 1000, 10, false);
  auto* choice = new IKnobMultiControl(&plug, 0, 0, kTestChoice, strip);
  auto* fine = new IKnobMultiControl(&plug, 100, 0, kTestFine, strip);
  editor->AddControl(choice);
  editor->AddControl(fine);
  plug.AttachEditor(editor);
  IMouseState right;
  right.mRightButton = true;

  // Switched off (every control starts so): a right press opens nothing.
  choice->HandleMousePress(5, 5, &right);
  EXPECT_TRUE(editor->mShownMenus.empty());

  // A menu of the named values, the current one ticked; closing it without a pick changes
  // nothing.
  choice->mNoValueEntry = false;
  choice->HandleMousePress(5, 5, &right);
  ASSERT_EQ(editor->mShownMenus.size(), 1u);
  const auto& menu = editor->mShownMenus[0];
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[2].first, "4th");
  EXPECT_EQ(menu[2].second, kItemTicked);
  EXPECT_EQ(menu[0].second, 0);
  EXPECT_EQ(plug.HostCallCount(), 0u);

  // Picking the fifth entry sets the plain value 4.
  editor->mMenuPick = 4;
  choice->HandleMousePress(5, 5, &right);
  EXPECT_DOUBLE_EQ(plug.ParameterAt(kTestChoice)->mPlainValue, 4.0);
  EXPECT_DOUBLE_EQ(choice->GetValue(), 0.8);

  // A text box with the value as a number.
  fine->mNoValueEntry = false;
  IPlugParameter* p = plug.ParameterAt(kTestFine);
  struct Case
  {
    double plain;
    int decimals;
    bool negated;
    const char* text;
  } cases[] = {{12.5, 2, false, "12.50"}, {-3.7, 0, false, "-3"}, {12.5, 2, true, "-12.50"},
               {-0.4, 0, false, "0"},     {1e40, 0, false, "1000000000000000030378602842700"},
               {1e40, 2, false, "1000000000000000030378602842700"}};
  for (const Case& c : cases)
  {
    p->mPlainValue = c.plain;
    p->mDecimals = c.decimals;
    p->mNegatedDisplay = c.negated;
    fine->HandleMousePress(105, 5, &right);
    ASSERT_FALSE(editor->mEntryTexts.empty());
    EXPECT_EQ(editor->mEntryTexts.back(), c.text);
  }

  // A value chosen by the user is applied once; NaN is refused.
  plug.TakeHostCalls();
  fine->ApplyUserValue(0.25);
  fine->ApplyUserValue(0.25);
  fine->ApplyUserValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(plug.HostCallCount(), 1u);
  EXPECT_DOUBLE_EQ(fine->GetValue(), 0.25);
}

// The gestures a host hears, checked as it hears them: a begin while another gesture is still
// open is recorded as "two open".
struct GestureEar
{
  Lines heard;
  int open = 0;
  void Hear(const IPlugTest::HostCall& call)
  {
    if (call.mKind == IPlugTest::HostCall::kBeginChange)
    {
      if (open > 0) heard.push_back("two open");
      ++open;
      heard.push_back("begin " + std::to_string(call.mParamIdx));
    }
    if (call.mKind == IPlugTest::HostCall::kEndChange)
    {
      --open;
      heard.push_back("end " + std::to_string(call.mParamIdx));
    }
  }
};

TEST(RoutingHostAnswers, EveryBeginTheHostHearsHasItsEndWhateverItAnswers)
{
  // A press on the knob whose release never comes, then a press on the slider: it ends the
  // knob's gesture first and begins its own. The host answers one of those calls once (the end
  // it hears first, or the second begin) and the press stops when its answer moved anything.
  // Then the mouse is released and the editor closed: every begin must have had its end.
  enum Answer
  {
    kNothing,
    kPressElsewhere,  // the host pumps its queue: a press waiting on the far control arrives
    kClose,
    kReopen,
    kMove,  // opened in another parent while open
  };
  enum When
  {
    kFirstEnd,
    kSecondBegin,
  };
  struct Case
  {
    const char* name;
    When when;
    Answer answer;
    bool reuseHandles;
    Lines heard, reached;
  } cases[] = {
      {"no answer", kFirstEnd, kNothing, false, {"begin 1", "end 1", "begin 2", "end 2"}, {"knob press", "slider press", "slider release"}},
      {"a press elsewhere answers the end", kFirstEnd, kPressElsewhere, false, {"begin 1", "end 1", "begin 3", "end 3"}, {"knob press", "far press", "far release"}},
      {"a press elsewhere answers the begin", kSecondBegin, kPressElsewhere, false, {"begin 1", "end 1", "begin 2", "end 2", "begin 3", "end 3"}, {"knob press", "far press", "far release"}},
      {"closed", kFirstEnd, kClose, false, {"begin 1", "end 1"}, {"knob press", "slider release"}},
      {"reopened", kFirstEnd, kReopen, false, {"begin 1", "end 1"}, {"knob press", "slider release"}},
      {"reopened, the handle value reused", kFirstEnd, kReopen, true, {"begin 1", "end 1"}, {"knob press", "slider release"}},
      {"moved, the handle value reused", kFirstEnd, kMove, true, {"begin 1", "end 1"}, {"knob press", "slider release"}},
      {"closed at the begin", kSecondBegin, kClose, false, {"begin 1", "end 1", "begin 2", "end 2"}, {"knob press", "slider release"}},
      {"moved at the begin, the handle value reused", kSecondBegin, kMove, true, {"begin 1", "end 1", "begin 2", "end 2"}, {"knob press", "slider release"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Lines log;
    TestPlug plug(kApiVST2);
    auto* editor = new StandInWindowEditor(&plug);
    editor->mReuseHandles = c.reuseHandles;
    editor->AddControl(new LogControl(&plug, IBounds(100, 100, 200, 200), kTestPercent, &log, "knob"));
    editor->AddControl(new LogControl(&plug, IBounds(300, 100, 400, 200), kTestShaped, &log, "slider"));
    editor->AddControl(new LogControl(&plug, IBounds(450, 100, 550, 200), kTestFine, &log, "far"));
    plug.AttachEditor(editor);
    editor->AttachToParentWindow(nullptr);
    GestureEar ear;
    bool answered = false;
    int begins = 0;
    IMouseState left;
    left.mLeftButton = true;
    plug.mCallObserver = [&](const IPlugTest::HostCall& call) {
      ear.Hear(call);
      if (call.mKind == IPlugTest::HostCall::kBeginChange) ++begins;
      const bool now = c.when == kFirstEnd ? call.mKind == IPlugTest::HostCall::kEndChange
                                           : call.mKind == IPlugTest::HostCall::kBeginChange && begins == 2;
      if (answered || !now) return;
      answered = true;
      switch (c.answer)
      {
        case kNothing: break;
        case kPressElsewhere: editor->RouteMousePress(470, 120, &left); break;
        case kClose: plug.CloseEditorWindow(); break;
        case kReopen:
          editor->DetachFromParentWindow();
          editor->AttachToParentWindow(nullptr);
          break;
        case kMove: editor->AttachToParentWindow(nullptr); break;
      }
    };

    editor->RouteMousePress(120, 120, &left);
    editor->RouteMousePress(320, 120, &left);
    editor->RouteMouseRelease(320, 120, &left);
    plug.CloseEditorWindow();
    EXPECT_EQ(ear.heard, c.heard);
    EXPECT_EQ(ear.open, 0);
    EXPECT_EQ(log, c.reached);
    plug.mCallObserver = nullptr;
  }
}

TEST(RoutingHostAnswers, AReplacedEditorEndsItsGestureWhileWhole)
{
  // A drag is open on the editor when the plug-in object attaches another. The host hears the
  // end while the old editor is whole, and answers by closing the editor, by asking for its
  // window, or by attaching a third editor; the last editor attached is the one kept.
  enum Answer
  {
    kClose,
    kAskWindow,
    kAttachAnother,
  };
  for (Answer answer : {kClose, kAskWindow, kAttachAnother})
  {
    SCOPED_TRACE(int(answer));
    Lines log;
    TestPlug plug(kApiVST2);
    auto* old = new StandInWindowEditor(&plug);
    old->AddControl(new LogControl(&plug, IBounds(100, 100, 200, 200), kTestPercent, &log, "knob"));
    plug.AttachEditor(old);
    old->AttachToParentWindow(nullptr);
    IMouseState left;
    left.mLeftButton = true;
    old->RouteMousePress(120, 120, &left);

    auto* replacement = new TestEditor(&plug);
    auto* third = new TestEditor(&plug);
    bool thirdUsed = false;
    GestureEar ear;
    void* windowSeen = reinterpret_cast<void*>(1);
    plug.mCallObserver = [&](const IPlugTest::HostCall& call) {
      ear.Hear(call);
      if (call.mKind != IPlugTest::HostCall::kEndChange) return;
      EXPECT_EQ(plug.GetEditor(), old);
      if (answer == kClose) plug.CloseEditorWindow();
      if (answer == kAskWindow) windowSeen = plug.GetEditor()->GetWindowHandle();
      if (answer == kAttachAnother)
      {
        thirdUsed = true;
        plug.AttachEditor(third);
      }
    };
    plug.AttachEditor(replacement);
    EXPECT_EQ(ear.heard, (Lines{"end 1"}));
    EXPECT_EQ(ear.open, -1);  // the begin came before the ear
    EXPECT_EQ(plug.GetEditor(), answer == kAttachAnother ? static_cast<IGraphics*>(third) : replacement);
    if (answer == kAskWindow)
    {
      EXPECT_EQ(windowSeen, nullptr);  // closed before the host heard the end
    }
    if (!thirdUsed) delete third;
    plug.mCallObserver = nullptr;
  }
}
