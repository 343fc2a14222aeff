// The editor window's text entry, pop-up menu numbering, dialogs, clipboard, folders and image
// resources.
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/lice/lice.h"
#include "tests/editorwin/editorwin.h"

using namespace editorwin;
using Call = IPlugTest::HostCall;

namespace
{
// ---- Driving modal menus and dialogs from a thread timer ----
// A modal loop runs inside the call under test; the thread timer's ticks are dispatched by that
// loop. Each tick hands the thread's open menu and dialog windows to the test's step; past the
// deadline everything still open is closed, so no test waits on a modal loop for longer.

// The visible top-level windows of this thread with a class name.
struct WindowSearch
{
  const char* className;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOfClass(HWND window, LPARAM param)
{
  auto* search = reinterpret_cast<WindowSearch*>(param);
  char name[32] = {};
  GetClassNameA(window, name, sizeof(name));
  if (strcmp(name, search->className) == 0 && IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

std::vector<HWND> OpenWindowsOfClass(const char* className)
{
  WindowSearch search{className, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectWindowOfClass, LPARAM(&search));
  return search.found;
}
std::vector<HWND> OpenMenus() { return OpenWindowsOfClass("#32768"); }
std::vector<HWND> OpenDialogs() { return OpenWindowsOfClass("#32770"); }

// Modal loops that run longer than this are closed by force (the test then fails). Generous:
// the 32-bit runs may be emulated.
constexpr DWORD kDialogDeadlineMs = 30000;
constexpr DWORD kMenuDeadlineMs = 10000;

class ModalDriver
{
public:
  // step runs on every tick until it returns true (its work is done).
  using Step = std::function<bool()>;

  ModalDriver(Step step, DWORD deadlineMs) : mStep(std::move(step)), mDeadline(GetTickCount() + deadlineMs)
  {
    sActive = this;
    mTimer = SetTimer(nullptr, 0, 30, Tick);
  }
  ~ModalDriver()
  {
    KillTimer(nullptr, mTimer);
    sActive = nullptr;
  }
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool Done() const { return mDone; }
  bool TimedOut() const { return mTimedOut; }

private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
  {
    ModalDriver* d = sActive;
    if (!d) return;
    if (LONG(GetTickCount() - d->mDeadline) >= 0)
    {
      if (!OpenMenus().empty()) EndMenu();
      for (HWND dialog : OpenDialogs()) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      d->mTimedOut = true;
      return;
    }
    if (!d->mDone && d->mStep()) d->mDone = true;
  }

  static ModalDriver* sActive;
  Step mStep;
  DWORD mDeadline;
  UINT_PTR mTimer = 0;
  bool mDone = false;
  bool mTimedOut = false;
};
ModalDriver* ModalDriver::sActive = nullptr;

// Answers the next dialog of this thread with a button.
ModalDriver::Step AnswerDialog(WPARAM answer)
{
  return [answer]() {
    std::vector<HWND> dialogs = OpenDialogs();
    if (dialogs.empty()) return false;
    PostMessageA(dialogs.front(), WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    return true;
  };
}

// Presses keys in the open pop-up menu, one a tick, once it is shown.
ModalDriver::Step PressMenuKeys(std::vector<WPARAM> keys)
{
  auto next = std::make_shared<size_t>(0);
  return [keys, next]() {
    std::vector<HWND> menus = OpenMenus();
    if (menus.empty()) return false;
    if (*next < keys.size()) PostMessageA(menus.front(), WM_KEYDOWN, keys[(*next)++], 0);
    return *next == keys.size();
  };
}

// Types a name into the open file dialog (nothing when name is empty) and presses its OK button.
ModalDriver::Step ChooseInFileDialog(std::string name)
{
  return [name]() {
    for (HWND dialog : OpenDialogs())
    {
      // The file name box: a combo box on Windows, an edit box in wine's dialog.
      HWND box = GetDlgItem(dialog, cmb13);
      if (!box) box = GetDlgItem(dialog, edt1);
      if (!box) continue;
      if (!name.empty()) SetWindowTextA(box, name.c_str());
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return true;
    }
    return false;
  };
}

bool PutOnClipboard(HWND owner, const void* bytes, size_t size)
{
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return false;
  memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  return ok;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Text entry, opened on the "Lenght" knob with value entry switched on for the test

class TextEntryTest : public OpenEditorFixture
{
protected:
  void SetUp() override
  {
    OpenEditorFixture::SetUp();
    if (HasFatalFailure()) return;
    mKnob = mEditor->GetControl(1);
    ASSERT_EQ(mKnob->mBoundParam, kParamLength);
    mKnob->mNoValueEntry = false;
  }

  // Opens the box as a right-button value entry does, and puts text in it.
  HWND OpenWithText(const char* text)
  {
    mKnob->StartValueEntry();
    HWND box = mEditor->mEntryWindow;
    if (box && text) SetWindowTextA(box, text);
    return box;
  }

  double Plain() { return mPlug->ParameterAt(kParamLength)->mPlainValue; }

  IControl* mKnob = nullptr;
};

TEST_F(TextEntryTest, BoxShowsTheValueAndEnterCommitsAtTheNextTick)
{
  HWND box = OpenWithText(nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetParent(box), mWindow);
  EXPECT_EQ(GetDlgCtrlID(box), 99);
  char text[32] = {};
  GetWindowTextA(box, text, sizeof(text));
  EXPECT_STREQ(text, "50");
  // Only digits, signs (and a point for a continuous parameter) can be typed.
  SetWindowTextA(box, "");
  for (char c : std::string("7x5.a"))
    SendMessageA(box, WM_CHAR, WPARAM(c), 0);
  GetWindowTextA(box, text, sizeof(text));
  EXPECT_STREQ(text, "75.");

  PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  Pump(150);
  EXPECT_EQ(mEditor->mEntryWindow, nullptr);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(mEditor->mEntryState, kEntryIdle);
  EXPECT_EQ(Plain(), 75.0);
  std::vector<Call> calls = TakeCalls();
  ASSERT_EQ(Count(calls, Call::kInformChange), 1);
  EXPECT_EQ(calls.back().mParamIdx, kParamLength);
}

TEST_F(TextEntryTest, EscapeCancels)
{
  HWND box = OpenWithText("90");
  ASSERT_NE(box, nullptr);
  PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0);
  Pump(150);
  EXPECT_EQ(mEditor->mEntryWindow, nullptr);
  EXPECT_EQ(Plain(), 50.0);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TextEntryTest, TextWithoutANumberIsACancelNotZero)
{
  for (const char* text : {"", "-", "+.", "abc"})
  {
    HWND box = OpenWithText(text);
    ASSERT_NE(box, nullptr) << text;
    PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
    Pump(150);
    EXPECT_EQ(mEditor->mEntryWindow, nullptr) << text;
    EXPECT_EQ(Plain(), 50.0) << text;
  }
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TextEntryTest, StaleCancelDoesNotCancelTheNextEntry)
{
  mEditor->CancelTextEntry();  // no entry is open
  HWND box = OpenWithText("60");
  ASSERT_NE(box, nullptr);
  Pump(150);  // ticks come and go while the box stays open
  EXPECT_EQ(mEditor->mEntryWindow, box);
  PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  Pump(150);
  EXPECT_EQ(Plain(), 60.0);
}

TEST_F(TextEntryTest, EntryOpenWhenTheWindowClosesIsDiscarded)
{
  HWND box = OpenWithText("80");
  ASSERT_NE(box, nullptr);
  mEditor->mEntryState = kEntryCommit;  // as if the box had just lost the focus
  mEditor->DetachFromParentWindow();
  EXPECT_EQ(mEditor->mEntryWindow, nullptr);
  EXPECT_EQ(mEditor->mEntryControl, nullptr);
  EXPECT_EQ(mEditor->mEntryState, kEntryIdle);

  mWindow = static_cast<HWND>(mEditor->AttachToParentWindow(mHost));
  ASSERT_NE(mWindow, nullptr);
  Pump(200);
  EXPECT_EQ(Plain(), 50.0);
  EXPECT_TRUE(TakeCalls().empty());
  // A new entry opens as usual.
  box = OpenWithText("33");
  ASSERT_NE(box, nullptr);
  PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  Pump(150);
  EXPECT_EQ(Plain(), 33.0);
}

TEST_F(TextEntryTest, HostDestroyingItsWindowDiscardsTheEntry)
{
  UseOwnHostWindow();
  ASSERT_NE(OpenEditor(), nullptr);
  ASSERT_NE(OpenWithText("80"), nullptr);
  DestroyWindow(mHost);
  mHost = nullptr;
  EXPECT_EQ(mEditor->mEntryWindow, nullptr);
  EXPECT_EQ(mEditor->mEntryState, kEntryIdle);
  EXPECT_EQ(Plain(), 50.0);
}

TEST_F(TextEntryTest, PressInTheEditorCommitsAndWheelCancels)
{
  HWND box = OpenWithText("70");
  ASSERT_NE(box, nullptr);
  // Opening does not count as typing: the box got the focus before it was ours.
  ASSERT_NE(mEditor->mEntryState, kEntryTyping);
  // While the box is not typed into, a press outside it commits at the next tick.
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kHistoryX, kHistoryY);
  PostMouse(WM_LBUTTONUP, 0, kHistoryX, kHistoryY);
  Pump(150);
  EXPECT_EQ(Plain(), 70.0);
  // A wheel turn cancels.
  box = OpenWithText("20");
  ASSERT_NE(box, nullptr);
  PostWheel(kHistoryX, kHistoryY, 120);
  Pump(150);
  EXPECT_EQ(mEditor->mEntryWindow, nullptr);
  EXPECT_EQ(Plain(), 70.0);

  // Once the box has the focus, a press in the editor cancels it.
  box = OpenWithText("25");
  ASSERT_NE(box, nullptr);
  SetFocus(mWindow);
  SetFocus(box);
  ASSERT_EQ(mEditor->mEntryState, kEntryTyping);
  PostMouse(WM_LBUTTONDOWN, MK_LBUTTON, kHistoryX, kHistoryY);
  Pump(150);
  EXPECT_EQ(mEditor->mEntryWindow, nullptr);
  EXPECT_EQ(Plain(), 70.0);
}

TEST_F(TextEntryTest, SecondEntryWhileOneIsOpenChangesNothing)
{
  HWND box = OpenWithText("44");
  ASSERT_NE(box, nullptr);
  mEditor->OpenTextEntry(mKnob, &mKnob->mTextStyle, &mKnob->mBounds, "12", mPlug->ParameterAt(kParamLength));
  EXPECT_EQ(mEditor->mEntryWindow, box);
  char text[32] = {};
  GetWindowTextA(box, text, sizeof(text));
  EXPECT_STREQ(text, "44");
}

// ---------------------------------------------------------------------------------------------
// Committed text to values

TEST(EnteredText, ValuesForEachKindOfParameter)
{
  Tolvane plug{IPlugCreateArgs()};
  IPlugParameter* choice = plug.ParameterAt(kParamSync);
  IPlugParameter* percent = plug.ParameterAt(kParamLength);
  IPlugParameter negated;
  negated.ConfigureContinuous("Gain", 0.0, -20.0, 20.0, 0.5);
  negated.mNegatedDisplay = true;

  struct Case
  {
    IPlugParameter* param;
    const char* text;
    bool gives;
    double value;
  };
  const Case cases[] = {
      {percent, "75", true, 75.0},     {percent, "12.5", true, 12.5},  {percent, "-3", true, -3.0},
      {percent, "", false, 0.0},       {percent, "-", false, 0.0},     {percent, "x1", false, 0.0},
      {choice, "1/2 bar", true, 4.0},  {choice, "4th dot", true, 3.0}, {choice, "5", true, 5.0},
      {choice, "nothing", false, 0.0}, {&negated, "-3.5", true, 3.5},  {&negated, "2", true, -2.0},
  };
  for (const Case& c : cases)
  {
    double v = -99.0;
    EXPECT_EQ(IGraphicsWin::ValueFromEnteredText(c.param, c.text, &v), c.gives) << c.text;
    if (c.gives)
    {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Pop-up menus

TEST(ChoiceMenu, IdsNumberEachMenuBeforeItsSubMenus)
{
  IChoiceMenu top, sub;
  top.AddItem("one");
  top.AddItem("more", &sub);
  top.AddItem("three", nullptr, kItemGreyed | kItemTicked);
  sub.AddItem("four");
  sub.AddItem("five");

  int next = 0;
  HMENU menu = IGraphicsWin::BuildNativeMenu(&top, &next);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(next, 5);
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(GetMenuItemID(menu, 0), 0u);
  EXPECT_EQ(GetMenuItemID(menu, 2), 2u);
  HMENU subMenu = GetSubMenu(menu, 1);
  ASSERT_NE(subMenu, nullptr);
  EXPECT_EQ(GetMenuItemID(subMenu, 0), 3u);
  EXPECT_EQ(GetMenuItemID(subMenu, 1), 4u);
  UINT state = GetMenuState(menu, 2, MF_BYPOSITION);
  EXPECT_TRUE(state & MF_GRAYED);
  EXPECT_TRUE(state & MF_CHECKED);
  DestroyMenu(menu);

  for (int id = 0; id < 5; ++id)
  {
    int index = -1;
    next = 0;
    IChoiceMenu* owner = IGraphicsWin::LocateMenuItem(id, &index, &next, &top);
    EXPECT_EQ(owner, id < 3 ? &top : &sub) << id;
    EXPECT_EQ(index, id < 3 ? id : id - 3) << id;
  }
  int index = -1;
  next = 0;
  EXPECT_EQ(IGraphicsWin::LocateMenuItem(5, &index, &next, &top), nullptr);
}

TEST(ChoiceMenu, NumberedLabelsCountDividers)
{
  IChoiceMenu menu;
  menu.mNumbering = 2;
  for (const char* t : {"a", "b", "c"}) menu.AddItem(t);
  menu.AddItem("", nullptr, kItemDivider);
  menu.AddItem("fifth");
  int next = 0;
  HMENU native = IGraphicsWin::BuildNativeMenu(&menu, &next);
  ASSERT_NE(native, nullptr);
  char label[64] = {};
  GetMenuStringA(native, 4, label, sizeof(label), MF_BYPOSITION);
  EXPECT_STREQ(label, "05: fifth");
  EXPECT_EQ(GetMenuItemID(native, 4), 4u);
  EXPECT_TRUE(GetMenuState(native, 3, MF_BYPOSITION) & MF_SEPARATOR);
  DestroyMenu(native);
  char text[16];
  IGraphicsWin::FormatMenuLabel(3, 7, "x", text, sizeof(text));
  EXPECT_STREQ(text, "007: x");
  IGraphicsWin::FormatMenuLabel(1, 12, "y", text, sizeof(text));
  EXPECT_STREQ(text, "12: y");
}

// The real pop-up menu, driven by keys as a user would.
class ChoiceMenuTest : public OpenEditorFixture
{
protected:
  // Paints over the whole window behind the editor's back: only a repaint of all of it from
  // the canvas takes this away again.
  void Scribble()
  {
    HDC dc = GetDC(mWindow);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    RECT all = {0, 0, 600, 400};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(mWindow, dc);
    GdiFlush();
  }

  // Pixels where the screen does not show the canvas.
  size_t ScreenDiffersFromCanvas()
  {
    std::vector<uint32_t> screen = CaptureWindow(mWindow, 600, 400);
    std::vector<uint32_t> canvas = CanvasPixels(mEditor);
    if (screen.size() != canvas.size()) return size_t(-1);
    size_t n = 0;
    for (size_t i = 0; i < screen.size(); ++i) n += screen[i] != canvas[i];
    return n;
  }
};

TEST_F(ChoiceMenuTest, PickReturnsTheOwningMenuAndTheEditorIsRepainted)
{
  IChoiceMenu top, sub;
  top.AddItem("one");
  top.AddItem("more", &sub);
  top.AddItem("three", nullptr, kItemTicked);
  sub.AddItem("four");
  sub.AddItem("five");

  struct Case
  {
    std::vector<WPARAM> keys;
    IChoiceMenu* picked;
    int index;
  };
  const Case cases[] = {
      {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, &sub, 1},
      {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, &sub, 0},
      {{VK_DOWN, VK_RETURN}, &top, 0},
      {{VK_UP, VK_RETURN}, &top, 2},
      {{VK_ESCAPE}, nullptr, -1},
      {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_ESCAPE, VK_ESCAPE}, nullptr, -1},
  };
  IBounds area(29, 28, 129, 128);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
  {
    const Case& c = cases[i];
    top.mPickedIndex = sub.mPickedIndex = -1;
    Scribble();
    ASSERT_GT(ScreenDiffersFromCanvas(), 200000u) << "case " << i;
    IChoiceMenu* picked = nullptr;
    {
      ModalDriver driver(PressMenuKeys(c.keys), kMenuDeadlineMs);
      picked = mEditor->RunChoiceMenu(&top, &area);
      EXPECT_TRUE(driver.Done()) << "case " << i;
      EXPECT_FALSE(driver.TimedOut()) << "case " << i;
    }
    EXPECT_TRUE(OpenMenus().empty()) << "case " << i;
    EXPECT_EQ(picked, c.picked) << "case " << i;
    EXPECT_EQ(top.mPickedIndex, c.picked == &top ? c.index : -1) << "case " << i;
    EXPECT_EQ(sub.mPickedIndex, c.picked == &sub ? c.index : -1) << "case " << i;
    // Picked or not, the whole editor is drawn again from the canvas.
    Pump(100);
    EXPECT_EQ(ScreenDiffersFromCanvas(), 0u) << "case " << i;
  }
}

// The editor is closed while its menu is up (or closed and opened again), and a command that
// is no pick of the menu waits in the queue when the menu ends: the menu picks nothing and the
// command stays where it was, for the window it was meant for.
TEST_F(ChoiceMenuTest, AMenuWhoseEditorClosedPicksNothing)
{
  IChoiceMenu top;
  top.AddItem("one");
  top.AddItem("two");
  top.AddItem("three");
  struct Case
  {
    const char* what;
    bool reopen;  // the editor is opened again in the host window before the menu ends
  };
  const Case cases[] = {{"closed", false}, {"closed and opened again", true}};
  IBounds area(29, 28, 129, 128);
  for (const Case& c : cases)
  {
    ASSERT_TRUE(mEditor->HasOpenWindow()) << c.what;
    top.mPickedIndex = -1;
    HWND stray = nullptr;  // where the command that is no pick went
    ModalDriver::Step closeEditor = [&]() {
      if (OpenMenus().empty()) return false;
      mEditor->DetachFromParentWindow();
      if (c.reopen) mWindow = static_cast<HWND>(mEditor->AttachToParentWindow(mHost));
      stray = c.reopen ? mWindow : mHost;
      // Ends the menu's loop when this tick returns, before the command could be dispatched.
      EndMenu();
      PostMessageA(stray, WM_COMMAND, MAKEWPARAM(2, 0), 0);
      return true;
    };
    IChoiceMenu* picked = nullptr;
    {
      ModalDriver driver(closeEditor, kMenuDeadlineMs);
      picked = mEditor->RunChoiceMenu(&top, &area);
      EXPECT_TRUE(driver.Done()) << c.what;
      EXPECT_FALSE(driver.TimedOut()) << c.what;
    }
    EXPECT_EQ(picked, nullptr) << c.what;
    EXPECT_EQ(top.mPickedIndex, -1) << c.what;
    ASSERT_NE(stray, nullptr) << c.what;
    MSG msg = {};
    EXPECT_TRUE(PeekMessageA(&msg, stray, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << c.what;
    EXPECT_EQ(msg.wParam, MAKEWPARAM(2, 0)) << c.what;
    EXPECT_EQ(mEditor->HasOpenWindow(), c.reopen) << c.what;
    if (!c.reopen)
    {
      ASSERT_NE(OpenEditor(), nullptr) << c.what;
    }
  }
}

TEST_F(ChoiceMenuTest, ValueEntryByMenuSetsTheParameterAndTheSwitchShowsIt)
{
  IControl* sync = nullptr;
  for (int i = 0; i < mEditor->GetControlCount(); ++i)
    if (mEditor->GetControl(i)->mBoundParam == kParamSync) sync = mEditor->GetControl(i);
  ASSERT_NE(sync, nullptr);
  sync->mNoValueEntry = false;
  ASSERT_EQ(mPlug->ParameterAt(kParamSync)->mPlainValue, 2.0);  // "4th"
  const std::vector<uint32_t> before = CaptureWindow(mWindow, 600, 400);

  {
    // The fifth entry, "1/2 bar".
    ModalDriver driver(PressMenuKeys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}), kMenuDeadlineMs);
    sync->StartValueEntry();
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(driver.TimedOut());
  }
  EXPECT_EQ(mPlug->ParameterAt(kParamSync)->mPlainValue, 4.0);
  std::vector<Call> calls = TakeCalls();
  ASSERT_EQ(Count(calls, Call::kInformChange), 1);
  EXPECT_EQ(calls.back().mParamIdx, kParamSync);

  // The next ticks show the switch at its new position, and nothing else changed.
  for (DWORD start = GetTickCount(); sync->NeedsRepaint() && GetTickCount() - start < 3000;) Pump(20);
  EXPECT_FALSE(sync->NeedsRepaint());
  Pump(20);
  EXPECT_EQ(ScreenDiffersFromCanvas(), 0u);
  const std::vector<uint32_t> after = CaptureWindow(mWindow, 600, 400);
  ASSERT_EQ(after.size(), before.size());
  const IBounds& b = sync->mBounds;
  int inSwitch = 0, outside = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x)
      if (after[size_t(y) * 600 + x] != before[size_t(y) * 600 + x])
        ++(b.ContainsPoint(x, y) ? inSwitch : outside);
  EXPECT_GT(inSwitch, 100);
  EXPECT_EQ(outside, 0);
}

// ---------------------------------------------------------------------------------------------
// Dialogs: they open (their records have the size of this build's records) and answer

class DialogTest : public OpenEditorFixture
{
};

TEST_F(DialogTest, ColourDialogOpensAndKeepsTheAlpha)
{
  mEditor->mPickedColour = IArgb(77, 1, 2, 3);
  IArgb start(255, 10, 20, 30);
  {
    ModalDriver driver(AnswerDialog(IDOK), kDialogDeadlineMs);
    EXPECT_TRUE(mEditor->AskForColour(&start, "Pick"));
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(driver.TimedOut());
  }
  EXPECT_EQ(mEditor->mPickedColour, IArgb(77, 10, 20, 30));
  ASSERT_NE(mEditor->mDialogColours, nullptr);

  IArgb other(255, 200, 100, 50);
  {
    ModalDriver driver(AnswerDialog(IDCANCEL), kDialogDeadlineMs);
    EXPECT_FALSE(mEditor->AskForColour(&other, nullptr));
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(driver.TimedOut());
  }
  EXPECT_EQ(mEditor->mPickedColour, IArgb(77, 10, 20, 30));
}

TEST_F(DialogTest, FileDialogOpensInTheDesktopFolderAndCancelEmptiesTheFile)
{
  TextBuffer file("take.wav");
  TextBuffer directory;
  {
    ModalDriver driver(AnswerDialog(IDCANCEL), kDialogDeadlineMs);
    mEditor->AskForFile(&file, 1, &directory, "wav aif");
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(driver.TimedOut());
  }
  EXPECT_STREQ(file.GetText(), "");
  TextBuffer desktop;
  mEditor->GetDesktopDirectory(&desktop);
  EXPECT_STRNE(desktop.GetText(), "");
  EXPECT_STREQ(directory.GetText(), desktop.GetText());

  {
    ModalDriver driver(AnswerDialog(IDCANCEL), kDialogDeadlineMs);
    mEditor->AskForFile(&file, 0, &directory, nullptr);
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(driver.TimedOut());
  }
}

TEST_F(DialogTest, FileDialogGivesTheChosenFileAndItsFolder)
{
  // A folder of the test's own holding one file.
  char temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string folder = std::string(temp) + "tolvane-files-" + std::to_string(GetCurrentProcessId()) + "\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  HANDLE existing = CreateFileA((folder + "loop.aif").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(existing, INVALID_HANDLE_VALUE);
  CloseHandle(existing);
  // The dialog moves the current folder to where the file was chosen; it is put back below, so
  // that the test's folder can go.
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);

  struct Case
  {
    int action;
    std::string startFile, startFolder;
    std::string typed;  // empty: the dialog's own file name is accepted
    std::string file;
  };
  const Case cases[] = {
      // Saving: the dialog starts in the given folder with the file's text as its name, and
      // the first extension is added to a name without one.
      {1, "take", folder, "", folder + "take.wav"},
      // Opening an existing file typed with its whole path: the folder is where it was chosen,
      // not where the dialog started (the desktop).
      {0, "", "", folder + "loop.aif", folder + "loop.aif"},
  };
  for (const Case& c : cases)
  {
    TextBuffer file(c.startFile.c_str()), directory(c.startFolder.c_str());
    {
      ModalDriver driver(ChooseInFileDialog(c.typed), kDialogDeadlineMs);
      mEditor->AskForFile(&file, c.action, &directory, "wav aif");
      EXPECT_TRUE(driver.Done()) << c.file;
      EXPECT_FALSE(driver.TimedOut()) << c.file;
    }
    EXPECT_TRUE(OpenDialogs().empty()) << c.file;
    EXPECT_EQ(std::string(file.GetText()), c.file);
    EXPECT_EQ(std::string(directory.GetText()), folder) << c.file;
  }

  SetCurrentDirectoryA(cwd);
  DeleteFileA((folder + "loop.aif").c_str());
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

TEST_F(DialogTest, WithoutAWindowThereAreNoDialogs)
{
  mEditor->DetachFromParentWindow();
  TextBuffer file("x.wav"), directory("C:\\");
  mEditor->AskForFile(&file, 0, &directory, "wav");
  EXPECT_STREQ(file.GetText(), "");
  IArgb start;
  EXPECT_FALSE(mEditor->AskForColour(&start, "t"));
}

TEST(FileFilter, PatternsDefaultExtensionAndLimits)
{
  char filter[256];
  char ext[16];
  ASSERT_TRUE(IGraphicsWin::BuildFileFilter("wav aif", filter, sizeof(filter), ext, sizeof(ext)));
  EXPECT_EQ(memcmp(filter, "*.wav;*.aif\0*.wav;*.aif\0\0", 25), 0);
  EXPECT_STREQ(ext, "wav");

  EXPECT_FALSE(IGraphicsWin::BuildFileFilter(nullptr, filter, sizeof(filter), ext, sizeof(ext)));
  EXPECT_FALSE(IGraphicsWin::BuildFileFilter("", filter, sizeof(filter), ext, sizeof(ext)));
  EXPECT_STREQ(ext, "");

  // A first extension of 16 characters: a filter, but no default extension.
  ASSERT_TRUE(IGraphicsWin::BuildFileFilter("abcdefghijklmnop wav", filter, sizeof(filter), ext, sizeof(ext)));
  EXPECT_STREQ(filter, "*.abcdefghijklmnop;*.wav");
  EXPECT_STREQ(ext, "");

  // A pattern of 126 characters fits; one more does not.
  std::string base;
  for (int i = 0; i < 17; ++i) base += "abcd ";  // 17 * 7 - 1 = 118 characters of pattern
  ASSERT_TRUE(IGraphicsWin::BuildFileFilter((base + "abcde").c_str(), filter, sizeof(filter), ext, sizeof(ext)));
  EXPECT_EQ(strlen(filter), 126u);
  EXPECT_EQ(strlen(filter + 127), 126u);
  EXPECT_FALSE(IGraphicsWin::BuildFileFilter((base + "abcdef").c_str(), filter, sizeof(filter), ext, sizeof(ext)));
  EXPECT_STREQ(filter, "");
}

// ---------------------------------------------------------------------------------------------
// Clipboard, folders, resources, small mappings

TEST_F(DialogTest, ClipboardTextComesBackAsUtf8)
{
  const wchar_t text[] = L"Gr\u00fc\u00dfe \u00e9t\u00e9";
  ASSERT_TRUE(PutOnClipboard(mHost, text, sizeof(text)));
  TextBuffer out;
  EXPECT_TRUE(mEditor->ReadClipboardText(&out));
  EXPECT_STREQ(out.GetText(), "Gr\xc3\xbc\xc3\x9f" "e \xc3\xa9t\xc3\xa9");

  // Text without a terminating zero is read no further than its block.
  const wchar_t bare[3] = {L'a', L'b', L'c'};
  ASSERT_TRUE(PutOnClipboard(mHost, bare, sizeof(bare)));
  EXPECT_TRUE(mEditor->ReadClipboardText(&out));
  EXPECT_LE(out.GetLength(), 3);
  EXPECT_EQ(std::string("abc").compare(0, size_t(out.GetLength()), out.GetText()), 0);

  // Nothing on the clipboard: empty and false.
  ASSERT_TRUE(OpenClipboard(mHost));
  EmptyClipboard();
  CloseClipboard();
  out.AssignText("left over");
  EXPECT_FALSE(mEditor->ReadClipboardText(&out));
  EXPECT_STREQ(out.GetText(), "");
}

TEST_F(DialogTest, FoldersOfTheHostAndThePlugin)
{
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof(path));
  std::string expected(path);
  expected.resize(expected.rfind('\\') + 1);

  TextBuffer host, plugin, appData, userAppData;
  mEditor->GetHostDirectory(&host);
  mEditor->GetPluginDirectory(&plugin);
  EXPECT_EQ(std::string(host.GetText()), expected);
  EXPECT_EQ(std::string(plugin.GetText()), expected);
  mEditor->GetAppDataDirectory(&appData, true);
  mEditor->GetUserAppDataDirectory(&userAppData);
  EXPECT_STRNE(appData.GetText(), "");
  EXPECT_STRNE(userAppData.GetText(), "");
  EXPECT_STRNE(appData.GetText(), userAppData.GetText());

  // A module that is not loaded has no folder.
  TextBuffer none("x");
  IGraphicsWin::GetModuleDirectory(reinterpret_cast<HINSTANCE>(uintptr_t(0x10)), &none);
  EXPECT_STREQ(none.GetText(), "");
}

TEST_F(DialogTest, PngResourcesByIdAndName)
{
  struct Case
  {
    int id;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {100, "resources/img/bkg.png", true}, {101, "KNOB.PNG", true},  {102, ".png", true},
      {100, "bkg.jpg", false},              {100, "png", false},      {100, "bkg.pngx", false},
      {100, nullptr, false},                {999, "x.png", false},    {200, "short.png", false},
      {201, "broken.png", false},           {70000, "x.png", false},  {-1, "x.png", false},
  };
  for (const Case& c : cases)
  {
    std::unique_ptr<LICE_IBitmap> image(mEditor->FetchPngResource(c.id, c.name));
    EXPECT_EQ(image != nullptr, c.found) << c.id << " " << (c.name ? c.name : "(null)");
  }
  std::unique_ptr<LICE_IBitmap> knob(mEditor->FetchPngResource(101, "knob.png"));
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->GetWidth(), 100);
  EXPECT_EQ(knob->GetHeight(), 10000);
  std::unique_ptr<LICE_IBitmap> sync(mEditor->FetchPngResource(102, "sync.png"));
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->GetHeight(), 600);
}

TEST(WindowMappings, WheelNotchesAndKeys)
{
  EXPECT_EQ(IGraphicsWin::WheelSteps(MAKEWPARAM(0, 240)), 2);
  EXPECT_EQ(IGraphicsWin::WheelSteps(MAKEWPARAM(0, WORD(short(-120)))), -1);
  EXPECT_EQ(IGraphicsWin::WheelSteps(MAKEWPARAM(0, 60)), 0);
  EXPECT_EQ(IGraphicsWin::WheelSteps(MAKEWPARAM(MK_CONTROL, WORD(short(-250)))), -2);

  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey('A'), 15);
  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey('Z'), 40);
  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey('0'), 5);
  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey('9'), 14);
  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey(VK_SPACE), 0);
  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey(VK_LEFT), 3);
  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey(VK_NUMPAD1), -1);
  EXPECT_EQ(IGraphicsWin::EditorKeyFromVirtualKey(VK_F1), -1);
}
