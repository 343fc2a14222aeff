// A random VST 2 host. It makes an instance and opens it, opens its editor in a window of its
// own, moves it to another, closes and reopens it, presses, drags and lets go of the editor's
// knobs, suspends and resumes it, sets parameters and programs and closes the instance, in a
// seeded random order; and it answers every call the plug-in makes through its callback (edit
// begin, automation and end, display update, time query...) now and then with another of those
// actions, nested. After every step it checks that every edit begun has its end (or is the
// editor's own open gesture), that the editor has at most one window and only in the window the
// host opened it in (and there while the host has it open), and, once the instance is closed,
// that its editor and window went with it and nothing is left open.
#include "adapters/vst2/iplugvst.h"
#include "tests/graphics/randomhost.h"
#include "tests/graphics/randomseeds.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using randomhost::ModelEditor;

namespace
{

class Driver;
Driver* gMaking = nullptr;  // the driver whose instance the creation path is making

// Four parameters as the shipped effect has them and the editor of the model.
class DriverPlug : public IPlugVST
{
public:
  DriverPlug(IPlugCreateArgs args, ModelEditor::Watch* watch, bool* alive)
      : IPlugVST(args, 4, "1-1 2-2", 1, "Random", "", "Maker", 0x10100, FourCharCode("Tstp"), FourCharCode("Tstm"), 0,
                 true, false, false),
        mAlive(alive)
  {
    ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
    for (int i = 0; i < 6; ++i) ParameterAt(0)->AddDisplayText(i, "d");
    ParameterAt(1)->ConfigureContinuous("Lenght", 50, 1, 100, 1, "%");
    ParameterAt(2)->ConfigureContinuous("Smooth", 50, 1, 100, 1, "%");
    ParameterAt(3)->ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
    AttachEditor(new ModelEditor(this, watch));
    StoreDefaultPresets("-", 1);
    *mAlive = true;
  }
  ~DriverPlug() override { *mAlive = false; }

private:
  bool* mAlive;
};

class Driver
{
public:
  explicit Driver(uint64_t seed) : host(seed), gestures(host.record) { host.SetActions(Actions()); }

  void Run(int steps)
  {
    for (int s = 0; s < steps && !host.record.Failed(); ++s)
    {
      if (!effect)
      {
        Start();
        Check();
      }
      host.Step();
      Check();
    }
    if (effect) Close();
    Check();
  }

  static IPlugVST* Make(IPlugCreateArgs args);
  static VstIntPtr VSTCALLBACK Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                        float opt);

  randomhost::Host host;
  randomhost::GestureLedger gestures;

private:
  // A call of the host into the instance: the host never closes it from inside one.
  struct Call
  {
    explicit Call(Driver* d) : driver(d) { ++driver->effectCalls; }
    ~Call() { --driver->effectCalls; }
    Driver* driver;
  };

  std::vector<randomhost::Action> Actions();
  void Start();
  void Check();
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
  {
    Call call(this);
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  VstIntPtr Answer(VstInt32 opcode, VstInt32 index);

  bool OpenEditor(bool move);
  bool CloseEditor();
  bool Close();
  bool Activate(bool on);
  bool SetParameter();
  bool SetProgram();
  bool AskHost();

  void* NewParent()
  {
    parents.push_back(0);
    return &parents.back();
  }

  AEffect* effect = nullptr;  // while the host has the instance (until effClose)
  bool plugAlive = false;
  void* editorParent = nullptr;  // the window of the host's last open, null after a close
  int effectCalls = 0;
  std::deque<int> parents;
  ModelEditor::Watch watch;
  VstTimeInfo time{};
};

IPlugVST* Driver::Make(IPlugCreateArgs args)
{
  return new DriverPlug(args, &gMaking->watch, &gMaking->plugAlive);
}

VstIntPtr VSTCALLBACK Driver::Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
  Driver* driver = effect ? static_cast<Driver*>(effect->user) : nullptr;
  return driver ? driver->Answer(opcode, index) : 0;
}

VstIntPtr Driver::Answer(VstInt32 opcode, VstInt32 index)
{
  if (opcode == audioMasterBeginEdit) gestures.Begin(index);
  if (opcode == audioMasterEndEdit) gestures.End(index);
  host.CallOut("callback " + std::to_string(opcode) + " " + std::to_string(index));
  if (opcode == audioMasterGetTime)
  {
    time.sampleRate = 48000;
    time.tempo = 120;
    time.flags = kVstTempoValid;
    return reinterpret_cast<VstIntPtr>(&time);
  }
  return 0;
}

std::vector<randomhost::Action> Driver::Actions()
{
  return {
      {"open the editor in a new window", [this] { return OpenEditor(false); }},
      {"move the open editor to a new window", [this] { return OpenEditor(true); }},
      {"close the editor", [this] { return CloseEditor(); }},
      {"close the instance", [this] { return Close(); }},
      {"suspend", [this] { return Activate(false); }},
      {"resume", [this] { return Activate(true); }},
      {"set a parameter", [this] { return SetParameter(); }},
      {"set the program", [this] { return SetProgram(); }},
      {"the plug-in asks for the tempo and a display update", [this] { return AskHost(); }},
      {"press a knob", [this] { return randomhost::PressKnob(watch.editor, host.rng, false); }},
      {"press a knob with the right button", [this] { return randomhost::PressKnob(watch.editor, host.rng, true); }},
      {"drag", [this] { return randomhost::DragKnob(watch.editor, host.rng); }},
      {"let go of the mouse", [this] { return randomhost::LetGoOfMouse(watch.editor); }},
  };
}

void Driver::Start()
{
  host.record.Step("--- a new instance");
  gMaking = this;
  effect = IPlugVST::CreateEffect(&Driver::Make, &Driver::Callback);
  gMaking = nullptr;
  ASSERT_TRUE(effect);
  effect->user = this;
  editorParent = nullptr;
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(effSetBlockSize, 0, 512);
}

bool Driver::OpenEditor(bool move)
{
  if (!effect || (editorParent != nullptr) != move) return false;
  void* parent = NewParent();
  editorParent = parent;
  if (Dispatch(effEditOpen, 0, 0, parent) == 0 && editorParent == parent) editorParent = nullptr;
  return true;
}

bool Driver::CloseEditor()
{
  if (!effect || !editorParent) return false;
  editorParent = nullptr;
  Dispatch(effEditClose);
  return true;
}

bool Driver::Close()
{
  // Never from inside the host's own call on the instance.
  if (!effect || effectCalls > 0) return false;
  AEffect* closing = effect;
  effect = nullptr;
  editorParent = nullptr;
  closing->dispatcher(closing, effClose, 0, 0, nullptr, 0.0f);
  return true;
}

bool Driver::Activate(bool on)
{
  if (!effect) return false;
  Dispatch(effMainsChanged, 0, on ? 1 : 0);
  return true;
}

bool Driver::SetParameter()
{
  if (!effect) return false;
  Call call(this);
  effect->setParameter(effect, host.rng.Below(4), float(host.rng.Below(101)) / 100.0f);
  return true;
}

bool Driver::SetProgram()
{
  if (!effect) return false;
  Dispatch(effSetProgram, 0, 0);
  return true;
}

bool Driver::AskHost()
{
  if (!plugAlive || !effect) return false;
  IPlugVST* plug = static_cast<IPlugVST*>(effect->object);
  Call call(this);
  plug->GetHostTempo();
  plug->RequestHostDisplayUpdate();
  return true;
}

void Driver::Check()
{
  randomhost::Record& record = host.record;
  ModelEditor* editor = watch.editor;
  gestures.Check(editor ? editor->OpenGestureParam() : -1, "after the step");
  if (watch.windows > 1) record.Fault(std::to_string(watch.windows) + " editor windows");
  void* window = editor ? editor->GetWindowHandle() : nullptr;
  if (window && editor->Parent() != editorParent)
    record.Fault("the editor's window lies in a window the host did not open it in");
  if (!window && editorParent) record.Fault("the editor the host opened has no window");
  if (!effect)
  {
    // Closed: the instance, its editor and its window are gone (the gestures ended, above).
    if (plugAlive) record.Fault("the instance outlived effClose");
    if (editor) record.Fault("the editor outlived its instance");
    if (watch.windows != 0) record.Fault("an editor window outlived its instance");
  }
}

TOLVANE_RANDOM_HOST_SEEDS(Vst2RandomHost, Driver);

}  // namespace
