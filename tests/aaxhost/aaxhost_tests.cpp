// Host tests: the plug-in module is driven only through its seven entry points, the procedures
// it registers and the interfaces of the objects those give, as an AAX host drives it.
#include "aaxtolvanetranscript.h"
#include "guardedbuffer.h"
#include "hostplugin.h"
#include "renderjob.h"
#include "rendertest.h"
#include "wavfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace host;

namespace {

const uint32_t kTlvn = FourCC("Tlvn");
const double kPi = 3.14159265358979323846;

// The module stays loaded for the whole run and is registered once.
struct Shared
{
  Library lib;
  Description d;
  std::string error;
  Shared()
  {
    std::string path = PluginPathFromVariable("TOLVANE_AAX_DLL");
    if (path.empty())
      error = "TOLVANE_AAX_DLL is not set";
    else if (!lib.Load(path))
      error = lib.error;
    else
    {
      StdoutCapture quiet;
      Describe(lib, d, error);
    }
  }
};

Shared& Module()
{
  static Shared s;
  return s;
}

int CountLines(const std::string& text, const std::string& line)
{
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    ++n;
  return n;
}

// The channel buffers of render calls, each exactly `frames` floats before a guard page.
struct Buffers
{
  std::vector<std::unique_ptr<GuardedArray<float>>> in, out;
  std::vector<float*> inPtr, outPtr;
  int frames;
  Buffers(int channels, int n) : frames(n)
  {
    for (int c = 0; c < channels; ++c)
    {
      in.emplace_back(new GuardedArray<float>((size_t)n, "input channel"));
      out.emplace_back(new GuardedArray<float>((size_t)n, "output channel"));
      inPtr.push_back(in.back()->data());
      outPtr.push_back(out.back()->data());
    }
  }
  // A sine of 220 Hz at half scale from frame `start` on, the same on every channel.
  void Tone(long long start)
  {
    for (auto& b : in)
      for (int i = 0; i < frames; ++i)
        (*b)[(size_t)i] = (float)(0.5 * std::sin(2 * kPi * 220.0 * (double)(start + i) / 44100.0));
  }
  void Mark(float v)
  {
    for (auto& b : out)
      b->FillWith(v);
  }
  std::string Overruns() const
  {
    std::string t;
    for (auto* side : {&in, &out})
      for (auto& b : *side)
        if (b->Buffer().Overrun())
          t += b->Buffer().OverrunText() + "; ";
    return t;
  }
};

// One initialised instance of a configuration with its render context.
struct Voice
{
  Instance inst;
  RenderSlots slots;
  const RecordedComponent* component = nullptr;
  int64_t samples0 = 0; // the transport's sample location at frame 0

  // Creates, initialises and builds the context; channels picks the configuration.
  ::testing::AssertionResult Open(int channels, bool initialize = true)
  {
    Shared& m = Module();
    if (!m.error.empty())
      return ::testing::AssertionFailure() << m.error;
    component = m.d.ComponentFor(channels);
    if (!component)
      return ::testing::AssertionFailure() << "no configuration of " << channels << " channel(s)";
    inst.controller.inputStem = component->InputStem();
    inst.controller.outputStem = component->OutputStem();
    if (!inst.Create(m.d))
      return ::testing::AssertionFailure() << "the create procedure answered null";
    if (initialize && inst.Initialize() != 0)
      return ::testing::AssertionFailure() << "Initialize failed";
    std::string error;
    if (!slots.Build(*component, inst.effect, error))
      return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
  }

  // Plays `blocks` blocks of the tone from frame 0 with the transport at ticks0 + the frames
  // played (120 bpm); answers the first output channel.
  std::vector<float> Play(int blocks, int frames, int64_t ticks0 = 0, int channels = 2)
  {
    std::vector<float> result;
    Buffers b(channels, frames);
    for (int k = 0; k < blocks; ++k)
    {
      long long start = (long long)k * frames;
      b.Tone(start);
      slots.transport.ticks = ticks0 + std::llround((double)start * 2.0 * (double)kAAXTicksPerQuarter / 44100.0);
      slots.transport.sampleLocation = samples0 + start;
      Render(b);
      result.insert(result.end(), b.outPtr[0], b.outPtr[0] + frames);
    }
    EXPECT_EQ("", b.Overruns());
    return result;
  }

  void Render(Buffers& b) { Render(b, b.frames); }
  // With the frame count given to the plug-in, whatever the buffers hold.
  void Render(Buffers& b, int32_t frames)
  {
    slots.Set(b.inPtr.data(), (int)b.inPtr.size(), b.outPtr.data(), (int)b.outPtr.size(), frames);
    RenderBatch(component->process, {slots.Context()});
  }

  // The core's parameter values, read from a fresh chunk.
  std::vector<double> CoreValues()
  {
    std::vector<double> v;
    uint32_t size = 0;
    if (inst.effect->GetChunkSize(kTlvn, &size) != 0 || size % 8 != 0)
      return v;
    std::vector<uint64_t> record((kChunkHeaderBytes + size) / 8 + 1);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    if (inst.effect->GetChunk(kTlvn, chunk) != 0)
      return v;
    v.resize(size / 8);
    std::memcpy(v.data(), reinterpret_cast<char*>(record.data()) + kChunkHeaderBytes, size);
    return v;
  }
};

double Energy(const std::vector<float>& v)
{
  double e = 0;
  for (float x : v)
    e += (double)x * x;
  return e;
}

// The tone as Voice::Play feeds it, first channel.
std::vector<float> ToneFrames(int n)
{
  Buffers b(1, n);
  b.Tone(0);
  return std::vector<float>(b.inPtr[0], b.inPtr[0] + n);
}

// ---------------------------------------------------------------------------------------------
// Module and registration

TEST(AaxModule, EntryPointsAnswerAsDeclared)
{
  Shared& m = Module();
  ASSERT_EQ("", m.error);
  Library& lib = m.lib;
  uint64_t version = 0;
  EXPECT_EQ(0, lib.getSdkVersion(&version));
  EXPECT_EQ(kAAXInterfaceVersion >> 32, version >> 32);
  EXPECT_EQ(kAAXResult_NullObject, lib.getSdkVersion(nullptr));

  void* proc = &version;
  EXPECT_NE(0, lib.getClassFactory(kAAXProcPtr_CreateEffectParameters, &proc));
  EXPECT_EQ(nullptr, proc) << "objects come only from the registered procedures";
  EXPECT_EQ(kAAXResult_NullObject, lib.getClassFactory(kAAXProcPtr_CreateEffectParameters, nullptr));

  RecordingCollection c;
  EXPECT_EQ(0, lib.registerComponent(&c));
  EXPECT_TRUE(c.transcript.empty());
  EXPECT_EQ(kAAXResult_NullObject, lib.registerComponent(nullptr));
  EXPECT_EQ(kAAXResult_NullObject, lib.registerPlugin(nullptr));

  // The module may be unloaded only while none of its objects is alive.
  EXPECT_EQ(0, lib.canUnloadNow());
  AAX_IEffectParameters* effect = m.d.createEffect();
  ASSERT_TRUE(effect);
  EXPECT_EQ(1, lib.canUnloadNow());
  AAX_IEffectGUI* gui = m.d.createGui();
  ASSERT_TRUE(gui);
  effect->Release();
  EXPECT_EQ(1, lib.canUnloadNow()) << "the GUI object is still alive";
  gui->Release();
  EXPECT_EQ(0, lib.canUnloadNow());
}

void ExpectSameLines(const std::vector<std::string>& expected, const std::vector<std::string>& got)
{
  for (size_t i = 0; i < expected.size() || i < got.size(); ++i)
  {
    const std::string e = i < expected.size() ? expected[i] : "(nothing)";
    const std::string g = i < got.size() ? got[i] : "(nothing)";
    if (e != g)
    {
      ADD_FAILURE() << "line " << i + 1 << ":\n  expected: " << e << "\n  got:      " << g;
      return;
    }
  }
}

TEST(AaxRegistration, TranscriptIsTheEffectDescription)
{
  Shared& m = Module();
  ASSERT_EQ("", m.error);
  for (int round = 0; round < 2; ++round)
  {
    // Registering again declares the same: registration keeps no state.
    Description d;
    std::string error;
    {
      StdoutCapture capture;
      ASSERT_TRUE(capture.Active());
      ASSERT_TRUE(Describe(m.lib, d, error, &capture)) << error;
    }
    SCOPED_TRACE(round);
    ExpectSameLines(TolvaneTranscript(), d.collection->transcript);
    ASSERT_EQ(2u, d.effect->components.size());
    EXPECT_EQ(std::vector<std::string>{"Tolvane"}, d.effect->names);
    EXPECT_EQ(d.effect->components[0]->process, d.effect->components[1]->process);
    EXPECT_EQ(m.d.createEffect, d.createEffect);
    EXPECT_EQ(m.d.createGui, d.createGui);
  }
}

TEST(AaxRegistration, FailedDeclarationsKeepTheEffectOutButNameTheMaker)
{
  Shared& m = Module();
  ASSERT_EQ("", m.error);
  const std::string addEffect = "collection: AddEffect \"com.Skarvel.aax.Tolvane\", effect 1";
  struct Case
  {
    const char* call;       // answers -20010 (or the null descriptor)
    bool registered;        // the registration succeeds and the effect is added
  } cases[] = {
      {"AddName", false},          {"AddCategory", false},
      {"AddPrivateData", false},   {"AddMIDINode", false},     {"AddAudioIn", false},
      {"AddAudioBufferLength", false}, {"AddProperty", false}, {"AddProcessProc_Native", false},
      {"AddComponent", false},     {"AddProcPtr", false},      {"AddEffect", false},
      {"AddPackageName", true},    {"SetManufacturerName", true}, {"SetPackageVersion", true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.call);
    RecordingCollection rec;
    rec.failures[c.call] = kAAXResult_InternalFailure;
    AAX_Result r;
    {
      StdoutCapture quiet;
      r = m.lib.registerPlugin(&rec);
    }
    EXPECT_EQ(c.registered, r == 0) << r;
    EXPECT_EQ(c.registered, rec.Effect(kEffectId) != nullptr);
    // Every declaration is still made, in the same order; only the effect stays out.
    std::vector<std::string> expected;
    for (const std::string& line : TolvaneTranscript())
      if (line.compare(0, 8, "stdout: ") != 0 && (c.registered || line != addEffect || std::strcmp(c.call, "AddEffect") == 0))
        expected.push_back(line);
    ExpectSameLines(expected, rec.transcript);
  }

  // Without a descriptor nothing at all is declared.
  RecordingCollection none;
  none.nullDescriptors = true;
  EXPECT_EQ(kAAXResult_NullObject, m.lib.registerPlugin(&none));
  EXPECT_EQ(std::vector<std::string>{"collection: NewDescriptor -> null"}, none.transcript);
}

// ---------------------------------------------------------------------------------------------
// Instances and parameters

TEST(AaxInstance, TwoThreadsCreateAndInitialiseAtOnce)
{
  Shared& m = Module();
  ASSERT_EQ("", m.error);
  for (int round = 0; round < 4; ++round)
  {
    std::atomic<int> ready{0};
    Instance a, b;
    AAX_Result ra = -1, rb = -1;
    auto make = [&](Instance& inst, AAX_Result& r) {
      ready.fetch_add(1);
      while (ready.load() < 2)
        std::this_thread::yield();
      if (inst.Create(m.d))
        r = inst.Initialize();
    };
    std::thread ta(make, std::ref(a), std::ref(ra)), tb(make, std::ref(b), std::ref(rb));
    ta.join();
    tb.join();
    ASSERT_TRUE(a.effect && b.effect);
    EXPECT_NE(a.effect, b.effect);
    EXPECT_EQ(0, ra);
    EXPECT_EQ(0, rb);
    int32_t na = 0, nb = 0;
    a.effect->GetNumberOfParameters(&na);
    b.effect->GetNumberOfParameters(&nb);
    EXPECT_EQ(5, na);
    EXPECT_EQ(5, nb);
  }
  EXPECT_EQ(0, m.lib.canUnloadNow());
}

TEST(AaxInstance, InitializeOnceWithAController)
{
  Voice v;
  ASSERT_TRUE(v.Open(2, false));
  AAX_IEffectParameters* e = v.inst.effect;
  // Before Initialize no parameter exists.
  int32_t n = -1;
  e->GetNumberOfParameters(&n);
  EXPECT_EQ(0, n);
  EXPECT_EQ(nullptr, e->GetParameter("1"));
  EXPECT_EQ(kAAXResult_UnknownParameterId, e->UpdateParameterNormalizedValue("1", 0.5));

  // Nor does the state: a chunk load before Initialize is harmless either way.
  std::vector<uint64_t> record((kChunkHeaderBytes + 32) / 8);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = 32;
  chunk->fChunkID = kTlvn;
  const double values[4] = {1, 20, 30, 40};
  std::memcpy(chunk->fData, values, sizeof(values));
  e->SetChunk(kTlvn, chunk);
  EXPECT_TRUE(v.inst.automation.Calls().empty());

  EXPECT_EQ(kAAXResult_NullObject, e->Initialize(nullptr, &v.inst.automation));
  EXPECT_EQ(0, v.inst.Initialize());
  EXPECT_NE(0, e->Initialize(&v.inst.controller, &v.inst.automation)) << "a second Initialize is refused";
  e->GetNumberOfParameters(&n);
  EXPECT_EQ(5, n);
}

// The sample rate comes from the controller; one it cannot give leaves the plug-in at 44100 Hz.
TEST(AaxInstance, SampleRateFromTheController)
{
  auto play = [](float rate, AAX_Result answer) {
    Voice v;
    v.inst.controller.sampleRate = rate;
    v.inst.controller.sampleRateResult = answer;
    EXPECT_TRUE(v.Open(2));
    return v.Play(11, 4096);
  };
  const std::vector<float> at44100 = play(44100.0f, 0);
  EXPECT_NE(at44100, play(48000.0f, 0));
  EXPECT_EQ(at44100, play(48000.0f, kAAXResult_InternalFailure));
  EXPECT_EQ(at44100, play(0.0f, 0));
  EXPECT_EQ(at44100, play(-44100.0f, 0));
  EXPECT_EQ(at44100, play(std::numeric_limits<float>::quiet_NaN(), 0));
}

TEST(AaxParameters, InitializePublishesTheBypassAndOneParameterPerPlugInParameter)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  AAX_IEffectParameters* e = v.inst.effect;
  struct Row
  {
    const char* id;
    const char* name;
    AAX_EParameterValueType kind;
    uint32_t steps;
    AAX_EParameterType type;
    double min, max, normalizedDefault;
    const char* shown;
  } rows[] = {
      {"MasterBypassID", "Master Bypass", kAAXValueType_Bool, 2, kAAXParameterType_Discrete, 0, 1, 0.0, "bypass"},
      {"1", "Sync.", kAAXValueType_Double, 6, kAAXParameterType_Continuous, 0, 5, 0.4, "2.00"},
      {"2", "Lenght", kAAXValueType_Double, 128, kAAXParameterType_Continuous, 1, 100, 49.0 / 99.0, "50.00%"},
      {"3", "Smooth", kAAXValueType_Double, 128, kAAXParameterType_Continuous, 1, 100, 49.0 / 99.0, "50.00%"},
      {"4", "Punch", kAAXValueType_Double, 128, kAAXParameterType_Continuous, 1, 100, 1.0, "100.00%"},
  };
  int32_t count = 0;
  e->GetNumberOfParameters(&count);
  ASSERT_EQ(5, count);
  for (int i = 0; i < 5; ++i)
  {
    const Row& r = rows[i];
    SCOPED_TRACE(r.id);
    char id[32] = "?";
    EXPECT_EQ(0, e->GetParameterIDFromIndex(i, id, sizeof(id)));
    EXPECT_STREQ(r.id, id);
    AAX_IParameter* p = e->GetParameter(r.id);
    ASSERT_TRUE(p);
    EXPECT_STREQ(r.id, p->Identifier());
    EXPECT_STREQ(r.name, p->Name());
    EXPECT_EQ(r.kind, p->ValueType());
    EXPECT_TRUE(p->Automatable());
    EXPECT_EQ(r.steps, p->GetNumberOfSteps());
    EXPECT_EQ(r.type, p->GetType());
    EXPECT_EQ(r.min, p->GetMinimumValueAsDouble());
    EXPECT_EQ(r.max, p->GetMaximumValueAsDouble());
    EXPECT_NEAR(r.normalizedDefault, p->GetNormalizedDefaultValue(), 1e-12);
    EXPECT_NEAR(r.normalizedDefault, p->GetNormalizedValue(), 1e-12);
    char shown[32] = "?";
    EXPECT_TRUE(p->GetValueString(shown, sizeof(shown)));
    EXPECT_STREQ(r.shown, shown);
  }
  char text[8] = "?";
  EXPECT_NE(0, e->GetParameterIDFromIndex(5, text, sizeof(text)));
  EXPECT_NE(0, e->GetParameterIDFromIndex(-1, text, sizeof(text)));
  // The bypass shows "on" while it is true.
  char shown[32];
  ASSERT_TRUE(e->GetParameter("MasterBypassID")->GetNormalizedValueString(1.0, shown, sizeof(shown)));
  EXPECT_STREQ("on", shown);
  char bypass[32] = "?";
  EXPECT_EQ(0, e->GetMasterBypassParameter(bypass, sizeof(bypass)));
  EXPECT_STREQ("MasterBypassID", bypass);
  // Each parameter is named to the host's automation once.
  EXPECT_EQ((std::vector<std::string>{"MasterBypassID", "1", "2", "3", "4"}), v.inst.automation.Registered());
  // The core has the defaults.
  EXPECT_EQ((std::vector<double>{2, 50, 50, 100}), v.CoreValues());
}

TEST(AaxParameters, HostUpdatesReachTheCoreAndCountOneChangeEach)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  AAX_IEffectParameters* e = v.inst.effect;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    const char* id;
    double x;
    bool accepted;                // answers 0 and counts one change
    std::vector<double> core;     // the core's values afterwards
  } cases[] = {
      {"3", 0.25, true, {2, 50, 26, 100}},   // 25.75, and "Smooth" keeps whole percents
      {"1", 0.5, true, {2.5, 50, 26, 100}},  // the core keeps it; its text is that of 2, "4th"
      {"9", 0.5, false, {2.5, 50, 26, 100}},
      {"", 0.5, false, {2.5, 50, 26, 100}},
      {"MasterBypassID", 1.0, true, {2.5, 50, 26, 100}},
      {"2", 1.5, true, {2.5, 100, 26, 100}},   // limited to the range
      {"2", -0.5, true, {2.5, 1, 26, 100}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.x));
    const int32_t before = v.inst.Changes();
    AAX_Result r = e->UpdateParameterNormalizedValue(c.id, c.x);
    EXPECT_EQ(c.accepted ? 0 : kAAXResult_UnknownParameterId, r);
    EXPECT_EQ(before + (c.accepted ? 1 : 0), v.inst.Changes());
    EXPECT_EQ(c.core, v.CoreValues());
  }
  EXPECT_EQ(1.0 + 0.25 * 99.0, v.inst.Real("3"));
  double x = -1;
  EXPECT_EQ(0, e->GetParameterNormalizedValue("3", &x));
  EXPECT_NEAR(0.25, x, 1e-12);
  EXPECT_EQ(kAAXResult_UnknownParameterId, e->GetParameterNormalizedValue("9", &x));
  bool bypass = false;
  ASSERT_TRUE(e->GetParameter("MasterBypassID")->GetValueAsBool(&bypass));
  EXPECT_TRUE(bypass);

  // A NaN or a null identifier leaves every value as it was.
  const double sync = v.inst.Real("1");
  e->UpdateParameterNormalizedValue("1", nan);
  EXPECT_EQ(sync, v.inst.Real("1"));
  const int32_t before = v.inst.Changes();
  EXPECT_NE(0, e->UpdateParameterNormalizedValue(nullptr, 0.5));
  EXPECT_EQ(before, v.inst.Changes());
  EXPECT_EQ((std::vector<double>{2.5, 1, 26, 100}), v.CoreValues());
  EXPECT_TRUE(v.inst.automation.Calls().size() == 5u) << "host updates are not sent back to the host";
}

// The change count is exact with updates arriving on two host threads at once.
TEST(AaxParameters, ChangeCountIsExactUnderUpdatesFromTwoThreads)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  const int32_t before = v.inst.Changes();
  const int perThread = 2000;
  auto update = [&](const char* id) {
    for (int i = 0; i < perThread; ++i)
      v.inst.effect->UpdateParameterNormalizedValue(id, (i % 100) / 99.0);
  };
  std::thread a(update, "2"), b(update, "MasterBypassID");
  a.join();
  b.join();
  EXPECT_EQ(before + 2 * perThread, v.inst.Changes());
}

// ---------------------------------------------------------------------------------------------
// State chunk

TEST(AaxChunks, OneChunkOfThirtyTwoBytesUnderTheUniqueCode)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  AAX_IEffectParameters* e = v.inst.effect;
  int32_t chunks = 0;
  EXPECT_EQ(0, e->GetNumberOfChunks(&chunks));
  EXPECT_EQ(1, chunks);
  struct IndexCase
  {
    int32_t index;
    AAX_Result result;
    uint32_t id;
  } ids[] = {{0, 0, kTlvn}, {1, kAAXResult_ChunkIndexOutOfRange, 0}, {-1, kAAXResult_ChunkIndexOutOfRange, 0}};
  for (const IndexCase& c : ids)
  {
    AAX_CTypeID id = 0x12345678;
    EXPECT_EQ(c.result, e->GetChunkIDFromIndex(c.index, &id)) << c.index;
    EXPECT_EQ(c.id, id) << c.index;
  }
  uint32_t size = 99;
  EXPECT_EQ(0, e->GetChunkSize(kTlvn, &size));
  EXPECT_EQ(32u, size);
  EXPECT_EQ(kAAXResult_ForeignChunkId, e->GetChunkSize(FourCC("Skvl"), &size));
  EXPECT_EQ(0u, size);

  // GetChunk writes the size and the data, nothing else of the record.
  GuardedBuffer record(kChunkHeaderBytes + 32, "chunk record");
  record.Fill(0xAB);
  auto* chunk = record.As<AAX_SPlugInChunk>();
  EXPECT_EQ(kAAXResult_ForeignChunkId, e->GetChunk(FourCC("Skvl"), chunk));
  EXPECT_EQ(std::vector<unsigned char>(kChunkHeaderBytes + 32, 0xAB),
            std::vector<unsigned char>(record.As<unsigned char>(), record.As<unsigned char>() + kChunkHeaderBytes + 32));
  ASSERT_EQ(0, e->GetChunk(kTlvn, chunk));
  EXPECT_EQ(32, chunk->fSize);
  for (size_t i = 4; i < kChunkHeaderBytes; ++i)
    EXPECT_EQ(0xAB, record.As<unsigned char>()[i]) << "header byte " << i;
  double values[4];
  std::memcpy(values, record.As<char>() + kChunkHeaderBytes, 32);
  EXPECT_EQ(2.0, values[0]);
  EXPECT_EQ(50.0, values[1]);
  EXPECT_EQ(50.0, values[2]);
  EXPECT_EQ(100.0, values[3]);
  EXPECT_EQ("", record.OverrunText());
  EXPECT_EQ(kAAXResult_NullObject, e->GetChunk(kTlvn, nullptr));
  EXPECT_NE(0, e->GetChunkSize(kTlvn, nullptr));
}

TEST(AaxChunks, SetChunkRestoresAndAsksTheHostForTheLoadedValues)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  AAX_IEffectParameters* e = v.inst.effect;
  GuardedBuffer record(kChunkHeaderBytes + 32, "chunk record");
  auto* chunk = record.As<AAX_SPlugInChunk>();
  chunk->fChunkID = kTlvn;
  ASSERT_EQ(0, e->GetChunk(kTlvn, chunk));
  bool equal = false;
  EXPECT_EQ(0, e->CompareActiveChunk(chunk, &equal));
  EXPECT_TRUE(equal);

  // Move everything away, through the host's updates.
  for (const char* id : {"1", "2", "3", "4"})
    ASSERT_EQ(0, e->UpdateParameterNormalizedValue(id, 0.0));
  EXPECT_EQ((std::vector<double>{0, 1, 1, 1}), v.CoreValues());
  EXPECT_EQ(0, e->CompareActiveChunk(chunk, &equal));
  EXPECT_FALSE(equal);
  // A record of another plug-in counts as equal.
  chunk->fChunkID = FourCC("Xxxx");
  EXPECT_EQ(0, e->CompareActiveChunk(chunk, &equal));
  EXPECT_TRUE(equal);
  chunk->fChunkID = kTlvn;

  v.inst.automation.ClearCalls();
  const int32_t before = v.inst.Changes();
  EXPECT_EQ(0, e->SetChunk(kTlvn, chunk));
  EXPECT_EQ((std::vector<double>{2, 50, 50, 100}), v.CoreValues());
  EXPECT_EQ(before + 1, v.inst.Changes());
  // The host hears the four loaded values as set requests, in index order.
  std::vector<std::string> heard;
  for (const auto& c : v.inst.automation.Calls())
    if (c.kind == 's')
      heard.push_back(c.id + "=" + std::to_string(c.value));
  EXPECT_EQ((std::vector<std::string>{"1=" + std::to_string(0.4), "2=" + std::to_string(49.0 / 99.0),
                                      "3=" + std::to_string(49.0 / 99.0), "4=" + std::to_string(1.0)}),
            heard);
  EXPECT_TRUE(v.inst.automation.Held().empty()) << "every touch is released";
  // Applying them brings the host-visible parameters along.
  EXPECT_EQ(0.0, e->GetParameter("2")->GetNormalizedValue());
  EXPECT_EQ(4, v.inst.automation.Deliver(e));
  EXPECT_NEAR(49.0 / 99.0, e->GetParameter("2")->GetNormalizedValue(), 1e-12);
  EXPECT_EQ(before + 5, v.inst.Changes());
  EXPECT_EQ(0, e->CompareActiveChunk(chunk, &equal));
  EXPECT_TRUE(equal);
  EXPECT_EQ("", record.OverrunText());
}

// Records a host should never hand over, each against a guard page right after what the
// record claims or holds: refused or read only within fSize, and never a change of state that
// the record does not carry.
TEST(AaxChunks, TamperedRecordsAreReadWithinTheirSize)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  AAX_IEffectParameters* e = v.inst.effect;
  const double mine[4] = {4, 20, 30, 40};
  struct Case
  {
    const char* what;
    uint32_t id;
    int32_t fSize;      // claimed
    int32_t held;       // data bytes really there (the guard page follows)
    bool accepted;
    std::vector<double> after;
  } cases[] = {
      {"foreign id", FourCC("Xxxx"), 32, 32, false, {2, 50, 50, 100}},
      {"negative size", kTlvn, -8, 32, false, {2, 50, 50, 100}},
      // Only what the state needs is read of a record, whatever size it claims.
      {"huge size", kTlvn, 0x7FFFFFF0, 32, true, {4, 20, 30, 40}},
      {"empty", kTlvn, 0, 0, true, {2, 50, 50, 100}},
      {"two values", kTlvn, 20, 20, true, {4, 20, 50, 100}},   // the rest keep their values
      {"longer than the state", kTlvn, 40, 40, true, {4, 20, 30, 40}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Start from the defaults each time.
    for (const char* id : {"1", "2", "3", "4"})
      e->UpdateParameterNormalizedValue(id, e->GetParameter(id)->GetNormalizedDefaultValue());
    v.inst.automation.Deliver(e);
    GuardedBuffer record(kChunkHeaderBytes + (size_t)c.held, "chunk record");
    auto* chunk = record.As<AAX_SPlugInChunk>();
    chunk->fSize = c.fSize;
    chunk->fChunkID = c.id;
    std::memcpy(record.As<char>() + kChunkHeaderBytes, mine, std::min<size_t>((size_t)c.held, sizeof(mine)));
    const int32_t before = v.inst.Changes();
    bool equal = true;
    EXPECT_EQ(0, e->CompareActiveChunk(chunk, &equal));
    EXPECT_EQ(c.id != kTlvn, equal);
    EXPECT_EQ("", record.OverrunText());
    record.Rearm();
    AAX_Result r = e->SetChunk(c.id, chunk);
    EXPECT_EQ("", record.OverrunText());
    EXPECT_EQ(c.accepted, r == 0) << r;
    EXPECT_EQ(before + (c.accepted ? 1 : 0), v.inst.Changes());
    EXPECT_EQ(c.after, v.CoreValues());
    v.inst.automation.Deliver(e);
  }
  EXPECT_NE(0, e->SetChunk(kTlvn, nullptr));
  EXPECT_NE(0, e->CompareActiveChunk(nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Rendering

TEST(AaxRender, OneBatchRendersEveryInstanceAndSkipsContextsWithoutOne)
{
  Voice ducking, bypassed, emptyBlock, noBlock;
  ASSERT_TRUE(ducking.Open(2));
  ASSERT_TRUE(bypassed.Open(2));
  ASSERT_TRUE(emptyBlock.Open(2));
  ASSERT_TRUE(noBlock.Open(2));
  ASSERT_EQ(0, bypassed.inst.effect->UpdateParameterNormalizedValue("MasterBypassID", 1.0));
  // The instance block of field 8: filled by the instance, here emptied again or left out.
  std::memset(emptyBlock.slots.Block(8), 0, 8);
  noBlock.slots.ctx.slot[8] = nullptr;
  EXPECT_EQ((std::vector<AAX_Result>{0, 0, 0}), ducking.slots.resetResults) << "fields 6, 9 and 8";
  void* self = nullptr;
  std::memcpy(&self, ducking.slots.Block(8), sizeof(self));
  EXPECT_NE(nullptr, self) << "the instance wrote its address into its block";
  EXPECT_EQ(0u, *(uint32_t*)ducking.slots.Block(6)) << "other private blocks are cleared";

  const int frames = 4096, blocks = 11;
  Buffers bd(2, frames), bb(2, frames), be(2, frames), bn(2, frames);
  Voice* voices[] = {&ducking, &bypassed, &emptyBlock, &noBlock};
  Buffers* buffers[] = {&bd, &bb, &be, &bn};
  std::vector<float> in, duckOut;
  std::string printed;
  for (int k = 0; k < blocks; ++k)
  {
    std::vector<IAaxRenderContext*> batch;
    for (int i = 0; i < 4; ++i)
    {
      buffers[i]->Tone((long long)k * frames);
      buffers[i]->Mark(7.0f);
      voices[i]->slots.transport.ticks = std::llround((double)k * frames * 2.0 * 960000.0 / 44100.0);
      voices[i]->slots.Set(buffers[i]->inPtr.data(), 2, buffers[i]->outPtr.data(), 2, frames);
      batch.push_back(voices[i]->slots.Context());
    }
    {
      StdoutCapture capture;
      RenderBatch(ducking.component->process, batch);
      printed += capture.Take();
    }
    in.insert(in.end(), bd.inPtr[0], bd.inPtr[0] + frames);
    duckOut.insert(duckOut.end(), bd.outPtr[0], bd.outPtr[0] + frames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i)
      {
        ASSERT_EQ(bb.inPtr[c][i], bb.outPtr[c][i]) << "bypass passes the input through, frame " << i;
        ASSERT_EQ(7.0f, be.outPtr[c][i]) << "a context without an instance is not rendered";
        ASSERT_EQ(7.0f, bn.outPtr[c][i]);
        ASSERT_EQ(bd.outPtr[0][i], bd.outPtr[1][i]) << "both channels alike";
      }
  }
  EXPECT_LT(Energy(duckOut), 0.9 * Energy(in)) << "the pulse pulls the level down";
  EXPECT_GT(Energy(duckOut), 0.05 * Energy(in));
  EXPECT_EQ(2 * blocks, CountLines(printed, "attach input buffers: 0 - 2\n")) << "one line per instance and block";
  for (Buffers* b : buffers)
    EXPECT_EQ("", b->Overruns());
}

TEST(AaxRender, MonoStereoAndNoStemFormats)
{
  enum Outcome { kProcessed, kUntouched, kSafe }; // kSafe: no overrun, nothing but finite samples
  struct Case
  {
    const char* what;
    int config;          // channels of the configuration
    uint32_t stem;       // what the controller reports on both sides
    int hostChannels;    // buffers the host hands over
    bool arrays;         // the buffer arrays of fields 0 and 1 are there
    Outcome outcome;
  } cases[] = {
      {"mono", 1, kAAXStemFormat_Mono, 1, true, kProcessed},
      {"stereo", 2, kAAXStemFormat_Stereo, 2, true, kProcessed},
      {"no stem", 2, kAAXStemFormat_None, 2, true, kUntouched},
      {"no stem, no buffers", 2, kAAXStemFormat_None, 0, true, kSafe},
      {"stereo announced, one buffer a side", 2, kAAXStemFormat_Stereo, 1, true, kSafe},
      {"stereo announced, no buffer arrays", 2, kAAXStemFormat_Stereo, 0, false, kSafe},
  };
  const int frames = 4096, blocks = 11;
  const std::vector<float> tone = ToneFrames(frames * blocks);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Voice v;
    ASSERT_TRUE(v.Open(c.config));
    v.inst.controller.inputStem = v.inst.controller.outputStem = c.stem;
    if (!c.arrays)
      v.slots.ctx.slot[0] = v.slots.ctx.slot[1] = nullptr;
    Buffers b(c.hostChannels, frames);
    std::vector<float> out;
    for (int k = 0; k < blocks; ++k)
    {
      b.Tone((long long)k * frames);
      b.Mark(7.0f);
      v.slots.transport.ticks = std::llround((double)k * frames * 2.0 * 960000.0 / 44100.0);
      v.Render(b);
      if (c.hostChannels)
        out.insert(out.end(), b.outPtr[0], b.outPtr[0] + frames);
      for (int ch = 1; ch < c.hostChannels; ++ch)
        ASSERT_EQ(0, std::memcmp(b.outPtr[0], b.outPtr[ch], sizeof(float) * frames));
    }
    EXPECT_EQ("", b.Overruns());
    if (c.outcome == kProcessed)
    {
      EXPECT_LT(Energy(out), 0.9 * Energy(tone));
      EXPECT_GT(Energy(out), 0.05 * Energy(tone));
    }
    else if (c.outcome == kUntouched)
    {
      EXPECT_EQ(std::vector<float>(out.size(), 7.0f), out) << "no channel is connected";
    }
    for (float x : out)
      ASSERT_TRUE(std::isfinite(x));
  }
}

// A block of another length resets the plug-in before its buffers are bound, and its own input
// is processed: it comes out as from a fresh instance. Lengths of 0 or below render nothing.
TEST(AaxRender, ChangedFrameCountsResetAndUnusableOnesRenderNothing)
{
  Voice v, fresh;
  ASSERT_TRUE(v.Open(2));
  ASSERT_TRUE(fresh.Open(2));
  v.Play(4, 1024);
  Buffers b(2, 512), f(2, 512);
  b.Tone(4096);
  f.Tone(4096);
  const int64_t ticks = std::llround(4096 * 2.0 * 960000.0 / 44100.0);
  v.slots.transport.ticks = fresh.slots.transport.ticks = ticks;
  v.Render(b);
  fresh.Render(f);
  EXPECT_EQ(0, std::memcmp(b.outPtr[0], f.outPtr[0], 512 * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(b.outPtr[1], f.outPtr[1], 512 * sizeof(float)));
  EXPECT_NE(0, std::memcmp(b.outPtr[0], b.inPtr[0], 512 * sizeof(float))) << "the block was processed";

  for (int32_t n : {0, -1, -512, std::numeric_limits<int32_t>::min()})
  {
    b.Mark(7.0f);
    v.Render(b, n);
    EXPECT_EQ(std::vector<float>(512, 7.0f), std::vector<float>(b.outPtr[0], b.outPtr[0] + 512)) << n;
    // Bypassed as well: nothing is copied.
    v.inst.effect->UpdateParameterNormalizedValue("MasterBypassID", 1.0);
    v.Render(b, n);
    v.inst.effect->UpdateParameterNormalizedValue("MasterBypassID", 0.0);
    EXPECT_EQ(7.0f, b.outPtr[0][0]) << n;
  }
  // And the next usable block renders as before.
  b.Mark(7.0f);
  b.Tone(4608);
  f.Tone(4608);
  v.slots.transport.ticks = fresh.slots.transport.ticks = std::llround(4608 * 2.0 * 960000.0 / 44100.0);
  v.Render(b);
  fresh.Render(f);
  EXPECT_EQ(0, std::memcmp(b.outPtr[0], f.outPtr[0], 512 * sizeof(float)));
  EXPECT_EQ("", b.Overruns());
}

TEST(AaxRender, MidiPacketsAndMissingNodesLeaveTheAudioAlone)
{
  Voice plain;
  ASSERT_TRUE(plain.Open(2));
  const std::vector<float> expected = plain.Play(6, 1024);
  struct Case
  {
    const char* what;
    std::vector<AAX_CMidiPacket> packets;
    bool nullStream;
  } cases[] = {
      {"notes and a controller", {{0, 3, {0x90, 60, 100, 0}, false}, {100, 3, {0xB0, 7, 64, 0}, false}, {1023, 3, {0x80, 60, 0, 0}, false}}, false},
      {"timestamps outside the block", {{5000, 3, {0x90, 60, 100, 0}, false}, {0xFFFFFFFFu, 3, {0x90, 61, 100, 0}, false}}, false},
      {"no stream", {}, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Voice v;
    ASSERT_TRUE(v.Open(2));
    v.slots.midi.packets = c.packets;
    v.slots.midi.nullStream = c.nullStream;
    EXPECT_EQ(expected, v.Play(6, 1024));
    EXPECT_EQ(6, v.slots.midi.bufferCalls) << "the packets are asked for once a block";
  }
  // Without a MIDI node at all.
  Voice v;
  ASSERT_TRUE(v.Open(2));
  v.slots.ctx.slot[5] = nullptr;
  EXPECT_EQ(expected, v.Play(6, 1024));
}

// The plug-in reads the transport every block in one order, and its pulse follows the tick
// position: a whole cycle later sounds the same, half a cycle later does not.
TEST(AaxRender, TransportIsReadEveryBlockAndLocksThePulse)
{
  Voice atZero, cycleLater, halfLater;
  ASSERT_TRUE(atZero.Open(2));
  ASSERT_TRUE(cycleLater.Open(2));
  ASSERT_TRUE(halfLater.Open(2));
  const std::vector<float> a = atZero.Play(8, 2048);
  EXPECT_EQ(8, atZero.slots.transportNode.transportCalls);
  std::string expectedCalls;
  for (int k = 0; k < 8; ++k)
    expectedCalls += "TTPMKSL"; // tempo, then the transport record: tempo, playing, meter, ticks, samples, loop
  EXPECT_EQ(expectedCalls, atZero.slots.transport.calls);
  EXPECT_EQ(a, cycleLater.Play(8, 2048, kAAXTicksPerQuarter)) << "\"4th\": one quarter note is one cycle";
  EXPECT_NE(a, halfLater.Play(8, 2048, kAAXTicksPerQuarter / 2));

  // Positions beyond 32 bits and a loop change nothing of that.
  Voice distant;
  ASSERT_TRUE(distant.Open(2));
  distant.samples0 = ((int64_t)1 << 33) + 5;
  distant.slots.transport.looping = true;
  distant.slots.transport.loopEnd = 4 * kAAXTicksPerQuarter;
  EXPECT_EQ(a, distant.Play(8, 2048, 100 * kAAXTicksPerQuarter));

  // Without a transport the audio still goes through.
  Voice none;
  ASSERT_TRUE(none.Open(2));
  none.slots.transportNode.transport = nullptr;
  for (float x : none.Play(4, 1024))
    ASSERT_TRUE(std::isfinite(x));
}

TEST(AaxRender, BypassPassesTheInputThroughExactly)
{
  for (int channels : {1, 2})
  {
    SCOPED_TRACE(channels);
    Voice v;
    ASSERT_TRUE(v.Open(channels));
    ASSERT_EQ(0, v.inst.effect->UpdateParameterNormalizedValue("MasterBypassID", 1.0));
    EXPECT_EQ(ToneFrames(4 * 1000), v.Play(4, 1000, 0, channels));
    ASSERT_EQ(0, v.inst.effect->UpdateParameterNormalizedValue("MasterBypassID", 0.0));
    EXPECT_NE(ToneFrames(11 * 4096), v.Play(11, 4096, 0, channels));
  }
}

// The instance's own block must hold its address; a smaller one is not written past, and other
// private blocks are cleared.
TEST(AaxRender, ResetFieldDataStaysInsideTheBlock)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  struct Case
  {
    int field;
    size_t bytes;
  } cases[] = {{8, 4}, {8, 0}, {6, 4}, {9, 4}, {6, 0}, {5, 16}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.field) + ", " + std::to_string(c.bytes) + " bytes");
    GuardedBuffer block(c.bytes, "private block");
    block.Fill(0xAB);
    v.inst.effect->ResetFieldData(c.field, block.Data(), (uint32_t)c.bytes);
    EXPECT_EQ("", block.OverrunText());
    for (size_t i = 0; c.field != 8 && i < c.bytes; ++i)
      EXPECT_EQ(0, block.As<unsigned char>()[i]);
  }
  EXPECT_NE(0, v.inst.effect->ResetFieldData(8, nullptr, 8));
}

// A render call before Initialize (no controller yet) renders nothing and does not fail.
TEST(AaxRender, BeforeInitializeNothingIsRendered)
{
  Voice v;
  ASSERT_TRUE(v.Open(2, false));
  Buffers b(2, 256);
  b.Tone(0);
  b.Mark(7.0f);
  v.Render(b);
  EXPECT_EQ(7.0f, b.outPtr[0][0]);
  EXPECT_EQ(0, v.inst.Initialize());
}

// Host updates and chunk loads from other threads while blocks render.
TEST(AaxRender, UpdatesAndChunkLoadsWhileBlocksRender)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  AAX_IEffectParameters* e = v.inst.effect;
  std::vector<uint64_t> record((kChunkHeaderBytes + 32) / 8);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  ASSERT_EQ(0, e->GetChunk(kTlvn, chunk));
  std::atomic<bool> done{false};
  const int32_t before = v.inst.Changes();
  std::atomic<int> counted{0};
  std::thread updates([&] {
    for (int i = 0; !done.load() || i < 50; ++i)
    {
      if (e->UpdateParameterNormalizedValue(i % 2 ? "2" : "1", (i % 10) / 9.0) == 0)
        counted.fetch_add(1);
      if (i % 7 == 0 && e->SetChunk(kTlvn, chunk) == 0)
        counted.fetch_add(1);
      v.inst.automation.Deliver(e); // what the chunk loads asked for
    }
  });
  std::vector<float> out = v.Play(60, 256);
  done = true;
  updates.join();
  for (float x : out)
    ASSERT_TRUE(std::isfinite(x));
  EXPECT_LE(before + counted.load(), v.inst.Changes());
}

// ---------------------------------------------------------------------------------------------
// Editor

struct Gui
{
  AAX_IEffectGUI* gui = nullptr;
  explicit Gui(const Description& d) : gui(d.createGui()) {}
  ~Gui()
  {
    if (gui)
    {
      gui->Uninitialize();
      gui->Release();
    }
  }
};

HWND EditorWindow(HWND parent) { return FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr); }

// One host window for every editor of the run (wine takes seconds to destroy a shown one).
HWND HostWindow()
{
  static HWND parent = MakeHostParentWindow();
  return parent;
}

TEST(AaxEditor, SizeAndShowHideShowInTheHostsView)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  Gui g(Module().d);
  ASSERT_TRUE(g.gui);
  AAX_Point size{-1.0f, -2.0f};
  EXPECT_EQ(0, g.gui->GetViewSize(&size));
  EXPECT_EQ(-1.0f, size.vert) << "no editor yet: untouched";
  EXPECT_EQ(-2.0f, size.horz);
  EXPECT_EQ(kAAXResult_NullObject, g.gui->GetViewSize(nullptr));
  EXPECT_EQ(kAAXResult_NullObject, g.gui->Initialize(nullptr));
  ASSERT_EQ(0, g.gui->Initialize(v.inst.effect));
  EXPECT_EQ(0, g.gui->GetViewSize(&size));
  EXPECT_EQ(400.0f, size.vert);
  EXPECT_EQ(600.0f, size.horz);

  HWND parent = HostWindow();
  ASSERT_TRUE(parent);
  // A container without a native view shows nothing.
  ViewContainer empty;
  EXPECT_EQ(0, g.gui->SetViewContainer(&empty));
  PumpMessages();
  EXPECT_EQ(nullptr, FindWindowA("TolvaneWndClass", nullptr));
  EXPECT_EQ(0, g.gui->SetViewContainer(nullptr));

  ViewContainer container;
  container.nativeView = parent;
  HWND previous = nullptr;
  for (int round = 0; round < 3; ++round)
  {
    SCOPED_TRACE(round);
    ASSERT_EQ(0, g.gui->SetViewContainer(&container));
    PumpMessages();
    HWND child = EditorWindow(parent);
    ASSERT_TRUE(child);
    EXPECT_NE(previous, child) << "a fresh window each time";
    previous = child;
    RECT rc;
    GetClientRect(child, &rc);
    EXPECT_EQ(600, rc.right - rc.left);
    EXPECT_EQ(400, rc.bottom - rc.top);
    EXPECT_EQ(0, g.gui->SetViewContainer(nullptr));
    PumpMessages();
    EXPECT_EQ(nullptr, EditorWindow(parent));
  }
  EXPECT_TRUE(container.sizes.empty()) << "the editor never asks to be resized";
  // Shown when the GUI goes: the window goes with it.
  ASSERT_EQ(0, g.gui->SetViewContainer(&container));
  EXPECT_EQ(0, g.gui->Uninitialize());
  PumpMessages();
  EXPECT_EQ(nullptr, EditorWindow(parent));
}

// A host that tears the instance down before it is done with the GUI object: once the GUI is
// uninitialised and the effect released, the GUI answers without an editor and shows nothing.
TEST(AaxEditor, AfterTheInstanceIsGoneTheGuiShowsNothing)
{
  Voice v;
  ASSERT_TRUE(v.Open(2));
  Gui g(Module().d);
  ASSERT_TRUE(g.gui);
  ASSERT_EQ(0, g.gui->Initialize(v.inst.effect));
  ViewContainer container;
  container.nativeView = HostWindow();
  ASSERT_EQ(0, g.gui->SetViewContainer(&container));
  PumpMessages();
  ASSERT_TRUE(EditorWindow(HostWindow()));

  EXPECT_EQ(0, g.gui->Uninitialize());
  PumpMessages();
  EXPECT_EQ(nullptr, EditorWindow(HostWindow())) << "the view closes with the GUI";
  v.inst.Destroy(); // the host's last reference: the plug-in object and its editor are freed

  AAX_Point size{-1.0f, -2.0f};
  EXPECT_EQ(0, g.gui->GetViewSize(&size));
  EXPECT_EQ(-1.0f, size.vert) << "no editor any more: untouched";
  EXPECT_EQ(-2.0f, size.horz);
  EXPECT_EQ(0, g.gui->SetViewContainer(&container));
  PumpMessages();
  EXPECT_EQ(nullptr, EditorWindow(HostWindow()));
  EXPECT_EQ(0, g.gui->SetViewContainer(nullptr));
}

// A drag on a knob under way while the host takes the instance down, the GUI first or the
// effect first: the editor's window closes while the instance is whole, and the host hears the
// release of the touch.
TEST(AaxEditor, TakingTheInstanceDownMidDragReleasesTheTouchInEitherOrder)
{
  for (bool guiFirst : {true, false})
  {
    SCOPED_TRACE(guiFirst ? "the GUI first" : "the effect first");
    Voice v;
    ASSERT_TRUE(v.Open(2));
    std::unique_ptr<Gui> g(new Gui(Module().d));
    ASSERT_TRUE(g->gui && g->gui->Initialize(v.inst.effect) == 0);
    ViewContainer container;
    container.mouseDownAnswer = 1; // the host leaves the presses to the plug-in
    container.nativeView = HostWindow();
    ASSERT_EQ(0, g->gui->SetViewContainer(&container));
    PumpMessages();
    HWND child = EditorWindow(HostWindow());
    ASSERT_TRUE(child);
    v.inst.automation.ClearCalls();
    PressAndDragTheLengthKnob(child);
    ASSERT_EQ(child, GetCapture());

    if (guiFirst)
    {
      g.reset();
      v.inst.Destroy();
    }
    else
    {
      v.inst.Destroy(); // Uninitialize and the host's reference; the GUI still holds one
      EXPECT_FALSE(IsWindow(child));
      g.reset();
    }
    PumpMessages();
    std::string edges;
    for (const auto& c : v.inst.automation.Calls())
      if (c.kind == 't' || c.kind == 'u')
        edges += c.kind;
    EXPECT_EQ("tu", edges);
    EXPECT_TRUE(v.inst.automation.Held().empty());
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(nullptr, EditorWindow(HostWindow()));
    EXPECT_EQ(nullptr, GetCapture());
  }
}

// Hidden or uninitialised mid-drag, the GUI closes the editor's window, which ends the drag;
// the host answers the release by uninitialising the GUI (which may hold the last reference on
// the instance) or by showing it again. The GUI and the instance stay whole through the answer,
// the host hears one touch and one release, and a window the re-show opened is the GUI's: its
// next hide closes it.
TEST(AaxEditor, TheHostsAnswerToTheEndOfADragFindsTheGuiWhole)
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
  } cases[] = {
      {"hidden, uninitialised in answer", kHide, kUninitializeTheGui, false},
      {"hidden, uninitialised in answer, the GUI holding the last reference", kHide, kUninitializeTheGui, true},
      {"uninitialised twice, the GUI holding the last reference", kUninitialize, kUninitializeTheGui, true},
      {"hidden, shown again in answer", kHide, kShowAgain, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Voice v;
    ASSERT_TRUE(v.Open(2));
    Gui g(Module().d);
    ASSERT_TRUE(g.gui && g.gui->Initialize(v.inst.effect) == 0);
    ViewContainer container;
    container.mouseDownAnswer = 1;  // the host leaves the presses to the plug-in
    container.nativeView = HostWindow();
    ASSERT_EQ(0, g.gui->SetViewContainer(&container));
    PumpMessages();
    HWND child = EditorWindow(HostWindow());
    ASSERT_TRUE(child);
    AutomationHost& automation = v.inst.automation;
    automation.ClearCalls();
    PressAndDragTheLengthKnob(child);
    ASSERT_EQ(child, GetCapture());
    if (c.guiHoldsTheLastReference)
    {
      v.inst.initialized = false;  // the host lets its reference go without uninitialising
      v.inst.Destroy();
    }
    automation.answerRelease = [&] {
      if (c.answer == kUninitializeTheGui)
        g.gui->Uninitialize();
      else
        g.gui->SetViewContainer(&container);
    };
    if (c.close == kHide)
      EXPECT_EQ(0, g.gui->SetViewContainer(nullptr));
    else
      EXPECT_EQ(0, g.gui->Uninitialize());
    automation.answerRelease = nullptr;
    PumpMessages();
    std::string edges;
    for (const auto& call : automation.Calls())
      if (call.kind == 't' || call.kind == 'u')
        edges += call.kind;
    EXPECT_EQ("tu", edges);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(nullptr, GetCapture());
    HWND shown = EditorWindow(HostWindow());
    EXPECT_EQ(c.answer == kShowAgain, shown != nullptr);
    if (shown)
    {
      EXPECT_EQ(0, g.gui->SetViewContainer(nullptr));
      PumpMessages();
      EXPECT_EQ(nullptr, EditorWindow(HostWindow())) << "the GUI closes the window its re-show opened";
    }
  }
}

// Three GUI objects on one instance, each with a host window of its own. A drag is under way in
// the first one's window when the second is shown (the window moves, the drag ends), and the
// host answers the release by showing the third. The window belongs to the third; hiding the
// first or the second closes nothing, hiding the third closes it.
TEST(AaxEditor, NestedShowsLeaveEachWindowWithTheGuiThatOpenedIt)
{
  static HWND second = MakeHostParentWindow(40, 40);
  static HWND third = MakeHostParentWindow(80, 80);
  ASSERT_TRUE(HostWindow() && second && third);
  Voice v;
  ASSERT_TRUE(v.Open(2));
  Gui a(Module().d), b(Module().d), c(Module().d);
  for (Gui* g : {&a, &b, &c})
    ASSERT_TRUE(g->gui && g->gui->Initialize(v.inst.effect) == 0);
  ViewContainer ca, cb, cc;
  ca.nativeView = HostWindow();
  cb.nativeView = second;
  cc.nativeView = third;
  ASSERT_EQ(0, a.gui->SetViewContainer(&ca));
  PumpMessages();
  HWND child = EditorWindow(HostWindow());
  ASSERT_TRUE(child);
  PressAndDragTheLengthKnob(child);
  v.inst.automation.answerRelease = [&] { c.gui->SetViewContainer(&cc); };
  ASSERT_EQ(0, b.gui->SetViewContainer(&cb));
  v.inst.automation.answerRelease = nullptr;
  PumpMessages();
  const int total = (EditorWindow(HostWindow()) ? 1 : 0) + (EditorWindow(second) ? 1 : 0) + (EditorWindow(third) ? 1 : 0);
  EXPECT_EQ(1, total) << "one editor window";
  HWND shown = EditorWindow(third);
  ASSERT_TRUE(shown) << "the window of the show made last";

  EXPECT_EQ(0, a.gui->SetViewContainer(nullptr));
  EXPECT_EQ(0, b.gui->SetViewContainer(nullptr));
  PumpMessages();
  EXPECT_TRUE(IsWindow(shown)) << "hiding the GUIs it left closes nothing";
  EXPECT_EQ(0, c.gui->SetViewContainer(nullptr));
  PumpMessages();
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_EQ(nullptr, EditorWindow(third));
}

// An instance with its editor shown in the host window, through a view container.
class AaxEditorShown : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(v.Open(2));
    g.reset(new Gui(Module().d));
    ASSERT_TRUE(g->gui && g->gui->Initialize(v.inst.effect) == 0);
    container.nativeView = HostWindow();
    ASSERT_EQ(0, g->gui->SetViewContainer(&container));
    PumpMessages();
    child = EditorWindow(HostWindow());
    ASSERT_TRUE(child);
  }
  Voice v;
  ViewContainer container;
  std::unique_ptr<Gui> g; // goes first: the view is closed while the container exists
  HWND child = nullptr;
};

// A press on a parameter's knob goes to the host's view container first, with the modifier
// bits; when the host takes it the plug-in does not touch the parameter.
TEST_F(AaxEditorShown, PressesAreOfferedToTheHostWithTheModifierBits)
{

  struct Case
  {
    const char* what;
    int x, y;
    UINT down, up;
    WPARAM keys;
    uint32_t hostBits;  // what the container reports itself
    AAX_Result answer;  // the container's answer
    const char* offered; // id offered to the host, or null
    uint32_t bits;
    bool touched;       // the plug-in touched the parameter itself
  } cases[] = {
      {"Punch, host takes it", 373, 78, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0, 0, "4", 0, false},
      {"Punch, host declines", 373, 78, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0, 1, "4", 0, true},
      {"Lenght, container bits", 79, 78, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 32, 0, "2", 32, false},
      {"Shift held, and reported", 226, 78, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_SHIFT, 1, 0, "3", 1, false},
      {"Shift, Ctrl, right button", 520, 80, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_SHIFT | MK_CONTROL, 0, 0, "1", 1 | 8 | 16, false},
      {"background", 300, 150, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0, 0, nullptr, 0, false},
      {"level history", 300, 250, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0, 0, nullptr, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    container.presses.clear();
    container.modifiers = c.hostBits;
    container.mouseDownAnswer = c.answer;
    v.inst.automation.ClearCalls();
    SendMessageA(child, c.down, c.keys | (c.down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON), MAKELPARAM(c.x, c.y));
    SendMessageA(child, c.up, c.keys, MAKELPARAM(c.x, c.y));
    PumpMessages();
    if (c.offered)
    {
      ASSERT_EQ(1u, container.presses.size());
      EXPECT_EQ(c.offered, container.presses[0].id);
      EXPECT_EQ(c.bits, container.presses[0].modifiers);
    }
    else
    {
      EXPECT_TRUE(container.presses.empty());
    }
    bool touched = false;
    for (const auto& call : v.inst.automation.Calls())
      touched = touched || call.kind == 't';
    EXPECT_EQ(c.touched, touched);
    EXPECT_TRUE(v.inst.automation.Held().empty()) << "no parameter stays held";
    v.inst.automation.Deliver(v.inst.effect);
  }

  // Alt is read as the key is at the moment of the press: down for the system, while the key
  // state this thread's messages bring still has it up.
  container.presses.clear();
  container.modifiers = 0;
  container.mouseDownAnswer = 0;
  {
    AltDownForTheSystemOnly alt;
    ASSERT_TRUE(alt.Holds());
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(373, 78));
    SendMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(373, 78));
  }
  PumpMessages();
  ASSERT_EQ(1u, container.presses.size());
  EXPECT_EQ((uint32_t)kAAXModifier_Alt, container.presses[0].modifiers);
}

// A drag the host leaves to the plug-in: one touch, set requests that the host applies later,
// one release; the plug-in's own edit and the host's update reach the same value.
TEST_F(AaxEditorShown, ADragBecomesHostSetRequestsThatComeBackQueued)
{
  container.mouseDownAnswer = 1;
  const double before = v.inst.Real("2");
  v.inst.automation.ClearCalls();

  PressAndDragTheLengthKnob(child, 40);
  LetGoOfTheLengthKnob(child, 40);
  PumpMessages();

  std::vector<AutomationHost::Call> calls = v.inst.automation.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ('t', calls.front().kind);
  EXPECT_EQ("2", calls.front().id);
  EXPECT_EQ('u', calls.back().kind);
  EXPECT_EQ("2", calls.back().id);
  int requests = 0, touches = 0;
  double last = -1;
  for (const auto& c : calls)
  {
    EXPECT_EQ("2", c.id);
    touches += c.kind == 't';
    if (c.kind == 's')
    {
      ++requests;
      EXPECT_GE(c.value, 0.0);
      EXPECT_LE(c.value, 1.0);
      last = c.value;
    }
  }
  EXPECT_GT(requests, 0);
  EXPECT_EQ(1, touches) << "the gesture is one touch, whatever the set requests do inside it";
  EXPECT_TRUE(v.inst.automation.Held().empty());
  // The host has not applied anything yet: its parameter still has the old value.
  EXPECT_EQ(before, v.inst.Real("2"));
  const double core = v.CoreValues()[1];
  EXPECT_GT(core, 50.0) << "dragging up raises the value in the plug-in at once";
  EXPECT_EQ(requests, v.inst.automation.Deliver(v.inst.effect));
  EXPECT_NEAR(last, v.inst.effect->GetParameter("2")->GetNormalizedValue(), 1e-12);
  EXPECT_EQ(core, v.CoreValues()[1]) << "the host's update confirms the plug-in's value";
}

// ---------------------------------------------------------------------------------------------
// Render mode

TEST(AaxRenderMode, RendersMonoAndStereoFilesThroughThePlugIn)
{
  ASSERT_EQ("", Module().error);
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string dll = PluginPathFromVariable("TOLVANE_AAX_DLL");
  const std::string in = std::string(tmp) + "aaxhost_in.wav", out = std::string(tmp) + "aaxhost_out.wav";
  for (int channels : {1, 2})
  {
    SCOPED_TRACE(channels);
    const WavData src = ToneWav(channels);
    std::string error;
    ASSERT_TRUE(WriteWavFloat(in, src, error)) << error;
    auto render = [&](std::vector<std::string> options, WavData& res) {
      std::vector<std::string> args = {dll, in, out};
      args.insert(args.end(), options.begin(), options.end());
      int rc;
      {
        StdoutCapture quiet;
        rc = CallWithArgs(RunRenderCommand, args);
      }
      std::string e;
      return rc == 0 && ReadWav(out, res, e);
    };
    WavData quarter, bar;
    ASSERT_TRUE(render({"--bpm", "120", "--block", "256", "--sync", "4th", "--punch", "100"}, quarter));
    EXPECT_EQ(channels, quarter.channels);
    EXPECT_EQ(44100, quarter.sampleRate);
    ASSERT_EQ(src.samples.size(), quarter.samples.size());
    EXPECT_LT(WavEnergy(quarter), 0.9 * WavEnergy(src)) << "the pulse pulls the level down";
    EXPECT_GT(WavEnergy(quarter), 0.05 * WavEnergy(src));
    // The options reach the plug-in before the first block.
    ASSERT_TRUE(render({"--bpm", "120", "--block", "256", "--sync", "1 bar", "--punch", "100"}, bar));
    EXPECT_NE(quarter.samples, bar.samples);
  }
  DeleteFileA(in.c_str());
  DeleteFileA(out.c_str());
  EXPECT_EQ(2, CallWithArgs(RunRenderCommand, {dll, "missing.wav"}));
}

} // namespace
