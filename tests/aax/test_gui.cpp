// The AAX GUI object with an editor that has no window, the editor's resize reaching the host's
// view container, and the AAX build's offer of a press on a parameter control to the host.
#include <gtest/gtest.h>

#include "adapters/aax/aaxgui.h"
#include "tests/aax/aaxtestplug.h"

using namespace aaxfakes;

namespace
{
// A GUI as the host holds it: made by the create procedure, bound to the instance.
struct HostedGui
{
  AAX_IEffectGUI* gui = CreateEffectGuiProc();
  AAX_CEffectGUI_Plug* Plug() { return static_cast<AAX_CEffectGUI_Plug*>(gui); }
  ~HostedGui()
  {
    if (gui) gui->Release();
  }
};

TEST(AaxGui, TheSizeIsTheEditorsOnceBound)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  HostedGui g;
  AAX_Point size{-1.0f, -2.0f};
  EXPECT_EQ(g.gui->GetViewSize(&size), 0);
  EXPECT_EQ(size.vert, -1.0f);
  EXPECT_EQ(size.horz, -2.0f);
  ASSERT_EQ(g.gui->Initialize(h.face), 0);
  EXPECT_EQ(g.Plug()->mAttachedEditor, h.plug->GetEditor());
  EXPECT_EQ(g.gui->GetViewSize(&size), 0);
  EXPECT_EQ(size.horz, 600.0f);
  EXPECT_EQ(size.vert, 400.0f);
  EXPECT_EQ(g.gui->GetViewSize(nullptr), kAAXResult_NullObject);

  // Without an editor, or on an effect of another kind, there is nothing to show.
  struct Foreign : AAX_CEffectParameters
  {
  };
  Foreign* foreign = new Foreign;
  Hosted<TestAaxPlug> bare(new TestAaxPlug("1-1 2-2", false));
  for (AAX_IEffectParameters* effect : {static_cast<AAX_IEffectParameters*>(foreign), bare.face})
  {
    HostedGui other;
    ASSERT_EQ(other.gui->Initialize(effect), 0);
    EXPECT_EQ(other.Plug()->mAttachedEditor, nullptr);
    size = AAX_Point{-1.0f, -2.0f};
    EXPECT_EQ(other.gui->GetViewSize(&size), 0);
    EXPECT_EQ(size.horz, -2.0f);
    ViewContainer container;
    container.nativeView = &container;
    EXPECT_EQ(other.gui->SetViewContainer(&container), 0);
    EXPECT_EQ(other.gui->SetViewContainer(nullptr), 0);
    other.gui->Uninitialize();
  }
  foreign->Release();
}

TEST(AaxGui, ShowingAndHidingOpensAndClosesTheEditorInTheHostsView)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  RecordingEditor* editor = h.plug->mRecordingEditor;
  HostedGui g;
  ASSERT_EQ(g.gui->Initialize(h.face), 0);

  ViewContainer noView;
  g.gui->SetViewContainer(&noView);
  EXPECT_TRUE(editor->mAttachedTo.empty());
  EXPECT_EQ(editor->mHostViewContainer, nullptr);
  g.gui->SetViewContainer(nullptr);

  ViewContainer container;
  container.nativeView = reinterpret_cast<void*>(0x1234);
  for (int round = 0; round < 2; ++round)
  {
    g.gui->SetViewContainer(&container);
    EXPECT_TRUE(editor->mOpen);
    EXPECT_EQ(editor->mHostViewContainer, &container);
    g.gui->SetViewContainer(nullptr);
    EXPECT_FALSE(editor->mOpen);
    // The host may free its container now: the editor no longer knows it.
    EXPECT_EQ(editor->mHostViewContainer, nullptr);
  }
  EXPECT_EQ(editor->mAttachedTo, (std::vector<void*>{container.nativeView, container.nativeView}));

  // Released while shown, without the host hiding it first: the window still closes.
  g.gui->SetViewContainer(&container);
  g.gui->Release();
  g.gui = nullptr;
  EXPECT_FALSE(editor->mOpen);
  EXPECT_EQ(editor->mHostViewContainer, nullptr);
}

// Two GUI objects on one instance: the editor's window moves to the view shown last, and hiding
// or releasing the GUI it left closes nothing.
TEST(AaxGui, AGuiClosesOnlyTheWindowItOpened)
{
  for (bool releaseInsteadOfHide : {false, true})
  {
    SCOPED_TRACE(releaseInsteadOfHide ? "first GUI released while shown" : "first GUI hidden");
    Hosted<TestAaxPlug> h(new TestAaxPlug);
    RecordingEditor* editor = h.plug->mRecordingEditor;
    HostedGui first, second;
    ASSERT_EQ(first.gui->Initialize(h.face), 0);
    ASSERT_EQ(second.gui->Initialize(h.face), 0);
    ViewContainer a, b;
    a.nativeView = &a;
    b.nativeView = &b;
    first.gui->SetViewContainer(&a);
    second.gui->SetViewContainer(&b);
    ASSERT_EQ(editor->GetWindowHandle(), &b);

    if (releaseInsteadOfHide)
    {
      first.gui->Release();
      first.gui = nullptr;
    }
    else
    {
      first.gui->SetViewContainer(nullptr);
    }
    EXPECT_EQ(editor->GetWindowHandle(), &b) << "the second GUI keeps its window";
    EXPECT_EQ(editor->mHostViewContainer, &b);
    EXPECT_EQ(editor->mDetaches, 0);

    second.gui->SetViewContainer(nullptr);
    EXPECT_EQ(editor->GetWindowHandle(), nullptr);
    EXPECT_EQ(editor->mHostViewContainer, nullptr);
    EXPECT_EQ(editor->mDetaches, 1);
    second.gui->Uninitialize();
    if (first.gui) first.gui->Uninitialize();
  }
}

TEST(AaxGui, TheGuiKeepsItsInstanceAlive)
{
  const int32_t before = CACFUnknown::LiveObjectCount();
  FakeController controller;
  TestAaxPlug* plug = new TestAaxPlug;
  AAX_IEffectParameters* face = plug;
  face->Initialize(&controller, nullptr);
  AAX_IEffectGUI* gui = CreateEffectGuiProc();
  gui->Initialize(face);
  face->Release();  // the host's own reference
  AAX_Point size{};
  EXPECT_EQ(gui->GetViewSize(&size), 0);
  EXPECT_EQ(size.horz, 600.0f);
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before + 2);
  gui->Uninitialize();
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before + 1);
  gui->Release();
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before);
}

// A host may free the instance as soon as the GUI lets go of it, and still ask the GUI for its
// size or give it a view afterwards: those calls must not reach the freed editor.
TEST(AaxGui, AfterUninitialisingTheGuiNoCallReachesTheFreedEditor)
{
  FakeController controller;
  TestAaxPlug* plug = new TestAaxPlug;
  RecordingEditor* editor = plug->mRecordingEditor;
  AAX_IEffectParameters* face = plug;
  ASSERT_EQ(face->Initialize(&controller, nullptr), 0);
  AAX_IEffectGUI* gui = CreateEffectGuiProc();
  ASSERT_EQ(gui->Initialize(face), 0);
  ViewContainer container;
  container.nativeView = &container;
  ASSERT_EQ(gui->SetViewContainer(&container), 0);
  ASSERT_TRUE(editor->mOpen);

  // Uninitialising closes the view still shown.
  EXPECT_EQ(gui->Uninitialize(), 0);
  EXPECT_FALSE(editor->mOpen);
  EXPECT_EQ(static_cast<AAX_CEffectGUI_Plug*>(gui)->mAttachedEditor, nullptr);
  face->Uninitialize();
  face->Release();  // the last reference: the plug-in object and its editor are gone

  AAX_Point size{-1.0f, -2.0f};
  EXPECT_EQ(gui->GetViewSize(&size), 0);
  EXPECT_EQ(size.vert, -1.0f);
  EXPECT_EQ(size.horz, -2.0f);
  EXPECT_EQ(gui->SetViewContainer(&container), 0);
  EXPECT_EQ(gui->SetViewContainer(nullptr), 0);
  EXPECT_TRUE(container.sizes.empty());
  gui->Release();
}

TEST(AaxGui, AnEditorResizeGoesToTheHostsContainer)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  HostedGui g;
  g.gui->Initialize(h.face);
  ViewContainer container;
  container.nativeView = &container;
  g.gui->SetViewContainer(&container);
  h.plug->InformHostOfEditorResize(640, 480);
  ASSERT_EQ(container.sizes.size(), 1u);
  EXPECT_EQ(container.sizes[0].vert, 480.0f);
  EXPECT_EQ(container.sizes[0].horz, 640.0f);
  EXPECT_EQ(h.plug->mResized, 1);
  g.gui->SetViewContainer(nullptr);
  h.plug->InformHostOfEditorResize(700, 500);
  EXPECT_EQ(container.sizes.size(), 1u);
  EXPECT_EQ(h.plug->mResized, 2);

  Hosted<TestAaxPlug> bare(new TestAaxPlug("1-1 2-2", false));
  bare.plug->InformHostOfEditorResize(640, 480);
  EXPECT_EQ(bare.plug->mResized, 0);
}

// A control that notes what reaches it.
struct Probe : IControl
{
  int presses = 0, drags = 0, releases = 0;
  Probe(IPlugBase* plug, IBounds bounds, int param) : IControl(plug, bounds, param) {}
  void HandleMousePress(int, int, IMouseState*) override { ++presses; }
  void HandleMouseDrag(int, int, int, int, IMouseState*) override { ++drags; }
  void HandleMouseRelease(int, int, IMouseState*) override { ++releases; }
  bool PaintControl(IGraphics*) override { return true; }
};

TEST(AaxEditorInput, APressOnAParameterIsOfferedToTheHostFirst)
{
  struct Case
  {
    const char* name;
    bool container;
    AAX_Result answer;
    uint32_t hostBits;
    IMouseState mouse;
    bool onKnob;  // else on the background
    std::vector<ViewContainer::Press> offered;
    bool knobPressed;
    bool touched;
  };
  IMouseState left;
  left.mLeftButton = true;
  IMouseState shift = left;
  shift.mShift = true;
  IMouseState alt = left;
  alt.mAlt = true;
  IMouseState all;
  all.mRightButton = all.mShift = all.mCtrl = true;
  IMouseState ctrl = left;
  ctrl.mCtrl = true;
  const Case cases[] = {
      {"before the host gives a container", false, 0, 0, left, true, {}, true, true},
      {"the host takes the press", true, 0, 0, left, true, {{"2", 0}}, false, false},
      {"the host leaves the press", true, 1, 0, left, true, {{"2", 0}}, true, true},
      {"a press on the background", true, 0, 0, left, false, {}, false, false},
      {"Shift also reported by the host", true, 0, kAAXModifier_Shift, shift, true, {{"2", 1}}, false, false},
      {"Shift, Ctrl and the right button", true, 0, 0, all, true, {{"2", 1 | 8 | 16}}, false, false},
      {"Alt", true, 0, 0, alt, true, {{"2", 4}}, false, false},
      {"Alt also reported by the host", true, 0, kAAXModifier_Alt, alt, true, {{"2", 4}}, false, false},
      {"the host's other bits stay", true, 1, 2, ctrl, true, {{"2", 2 | 8}}, true, true},
  };
  for (const Case& c : cases)
  {
    Hosted<TestAaxPlug> h(new TestAaxPlug);
    RecordingEditor* editor = h.plug->mRecordingEditor;
    Probe* background = new Probe(h.plug, IBounds(0, 0, 600, 400), -1);
    Probe* knob = new Probe(h.plug, IBounds(100, 100, 200, 200), 1);
    editor->AddControl(background);
    editor->AddControl(knob);
    HostedGui g;
    g.gui->Initialize(h.face);
    ViewContainer container;
    container.nativeView = &container;
    container.mouseDownAnswer = c.answer;
    container.modifiers = c.hostBits;
    if (c.container) g.gui->SetViewContainer(&container);

    IMouseState mouse = c.mouse;
    const int x = c.onKnob ? 150 : 20, y = c.onKnob ? 150 : 20;
    editor->RouteMousePress(x, y, &mouse);
    EXPECT_EQ(container.presses, c.offered) << c.name;
    EXPECT_EQ(knob->presses, c.knobPressed ? 1 : 0) << c.name;
    EXPECT_EQ(background->presses, c.onKnob ? 0 : 1) << c.name;
    const std::vector<std::string> touch = c.touched ? std::vector<std::string>{"touch 2"} : std::vector<std::string>{};
    EXPECT_EQ(h.automation.TakeLog(), touch) << c.name;

    // The pressed control keeps the capture: the drag and the release reach it, and the host
    // hears the end of exactly the gesture the press began.
    editor->RouteMouseDrag(x + 5, y + 9, &mouse);
    editor->RouteMouseRelease(x + 5, y + 9, &mouse);
    Probe* pressed = c.onKnob ? knob : background;
    EXPECT_EQ(pressed->drags, 1) << c.name;
    EXPECT_EQ(pressed->releases, 1) << c.name;
    const std::vector<std::string> release =
        c.touched ? std::vector<std::string>{"release 2"} : std::vector<std::string>{};
    EXPECT_EQ(h.automation.TakeLog(), release) << c.name;
    g.gui->Uninitialize();
  }
}
}  // namespace

namespace
{
// A control bound to a parameter that takes presses without painting anything.
class PressableControl : public IControl
{
public:
  PressableControl(IPlugBase* plug, IBounds bounds, int param) : IControl(plug, bounds, param) {}
  bool PaintControl(IGraphics*) override { return true; }
};

// The host's automation, which answers the end of a gesture (ReleaseParameter) once.
class AnsweringAutomation : public AutomationHost
{
public:
  std::function<void()> answerRelease;
  AAX_Result ReleaseParameter(const char* parameterId) override
  {
    const AAX_Result result = AutomationHost::ReleaseParameter(parameterId);
    if (answerRelease)
    {
      std::function<void()> answer;
      answer.swap(answerRelease);
      answer();
    }
    return result;
  }
};

// An instance with a GUI shown in a container and a drag open on its editor's knob. The host
// holds one reference on the instance (unless it let it go) and one on the GUI.
struct DragOnShownGui
{
  FakeController controller;
  AnsweringAutomation automation;
  TestAaxPlug* plug = new TestAaxPlug;
  RecordingEditor* editor = plug->mRecordingEditor;
  AAX_IEffectParameters* face = plug;
  AAX_IEffectGUI* gui = CreateEffectGuiProc();
  ViewContainer container;
  bool hostHoldsInstance = true;

  DragOnShownGui()
  {
    container.nativeView = &container;
    editor->AddControl(new PressableControl(plug, IBounds(10, 10, 50, 50), 1));
    EXPECT_EQ(face->Initialize(&controller, &automation), 0);
    EXPECT_EQ(gui->Initialize(face), 0);
    EXPECT_EQ(gui->SetViewContainer(&container), 0);
    IMouseState left;
    left.mLeftButton = true;
    editor->RouteMousePress(20, 20, &left);
    EXPECT_EQ(editor->OpenGestureParam(), 1);
  }
  void LetInstanceGo()
  {
    face->Uninitialize();
    face->Release();
    hostHoldsInstance = false;
  }
  ~DragOnShownGui()
  {
    gui->Uninitialize();
    gui->Release();
    if (hostHoldsInstance) LetInstanceGo();
  }
};
}  // namespace

// Hidden or uninitialised mid-drag, the GUI closes the editor's window, which ends the drag: the
// host hears the release and answers by calling the GUI again. Nothing reads a cleared editor
// pointer or the freed instance, the host hears the end once, and what the host's answer asked
// for last holds.
TEST(AaxGui, TheHostsAnswerToTheEndOfADragFindsTheGuiAndItsInstanceWhole)
{
  enum Close
  {
    kHide,
    kUninitialize,
  };
  enum Answer
  {
    kUninitializeTheGui,
    kShowAgain,
  };
  struct Case
  {
    const char* name;
    Close close;
    Answer answer;
    bool guiHoldsTheLastReference;
    bool shownAfter;
  } cases[] = {
      {"hidden, uninitialised in answer", kHide, kUninitializeTheGui, false, false},
      {"hidden, uninitialised in answer, the GUI holding the last reference", kHide, kUninitializeTheGui, true, false},
      {"uninitialised, uninitialised again in answer, the GUI holding the last reference", kUninitialize,
       kUninitializeTheGui, true, false},
      {"hidden, shown again in answer", kHide, kShowAgain, false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const int32_t before = CACFUnknown::LiveObjectCount();
    {
      DragOnShownGui d;
      if (c.guiHoldsTheLastReference)
      {
        d.face->Release();  // the host's own reference: the GUI's is the last
        d.hostHoldsInstance = false;
      }
      d.automation.ClearCalls();
      d.automation.answerRelease = [&] {
        if (c.answer == kUninitializeTheGui) d.gui->Uninitialize();
        if (c.answer == kShowAgain) d.gui->SetViewContainer(&d.container);
      };
      if (c.close == kHide)
        EXPECT_EQ(d.gui->SetViewContainer(nullptr), 0);
      else
        EXPECT_EQ(d.gui->Uninitialize(), 0);
      EXPECT_EQ(d.automation.TakeLog(), (std::vector<std::string>{"release 2"}));
      if (c.guiHoldsTheLastReference)
      {
        EXPECT_EQ(CACFUnknown::LiveObjectCount(), before + 1) << "only the GUI is left";
        continue;
      }
      // The window the re-show opened is the GUI's: it shows it, and hiding it closes it.
      EXPECT_EQ(d.editor->mOpen, c.shownAfter);
      EXPECT_EQ(static_cast<AAX_CEffectGUI_Plug*>(d.gui)->GetViewContainer(), c.shownAfter ? &d.container : nullptr);
      d.gui->SetViewContainer(nullptr);
      EXPECT_FALSE(d.editor->mOpen);
    }
    EXPECT_EQ(CACFUnknown::LiveObjectCount(), before);
  }
}

// Window ownership goes by the token each GUI got with its window, not by handle values: two
// containers whose native views have the same value (a handle reused), and a host that shows a
// third GUI while a second one's show moves the window (ending a drag on it).
TEST(AaxGui, AGuiClosesOnlyTheWindowItsTokenNames)
{
  for (bool nestedShow : {false, true})
  {
    SCOPED_TRACE(nestedShow ? "a third GUI shown inside the move" : "the same handle value twice");
    FakeController controller;
    AnsweringAutomation automation;
    TestAaxPlug* plug = new TestAaxPlug;
    RecordingEditor* editor = plug->mRecordingEditor;
    editor->AddControl(new PressableControl(plug, IBounds(10, 10, 50, 50), 1));
    AAX_IEffectParameters* face = plug;
    ASSERT_EQ(face->Initialize(&controller, &automation), 0);
    AAX_IEffectGUI* guis[3] = {CreateEffectGuiProc(), CreateEffectGuiProc(), CreateEffectGuiProc()};
    for (AAX_IEffectGUI* gui : guis) ASSERT_EQ(gui->Initialize(face), 0);
    ViewContainer a, b, third;
    a.nativeView = reinterpret_cast<void*>(0x1234);
    b.nativeView = nestedShow ? reinterpret_cast<void*>(0x5678) : a.nativeView;
    third.nativeView = reinterpret_cast<void*>(0x9abc);

    guis[0]->SetViewContainer(&a);
    IMouseState left;
    left.mLeftButton = true;
    editor->RouteMousePress(20, 20, &left);  // a drag on the first GUI's window
    if (nestedShow) automation.answerRelease = [&] { guis[2]->SetViewContainer(&third); };
    guis[1]->SetViewContainer(&b);  // the window moves: the drag ends
    void* const shown = nestedShow ? third.nativeView : b.nativeView;
    ASSERT_EQ(editor->GetWindowHandle(), shown);
    const int detaches = editor->mDetaches;

    // The first GUI's window is gone, and the second got none of its own when the third GUI's
    // show answered the move: hiding either closes nothing.
    guis[0]->SetViewContainer(nullptr);
    if (nestedShow) guis[1]->SetViewContainer(nullptr);
    EXPECT_EQ(editor->GetWindowHandle(), shown);
    EXPECT_EQ(editor->mDetaches, detaches);
    // Its owner closes it.
    guis[nestedShow ? 2 : 1]->SetViewContainer(nullptr);
    EXPECT_EQ(editor->GetWindowHandle(), nullptr);
    EXPECT_EQ(editor->mDetaches, detaches + 1);

    for (AAX_IEffectGUI* gui : guis)
    {
      gui->Uninitialize();
      gui->Release();
    }
    face->Uninitialize();
    face->Release();
  }
}

namespace
{
// A container whose host, asked whether it takes a press, first delivers a press waiting on
// another control (it pumps its queue), then leaves the asked press to the plug-in.
class PumpingContainer : public ViewContainer
{
public:
  std::function<void()> pump;
  AAX_Result HandleParameterMouseDown(const char* parameterId, uint32_t modifiers) override
  {
    const AAX_Result answer = ViewContainer::HandleParameterMouseDown(parameterId, modifiers);
    std::function<void()> once;
    once.swap(pump);
    if (once) once();
    return answer;
  }
};
}  // namespace

// The offer of a press to the host is a call out like any other: a press the host delivers from
// inside it moves the editor on, and the offered press goes no further. The host hears the inner
// press's gesture only, begun and ended.
TEST(AaxEditorInput, APressDeliveredWhileTheHostIsOfferedAnotherOneStopsThatOne)
{
  FakeController controller;
  AutomationHost automation;
  TestAaxPlug* plug = new TestAaxPlug;
  RecordingEditor* editor = plug->mRecordingEditor;
  editor->AddControl(new PressableControl(plug, IBounds(10, 10, 50, 50), 1));
  editor->AddControl(new PressableControl(plug, IBounds(100, 10, 150, 50), 3));
  AAX_IEffectParameters* face = plug;
  ASSERT_EQ(face->Initialize(&controller, &automation), 0);
  AAX_IEffectGUI* gui = CreateEffectGuiProc();
  ASSERT_EQ(gui->Initialize(face), 0);
  PumpingContainer container;
  container.nativeView = &container;
  container.mouseDownAnswer = 1;  // the host leaves presses to the plug-in
  ASSERT_EQ(gui->SetViewContainer(&container), 0);
  automation.ClearCalls();

  IMouseState left;
  left.mLeftButton = true;
  container.pump = [&] { editor->RouteMousePress(120, 20, &left); };
  editor->RouteMousePress(20, 20, &left);
  EXPECT_EQ(editor->OpenGestureParam(), 3);
  EXPECT_EQ(editor->mCapturedControl, 1) << "the delivered press holds the mouse";
  editor->RouteMouseRelease(120, 20, &left);
  EXPECT_EQ(automation.TakeLog(), (std::vector<std::string>{"touch 4", "release 4"}));

  gui->Uninitialize();
  gui->Release();
  face->Uninitialize();
  face->Release();
}

namespace
{
// A container whose host answers the question for its view, or for the modifiers of a press,
// once, by calling the plug-in back.
class AnsweringContainer : public ViewContainer
{
public:
  std::function<void()> answerGetPtr, answerModifiers;
  void* GetPtr() override
  {
    RunOnce(answerGetPtr);
    return ViewContainer::GetPtr();
  }
  AAX_Result GetModifiers(uint32_t* bits) override
  {
    const AAX_Result result = ViewContainer::GetModifiers(bits);
    RunOnce(answerModifiers);
    return result;
  }

private:
  static void RunOnce(std::function<void()>& answer)
  {
    std::function<void()> once;
    once.swap(answer);
    if (once) once();
  }
};
}  // namespace

// Asked for its view while a GUI is being shown, the host hides that GUI, moves it to another
// container, or shows another GUI: the view it answered is no longer the GUI's to fill. The one
// window is where the host's last word put it, and its owner closes it.
TEST(AaxGui, AShowTheHostAnswersWhileAskedForTheViewLeavesTheWindowWhereTheHostPutIt)
{
  enum Answer
  {
    kHideThisGui,
    kMoveThisGui,
    kShowAnotherGui,
  };
  struct Case
  {
    const char* name;
    Answer answer;
  } cases[] = {
      {"this GUI hidden", kHideThisGui},
      {"this GUI moved to another container", kMoveThisGui},
      {"another GUI shown", kShowAnotherGui},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Hosted<TestAaxPlug> h(new TestAaxPlug);
    RecordingEditor* editor = h.plug->mRecordingEditor;
    HostedGui first, second;
    ASSERT_EQ(first.gui->Initialize(h.face), 0);
    ASSERT_EQ(second.gui->Initialize(h.face), 0);
    AnsweringContainer asked;
    ViewContainer other;
    asked.nativeView = &asked;
    other.nativeView = &other;
    asked.answerGetPtr = [&] {
      if (c.answer == kHideThisGui) first.gui->SetViewContainer(nullptr);
      if (c.answer == kMoveThisGui) first.gui->SetViewContainer(&other);
      if (c.answer == kShowAnotherGui) second.gui->SetViewContainer(&other);
    };
    EXPECT_EQ(first.gui->SetViewContainer(&asked), 0);

    const bool shown = c.answer != kHideThisGui;
    EXPECT_EQ(editor->GetWindowHandle(), shown ? &other : nullptr);
    EXPECT_EQ(editor->mHostViewContainer, shown ? &other : nullptr);
    EXPECT_EQ(editor->mAttachedTo, shown ? std::vector<void*>{&other} : std::vector<void*>{});

    // The window's owner closes it; the other GUI closes nothing.
    AAX_IEffectGUI* owner = c.answer == kShowAnotherGui ? second.gui : first.gui;
    AAX_IEffectGUI* bystander = owner == first.gui ? second.gui : first.gui;
    bystander->SetViewContainer(nullptr);
    EXPECT_EQ(editor->GetWindowHandle(), shown ? &other : nullptr);
    owner->SetViewContainer(nullptr);
    EXPECT_EQ(editor->GetWindowHandle(), nullptr);
    EXPECT_EQ(editor->mDetaches, shown ? 1 : 0);
    first.gui->Uninitialize();
    second.gui->Uninitialize();
  }
}

// Asked for the modifiers of a press on a parameter's control, the host hides the GUI (or moves
// it): the press goes no further, no gesture begins, and nothing is offered to a container the
// editor no longer knows.
TEST(AaxEditorInput, APressWhoseModifierQuestionTheHostAnswersByHidingTheGuiGoesNoFurther)
{
  for (bool moveInstead : {false, true})
  {
    SCOPED_TRACE(moveInstead ? "moved to another container" : "hidden");
    Hosted<TestAaxPlug> h(new TestAaxPlug);
    RecordingEditor* editor = h.plug->mRecordingEditor;
    Probe* knob = new Probe(h.plug, IBounds(100, 100, 200, 200), 1);
    editor->AddControl(knob);
    HostedGui g;
    ASSERT_EQ(g.gui->Initialize(h.face), 0);
    AnsweringContainer container;
    ViewContainer other;
    container.nativeView = &container;
    other.nativeView = &other;
    ASSERT_EQ(g.gui->SetViewContainer(&container), 0);
    container.answerModifiers = [&] { g.gui->SetViewContainer(moveInstead ? &other : nullptr); };
    h.automation.ClearCalls();

    IMouseState left;
    left.mLeftButton = true;
    editor->RouteMousePress(150, 150, &left);
    EXPECT_TRUE(container.presses.empty());
    EXPECT_TRUE(other.presses.empty());
    EXPECT_EQ(knob->presses, 0);
    EXPECT_EQ(editor->OpenGestureParam(), -1);
    EXPECT_EQ(h.automation.TakeLog(), std::vector<std::string>{});
    g.gui->Uninitialize();
  }
}

namespace
{
// Three GUI objects on one instance, four host views, and a drag that can be opened on the
// editor's knob; the host's automation answers the end of that drag once (answerRelease).
struct GuisOnOneInstance
{
  FakeController controller;
  AnsweringAutomation automation;
  TestAaxPlug* plug = new TestAaxPlug;
  RecordingEditor* editor = plug->mRecordingEditor;
  AAX_IEffectParameters* face = plug;
  AAX_IEffectGUI* guis[3] = {CreateEffectGuiProc(), CreateEffectGuiProc(), CreateEffectGuiProc()};
  ViewContainer views[4];

  GuisOnOneInstance()
  {
    editor->AddControl(new PressableControl(plug, IBounds(10, 10, 50, 50), 1));
    EXPECT_EQ(face->Initialize(&controller, &automation), 0);
    for (AAX_IEffectGUI* gui : guis) EXPECT_EQ(gui->Initialize(face), 0);
    for (ViewContainer& view : views) view.nativeView = &view;
    automation.ClearCalls();
  }
  ~GuisOnOneInstance()
  {
    for (AAX_IEffectGUI* gui : guis)
    {
      gui->Uninitialize();
      gui->Release();
    }
    face->Uninitialize();
    face->Release();
  }
  void Drag()
  {
    IMouseState left;
    left.mLeftButton = true;
    editor->RouteMousePress(20, 20, &left);
    EXPECT_EQ(editor->OpenGestureParam(), 1);
  }
  // The editor's window lies in the view: owner shows it and closes it, the other GUIs close
  // nothing (hiding them leaves it open). Every GUI is hidden afterwards.
  void ExpectWindowOf(int owner, const ViewContainer* view)
  {
    ASSERT_TRUE(editor->mOpen);
    EXPECT_EQ(editor->GetWindowHandle(), view->nativeView);
    EXPECT_EQ(static_cast<AAX_CEffectGUI_Plug*>(guis[owner])->GetViewContainer(), view);
    EXPECT_EQ(editor->mHostViewContainer, view);
    for (int i = 0; i < 3; ++i)
    {
      if (i == owner) continue;
      guis[i]->SetViewContainer(nullptr);
      EXPECT_EQ(editor->GetWindowHandle(), view->nativeView) << "GUI " << i << " closed GUI " << owner << "'s window";
    }
    guis[owner]->SetViewContainer(nullptr);
    EXPECT_FALSE(editor->mOpen) << "its owner closes it";
  }
};
}  // namespace

// The first GUI's window is under a drag when the second GUI is shown: the show moves the window,
// and the end of the drag reaches the host, which hides or uninitialises that second GUI, or
// moves it on. Whatever the host did last holds: no window is left that no GUI could close.
TEST(AaxGui, AGuiHiddenOrUninitialisedInsideItsOwnShowKeepsNoWindow)
{
  enum Answer
  {
    kHide,
    kUninitialize,
    kMoveOn,
  };
  struct Case
  {
    const char* name;
    Answer answer;
  } cases[] = {
      {"hidden", kHide},
      {"uninitialised", kUninitialize},
      {"moved on to another view", kMoveOn},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GuisOnOneInstance g;
    ASSERT_EQ(g.guis[0]->SetViewContainer(&g.views[0]), 0);
    g.Drag();
    g.automation.answerRelease = [&] {
      if (c.answer == kHide) g.guis[1]->SetViewContainer(nullptr);
      if (c.answer == kUninitialize) g.guis[1]->Uninitialize();
      if (c.answer == kMoveOn) g.guis[1]->SetViewContainer(&g.views[2]);
    };
    EXPECT_EQ(g.guis[1]->SetViewContainer(&g.views[1]), 0);
    EXPECT_EQ(g.automation.TakeLog(), (std::vector<std::string>{"touch 2", "release 2"}));
    if (c.answer == kMoveOn)
    {
      g.ExpectWindowOf(1, &g.views[2]);
      continue;
    }
    EXPECT_FALSE(g.editor->mOpen) << "the window the show opened went with the host's later call";
    EXPECT_EQ(g.editor->GetWindowHandle(), nullptr);
    EXPECT_EQ(g.editor->mHostViewContainer, nullptr);
  }
}

// The second GUI's show moves the first GUI's window, and the host answers the end of the drag
// on it by showing a third GUI, then hiding or uninitialising it: that GUI's window came and
// went with its owner, and the show goes on. A close of the editor itself (the instance
// uninitialised) is the host's last word: then no window is made.
TEST(AaxGui, AMoveGoesOnWhenAnotherGuiClosedTheWindowItOpenedMeanwhile)
{
  enum Answer
  {
    kShowAndHideAThirdGui,
    kShowAndUninitializeAThirdGui,
    kShowAThirdGui,
    kUninitializeTheInstance,
  };
  struct Case
  {
    const char* name;
    Answer answer;
  } cases[] = {
      {"a third GUI shown and hidden", kShowAndHideAThirdGui},
      {"a third GUI shown and uninitialised", kShowAndUninitializeAThirdGui},
      {"a third GUI shown", kShowAThirdGui},
      {"the instance uninitialised", kUninitializeTheInstance},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GuisOnOneInstance g;
    ASSERT_EQ(g.guis[0]->SetViewContainer(&g.views[0]), 0);
    g.Drag();
    g.automation.answerRelease = [&] {
      if (c.answer == kUninitializeTheInstance)
      {
        g.face->Uninitialize();
        return;
      }
      g.guis[2]->SetViewContainer(&g.views[2]);
      if (c.answer == kShowAndHideAThirdGui) g.guis[2]->SetViewContainer(nullptr);
      if (c.answer == kShowAndUninitializeAThirdGui) g.guis[2]->Uninitialize();
    };
    EXPECT_EQ(g.guis[1]->SetViewContainer(&g.views[1]), 0);
    if (c.answer == kUninitializeTheInstance)
    {
      EXPECT_FALSE(g.editor->mOpen);
      continue;
    }
    if (c.answer == kShowAThirdGui)
      g.ExpectWindowOf(2, &g.views[2]);
    else
      g.ExpectWindowOf(1, &g.views[1]);
  }
}

// A GUI moved from one view to another closes its own window first, which ends a drag on it; the
// host answers by showing another GUI. That show came last: the window stays the other GUI's, in
// its view, and the moved GUI opens none. Had the other GUI been hidden again meanwhile, the
// move goes on into its new view.
TEST(AaxGui, AGuiShownInsideAnotherGuisMoveKeepsItsWindow)
{
  for (bool hiddenAgain : {false, true})
  {
    SCOPED_TRACE(hiddenAgain ? "the other GUI shown and hidden" : "the other GUI shown");
    GuisOnOneInstance g;
    ASSERT_EQ(g.guis[0]->SetViewContainer(&g.views[0]), 0);
    g.Drag();
    g.automation.answerRelease = [&] {
      g.guis[1]->SetViewContainer(&g.views[2]);
      if (hiddenAgain) g.guis[1]->SetViewContainer(nullptr);
    };
    EXPECT_EQ(g.guis[0]->SetViewContainer(&g.views[1]), 0);
    EXPECT_EQ(g.automation.TakeLog(), (std::vector<std::string>{"touch 2", "release 2"}));
    if (hiddenAgain)
      g.ExpectWindowOf(0, &g.views[1]);
    else
      g.ExpectWindowOf(1, &g.views[2]);
  }
}
