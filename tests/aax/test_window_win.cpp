// The AAX GUI object with the real editor window under wine: the editor opens as a child of the
// host's view, a press on a knob is offered to the host's view container with the keys held
// (Alt as the key's state at the moment), and showing and hiding make and close a window each
// time. The program brings the editor's images as its own resources.
#include <windows.h>

#include <gtest/gtest.h>

#include "adapters/aax/aaxgui.h"
#include "effect/tolvane.h"
#include "framework/igraphicswin.h"
#include "tests/aax/aaxfakes.h"
#include "tests/editorwin/winscreen.h"
#include "tests/hostcommon/hostwin.h"

using namespace aaxfakes;

namespace
{
constexpr int kLengthKnobX = 79, kLengthKnobY = 78;  // centre of the "Lenght" knob

// The host's view: a window that is never shown (a child needs no visible parent to get mouse
// messages posted to it).
HWND MakeHostView()
{
  return CreateWindowExA(0, "STATIC", "host view", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 680, 480, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void PressKnob(HWND window, WPARAM keys)
{
  const LPARAM at = MAKELPARAM(kLengthKnobX, kLengthKnobY);
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
  PostMessageA(window, WM_LBUTTONUP, keys, at);
  winscreen::Pump(60);
}

// A press and release handled at once, with no message of the queue taken before them.
void SendPress(HWND window, WPARAM keys)
{
  const LPARAM at = MAKELPARAM(kLengthKnobX, kLengthKnobY);
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
  SendMessageA(window, WM_LBUTTONUP, keys, at);
}

TEST(AaxWindow, TheEditorOpensInTheHostsViewAndOffersPressesToIt)
{
  gPluginModule = GetModuleHandleA(nullptr);  // what the module entry records
  FakeController controller;
  AutomationHost automation;
  AAX_IEffectParameters* effect = CreateEffectParametersProc();
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->Initialize(&controller, &automation), 0);
  AAX_IEffectGUI* gui = CreateEffectGuiProc();
  ASSERT_EQ(gui->Initialize(effect), 0);
  AAX_Point size{};
  gui->GetViewSize(&size);
  EXPECT_EQ(size.horz, 600.0f);
  EXPECT_EQ(size.vert, 400.0f);

  HWND host = MakeHostView();
  ASSERT_NE(host, nullptr);
  ViewContainer container;
  container.nativeView = host;
  container.mouseDownAnswer = 0;  // the host takes every press
  IGraphics* editor = dynamic_cast<IPlugBase*>(effect)->GetEditor();
  ASSERT_NE(editor, nullptr);

  HWND windows[2] = {};
  for (int round = 0; round < 2; ++round)
  {
    ASSERT_EQ(gui->SetViewContainer(&container), 0);
    winscreen::Pump(60);
    HWND window = static_cast<HWND>(editor->GetWindowHandle());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetParent(window), host);
    windows[round] = window;

    PressKnob(window, MK_SHIFT | MK_CONTROL);
    {
      // Alt is down for the system only: a read of the key's state at the moment sees it, the
      // key state this thread's messages bring does not.
      AltDownForTheSystemOnly alt;
      ASSERT_TRUE(alt.Holds());
      SendPress(window, 0);
    }
    winscreen::Pump(30);
    const std::vector<ViewContainer::Press> expected = {
        {"2", kAAXModifier_Shift | kAAXModifier_Control}, {"2", kAAXModifier_Alt}};
    EXPECT_EQ(container.presses, expected);
    container.presses.clear();
    EXPECT_TRUE(automation.TakeLog().empty());  // the host took the presses: no gesture

    ASSERT_EQ(gui->SetViewContainer(nullptr), 0);
    winscreen::Pump(30);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(editor->GetWindowHandle(), nullptr);
  }
  EXPECT_NE(windows[0], nullptr);
  EXPECT_NE(windows[1], nullptr);

  gui->Uninitialize();
  gui->Release();
  effect->Uninitialize();
  effect->Release();
  DestroyWindow(host);
}

// Two GUI objects on one instance, each shown in its own host view: the editor's one window moves
// to the view shown last, and hiding the GUI it left leaves that window open.
TEST(AaxWindow, HidingAGuiWhoseWindowMovedOnLeavesTheOtherViewsWindow)
{
  gPluginModule = GetModuleHandleA(nullptr);
  FakeController controller;
  AutomationHost automation;
  AAX_IEffectParameters* effect = CreateEffectParametersProc();
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->Initialize(&controller, &automation), 0);
  AAX_IEffectGUI* guis[2] = {CreateEffectGuiProc(), CreateEffectGuiProc()};
  HWND hosts[2] = {MakeHostView(), MakeHostView()};
  ViewContainer containers[2];
  for (int i = 0; i < 2; ++i)
  {
    ASSERT_EQ(guis[i]->Initialize(effect), 0);
    ASSERT_NE(hosts[i], nullptr);
    containers[i].nativeView = hosts[i];
  }
  IGraphics* editor = dynamic_cast<IPlugBase*>(effect)->GetEditor();
  ASSERT_NE(editor, nullptr);

  ASSERT_EQ(guis[0]->SetViewContainer(&containers[0]), 0);
  ASSERT_EQ(guis[1]->SetViewContainer(&containers[1]), 0);
  winscreen::Pump(30);
  HWND window = static_cast<HWND>(editor->GetWindowHandle());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), hosts[1]);
  EXPECT_EQ(EditorWindowsOfThisThread(), 1);

  ASSERT_EQ(guis[0]->SetViewContainer(nullptr), 0);
  winscreen::Pump(30);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(editor->GetWindowHandle(), window);

  ASSERT_EQ(guis[1]->SetViewContainer(nullptr), 0);
  winscreen::Pump(30);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(EditorWindowsOfThisThread(), 0);
  for (int i = 0; i < 2; ++i)
  {
    guis[i]->Uninitialize();
    guis[i]->Release();
    DestroyWindow(hosts[i]);
  }
  effect->Uninitialize();
  effect->Release();
}

// Three GUI objects on one instance, each with its own host view, under a drag on the editor's
// real window: a show that moves the window ends the drag, and the host answers that end by
// calling a GUI. Whatever the host did last holds, and the editor keeps one window at most, in
// the view of the GUI that owns it (which closes it).
TEST(AaxWindow, AShowWhoseDragEndTheHostAnswersLeavesTheWindowWhereTheHostPutIt)
{
  enum Answer
  {
    kHideTheShownGui,          // the GUI being shown hidden inside its own show
    kShowAndHideAThirdGui,     // another GUI's window came and went: the move goes on
    kShowAThirdGuiInsideAMove, // shown inside a GUI's move from its own old view: that show holds
  };
  struct Case
  {
    const char* name;
    Answer answer;
    int windowIn;  // the host view holding the window afterwards, -1 for none
  } cases[] = {
      {"the second GUI hidden inside its own show", kHideTheShownGui, -1},
      {"a third GUI shown and hidden", kShowAndHideAThirdGui, 1},
      {"a third GUI shown while the first moves", kShowAThirdGuiInsideAMove, 2},
  };
  gPluginModule = GetModuleHandleA(nullptr);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    FakeController controller;
    AutomationHost automation;
    AAX_IEffectParameters* effect = CreateEffectParametersProc();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->Initialize(&controller, &automation), 0);
    AAX_IEffectGUI* guis[3] = {CreateEffectGuiProc(), CreateEffectGuiProc(), CreateEffectGuiProc()};
    HWND hosts[3] = {MakeHostView(), MakeHostView(), MakeHostView()};
    ViewContainer containers[3];
    for (int i = 0; i < 3; ++i)
    {
      ASSERT_EQ(guis[i]->Initialize(effect), 0);
      ASSERT_NE(hosts[i], nullptr);
      containers[i].nativeView = hosts[i];
      containers[i].mouseDownAnswer = 1;  // presses are the plug-in's
    }
    IGraphics* editor = dynamic_cast<IPlugBase*>(effect)->GetEditor();
    ASSERT_NE(editor, nullptr);

    ASSERT_EQ(guis[0]->SetViewContainer(&containers[0]), 0);
    winscreen::Pump(30);
    HWND first = static_cast<HWND>(editor->GetWindowHandle());
    ASSERT_NE(first, nullptr);
    SendMessageA(first, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kLengthKnobX, kLengthKnobY));
    ASSERT_EQ(automation.Held(), std::vector<std::string>{"2"}) << "a drag is under way";
    automation.answerRelease = [&] {
      if (c.answer == kHideTheShownGui) guis[1]->SetViewContainer(nullptr);
      if (c.answer == kShowAndHideAThirdGui || c.answer == kShowAThirdGuiInsideAMove)
        guis[2]->SetViewContainer(&containers[2]);
      if (c.answer == kShowAndHideAThirdGui) guis[2]->SetViewContainer(nullptr);
    };
    if (c.answer == kShowAThirdGuiInsideAMove)
      ASSERT_EQ(guis[0]->SetViewContainer(&containers[1]), 0);
    else
      ASSERT_EQ(guis[1]->SetViewContainer(&containers[1]), 0);
    winscreen::Pump(30);
    EXPECT_TRUE(automation.Held().empty()) << "the drag ended";
    EXPECT_FALSE(IsWindow(first));

    HWND window = static_cast<HWND>(editor->GetWindowHandle());
    EXPECT_EQ(EditorWindowsOfThisThread(), c.windowIn < 0 ? 0 : 1);
    if (c.windowIn < 0)
    {
      EXPECT_EQ(window, nullptr);
    }
    else
    {
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(GetParent(window), hosts[c.windowIn]);
      // Its owner closes it, and only its owner: the GUI whose view holds it is hidden last.
      const int owner = c.answer == kShowAThirdGuiInsideAMove ? 2 : 1;
      for (int i = 0; i < 3; ++i)
        if (i != owner) guis[i]->SetViewContainer(nullptr);
      winscreen::Pump(30);
      EXPECT_TRUE(IsWindow(window)) << "a GUI closed a window it does not own";
      guis[owner]->SetViewContainer(nullptr);
      winscreen::Pump(30);
      EXPECT_FALSE(IsWindow(window));
    }
    EXPECT_EQ(EditorWindowsOfThisThread(), 0);

    for (int i = 0; i < 3; ++i)
    {
      guis[i]->Uninitialize();
      guis[i]->Release();
      DestroyWindow(hosts[i]);
    }
    effect->Uninitialize();
    effect->Release();
  }
}
}  // namespace
