// Host tests: the library is driven only through its exports and vtables, with the host's own
// declarations of the interface.
#include "hostplugin.h"
#include "renderjob.h"
#include "rendertest.h"
#include "wavfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace host;

namespace {

// These are the ids of the parameters at indexes 0 and 1. The other parameters use the small ids 0
// to 131.
const uint32_t kPresetId = 0x70727374;
const uint32_t kBypassId = 0x62706173;

// The library stays loaded for the whole run; the fixture creates one initialised instance.
Library& SharedLibrary() { return LoadedOnce<Library>("TOLVANE_VST3_DLL"); }

// Each test gets a fresh initialised instance; the library is shared by all of them. app is
// declared before inst, so inst is destroyed while its context still exists.
class Vst3Host : public testing::Test
{
protected:
  void SetUp() override
  {
    // ASSERT in SetUp stops the test before its body when the library failed to load.
    Library& lib = SharedLibrary();
    ASSERT_TRUE(lib.factory) << lib.error;
    ASSERT_TRUE(inst.Create(lib, Face(&app)));
  }
  void TearDown() override { inst.Destroy(); }

  // A block through process with the given buffers (all optional).
  tresult Process(int32_t sampleSize, int32_t frames, AudioBusBuffers* in, int32_t nIn, AudioBusBuffers* out,
                  int32_t nOut, ParamChanges* changes = nullptr, EventList* events = nullptr,
                  ProcessContext* ctx = nullptr)
  {
    // Zeroing first leaves every field not set below null or zero, such as the output parameter
    // changes.
    ProcessData d;
    std::memset(&d, 0, sizeof(d));
    d.symbolicSampleSize = sampleSize;
    d.numSamples = frames;
    d.numInputs = nIn;
    d.numOutputs = nOut;
    d.inputs = in;
    d.outputs = out;
    // Host objects are handed over through Face, and a missing list becomes a null pointer.
    d.inputParameterChanges = changes ? Face(changes) : nullptr;
    d.inputEvents = events ? Face(events) : nullptr;
    d.processContext = ctx;
    return inst.P()->process(inst.processor, &d);
  }

  double Normalized(uint32_t id) { return inst.E()->getParamNormalized(inst.controller, id); }

  // Applies one queue with the given points in a parameter flush (no frames, no buses).
  void Flush(uint32_t id, std::vector<double> values)
  {
    // Points sit at offsets 0, 1, 2 and so on, so the last value given is also the last point of
    // the block.
    ParamQueue q;
    q.id = id;
    for (size_t i = 0; i < values.size(); ++i)
      q.points.push_back({(int32_t)i, values[i]});
    ParamChanges pc;
    pc.queues.push_back(&q);
    // A block of zero frames and no buses carries only the parameter changes. ASSERT here returns
    // from Flush alone, not from the test.
    ASSERT_EQ(kOk, Process(0, 0, nullptr, 0, nullptr, 0, &pc));
  }

  std::vector<unsigned char> SaveState()
  {
    MemStream s;
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a function that returns void.
    EXPECT_EQ(kOk, inst.C()->getState(inst.component, Face(&s)));
    return s.data;
  }

  std::string ParamText(uint32_t id, double v)
  {
    str128 text;
    // Every element is filled with a non-zero value first, so the text only reads back right when
    // the plug-in writes its own terminator.
    for (auto& c : text)
      c = 0x7777;
    if (inst.E()->getParamStringByValue(inst.controller, id, v, text) != kOk)
      return "<false>";
    return Narrow(text);
  }

  HostApplication app{"Vst3 Test Host"};
  Instance inst;
};

// Channel buffers with guard regions on both sides, so writes outside a block show.
template <class T> struct GuardedChannels
{
  // Each channel holds kGuard canaries, then the frames, then kGuard canaries. For n = 256 that is
  // 384 values, with the frames at 64 to 319.
  static constexpr int kGuard = 64;
  static constexpr T kCanary = (T)12345.0;
  std::vector<std::vector<T>> store;
  // ptrs is what Bus hands to the plug-in. Nulling an entry after Bus is still seen, because the
  // bus points into this same array.
  std::vector<void*> ptrs;
  int frames;
  GuardedChannels(int channels, int n, T fill) : frames(n)
  {
    for (int c = 0; c < channels; ++c)
    {
      store.emplace_back((size_t)(n + 2 * kGuard), kCanary);
      for (int i = 0; i < n; ++i)
        store.back()[(size_t)(kGuard + i)] = fill;
    }
    // ptrs is filled only after every channel exists, so no reallocation of store can move the
    // data it points to.
    for (auto& s : store)
      ptrs.push_back(s.data() + kGuard);
  }
  // This reaches the stored frames even when the matching entry in ptrs has been nulled.
  T* ch(int c) { return store[(size_t)c].data() + kGuard; }
  bool GuardsIntact() const
  {
    for (auto& s : store)
      for (int i = 0; i < kGuard; ++i)
        if (s[(size_t)i] != kCanary || s[(size_t)(kGuard + frames + i)] != kCanary)
          return false;
    return true;
  }
  bool AllEqual(T v) const
  {
    for (auto& s : store)
      for (int i = 0; i < frames; ++i)
        if (s[(size_t)(kGuard + i)] != v)
          return false;
    return true;
  }
  AudioBusBuffers Bus() { return AudioBusBuffers{(int32_t)store.size(), 0, ptrs.data()}; }
};

// A fixed seed gives the same noise on every run and on both sample types. Only the frames are
// written; the guards keep their canaries.
template <class T> void FillNoise(GuardedChannels<T>& g, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-0.9, 0.9);
  for (size_t c = 0; c < g.store.size(); ++c)
    for (int i = 0; i < g.frames; ++i)
      g.ch((int)c)[i] = (T)dist(rng);
}

ProcessContext PlayingContext(double tempo, double ppq, double rate, int64_t samples)
{
  ProcessContext c;
  std::memset(&c, 0, sizeof(c));
  // The transport is marked playing with a tempo, a musical position and a 4/4 signature. No bar
  // position is given, unlike the render mode.
  c.state = (1u << 1) | (1u << 9) | (1u << 10) | (1u << 13);
  c.sampleRate = rate;
  c.tempo = tempo;
  c.projectTimeMusic = ppq;
  c.projectTimeSamples = samples;
  c.timeSigNumerator = 4;
  c.timeSigDenominator = 4;
  return c;
}

// Parameter changes of one queue with one point, at the start of the block.
struct OneChange
{
  ParamQueue queue;
  // changes keeps a pointer to queue. A copy would still point at the original's queue, so copying
  // is deleted.
  ParamChanges changes;
  OneChange(uint32_t id, double value)
  {
    queue.id = id;
    queue.points = {{0, value}};
    changes.queues.push_back(&queue);
  }
  OneChange(const OneChange&) = delete;
  OneChange& operator=(const OneChange&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Module and factory

TEST(Vst3Module, ExportsAreUndecoratedAndTheFactoryDescribesOneClass)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.factory) << lib.error;
  // The exports must exist under their plain names; the decorated forms checked below must not.
  EXPECT_TRUE(GetProcAddress(lib.module, "GetPluginFactory"));
  EXPECT_TRUE(GetProcAddress(lib.module, "InitDll"));
  EXPECT_TRUE(GetProcAddress(lib.module, "ExitDll"));
  EXPECT_FALSE(GetProcAddress(lib.module, "GetPluginFactory@0"));
  EXPECT_FALSE(GetProcAddress(lib.module, "_GetPluginFactory@0"));

  Obj f = lib.factory;
  const FactoryVtbl* vt = V<FactoryVtbl>(f);
  FactoryInfo fi;
  // The 0x55 filler shows any byte the plug-in leaves unwritten. A zero in vendor[63] means the
  // field is cleared to its end, not just terminated.
  std::memset(&fi, 0x55, sizeof(fi));
  ASSERT_EQ(kOk, vt->getFactoryInfo(f, &fi));
  EXPECT_STREQ("Skarvel", fi.vendor);
  EXPECT_EQ(0, fi.vendor[63]);
  EXPECT_NE(0, fi.url[0]);
  EXPECT_NE(nullptr, std::strchr(fi.email, '@'));
  EXPECT_EQ(16, fi.flags);
  ASSERT_EQ(1, vt->countClasses(f));

  // These 16 bytes must come back unchanged from all three class-info calls.
  const unsigned char cid[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F, 'S', 'k', 'v', 'l', 'T', 'l', 'v', 'n'};
  ClassInfo ci;
  ASSERT_EQ(kOk, vt->getClassInfo(f, 0, &ci));
  EXPECT_EQ(0, std::memcmp(cid, ci.cid, 16));
  EXPECT_EQ(0x7FFFFFFF, ci.cardinality);
  EXPECT_STREQ("Audio Module Class", ci.category);
  EXPECT_STREQ("Tolvane", ci.name);

  ClassInfo2 c2;
  // With the same filler, all-zero vendor bytes mean the plug-in cleared the whole field.
  std::memset(&c2, 0x55, sizeof(c2));
  ASSERT_EQ(kOk, vt->getClassInfo2(f, 0, &c2));
  EXPECT_EQ(0, std::memcmp(cid, c2.cid, 16));
  EXPECT_EQ(2u, c2.classFlags);
  EXPECT_STREQ("Fx|Dynamics", c2.subCategories);
  for (char c : c2.vendor)
    EXPECT_EQ(0, c);
  EXPECT_STREQ("1.1.0", c2.version);
  EXPECT_STREQ("VST 3.5.2", c2.sdkVersion);

  ClassInfoW cw;
  ASSERT_EQ(kOk, vt->getClassInfoUnicode(f, 0, &cw));
  EXPECT_EQ(0, std::memcmp(cid, cw.cid, 16));
  EXPECT_EQ("Tolvane", Narrow(cw.name));
  EXPECT_EQ("1.1.0", Narrow(cw.version));
  EXPECT_EQ("VST 3.5.2", Narrow(cw.sdkVersion));
  EXPECT_EQ(0, cw.vendor[0]);
  EXPECT_STREQ("Fx|Dynamics", cw.subCategories);

  // Index 1 is past the one class, and -1 is negative. A null info pointer must be refused rather
  // than written.
  EXPECT_NE(kOk, vt->getClassInfo(f, 1, &ci));
  EXPECT_NE(kOk, vt->getClassInfo2(f, -1, &c2));
  EXPECT_NE(kOk, vt->getFactoryInfo(f, nullptr));
}

TEST(Vst3Module, FactoryIsSharedAndRebuiltAfterItsLastRelease)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.factory) << lib.error;
  typedef Obj(HOSTCALL * GetFactoryProc)();
  GetFactoryProc get = (GetFactoryProc)(void*)GetProcAddress(lib.module, "GetPluginFactory");
  // Asking again answers the same object and adds a reference. It is given back at 808, after the
  // Query's own reference is dropped at 802.
  Obj again = get();
  EXPECT_EQ(lib.factory, again);
  // The factory answers its own interfaces, all on one object.
  EXPECT_EQ(again, Query(again, iid::IPluginFactory3)) << "IPluginFactory3";
  Release(again);
  // again still holds get's reference here, so it can still be queried.
  Obj f2 = Query(again, iid::IPluginFactory2);
  EXPECT_TRUE(f2);
  if (f2)
    Release(f2);
  EXPECT_EQ(nullptr, Query(again, iid::IComponent));
  Release(again);

  // Last release: a new factory with the same single class comes next.
  Release(lib.factory);
  lib.factory = get();
  ASSERT_TRUE(lib.factory);
  EXPECT_EQ(1, V<FactoryVtbl>(lib.factory)->countClasses(lib.factory));
  ClassInfo2 c2;
  ASSERT_EQ(kOk, V<FactoryVtbl>(lib.factory)->getClassInfo2(lib.factory, 0, &c2));
  EXPECT_STREQ("Tolvane", c2.name);
}

TEST(Vst3Module, CreateInstanceAnswersTheRequestedInterfaceOrNothing)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.factory) << lib.error;
  const FactoryVtbl* vt = V<FactoryVtbl>(lib.factory);
  struct Case
  {
    const Guid* cid;
    const Guid* iid;
    bool ok;
  } cases[] = {
      {&kTolvaneCid, &iid::IComponent, true},      {&kTolvaneCid, &iid::IAudioProcessor, true},
      {&kTolvaneCid, &iid::IEditController, true}, {&kTolvaneCid, &iid::FUnknown, true},
      {&kTolvaneCid, &iid::IPlugFrame, false},     {&iid::IComponent, &iid::IComponent, false},
  };
  for (const Case& c : cases)
  {
    // The non-null preset shows a failure that leaves the out pointer untouched instead of
    // clearing it.
    void* obj = (void*)0x1;
    tresult r = vt->createInstance(lib.factory, c.cid->raw(), c.iid->raw(), &obj);
    if (c.ok)
    {
      EXPECT_EQ(kOk, r);
      ASSERT_TRUE(obj);
      // Release answering 0 means the new instance held no reference of its own besides the
      // host's.
      EXPECT_EQ(0u, Release(obj)) << "the host holds the only reference";
    }
    else
    {
      EXPECT_NE(kOk, r);
      EXPECT_EQ(nullptr, obj);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Interfaces and initialisation

TEST_F(Vst3Host, EveryFaceAnswersEveryInterfaceOfTheOneObject)
{
  // Every face is queried from the component. Each entry of faces holds one reference, released at
  // 890.
  const Guid* supported[] = {&iid::IComponent,       &iid::IAudioProcessor,   &iid::IEditController,
                             &iid::IEditController2, &iid::IConnectionPoint,  &iid::IUnitInfo,
                             &iid::IMidiMapping,     &iid::IPluginBase,       &iid::FUnknown};
  std::vector<Obj> faces;
  for (const Guid* g : supported)
  {
    Obj f = Query(inst.component, *g);
    ASSERT_TRUE(f);
    faces.push_back(f);
  }
  Obj identity = Query(inst.component, iid::FUnknown);
  for (Obj from : faces)
  {
    for (size_t k = 0; k < sizeof(supported) / sizeof(supported[0]); ++k)
    {
      Obj again = Query(from, *supported[k]);
      ASSERT_TRUE(again);
      // For IPluginBase only a non-null answer is checked. The other interfaces must answer the
      // very pointer first obtained for them.
      if (supported[k] != &iid::IPluginBase)
      {
        EXPECT_EQ(faces[k], again) << "interface " << k;
      }
      Release(again);
    }
    Obj u = Query(from, iid::FUnknown);
    EXPECT_EQ(identity, u);
    Release(u);
    // An interface the object lacks answers kNoInterface and must clear the preset out pointer.
    void* none = (void*)0x1;
    EXPECT_EQ(kNoInterface, V<UnknownVtbl>(from)->queryInterface(from, iid::IPlugView.raw(), &none));
    EXPECT_EQ(nullptr, none);
  }
  // Reference counts come back to where they were.
  uint32_t before = AddRef(inst.component);
  for (Obj f : faces)
    Release(f);
  Release(identity);
  EXPECT_EQ(before - 1 - (uint32_t)faces.size() - 1, Release(inst.component));
  // The controller is the same object as the component, so no separate controller class is named.
  EXPECT_EQ(kNotImplemented, inst.C()->getControllerClassId(inst.component, nullptr));
}

TEST_F(Vst3Host, InitializeBuildsTheBusesAndAsksTheHostName)
{
  // Each row holds media type, direction, bus count, name and channels. The MIDI row has type 1,
  // and there is no type-1 output bus.
  struct BusCase
  {
    int32_t type, dir, count;
    const char* name;
    int32_t channels;
  } buses[] = {{0, 0, 1, "Main Input", 2}, {0, 1, 1, "Output", 2}, {1, 0, 1, "MIDI Input", 1}, {1, 1, 0, "", 0}};
  for (const BusCase& b : buses)
  {
    ASSERT_EQ(b.count, inst.C()->getBusCount(inst.component, b.type, b.dir));
    if (!b.count)
      continue;
    BusInfo info;
    ASSERT_EQ(kOk, inst.C()->getBusInfo(inst.component, b.type, b.dir, 0, &info));
    EXPECT_EQ(b.type, info.mediaType);
    EXPECT_EQ(b.dir, info.direction);
    EXPECT_EQ(b.channels, info.channelCount);
    EXPECT_EQ(b.name, Narrow(info.name));
    EXPECT_EQ(0, info.busType);
    EXPECT_EQ(1u, info.flags);
    // Index 1 is past the one bus of each kind.
    EXPECT_NE(kOk, inst.C()->getBusInfo(inst.component, b.type, b.dir, 1, &info));
  }
  uint64_t arr = 0;
  ASSERT_EQ(kOk, inst.P()->getBusArrangement(inst.processor, 0, 0, &arr));
  EXPECT_EQ(0x3u, arr);
  // A second initialize is refused and changes nothing: the values a host set and the state it
  // would save stay as they were.
  Flush(1, {0.2});
  Flush(kBypassId, {1.0});
  const double length = Normalized(1);
  EXPECT_NEAR(0.2, length, 0.5 / 99);
  std::vector<unsigned char> before = SaveState();
  // The refused initialize must not reset the flushed values, the bypass or the saved bytes.
  EXPECT_EQ(kFalse, inst.C()->initialize(inst.component, Face(&app)));
  EXPECT_EQ(before, SaveState());
  EXPECT_EQ(length, Normalized(1));
  EXPECT_EQ(1.0, Normalized(kBypassId));
  EXPECT_EQ(134, inst.E()->getParameterCount(inst.controller));

  // A context without IHostApplication still builds everything.
  BareContext bare;
  Instance other;
  ASSERT_TRUE(other.Create(SharedLibrary(), Face(&bare)));
  EXPECT_EQ(1, other.C()->getBusCount(other.component, 0, 0));
  EXPECT_EQ(134, other.E()->getParameterCount(other.controller));
  other.Destroy();
  // refs back at 1 means every reference the plug-in took on the context was given back.
  EXPECT_EQ(1, bare.refs) << "the context is let go at terminate";

  // Without any context as well, a second initialize is refused and registers nothing again.
  Instance bareless;
  // Created without a context, the instance is initialised here by hand. initialized is set so
  // Destroy calls terminate.
  ASSERT_TRUE(bareless.Create(SharedLibrary(), nullptr));
  ASSERT_EQ(kOk, bareless.C()->initialize(bareless.component, nullptr));
  bareless.initialized = true;
  EXPECT_EQ(kFalse, bareless.C()->initialize(bareless.component, nullptr));
  EXPECT_EQ(1, bareless.C()->getBusCount(bareless.component, 0, 0));
  EXPECT_EQ(1, bareless.C()->getBusCount(bareless.component, 0, 1));
  EXPECT_EQ(134, bareless.E()->getParameterCount(bareless.controller));
}

TEST_F(Vst3Host, InitializeRegistersTheHostParametersInOrder)
{
  // 134 parameters: preset, bypass, four audio parameters and 128 MIDI CC parameters with ids 4 to
  // 131.
  ASSERT_EQ(134, inst.E()->getParameterCount(inst.controller));
  struct ParamCase
  {
    int index;
    uint32_t id;
    const char* title;
    const char* units;
    int32_t flags;
    int32_t steps;
    double def;
  } cases[] = {
      {0, kPresetId, "Preset", "", 0x8000, 1, 0.0},
      {1, kBypassId, "Bypass", "", 0x10009, 1, 0.0},
      {2, 0, "Sync.", "", 9, 5, 0.0},
      {3, 1, "Lenght", "%", 1, 0, 49.0 / 99.0},
      {4, 2, "Smooth", "%", 1, 0, 49.0 / 99.0},
      {5, 3, "Punch", "%", 1, 0, 1.0},
      {6, 4, "MIDI CC", "", 1, 0, 0.0},
      {133, 131, "MIDI CC", "", 1, 0, 0.0},
  };
  for (const ParamCase& c : cases)
  {
    ParameterInfo pi;
    // The streamed message carries the index, so a failing row is named.
    ASSERT_EQ(kOk, inst.E()->getParameterInfo(inst.controller, c.index, &pi)) << c.index;
    EXPECT_EQ(c.id, pi.id) << c.index;
    EXPECT_EQ(c.title, Narrow(pi.title)) << c.index;
    EXPECT_EQ(c.units, Narrow(pi.units)) << c.index;
    EXPECT_EQ(c.flags, pi.flags) << c.index;
    EXPECT_EQ(c.steps, pi.stepCount) << c.index;
    EXPECT_NEAR(c.def, pi.defaultNormalizedValue, 1e-12) << c.index;
    EXPECT_EQ(0, pi.unitId) << c.index;
  }
  ParameterInfo pi;
  EXPECT_NE(kOk, inst.E()->getParameterInfo(inst.controller, 134, &pi));
  EXPECT_NE(kOk, inst.E()->getParameterInfo(inst.controller, -1, &pi));
  // "Sync." lists its six texts.
  const char* texts[] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};
  // Sync has stepCount 5, so i / 5.0 gives its six normalized values 0, 0.2 and so on up to 1.0.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(texts[i], ParamText(0, i / 5.0));
}

TEST_F(Vst3Host, BusArrangementsFollowTheChannelConfigurations)
{
  struct Case
  {
    std::vector<uint64_t> in, out;
    tresult result;
    uint64_t inArr, outArr;
    const char* inName;
  } cases[] = {
      {{0x3}, {0x3}, kOk, 0x3, 0x3, "Main Input"},
      {{0x80000}, {0x80000}, kOk, 0x80000, 0x80000, "Input"},
      {{0x80000}, {0x3}, kFalse, 0x80000, 0x80000, "Input"},
      {{0x3}, {0x3}, kOk, 0x3, 0x3, "Input"},
      {{0x5}, {0x3}, kOk, 0x3, 0x3, "Input"},
      {{0x3, 0x3}, {0x3}, kFalse, 0x3, 0x3, "Input"},
  };
  // The rows run on one instance, and each starts from what the row before left. Once the mono
  // pair is taken, the input bus stays named "Input" even after stereo returns. The refused rows
  // keep the previous arrangement. {0x5} is accepted but stored as 0x3.
  for (const Case& c : cases)
  {
    std::vector<uint64_t> in = c.in, out = c.out;
    EXPECT_EQ(c.result, inst.P()->setBusArrangements(inst.processor, in.data(), (int32_t)in.size(), out.data(),
                                                     (int32_t)out.size()));
    uint64_t a = 0, b = 0;
    ASSERT_EQ(kOk, inst.P()->getBusArrangement(inst.processor, 0, 0, &a));
    ASSERT_EQ(kOk, inst.P()->getBusArrangement(inst.processor, 1, 0, &b));
    EXPECT_EQ(c.inArr, a);
    EXPECT_EQ(c.outArr, b);
    BusInfo info;
    ASSERT_EQ(kOk, inst.C()->getBusInfo(inst.component, 0, 0, 0, &info));
    EXPECT_EQ(c.inName, Narrow(info.name));
  }
  // Null arrays with non-zero counts are refused; null out pointers answer kInvalidArgument.
  EXPECT_NE(kOk, inst.P()->setBusArrangements(inst.processor, nullptr, 1, nullptr, 1));
  EXPECT_EQ(kInvalidArgument, inst.C()->getBusInfo(inst.component, 0, 0, 0, nullptr));
  EXPECT_EQ(kInvalidArgument, inst.P()->getBusArrangement(inst.processor, 0, 0, nullptr));
  EXPECT_NE(kOk, inst.E()->getParameterInfo(inst.controller, 0, nullptr));
}

TEST_F(Vst3Host, SampleSizesAndProcessingSetUp)
{
  // Sample sizes 0 and 1 are the two the plug-in processes. Any other size is refused by
  // canProcessSampleSize and by setupProcessing.
  for (int32_t size : {0, 1})
    EXPECT_EQ(kOk, inst.P()->canProcessSampleSize(inst.processor, size));
  for (int32_t size : {2, -1})
    EXPECT_EQ(kFalse, inst.P()->canProcessSampleSize(inst.processor, size));
  EXPECT_EQ(kFalse, inst.Setup(2, 512, 44100));
  // A negative largest block or a NaN rate is refused as well.
  EXPECT_NE(kOk, inst.Setup(0, -5, 44100));
  EXPECT_NE(kOk, inst.Setup(0, 512, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(kOk, inst.Setup(0, 512, 48000));
  EXPECT_EQ(kOk, inst.C()->setActive(inst.component, 1));
  EXPECT_EQ(0u, inst.P()->getLatencySamples(inst.processor));
  EXPECT_EQ(0u, inst.P()->getTailSamples(inst.processor));
  EXPECT_EQ(kOk, inst.C()->setActive(inst.component, 0));
}

// ---------------------------------------------------------------------------------------------
// Processing

// A bypassed block of the given sample size after a set-up of setupSize: the input comes out
// exactly, and nothing is written outside the output buffers.
template <class T> void BypassPassesAudioThrough(Instance& inst, int32_t setupSize, int32_t size)
{
  ASSERT_EQ(kOk, inst.Setup(setupSize, 256, 44100));
  ASSERT_EQ(kOk, inst.C()->setActive(inst.component, 1));
  GuardedChannels<T> in(2, 256, 0), out(2, 256, 0);
  FillNoise(in, 7);
  AudioBusBuffers ib = in.Bus(), ob = out.Bus();
  // The bypass arrives in the same block as the audio, so it takes effect before that block is
  // rendered.
  OneChange bypassOn(kBypassId, 1.0);
  ProcessData d;
  std::memset(&d, 0, sizeof(d));
  d.symbolicSampleSize = size;
  d.numSamples = 256;
  d.numInputs = 1;
  d.numOutputs = 1;
  d.inputs = &ib;
  d.outputs = &ob;
  d.inputParameterChanges = Face(&bypassOn.changes);
  ASSERT_EQ(kOk, inst.P()->process(inst.processor, &d));
  // Exact equality, not nearness: a bypassed block must copy each input sample unchanged.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(in.ch(c)[i], out.ch(c)[i]) << "channel " << c << " frame " << i;
  EXPECT_TRUE(out.GuardsIntact());
}

// The block's own sample size decides how its buffers are read and written, also when the
// set-up said the other one.
TEST_F(Vst3Host, BypassCopiesInputToOutputExactlyOnBothPaths)
{
  // The four calls run on one instance and cover every pairing of set-up size and block size.
  BypassPassesAudioThrough<float>(inst, 0, 0);
  BypassPassesAudioThrough<double>(inst, 1, 1);
  BypassPassesAudioThrough<float>(inst, 1, 0);
  BypassPassesAudioThrough<double>(inst, 0, 1);
}

// A block whose sample size is neither 32 nor 64 bits is refused: its buffers stay as they were
// and its parameter changes are not applied.
TEST_F(Vst3Host, BlocksOfOtherSampleSizesAreRefused)
{
  ASSERT_EQ(kOk, inst.Setup(1, 128, 44100));
  ASSERT_EQ(kOk, inst.C()->setActive(inst.component, 1));
  for (int32_t size : {2, -1})
  {
    GuardedChannels<double> in(2, 128, 0.5), out(2, 128, 9.0);
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    OneChange bypassOn(kBypassId, 1.0);
    // The block also carries a bypass change. Normalized staying 0 shows a refused block applies
    // none of its parameter changes.
    EXPECT_EQ(kInvalidArgument, Process(size, 128, &ib, 1, &ob, 1, &bypassOn.changes)) << size;
    EXPECT_TRUE(out.AllEqual(9.0)) << size;
    EXPECT_TRUE(in.AllEqual(0.5)) << size;
    EXPECT_TRUE(out.GuardsIntact()) << size;
    EXPECT_EQ(0.0, Normalized(kBypassId)) << size;
  }
}

TEST_F(Vst3Host, BypassQueueTakesTheLastPointOfTheBlock)
{
  struct Case
  {
    std::vector<double> points;
    double bypass;
  } cases[] = {{{0.2, 0.9, 0.4}, 0.0}, {{0.5}, 0.0}, {{0.51}, 1.0}, {{0.9, 2.0}, 1.0}, {{1.0, -3.0}, 0.0}};
  for (const Case& c : cases)
  {
    Flush(kBypassId, c.points);
    EXPECT_EQ(c.bypass, Normalized(kBypassId));
  }
  // The set-up leaves bypass as it is.
  Flush(kBypassId, {1.0});
  // A new set-up must keep the bypass the host last set.
  ASSERT_EQ(kOk, inst.Setup(0, 128, 44100));
  EXPECT_EQ(1.0, Normalized(kBypassId));
}

TEST_F(Vst3Host, ParameterQueuesApplyTheirLastPointAndSkipWhatTheyCannotDeliver)
{
  Flush(1, {0.9, 0.1, 0.25});
  EXPECT_NEAR(0.25, Normalized(1), 0.5 / 99);

  // Each queue tests one skip. empty has no points, so parameter 1 stays at 0.25. failing cannot
  // deliver its point, so parameter 2 is unchanged. unknown has no such id. hugeCc lies past the
  // last MIDI CC id, 131.
  ParamQueue empty, failing, unknown, hugeCc;
  empty.id = 1;
  failing.id = 2;
  failing.points = {{0, 0.0}};
  failing.failGetPoint = true;
  unknown.id = 0x7FFFFFF0;
  unknown.points = {{0, 1.0}};
  hugeCc.id = 4 + 300;
  hugeCc.points = {{0, 1.0}};
  ParamChanges pc;
  // A null entry in the list is skipped as well, and the block still answers kOk.
  pc.queues = {&empty, nullptr, &failing, &unknown, &hugeCc};
  double before2 = Normalized(2);
  ASSERT_EQ(kOk, Process(0, 0, nullptr, 0, nullptr, 0, &pc));
  EXPECT_NEAR(0.25, Normalized(1), 0.5 / 99);
  EXPECT_EQ(before2, Normalized(2));

  // NaN is no value; values outside 0..1 are clamped.
  Flush(3, {std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(1.0, Normalized(3));
  Flush(3, {-7.0});
  EXPECT_EQ(0.0, Normalized(3));
}

TEST_F(Vst3Host, PresetParameterRecallsTheDefaultPreset)
{
  Flush(1, {0.0});
  Flush(3, {0.0});
  // 0.99 selects program 0, the one factory program, which restores the defaults 49/99 for Lenght
  // and 1.0 for Punch.
  Flush(kPresetId, {0.99});
  EXPECT_NEAR(49.0 / 99.0, Normalized(1), 1e-9);
  EXPECT_NEAR(1.0, Normalized(3), 1e-9);
  Flush(1, {0.0});
  Flush(kPresetId, {1.0}); // index 1 does not exist: nothing happens
  EXPECT_EQ(0.0, Normalized(1));
  Flush(kPresetId, {0.0});
  EXPECT_NEAR(49.0 / 99.0, Normalized(1), 1e-9);
  // After a recall the preset parameter itself reads 0 again.
  EXPECT_EQ(0.0, Normalized(kPresetId));
}

TEST_F(Vst3Host, MidiEventsAndControllersDoNotDisturbTheAudio)
{
  ASSERT_EQ(kOk, inst.Setup(0, 128, 44100));
  ASSERT_EQ(kOk, inst.C()->setActive(inst.component, 1));
  // Bypass is on, so the output can be compared exactly with the input.
  Flush(kBypassId, {1.0});
  GuardedChannels<float> in(2, 128, 0), out(2, 128, 0);
  FillNoise(in, 3);
  AudioBusBuffers ib = in.Bus(), ob = out.Bus();
  EventList ev;
  // The events carry an offset outside the block, a channel and pitch out of range, a NaN velocity
  // and an event of type 2. None may disturb the block.
  ev.AddNoteOn(12, 2, 60, 0.5f);
  ev.AddNoteOn(-5, 99, 300, std::numeric_limits<float>::quiet_NaN());
  ev.AddNoteOff(5000, 0, 60);
  Event other;
  std::memset(&other, 0, sizeof(other));
  other.type = 2;
  ev.events.push_back(other);
  ParamQueue cc;
  // The queue sets MIDI CC 7, whose parameter id is 4 + 7.
  cc.id = 4 + 7;
  cc.points = {{0, 1.0}};
  ParamChanges pc;
  pc.queues.push_back(&cc);
  ASSERT_EQ(kOk, Process(0, 128, &ib, 1, &ob, 1, &pc, &ev));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 128; ++i)
      ASSERT_EQ(in.ch(c)[i], out.ch(c)[i]);
}

TEST_F(Vst3Host, PlayingTransportDucksTheSignalAlikeOnBothPaths)
{
  const int n = 512, blocks = 40;
  std::vector<double> result[2];
  for (int path = 0; path < 2; ++path)
  {
    // Each path gets its own fresh instance, so the two renders start from the same state.
    Instance one;
    ASSERT_TRUE(one.Create(SharedLibrary(), Face(&app)));
    ASSERT_EQ(kOk, one.Setup(path, n, 44100));
    ASSERT_EQ(kOk, one.C()->setActive(one.component, 1));
    double sumIn = 0, sumOut = 0;
    for (int b = 0; b < blocks; ++b)
    {
      // The position in quarter notes is samples * tempo / (60 * rate). Block 10 starts at 5120 *
      // 120 / 2646000 = 0.232. Forty blocks of 512 cover about 0.46 s, just under one beat at 120.
      ProcessContext ctx = PlayingContext(120.0, (double)(b * n) * 120.0 / (60.0 * 44100.0), 44100, b * n);
      ProcessData d;
      std::memset(&d, 0, sizeof(d));
      d.symbolicSampleSize = path;
      d.numSamples = n;
      d.numInputs = d.numOutputs = 1;
      d.processContext = &ctx;
      if (path == 0)
      {
        GuardedChannels<float> in(2, n, 0.5f), out(2, n, 0);
        AudioBusBuffers ib = in.Bus(), ob = out.Bus();
        d.inputs = &ib;
        d.outputs = &ob;
        ASSERT_EQ(kOk, one.P()->process(one.processor, &d));
        ASSERT_TRUE(out.GuardsIntact());
        for (int i = 0; i < n; ++i)
        {
          // The output may not exceed the 0.5 input, apart from float rounding.
          ASSERT_LE(std::fabs(out.ch(0)[i]), 0.5f + 1e-6f);
          sumIn += 0.5;
          sumOut += out.ch(0)[i];
          result[0].push_back(out.ch(1)[i]);
        }
      }
      else
      {
        GuardedChannels<double> in(2, n, 0.5), out(2, n, 0);
        AudioBusBuffers ib = in.Bus(), ob = out.Bus();
        d.inputs = &ib;
        d.outputs = &ob;
        ASSERT_EQ(kOk, one.P()->process(one.processor, &d));
        ASSERT_TRUE(out.GuardsIntact());
        for (int i = 0; i < n; ++i)
          result[1].push_back(out.ch(1)[i]);
      }
    }
    if (path == 0)
    {
      EXPECT_LT(sumOut, 0.9 * sumIn) << "the level is pulled down once per beat";
    }
  }
  // The float and double paths must give the same right channel within 1e-6.
  ASSERT_EQ(result[0].size(), result[1].size());
  for (size_t i = 0; i < result[0].size(); ++i)
    ASSERT_NEAR(result[0][i], result[1][i], 1e-6) << i;
}

TEST_F(Vst3Host, ParameterFlushWithoutBuffersAppliesChanges)
{
  ASSERT_EQ(kOk, inst.Setup(0, 256, 44100));
  ASSERT_EQ(kOk, inst.C()->setActive(inst.component, 1));
  ParamQueue q;
  q.id = 2;
  q.points = {{0, 0.0}};
  ParamChanges pc;
  pc.queues.push_back(&q);
  // A flush with no buses applies its changes while the instance is active too.
  EXPECT_EQ(kOk, Process(0, 0, nullptr, 0, nullptr, 0, &pc));
  EXPECT_EQ(0.0, Normalized(2));
}

// Blocks the set-up does not allow, inactive buses, null pointers and blocks without buses
// neither overrun nor write into earlier buffers.
TEST_F(Vst3Host, UnusualBlocksStayInsideTheirBuffers)
{
  {
    // Before any set-up.
    GuardedChannels<float> in(2, 300, 0.5f), out(2, 300, 7.0f);
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    // Before any set-up the block still answers kOk. It writes silence over the 7.0 filler and
    // nothing past the frames.
    EXPECT_EQ(kOk, Process(0, 300, &ib, 1, &ob, 1));
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_TRUE(out.AllEqual(0.0f));
  }
  ASSERT_EQ(kOk, inst.Setup(0, 128, 44100));
  ASSERT_EQ(kOk, inst.C()->setActive(inst.component, 1));
  {
    // Longer than the set-up's maximum.
    GuardedChannels<float> in(2, 1000, 0.5f), out(2, 1000, 7.0f);
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    // 1000 frames exceed the set-up's 128. The block must stay inside the host's buffers, and it
    // also answers with silence.
    EXPECT_EQ(kOk, Process(0, 1000, &ib, 1, &ob, 1));
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_TRUE(out.AllEqual(0.0f));
  }
  {
    // Null channel pointers in active buses, and a negative frame count.
    GuardedChannels<float> in(2, 128, 0.5f), out(2, 128, 7.0f);
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    // Nulling after Bus is seen, because ib points into in.ptrs.
    in.ptrs[1] = nullptr;
    out.ptrs[0] = nullptr;
    EXPECT_EQ(kOk, Process(0, 128, &ib, 1, &ob, 1));
    EXPECT_TRUE(out.GuardsIntact());
    AudioBusBuffers nullIn{2, 0, nullptr}, nullOut{2, 0, nullptr};
    EXPECT_EQ(kOk, Process(0, 128, &nullIn, 1, &nullOut, 1));
    // A negative frame count must write nothing.
    EXPECT_EQ(kOk, Process(0, -4, &ib, 1, &ob, 1));
    EXPECT_TRUE(out.GuardsIntact());
  }
  {
    // A normal block, then blocks without buses: the earlier buffers stay untouched.
    GuardedChannels<float> in(2, 128, 0.5f), out(2, 128, 0.0f);
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    ASSERT_EQ(kOk, Process(0, 128, &ib, 1, &ob, 1));
    // The outputs are overwritten after the normal block. The plug-in must not write through
    // pointers it kept from an earlier block.
    for (auto& s : out.store)
      std::fill(s.begin() + GuardedChannels<float>::kGuard, s.end() - GuardedChannels<float>::kGuard, 3.0f);
    EXPECT_EQ(kOk, Process(0, 128, nullptr, 0, nullptr, 0));
    EXPECT_EQ(kOk, Process(0, 128, &ib, 1, nullptr, 0));
    EXPECT_TRUE(out.AllEqual(3.0f));
    EXPECT_TRUE(out.GuardsIntact());
  }
  {
    // An output bus the host deactivated is left alone; an inactive input with no pointers.
    ASSERT_EQ(kOk, inst.C()->activateBus(inst.component, 0, 1, 0, 0));
    ASSERT_EQ(kOk, inst.C()->activateBus(inst.component, 0, 0, 0, 0));
    GuardedChannels<float> out(2, 128, 9.0f);
    AudioBusBuffers ib{2, 0, nullptr}, ob = out.Bus();
    EXPECT_EQ(kOk, Process(0, 128, &ib, 1, &ob, 1));
    EXPECT_TRUE(out.AllEqual(9.0f));
    EXPECT_TRUE(out.GuardsIntact());
  }
  {
    // 64-bit blocks without buses after a normal one.
    ASSERT_EQ(kOk, inst.C()->activateBus(inst.component, 0, 1, 0, 1));
    ASSERT_EQ(kOk, inst.C()->activateBus(inst.component, 0, 0, 0, 1));
    ASSERT_EQ(kOk, inst.Setup(1, 128, 44100));
    GuardedChannels<double> in(2, 128, 0.5), out(2, 128, 0.0);
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    ASSERT_EQ(kOk, Process(1, 128, &ib, 1, &ob, 1));
    for (auto& s : out.store)
      std::fill(s.begin() + GuardedChannels<double>::kGuard, s.end() - GuardedChannels<double>::kGuard, 3.0);
    EXPECT_EQ(kOk, Process(1, 128, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(out.AllEqual(3.0));
    // A mono host bus on the stereo plug-in.
    GuardedChannels<double> mono(1, 128, 0.25), out2(2, 128, 0.0);
    AudioBusBuffers mb = mono.Bus(), ob2 = out2.Bus();
    EXPECT_EQ(kOk, Process(1, 128, &mb, 1, &ob2, 1));
    EXPECT_TRUE(out2.GuardsIntact());
  }
  ProcessData* none = nullptr;
  // A null ProcessData is refused rather than read.
  EXPECT_NE(kOk, inst.P()->process(inst.processor, none));
}

// After a stereo block, inputs the host stops feeding (a mono bus, null pointers, a block
// without buses) read silence, never the audio of an earlier block. Bypass shows the inputs.
TEST_F(Vst3Host, InputsNoLongerFedReadSilence)
{
  ASSERT_EQ(kOk, inst.Setup(0, 128, 44100));
  ASSERT_EQ(kOk, inst.C()->setActive(inst.component, 1));
  // With bypass on, each output shows what the plug-in read as input.
  Flush(kBypassId, {1.0});
  // Noise on both channels before each case, so a read of stale input would show as noise rather
  // than silence.
  auto stereoBlock = [&] {
    GuardedChannels<float> in(2, 128, 0), out(2, 128, 0);
    FillNoise(in, 11);
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    ASSERT_EQ(kOk, Process(0, 128, &ib, 1, &ob, 1));
    ASSERT_EQ(in.ch(1)[5], out.ch(1)[5]);
  };
  stereoBlock();
  {
    GuardedChannels<float> mono(1, 128, 0.25f), out(2, 128, 9.0f);
    AudioBusBuffers mb = mono.Bus(), ob = out.Bus();
    ASSERT_EQ(kOk, Process(0, 128, &mb, 1, &ob, 1));
    for (int i = 0; i < 128; ++i)
    {
      // The mono channel passes through on channel 0, and the missing second input reads as
      // silence.
      ASSERT_EQ(0.25f, out.ch(0)[i]);
      ASSERT_EQ(0.0f, out.ch(1)[i]) << i;
    }
  }
  stereoBlock();
  {
    GuardedChannels<float> in(2, 128, 0.5f), out(2, 128, 9.0f);
    in.ptrs[1] = nullptr;
    AudioBusBuffers ib = in.Bus(), ob = out.Bus();
    ASSERT_EQ(kOk, Process(0, 128, &ib, 1, &ob, 1));
    // Channel 0 still carries its 0.5 input. Only the nulled channel 1 must read silence.
    EXPECT_TRUE(out.AllEqual(0.0f) == false);
    for (int i = 0; i < 128; ++i)
      ASSERT_EQ(0.0f, out.ch(1)[i]) << i;
  }
  stereoBlock();
  {
    GuardedChannels<float> out(2, 128, 9.0f);
    AudioBusBuffers ob = out.Bus();
    // With no input bus at all, both outputs are silence.
    ASSERT_EQ(kOk, Process(0, 128, nullptr, 0, &ob, 1));
    EXPECT_TRUE(out.AllEqual(0.0f));
  }
}

// ---------------------------------------------------------------------------------------------
// Controller side

TEST_F(Vst3Host, ParameterTextsAndConversions)
{
  EXPECT_EQ("8th", ParamText(0, 0.0));
  EXPECT_EQ("1 bar", ParamText(0, 1.0));
  EXPECT_EQ("100", ParamText(3, 1.0));
  EXPECT_EQ("1", ParamText(1, 0.0));
  // Hostile values give the text of the clamped value, inside the buffer.
  EXPECT_EQ(ParamText(1, 1.0), ParamText(1, 1e300));
  EXPECT_EQ(ParamText(1, 0.0), ParamText(1, -5.0));
  EXPECT_EQ(ParamText(1, 0.0), ParamText(1, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(ParamText(0, 1.0), ParamText(0, std::numeric_limits<double>::infinity()));
  // Bypass, preset and MIDI CC parameters and an unknown id have no text by value.
  for (uint32_t id : {kBypassId, kPresetId, 4u, 131u, 999u})
    EXPECT_EQ("<false>", ParamText(id, 0.5)) << id;
  EXPECT_NE(kOk, inst.E()->getParamStringByValue(inst.controller, 1, 0.5, nullptr));

  std::u16string text = U16("4th");
  double v = -1;
  // "4th" is Sync's third text, index 2 of 5 steps, so 2 / 5 = 0.4.
  ASSERT_EQ(kOk, inst.E()->getParamValueByString(inst.controller, 0, &text[0], &v));
  EXPECT_NEAR(0.4, v, 1e-12);
  EXPECT_DOUBLE_EQ(100.0, inst.E()->normalizedParamToPlain(inst.controller, 1, 1.0));
  EXPECT_DOUBLE_EQ(1.0, inst.E()->plainParamToNormalized(inst.controller, 1, 100.0));
  EXPECT_DOUBLE_EQ(0.0, inst.E()->plainParamToNormalized(inst.controller, 1, -1e9));
  // An unknown id answers the value it was given.
  EXPECT_DOUBLE_EQ(5.0, inst.E()->plainParamToNormalized(inst.controller, 999, 5.0));

  EXPECT_EQ(kOk, inst.E()->setParamNormalized(inst.controller, 2, 0.5));
  // The tolerance is just over half a step of 1/99, for the stepping of the set value.
  EXPECT_NEAR(0.5, Normalized(2), 0.51 / 99);
  // Bypass and preset refuse values set from the controller and keep 0.
  EXPECT_EQ(kFalse, inst.E()->setParamNormalized(inst.controller, kBypassId, 1.0));
  EXPECT_EQ(0.0, Normalized(kBypassId));
  EXPECT_EQ(kFalse, inst.E()->setParamNormalized(inst.controller, kPresetId, 1.0));
  EXPECT_EQ(0.0, Normalized(kPresetId));
  // Id 10 is MIDI CC 6; it reads 0.
  EXPECT_EQ(0.0, Normalized(10));
  Obj c2 = Query(inst.component, iid::IEditController2);
  ASSERT_TRUE(c2);
  EXPECT_EQ(kOk, V<Controller2Vtbl>(c2)->setKnobMode(c2, 2));
  EXPECT_EQ(kFalse, V<Controller2Vtbl>(c2)->openHelp(c2, 0));
  EXPECT_EQ(kFalse, V<Controller2Vtbl>(c2)->openAboutBox(c2, 0));
  Release(c2);
}

TEST_F(Vst3Host, UnitsProgramListAndMidiMapping)
{
  Obj u = Query(inst.component, iid::IUnitInfo);
  ASSERT_TRUE(u);
  const UnitInfoVtbl* vt = V<UnitInfoVtbl>(u);
  EXPECT_EQ(1, vt->getUnitCount(u));
  UnitInfo ui;
  ASSERT_EQ(kOk, vt->getUnitInfo(u, 0, &ui));
  EXPECT_EQ(0, ui.id);
  EXPECT_EQ(-1, ui.parentUnitId);
  EXPECT_EQ(-1, ui.programListId);
  EXPECT_EQ("Root Unit", Narrow(ui.name));
  EXPECT_EQ(kFalse, vt->getUnitInfo(u, 1, &ui));
  EXPECT_EQ(kFalse, vt->getUnitInfo(u, -1, &ui));
  EXPECT_EQ(0, vt->getProgramListCount(u));
  ProgramListInfo pl;
  // Index 0 answers the preset list, its id the preset parameter's id. Index 1 is refused.
  ASSERT_EQ(kOk, vt->getProgramListInfo(u, 0, &pl));
  EXPECT_EQ((int32_t)kPresetId, pl.id);
  EXPECT_EQ("Factory Presets", Narrow(pl.name));
  EXPECT_EQ(1, pl.programCount);
  EXPECT_EQ(kFalse, vt->getProgramListInfo(u, 1, &pl));
  str128 name;
  // Program 0 is named "-". Program 7 answers kOk with an empty name. List id 0 is refused.
  ASSERT_EQ(kOk, vt->getProgramName(u, (int32_t)kPresetId, 0, name));
  EXPECT_EQ("-", Narrow(name));
  ASSERT_EQ(kOk, vt->getProgramName(u, (int32_t)kPresetId, 7, name));
  EXPECT_EQ("", Narrow(name));
  EXPECT_EQ(kFalse, vt->getProgramName(u, 0, 0, name));
  EXPECT_EQ(0, vt->getSelectedUnit(u));
  EXPECT_EQ(kNotImplemented, vt->selectUnit(u, 0));
  EXPECT_EQ(kNotImplemented, vt->hasProgramPitchNames(u, 0, 0));
  Release(u);

  Obj m = Query(inst.processor, iid::IMidiMapping);
  ASSERT_TRUE(m);
  struct Case
  {
    int16_t ctrl;
    tresult result;
    uint32_t id;
  } cases[] = {{7, kOk, 11}, {0, kOk, 4}, {127, kOk, 131}, {128, kFalse, 77}, {129, kFalse, 77}, {-1, kFalse, 77}};
  for (const Case& c : cases)
  {
    uint32_t id = 77;
    EXPECT_EQ(c.result, V<MidiMappingVtbl>(m)->getMidiControllerAssignment(m, 0, 3, c.ctrl, &id)) << c.ctrl;
    EXPECT_EQ(c.id, id) << c.ctrl;
  }
  Release(m);
}

// ---------------------------------------------------------------------------------------------
// State

std::vector<unsigned char> StateBytes(double a, double b, double c, double d, int32_t flag)
{
  // The state is the four doubles in the machine's byte order in bytes 0 to 31, then the int32
  // flag in bytes 32 to 35.
  std::vector<unsigned char> s(36);
  double v[4] = {a, b, c, d};
  std::memcpy(s.data(), v, 32);
  std::memcpy(s.data() + 32, &flag, 4);
  return s;
}

TEST_F(Vst3Host, StateIsThirtySixBytesWithTheBypassFlag)
{
  std::vector<unsigned char> s = SaveState();
  ASSERT_EQ(36u, s.size());
  double v[4];
  std::memcpy(v, s.data(), 32);
  // Fresh plain values are Lenght 50, Smooth 50 and Punch 100. v[0], the Sync value, is not
  // checked.
  EXPECT_EQ(50.0, v[1]);
  EXPECT_EQ(50.0, v[2]);
  EXPECT_EQ(100.0, v[3]);
  EXPECT_EQ(0, s[32] | s[33] | s[34] | s[35]);
  Flush(kBypassId, {1.0});
  s = SaveState();
  ASSERT_EQ(36u, s.size());
  // On this little-endian platform the flag's low byte comes first, so bypass on reads 1 at byte
  // 32.
  EXPECT_EQ(1, s[32]);
  EXPECT_EQ(0, s[33] | s[34] | s[35]);

  // Controller and component faces give the same bytes.
  MemStream viaController;
  ASSERT_EQ(kOk, inst.E()->getState(inst.controller, Face(&viaController)));
  EXPECT_EQ(s, viaController.data);

  // Failed or short writes are failures.
  MemStream failing, shortening;
  // Both streams refuse to take all the bytes, and getState must report that with kFalse.
  failing.failWrites = true;
  shortening.shortWrites = true;
  EXPECT_EQ(kFalse, inst.C()->getState(inst.component, Face(&failing)));
  EXPECT_EQ(kFalse, inst.C()->getState(inst.component, Face(&shortening)));
  EXPECT_NE(kOk, inst.C()->getState(inst.component, nullptr));
}

// The plain values of "Lenght", "Smooth" and "Punch", as the controller reports them.
std::vector<double> PlainValues(Instance& i)
{
  std::vector<double> plain;
  // Ids 1 to 3 are Lenght, Smooth and Punch, read normalized and turned into plain values by the
  // controller.
  for (uint32_t id = 1; id <= 3; ++id)
    plain.push_back(i.E()->normalizedParamToPlain(i.controller, id, i.E()->getParamNormalized(i.controller, id)));
  return plain;
}

void ExpectPlainValues(const std::vector<double>& expected, Instance& i)
{
  std::vector<double> plain = PlainValues(i);
  for (size_t k = 0; k < expected.size(); ++k)
    EXPECT_NEAR(expected[k], plain[k], 1e-9) << "parameter " << k + 1;
}

// Switches the bypass of an instance on through a parameter flush.
void BypassOn(Instance& i)
{
  ParamQueue q;
  q.id = kBypassId;
  q.points.push_back({0, 1.0});
  ParamChanges pc;
  pc.queues.push_back(&q);
  // A zeroed ProcessData means sample size 0, no frames and no buses: a parameter flush. ASSERT
  // stops only this helper.
  ProcessData d;
  std::memset(&d, 0, sizeof(d));
  d.inputParameterChanges = Face(&pc);
  ASSERT_EQ(kOk, i.P()->process(i.processor, &d));
  ASSERT_EQ(1.0, i.E()->getParamNormalized(i.controller, kBypassId));
}

// What arrives is loaded; only a whole state (values and flag) is a complete load, and only the
// plug-in's own bytes are read from the stream.
TEST_F(Vst3Host, StateLoadsWhatArrives)
{
  struct Case
  {
    const char* name;
    std::vector<unsigned char> bytes;
    int32_t perRead;
    bool bypassBefore;
    tresult result;
    std::vector<double> plain; // "Lenght", "Smooth", "Punch" afterwards
    double bypass;
  };
  // 40 bytes: a whole state with a zero flag, then four extra bytes the plug-in must leave unread.
  std::vector<unsigned char> forty = StateBytes(2, 30, 40, 60, 0);
  forty.insert(forty.end(), {1, 1, 1, 1});
  std::vector<unsigned char> thirtyTwo = StateBytes(2, 30, 40, 60, 0);
  thirtyTwo.resize(32);
  // 20 bytes hold doubles 0 and 1 and four bytes of the third. Lenght loads 30; Smooth and Punch
  // keep 50 and 100.
  std::vector<unsigned char> twenty = StateBytes(2, 30, 40, 60, 1);
  twenty.resize(20);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // bypassBefore shows which rows keep the earlier bypass. Only a state that reaches its flag sets
  // bypass, so "parameters only" keeps 1 while "10 bytes per read" loads flag 0. Flag 2 counts as
  // on.
  Case cases[] = {
      {"whole, flag 2", StateBytes(2, 30, 40, 60, 2), 1 << 20, false, kOk, {30, 40, 60}, 1.0},
      {"10 bytes per read", StateBytes(2, 70, 40, 60, 0), 10, true, kOk, {70, 40, 60}, 0.0},
      {"1 byte per read", StateBytes(2, 80, 40, 60, 1), 1, false, kOk, {80, 40, 60}, 1.0},
      {"4 bytes after the flag", forty, 1 << 20, true, kOk, {30, 40, 60}, 0.0},
      {"parameters only", thirtyTwo, 1 << 20, true, kFalse, {30, 40, 60}, 1.0},
      {"cut inside the third value", twenty, 1 << 20, true, kFalse, {30, 50, 100}, 1.0},
      {"empty", {}, 1 << 20, true, kFalse, {50, 50, 100}, 1.0},
      {"NaN for Lenght", StateBytes(2, nan, 40, 60, 1), 1 << 20, false, kOk, {50, 40, 60}, 1.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Instance fresh;
    ASSERT_TRUE(fresh.Create(SharedLibrary(), Face(&app)));
    if (c.bypassBefore)
      BypassOn(fresh);
    MemStream s;
    s.data = c.bytes;
    s.maxPerRead = c.perRead;
    EXPECT_EQ(c.result, fresh.C()->setState(fresh.component, Face(&s)));
    ExpectPlainValues(c.plain, fresh);
    EXPECT_EQ(c.bypass, fresh.E()->getParamNormalized(fresh.controller, kBypassId));
    // pos shows how far the plug-in read. A 40-byte stream stops at 36 and a 20-byte one at 20.
    EXPECT_EQ(std::min<int64_t>(36, (int64_t)c.bytes.size()), s.pos) << "only the plug-in's own bytes are read";
  }

  // The round trip restores the values through the controller's state calls too.
  ASSERT_EQ(kOk, inst.E()->setParamNormalized(inst.controller, 3, 0.25));
  std::vector<unsigned char> saved = SaveState();
  Instance other;
  ASSERT_TRUE(other.Create(SharedLibrary(), Face(&app)));
  MemStream s;
  s.data = saved;
  ASSERT_EQ(kOk, other.E()->setComponentState(other.controller, Face(&s)));
  EXPECT_EQ(Normalized(3), other.E()->getParamNormalized(other.controller, 3));
  EXPECT_NE(kOk, other.C()->setState(other.component, nullptr));
}

// The bypass survives the set-up that hosts make after loading a project (initialize, setState,
// setComponentState, setupProcessing, setActive) and at a change of sample rate: the audio plays
// through unchanged, and the host's value and the re-saved state say bypassed. An instance never
// bypassed ducks the same audio.
TEST_F(Vst3Host, BypassSurvivesTheSetUpInTheHostsUsualOrder)
{
  std::vector<unsigned char> bypassedProject;
  {
    Instance saved;
    // The saved instance goes out of scope here. Only the bytes of its bypassed state are kept.
    ASSERT_TRUE(saved.Create(SharedLibrary(), Face(&app)));
    BypassOn(saved);
    MemStream s;
    ASSERT_EQ(kOk, saved.C()->getState(saved.component, Face(&s)));
    bypassedProject = s.data;
  }
  const int n = 512, blocks = 40;
  enum Sequence { kLoadProject, kNewSampleRate, kNeverBypassed };
  struct Case
  {
    const char* name;
    Sequence sequence;
    double rate;
    bool bypassed;
  } cases[] = {{"project saved bypassed", kLoadProject, 44100, true},
               {"bypassed, then 48 kHz", kNewSampleRate, 48000, true},
               {"never bypassed", kNeverBypassed, 44100, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Instance one;
    ASSERT_TRUE(one.Create(SharedLibrary(), Face(&app)));
    if (c.sequence == kLoadProject)
    {
      MemStream s;
      s.data = bypassedProject;
      ASSERT_EQ(kOk, one.C()->setState(one.component, Face(&s)));
      // The same bytes are read again, as a host hands both calls one project. pos is rewound for
      // the second read.
      s.pos = 0;
      ASSERT_EQ(kOk, one.E()->setComponentState(one.controller, Face(&s)));
    }
    if (c.sequence == kNewSampleRate)
    {
      ASSERT_EQ(kOk, one.Setup(0, n, 44100));
      ASSERT_EQ(kOk, one.C()->setActive(one.component, 1));
      // Bypass is set while active at 44100; the instance is then deactivated and set up again at
      // c.rate.
      BypassOn(one);
      ASSERT_EQ(kOk, one.C()->setActive(one.component, 0));
    }
    ASSERT_EQ(kOk, one.Setup(0, n, c.rate));
    ASSERT_EQ(kOk, one.C()->setActive(one.component, 1));

    bool unchanged = true;
    for (int b = 0; b < blocks; ++b)
    {
      // The position in quarter notes follows each row's rate.
      ProcessContext ctx = PlayingContext(120.0, (double)(b * n) * 120.0 / (60.0 * c.rate), c.rate, b * n);
      GuardedChannels<float> in(2, n, 0.5f), out(2, n, 0);
      AudioBusBuffers ib = in.Bus(), ob = out.Bus();
      ProcessData d;
      std::memset(&d, 0, sizeof(d));
      d.symbolicSampleSize = 0;
      d.numSamples = n;
      d.numInputs = d.numOutputs = 1;
      d.inputs = &ib;
      d.outputs = &ob;
      d.processContext = &ctx;
      ASSERT_EQ(kOk, one.P()->process(one.processor, &d));
      ASSERT_TRUE(out.GuardsIntact());
      // A bypassed instance plays the constant 0.5 through exactly. A never-bypassed one ducks it,
      // so unchanged ends false.
      unchanged = unchanged && out.AllEqual(0.5f);
    }
    EXPECT_EQ(c.bypassed, unchanged);
    EXPECT_EQ(c.bypassed ? 1.0 : 0.0, one.E()->getParamNormalized(one.controller, kBypassId));
    MemStream resaved;
    ASSERT_EQ(kOk, one.C()->getState(one.component, Face(&resaved)));
    ASSERT_EQ(36u, resaved.data.size());
    // The flag's low byte in the re-saved state follows the bypass.
    EXPECT_EQ(c.bypassed ? 1 : 0, resaved.data[32]);
  }
}

// A read that answers false while handing over the last bytes: WaveLab's bytes are used; from any
// other host that portion is dropped and the state loads from what came before.
TEST_F(Vst3Host, FinalReadAnsweringFalseIsAcceptedOnlyFromWaveLab)
{
  struct Case
  {
    const char* host;
    int32_t perRead;
    tresult result;
    std::vector<double> plain; // "Lenght", "Smooth", "Punch" afterwards
    double bypass;
  } cases[] = {
      {"WaveLab 11", 1 << 20, kOk, {20, 40, 60}, 1.0},
      {"WaveLab 11", 10, kOk, {20, 40, 60}, 1.0},
      {"Cubase", 1 << 20, kFalse, {50, 50, 100}, 0.0}, // the one read is dropped: nothing loads
      {"Cubase", 16, kFalse, {20, 40, 60}, 0.0},       // the four flag bytes are dropped
      {"Cubase", 10, kFalse, {20, 40, 100}, 0.0},      // six bytes of "Punch" and the flag dropped
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.host) + ", " + std::to_string(c.perRead) + " bytes per read");
    // The plug-in learns the host's name from getName on this context.
    HostApplication host(c.host);
    Instance one;
    ASSERT_TRUE(one.Create(SharedLibrary(), Face(&host)));
    MemStream s;
    // With falseOnFinalRead the read that delivers the last bytes answers kResultFalse. At 16
    // bytes per read the reads are 16, 16 and 4: the dropped last read is the flag, so the values
    // load and bypass stays off.
    s.data = StateBytes(2, 20, 40, 60, 1);
    s.maxPerRead = c.perRead;
    s.falseOnFinalRead = true;
    EXPECT_EQ(c.result, one.C()->setState(one.component, Face(&s)));
    ExpectPlainValues(c.plain, one);
    EXPECT_EQ(c.bypass, one.E()->getParamNormalized(one.controller, kBypassId));
  }
}

// ---------------------------------------------------------------------------------------------
// Editor view

// Builds whose plug-in has no editor yet answer every view request with kResultFalse.
#if defined(TOLVANE_VST3_NO_EDITOR)
TEST_F(Vst3Host, ViewOfAPlugInWithoutEditorRefusesEverything)
{
  Obj view = inst.E()->createView(inst.controller, "editor");
  ASSERT_TRUE(view);
  const PlugViewVtbl* vt = V<PlugViewVtbl>(view);
  ViewRect r{0, 0, 0, 0};
  // Every query answers kFalse. removed still answers kOk.
  EXPECT_EQ(kFalse, vt->isPlatformTypeSupported(view, "HWND"));
  EXPECT_EQ(kFalse, vt->getSize(view, &r));
  HWND parent = MakeHostParentWindow();
  EXPECT_EQ(kFalse, vt->attached(view, parent, "HWND"));
  EXPECT_EQ(kOk, vt->removed(view));
  DestroyWindow(parent);
  Release(view);
}
#else
TEST_F(Vst3Host, ViewNamesTypesAndSize)
{
  // The view name must match "editor" exactly. Other names, other cases and null give no view.
  EXPECT_EQ(nullptr, inst.E()->createView(inst.controller, "Editor"));
  EXPECT_EQ(nullptr, inst.E()->createView(inst.controller, "editor2"));
  EXPECT_EQ(nullptr, inst.E()->createView(inst.controller, nullptr));
  Obj view = inst.E()->createView(inst.controller, "editor");
  ASSERT_TRUE(view);
  const PlugViewVtbl* vt = V<PlugViewVtbl>(view);
  EXPECT_EQ(kOk, vt->isPlatformTypeSupported(view, "HWND"));
  for (const char* t : {"HWND2", "NSView", "X11EmbedWindowID", "hwnd"})
    EXPECT_EQ(kFalse, vt->isPlatformTypeSupported(view, t)) << t;
  // The preset rectangle is fully overwritten with the editor's 600 by 400.
  ViewRect r{1, 2, 3, 4};
  ASSERT_EQ(kOk, vt->getSize(view, &r));
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(0, r.top);
  EXPECT_EQ(600, r.right);
  EXPECT_EQ(400, r.bottom);
  EXPECT_EQ(kOk, vt->onSize(view, nullptr));
  EXPECT_EQ(kFalse, vt->canResize(view));
  EXPECT_EQ(kFalse, vt->onFocus(view, 1));
  EXPECT_EQ(kFalse, vt->onWheel(view, 1.0f));
  // A null parent or a platform type other than "HWND" is refused, and no editor window is made.
  EXPECT_EQ(kFalse, vt->attached(view, nullptr, "HWND"));
  HWND parent = MakeHostParentWindow();
  ASSERT_TRUE(parent);
  EXPECT_EQ(kFalse, vt->attached(view, parent, "NSView"));
  EXPECT_EQ(nullptr, FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr));
  DestroyWindow(parent);

  // The view keeps the plug-in alive: the host may let the plug-in go first.
  inst.Destroy();
  EXPECT_EQ(kOk, vt->getSize(view, &r));
  EXPECT_EQ(0u, Release(view));
}

TEST_F(Vst3Host, ViewAttachesTheEditorWindowAndRemovesIt)
{
  HWND parent = MakeHostParentWindow();
  ASSERT_TRUE(parent);
  Obj view = inst.E()->createView(inst.controller, "editor");
  ASSERT_TRUE(view);
  const PlugViewVtbl* vt = V<PlugViewVtbl>(view);
  PlugFrame frame;
  EXPECT_EQ(kOk, vt->setFrame(view, Face(&frame)));
  // Three rounds show a removed view can be attached again, each time making a 600 by 400 child
  // and taking it away on removed.
  for (int round = 0; round < 3; ++round)
  {
    ASSERT_EQ(kOk, vt->attached(view, parent, "HWND")) << round;
    PumpMessages();
    HWND child = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr);
    ASSERT_TRUE(child) << round;
    RECT rc;
    GetClientRect(child, &rc);
    EXPECT_EQ(600, rc.right - rc.left);
    EXPECT_EQ(400, rc.bottom - rc.top);
    EXPECT_EQ(kOk, vt->removed(view));
    PumpMessages();
    EXPECT_EQ(nullptr, FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr)) << round;
  }
  ViewRect r{0, 0, 600, 400};
  EXPECT_EQ(kOk, vt->onSize(view, &r));
  // onSize from the host and three attachments never led the plug-in to ask the frame for a
  // resize.
  EXPECT_EQ(0, frame.resizes) << "the plug-in never asks to resize";
  Release(view);
  DestroyWindow(parent);
}

// Runs this program in another process and answers its first output line.
std::string RunSelf(const std::string& args)
{
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // The pipe's handles are made inheritable so the child can write to it. The read end is then
  // made non-inheritable, keeping the child from holding it.
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
    return "";
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::string cmd = std::string("\"") + exe + "\" " + args;
  BOOL ok = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The parent closes its write end. ReadFile then sees the end once the child exits, instead of
  // waiting on a write end the parent still holds.
  CloseHandle(writeEnd);
  std::string out;
  if (ok)
  {
    char buf[512];
    DWORD got = 0;
    while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0)
      out.append(buf, got);
    // The child's exit is awaited for at most 60 seconds after its output ends.
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  size_t line = out.find("snapshot ");
  // Without a final newline, find answers npos and substr takes the rest of the output.
  return line == std::string::npos ? "" : out.substr(line, out.find('\n', line) - line);
}

// A host that never calls InitDll sees the same editor, images included.
TEST_F(Vst3Host, EditorFindsItsImagesWithoutInitDll)
{
  std::string dll = PluginPathFromEnvironment();
  std::string withInit = RunSelf("snapshot \"" + dll + "\" init");
  std::string withoutInit = RunSelf("snapshot \"" + dll + "\" noinit");
  ASSERT_FALSE(withInit.empty());
  // Both child runs must print the same checksum and colour count, with and without InitDll.
  EXPECT_EQ(withInit, withoutInit);
  unsigned colours = 0;
  // Adding 8 skips "colours" and the space after it, leaving the count.
  ASSERT_EQ(1, std::sscanf(withInit.c_str() + withInit.find("colours") + 8, "%u", &colours));
  EXPECT_GT(colours, 8u) << "the background image is drawn";
}

// The handler given to the instance, and its editor view made and attached to a new host
// window: the editor's window, or null.
HWND AttachEditorView(Instance& inst, ComponentHandler& handler, HWND* parent, Obj* view)
{
  // The handler is set before the view is made, so the editor's gestures reach it. On failure the
  // caller still destroys whatever parent and view were made.
  if (inst.E()->setComponentHandler(inst.controller, Face(&handler)) != kOk)
    return nullptr;
  *parent = MakeHostParentWindow();
  *view = inst.E()->createView(inst.controller, "editor");
  if (!*parent || !*view || V<PlugViewVtbl>(*view)->attached(*view, *parent, "HWND") != kOk)
    return nullptr;
  // Pending messages are handled before the editor's child window is looked up.
  PumpMessages();
  return FindWindowExA(*parent, nullptr, "TolvaneWndClass", nullptr);
}

// A host that lets its references go with the editor still attached (no removed()) and a drag
// on a knob under way, in either order: the editor's window closes while the instance is whole,
// and the host hears the end of the drag.
TEST(Vst3Teardown, LettingGoOfAnAttachedViewMidDragClosesTheEditorFirst)
{
  for (bool terminateFirst : {false, true})
  {
    SCOPED_TRACE(terminateFirst ? "terminate and release, then the view" : "the view, then terminate and release");
    HostApplication app{"Vst3 Test Host"};
    Instance inst;
    ASSERT_TRUE(inst.Create(SharedLibrary(), Face(&app)));
    ComponentHandler handler;
    HWND parent = nullptr;
    Obj view = nullptr;
    HWND child = AttachEditorView(inst, handler, &parent, &view);
    ASSERT_TRUE(child);
    PressAndDragTheLengthKnob(child);
    // The editor holding the mouse capture shows the drag is under way.
    ASSERT_EQ(child, GetCapture());

    // Both orders are tested: release the instance before the view, or the view before the
    // instance.
    if (terminateFirst)
    {
      inst.Destroy();
      Release(view);
    }
    else
    {
      Release(view);
      EXPECT_FALSE(IsWindow(child)) << "the view took its window with it";
      inst.Destroy();
    }
    PumpMessages();
    std::string edges;
    for (auto& c : handler.calls)
      if (c.kind == 'b' || c.kind == 'e')
        edges += c.kind;
    // Exactly one begin and one end, however the host lets go.
    EXPECT_EQ("be", edges);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(nullptr, GetCapture());
    DestroyWindow(parent);
  }
}

// A host answering getName by terminating the instance, or by terminating it and initialising
// it with another context: what the host did stands. The outer initialize answers kFalse and
// builds nothing, so the buses and parameters are there once or not at all, a further
// initialize is refused exactly when the instance is initialised, and every reference on either
// context is given back by the end.
TEST(Vst3Reentry, AnInitializeOvertakenFromGetNameBuildsNothingTwice)
{
  for (bool again : {false, true})
  {
    SCOPED_TRACE(again ? "terminates and initialises" : "terminates");
    HostApplication first{"Vst3 Test Host"}, second{"REAPER"};
    Instance inst;
    ASSERT_TRUE(inst.Create(SharedLibrary(), nullptr));
    tresult inner = kNotImplemented;
    // OneAnswer runs this once from inside getName during the outer initialize. inner keeps
    // kNotImplemented when the instance is not initialised again.
    first.fromName.call = [&] {
      inst.C()->terminate(inst.component);
      if (again)
        inner = inst.C()->initialize(inst.component, Face(&second));
    };
    EXPECT_EQ(kFalse, inst.C()->initialize(inst.component, Face(&first)));
    EXPECT_EQ(again ? kOk : kNotImplemented, inner);
    const int32_t buses = again ? 1 : 0;
    // Only the inner initialize may build: 134 parameters and one bus of each kind, or nothing at
    // all.
    EXPECT_EQ(again ? 134 : 0, inst.E()->getParameterCount(inst.controller));
    EXPECT_EQ(buses, inst.C()->getBusCount(inst.component, 0, 0));
    EXPECT_EQ(buses, inst.C()->getBusCount(inst.component, 0, 1));
    EXPECT_EQ(buses, inst.C()->getBusCount(inst.component, 1, 0));
    // A further initialize is refused exactly when the inner one left the instance initialised.
    EXPECT_EQ(again ? kFalse : kOk, inst.C()->initialize(inst.component, nullptr));
    // initialized is set so Destroy calls terminate in both rows, and the references on both
    // contexts come back to 1.
    inst.initialized = true;
    inst.Destroy();
    EXPECT_EQ(1, first.refs);
    EXPECT_EQ(1, second.refs);
  }
}

// A host answering the release of an object the instance lets go of by calling back in: the
// replaced handler's release gives a third handler, and the context's release at terminate
// initialises the instance with another context. Nothing is released twice, and what the host
// gave from inside is kept, then given back when the instance is done with it.
TEST(Vst3Reentry, AReleaseAnsweredByCallingBackKeepsWhatTheHostGaveLast)
{
  HostApplication first{"Vst3 Test Host"}, second{"REAPER"};
  ComponentHandler replaced, given, third;
  Instance inst;
  ASSERT_TRUE(inst.Create(SharedLibrary(), Face(&first)));
  ASSERT_EQ(kOk, inst.E()->setComponentHandler(inst.controller, Face(&replaced)));
  // Releasing replaced, when given replaces it, sets third from inside that release.
  replaced.fromRelease.call = [&] { inst.E()->setComponentHandler(inst.controller, Face(&third)); };
  ASSERT_EQ(kOk, inst.E()->setComponentHandler(inst.controller, Face(&given)));
  EXPECT_EQ(1, replaced.refs) << "released once";
  EXPECT_EQ(1, given.refs) << "replaced from inside the release, and released once";
  // third is held by the test and by the plug-in. given, replaced from inside the release, was
  // released once and is back to 1.
  EXPECT_EQ(2, third.refs) << "the handler given last is kept";

  // terminate's release of first initialises the instance again with second from inside that
  // release.
  first.fromRelease.call = [&] { EXPECT_EQ(kOk, inst.C()->initialize(inst.component, Face(&second))); };
  ASSERT_EQ(kOk, inst.C()->terminate(inst.component));
  EXPECT_EQ(1, first.refs);
  EXPECT_EQ(2, second.refs) << "initialised from inside the release: the new context is kept";
  EXPECT_EQ(1, third.refs) << "terminate let go of the handler";
  EXPECT_EQ(134, inst.E()->getParameterCount(inst.controller));
  inst.Destroy();
  EXPECT_EQ(1, second.refs);
}

// The editor windows of ours in a host window.
int EditorWindowsIn(HWND parent)
{
  // FindWindowExA is given the last window found, so each call moves on to the next editor window.
  int n = 0;
  for (HWND w = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr); w;
       w = FindWindowExA(parent, w, "TolvaneWndClass", nullptr))
    ++n;
  return n;
}

// A press arrives while a drag's gesture is still open (its button-up was lost): it ends that
// gesture first, and the host answers the end by delivering a press waiting on another knob, by
// removing the view, or by removing it and attaching it again. The host hears begin and end
// pairs only, never two gestures open at once, and there is one editor window at most.
TEST_F(Vst3Host, EveryBeginHasItsEndWhateverTheHostAnswersToTheEndOfADrag)
{
  enum Answer
  {
    kPressAnotherKnob,
    kRemove,
    kRemoveAndAttachAgain,
  };
  struct Case
  {
    const char* name;
    Answer answer;
    const char* edges;  // b begin, e end, in order
  } cases[] = {
      {"a press on another knob", kPressAnotherKnob, "bebe"},
      {"the view removed", kRemove, "be"},
      {"the view removed and attached again", kRemoveAndAttachAgain, "be"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ComponentHandler handler;
    HWND parent = nullptr;
    Obj view = nullptr;
    HWND child = AttachEditorView(inst, handler, &parent, &view);
    ASSERT_TRUE(child);
    const PlugViewVtbl* vt = V<PlugViewVtbl>(view);
    PressAndDragTheLengthKnob(child);
    // The drag's begin came before react was set, so one gesture is already open.
    int open = 1, mostOpen = 1, mostWindows = 0;  // the drag's gesture is open
    bool answered = false;
    bool attached = true;
    // react counts open gestures and answers only the first end. A second begin while one is open
    // would raise mostOpen above 1.
    handler.react = [&](const ComponentHandler::Call& call) {
      if (call.kind == 'b') mostOpen = std::max(mostOpen, ++open);
      if (call.kind != 'e') return;
      --open;
      if (answered) return;
      answered = true;
      if (c.answer == kPressAnotherKnob)
      {
        // 226, 78 is a point on another knob in the same window.
        SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(226, 78));
      }
      else
      {
        vt->removed(view);
        attached = false;
        if (c.answer == kRemoveAndAttachAgain) attached = vt->attached(view, parent, "HWND") == kOk;
      }
      mostWindows = std::max(mostWindows, EditorWindowsIn(parent));
    };
    // The lost button-up: another press on the same knob.
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(79, 78));
    mostWindows = std::max(mostWindows, EditorWindowsIn(parent));
    // The button-up goes to whichever editor window exists now, which may be a new one after
    // attaching again.
    if (HWND under = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr))
      SendMessageA(under, WM_LBUTTONUP, 0, MAKELPARAM(79, 60));
    PumpMessages();
    handler.react = nullptr;
    EXPECT_TRUE(answered);
    EXPECT_EQ(1, mostOpen) << "never two gestures open";
    EXPECT_LE(mostWindows, 1);
    // One window if the view ended attached, none if removed.
    EXPECT_EQ(attached ? 1 : 0, EditorWindowsIn(parent));
    if (attached)
    {
      EXPECT_EQ(kOk, vt->removed(view));
    }
    EXPECT_EQ(0, EditorWindowsIn(parent));
    std::string edges;
    for (auto& call : handler.calls)
      if (call.kind == 'b' || call.kind == 'e') edges += call.kind;
    EXPECT_EQ(c.edges, edges);
    Release(view);
    DestroyWindow(parent);
    PumpMessages();
    // The handler goes with the row: the instance lets go of it first.
    EXPECT_EQ(kOk, inst.E()->setComponentHandler(inst.controller, nullptr));
    EXPECT_EQ(1, handler.refs);
  }
}

TEST_F(Vst3Host, EditorGesturesAndContextMenuReachTheHost)
{
  ComponentHandler handler;
  HWND parent = nullptr;
  Obj view = nullptr;
  HWND child = AttachEditorView(inst, handler, &parent, &view);
  ASSERT_TRUE(child);
  const PlugViewVtbl* vt = V<PlugViewVtbl>(view);

  // A drag on the "Lenght" knob (parameter 1, centred at 79, 78): one begin, values, one end.
  PressAndDragTheLengthKnob(child, 40);
  LetGoOfTheLengthKnob(child, 40);
  PumpMessages();
  ASSERT_GE(handler.calls.size(), 3u);
  EXPECT_EQ('b', handler.calls.front().kind);
  EXPECT_EQ(1u, handler.calls.front().id);
  EXPECT_EQ('e', handler.calls.back().kind);
  EXPECT_EQ(1u, handler.calls.back().id);
  int performs = 0;
  // Every perform is for parameter 1 and lies within 0 to 1.
  for (auto& c : handler.calls)
    if (c.kind == 'p')
    {
      ++performs;
      EXPECT_EQ(1u, c.id);
      EXPECT_GE(c.value, 0.0);
      EXPECT_LE(c.value, 1.0);
    }
  EXPECT_GT(performs, 0);
  EXPECT_GT(Normalized(1), 49.0 / 99.0) << "dragging up raises the value";

  // A right-button press on the "Sync." knob opens the host's menu for parameter 0 there.
  SendMessageA(child, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(520, 80));
  SendMessageA(child, WM_RBUTTONUP, 0, MAKELPARAM(520, 80));
  PumpMessages();
  EXPECT_EQ(1, handler.menuRequests);
  EXPECT_EQ(0u, handler.lastMenuParam);
  EXPECT_EQ(view, handler.lastMenuView);
  EXPECT_EQ(1, handler.menu.popups);
  EXPECT_EQ(520, handler.menu.lastX);
  EXPECT_EQ(80, handler.menu.lastY);
  // refs back at 1 means the plug-in released the menu after its popup.
  EXPECT_EQ(1, handler.menu.refs) << "the menu is released";

  EXPECT_EQ(kOk, vt->removed(view));
  Release(view);
  DestroyWindow(parent);
  inst.Destroy();
  // terminate must release the handler set through AttachEditorView.
  EXPECT_EQ(1, handler.refs) << "the handler is let go at terminate";
}

// The host attaches a second view while a knob in the first one is dragged: the editor's window
// moves, the drag ends as the old window goes, and the host answers that end by removing the
// view being attached, or by removing it and attaching it again. The host's last call holds: a
// view removed last shows no editor window and its attached answers kFalse; one attached again
// shows the one window.
TEST_F(Vst3Host, AViewRemovedFromInsideItsOwnAttachedShowsNoWindow)
{
  struct Case
  {
    const char* name;
    bool attachAgain;
    tresult attached; // what the second view's attached answers
    int windows;      // editor windows in the second host window afterwards
  } cases[] = {
      {"the view removed", false, kFalse, 0},
      {"the view removed and attached again", true, kOk, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ComponentHandler handler;
    HWND firstParent = nullptr;
    Obj first = nullptr;
    HWND child = AttachEditorView(inst, handler, &firstParent, &first);
    ASSERT_TRUE(child);
    HWND secondParent = MakeHostParentWindow(40, 40);
    Obj second = inst.E()->createView(inst.controller, "editor");
    ASSERT_TRUE(secondParent && second);
    const PlugViewVtbl* vt = V<PlugViewVtbl>(second);
    PressAndDragTheLengthKnob(child);
    bool answered = false;
    tresult inner = kNotImplemented;
    // react answers the drag's end, raised as the editor window moves to the second view. It
    // removes the view being attached, and attaches it again in one row.
    handler.react = [&](const ComponentHandler::Call& call) {
      if (call.kind != 'e' || answered) return;
      answered = true;
      vt->removed(second);
      if (c.attachAgain) inner = vt->attached(second, secondParent, "HWND");
    };
    // The outer attached answers kFalse when the view was removed from inside it. When the view
    // was attached again inside, it answers kOk.
    EXPECT_EQ(c.attached, vt->attached(second, secondParent, "HWND"));
    handler.react = nullptr;
    PumpMessages();
    EXPECT_TRUE(answered);
    if (c.attachAgain)
    {
      EXPECT_EQ(kOk, inner);
    }
    EXPECT_EQ(c.windows, EditorWindowsIn(secondParent));
    EXPECT_EQ(0, EditorWindowsIn(firstParent));
    // The window count over the whole thread equals the second view's count, so no editor window
    // is left anywhere else.
    EXPECT_EQ(c.windows, EditorWindowsOfThisThread()) << "no editor window anywhere else";
    std::string edges;
    for (auto& call : handler.calls)
      if (call.kind == 'b' || call.kind == 'e') edges += call.kind;
    EXPECT_EQ("be", edges);

    EXPECT_EQ(kOk, vt->removed(second));
    EXPECT_EQ(0, EditorWindowsOfThisThread());
    EXPECT_EQ(kOk, V<PlugViewVtbl>(first)->removed(first));
    Release(second);
    Release(first);
    DestroyWindow(secondParent);
    DestroyWindow(firstParent);
    PumpMessages();
    EXPECT_EQ(kOk, inst.E()->setComponentHandler(inst.controller, nullptr));
    EXPECT_EQ(1, handler.refs);
  }
}

// Terminate while a knob is dragged: the editor's window closes and the drag ends, and the host
// answers that end by attaching a second view and pressing a knob in the window it shows. That
// press's gesture ends too before terminate lets the handler go, and the window the host showed
// stays in its view.
TEST_F(Vst3Host, TerminateEndsAGestureBegunInAnswerToItsDragEnd)
{
  ComponentHandler handler;
  HWND firstParent = nullptr;
  Obj first = nullptr;
  HWND child = AttachEditorView(inst, handler, &firstParent, &first);
  ASSERT_TRUE(child);
  HWND secondParent = MakeHostParentWindow(40, 40);
  Obj second = inst.E()->createView(inst.controller, "editor");
  ASSERT_TRUE(secondParent && second);
  const PlugViewVtbl* vt = V<PlugViewVtbl>(second);
  PressAndDragTheLengthKnob(child);
  bool answered = false;
  // The end raised by terminate is answered by attaching the second view and pressing the Lenght
  // knob in the window it shows.
  handler.react = [&](const ComponentHandler::Call& call) {
    if (call.kind != 'e' || answered) return;
    answered = true;
    ASSERT_EQ(kOk, vt->attached(second, secondParent, "HWND"));
    HWND shown = FindWindowExA(secondParent, nullptr, "TolvaneWndClass", nullptr);
    ASSERT_TRUE(shown);
    SendMessageA(shown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(79, 78));
  };
  EXPECT_EQ(kOk, inst.C()->terminate(inst.component));
  inst.initialized = false;
  handler.react = nullptr;
  PumpMessages();
  EXPECT_TRUE(answered);
  std::string edges;
  for (auto& call : handler.calls)
    if (call.kind == 'b' || call.kind == 'e') edges += call.kind;
  // The second press's gesture must also end before terminate lets the handler go.
  EXPECT_EQ("bebe", edges) << "every begin the handler heard has its end";
  EXPECT_EQ(1, handler.refs) << "let go at terminate";
  // The window shown from inside the answer stays in the second view after terminate.
  EXPECT_EQ(1, EditorWindowsIn(secondParent)) << "the view the host showed last keeps the window";
  EXPECT_EQ(0, EditorWindowsIn(firstParent));

  if (HWND shown = FindWindowExA(secondParent, nullptr, "TolvaneWndClass", nullptr))
    SendMessageA(shown, WM_LBUTTONUP, 0, MAKELPARAM(79, 78));
  EXPECT_EQ(kOk, vt->removed(second));
  EXPECT_EQ(kOk, V<PlugViewVtbl>(first)->removed(first));
  EXPECT_EQ(0, EditorWindowsOfThisThread());
  Release(second);
  Release(first);
  DestroyWindow(secondParent);
  DestroyWindow(firstParent);
  PumpMessages();
  edges.clear();
  for (auto& call : handler.calls)
    if (call.kind == 'b' || call.kind == 'e') edges += call.kind;
  // The edges are collected again after every view and window is gone. They must still be the same
  // four.
  EXPECT_EQ("bebe", edges) << "nothing reached the handler once let go";
}
#endif

// ---------------------------------------------------------------------------------------------
// Render mode

TEST(Vst3Render, OptionsAreCheckedBeforeAnythingRuns)
{
  struct Case
  {
    std::vector<const char*> args;
    bool ok;
  } cases[] = {
      {{"--bpm", "128", "--ppq", "3.5", "--block", "64", "--sync", "1/2 bar"}, true},
      {{"--length", "1", "--smooth", "100", "--punch", "42"}, true},
      {{"--sync", "3rd"}, false},
      {{"--block", "0"}, false},
      {{"--block", "1.5"}, false},
      {{"--punch", "101"}, false},
      {{"--bpm"}, false},
      {{"--colour", "red"}, false},
  };
  // Only options are given, so a row is good only when the parse succeeds and leaves no paths.
  for (const Case& c : cases)
  {
    RenderOptions o;
    std::string error;
    std::vector<char*> argv;
    for (const char* a : c.args)
      argv.push_back(const_cast<char*>(a));
    std::vector<std::string> paths;
    const bool ok = ParseRenderArgs((int)argv.size(), argv.data(), o, paths, error) == RenderArgs::Ok;
    // The bad rows are an unknown sync text, a block of 0, a fractional block, a punch above 100,
    // an option missing its value, and an unknown option.
    EXPECT_EQ(c.ok, ok && paths.empty()) << error;
  }
}

TEST(Vst3Render, RendersAWavFileThroughTheLibrary)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.factory) << lib.error;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  std::string in = std::string(tmp) + "vst3host_in.wav", out = std::string(tmp) + "vst3host_out.wav";
  // A stereo file of a steady tone.
  WavData src = ToneWav(2);
  std::string error;
  ASSERT_TRUE(WriteWavFloat(in, src, error)) << error;
  ASSERT_EQ(0, CallWithArgs(RunRenderCommand, {PluginPathFromEnvironment(), in, out, "--bpm", "120", "--block", "256",
                                               "--sync", "4th", "--punch", "100"}));
  WavData res;
  ASSERT_TRUE(ReadWav(out, res, error)) << error;
  EXPECT_EQ(2, res.channels);
  EXPECT_EQ(44100, res.sampleRate);
  ASSERT_EQ(src.samples.size(), res.samples.size());
  // Ducking must lower the energy below 0.9 of the source but keep more than 0.05 of it.
  EXPECT_LT(WavEnergy(res), 0.9 * WavEnergy(src)) << "the pulse pulls the level down";
  EXPECT_GT(WavEnergy(res), 0.05 * WavEnergy(src));
  DeleteFileA(in.c_str());
  DeleteFileA(out.c_str());
}

// A file whose samples hold more than a float (32-bit integers, 64-bit floats) is read as every
// render program reads it (tools/common/wavsamples.h): each sample rounded once to a float, so
// it renders exactly as its 32-bit float rendition does (tolvane-render is held to the same in
// tests/tools).
TEST(Vst3Render, ReadsWideSampleFormatsAsTheirFloatRendition)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.factory) << lib.error;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string in = std::string(tmp) + "vst3host_wide.wav", rendition = std::string(tmp) + "vst3host_wide_f.wav";
  const std::string out = std::string(tmp) + "vst3host_wide_out.wav", outF = std::string(tmp) + "vst3host_wide_fout.wav";
  // le writes the low n bytes of v, least significant first.
  auto le = [](uint64_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i)
      b += (char)(v >> (8 * i));
    return b;
  };
  const int frames = 8000;
  for (const int tag : {1, 3})
  {
    SCOPED_TRACE(tag == 1 ? "32-bit PCM" : "64-bit float");
    const int bits = tag == 1 ? 32 : 64;
    std::string data;
    for (int i = 0; i < 2 * frames; ++i)
    {
      // The 0.8 amplitude keeps v * 2^31 within int32.
      const double v = 0.8 * std::sin(i * 0.0137) + 1e-7 * ((i * 7919) % 13);
      if (tag == 1)
        data += le((uint64_t)(int64_t)std::llround(v * 2147483648.0), 4);
      else
      {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        data += le(b, 8);
      }
    }
    // The format holds tag, two channels, rate, byte rate and block align: for 32 bits 352800 and
    // 8. The sample bits come last.
    const std::string fmt = le(tag, 2) + le(2, 2) + le(44100, 4) + le(44100 * 2 * bits / 8, 4) + le(2 * bits / 8, 2) +
                            le(bits, 2);
    // The fmt chunk is 16 bytes; the data chunk holds 64000 bytes for 32-bit PCM and 128000 for
    // 64-bit floats.
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(data.size(), 4) + data;
    FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_TRUE(f);
    const std::string file = "RIFF" + le(body.size(), 4) + body;
    ASSERT_EQ(file.size(), std::fwrite(file.data(), 1, file.size(), f));
    ASSERT_EQ(0, std::fclose(f));
    WavData read;
    std::string error;
    ASSERT_TRUE(ReadWav(in, read, error)) << error;
    // The float rendition is written from the samples ReadWav produced from the wide file.
    ASSERT_TRUE(WriteWavFloat(rendition, read, error)) << error;
    ASSERT_EQ(0, CallWithArgs(RunRenderCommand, {PluginPathFromEnvironment(), in, out, "--sync", "8th"}));
    ASSERT_EQ(0, CallWithArgs(RunRenderCommand, {PluginPathFromEnvironment(), rendition, outF, "--sync", "8th"}));
    WavData a, b;
    ASSERT_TRUE(ReadWav(out, a, error)) << error;
    ASSERT_TRUE(ReadWav(outF, b, error)) << error;
    ASSERT_EQ(2 * (size_t)frames, a.samples.size());
    // The two renders must match sample for sample, not just come near.
    EXPECT_TRUE(a.samples == b.samples) << "the renders differ";
    EXPECT_LT(WavEnergy(a), 0.9 * WavEnergy(read)) << "the pulse pulls the level down";
  }
  for (const std::string& p : {in, rendition, out, outF})
    DeleteFileA(p.c_str());
}

} // namespace
