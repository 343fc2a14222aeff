// Mouse and keyboard in the real editor window: posted messages go through the window
// procedure, the routing and the knobs to the plug-in and the host.
#include <algorithm>
#include <utility>

#include "tests/editorwin/editorwin.h"

using namespace editorwin;
using Call = IPlugTest::HostCall;

class EditorInputTest : public OpenEditorFixture
{
protected:
  // The knob control of a parameter.
  IControl* KnobOf(int param)
  {
    for (int i = 0; i < mEditor->GetControlCount(); ++i)
      if (mEditor->GetControl(i)->mBoundParam == param) return mEditor->GetControl(i);
    return nullptr;
  }
};

TEST_F(EditorInputTest, DragOnAKnobIsOneGestureAroundTheValueChanges)
{
  const double before = Normalized(kParamLength);
  std::vector<uint32_t> screenBefore = CaptureWindow(mWindow, 600, 400);

  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX, kLengthKnobY - 8);
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX + 3, kLengthKnobY - 20);
  PostMouse(WM_LBUTTONUP, 0, kLengthKnobX + 3, kLengthKnobY - 20);
  Pump(150);

  std::vector<Call> calls = TakeCalls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls.front().mKind, Call::kBeginChange);
  EXPECT_EQ(calls.front().mParamIdx, kParamLength);
  EXPECT_EQ(calls.back().mKind, Call::kEndChange);
  EXPECT_EQ(calls.back().mParamIdx, kParamLength);
  EXPECT_EQ(Count(calls, Call::kBeginChange), 1);
  EXPECT_EQ(Count(calls, Call::kEndChange), 1);
  EXPECT_EQ(Count(calls, Call::kInformChange), 2);
  for (const Call& c : calls) EXPECT_EQ(c.mParamIdx, kParamLength);
  // Upward 20 pixels over a 100-pixel knob with the divisor 4: +0.05.
  EXPECT_NEAR(calls[calls.size() - 2].mValue, before + 0.05, 1e-9);
  EXPECT_NEAR(Normalized(kParamLength), before + 0.05, 0.5 / 99);
  EXPECT_EQ(mEditor->mCapturedControl, -1);
  EXPECT_EQ(GetCapture(), nullptr);

  // The knob shows another frame on the screen; nothing else changed.
  std::vector<uint32_t> screenAfter = CaptureWindow(mWindow, 600, 400);
  int knobChanged = 0, elsewhereChanged = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x)
    {
      bool differs = screenBefore[size_t(y) * 600 + x] != screenAfter[size_t(y) * 600 + x];
      if (x >= 29 && x < 129 && y >= 28 && y < 128) knobChanged += differs;
      else elsewhereChanged += differs;
    }
  EXPECT_GT(knobChanged, 50);
  EXPECT_EQ(elsewhereChanged, 0);
  EXPECT_EQ(screenAfter, CanvasPixels(mEditor));
}

TEST_F(EditorInputTest, FineDragWithShiftMovesTenTimesLess)
{
  const double before = Normalized(kParamSmooth);
  const int x = 226, y = 78;  // the "Smooth" knob
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, x, y);
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, x, y - 40);
  PostMouse(WM_LBUTTONUP, MK_SHIFT, x, y - 40);
  Pump(100);
  std::vector<Call> calls = TakeCalls();
  ASSERT_EQ(Count(calls, Call::kInformChange), 1);
  EXPECT_NEAR(calls[1].mValue, before + 0.01, 1e-9);
}

TEST_F(EditorInputTest, WheelTurnsTheKnobWithoutAGesture)
{
  const double before = Normalized(kParamLength);
  PostWheel(kLengthKnobX, kLengthKnobY, 240);
  Pump(100);
  std::vector<Call> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mKind, Call::kInformChange);
  EXPECT_EQ(calls[0].mParamIdx, kParamLength);
  EXPECT_NEAR(calls[0].mValue, before + 0.02, 1e-9);

  // -120 is one notch down; with Ctrl a notch is 0.001.
  const double knobValue = KnobOf(kParamLength)->GetValue();
  PostWheel(kLengthKnobX, kLengthKnobY, -120, MK_CONTROL);
  Pump(100);
  calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0].mValue, knobValue - 0.001, 1e-9);
}

TEST_F(EditorInputTest, DoubleClickRestoresTheDefaultWithBalancedGestures)
{
  const double initial = Normalized(kParamSync);
  // Move the switch two choices up first.
  PostWheel(kSyncKnobX, kSyncKnobY, 120 * 40);
  Pump(100);
  TakeCalls();
  ASSERT_GT(KnobOf(kParamSync)->GetValue(), initial + 0.3);

  // Windows delivers a double click as press, release, double click, release.
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kSyncKnobX, kSyncKnobY);
  PostMouse(WM_LBUTTONUP, 0, kSyncKnobX, kSyncKnobY);
  PostMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, kSyncKnobX, kSyncKnobY);
  PostMouse(WM_LBUTTONUP, 0, kSyncKnobX, kSyncKnobY);
  Pump(150);

  std::vector<Call> calls = TakeCalls();
  EXPECT_EQ(Count(calls, Call::kBeginChange), 1);
  EXPECT_EQ(Count(calls, Call::kEndChange), 1);
  ASSERT_EQ(Count(calls, Call::kInformChange), 1);
  // Every end follows its begin.
  int open = 0;
  for (const Call& c : calls)
  {
    if (c.mKind == Call::kBeginChange) ++open;
    if (c.mKind == Call::kEndChange) --open;
    EXPECT_GE(open, 0);
  }
  EXPECT_EQ(open, 0);
  EXPECT_NEAR(Normalized(kParamSync), initial, 1e-9);
  EXPECT_EQ(mPlug->ParameterAt(kParamSync)->mPlainValue, 2.0);  // "4th"
}

TEST_F(EditorInputTest, PressOnTheLevelHistoriesReachesNeither)
{
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kHistoryX, kHistoryY);
  Pump(50);
  // The background behind them takes the press.
  EXPECT_EQ(mEditor->mCapturedControl, 0);
  EXPECT_EQ(mEditor->FindControlAt(kHistoryX, kHistoryY), 0);
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kHistoryX, kHistoryY - 30);
  PostMouse(WM_LBUTTONUP, 0, kHistoryX, kHistoryY - 30);
  PostWheel(kHistoryX, kHistoryY, 120);
  Pump(100);
  EXPECT_TRUE(TakeCalls().empty());
  for (int p = 0; p < kParamCount; ++p) EXPECT_EQ(mPlug->ParameterAt(p)->mPlainValue, p == kParamPunch ? 100.0 : (p == kParamSync ? 2.0 : 50.0));
}

TEST_F(EditorInputTest, ReleaseAfterAPressElsewhereEndsNoGesture)
{
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kHistoryX, kHistoryY);
  Pump(30);
  // The background has the capture; dragging over a knob and releasing there ends nothing.
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
  PostMouse(WM_LBUTTONUP, 0, kLengthKnobX, kLengthKnobY);
  Pump(50);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(EditorInputTest, RightPressOnAKnobGoesToTheHostMenuAndEndsNothing)
{
  // The test adapter reports itself as VST3: the host's parameter menu takes the press.
  PostMouse(WM_RBUTTONDOWN, MK_RBUTTON, kLengthKnobX, kLengthKnobY);
  PostMouse(WM_RBUTTONUP, 0, kLengthKnobX, kLengthKnobY);
  Pump(80);
  std::vector<Call> calls = TakeCalls();
  EXPECT_EQ(Count(calls, Call::kBeginChange), 0);
  EXPECT_EQ(Count(calls, Call::kEndChange), 0);
}

TEST_F(EditorInputTest, LosingTheMouseCaptureMidDragEndsTheGesture)
{
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX, kLengthKnobY - 10);
  Pump(50);
  ASSERT_EQ(GetCapture(), mWindow);
  SetCapture(mHost);  // another window takes the mouse
  Pump(30);
  std::vector<Call> calls = TakeCalls();
  EXPECT_EQ(Count(calls, Call::kBeginChange), 1);
  EXPECT_EQ(Count(calls, Call::kEndChange), 1);
  EXPECT_EQ(calls.back().mKind, Call::kEndChange);
  ReleaseCapture();

  // The next press begins a new gesture of its own.
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
  PostMouse(WM_LBUTTONUP, 0, kLengthKnobX, kLengthKnobY);
  Pump(50);
  calls = TakeCalls();
  EXPECT_EQ(Count(calls, Call::kBeginChange), 1);
  EXPECT_EQ(Count(calls, Call::kEndChange), 1);
}

TEST_F(EditorInputTest, ClosingTheWindowMidDragEndsTheGesture)
{
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX, kLengthKnobY - 10);
  Pump(50);
  mEditor->DetachFromParentWindow();
  std::vector<Call> calls = TakeCalls();
  EXPECT_EQ(Count(calls, Call::kBeginChange), 1);
  EXPECT_EQ(Count(calls, Call::kEndChange), 1);
  EXPECT_EQ(calls.back().mKind, Call::kEndChange);
}

TEST_F(EditorInputTest, HostDestroyingItsWindowMidDragEndsTheGesture)
{
  UseOwnHostWindow();
  ASSERT_NE(OpenEditor(), nullptr);
  TakeCalls();
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
  Pump(50);
  DestroyWindow(mHost);
  mHost = nullptr;
  std::vector<Call> calls = TakeCalls();
  EXPECT_EQ(Count(calls, Call::kBeginChange), 1);
  EXPECT_EQ(Count(calls, Call::kEndChange), 1);
  EXPECT_FALSE(mEditor->HasOpenWindow());
}

TEST_F(EditorInputTest, DeletingThePlugInMidDragEndsTheGestureWhileItIsWhole)
{
  std::vector<Call> heard;
  mPlug->mCallObserver = [&heard](const Call& call) { heard.push_back(call); };
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
  PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX, kLengthKnobY - 10);
  Pump(50);
  ASSERT_EQ(GetCapture(), mWindow);
  HWND window = mWindow;

  // A plain delete, the editor open and the drag under way.
  mPlug.reset();
  mEditor = nullptr;
  mWindow = nullptr;
  Pump(100);
  EXPECT_EQ(Count(heard, Call::kBeginChange), 1);
  EXPECT_EQ(Count(heard, Call::kEndChange), 1);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().mKind, Call::kEndChange);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(EditorInputTest, MovedMidDragTheEditorKeepsOneWindowWhateverTheHostAnswersAtTheEnd)
{
  // Attaching the open editor to another parent closes its window, which ends the drag; the host
  // answers that end with one or more calls. Its last word stands: a window it opened is the one
  // kept, and after a close no window is made.
  enum Answer
  {
    kCloseTheEditor,
    kOpenTheEditorInTheFirstWindow,
    kOpenTheEditorInTheSecondWindow,
  };
  struct Case
  {
    const char* name;
    std::vector<Answer> answers;
  } cases[] = {
      {"closed", {kCloseTheEditor}},
      {"opened in the first window", {kOpenTheEditorInTheFirstWindow}},
      {"opened in the second window", {kOpenTheEditorInTheSecondWindow}},
      {"closed, then opened in the second window", {kCloseTheEditor, kOpenTheEditorInTheSecondWindow}},
      {"opened in the first window, then closed", {kOpenTheEditorInTheFirstWindow, kCloseTheEditor}},
  };
  const HWND first = mHost, second = HostWindow(1);
  auto windowsOfOurs = [&] {
    int n = 0;
    for (HWND parent : {first, second})
      for (HWND w = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr); w;
           w = FindWindowExA(parent, w, "TolvaneWndClass", nullptr))
        ++n;
    return n;
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (!mEditor->HasOpenWindow())
    {
      ASSERT_NE(OpenEditor(), nullptr);
    }
    PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
    PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX, kLengthKnobY - 10);
    Pump(50);
    TakeCalls();

    std::vector<Call> heard;
    HWND madeByTheHost = nullptr;
    int most = 0;
    mPlug->mCallObserver = [&](const Call& call) {
      heard.push_back(call);
      if (call.mKind != Call::kEndChange || heard.size() > 1) return;
      for (Answer answer : c.answers)
      {
        if (answer == kCloseTheEditor)
        {
          mEditor->DetachFromParentWindow();
          madeByTheHost = nullptr;
        }
        else
        {
          madeByTheHost = static_cast<HWND>(
              mEditor->AttachToParentWindow(answer == kOpenTheEditorInTheFirstWindow ? first : second));
        }
        most = std::max(most, std::max(gEditorWindowCount, windowsOfOurs()));
      }
    };
    HWND moved = static_cast<HWND>(mEditor->AttachToParentWindow(second));
    mPlug->mCallObserver = nullptr;
    most = std::max(most, std::max(gEditorWindowCount, windowsOfOurs()));

    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].mKind, Call::kEndChange);
    EXPECT_LE(most, 1) << "never two windows";
    const bool closedLast = c.answers.back() == kCloseTheEditor;
    EXPECT_EQ(gEditorWindowCount, closedLast ? 0 : 1);
    EXPECT_EQ(windowsOfOurs(), closedLast ? 0 : 1);
    EXPECT_EQ(mEditor->GetWindowHandle(), moved);
    if (closedLast)
    {
      EXPECT_EQ(moved, nullptr) << "the host's close stands";
    }
    else
    {
      ASSERT_NE(moved, nullptr);
      EXPECT_EQ(moved, madeByTheHost) << "the window the host made is the one kept";
    }

    mEditor->DetachFromParentWindow();
    EXPECT_EQ(gEditorWindowCount, 0);
    EXPECT_EQ(windowsOfOurs(), 0);
    Pump(50);
  }
}

// Windows opened for owners (OpenWindowFor, by their token slots). A move for one owner ends the
// drag on the old window, and the host answers by opening the editor for an owner and closing that
// window through its token. Another owner's window came and went: the move goes on, and the
// window is the mover's. The mover's own window closed is the host's last word: no window.
TEST_F(EditorInputTest, AMoveGoesOnWhenAnotherOwnerClosedTheWindowItOpenedMeanwhile)
{
  const HWND first = mHost, second = HostWindow(1);
  for (bool sameOwner : {false, true})
  {
    SCOPED_TRACE(sameOwner ? "the mover's own window opened and closed" : "another owner's window opened and closed");
    if (mEditor->HasOpenWindow()) mEditor->DetachFromParentWindow();
    EditorWindowToken mover = 0, other = 0;
    ASSERT_TRUE(mEditor->OpenWindowFor(first, &mover));
    mWindow = static_cast<HWND>(mEditor->GetWindowHandle());  // where the mouse goes
    PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kLengthKnobX, kLengthKnobY);
    PostMouse(WM_MOUSEMOVE, MK_LBUTTON, kLengthKnobX, kLengthKnobY - 10);
    Pump(50);
    TakeCalls();

    int answers = 0;
    mPlug->mCallObserver = [&](const Call& call) {
      if (call.mKind != Call::kEndChange || answers++ > 0) return;
      EditorWindowToken* slot = sameOwner ? &mover : &other;
      EXPECT_TRUE(mEditor->OpenWindowFor(first, slot));
      EXPECT_TRUE(mEditor->CloseWindowOf(std::exchange(*slot, EditorWindowToken(0))));
    };
    const bool moved = mEditor->OpenWindowFor(second, &mover);
    mPlug->mCallObserver = nullptr;
    ASSERT_EQ(answers, 1);
    EXPECT_EQ(gEditorWindowCount, sameOwner ? 0 : 1);
    if (sameOwner)
    {
      EXPECT_FALSE(moved) << "the owner's close stands";
      EXPECT_EQ(mEditor->GetWindowHandle(), nullptr);
    }
    else
    {
      EXPECT_TRUE(moved);
      ASSERT_NE(mEditor->GetWindowHandle(), nullptr);
      EXPECT_EQ(GetParent(static_cast<HWND>(mEditor->GetWindowHandle())), second);
      EXPECT_TRUE(mEditor->OwnsWindow(mover));
      EXPECT_TRUE(mEditor->CloseWindowOf(mover));
    }
    EXPECT_EQ(gEditorWindowCount, 0);
    Pump(50);
  }
}

TEST_F(EditorInputTest, ClosingAnEditorWithoutAWindowEndsItsOpenGesture)
{
  // A gesture open while the editor has no window (its press came on its way out): the host
  // closing the editor still hears its end.
  mEditor->DetachFromParentWindow();
  TakeCalls();
  IMouseState left;
  left.mLeftButton = true;
  mEditor->RouteMousePress(kLengthKnobX, kLengthKnobY, &left);
  ASSERT_EQ(mEditor->OpenGestureParam(), kParamLength);
  mEditor->DetachFromParentWindow();
  std::vector<Call> calls = TakeCalls();
  EXPECT_EQ(Count(calls, Call::kBeginChange), 1);
  EXPECT_EQ(Count(calls, Call::kEndChange), 1);
  EXPECT_EQ(mEditor->OpenGestureParam(), -1);
}

TEST_F(EditorInputTest, KeysGoOnToTheHostsTopLevelWindow)
{
  PostMessageA(mWindow, WM_KEYDOWN, 'A', 0);
  PostMessageA(mWindow, WM_KEYDOWN, VK_F5, 0);
  PostMessageA(mWindow, WM_KEYDOWN, VK_LEFT, 0);
  Pump(80);
  EXPECT_EQ(HostKeyDownCount(), 3);
  EXPECT_TRUE(TakeCalls().empty());
}
