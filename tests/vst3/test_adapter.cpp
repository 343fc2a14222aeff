// The VST3 adapter in process: parameter registration and units, the block's parameter and
// MIDI dispatch, transport, host notifications, state failures, views, and entries that must
// not let exceptions through.
#include "vst3fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace fakes;

namespace {

// Four parameters: a choice in group "A", a percentage in group "B", one left unconfigured
// (kKindNone) and a trim in group "A".
class TestPlug : public IPlugVST3
{
public:
  explicit TestPlug(bool withEditor = true, bool midi = true)
      : IPlugVST3(IPlugCreateArgs(), 4, "1-1 2-2", 1, "Test", "", "Maker", 0x10100, FourCharCode("Tlvn"),
                  FourCharCode("Skvl"), 0, midi, false, false, 0)
  {
    ParameterAt(0)->ConfigureChoice("Mode", 1, 3, "", "A");
    ParameterAt(0)->AddDisplayText(0, "soft");
    ParameterAt(0)->AddDisplayText(1, "hard");
    ParameterAt(0)->AddDisplayText(2, "wild");
    ParameterAt(1)->ConfigureContinuous("Level", 50, 0, 100, 1, "%", "B");
    ParameterAt(3)->ConfigureContinuous("Trim", 0, -10, 10, 0.01, "dB", "A");
    if (withEditor)
    {
      mFakeEditor = new Editor(this);
      AttachEditor(mFakeEditor);
    }
    StoreDefaultPresets("-", 1);
  }

  void HandleParamChange(int paramIdx, ParamChangeSource source) override
  {
    mLog.push_back("change " + std::to_string(paramIdx) + " from " + std::to_string((int)source));
  }
  void HandleMidiMessage(IMidiMessage* msg) override { mMidi.push_back(*msg); }
  void ProcessAudio(double** inputs, double** outputs, int nFrames) override
  {
    mLog.push_back("audio " + std::to_string(nFrames));
    if (mThrowInProcess)
      throw std::runtime_error("processing failed");
    IPlugBase::ProcessAudio(inputs, outputs, nFrames);
    for (int c = 0; mGain != 1.0 && c < OutputChannelCount(); ++c)
      for (int i = 0; i < nFrames; ++i)
        outputs[c][i] *= mGain;
  }
  bool SaveState(IStateChunk* chunk) override
  {
    if (mThrowInSave)
      throw std::bad_alloc();
    return IPlugVST3::SaveState(chunk);
  }
  void HandleEditorOpened() override { ++mOpened; }
  void HandleEditorClosed() override { ++mClosed; }
  void HandleEditorResized() override { ++mResized; }
  void HandleHostIdentified() override { ++mIdentified; }

  Editor* mFakeEditor = nullptr;
  std::vector<std::string> mLog;
  std::vector<IMidiMessage> mMidi;
  bool mThrowInProcess = false, mThrowInSave = false;
  double mGain = 1.0; // the processed audio is the input times this; bypass passes it unchanged
  int mOpened = 0, mClosed = 0, mResized = 0, mIdentified = 0;
};

// The plug-in is handed around as the host sees it: one reference, released at the end.
struct Plug
{
  TestPlug* p;
  explicit Plug(bool editor = true, bool midi = true) : p(new TestPlug(editor, midi))
  {
    EXPECT_EQ(kResultOk, p->initialize(nullptr));
  }
  ~Plug()
  {
    p->terminate();
    p->release();
  }
  TestPlug* operator->() { return p; }
};

ProcessData Flush(IParameterChanges* changes, IEventList* events = nullptr)
{
  ProcessData d;
  std::memset(&d, 0, sizeof(d));
  d.inputParameterChanges = changes;
  d.inputEvents = events;
  return d;
}

Event NoteOn(int32 offset, int16 channel, int16 pitch, float velocity)
{
  Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = Event::kNoteOnEvent;
  e.sampleOffset = offset;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  return e;
}

TEST(Vst3Adapter, GroupsBecomeUnitsAndUnconfiguredParametersAreLeftOut)
{
  Plug plug;
  ParameterInfo info;
  std::vector<std::pair<ParamID, UnitID>> seen;
  for (int32 i = 0; i < plug->getParameterCount(); ++i)
  {
    ASSERT_EQ(kResultOk, plug->getParameterInfo(i, info));
    seen.push_back({info.id, info.unitId});
  }
  ASSERT_EQ(2u + 3u + 128u, seen.size());
  EXPECT_EQ(kPresetParamId, seen[0].first);
  EXPECT_EQ(kBypassParamId, seen[1].first);
  EXPECT_EQ(std::make_pair(ParamID(0), UnitID(1)), seen[2]);
  EXPECT_EQ(std::make_pair(ParamID(1), UnitID(2)), seen[3]);
  EXPECT_EQ(std::make_pair(ParamID(3), UnitID(1)), seen[4]);
  EXPECT_EQ(4u, seen[5].first) << "the MIDI controllers start after every plug-in parameter";
  EXPECT_EQ(3, plug->getUnitCount());
  UnitInfo unit;
  ASSERT_EQ(kResultOk, plug->getUnitInfo(2, unit));
  EXPECT_EQ(2, unit.id);
  EXPECT_EQ(0, unit.parentUnitId);
  char name[16];
  NarrowText(unit.name, name, sizeof(name));
  EXPECT_STREQ("B", name);
  EXPECT_EQ(kResultFalse, plug->getUnitInfo(3, unit));

  // A new initialize after terminate keeps the unit numbers.
  plug->terminate();
  ASSERT_EQ(kResultOk, plug->initialize(nullptr));
  EXPECT_EQ(3, plug->getUnitCount());
}

TEST(Vst3Adapter, HostNameAndSelfConnectionAreHandledSafely)
{
  TestPlug* plug = new TestPlug(false);
  HostApp app;
  app.fill = 'W'; // "WWWW...": no host of the table
  ASSERT_EQ(kResultOk, plug->initialize(&app));
  EXPECT_EQ(kHostOther, plug->GetHostKind());
  EXPECT_EQ(2, app.refs) << "the context is kept until terminate";
  // A host connecting the one object to itself: terminate breaks the cycle.
  IConnectionPoint* self = nullptr;
  ASSERT_EQ(kResultOk, plug->queryInterface(IConnectionPoint::iid.toTUID(), (void**)&self));
  EXPECT_EQ(kResultOk, self->connect(self));
  EXPECT_EQ(kResultFalse, self->notify(nullptr));
  self->release();
  EXPECT_EQ(kResultOk, plug->terminate());
  EXPECT_EQ(1, app.refs);
  EXPECT_EQ(0u, plug->release());
}

TEST(Vst3Adapter, BlockChangesReachTheParameterTheEditorAndTheEffectBeforeTheAudio)
{
  Plug plug;
  ProcessSetup setup{kRealtime, kSample32, 64, 44100};
  ASSERT_EQ(kResultOk, plug->setupProcessing(setup));
  plug->mLog.clear();
  plug->mFakeEditor->pushes.clear();
  Changes changes;
  changes.Add(1, {0.9, 0.25});
  std::vector<float> l(64, 0.5f), r(64, 0.5f), ol(64), orr(64);
  float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {ol.data(), orr.data()};
  AudioBusBuffers in{2, 0, {ins}}, out{2, 0, {outs}};
  ProcessData d = Flush(&changes);
  d.numSamples = 64;
  d.numInputs = d.numOutputs = 1;
  d.inputs = &in;
  d.outputs = &out;
  EXPECT_EQ(kResultOk, plug->process(d));
  ASSERT_EQ(2u, plug->mLog.size());
  EXPECT_EQ("change 1 from 1", plug->mLog[0]);
  EXPECT_EQ("audio 64", plug->mLog[1]);
  ASSERT_EQ(1u, plug->mFakeEditor->pushes.size());
  EXPECT_EQ(std::make_pair(1, 0.25), plug->mFakeEditor->pushes[0]);
  EXPECT_DOUBLE_EQ(25.0, plug->ParameterAt(1)->mPlainValue);
  EXPECT_EQ(0.5f, ol[10]);
}

TEST(Vst3Adapter, ControllersAndNotesBecomeMidiMessages)
{
  Plug plug;
  Changes changes;
  changes.Add(4 + 7, {0.0, 1.0});
  changes.Add(4 + 127, {0.5});
  changes.Add(4 + 128, {1.0}); // beyond the 128 controllers: ignored
  Events events;
  events.events.push_back(NoteOn(12, 2, 60, 0.5f));
  Event off = NoteOn(3, 1, 61, 0);
  off.type = Event::kNoteOffEvent;
  off.noteOff.channel = 1;
  off.noteOff.pitch = 61;
  events.events.push_back(off);
  Event data = NoteOn(0, 0, 0, 0);
  data.type = Event::kDataEvent;
  events.events.push_back(data);
  ProcessData d = Flush(&changes, &events);
  d.numSamples = 64;
  EXPECT_EQ(kResultOk, plug->process(d));
  ASSERT_EQ(4u, plug->mMidi.size());
  struct Expect
  {
    uint8_t status, d1, d2;
    int offset;
  } expect[] = {{0xB0, 7, 127, 0}, {0xB0, 127, 63, 0}, {0x92, 60, 63, 12}, {0x81, 61, 0, 3}};
  for (size_t i = 0; i < 4; ++i)
  {
    EXPECT_EQ(expect[i].status, plug->mMidi[i].mStatusByte) << i;
    EXPECT_EQ(expect[i].d1, plug->mMidi[i].mDataByte1) << i;
    EXPECT_EQ(expect[i].d2, plug->mMidi[i].mDataByte2) << i;
    EXPECT_EQ(expect[i].offset, plug->mMidi[i].mFrameOffset) << i;
  }

  Plug quiet(true, false);
  EXPECT_EQ(kResultOk, quiet->process(d));
  EXPECT_TRUE(quiet->mMidi.empty());
  ParamID id = 99;
  EXPECT_EQ(kResultFalse, quiet->getMidiControllerAssignment(0, 0, 7, id));
  EXPECT_EQ(99u, id);
}

TEST(Vst3Adapter, TransportComesFromTheLastContext)
{
  Plug plug;
  ProcessContext ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.state = 6;
  ctx.tempo = 128.0;
  ctx.projectTimeSamples = (int64(1) << 32) + 5;
  ctx.projectTimeMusic = 17.5;
  ctx.barPositionMusic = 16;
  ctx.cycleStartMusic = 8;
  ctx.cycleEndMusic = 24;
  ctx.timeSigNumerator = 7;
  ctx.timeSigDenominator = 8;
  ProcessData d = Flush(nullptr);
  d.processContext = &ctx;
  plug->process(d);
  EXPECT_EQ(5, plug->GetHostSamplePosition());
  ITransportInfo t;
  plug->GetTransportInfo(&t);
  EXPECT_EQ(128.0, t.mBeatsPerMinute);
  EXPECT_EQ(4294967301.0, t.mSamplePosition);
  EXPECT_EQ(17.5, t.mQuarterNotePosition);
  EXPECT_EQ(16.0, t.mBarStartPosition);
  EXPECT_EQ(8.0, t.mLoopStartPosition);
  EXPECT_EQ(24.0, t.mLoopEndPosition);
  EXPECT_EQ(7, t.mMeterNumerator);
  EXPECT_EQ(8, t.mMeterDenominator);
  EXPECT_TRUE(t.mTransportRunning);
  EXPECT_TRUE(t.mLoopActive);
  int num = 0, den = 0;
  plug->GetHostTimeSignature(&num, &den);
  EXPECT_EQ(7, num);
  EXPECT_EQ(8, den);

  ctx.state = 0;
  ctx.tempo = 90.0;
  plug->process(d);
  d.processContext = nullptr;
  plug->process(d);
  EXPECT_EQ(90.0, plug->GetHostTempo()) << "a block without a context keeps the last one";
  ITransportInfo fresh;
  plug->GetTransportInfo(&fresh);
  EXPECT_FALSE(fresh.mTransportRunning);

  for (int32 mode : {0, 1, 2})
  {
    ProcessSetup s{mode, kSample32, 64, 44100};
    ASSERT_EQ(kResultOk, plug->setupProcessing(s));
    EXPECT_EQ(mode == 2, plug->HostRendersOffline());
  }
}

TEST(Vst3Adapter, HostNotificationsGoToTheComponentHandler)
{
  Plug plug;
  plug->ChangeLatency(64);
  EXPECT_EQ(64u, plug->getLatencySamples());
  plug->BeginInformHostOfParamChange(1); // nobody listens yet
  plug->ShowHostParamMenu(1, 5, 6);

  Handler handler;
  ASSERT_EQ(kResultOk, plug->setComponentHandler(&handler));
  plug->ChangeLatency(32);
  plug->BeginInformHostOfParamChange(1);
  plug->InformHostOfParamChange(1, 0.5);
  plug->EndInformHostOfParamChange(1);
  std::vector<std::string> expected = {"r8", "b1", "p1:0.5", "e1"};
  EXPECT_EQ(expected, handler.calls);

  plug->ShowHostParamMenu(1, 5, 6);
  EXPECT_EQ(0, handler.menu.popups) << "no view: no menu";
  IPlugView* view = plug->createView("editor");
  ASSERT_TRUE(view);
  plug->ShowHostParamMenu(3, 40, 50);
  EXPECT_EQ(1, handler.menu.popups);
  EXPECT_EQ(40, handler.menu.x);
  EXPECT_EQ(50, handler.menu.y);
  EXPECT_EQ(3u, handler.menuParam);
  EXPECT_EQ(view, handler.menuView);
  EXPECT_EQ(1, handler.menu.refs);
  handler.offersMenus = false;
  plug->ShowHostParamMenu(3, 40, 50);
  EXPECT_EQ(1, handler.menu.popups);
  view->release();
  plug->terminate();
  EXPECT_EQ(1, handler.refs) << "every reference on the handler is given back";
}

TEST(Vst3Adapter, ViewsOpenTheEditorOnlyWhenAWindowWasMade)
{
  Plug plug;
  IPlugView* view = plug->createView("editor");
  ASSERT_TRUE(view);
  int parent = 0;
  plug->mFakeEditor->failAttach = true;
  EXPECT_EQ(kResultFalse, view->attached(&parent, kPlatformTypeHWND));
  EXPECT_EQ(0, plug->mOpened);
  plug->mFakeEditor->failAttach = false;
  EXPECT_EQ(kResultFalse, view->attached(&parent, "NSView"));
  EXPECT_EQ(kResultFalse, view->attached(nullptr, kPlatformTypeHWND));
  EXPECT_EQ(kResultOk, view->attached(&parent, kPlatformTypeHWND));
  EXPECT_EQ(1, plug->mOpened);
  EXPECT_EQ(kResultOk, view->removed());
  EXPECT_EQ(1, plug->mClosed);
  EXPECT_EQ(1, plug->mFakeEditor->detaches);
  EXPECT_EQ(0u, view->release());

  Plug bare(false);
  IPlugView* none = bare->createView("editor");
  ASSERT_TRUE(none);
  ViewRect r;
  EXPECT_EQ(kResultFalse, none->getSize(&r));
  EXPECT_EQ(kResultFalse, none->attached(&parent, kPlatformTypeHWND));
  EXPECT_EQ(kResultOk, none->removed());
  none->release();
}

// A host with two views of one instance: the editor's window moves to the view attached last,
// and the view it left closes nothing when the host removes or releases it.
TEST(Vst3Adapter, AViewClosesOnlyTheWindowItOpened)
{
  for (bool releaseInsteadOfRemove : {false, true})
  {
    SCOPED_TRACE(releaseInsteadOfRemove ? "first view released while attached" : "first view removed");
    Plug plug;
    IPlugView* first = plug->createView("editor");
    IPlugView* second = plug->createView("editor");
    ASSERT_TRUE(first && second);
    int parentA = 0, parentB = 0;
    ASSERT_EQ(kResultOk, first->attached(&parentA, kPlatformTypeHWND));
    ASSERT_EQ(kResultOk, second->attached(&parentB, kPlatformTypeHWND));
    ASSERT_EQ(&parentB, plug->mFakeEditor->GetWindowHandle());

    if (releaseInsteadOfRemove)
      first->release();
    else
      EXPECT_EQ(kResultOk, first->removed());
    EXPECT_EQ(&parentB, plug->mFakeEditor->GetWindowHandle()) << "the second view keeps its window";
    EXPECT_EQ(0, plug->mFakeEditor->detaches);
    EXPECT_EQ(0, plug->mClosed);

    EXPECT_EQ(kResultOk, second->removed());
    EXPECT_EQ(nullptr, plug->mFakeEditor->GetWindowHandle());
    EXPECT_EQ(1, plug->mFakeEditor->detaches);
    EXPECT_EQ(1, plug->mClosed);
    second->release();
    if (!releaseInsteadOfRemove)
      first->release();
  }
}

TEST(Vst3Adapter, ResizeRequestsGoThroughTheFirstViewWithAFrame)
{
  Plug plug;
  plug->InformHostOfEditorResize(300, 200); // no view
  IPlugView* first = plug->createView("editor");
  IPlugView* second = plug->createView("editor");
  ASSERT_TRUE(first && second);
  plug->InformHostOfEditorResize(300, 200); // no frame yet
  Frame frame1, frame2;
  frame2.answerOn = second;
  first->setFrame(&frame1);
  second->setFrame(&frame2);
  plug->InformHostOfEditorResize(300, 200);
  EXPECT_EQ(1, frame1.resizes);
  EXPECT_EQ(300, frame1.last.right);
  EXPECT_EQ(200, frame1.last.bottom);
  EXPECT_EQ(0, plug->mResized) << "the host has not answered with onSize yet";
  ViewRect r{0, 0, 300, 200};
  first->onSize(&r);
  first->onSize(&r);
  EXPECT_EQ(1, plug->mResized);

  // The first view goes: the second one receives the requests (and answers at once).
  first->release();
  EXPECT_EQ(1, plug->EditorViewCount());
  plug->InformHostOfEditorResize(320, 240);
  EXPECT_EQ(1, frame2.resizes);
  EXPECT_EQ(2, plug->mResized);

  // A view released after terminate lets go of the plug-in all the same.
  plug->terminate();
  EXPECT_EQ(0, plug->EditorViewCount());
  uint32 refsBefore = plug->addRef();
  plug->release();
  second->release();
  EXPECT_EQ(refsBefore - 2, plug->getRefCount());
  EXPECT_EQ(kResultOk, plug->initialize(nullptr));
}

TEST(Vst3Adapter, NoExceptionReachesTheHost)
{
  Plug plug;
  ProcessSetup setup{kRealtime, kSample64, 32, 44100};
  ASSERT_EQ(kResultOk, plug->setupProcessing(setup));
  plug->mThrowInProcess = true;
  std::vector<double> l(32), r(32);
  double* chans[2] = {l.data(), r.data()};
  AudioBusBuffers bus{2, 0, {nullptr}};
  bus.channelBuffers64 = chans;
  ProcessData d = Flush(nullptr);
  d.symbolicSampleSize = kSample64;
  d.numSamples = 32;
  d.numInputs = d.numOutputs = 1;
  d.inputs = d.outputs = &bus;
  EXPECT_EQ(kResultOk, plug->process(d));
  // The instance lock was given back: another thread gets through.
  double value = -1;
  std::thread other([&] { value = plug->getParamNormalized(1); });
  other.join();
  EXPECT_NEAR(0.5, value, 1e-12);

  plug->mThrowInSave = true;
  Stream s;
  EXPECT_NE(kResultOk, plug->getState(&s));
  EXPECT_NE(kResultOk, plug->setState(&s));
  EXPECT_TRUE(s.data.empty());
}

TEST(Vst3Adapter, FailedAllocationsAreReportedAndChangeNothing)
{
  Plug plug;
  ProcessSetup setup{kRealtime, kSample32, 256, 44100};
  ASSERT_EQ(kResultOk, plug->setupProcessing(setup));
  static const GrowBufferAllocator failing = {[](void*, size_t) -> void* { return nullptr; },
                                              [](size_t) -> void* { return nullptr; }, [](void* p) { std::free(p); }};
  const GrowBufferAllocator* previous = SetGrowBufferAllocator(&failing);
  ProcessSetup bigger{kRealtime, kSample32, 4096, 48000};
  tresult setupResult = plug->setupProcessing(bigger);
  Stream s;
  tresult saveResult = plug->getState(&s);
  SetGrowBufferAllocator(previous);

  // The set-up is refused; without scratch buffers no block is processed until the next one.
  EXPECT_EQ(kOutOfMemory, setupResult);
  EXPECT_EQ(0, plug->mMaxBlockFrames);
  EXPECT_EQ(44100.0, plug->mSampleRateHz);
  EXPECT_EQ(256, plug->getProcessSetup().maxSamplesPerBlock);
  EXPECT_EQ(kResultFalse, saveResult);
  EXPECT_TRUE(s.data.empty());
}

// A saved state as a host hands it back: the four values, then the bypass flag.
std::vector<unsigned char> StateStream(const double (&values)[4], int32 flag)
{
  std::vector<unsigned char> bytes(36);
  std::memcpy(bytes.data(), values, 32);
  std::memcpy(bytes.data() + 32, &flag, 4);
  return bytes;
}

int StateChanges(const std::vector<std::string>& log)
{
  int n = 0;
  for (auto& line : log)
    n += line.find("from 2") != std::string::npos;
  return n;
}

TEST(Vst3Adapter, StateRoundTripAndFlagAtTheEnd)
{
  Plug plug;
  plug->setParamNormalized(1, 0.3);
  Stream s;
  ASSERT_EQ(kResultOk, plug->getState(&s));
  ASSERT_EQ(36u, s.data.size());
  double v[4];
  std::memcpy(v, s.data.data(), 32);
  EXPECT_EQ(30.0, v[1]);
  Plug other;
  other->mLog.clear();
  s.pos = 0;
  ASSERT_EQ(kResultOk, other->setState(&s));
  EXPECT_EQ(30.0, other->ParameterAt(1)->mPlainValue);
  // Every parameter reached the effect as a state change.
  EXPECT_EQ(4, StateChanges(other->mLog));
}

// A stream cut short loads what it holds and reports the load as incomplete: the bypass stays as
// it was and the editor is not refreshed. Every parameter still reaches the effect.
TEST(Vst3Adapter, StateLoadsWhatArrivesAndOnlyAWholeStateIsComplete)
{
  const double before[4] = {1, 50, 0, 0};
  const double stored[4] = {2, 30, 0.25, 7.5};
  const int32 flag = 2;
  const std::vector<unsigned char> whole = StateStream(stored, flag);
  struct Case
  {
    const char* name;
    size_t bytes;
    tresult result;
    double values[4];
    bool bypass;
  } cases[] = {
      {"whole", 36, kResultOk, {2, 30, 0.25, 7.5}, false},
      {"parameters only", 32, kResultFalse, {2, 30, 0.25, 7.5}, true},
      {"cut inside the third value", 20, kResultFalse, {2, 30, 0, 0}, true},
      {"empty", 0, kResultFalse, {1, 50, 0, 0}, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Plug plug;
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(before[i], plug->ParameterAt(i)->mPlainValue);
    plug->mBypassActive = true;
    plug->mLog.clear();
    plug->mFakeEditor->plainPushes.clear();
    Stream s;
    s.data.assign(whole.begin(), whole.begin() + (std::ptrdiff_t)c.bytes);
    EXPECT_EQ(c.result, plug->setState(&s));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(c.values[i], plug->ParameterAt(i)->mPlainValue) << i;
    EXPECT_EQ(4, StateChanges(plug->mLog));
    // Only a complete load sets the bypass from the flag (any non-zero value is on) and
    // refreshes the editor with what was loaded.
    EXPECT_EQ(c.result == kResultOk ? flag != 0 : c.bypass, plug->mBypassActive);
    std::vector<std::pair<int, double>> refreshed;
    if (c.result == kResultOk)
      for (int i = 0; i < 4; ++i)
        refreshed.push_back({i, c.values[i]});
    EXPECT_EQ(refreshed, plug->mFakeEditor->plainPushes);
  }
}

// One value in a saved state that is not a number or is infinite, at any position: infinities
// load as the range's ends, a NaN leaves its parameter as it was, and the rest of the state
// loads as a complete one, in the core and through the VST3 state with its flag.
TEST(Vst3Adapter, NonFiniteValuesInASavedStateLoadAsACompleteState)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double before[4] = {1, 50, 0, 0};
  const double rangeMin[4] = {0, 0, 0, -10};
  const double rangeMax[4] = {2, 100, 1, 10};
  const double stored[4] = {2, 30, 0.25, 7.5};
  const double other[4] = {0, 99, 1, -2.5}; // the normal value put in the tested position
  enum Expect { kKept, kMin, kMax, kStored };
  const struct
  {
    const char* name;
    double value; // stored in the tested position (the normal row stores other[p])
    Expect expect;
  } kinds[] = {{"NaN", nan, kKept}, {"+Inf", inf, kMax}, {"-Inf", -inf, kMin}, {"normal", 0, kStored}};
  const int32 flag = 1;

  for (int p = 0; p < 4; ++p)
    for (const auto& k : kinds)
    {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(p));
      double values[4], expected[4];
      for (int i = 0; i < 4; ++i)
        values[i] = expected[i] = stored[i];
      values[p] = k.expect == kStored ? other[p] : k.value;
      expected[p] = k.expect == kKept ? before[p]
                    : k.expect == kMin ? rangeMin[p]
                    : k.expect == kMax ? rangeMax[p]
                                       : other[p];

      Plug core;
      core->mLog.clear();
      IStateChunk chunk;
      for (double v : values)
        chunk.AppendValue(v);
      EXPECT_EQ(32, core->LoadState(&chunk, 0));
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], core->ParameterAt(i)->mPlainValue) << i;
      EXPECT_EQ(4, StateChanges(core->mLog));

      Plug vst;
      vst->mFakeEditor->plainPushes.clear();
      Stream s;
      s.data = StateStream(values, flag);
      EXPECT_EQ(kResultOk, vst->setState(&s));
      EXPECT_EQ(1.0, vst->getParamNormalized(kBypassParamId));
      std::vector<std::pair<int, double>> refreshed;
      for (int i = 0; i < 4; ++i)
      {
        EXPECT_EQ(expected[i], vst->ParameterAt(i)->mPlainValue) << i;
        refreshed.push_back({i, expected[i]});
      }
      EXPECT_EQ(refreshed, vst->mFakeEditor->plainPushes);
    }
}

// Two stereo channels of one sample type, exactly one block long, so a read or write past the
// block's end is caught by AddressSanitizer.
template <class T> struct BlockChannels
{
  std::vector<T> l, r;
  T* ptrs[2];
  BlockChannels(int frames, T first) : l((size_t)frames), r((size_t)frames), ptrs{l.data(), r.data()}
  {
    for (int i = 0; i < frames; ++i)
    {
      l[(size_t)i] = first + (T)i / (T)256;
      r[(size_t)i] = -first - (T)i / (T)512;
    }
  }
  AudioBusBuffers Bus()
  {
    AudioBusBuffers b{2, 0, {nullptr}};
    if (sizeof(T) == sizeof(double))
      b.channelBuffers64 = reinterpret_cast<double**>(ptrs);
    else
      b.channelBuffers32 = reinterpret_cast<float**>(ptrs);
    return b;
  }
  bool operator==(const BlockChannels& o) const { return l == o.l && r == o.r; }
};

// One block of the given sample size through the given channels, with the changes and the
// transport when given; answers process's result.
template <class T>
tresult RunBlock(IPlugVST3* plug, int32 sampleSize, BlockChannels<T>& in, BlockChannels<T>& out,
                 IParameterChanges* changes = nullptr, ProcessContext* context = nullptr)
{
  AudioBusBuffers ib = in.Bus(), ob = out.Bus();
  ProcessData d = Flush(changes);
  d.symbolicSampleSize = sampleSize;
  d.numSamples = (int32)in.l.size();
  d.numInputs = d.numOutputs = 1;
  d.inputs = &ib;
  d.outputs = &ob;
  d.processContext = context;
  return plug->process(d);
}

// The block's own sample size says how its buffers are read and written, whichever the set-up
// said; processed or bypassed, the audio arrives whole and nothing outside the block is touched.
TEST(Vst3Adapter, EachBlockIsReadAndWrittenInItsOwnSampleSize)
{
  const int n = 64;
  struct Case
  {
    int32 setup, block;
    bool bypass;
  } cases[] = {{kSample64, kSample32, false}, {kSample64, kSample32, true}, {kSample32, kSample64, false},
               {kSample32, kSample64, true},  {kSample32, kSample32, false}, {kSample64, kSample64, true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE("set-up " + std::to_string(c.setup) + ", block " + std::to_string(c.block) +
                 (c.bypass ? ", bypassed" : ""));
    Plug plug(false);
    ProcessSetup setup{kRealtime, c.setup, n, 44100};
    ASSERT_EQ(kResultOk, plug->setupProcessing(setup));
    plug->mBypassActive = c.bypass;
    plug->mLog.clear();
    if (c.block == kSample32)
    {
      BlockChannels<float> in(n, 0.5f), expected(n, 0.5f), out(n, 9.0f);
      ASSERT_EQ(kResultOk, RunBlock(plug.p, c.block, in, out));
      EXPECT_TRUE(out == expected);
      EXPECT_TRUE(in == expected);
    }
    else
    {
      BlockChannels<double> in(n, 0.5), expected(n, 0.5), out(n, 9.0);
      ASSERT_EQ(kResultOk, RunBlock(plug.p, c.block, in, out));
      EXPECT_TRUE(out == expected);
      EXPECT_TRUE(in == expected);
    }
    EXPECT_EQ(c.bypass ? 0u : 1u, plug->mLog.size()) << "the effect ran only when not bypassed";
  }
}

// A block of a sample size that is neither 32 nor 64 bits is refused as a whole: its buffers,
// its parameter changes (bypass included) and its transport are left alone.
TEST(Vst3Adapter, ABlockOfAnUnknownSampleSizeIsRefusedAndTouchesNothing)
{
  const int n = 32;
  for (int32 size : {2, -1, 0x7FFFFFFF})
  {
    SCOPED_TRACE(size);
    Plug plug;
    ProcessSetup setup{kRealtime, kSample64, n, 44100};
    ASSERT_EQ(kResultOk, plug->setupProcessing(setup));
    plug->mLog.clear();
    plug->mFakeEditor->pushes.clear();
    Changes changes;
    changes.Add(kBypassParamId, {1.0});
    changes.Add(1, {0.0});
    ProcessContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.tempo = 140;
    BlockChannels<double> in(n, 0.25), out(n, 9.0), untouchedIn(n, 0.25), untouchedOut(n, 9.0);
    EXPECT_EQ(kInvalidArgument, RunBlock(plug.p, size, in, out, &changes, &ctx));
    EXPECT_TRUE(out == untouchedOut);
    EXPECT_TRUE(in == untouchedIn);
    EXPECT_TRUE(plug->mLog.empty());
    EXPECT_TRUE(plug->mFakeEditor->pushes.empty());
    EXPECT_EQ(0.0, plug->getParamNormalized(kBypassParamId));
    EXPECT_EQ(50.0, plug->ParameterAt(1)->mPlainValue);
    EXPECT_EQ(0.0, plug->GetHostTempo());
  }
}

// The bypass, as the host reads it, as the audio shows it and as the state saves it, agree after
// each host sequence: a project saved bypassed and loaded in the usual order, a bypass switched on
// before a change of sample rate, and, for comparison, an instance never bypassed.
TEST(Vst3Adapter, BypassSurvivesTheSetUpAndAgreesEverywhere)
{
  const int n = 64;
  const double values[4] = {1, 50, 0, 0};
  enum Sequence { kLoadProject, kNewSampleRate, kNeverBypassed };
  struct Case
  {
    const char* name;
    Sequence sequence;
    double rate;
    bool bypassed;
  } cases[] = {{"project saved bypassed, then set up", kLoadProject, 44100, true},
               {"bypassed, then a new sample rate", kNewSampleRate, 48000, true},
               {"never bypassed", kNeverBypassed, 44100, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Plug plug(false);
    plug->mGain = 0.5;
    if (c.sequence == kLoadProject)
    {
      Stream s;
      s.data = StateStream(values, 1);
      ASSERT_EQ(kResultOk, plug->setState(&s));
      s.pos = 0;
      ASSERT_EQ(kResultOk, plug->setComponentState(&s));
    }
    if (c.sequence == kNewSampleRate)
    {
      ProcessSetup first{kRealtime, kSample32, n, 44100};
      ASSERT_EQ(kResultOk, plug->setupProcessing(first));
      ASSERT_EQ(kResultOk, plug->setActive(1));
      Changes changes;
      changes.Add(kBypassParamId, {1.0});
      ProcessData d = Flush(&changes);
      ASSERT_EQ(kResultOk, plug->process(d));
      ASSERT_EQ(kResultOk, plug->setActive(0));
    }
    ProcessSetup setup{kRealtime, kSample32, n, c.rate};
    ASSERT_EQ(kResultOk, plug->setupProcessing(setup));
    ASSERT_EQ(kResultOk, plug->setActive(1));
    BlockChannels<float> in(n, 0.5f), out(n, 9.0f);
    ASSERT_EQ(kResultOk, RunBlock(plug.p, kSample32, in, out));
    std::vector<float> expected = in.l;
    for (float& v : expected)
      v = c.bypassed ? v : v * 0.5f;
    EXPECT_EQ(expected, out.l);
    EXPECT_EQ(c.bypassed ? 1.0 : 0.0, plug->getParamNormalized(kBypassParamId));
    Stream saved;
    ASSERT_EQ(kResultOk, plug->getState(&saved));
    ASSERT_EQ(36u, saved.data.size());
    int32 flag = -1;
    std::memcpy(&flag, saved.data.data() + 32, 4);
    EXPECT_EQ(c.bypassed ? 1 : 0, flag);
  }
}

// Whatever context the host passes, a second initialize before terminate is refused and
// changes nothing: nothing is registered again, the context is not asked for anything, and the
// host's identity and the state the host loaded (parameters, bypass, the saved bytes) stay as
// they were. After terminate the next initialize works fully: every bus and parameter is built
// once, the new host is identified and preset 0 is recalled.
TEST(Vst3Adapter, ASecondInitializeIsRefusedAndChangesNothing)
{
  HostApp app, reaper;
  reaper.name = "REAPER";
  struct Case
  {
    const char* name;
    HostApp* first;
    HostApp* second;
    HostKind afterFirst, afterSecond; // the host kind after initialize(first), and after
                                      // terminate and initialize(second)
  } cases[] = {{"no context twice", nullptr, nullptr, kHostUninit, kHostUninit},
               {"no context, then the host's", nullptr, &app, kHostUninit, kHostOther},
               {"the host's, then none", &app, nullptr, kHostOther, kHostOther},
               {"the host's twice", &app, &app, kHostOther, kHostOther},
               {"one host's, then another's", &app, &reaper, kHostOther, kHostReaper}};
  const double defaults[4] = {1, 50, 0, 0};
  const double loaded[4] = {2, 30, 0.25, 7.5};
  auto expectBuiltOnce = [](TestPlug* p) {
    EXPECT_EQ(2 + 3 + 128, p->getParameterCount());
    EXPECT_EQ(1, p->getBusCount(kAudio, kInput));
    EXPECT_EQ(1, p->getBusCount(kAudio, kOutput));
    EXPECT_EQ(1, p->getBusCount(kEvent, kInput));
  };
  auto expectValues = [](TestPlug* p, const double(&values)[4]) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(values[i], p->ParameterAt(i)->mPlainValue) << i;
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    TestPlug* plug = new TestPlug(false);
    ASSERT_EQ(kResultOk, plug->initialize(c.first));
    EXPECT_EQ(c.afterFirst, plug->GetHostKind());
    EXPECT_EQ(1, plug->mIdentified);
    Stream load;
    load.data = StateStream(loaded, 1);
    ASSERT_EQ(kResultOk, plug->setState(&load));
    Stream before;
    ASSERT_EQ(kResultOk, plug->getState(&before));
    plug->mLog.clear();
    int queries = app.queries + reaper.queries;

    EXPECT_EQ(kResultFalse, plug->initialize(c.second));
    expectBuiltOnce(plug);
    expectValues(plug, loaded);
    EXPECT_EQ(1.0, plug->getParamNormalized(kBypassParamId));
    Stream after;
    ASSERT_EQ(kResultOk, plug->getState(&after));
    EXPECT_EQ(before.data, after.data);
    EXPECT_EQ(c.afterFirst, plug->GetHostKind());
    EXPECT_EQ(1, plug->mIdentified);
    EXPECT_TRUE(plug->mLog.empty()) << "no parameter changed";
    EXPECT_EQ(queries, app.queries + reaper.queries) << "the refused call asks the context nothing";
    EXPECT_EQ(c.first == &app ? 2 : 1, app.refs) << "only the first context is kept";
    EXPECT_EQ(1, reaper.refs);

    ASSERT_EQ(kResultOk, plug->terminate());
    EXPECT_EQ(1, app.refs);
    ASSERT_EQ(kResultOk, plug->initialize(c.second));
    expectBuiltOnce(plug);
    expectValues(plug, defaults);
    EXPECT_EQ(c.afterSecond, plug->GetHostKind());
    EXPECT_EQ(2, plug->mIdentified);
    ASSERT_EQ(kResultOk, plug->terminate());
    EXPECT_EQ(1, app.refs);
    EXPECT_EQ(1, reaper.refs);
    EXPECT_EQ(0u, plug->release());
  }
}

} // namespace
