// The editor window's life, its refresh timer and its painting, with the real plug-in.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <thread>

#include "platform/lice/lice.h"
#include "tests/editorwin/editorwin.h"

using namespace editorwin;

namespace
{
// GetClassInfoA finds the class only while it is registered for the plug-in's module, so the tests
// use this to check that the class lives exactly as long as at least one editor window exists.
bool ClassRegistered()
{
  WNDCLASSA wc;
  return GetClassInfoA(gPluginModule, "TolvaneWndClass", &wc) != 0;
}

// The window's size in pixels.
SIZE WindowSize(HWND window)
{
  // GetWindowRect measures the outer rectangle in screen coordinates, so the size is right minus
  // left and bottom minus top; for a child without borders this matches the editor's own width and
  // height.
  RECT r = {};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Counts the paints and refresh ticks of a window by standing in front of its procedure.
struct PaintCounter
{
  // The counters are static because a plain window procedure has no per-instance context, so only
  // one window can be subclassed at a time; each test zeroes them and stores the replaced
  // procedure before pumping.
  static std::atomic<int> sPaints;
  static std::atomic<int> sTicks;
  static WNDPROC sOriginal;
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
  {
    if (msg == WM_PAINT) ++sPaints;
    // Only timer messages with id 2 count as refresh ticks; any other timer passes through
    // uncounted.
    if (msg == WM_TIMER && wp == 2) ++sTicks;
    // Every message, counted or not, still reaches the editor's own procedure; without this
    // WM_PAINT would never validate the window and would arrive again and again.
    return CallWindowProcA(sOriginal, w, msg, wp, lp);
  }
};
std::atomic<int> PaintCounter::sPaints{0};
std::atomic<int> PaintCounter::sTicks{0};
WNDPROC PaintCounter::sOriginal = nullptr;
}  // namespace

class EditorWindowTest : public EditorFixture
{
};

TEST_F(EditorWindowTest, OpensAsChildOfTheHostWindowAndCloses)
{
  ASSERT_NE(OpenEditor(), nullptr);
  EXPECT_TRUE(mEditor->HasOpenWindow());
  EXPECT_EQ(mEditor->GetWindowHandle(), mWindow);
  EXPECT_EQ(GetParent(mWindow), mHost);
  EXPECT_STREQ(mEditor->GetDrawingApiName(), "Windows GDI");
  char name[64] = {};
  GetClassNameA(mWindow, name, sizeof(name));
  EXPECT_STREQ(name, "TolvaneWndClass");
  LONG_PTR style = GetWindowLongPtrA(mWindow, GWL_STYLE);
  EXPECT_TRUE((style & WS_CHILD) && (style & WS_VISIBLE));
  SIZE size = WindowSize(mWindow);
  EXPECT_EQ(size.cx, 600);
  EXPECT_EQ(size.cy, 400);
  EXPECT_EQ(gEditorWindowCount, 1);

  mEditor->DetachFromParentWindow();
  EXPECT_FALSE(mEditor->HasOpenWindow());
  EXPECT_FALSE(IsWindow(mWindow));
  EXPECT_EQ(gEditorWindowCount, 0);
  EXPECT_FALSE(ClassRegistered());
  // Closing again has nothing to undo.
  mEditor->DetachFromParentWindow();
  EXPECT_EQ(gEditorWindowCount, 0);
}

// Four seconds of audio are processed before opening, so the histories already hold levels when
// the first frame paints.
TEST_F(EditorWindowTest, ScreenShowsTheCanvasWithImagesAndLevelHistories)
{
  ProcessSeconds(mPlug.get(), 4.0);
  ASSERT_NE(OpenEditor(), nullptr);
  // Pumping lets the refresh timer fire and paint, so the screen holds the canvas before it is
  // captured.
  Pump(200);

  std::vector<uint32_t> screen = CaptureWindow(mWindow, 600, 400);
  std::vector<uint32_t> canvas = CanvasPixels(mEditor);
  ASSERT_EQ(screen.size(), size_t(600 * 400));
  ASSERT_EQ(canvas.size(), screen.size());
  size_t differing = 0;
  for (size_t i = 0; i < screen.size(); ++i)
    if (screen[i] != canvas[i]) ++differing;
  // Every one of the 240000 pixels must match, which proves the window paints the canvas
  // unchanged.
  EXPECT_EQ(differing, 0u);

  // Where no control draws, the canvas is the background image.
  HRSRC res = FindResourceA(gPluginModule, MAKEINTRESOURCEA(100), "PNG");
  ASSERT_NE(res, nullptr);
  std::unique_ptr<LICE_MemBitmap> bkg(
      LICE_LoadPNGFromMemory(LockResource(LoadResource(gPluginModule, res)), SizeofResource(gPluginModule, res)));
  ASSERT_NE(bkg, nullptr);
  // LICE pixels carry alpha in the top byte; masking with 0x00ffffff leaves the 0x00RRGGBB form
  // that the canvas values are compared in.
  for (POINT p : {POINT{5, 5}, POINT{300, 150}, POINT{100, 380}, POINT{595, 395}})
    EXPECT_EQ(canvas[size_t(p.y) * 600 + p.x], LICE_GetPixel(bkg.get(), p.x, p.y) & 0x00ffffffu) << p.x << "," << p.y;
  // The knobs are drawn over it.
  int knobDiffers = 0;
  // The 100 by 100 square from (29,28) is where the first knob sits; more than 2000 of its 10000
  // pixels must differ from the background.
  for (int y = 28; y < 128; ++y)
    for (int x = 29; x < 129; ++x)
      if (canvas[size_t(y) * 600 + x] != (LICE_GetPixel(bkg.get(), x, y) & 0x00ffffffu)) ++knobDiffers;
  EXPECT_GT(knobDiffers, 2000);
  // Both level histories hold bars: white input bars and the output's colour.
  int white = 0, output = 0;
  // Rows 170 to 329 across the full width are the band both histories share.
  for (int y = 170; y < 330; ++y)
    for (int x = 0; x < 600; ++x)
    {
      uint32_t v = canvas[size_t(y) * 600 + x];
      if (v == 0x00ffffffu) ++white;
      // 0x5d, 0x47 and 0x92 are 93, 71 and 146, the output history's colour.
      if (v == 0x005d4792u) ++output;
    }
  EXPECT_GT(white, 500);
  EXPECT_GT(output, 500);
}

TEST_F(EditorWindowTest, RefreshesAboutTwentyFiveTimesASecondWhileAudioRuns)
{
  ASSERT_NE(OpenEditor(), nullptr);
  PaintCounter::sPaints = 0;
  PaintCounter::sTicks = 0;
  // SetWindowLongPtrA returns the previous procedure, which the counter then forwards to and which
  // is put back afterwards.
  PaintCounter::sOriginal =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(mWindow, GWLP_WNDPROC, LONG_PTR(PaintCounter::Proc)));

  // The audio thread processes blocks in real time: every block marks the controls changed.
  std::atomic<bool> stop{false};
  ProcessSeconds(mPlug.get(), 0.0);
  std::thread audio([&] {
    while (!stop)
    {
      // 512 frames at 44100 Hz last about 11.6 ms, so sleeping 11 ms between blocks keeps the
      // audio thread near real time.
      ProcessSeconds(mPlug.get(), 512.0 / 44100.0, false);
      Sleep(11);
    }
  });
  // The timer and paint messages are dispatched on this thread while the audio thread runs
  // alongside.
  Pump(2000);
  stop = true;
  audio.join();
  // The original procedure goes back before the checks, so closing the editor never runs through
  // the counter.
  SetWindowLongPtrA(mWindow, GWLP_WNDPROC, LONG_PTR(PaintCounter::sOriginal));

  // A 40 ms timer: 50 ticks in two seconds, each of which repaints. The bounds leave room for
  // a busy machine, not for another period.
  EXPECT_GE(PaintCounter::sTicks.load(), 30);
  EXPECT_LE(PaintCounter::sTicks.load(), 56);
  EXPECT_GE(PaintCounter::sPaints.load(), 30);
  // Each paint should follow a tick, so at most three paints may come from anything else.
  EXPECT_LE(PaintCounter::sPaints.load(), PaintCounter::sTicks.load() + 3);
}

TEST_F(EditorWindowTest, QuietEditorRepaintsNothing)
{
  ASSERT_NE(OpenEditor(), nullptr);
  Pump(200);  // the first ticks paint what opening marked
  PaintCounter::sPaints = 0;
  PaintCounter::sTicks = 0;
  PaintCounter::sOriginal =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(mWindow, GWLP_WNDPROC, LONG_PTR(PaintCounter::Proc)));
  Pump(500);
  SetWindowLongPtrA(mWindow, GWLP_WNDPROC, LONG_PTR(PaintCounter::sOriginal));
  EXPECT_GT(PaintCounter::sTicks.load(), 5);
  // With no audio nothing changes, so the timer keeps ticking (more than 5 in 500 ms) but no tick
  // leads to a paint.
  EXPECT_EQ(PaintCounter::sPaints.load(), 0);
}

TEST_F(EditorWindowTest, TwoEditorsShareTheWindowClass)
{
  // A second plug-in instance brings its own editor, opened in a separate host window.
  Tolvane second{IPlugCreateArgs()};
  auto* secondEditor = dynamic_cast<IGraphicsWin*>(second.GetEditor());
  ASSERT_NE(secondEditor, nullptr);
  HWND secondHost = HostWindow(1);

  ASSERT_NE(OpenEditor(), nullptr);
  HWND other = static_cast<HWND>(secondEditor->AttachToParentWindow(secondHost));
  ASSERT_NE(other, nullptr);
  Pump(100);
  EXPECT_EQ(gEditorWindowCount, 2);
  EXPECT_TRUE(ClassRegistered());

  mEditor->DetachFromParentWindow();
  EXPECT_EQ(gEditorWindowCount, 1);
  // The class stays registered while the second editor's window still exists.
  EXPECT_TRUE(ClassRegistered());
  EXPECT_TRUE(IsWindow(other));

  secondEditor->DetachFromParentWindow();
  EXPECT_EQ(gEditorWindowCount, 0);
  // Only when the last window closes is the class unregistered.
  EXPECT_FALSE(ClassRegistered());

  // Opening again registers it anew.
  ASSERT_NE(OpenEditor(), nullptr);
  EXPECT_TRUE(ClassRegistered());
  EXPECT_EQ(gEditorWindowCount, 1);
}

TEST_F(EditorWindowTest, AttachingToASecondParentMovesTheOneWindow)
{
  ASSERT_NE(OpenEditor(), nullptr);
  RECT before = {};
  GetWindowRect(mWindow, &before);
  HWND secondHost = HostWindow(1);
  // Attaching while already open reparents the existing window instead of creating another, so the
  // count stays 1.
  HWND moved = static_cast<HWND>(mEditor->AttachToParentWindow(secondHost));
  ASSERT_NE(moved, nullptr);
  Pump(100);
  EXPECT_EQ(gEditorWindowCount, 1);
  EXPECT_EQ(FindWindowExA(mHost, nullptr, "TolvaneWndClass", nullptr), nullptr);
  EXPECT_EQ(FindWindowExA(secondHost, nullptr, "TolvaneWndClass", nullptr), moved);
  EXPECT_EQ(GetParent(moved), secondHost);
  // The same size, at the same place on the screen.
  RECT after = {};
  GetWindowRect(moved, &after);
  // The window keeps its place on the screen as well as its 600 by 400 size.
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, 600);
  EXPECT_EQ(after.bottom - after.top, 400);

  // And back: it paints what the canvas holds.
  mWindow = static_cast<HWND>(mEditor->AttachToParentWindow(mHost));
  ASSERT_NE(mWindow, nullptr);
  EXPECT_EQ(gEditorWindowCount, 1);
  EXPECT_EQ(FindWindowExA(secondHost, nullptr, "TolvaneWndClass", nullptr), nullptr);
  Pump(150);
  EXPECT_EQ(CaptureWindow(mWindow, 600, 400), CanvasPixels(mEditor));
}

TEST_F(EditorWindowTest, HostDestroyingItsWindowFirstLeavesNothingBehind)
{
  UseOwnHostWindow();
  ASSERT_NE(OpenEditor(), nullptr);
  // Destroying the parent destroys the child window with it, without the editor's detach ever
  // being called.
  DestroyWindow(mHost);
  Pump(50);
  EXPECT_FALSE(mEditor->HasOpenWindow());
  EXPECT_EQ(mEditor->GetWindowHandle(), nullptr);
  EXPECT_EQ(gEditorWindowCount, 0);
  // The host closing the editor afterwards has nothing to undo.
  mEditor->DetachFromParentWindow();
  EXPECT_EQ(gEditorWindowCount, 0);

  // The editor opens again in another host window, and closes as usual.
  mHost = HostWindow(0);
  mOwnHost = false;
  ASSERT_NE(OpenEditor(), nullptr);
  EXPECT_EQ(gEditorWindowCount, 1);
  EXPECT_TRUE(ClassRegistered());
  Pump(100);
  EXPECT_EQ(CaptureWindow(mWindow, 600, 400), CanvasPixels(mEditor));
  mEditor->DetachFromParentWindow();
  EXPECT_FALSE(ClassRegistered());

  // When the plug-in goes after its host window went, the class goes with it.
  UseOwnHostWindow();
  ASSERT_NE(OpenEditor(), nullptr);
  DestroyWindow(mHost);
  // The handle is cleared because that window no longer exists.
  mHost = nullptr;
  // Destroying the plug-in takes its editor with it, so mEditor is cleared and the class must
  // already be gone.
  mPlug.reset();
  mEditor = nullptr;
  EXPECT_EQ(gEditorWindowCount, 0);
  EXPECT_FALSE(ClassRegistered());
}

TEST_F(EditorWindowTest, ParentThatIsNoWindowOpensNothing)
{
  EXPECT_EQ(mEditor->AttachToParentWindow(nullptr), nullptr);
  // An arbitrary value that names no window must fail just like null, leaving no window and no
  // class.
  EXPECT_EQ(mEditor->AttachToParentWindow(reinterpret_cast<void*>(uintptr_t(0x7fff1234))), nullptr);
  EXPECT_FALSE(mEditor->HasOpenWindow());
  EXPECT_EQ(gEditorWindowCount, 0);
  EXPECT_FALSE(ClassRegistered());
}

TEST_F(EditorWindowTest, WindowCloseMessageClosesTheEditor)
{
  ASSERT_NE(OpenEditor(), nullptr);
  // SendMessageA delivers WM_CLOSE synchronously, so the editor's state can be checked
  // immediately.
  SendMessageA(mWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(mEditor->HasOpenWindow());
  EXPECT_FALSE(IsWindow(mWindow));
  EXPECT_EQ(gEditorWindowCount, 0);
}

TEST_F(EditorWindowTest, HintWindowCarriesOneTool)
{
  // Hints are enabled before opening, so the hint window is created along with the editor window.
  mEditor->mHintsEnabled = true;
  ASSERT_NE(OpenEditor(), nullptr);
  ASSERT_NE(mEditor->mHintWindow, nullptr);
  EXPECT_TRUE(mEditor->mHintsEnabled);
  // The tool is added with the size of the record of this build, 32- or 64-bit.
  EXPECT_EQ(SendMessageA(mEditor->mHintWindow, TTM_GETTOOLCOUNT, 0, 0), 1);
  mEditor->DetachFromParentWindow();
  // Detaching also removes the hint window and clears the pointer.
  EXPECT_EQ(mEditor->mHintWindow, nullptr);
}

namespace
{
// A plug-in on the test adapter that reports the given format, with no controls of its own.
class PlainPlug : public IPlugTest
{
public:
  // Only the reported format varies; all other arguments are fixed.
  explicit PlainPlug(PluginApiKind kind)
      : IPlugTest(IPlugCreateArgs(), 1, "1-1", 1, "Plain", "", "Maker", 0x10000, 1, 2, 0, false, false, false, kind)
  {
  }
};

// Like WindowSize this measures the whole window rectangle, not the client area.
SIZE ClientSize(HWND window)
{
  RECT r = {};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}
}  // namespace

TEST(EditorWindowResize, OtherFormatsGrowTheChildStyleParentAndGrandparent)
{
  for (PluginApiKind kind : {kApiVST2, kApiVST3})
  {
    PlainPlug plug(kind);
    IGraphicsWin editor(&plug, 300, 200, 0);
    editor.mModuleHandle = gPluginModule;
    editor.CreateDrawBitmaps();
    HWND top = CreateHostWindow(0, 0);
    // The middle window is 20 pixels wider and taller than the 300 by 200 editor, so its growth
    // can be measured.
    HWND middle = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 320, 220, top, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(middle, nullptr);
    HWND window = static_cast<HWND>(editor.AttachToParentWindow(middle));
    ASSERT_NE(window, nullptr);
    const SIZE topBefore = ClientSize(top);

    // Resizing to the current size changes no window and reports no call to the host.
    editor.ResizeEditor(300, 200);  // the current size: nothing happens
    EXPECT_EQ(ClientSize(window).cx, 300);
    EXPECT_TRUE(plug.TakeHostCalls().empty());

    editor.ResizeEditor(350, 260);
    EXPECT_EQ(editor.Width(), 350);
    EXPECT_EQ(editor.Height(), 260);
    EXPECT_EQ(ClientSize(window).cx, 350);
    EXPECT_EQ(ClientSize(window).cy, 260);
    // For formats other than VST3 the parent and grandparent grow by the change: 350 minus 300 is
    // 50 and 260 minus 200 is 60, so the middle window goes from 320 by 220 to 370 by 280.
    const bool grows = kind != kApiVST3;
    EXPECT_EQ(ClientSize(middle).cx, grows ? 370 : 320);
    EXPECT_EQ(ClientSize(middle).cy, grows ? 280 : 220);
    EXPECT_EQ(ClientSize(top).cx, topBefore.cx + (grows ? 50 : 0));
    EXPECT_EQ(ClientSize(top).cy, topBefore.cy + (grows ? 60 : 0));
    std::vector<IPlugTest::HostCall> calls = plug.TakeHostCalls();
    // In both formats exactly one resize call reaches the host, carrying the new size.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mKind, IPlugTest::HostCall::kEditorResize);
    EXPECT_EQ(calls[0].mWidth, 350);
    EXPECT_EQ(calls[0].mHeight, 260);
    ASSERT_NE(editor.mCanvas, nullptr);
    EXPECT_EQ(editor.mCanvas->GetWidth(), 350);

    editor.DetachFromParentWindow();
    DestroyWindow(top);
  }
}

TEST(EditorWindowEmpty, EditorWithoutControlsIsNotAskedToPaintAgainAndAgain)
{
  PlainPlug plug(kApiVST3);
  IGraphicsWin editor(&plug, 200, 100, 0);
  editor.mModuleHandle = gPluginModule;
  HWND window = static_cast<HWND>(editor.AttachToParentWindow(HostWindow(0)));
  ASSERT_NE(window, nullptr);
  PaintCounter::sPaints = 0;
  PaintCounter::sTicks = 0;
  PaintCounter::sOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(PaintCounter::Proc)));
  // A single invalidation of an editor with no controls must bring one or two paints, not one on
  // every tick.
  InvalidateRect(window, nullptr, FALSE);
  Pump(300);
  SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(PaintCounter::sOriginal));
  EXPECT_GE(PaintCounter::sPaints.load(), 1);
  EXPECT_LE(PaintCounter::sPaints.load(), 2);
  EXPECT_GT(PaintCounter::sTicks.load(), 3);
  editor.DetachFromParentWindow();
}

TEST(EditorWindowRate, FrameRateSetsTheTimerPeriod)
{
  PlainPlug plug(kApiVST3);
  IGraphicsWin fast(&plug, 100, 100, 100);  // 10 ms
  fast.mModuleHandle = gPluginModule;
  HWND window = static_cast<HWND>(fast.AttachToParentWindow(HostWindow(0)));
  ASSERT_NE(window, nullptr);
  PaintCounter::sTicks = 0;
  PaintCounter::sOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(PaintCounter::Proc)));
  // At a 10 ms period, 500 ms gives about 50 ticks; more than 25 rules out the default period.
  Pump(500);
  SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(PaintCounter::sOriginal));
  fast.DetachFromParentWindow();
  // Well above the 12 or so ticks of the default 40 ms in the same time.
  EXPECT_GT(PaintCounter::sTicks.load(), 25);
}

TEST(EditorWindowCursor, ConcealingTwiceHidesOnceAndRevealPutsThePointerBack)
{
  PlainPlug plug(kApiVST3);
  IGraphicsWin editor(&plug, 100, 100, 0);
  SetCursorPos(123, 45);
  // ShowCursor returns the display counter after its change, so showing and subtracting one reads
  // the current count, and the next line undoes the show.
  const int shown = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  editor.ConcealCursor();
  // The second conceal must neither lower the counter again nor overwrite the saved position.
  editor.ConcealCursor();
  EXPECT_TRUE(editor.mCursorConcealed);
  EXPECT_EQ(editor.mConcealedCursorX, 123);
  EXPECT_EQ(editor.mConcealedCursorY, 45);
  EXPECT_EQ(ShowCursor(TRUE), shown);  // one lower than before, and one up again here
  ShowCursor(FALSE);
  SetCursorPos(300, 300);
  // Revealing twice raises the counter only once and moves the pointer back to the saved 123,45.
  editor.RevealCursor();
  editor.RevealCursor();
  EXPECT_FALSE(editor.mCursorConcealed);
  POINT p = {};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 123);
  EXPECT_EQ(p.y, 45);
  // Hiding returns shown minus one, so the counter was back at shown before this call.
  EXPECT_EQ(ShowCursor(FALSE), shown - 1);
  ShowCursor(TRUE);
  SetCursorPos(1270, 1010);
}
