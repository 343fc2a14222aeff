// The AAX adapter in process: the instance's life cycle, the host's parameters, parameter
// traffic both ways, rendering, the state chunk, transport and latency.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <thread>

#include "adapters/aax/aaxgui.h"
#include "effect/tolvane.h"
#include "tests/aax/aaxtestplug.h"

using namespace aaxfakes;

// Nothrow allocations fail while this is set (the creation paths must then answer null).
static std::atomic<bool> gFailNothrowNew{false};

// Replaces the global nothrow allocation for the whole test binary. While gFailNothrowNew is set,
// it answers null without allocating. Otherwise it forwards to the throwing operator new and turns
// any exception into null, so callers of the nothrow form never see a throw.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
  if (gFailNothrowNew.load()) return nullptr;
  try
  {
    return ::operator new(n);
  }
  catch (...)
  {
    return nullptr;
  }
}

namespace
{
// Used as a value that no normalised update may take and as a real value the taper must map, so
// both refusal and NaN handling get checked.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A change list as TakeChanges returns it: the core parameter index and the source of the change,
// in the order HandleParamChange heard them.
typedef std::vector<std::pair<int, ParamChangeSource>> Changes;

// The parameter behind an identifier, as the host sees it.
AAX_IParameter* HostParam(AAX_IEffectParameters* face, const char* id)
{
  // The tests expect null here for an identifier with no host parameter, such as "3" when index 2
  // is left of kind none.
  return face->GetParameter(id);
}

std::string ValueText(AAX_IParameter* p)
{
  // Prefilled with "?" so that a GetValueString that writes nothing shows up in the comparison
  // instead of leaving garbage; 32 bytes bounds the text.
  char text[32] = "?";
  p->GetValueString(text, sizeof(text));
  return text;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TEST(AaxInstance, ConstructionSetsTheCoreUpForTheHost)
{
  // Not initialised, so every check here is about construction alone. Identifiers, the bypass
  // parameter and the transport are all expected to be absent until Initialize or a block supplies
  // them.
  TestAaxPlug* plug = new TestAaxPlug;
  Hosted<TestAaxPlug> h(plug, false);
  EXPECT_EQ(plug->GetHostKind(), kHostProTools);
  EXPECT_EQ(plug->GetPluginApiKind(), kApiAAX);
  // 1024 is the starting block size; later tests expect it to follow the frame count of a bound
  // block, e.g. down to 512.
  EXPECT_EQ(plug->mMaxBlockFrames, 1024);
  for (int i = 0; i < plug->InputChannelCount(); ++i) EXPECT_TRUE(plug->mInputChannelRecords.ItemAt(i)->mIsConnected);
  for (int i = 0; i < plug->OutputChannelCount(); ++i) EXPECT_TRUE(plug->mOutputChannelRecords.ItemAt(i)->mIsConnected);
  // A latency delay exists for a configuration with inputs; the "0-2" instance below has no inputs
  // and is expected to get none.
  EXPECT_NE(plug->mLatencyDelay, nullptr);
  EXPECT_EQ(plug->mParamIdStrings.GetSize(), 0);
  EXPECT_EQ(plug->mMasterBypassParam, nullptr);
  EXPECT_EQ(plug->mHostTransport, nullptr);

  Hosted<TestAaxPlug> noInputs(new TestAaxPlug("0-2"), false);
  EXPECT_EQ(noInputs.plug->mLatencyDelay, nullptr);
}

TEST(AaxInstance, CreateProceduresAnswerNullWhenNothingCanBeAllocated)
{
  // Each created effect or GUI adds one live object. Releasing both must bring the count back to
  // this baseline, which catches a leak as well as a double release.
  const int32_t before = CACFUnknown::LiveObjectCount();
  AAX_IEffectParameters* effect = CreateEffectParametersProc();
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(dynamic_cast<Tolvane*>(effect), nullptr);
  AAX_IEffectGUI* gui = CreateEffectGuiProc();
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before + 2);
  gui->Release();
  effect->Release();
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before);

  // Both create procedures must answer null rather than throw. The flag is cleared before the
  // expectations run, so nothing else in the test allocates under failure.
  gFailNothrowNew = true;
  AAX_IEffectParameters* none = CreateEffectParametersProc();
  AAX_IEffectGUI* noGui = CreateEffectGuiProc();
  gFailNothrowNew = false;
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noGui, nullptr);
}

// gConstructing counts SlowMake calls in progress; gMostAtOnce keeps the highest count ever seen,
// which stays 1 only if constructions never overlap.
std::atomic<int> gConstructing{0}, gMostAtOnce{0};

IPlugAAX* SlowMake()
{
  int now = ++gConstructing;
  int most = gMostAtOnce.load();
  // Raises gMostAtOnce to now only when now is larger. A failed compare_exchange_weak reloads
  // most, so the loop ends once most is at least now. Example: most 1, now 2 stores 2; most 2, now
  // 1 does nothing.
  while (now > most && !gMostAtOnce.compare_exchange_weak(most, now)) {}
  // The 30 ms pause widens the window, so two constructions that were not serialised would overlap
  // and push the maximum to 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  IPlugAAX* plug = new TestAaxPlug("1-1", false);
  --gConstructing;
  return plug;
}

// Lets the test check that an exception thrown during construction does not leave the creation
// lock held.
IPlugAAX* ThrowingMake()
{
  throw std::bad_alloc();
}

TEST(AaxInstance, InstancesAreConstructedOneAfterTheOther)
{
  IPlugAAX* made[2] = {};
  // Two threads race for the creation lock; if CreateUnderCreationLock serialises them,
  // gMostAtOnce stays at 1.
  std::thread a([&] { made[0] = CreateUnderCreationLock(&SlowMake); });
  std::thread b([&] { made[1] = CreateUnderCreationLock(&SlowMake); });
  a.join();
  b.join();
  EXPECT_EQ(gMostAtOnce.load(), 1);
  for (IPlugAAX* p : made)
  {
    ASSERT_NE(p, nullptr);
    static_cast<AAX_IEffectParameters*>(p)->Release();
  }
  // The lock is released also when construction throws.
  EXPECT_THROW(CreateUnderCreationLock(&ThrowingMake), std::bad_alloc);
  // Had the throw above left the lock held, this call would block forever instead of returning an
  // instance.
  IPlugAAX* after = CreateUnderCreationLock(&SlowMake);
  ASSERT_NE(after, nullptr);
  static_cast<AAX_IEffectParameters*>(after)->Release();
}

// ---------------------------------------------------------------------------------------------
// The host's parameters

TEST(AaxParameters, TolvanePublishesTheBypassAndItsFourParameters)
{
  Hosted<Tolvane> h(new Tolvane(IPlugCreateArgs()));
  char id[32];
  ASSERT_EQ(h.face->GetMasterBypassParameter(id, sizeof(id)), 0);
  EXPECT_STREQ(id, "MasterBypassID");
  int32_t count = 0;
  h.face->GetNumberOfParameters(&count);
  // Five host parameters: the bypass first, then the four core parameters.
  ASSERT_EQ(count, 5);
  struct Expect
  {
    const char* id;
    const char* name;
    AAX_EParameterValueType type;
    double min, max;
    uint32_t steps;
    AAX_EParameterType kind;
    const char* text;
  } expected[] = {
      {"MasterBypassID", "Master Bypass", kAAXValueType_Bool, 0, 1, 2, kAAXParameterType_Discrete, "bypass"},
      {"1", "Sync.", kAAXValueType_Double, 0, 5, 6, kAAXParameterType_Continuous, "2.00"},
      {"2", "Lenght", kAAXValueType_Double, 1, 100, 128, kAAXParameterType_Continuous, "50.00%"},
      {"3", "Smooth", kAAXValueType_Double, 1, 100, 128, kAAXParameterType_Continuous, "50.00%"},
      {"4", "Punch", kAAXValueType_Double, 1, 100, 128, kAAXParameterType_Continuous, "100.00%"},
  };
  for (int i = 0; i < 5; ++i)
  {
    const Expect& e = expected[i];
    // Index 0 gives the bypass identifier; core index k is published as the decimal text of k + 1,
    // so core index 0 is "1".
    ASSERT_EQ(h.face->GetParameterIDFromIndex(i, id, sizeof(id)), 0);
    EXPECT_STREQ(id, e.id);
    AAX_IParameter* p = HostParam(h.face, e.id);
    ASSERT_NE(p, nullptr) << e.id;
    EXPECT_STREQ(p->Name(), e.name);
    EXPECT_EQ(p->ValueType(), e.type) << e.id;
    EXPECT_EQ(p->GetMinimumValueAsDouble(), e.min) << e.id;
    EXPECT_EQ(p->GetMaximumValueAsDouble(), e.max) << e.id;
    EXPECT_EQ(p->GetNumberOfSteps(), e.steps) << e.id;
    EXPECT_EQ(p->GetType(), e.kind) << e.id;
    EXPECT_TRUE(p->Automatable()) << e.id;
    EXPECT_EQ(ValueText(p), e.text) << e.id;
  }
  // Registration with the automation delegate happens in the same order as the indices.
  EXPECT_EQ(h.automation.Registered(), (std::vector<std::string>{"MasterBypassID", "1", "2", "3", "4"}));
  // The bypass text is expected to read "bypass" before this update and "on" after a normalised
  // 1.0.
  h.face->UpdateParameterNormalizedValue("MasterBypassID", 1.0);
  EXPECT_EQ(ValueText(HostParam(h.face, "MasterBypassID")), "on");
  // The rate comes from the fake controller, which Hosted sets to 48 kHz during Initialize.
  EXPECT_EQ(h.plug->mSampleRateHz, 48000.0);
}

TEST(AaxParameters, EachKindGetsItsHostParameterAndEveryIndexItsIdentifier)
{
  TestAaxPlug* plug = new TestAaxPlug;
  // Index 2 (kind none) becomes an integer over -2.7..10.7; the shaped one a bool without texts.
  IPlugParameter* integer = plug->ParameterAt(2);
  // The integer kind is expected to take the range bounds toward zero: -2.7 becomes -2 and 10.7
  // becomes 10, and the default 3.9 shows as "3.00st".
  integer->mKind = kKindInteger;
  integer->ConfigureContinuous("Count", 3.9, -2.7, 10.7, 1.0, "st");
  IPlugParameter* flag = plug->ParameterAt(3);
  // A bool with no display texts gets a double-valued host parameter with 0 steps. The choice at
  // index 0, with three texts, gets 3 steps.
  flag->mKind = kKindBool;
  flag->ConfigureContinuous("Flag", 1.0, 0.0, 1.0, 1.0);
  Hosted<TestAaxPlug> h(plug);

  AAX_IParameter* count = HostParam(h.face, "3");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->ValueType(), kAAXValueType_Int32);
  EXPECT_EQ(count->GetMinimumValueAsDouble(), -2.0);
  EXPECT_EQ(count->GetMaximumValueAsDouble(), 10.0);
  EXPECT_EQ(count->GetNumberOfSteps(), 128u);
  EXPECT_EQ(ValueText(count), "3.00st");
  AAX_IParameter* boolean = HostParam(h.face, "4");
  ASSERT_NE(boolean, nullptr);
  EXPECT_EQ(boolean->ValueType(), kAAXValueType_Double);
  EXPECT_EQ(boolean->GetNumberOfSteps(), 0u);  // as many steps as display texts
  EXPECT_EQ(HostParam(h.face, "1")->GetNumberOfSteps(), 3u);
  // Initialize resets processing exactly once.
  EXPECT_EQ(plug->mResets, 1);

  // A parameter of kind none gets no host parameter but keeps its identifier.
  Hosted<TestAaxPlug> plain(new TestAaxPlug);
  // The kind none parameter at index 2 has no host parameter, yet its identifier "3" stays at
  // position 2. An update to it answers UnknownParameterId.
  EXPECT_EQ(HostParam(plain.face, "3"), nullptr);
  ASSERT_EQ(plain.plug->mParamIdStrings.GetSize(), 4);
  EXPECT_STREQ(plain.plug->mParamIdStrings.ItemAt(2)->GetText(), "3");
  EXPECT_EQ(plain.face->UpdateParameterNormalizedValue("3", 0.5), kAAXResult_UnknownParameterId);
}

TEST(AaxParameters, AnUnusableSampleRateKeepsTheCoresOwn)
{
  struct Case
  {
    float rate;
    AAX_Result result;
    double expected;
  } cases[] = {{96000.0f, 0, 96000.0},
               {96000.0f, kAAXResult_NullObject, 44100.0},
               {0.0f, 0, 44100.0},
               {-48000.0f, 0, 44100.0},
               {std::numeric_limits<float>::quiet_NaN(), 0, 44100.0},
               {std::numeric_limits<float>::infinity(), 0, 44100.0}};
  // Only a finite, positive rate reported with a zero result replaces the core's 44.1 kHz. A
  // failed call, zero, a negative rate, NaN and infinity all keep it. Each case still resets once.
  for (const Case& c : cases)
  {
    Hosted<TestAaxPlug> h(new TestAaxPlug, false);
    h.controller.sampleRate = c.rate;
    h.controller.sampleRateResult = c.result;
    ASSERT_EQ(h.face->Initialize(&h.controller, &h.automation), 0);
    EXPECT_EQ(h.plug->mSampleRateHz, c.expected) << c.rate << " " << c.result;
    EXPECT_EQ(h.plug->mResets, 1);
  }
}

TEST(AaxParameters, TheTaperFollowsTheCoresPowerCurve)
{
  // Range 10..110 with exponent 2: normalised 0.5 gives 10 + 100 * 0.5^2 = 35. Normalised values
  // above 1 are expected to give the maximum, 110.
  AAX_CIPlugTaperDelegate<double> squared(10.0, 110.0, 2.0);
  struct ToReal
  {
    double normalized, real;
  } toReal[] = {{0.0, 10.0}, {1.0, 110.0}, {0.5, 35.0}, {1.5, 110.0}, {-0.5, 35.0 /* (-0.5)^2 */}};
  for (const ToReal& c : toReal) EXPECT_DOUBLE_EQ(squared.NormalizedToReal(c.normalized), c.real) << c.normalized;
  struct ToNormalized
  {
    double real, normalized;
  } toNormalized[] = {{35.0, 0.5}, {5.0, 0.0}, {500.0, 1.0}, {kNaN, 0.0}, {10.0, 0.0}, {110.0, 1.0}};
  for (const ToNormalized& c : toNormalized)
    EXPECT_DOUBLE_EQ(squared.RealToNormalized(c.real), c.normalized) << c.real;
  // Constraining passes NaN through rather than clamping it.
  EXPECT_TRUE(std::isnan(squared.ConstrainRealValue(kNaN)));
  // The clone keeps the range and the exponent, so it maps 0.5 to 35 like the original.
  std::unique_ptr<AAX_ITaperDelegate<double>> copy(squared.Clone());
  EXPECT_DOUBLE_EQ(copy->NormalizedToReal(0.5), 35.0);

  // Host and core name the same value with the same normalised number.
  for (double e : {1.0, 2.0, 0.5, 3.0})
  {
    IPlugParameter core;
    core.ConfigureContinuous("p", 0.0, -20.0, 80.0, 0.0, "", "", e);
    AAX_CIPlugTaperDelegate<double> taper(-20.0, 80.0, e);
    // v runs from -30 to 90 in steps of 7.5, past both ends of -20..80. The host taper must match
    // the core's normalisation, and the round trip gives v clamped to the range, e.g. -30 gives 0
    // gives -20.
    for (double v = -30.0; v <= 90.0; v += 7.5)
    {
      EXPECT_NEAR(taper.RealToNormalized(v), core.NormalizeValue(v), 1e-12) << e << " " << v;
      const double x = core.NormalizeValue(v);
      EXPECT_NEAR(taper.NormalizedToReal(x), std::min(80.0, std::max(-20.0, v)), 1e-9) << e << " " << v;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Parameter traffic

TEST(AaxTraffic, AHostUpdateReachesTheCoreTheEditorAndThePlugin)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  TestAaxPlug* plug = h.plug;
  // Clears the changes left by Initialize so the expectations below see only this update.
  plug->TakeChanges();
  const int32_t changes = h.Changes();

  EXPECT_EQ(h.face->UpdateParameterNormalizedValue("4", 0.5), 0);
  // Parameter 3 has exponent 2 over 0..100, so 0.5 gives 100 * 0.25 = 25.
  EXPECT_DOUBLE_EQ(plug->ParameterAt(3)->mPlainValue, 25.0);  // 0.5 squared of 0..100
  // The editor receives the normalised value, not the plain one.
  EXPECT_EQ(plug->mRecordingEditor->mPushes, (std::vector<std::pair<int, double>>{{3, 0.5}}));
  EXPECT_EQ(plug->TakeChanges(), (Changes{{3, kChangeFromHost}}));
  // The change counter the host reads grows by one for each accepted update.
  EXPECT_EQ(h.Changes(), changes + 1);
  EXPECT_DOUBLE_EQ(HostParam(h.face, "4")->GetNormalizedValue(), 0.5);

  // Identifiers the host has no parameter for change nothing; neither does a value that is no
  // number. Values outside 0..1 are limited.
  struct Case
  {
    const char* id;
    double value;
    AAX_Result result;
    int counted;
    double plainAfter;  // of parameter index 1 ("2")
  } cases[] = {{"9", 0.5, kAAXResult_UnknownParameterId, 0, 50.0}, {"", 0.5, kAAXResult_UnknownParameterId, 0, 50.0},
               {nullptr, 0.5, kAAXResult_UnknownParameterId, 0, 50.0}, {"0", 0.5, kAAXResult_UnknownParameterId, 0, 50.0},
               {" 2", 0.5, kAAXResult_UnknownParameterId, 0, 50.0}, {"2", kNaN, kAAXResult_InvalidArgument, 0, 50.0},
               {"2", 7.0, 0, 1, 100.0}, {"2", -1.0, 0, 1, 1.0}};
  // The only identifiers are the bypass and "1".."4" as exact strings, so "9", "0", " 2", the
  // empty string and null are unknown. A NaN value is refused. 7.0 is limited to 1 (plain 100),
  // and -1.0 to 0 (plain 1, the range minimum).
  for (const Case& c : cases)
  {
    const int32_t before = h.Changes();
    EXPECT_EQ(h.face->UpdateParameterNormalizedValue(c.id, c.value), c.result) << (c.id ? c.id : "null");
    EXPECT_EQ(h.Changes(), before + c.counted) << (c.id ? c.id : "null");
    EXPECT_EQ(plug->ParameterAt(1)->mPlainValue, c.plainAfter) << (c.id ? c.id : "null");
    EXPECT_EQ(plug->TakeChanges().size(), size_t(c.counted)) << (c.id ? c.id : "null");
  }

  // The bypass is the host's alone: counted, but the plug-in hears nothing of it.
  const int32_t before = h.Changes();
  // The bypass lives in mMasterBypassParam only, so HandleParamChange is not called for it.
  EXPECT_EQ(h.face->UpdateParameterNormalizedValue("MasterBypassID", 1.0), 0);
  EXPECT_EQ(h.Changes(), before + 1);
  EXPECT_TRUE(plug->TakeChanges().empty());
  bool bypassed = false;
  plug->mMasterBypassParam->GetValueAsBool(&bypassed);
  EXPECT_TRUE(bypassed);
}

// Every update the host makes marks the parameter's packet dirty; the host's request for the
// coefficients posts the dirty packets and leaves them clean.
TEST(AaxTraffic, AnUpdateMarksItsPacketDirtyUntilThePacketIsPosted)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  const AAX_CPacketDispatcher& packets = h.plug->PacketDispatcher();
  const char* ids[] = {"MasterBypassID", "1", "2", "4"};
  // Lists the dirty identifiers in the order of ids, not the order of updates. "3" is left out
  // because a kind none parameter has no packet.
  auto dirty = [&] {
    std::vector<std::string> out;
    for (const char* id : ids)
      if (packets.IsDirty(id)) out.push_back(id);
    return out;
  };
  EXPECT_TRUE(dirty().empty());

  EXPECT_EQ(h.face->UpdateParameterNormalizedValue("2", 0.3), 0);
  EXPECT_EQ(dirty(), std::vector<std::string>{"2"});
  EXPECT_EQ(h.face->UpdateParameterNormalizedValue("MasterBypassID", 1.0), 0);
  // An unknown identifier marks nothing, so only the bypass and "2" are dirty.
  EXPECT_EQ(h.face->UpdateParameterNormalizedValue("9", 0.3), kAAXResult_UnknownParameterId);
  EXPECT_EQ(dirty(), (std::vector<std::string>{"MasterBypassID", "2"}));

  // Posts every dirty packet and leaves all of them clean.
  EXPECT_EQ(h.face->GenerateCoefficients(), 0);
  EXPECT_TRUE(dirty().empty());
  // A refused value marks nothing.
  EXPECT_EQ(h.face->UpdateParameterNormalizedValue("4", kNaN), kAAXResult_InvalidArgument);
  EXPECT_TRUE(dirty().empty());
  // An edit in the editor reaches the packet once the host applies it.
  h.plug->SetParameterFromGUI(0, 1.0);
  EXPECT_TRUE(dirty().empty()) << "only the host's update marks the packet";
  EXPECT_EQ(h.automation.Deliver(h.face), 1);
  EXPECT_EQ(dirty(), std::vector<std::string>{"1"});
  EXPECT_EQ(h.face->GenerateCoefficients(), 0);
  EXPECT_TRUE(dirty().empty());
}

TEST(AaxTraffic, AnEditorEditComesBackFromTheHost)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  TestAaxPlug* plug = h.plug;
  plug->TakeChanges();
  // Core index 1 is host identifier "2". The core hears the edit from the editor first, and the
  // delegate logs a touch, a set with four decimals and a release.
  plug->SetParameterFromGUI(1, 0.4);
  EXPECT_EQ(plug->TakeChanges(), (Changes{{1, kChangeFromEditor}}));
  EXPECT_EQ(h.automation.TakeLog(), (std::vector<std::string>{"touch 2", "set 2 0.4000", "release 2"}));
  // Delivering the looped-back request makes the plug-in hear the same parameter again, this time
  // from the host.
  EXPECT_EQ(h.automation.Deliver(h.face), 1);
  EXPECT_EQ(plug->TakeChanges(), (Changes{{1, kChangeFromHost}}));
  EXPECT_NEAR(HostParam(h.face, "2")->GetNormalizedValue(), 0.4, 1e-12);
}

// A drag is one host gesture: the requests inside it do not end it.
TEST(AaxTraffic, ADragIsOneTouchWithItsValuesAndOneRelease)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  TestAaxPlug* plug = h.plug;
  // With an explicit begin and end around them, the two sets share one touch and one release. A
  // lone SetParameterFromGUI wraps its own touch and release, as the previous test shows.
  plug->BeginInformHostOfParamChange(0);
  plug->SetParameterFromGUI(0, 0.25);
  plug->SetParameterFromGUI(0, 0.75);
  plug->EndInformHostOfParamChange(0);
  EXPECT_EQ(h.automation.TakeLog(),
            (std::vector<std::string>{"touch 1", "set 1 0.2500", "set 1 0.7500", "release 1"}));

  // Indices without an identifier send nothing.
  for (int i : {-1, 4, 1000})
  {
    plug->BeginInformHostOfParamChange(i);
    plug->InformHostOfParamChange(i, 0.5);
    plug->EndInformHostOfParamChange(i);
  }
  EXPECT_TRUE(h.automation.TakeLog().empty());
  // Not initialised, so there is no automation delegate and an edit reaches no host log.
  Hosted<TestAaxPlug> early(new TestAaxPlug, false);
  early.plug->BeginInformHostOfParamChange(0);
  early.plug->SetParameterFromGUI(0, 0.5);
  early.plug->EndInformHostOfParamChange(0);
  EXPECT_TRUE(early.automation.TakeLog().empty());
}

TEST(AaxTraffic, AnUpdateWaitsForTheBlockThatHoldsTheInstanceLock)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  TestAaxPlug* plug = h.plug;
  plug->TakeChanges();
  std::thread host;
  {
    // Holds the instance lock as a running block would. The host thread's update must wait, so the
    // value stays at 50 and no change is recorded until the scope ends.
    PlugMutexLock block(&plug->mPlugMutex);
    host = std::thread([&] { h.face->UpdateParameterNormalizedValue("2", 1.0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(plug->ParameterAt(1)->mPlainValue, 50.0);
    EXPECT_TRUE(plug->mChanges.empty());
  }
  // Once the lock is released, the waiting update completes: "2" at 1.0 is plain 100.
  host.join();
  EXPECT_EQ(plug->ParameterAt(1)->mPlainValue, 100.0);
  EXPECT_EQ(plug->TakeChanges(), (Changes{{1, kChangeFromHost}}));
}

// ---------------------------------------------------------------------------------------------
// Rendering

TEST(AaxRendering, OnlyContextsThatNameAnInstanceRender)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  DiagCapture diag;
  Block named(2, 2, 64), empty(2, 2, 64), nulled(2, 2, 64);
  ASSERT_EQ(named.Bind(h.face), 0);
  // Three ways to name no instance: a null instance block here, a block that was never bound
  // (still all zeros), and a null context pointer in the batch.
  empty.ctx.mInstanceBlock = nullptr;  // no block at all; nulled's block holds null
  IAaxRenderContext* batch[4] = {&empty.ctx, &named.ctx, nullptr, &nulled.ctx};
  // The batch is walked from the first pointer up to, but not including, the second.
  RenderBatchProc(batch, batch + 4);
  // The test plug's default processing passes input to output, so equality shows this context
  // rendered.
  EXPECT_EQ(named.out[1], named.in[1]);
  for (Block* b : {&empty, &nulled})
    for (auto& o : b->out) EXPECT_EQ(o, std::vector<float>(64, Block::kUntouched));
  EXPECT_EQ(h.plug->mBlocks, std::vector<int>{64});
  // One block rendered, so the adapter's line about attaching input buffers appears once.
  EXPECT_EQ(diag.Count("attach input buffers: 0 - 2"), 1);

  // A reversed range and a null range render nothing.
  RenderBatchProc(batch + 2, batch + 1);  // last before first
  RenderBatchProc(nullptr, nullptr);
  EXPECT_EQ(h.plug->mBlocks.size(), 1u);
}

TEST(AaxRendering, StereoBypassPassesTheInputThroughUnchanged)
{
  Hosted<Tolvane> h(new Tolvane(IPlugCreateArgs()));
  DiagCapture diag;
  Block b(2, 2, 512);
  b.Bind(h.face);
  b.transport.tempo = 120.0;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 512; ++i) b.in[c][i] = float(0.9 * std::sin(0.05 * i + c));
  b.Render();
  // The first block, with bypass off and Punch at 100 %, changes the signal. After the bypass is
  // set, the next block must give back the input exactly.
  EXPECT_NE(b.out[0], b.in[0]);  // Punch 100 %: ducked
  ASSERT_EQ(h.face->UpdateParameterNormalizedValue("MasterBypassID", 1.0), 0);
  b.MarkOutputs();
  b.Render();
  EXPECT_EQ(b.out[0], b.in[0]);
  EXPECT_EQ(b.out[1], b.in[1]);
  // Two rendered blocks, two attach lines.
  EXPECT_EQ(diag.Count("attach input buffers: 0 - 2"), 2);
}

TEST(AaxRendering, MonoUsesTheHostsOneChannelAndFeedsTheSecondSilence)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  // Set after Initialize: the stems are read as blocks render, not only once at initialisation.
  h.controller.inputStem = h.controller.outputStem = kAAXStemFormat_Mono;
  DiagCapture diag;
  Block b(1, 1, 128);
  b.Bind(h.face);
  b.Render();
  // With a mono stem the host's one channel feeds core input 0. The second core input gets
  // silence, so its absolute sum is 0.
  EXPECT_EQ(b.out[0], b.in[0]);
  EXPECT_EQ(h.plug->mSecondInputSums, std::vector<double>{0.0});
  EXPECT_EQ(diag.Count("attach input buffers: 0 - 2"), 1);

  // No stem on either side: nothing is connected, the core hears silence and writes nothing.
  h.controller.inputStem = h.controller.outputStem = kAAXStemFormat_None;
  // Zero channels with null buffer arrays still reach ProcessAudio under the None stem, so the
  // block count grows to 2.
  Block none(0, 0, 128);
  none.ctx.mInputBuffers = nullptr;
  none.ctx.mOutputBuffers = nullptr;
  none.Bind(h.face);
  none.Render();
  EXPECT_EQ(h.plug->mBlocks.size(), 2u);
}

// Every block starts from silent scratch buffers: a plug-in class that leaves its outputs
// unwritten gives the host silence, never the block before.
TEST(AaxRendering, OutputsThePluginLeavesUnwrittenAreSilentNotTheBlockBefore)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  DiagCapture diag;
  Block b(2, 2, 256);
  b.Bind(h.face);
  b.Render();
  // The first block passes the ramp through. The nonzero input makes the later silent outputs
  // prove that no copy of this block came back.
  ASSERT_EQ(b.out[0], b.in[0]);
  ASSERT_NE(b.in[0], std::vector<float>(256, 0.0f));
  h.plug->mLeaveOutputsUnwritten = true;
  b.MarkOutputs();
  b.Render();
  // Zeros, not the kUntouched marker and not the previous output: the adapter wrote silence the
  // plug-in left alone.
  EXPECT_EQ(b.out[0], std::vector<float>(256, 0.0f));
  EXPECT_EQ(b.out[1], std::vector<float>(256, 0.0f));
}

TEST(AaxRendering, ANewFrameCountResizesAndResetsBeforeTheBlockIsBound)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  DiagCapture diag;
  Block b(2, 2, 1024);
  b.Bind(h.face);
  const int resets = h.plug->mResets;
  // Rendering at the bound size again causes no reset.
  b.Render();
  EXPECT_EQ(h.plug->mResets, resets);
  // A smaller frame count must lead to one reset and mMaxBlockFrames 512 before processing, so the
  // output is this block's own input.
  b.Resize(2, 2, 512);
  b.Render();
  EXPECT_EQ(h.plug->mResets, resets + 1);
  EXPECT_EQ(h.plug->mMaxBlockFrames, 512);
  EXPECT_EQ(b.out[0], b.in[0]);  // this block's own input
  EXPECT_EQ(b.out[1], b.in[1]);
}

// A host whose transport renders a block of the same instance while being asked for the tempo
// (from inside the running block, on the same thread).
struct ReenteringTransport : FakeTransport
{
  // Taken by move and cleared before it runs, so the nested render fires once and cannot recurse
  // into another tempo query.
  std::function<void()> onTempo;
  AAX_Result GetCurrentTempo(double* bpm) override
  {
    if (std::function<void()> renderInside = std::move(onTempo))
    {
      onTempo = nullptr;
      renderInside();
    }
    return FakeTransport::GetCurrentTempo(bpm);
  }
};

TEST(AaxRendering, ABlockRenderedFromInsideARunningBlockIsRefusedAndSilenced)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  DiagCapture diag;
  Block outer(2, 2, 1024), inner(2, 2, 512);
  outer.Bind(h.face);
  inner.Bind(h.face);
  ReenteringTransport transport;
  // The outer block asks the transport for the tempo while it runs; that query renders the inner
  // block on the same instance and thread.
  transport.onTempo = [&] { inner.Render(); };
  outer.transportNode.transport = &transport;
  outer.Render();

  // The running block finished on its own size and buffers.
  EXPECT_EQ(outer.out[0], outer.in[0]);
  EXPECT_EQ(outer.out[1], outer.in[1]);
  // Only the outer 1024-frame block reached ProcessAudio. The inner one did not resize the
  // instance either, so mMaxBlockFrames stays 1024.
  EXPECT_EQ(h.plug->mBlocks, std::vector<int>{1024});
  EXPECT_EQ(h.plug->mMaxBlockFrames, 1024);
  // The one begun inside it gave the host silence.
  EXPECT_EQ(inner.out[0], std::vector<float>(512, 0.0f));
  EXPECT_EQ(inner.out[1], std::vector<float>(512, 0.0f));

  // Rendered on its own, the same block renders.
  inner.MarkOutputs();
  // Rendered outside the running block, the inner block processes and resizes the instance to 512.
  inner.Render();
  EXPECT_EQ(inner.out[0], inner.in[0]);
  EXPECT_EQ(h.plug->mMaxBlockFrames, 512);
}

TEST(AaxRendering, BlocksThatCannotBeRenderedAreLeftAlone)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  DiagCapture diag;
  h.face->UpdateParameterNormalizedValue("MasterBypassID", 1.0);  // the unguarded copy path
  struct Case
  {
    const char* name;
    int frames;
    bool nullCount, nullInputs, nullOutputs;
  } cases[] = {{"zero frames", 0, false, false, false},     {"negative frames", -512, false, false, false},
               {"no frame count", 64, true, false, false},  {"no input buffers", 64, false, true, false},
               {"no output buffers", 64, false, false, true}};
  // Zero or negative frames, a null frame count and null buffer arrays are each refused. Outputs
  // keep the marker, the size stays 1024, no attach line is printed and no reset happens.
  for (const Case& c : cases)
  {
    Block b(2, 2, 64);
    b.Bind(h.face);
    b.frames = c.frames;
    if (c.nullCount) b.ctx.mFrameCount = nullptr;
    if (c.nullInputs) b.ctx.mInputBuffers = nullptr;
    if (c.nullOutputs) b.ctx.mOutputBuffers = nullptr;
    b.Render();
    for (auto& o : b.out) EXPECT_EQ(o, std::vector<float>(64, Block::kUntouched)) << c.name;
    EXPECT_EQ(h.plug->mMaxBlockFrames, 1024) << c.name;
  }
  EXPECT_EQ(diag.Count("attach input buffers: 0 - 2"), 0);
  EXPECT_EQ(h.plug->mResets, 1);

  // A missing channel buffer reads as silence and is not written.
  Block holes(2, 2, 64);
  holes.Bind(h.face);
  // A null input channel reads as silence and a null output channel is skipped. With the bypass
  // on, output 1 is input 1, so it comes out as zeros.
  holes.inPtrs[1] = nullptr;
  holes.outPtrs[0] = nullptr;
  holes.Render();
  EXPECT_EQ(holes.out[1], std::vector<float>(64, 0.0f));

  // Before Initialize and after Uninitialize there is no controller to render with.
  Hosted<TestAaxPlug> early(new TestAaxPlug, false);
  Block before(2, 2, 64);
  before.Bind(early.face);
  before.Render();
  EXPECT_EQ(before.out[0], std::vector<float>(64, Block::kUntouched));
  // After Uninitialize, the same instance also refuses to render.
  h.face->Uninitialize();
  holes.MarkOutputs();
  holes.Render();
  EXPECT_EQ(holes.out[1], std::vector<float>(64, Block::kUntouched));
}

TEST(AaxRendering, MidiPacketsArriveInOrderAndTheTransportIsTakenEveryBlock)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  DiagCapture diag;
  Block b(2, 2, 256);
  b.Bind(h.face);
  // Note on at frame 0 and note off at frame 100; they must reach HandleMidiMessage in that order
  // with their offsets.
  b.midi.Add(0, 0x90, 60, 100);
  b.midi.Add(100, 0x80, 60, 0);
  b.transport.tempo = 90.0;
  b.Render();
  ASSERT_EQ(h.plug->mMidi.size(), 2u);
  EXPECT_EQ(h.plug->mMidi[0].mFrameOffset, 0);
  EXPECT_EQ(h.plug->mMidi[0].mStatusByte, 0x90);
  EXPECT_EQ(h.plug->mMidi[0].mDataByte1, 60);
  EXPECT_EQ(h.plug->mMidi[0].mDataByte2, 100);
  EXPECT_EQ(h.plug->mMidi[1].mFrameOffset, 100);
  EXPECT_EQ(h.plug->mMidi[1].mStatusByte, 0x80);

  FakeTransport other;
  other.tempo = 140.0;
  b.transportNode.transport = &other;
  // A null MIDI stream adds no messages, while the swapped transport gives tempo 140.
  b.midi.nullStream = true;
  b.Render();
  // With no transport node, the block still renders and the tempo reads 0. mTempos holds one entry
  // per block, so the transport is taken anew for every block.
  b.ctx.mTransportNode = nullptr;
  b.ctx.mMidiInputNode = nullptr;
  b.Render();
  EXPECT_EQ(h.plug->mTempos, (std::vector<double>{90.0, 140.0, 0.0}));
  EXPECT_EQ(h.plug->mMidi.size(), 2u);
}

TEST(AaxRendering, TheInstanceBlockTakesTheInstanceOnlyWhenItHoldsAPointer)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  alignas(8) unsigned char block[8];
  // Filled with a marker so the test can see whether a refused call wrote anything.
  std::memset(block, 0xAB, sizeof(block));
  // A 4-byte field is refused and left unwritten.
  EXPECT_EQ(h.face->ResetFieldData(kAaxFieldInstance, block, 4), kAAXResult_InvalidArgument);
  EXPECT_EQ(block[0], 0xAB);
  EXPECT_EQ(h.face->ResetFieldData(kAaxFieldInstance, nullptr, 8), kAAXResult_NullObject);
  ASSERT_EQ(h.face->ResetFieldData(kAaxFieldInstance, block, 8), 0);
  AAX_CIPlugParameters* stored = nullptr;
  // The field holds the instance's AAX_CIPlugParameters pointer byte for byte; memcpy reads it
  // back without aliasing the buffer.
  std::memcpy(&stored, block, sizeof(stored));
  EXPECT_EQ(stored, static_cast<AAX_CIPlugParameters*>(h.plug));
  uint32_t other = 0xFFFFFFFF;
  // The global MIDI field is expected to be cleared to 0.
  EXPECT_EQ(h.face->ResetFieldData(kAaxFieldGlobalMidi, &other, sizeof(other)), 0);
  EXPECT_EQ(other, 0u);
}

// ---------------------------------------------------------------------------------------------
// State chunk

// A chunk record of exactly 56 + dataBytes bytes on the heap (so a read past it is caught).
struct ChunkRecord
{
  std::vector<unsigned char> bytes;
  // A negative size is clamped to 0, leaving a record that is only the header.
  explicit ChunkRecord(int dataBytes) : bytes(size_t(kAAXChunkHeaderSize + (dataBytes > 0 ? dataBytes : 0))) {}
  AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(bytes.data()); }
};

// Sizes a record to what GetChunkSize reports and sets the chunk id before GetChunk fills it.
// EXPECT rather than ASSERT, because the function returns a value.
ChunkRecord TakeChunk(AAX_IEffectParameters* face)
{
  uint32_t size = 0;
  EXPECT_EQ(face->GetChunkSize(AAX_FourCC("Tlvn"), &size), 0);
  ChunkRecord record{int(size)};
  record.Get()->fChunkID = AAX_FourCC("Tlvn");
  EXPECT_EQ(face->GetChunk(AAX_FourCC("Tlvn"), record.Get()), 0);
  return record;
}

TEST(AaxChunk, OneChunkKeyedByTheUniqueCode)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  AAX_CTypeID id = 1;
  EXPECT_EQ(h.face->GetChunkIDFromIndex(0, &id), 0);
  EXPECT_EQ(id, AAX_FourCC("Tlvn"));
  for (int index : {1, -1, 1000})
  {
    id = 1;
    // Only index 0 exists. Any other index answers out of range and sets the id to 0.
    EXPECT_EQ(h.face->GetChunkIDFromIndex(index, &id), kAAXResult_ChunkIndexOutOfRange);
    EXPECT_EQ(id, 0u);
  }
  int32_t count = 0;
  h.face->GetNumberOfChunks(&count);
  EXPECT_EQ(count, 1);
  uint32_t size = 99;
  EXPECT_EQ(h.face->GetChunkSize(AAX_FourCC("Tlvn"), &size), 0);
  // 32 bytes: four parameter values of 8 bytes each, as the short-record cases below show.
  EXPECT_EQ(size, 32u);
  size = 99;
  EXPECT_EQ(h.face->GetChunkSize(AAX_FourCC("elck"), &size), kAAXResult_ForeignChunkId);
  // A foreign id answers ForeignChunkId and sets the size to 0.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(h.face->GetChunkSize(AAX_FourCC("Tlvn"), nullptr), kAAXResult_NullObject);
  EXPECT_EQ(h.face->GetChunkIDFromIndex(0, nullptr), kAAXResult_NullObject);
}

TEST(AaxChunk, AStateThatCannotBeMadeIsAFailureNotASize)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  // A failing SaveState makes both size and chunk report ForeignChunkId. GetChunk then leaves
  // fSize as the caller set it (5).
  h.plug->mFailSave = true;
  uint32_t size = 99;
  EXPECT_EQ(h.face->GetChunkSize(AAX_FourCC("Tlvn"), &size), kAAXResult_ForeignChunkId);
  EXPECT_EQ(size, 0u);
  ChunkRecord record(32);
  record.Get()->fSize = 5;
  EXPECT_EQ(h.face->GetChunk(AAX_FourCC("Tlvn"), record.Get()), kAAXResult_ForeignChunkId);
  EXPECT_EQ(record.Get()->fSize, 5);
}

TEST(AaxChunk, AChunkComesBackIntoTheCoreTheHostAndTheEditor)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  TestAaxPlug* plug = h.plug;
  // "1" at 1.0 is choice value 2. "2" at 0.25 is 1 + 99 * 0.25 = 25.75, which step 1 rounds to 26
  // in the saved state.
  h.face->UpdateParameterNormalizedValue("1", 1.0);
  h.face->UpdateParameterNormalizedValue("2", 0.25);
  ChunkRecord saved = TakeChunk(h.face);
  EXPECT_EQ(saved.Get()->fSize, 32);
  h.face->UpdateParameterNormalizedValue("1", 0.0);
  h.face->UpdateParameterNormalizedValue("2", 1.0);
  h.automation.TakeLog();
  plug->mRecordingEditor->mPushes.clear();
  const int32_t changes = h.Changes();

  EXPECT_EQ(h.face->SetChunk(AAX_FourCC("Tlvn"), saved.Get()), 0);
  EXPECT_EQ(plug->ParameterAt(0)->mPlainValue, 2.0);
  EXPECT_NEAR(plug->ParameterAt(1)->mPlainValue, 26.0, 1e-9);
  // A whole chunk counts as one change, not one per parameter.
  EXPECT_EQ(h.Changes(), changes + 1);
  std::vector<std::string> ids;
  for (const std::string& line : h.automation.TakeLog())
    if (line.compare(0, 4, "set ") == 0) ids.push_back(line.substr(4, 1));
  // In index order; "3" (kind none) has no host parameter to request a value for.
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4"}));
  // The editor gets all four values, including index 2, which has no host parameter.
  EXPECT_EQ(plug->mRecordingEditor->mPushes.size(), 4u);
  h.automation.Deliver(h.face);
  // Delivering the host requests brings back the values the chunk set, so nothing moves.
  EXPECT_EQ(plug->ParameterAt(0)->mPlainValue, 2.0);

  // A chunk of another plug-in changes nothing.
  ChunkRecord other = TakeChunk(h.face);
  h.face->UpdateParameterNormalizedValue("1", 0.0);
  const int32_t before = h.Changes();
  // A foreign id is refused on both load and save; the value stays 0 and no change is counted.
  EXPECT_EQ(h.face->SetChunk(AAX_FourCC("Othr"), other.Get()), kAAXResult_ForeignChunkId);
  EXPECT_EQ(h.face->GetChunk(AAX_FourCC("Othr"), other.Get()), kAAXResult_ForeignChunkId);
  EXPECT_EQ(plug->ParameterAt(0)->mPlainValue, 0.0);
  EXPECT_EQ(h.Changes(), before);
  EXPECT_EQ(h.face->SetChunk(AAX_FourCC("Tlvn"), nullptr), kAAXResult_NullObject);
}

TEST(AaxChunk, TamperedSizesAreRefusedOrReadOnlyAsFarAsTheStateReaches)
{
  struct Case
  {
    const char* name;
    int dataBytes;    // what the record really holds
    int32_t claimed;  // its fSize
    AAX_Result result;
    double first, second;  // plain values of parameters 0 and 1 afterwards
  } cases[] = {
      {"whole", 32, 32, 0, 2.0, 26.0},
      {"negative", 32, -8, kAAXResult_ForeignChunkId, 0.0, 100.0},
      {"most negative", 32, INT32_MIN, kAAXResult_ForeignChunkId, 0.0, 100.0},
      {"short: two values", 16, 16, 0, 2.0, 26.0},
      {"short: one and a half values", 12, 12, 0, 2.0, 100.0},
      {"empty", 0, 0, 0, 0.0, 100.0},
      {"huge claim", 32, INT32_MAX, 0, 2.0, 26.0},
  };
  // Each case takes a fresh instance, saves 2.0 and 26, then moves away to 0.0 and 100.
  for (const Case& c : cases)
  {
    Hosted<TestAaxPlug> h(new TestAaxPlug);
    h.face->UpdateParameterNormalizedValue("1", 1.0);
    h.face->UpdateParameterNormalizedValue("2", 0.25);
    ChunkRecord saved = TakeChunk(h.face);
    h.face->UpdateParameterNormalizedValue("1", 0.0);
    h.face->UpdateParameterNormalizedValue("2", 1.0);
    ChunkRecord tampered(c.dataBytes);
    // Copies the header and as many data bytes as the tampered record holds, then overwrites fSize
    // with the claim.
    std::memcpy(tampered.bytes.data(), saved.bytes.data(), tampered.bytes.size());
    tampered.Get()->fSize = c.claimed;
    const int32_t before = h.Changes();
    // Negative claims are refused. Otherwise the adapter reads whole 8-byte values up to the
    // smaller of the claim and 32 bytes: 16 bytes restore both values, 12 bytes only the first, 0
    // bytes none. Any accepted chunk still counts one change.
    EXPECT_EQ(h.face->SetChunk(AAX_FourCC("Tlvn"), tampered.Get()), c.result) << c.name;
    EXPECT_EQ(h.plug->ParameterAt(0)->mPlainValue, c.first) << c.name;
    EXPECT_NEAR(h.plug->ParameterAt(1)->mPlainValue, c.second, 1e-9) << c.name;
    EXPECT_EQ(h.Changes(), before + (c.result == 0 ? 1 : 0)) << c.name;
  }
}

TEST(AaxChunk, ComparisonReadsNoFurtherThanTheRecordsSize)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  ChunkRecord saved = TakeChunk(h.face);
  bool equal = false;
  EXPECT_EQ(h.face->CompareActiveChunk(saved.Get(), &equal), 0);
  EXPECT_TRUE(equal);
  h.face->UpdateParameterNormalizedValue("2", 0.9);
  EXPECT_EQ(h.face->CompareActiveChunk(saved.Get(), &equal), 0);
  EXPECT_FALSE(equal);
  saved.Get()->fChunkID = AAX_FourCC("Othr");
  // The comparison goes by content only; a changed chunk id still compares equal.
  EXPECT_EQ(h.face->CompareActiveChunk(saved.Get(), &equal), 0);
  EXPECT_TRUE(equal);

  ChunkRecord live = TakeChunk(h.face);
  for (int32_t claimed : {31, 8, 0, -1, INT32_MIN})
  {
    // Each record holds exactly its claim, or just the header, so a read past the claim falls
    // outside the allocation.
    ChunkRecord cut(claimed > 0 ? claimed : 0);
    std::memcpy(cut.bytes.data(), live.bytes.data(), cut.bytes.size());
    cut.Get()->fSize = claimed;
    // Preset to true, so false shows the adapter answered rather than leaving the flag alone.
    equal = true;
    EXPECT_EQ(h.face->CompareActiveChunk(cut.Get(), &equal), 0) << claimed;
    EXPECT_FALSE(equal) << claimed;
  }
  EXPECT_EQ(h.face->CompareActiveChunk(nullptr, &equal), kAAXResult_NullObject);
  EXPECT_EQ(h.face->CompareActiveChunk(live.Get(), nullptr), kAAXResult_NullObject);
}

TEST(AaxChunk, AChunkLoadedBeforeInitialisationReachesTheCoreOnly)
{
  Hosted<TestAaxPlug> source(new TestAaxPlug);
  source.face->UpdateParameterNormalizedValue("1", 1.0);
  ChunkRecord saved = TakeChunk(source.face);
  Hosted<TestAaxPlug> h(new TestAaxPlug, false);
  // Not initialised: the core takes the value (2.0), but with no delegate no host request is
  // logged.
  EXPECT_EQ(h.face->SetChunk(AAX_FourCC("Tlvn"), saved.Get()), 0);
  EXPECT_EQ(h.plug->ParameterAt(0)->mPlainValue, 2.0);
  EXPECT_TRUE(h.automation.TakeLog().empty());
}

// ---------------------------------------------------------------------------------------------
// Transport and latency

TEST(AaxTransport, PositionsComeFromTheBlocksTransportInQuarterNotes)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  TestAaxPlug* plug = h.plug;
  FakeTransport t;
  t.tempo = 133.0;
  t.playing = true;
  t.numerator = 7;
  t.denominator = 8;
  // Two quarters of ticks give position 2.0; the loop end of four quarters gives 4.0.
  t.ticks = 2 * kAAXTicksPerQuarter;
  // 2^31 + 5 = 2147483653 is kept whole as a double. The int accessor takes its low 32 bits:
  // 2147483653 - 2^32 = -2147483643.
  t.sampleLocation = (int64_t(1) << 31) + 5;
  t.looping = true;
  t.loopStart = 0;
  t.loopEnd = 4 * kAAXTicksPerQuarter;
  plug->mHostTransport = &t;

  ITransportInfo info;
  info.mBarStartPosition = -1.0;
  plug->GetTransportInfo(&info);
  // The fake records the order of its queries. The bar start is not filled, so the -1 set above
  // survives.
  EXPECT_EQ(t.calls, "TPMKSL");  // tempo, playing, meter, ticks, samples, loop
  EXPECT_EQ(info.mBeatsPerMinute, 133.0);
  EXPECT_TRUE(info.mTransportRunning);
  EXPECT_EQ(info.mMeterNumerator, 7);
  EXPECT_EQ(info.mMeterDenominator, 8);
  EXPECT_EQ(info.mQuarterNotePosition, 2.0);
  EXPECT_EQ(info.mSamplePosition, 2147483653.0);
  EXPECT_TRUE(info.mLoopActive);
  EXPECT_EQ(info.mLoopStartPosition, 0.0);
  EXPECT_EQ(info.mLoopEndPosition, 4.0);
  EXPECT_EQ(info.mBarStartPosition, -1.0);
  EXPECT_EQ(plug->GetHostSamplePosition(), int(int32_t(uint32_t(2147483653u))));
  EXPECT_EQ(plug->GetHostTempo(), 133.0);
  int n = 0, d = 0;
  plug->GetHostTimeSignature(&n, &d);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(d, 8);

  // A transport that fails, and none at all, leave the caller's values as they were.
  for (AAX_ITransport* source : {static_cast<AAX_ITransport*>(&t), static_cast<AAX_ITransport*>(nullptr)})
  {
    // Set on the fake for both rounds; in the second round no transport is installed at all.
    t.result = kAAXResult_NullObject;
    plug->mHostTransport = source;
    ITransportInfo kept;
    plug->GetTransportInfo(&kept);
    const ITransportInfo fresh;
    EXPECT_EQ(kept.mBeatsPerMinute, fresh.mBeatsPerMinute);
    EXPECT_EQ(kept.mSamplePosition, fresh.mSamplePosition);
    EXPECT_EQ(kept.mQuarterNotePosition, fresh.mQuarterNotePosition);
    EXPECT_EQ(kept.mLoopStartPosition, fresh.mLoopStartPosition);
    EXPECT_EQ(kept.mLoopEndPosition, fresh.mLoopEndPosition);
    EXPECT_EQ(kept.mMeterNumerator, fresh.mMeterNumerator);
    EXPECT_EQ(kept.mMeterDenominator, fresh.mMeterDenominator);
    EXPECT_EQ(kept.mTransportRunning, fresh.mTransportRunning);
    EXPECT_EQ(kept.mLoopActive, fresh.mLoopActive);
    // With nothing read, tempo and sample position read 0 and the time signature keeps the
    // caller's 3/3.
    EXPECT_EQ(plug->GetHostTempo(), 0.0);
    EXPECT_EQ(plug->GetHostSamplePosition(), 0);
    n = 3;
    d = 3;
    plug->GetHostTimeSignature(&n, &d);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 3);
  }
  // A null info pointer is also passed to GetTransportInfo.
  plug->GetTransportInfo(nullptr);
}

TEST(AaxTransport, LatencyGoesToTheHostThenTheCore)
{
  Hosted<TestAaxPlug> h(new TestAaxPlug);
  // The latency is sent to the controller and also kept in mReportedLatency.
  h.plug->ChangeLatency(64);
  EXPECT_EQ(h.controller.latencies, std::vector<int32_t>{64});
  EXPECT_EQ(h.plug->mReportedLatency, 64);
  h.face->Uninitialize();
  // Once uninitialised, there is no controller to tell, yet the core still records the new
  // latency.
  h.plug->ChangeLatency(32);
  EXPECT_EQ(h.controller.latencies.size(), 1u);
  EXPECT_EQ(h.plug->mReportedLatency, 32);
}
}  // namespace
