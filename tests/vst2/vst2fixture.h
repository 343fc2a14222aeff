#pragma once
// What the VST2 adapter tests drive the adapter with: a host that records every callback and
// answers from fields the test sets, a plug-in class whose description each test chooses, an
// editor without a window, and an instance handle that talks to the record as a host does.
#include "adapters/vst2/iplugvst.h"
#include "adapters/vst2/vst2entry.h"
#include "tests/graphics/windowlesseditor.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vst2test {

// The host side: every call the plug-in makes through its callback is kept.
struct RecordingHost
{
  struct Call
  {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    // audioMasterProcessEvents: the list as the host saw it during the call.
    int numEvents = 0;
    bool secondEventNull = false;
    VstMidiEvent midi{};
    VstMidiSysexEvent sysex{};
  };

  std::vector<Call> calls;
  // Answers
  bool answersTime = true;
  VstTimeInfo time{};
  std::string product;
  bool productFillsBuffer = false; // writes 256 non-zero bytes and no terminator
  VstIntPtr vendorVersion = 0;
  VstIntPtr processLevel = 0;
  VstIntPtr eventsAnswer = 1;
  // Runs for every call before it is answered: a host that calls back into the plug-in from
  // inside one of its calls, on the same thread.
  std::function<void(VstInt32 opcode)> react;

  static VstIntPtr VSTCALLBACK Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                        float opt)
  {
    RecordingHost* host = effect ? static_cast<RecordingHost*>(effect->user) : nullptr;
    return host ? host->Answer(opcode, index, value, ptr, opt) : 0;
  }

  VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
  {
    Call call{opcode, index, value, opt};
    if (opcode == audioMasterProcessEvents && ptr)
    {
      const VstEvents* events = static_cast<const VstEvents*>(ptr);
      call.numEvents = events->numEvents;
      call.secondEventNull = events->events[1] == nullptr;
      if (events->numEvents > 0 && events->events[0])
      {
        if (events->events[0]->type == kVstMidiType)
          std::memcpy(&call.midi, events->events[0], sizeof(VstMidiEvent));
        else if (events->events[0]->type == kVstSysExType)
          std::memcpy(&call.sysex, events->events[0], sizeof(VstMidiSysexEvent));
      }
    }
    calls.push_back(call);
    if (react)
      react(opcode);
    switch (opcode)
    {
    case audioMasterGetTime:
      return answersTime ? reinterpret_cast<VstIntPtr>(&time) : 0;
    case audioMasterGetProductString:
      if (productFillsBuffer)
        std::memset(ptr, 'x', kVstHostProductSize);
      else
        std::memcpy(ptr, product.c_str(), product.size() + 1);
      return 1;
    case audioMasterGetVendorVersion:
      return vendorVersion;
    case audioMasterGetCurrentProcessLevel:
      return processLevel;
    case audioMasterProcessEvents:
      return eventsAnswer;
    default:
      return 0;
    }
  }

  int Count(VstInt32 opcode) const
  {
    int n = 0;
    for (const Call& c : calls)
      n += c.opcode == opcode ? 1 : 0;
    return n;
  }
  // The calls other than the ones every block makes (want-MIDI, time queries).
  std::vector<Call> Notable() const
  {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.opcode != audioMasterWantMidi && c.opcode != audioMasterGetTime)
        out.push_back(c);
    return out;
  }
};

// An editor without a window: the parent window handed to it comes back as its window (or null
// when told to fail), and every value pushed to its controls is kept.
class RecordingEditor : public WindowlessEditor
{
public:
  explicit RecordingEditor(IPlugBase* plug) : WindowlessEditor(plug, 600, 400, 0) {}
  struct Push
  {
    int index;
    double value;
    bool normalized;
  };
  std::vector<Push> pushes;
  bool refuseWindow = false;
  int attaches = 0, detaches = 0;

  void PushParamToControls(int paramIndex, double value, bool isNormalized) override
  {
    pushes.push_back({paramIndex, value, isNormalized});
    IGraphics::PushParamToControls(paramIndex, value, isNormalized);
  }
  // A window stands in as a real one does: it gets a token when made and gives it up when gone.
  void* AttachToParentWindow(void* parent) override
  {
    ++attaches;
    if (refuseWindow) return nullptr;
    if (open) NoteWindowClosed();
    open = true;
    NoteWindowOpened();
    return parent;
  }
  void DetachFromParentWindow() override
  {
    ++detaches;
    if (open) NoteWindowClosed();
    open = false;
    EndOpenGesture();
  }
  bool open = false;
};

// The description of a test plug-in. The default is the shipped effect's: four parameters (a
// choice of six divisions and three percentages), "1-1 2-2", one preset, MIDI, an editor.
struct Description
{
  int params = 4;
  const char* channels = "1-1 2-2";
  int presets = 1;
  bool midi = true;
  bool chunks = false;
  bool instrument = false;
  bool editor = true;
  int latency = 0;
};

// A plug-in on the VST2 adapter that records what reaches its hooks. Its processing writes
// 0.5 x input i to output i (other outputs 0) and keeps the transport each block saw.
class TestPlug : public IPlugVST
{
public:
  explicit TestPlug(IPlugCreateArgs args, const Description& d = Description())
      : IPlugVST(args, d.params, d.channels, d.presets, "Test Plug", "", "Test Maker", 0x10100, FourCharCode("Tstp"),
                 FourCharCode("Tstm"), d.latency, d.midi, d.chunks, d.instrument)
  {
    if (d.params >= 4)
    {
      ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
      const char* texts[] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};
      for (int i = 0; i < 6; ++i)
        ParameterAt(0)->AddDisplayText(i, texts[i]);
      ParameterAt(1)->ConfigureContinuous("Lenght", 50, 1, 100, 1, "%");
      ParameterAt(2)->ConfigureContinuous("Smooth", 50, 1, 100, 1, "%");
      ParameterAt(3)->ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
    }
    if (d.editor)
    {
      mFakeEditor = new RecordingEditor(this);
      AttachEditor(mFakeEditor);
    }
    if (d.presets > 0)
      StoreDefaultPresets("-", 1);
  }

  struct Block
  {
    int frames;
    ITransportInfo transport;
    int samplePosition;
  };

  void HandleParamChange(int paramIdx, ParamChangeSource source) override { changes.push_back({paramIdx, source}); }
  void ResetProcessing() override { ++resets; }
  void HandleActivation(bool active) override { activations.push_back(active); }
  void HandleEditorOpened() override { ++opened; }
  void HandleEditorClosed() override { ++closed; }
  void HandleHostIdentified() override { ++identified; }
  void HandleSysExMessage(ISysExMessage* msg) override { sysex.push_back(std::string(msg->mBytes, msg->mBytes + msg->mByteCount)); }
  void HandlePresetsChanged() override { ++presetsChanged; }
  bool DescribeMidiNote(int noteNumber, char* name) override
  {
    if (noteNumber != 60)
      return IPlugVST::DescribeMidiNote(noteNumber, name);
    std::strcpy(name, keyName.c_str());
    return true;
  }
  void ProcessAudio(double** inputs, double** outputs, int nFrames) override
  {
    ITransportInfo seen;
    GetTransportInfo(&seen);
    blocks.push_back({nFrames, seen, GetHostSamplePosition()});
    for (int i = 0; i < OutputChannelCount(); ++i)
      for (int s = 0; s < nFrames; ++s)
        outputs[i][s] = i < InputChannelCount() ? 0.5 * inputs[i][s] : 0.0;
  }

  RecordingEditor* mFakeEditor = nullptr;
  std::vector<std::pair<int, ParamChangeSource>> changes;
  std::vector<bool> activations;
  std::vector<Block> blocks;
  std::vector<std::string> sysex;
  int resets = 0, opened = 0, closed = 0, identified = 0, presetsChanged = 0;
  std::string keyName = "Middle C";
};

// One instance as a host holds it: made through the creation path, opened, closed at the end.
class Instance
{
public:
  // With make null: the shipped effect, through the library's creation path.
  explicit Instance(IPlugVSTMaker make = nullptr, bool open = true)
  {
    effect = make ? IPlugVST::CreateEffect(make, &RecordingHost::Callback) : CreateTolvaneEffect(&RecordingHost::Callback);
    if (effect)
    {
      effect->user = &host;
      if (open)
        Dispatch(effOpen);
    }
  }
  ~Instance()
  {
    if (effect)
      Dispatch(effClose);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
  {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  IPlugVST* Plug() const { return static_cast<IPlugVST*>(effect->object); }
  template <class T> T* As() const { return static_cast<T*>(Plug()); }

  RecordingHost host;
  AEffect* effect = nullptr;
};

// A test plug-in with a description fixed at compile time, for the creation path.
template <int Params, int Presets, bool Instrument = false, bool Editor = true>
IPlugVST* MakeTestPlug(IPlugCreateArgs args)
{
  Description d;
  d.params = Params;
  d.presets = Presets;
  d.instrument = Instrument;
  d.editor = Editor;
  return new TestPlug(args, d);
}
inline IPlugVST* MakeDefaultTestPlug(IPlugCreateArgs args) { return new TestPlug(args); }
// Four inputs and four outputs, no editor.
inline IPlugVST* MakeQuadTestPlug(IPlugCreateArgs args)
{
  Description d;
  d.channels = "4-4";
  d.editor = false;
  return new TestPlug(args, d);
}

// A buffer of exactly size bytes followed by guard bytes that must stay untouched.
struct GuardedText
{
  explicit GuardedText(int size) : bytes(size_t(size) + kGuard, '\x7f'), size(size) {}
  char* data() { return bytes.data(); }
  std::string text() const { return std::string(bytes.data(), strnlen(bytes.data(), size_t(size))); }
  bool GuardIntact() const
  {
    for (size_t i = size_t(size); i < bytes.size(); ++i)
      if (bytes[i] != '\x7f')
        return false;
    return true;
  }
  bool Terminated() const { return std::memchr(bytes.data(), 0, size_t(size)) != nullptr; }
  static constexpr size_t kGuard = 64;
  std::vector<char> bytes;
  int size;
};

} // namespace vst2test
