#pragma once
// What the random host drivers of the three formats share: a seeded random choice, a record of
// the steps taken and the faults seen, the ledger of host gestures, the reference ledger of the
// host's own objects, an editor that models its one window, and the table of host answers a
// driver runs at every call the plug-in makes out to it.
//
// A driver plays a host: at every step it does one thing a host does (show or hide the editor,
// press, drag or release a knob, terminate, initialise, release...), and every call the plug-in
// makes out to the host during a step is answered, now and then, by another such thing from the
// same table, nested up to a bounded depth. After every step the driver checks what must hold
// whatever the order: every gesture begun is ended or still held by the editor, at most one
// editor window and only in a view the host shows, no host object released twice or used after
// its last release, nothing built twice. A message of the window system (a press, a drag, a
// release, a change the user makes in the editor) is driven as the window procedure handles it:
// inside the instance's HostCallScope.
#include "framework/iplugbase.h"
#include "tests/graphics/windowlesseditor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace randomhost
{

// A small deterministic generator (splitmix64): the same seed gives the same run everywhere.
class Random
{
public:
  explicit Random(uint64_t seed) : mState(seed) {}
  uint64_t Next()
  {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in 0..n-1 (0 for n 0).
  int Below(int n) { return n > 0 ? int(Next() % uint64_t(n)) : 0; }
  bool Chance(int percent) { return Below(100) < percent; }

private:
  uint64_t mState;
};

// The steps of a run (the last ones) and the faults seen, for the failure message. With
// TOLVANE_RANDOMHOST_TRACE set in the environment every step is also printed as it begins, so
// a run that a sanitizer stops still shows how it got there.
class Record
{
public:
  void Step(const std::string& what)
  {
    if (mTrace) std::fprintf(stderr, "random host: %s\n", what.c_str());
    mSteps.push_back(what);
    if (mSteps.size() > kKeptSteps) mSteps.pop_front();
  }
  void Fault(const std::string& what)
  {
    if (mTrace) std::fprintf(stderr, "random host: fault: %s\n", what.c_str());
    if (mFaults.size() < kKeptFaults) mFaults.push_back(what + " (after: " + Last() + ")");
  }
  // Takes back the last step (one that did not apply).
  void Unstep()
  {
    if (mTrace) std::fprintf(stderr, "random host: (that did not apply)\n");
    if (!mSteps.empty()) mSteps.pop_back();
  }
  bool Failed() const { return !mFaults.empty(); }
  std::string Report() const
  {
    std::string out;
    for (const std::string& f : mFaults) out += "  fault: " + f + "\n";
    out += "  last steps:\n";
    for (const std::string& s : mSteps) out += "    " + s + "\n";
    return out;
  }

private:
  const bool mTrace = std::getenv("TOLVANE_RANDOMHOST_TRACE") != nullptr;
  std::string Last() const { return mSteps.empty() ? "the start" : mSteps.back(); }
  static constexpr size_t kKeptSteps = 40;
  static constexpr size_t kKeptFaults = 8;
  std::deque<std::string> mSteps;
  std::vector<std::string> mFaults;
};

// The gestures the host heard, per parameter: a begin while one is open, or an end without a
// begin, is a fault at once; what is open after a step must be the editor's own open gesture.
class GestureLedger
{
public:
  explicit GestureLedger(Record& record) : mRecord(record) {}
  void Begin(int param)
  {
    mLetGo.erase(param);
    if (mOpen[param]++ > 0) mRecord.Fault("gesture " + std::to_string(param) + " begun while open");
  }
  void End(int param)
  {
    if (mOpen[param] > 0)
      --mOpen[param];
    else if (mLetGo.erase(param) == 0)
      mRecord.Fault("gesture " + std::to_string(param) + " ended without a begin");
  }
  // The host let go of what hears the gestures (a component handler it replaced): it hears no
  // more of those open now, nor of the one the editor holds (begun, maybe, with no one to hear
  // it), and an end of one of them that arrives later is no fault.
  void LetGo(int editorsGesture)
  {
    for (auto& p : mOpen)
      if (p.second > 0) mLetGo.insert(p.first);
    mOpen.clear();
    if (editorsGesture >= 0) mLetGo.insert(editorsGesture);
  }
  std::vector<int> Open() const
  {
    std::vector<int> out;
    for (const auto& p : mOpen)
      if (p.second > 0) out.push_back(p.first);
    return out;
  }
  // After a step: nothing is open but the gesture the editor still holds (-1: none).
  void Check(int editorsGesture, const char* when)
  {
    for (int p : Open())
      if (p != editorsGesture)
        mRecord.Fault(std::string(when) + ": gesture " + std::to_string(p) + " never ended (the editor holds " +
                      std::to_string(editorsGesture) + ")");
  }

private:
  Record& mRecord;
  std::map<int, int> mOpen;
  std::set<int> mLetGo;
};

// The references on one host object. The host holds one until it lets the object go; a release
// when none is left, or any call once the last one is gone, is a fault. The object itself is
// never freed during a run, so a late call is seen rather than crashing.
class HostRefs
{
public:
  HostRefs(Record& record, std::string name) : mRecord(record), mName(std::move(name)) {}
  int Add()
  {
    Use("addRef");
    return ++mRefs;
  }
  int Drop()
  {
    if (mRefs <= 0)
    {
      mRecord.Fault(mName + " released once more than referenced");
      return 0;
    }
    return --mRefs;
  }
  void Use(const char* call)
  {
    if (mRefs <= 0) mRecord.Fault(mName + ": " + call + " after its last release");
  }
  // The host lets go of its own reference.
  void HostLetsGo()
  {
    if (!mHostHolds) return;
    mHostHolds = false;
    Drop();
  }
  bool HostHolds() const { return mHostHolds; }
  // References the plug-in holds.
  int PlugRefs() const { return mRefs - (mHostHolds ? 1 : 0); }
  const std::string& Name() const { return mName; }

private:
  Record& mRecord;
  std::string mName;
  int mRefs = 1;
  bool mHostHolds = true;
};

// An editor whose one window is modelled as the window editor keeps it: opening it while open
// moves it (the old window closes first, ending a drag; when the host answers that end by
// opening the editor, or by closing it, that is the last word and the move goes no further,
// unless what closed was a window another owner opened meanwhile: see IGraphics::MoveStopped);
// closing it forgets the window, then ends a drag still open. Every window gets the same handle
// value: a window system may hand a freed handle out again, and here it always does, so whoever
// tells windows apart by their handle is caught at once. Two knobs (parameters 0 and 1) and a
// background fill it.
class ModelEditor : public WindowlessEditor
{
public:
  // The driver's view of its editor: the live one (null once deleted) and its windows.
  struct Watch
  {
    ModelEditor* editor = nullptr;
    int windows = 0;  // open now
  };

  static constexpr int kKnobs = 2;
  struct Knob : IControl
  {
    Knob(IPlugBase* plug, IBounds bounds, int param) : IControl(plug, bounds, param) {}
    void HandleMouseDrag(int, int, int, int dY, IMouseState*) override
    {
      double v = mCurrentValue.load() - 0.01 * dY;
      ApplyUserValue(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
    }
    bool PaintControl(IGraphics*) override { return true; }
  };

  ModelEditor(IPlugBase* plug, Watch* watch) : WindowlessEditor(plug, 600, 400, 0), mWatch(watch)
  {
    AddControl(new Knob(plug, IBounds(0, 0, 600, 400), -1));
    for (int k = 0; k < kKnobs; ++k) AddControl(new Knob(plug, KnobBounds(k), k));
    mWatch->editor = this;
  }
  ~ModelEditor() override
  {
    if (mWindow) --mWatch->windows;
    mWindow = nullptr;
    mWatch->editor = nullptr;
  }
  static IBounds KnobBounds(int k) { return IBounds(100 + 200 * k, 100, 200 + 200 * k, 200); }

  void* AttachToParentWindow(void* parent) override
  {
    if (!parent) return nullptr;
    if (mWindow)
    {
      const ReentryGeneration::Stamp stamp = MoveStamp();
      CloseWindow();
      // The host opened the editor while the old window closed (answering the end of a drag),
      // or closed it: its call came last, and this one goes no further.
      if (mWindow) return mWindow;
      if (MoveStopped(stamp)) return nullptr;
    }
    mWindow = &mHandle;
    mParent = parent;
    ++mWatch->windows;
    NoteWindowOpened();
    return mWindow;
  }
  void DetachFromParentWindow() override
  {
    NoteCloseAsked();
    CloseWindow();
  }
  void* GetWindowHandle() override { return mWindow; }
  // The host window the editor's window lies in, or null.
  void* Parent() const { return mParent; }

private:
  void CloseWindow()
  {
    if (mWindow)
    {
      mWindow = nullptr;
      mParent = nullptr;
      --mWatch->windows;
      ReleaseControlCapture();
      NoteWindowClosed();
    }
    EndOpenGesture();
  }

  Watch* mWatch;
  void* mWindow = nullptr;
  void* mParent = nullptr;
  int mHandle = 0;  // its address is the handle of every window
};

// A host action: runs when it applies now (answers false when it does not, and does nothing).
struct Action
{
  const char* name;
  std::function<bool()> run;
};

// Runs the host's actions, as steps and as answers to the plug-in's calls out: each call out is
// answered by a random action of the table (half the time, below the nesting bound).
class Host
{
public:
  Host(uint64_t seed, int maxDepth = 3) : rng(seed), mMaxDepth(maxDepth) {}

  // Every call out of the plug-in passes here.
  void CallOut(const std::string& call)
  {
    if (mDepth >= mMaxDepth || mActions.empty() || !rng.Chance(50)) return;
    ++mDepth;
    RunOne(std::string(size_t(2 * mDepth), ' ') + "in " + call + ": ");
    --mDepth;
  }
  // One step at top level.
  void Step() { RunOne(""); }
  // The first of a few random picks that applies runs.
  void RunOne(const std::string& prefix)
  {
    for (int tries = 0; tries < 8; ++tries)
    {
      Action& a = mActions[size_t(rng.Below(int(mActions.size())))];
      record.Step(prefix + a.name);
      if (a.run()) return;
      record.Unstep();
    }
  }
  void SetActions(std::vector<Action> actions) { mActions = std::move(actions); }
  bool Nested() const { return mDepth > 0; }

  Random rng;
  Record record;

private:
  std::vector<Action> mActions;
  int mMaxDepth;
  int mDepth = 0;
};

// A mouse press with the left button, or the right one.
inline IMouseState Buttons(bool right)
{
  IMouseState mouse;
  mouse.mLeftButton = !right;
  mouse.mRightButton = right;
  return mouse;
}

// The user's mouse on the editor, as the window procedure delivers it: inside the instance's
// HostCallScope. Each step answers false when it has nothing to act on (no window, or no knob
// held for a drag).
inline bool PressKnob(ModelEditor* editor, Random& rng, bool right)
{
  if (!editor || !editor->GetWindowHandle()) return false;
  IBounds b = ModelEditor::KnobBounds(rng.Below(ModelEditor::kKnobs));
  HostCallScope scope(editor->GetPlug());
  IMouseState mouse = Buttons(right);
  editor->RouteMousePress(b.mLeft + 10, b.mTop + 50, &mouse);
  return true;
}

inline bool DragKnob(ModelEditor* editor, Random& rng)
{
  if (!editor || !editor->GetWindowHandle() || editor->mCapturedControl < 0) return false;
  HostCallScope scope(editor->GetPlug());
  IMouseState mouse = Buttons(false);
  editor->RouteMouseDrag(editor->mLastMouseX, editor->mLastMouseY + 1 + rng.Below(9), &mouse);
  return true;
}

inline bool LetGoOfMouse(ModelEditor* editor)
{
  if (!editor || !editor->GetWindowHandle()) return false;
  HostCallScope scope(editor->GetPlug());
  IMouseState mouse = Buttons(false);
  editor->RouteMouseRelease(editor->mLastMouseX, editor->mLastMouseY, &mouse);
  return true;
}

}  // namespace randomhost
