// Our AAX layer on its own: reference counting, tapers, displays, parameters with their
// gestures and requests, the effect-parameters and GUI bases, and the module's entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "platform/aax/aaxsdk.h"
#include "tests/aax/aaxfakes.h"

using namespace aaxfakes;

namespace
{
// Quiet NaN, fed as an input below to tapers and parameters; each case states what the code must
// make of it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An object of the module that notes its destruction.
struct Counted : CACFUnknown
{
  // Points at a flag the test owns, so the destruction can still be seen after the object is gone.
  bool* destroyed;
  explicit Counted(bool* flag) : destroyed(flag) {}
  // Marking this override compiles only because the destructor of CACFUnknown is virtual, which is
  // what lets the final InternalRelease reach it.
  ~Counted() override { *destroyed = true; }
};

TEST(AaxLayer, ReferenceCountingDeletesAtTheLastReleaseAndTellsTheModule)
{
  // The live count is module-wide and other objects may still exist, so the test compares against
  // this starting value rather than zero.
  const int32_t before = CACFUnknown::LiveObjectCount();
  bool destroyed = false;
  Counted* object = new Counted(&destroyed);
  // A new object starts with one reference, which belongs to its creator without an AddRef.
  EXPECT_EQ(object->ReferenceCount(), 1u);
  // While any object lives the module answers 1 here; it answers 0 only once none is left.
  EXPECT_EQ(ACFCanUnloadNow(), 1);
  EXPECT_EQ(object->InternalAddRef(), 2u);
  EXPECT_EQ(object->InternalRelease(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before + 1);
  // The release that reaches zero deletes the object, so the flag turns true and the live count
  // returns to its starting value.
  EXPECT_EQ(object->InternalRelease(), 0u);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before);
  // The module can report that it may unload only if no other object was alive when the test
  // began.
  if (before == 0)
  {
    EXPECT_EQ(ACFCanUnloadNow(), 0);
  }
}

TEST(AaxLayer, TapersMapBothWaysWithinTheirRange)
{
  // Normalized values below 0.5 read as false and values from 0.5 up read as true; NaN reads as
  // false, and out-of-range inputs clamp to the nearer end.
  AAX_CBinaryTaperDelegate<bool> binary;
  struct BinaryCase
  {
    double normalized;
    bool real;
  } binaryCases[] = {{0.0, false}, {0.49, false}, {0.5, true}, {1.0, true}, {kNaN, false}, {-3.0, false}, {7.0, true}};
  for (const BinaryCase& c : binaryCases) EXPECT_EQ(binary.NormalizedToReal(c.normalized), c.real) << c.normalized;
  EXPECT_EQ(binary.RealToNormalized(true), 1.0);
  EXPECT_EQ(binary.RealToNormalized(false), 0.0);

  // Range -2..10 spans 12, and values round to the nearest integer: 0.54 gives -2 + 6.48 = 4.48,
  // which is 4; 0.55 gives 4.6, which is 5. Out-of-range inputs clamp, and NaN gives the minimum.
  AAX_CLinearTaperDelegate<int32_t, 0> linear(-2, 10);
  struct LinearCase
  {
    double normalized;
    int32_t real;
  } linearCases[] = {{0.0, -2}, {1.0, 10}, {0.5, 4}, {0.54, 4}, {0.55, 5}, {1.5, 10}, {-1.0, -2}, {kNaN, -2}};
  for (const LinearCase& c : linearCases) EXPECT_EQ(linear.NormalizedToReal(c.normalized), c.real) << c.normalized;
  // (4 - (-2)) / 12 = 0.5; real values outside the range clamp to 0 or 1.
  EXPECT_DOUBLE_EQ(linear.RealToNormalized(4), 0.5);
  EXPECT_EQ(linear.RealToNormalized(-50), 0.0);
  EXPECT_EQ(linear.RealToNormalized(50), 1.0);
  EXPECT_EQ(AAX_CLinearTaperDelegate<int32_t>(3, 3).RealToNormalized(3), 0.0);  // no range: no division by zero
  // With 10 as the second argument, 0.33 is expected to come out as 0.3, snapped to tenths.
  AAX_CLinearTaperDelegate<double, 10> tenths(0.0, 1.0);
  EXPECT_DOUBLE_EQ(tenths.NormalizedToReal(0.33), 0.3);

  // Clone returns a new object that the caller owns, so unique_ptr deletes it; the range comes
  // with the copy.
  std::unique_ptr<AAX_ITaperDelegate<int32_t>> copy(linear.Clone());
  EXPECT_EQ(copy->GetMinimumValue(), -2);
  EXPECT_EQ(copy->GetMaximumValue(), 10);
}

TEST(AaxLayer, DisplaysWriteTheirTextsCutToTheField)
{
  char text[32];
  // The first text is shown for false and the second for true.
  AAX_CBinaryDisplayDelegate<bool> onOff("bypass", "on");
  ASSERT_TRUE(onOff.ValueToString(false, text, sizeof(text)));
  EXPECT_STREQ(text, "bypass");
  ASSERT_TRUE(onOff.ValueToString(true, text, sizeof(text)));
  EXPECT_STREQ(text, "on");

  // Two decimals, then the unit: 50.0 becomes "50.00" followed by "%".
  AAX_CUnitDisplayDelegateDecorator<double> percent(AAX_CNumberDisplayDelegate<double, 2, 0>(), "%");
  ASSERT_TRUE(percent.ValueToString(50.0, text, sizeof(text)));
  EXPECT_STREQ(text, "50.00%");
  std::unique_ptr<AAX_IDisplayDelegate<double>> copy(percent.Clone());
  // The copy keeps the unit, but a 5-byte field holds only four characters, so the "%" is what
  // gets cut.
  ASSERT_TRUE(copy->ValueToString(2.345, text, 5));
  EXPECT_STREQ(text, "2.35");  // cut to the field: 4 characters and the terminator
  // The third template argument pads with that many trailing spaces after one decimal: -3 becomes
  // "-3.0" plus two spaces.
  AAX_CNumberDisplayDelegate<int32_t, 1, 2> spaced;
  ASSERT_TRUE(spaced.ValueToString(-3, text, sizeof(text)));
  EXPECT_STREQ(text, "-3.0  ");
  // A null buffer or a zero size makes the call answer false instead of writing anything.
  EXPECT_FALSE(spaced.ValueToString(1, nullptr, 8));
  EXPECT_FALSE(spaced.ValueToString(1, text, 0));
}

// Id "7", default 25 on 0..100, so the normalized default is 0.25. The caller owns the returned
// pointer.
AAX_CParameter<double>* MakeLevel(bool automatable = true)
{
  return new AAX_CParameter<double>("7", "Level", 25.0, AAX_CLinearTaperDelegate<double>(0.0, 100.0),
                                    AAX_CNumberDisplayDelegate<double>(), automatable);
}

TEST(AaxLayer, ParameterValuesAreLimitedAndNaNIsIgnored)
{
  std::unique_ptr<AAX_CParameter<double>> level(MakeLevel());
  EXPECT_EQ(level->ValueType(), kAAXValueType_Double);
  EXPECT_DOUBLE_EQ(level->GetNormalizedDefaultValue(), 0.25);
  struct Case
  {
    double in;
    double real;
  } cases[] = {{0.5, 50.0}, {1.7, 100.0}, {-0.2, 0.0}, {kNaN, 0.0}, {0.1, 10.0}};
  for (const Case& c : cases)
  {
    level->UpdateNormalizedValue(c.in);
    EXPECT_DOUBLE_EQ(level->GetValue(), c.real) << c.in;
  }
  bool on = false;
  int32_t whole = 0;
  double real = 0.0;
  // The value is now 10: as a bool it is true because it is nonzero, and as an int it is 10.
  EXPECT_TRUE(level->GetValueAsBool(&on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(level->GetValueAsInt32(&whole));
  EXPECT_EQ(whole, 10);
  EXPECT_TRUE(level->GetValueAsDouble(&real));
  EXPECT_FALSE(level->GetValueAsBool(nullptr));
  char text[16];
  // This only formats; the value stays 10. 0.333 maps to 33.3, shown with two decimals.
  EXPECT_TRUE(level->GetNormalizedValueString(0.333, text, sizeof(text)));
  EXPECT_STREQ(text, "33.30");
  EXPECT_FALSE(level->GetNormalizedValueString(kNaN, text, sizeof(text)));
}

// Touches nest: one drag with several values reaches the host as one touch, every request and
// one release, whatever the requests bracket themselves with.
TEST(AaxLayer, ParameterGesturesNestAndRequestsLeaveTheValue)
{
  // Steps: t touch, r release, s request 0.5.
  struct Case
  {
    const char* name;
    const char* steps;
    // The calls the host's automation records, one string each, such as "set 7 0.5000".
    std::vector<std::string> log;
  } cases[] = {
      {"lone request", "s", {"touch 7", "set 7 0.5000", "release 7"}},
      {"drag", "tssr", {"touch 7", "set 7 0.5000", "set 7 0.5000", "release 7"}},
      {"nested touches", "ttsrr", {"touch 7", "set 7 0.5000", "release 7"}},
      {"release without touch", "rs", {"touch 7", "set 7 0.5000", "release 7"}},
      {"open touch", "ts", {"touch 7", "set 7 0.5000"}},
  };
  for (const Case& c : cases)
  {
    // Each case gets a fresh host and a fresh parameter, so one case's log or touch depth cannot
    // reach the next.
    AutomationHost automation;
    std::unique_ptr<AAX_CParameter<double>> level(MakeLevel());
    level->SetAutomationDelegate(&automation);
    for (const char* s = c.steps; *s; ++s)
    {
      if (*s == 't') level->Touch();
      if (*s == 'r') level->ReleaseTouch();
      if (*s == 's') level->SetNormalizedValue(0.5);
    }
    // In "ttsrr" only the outer touch and the outer release reach the host. In "rs" the stray
    // release is dropped and the lone request brackets itself. In "ts" the touch stays open, so no
    // release is logged.
    EXPECT_EQ(automation.TakeLog(), c.log) << c.name;
    // The fake host only logs the request and never answers with an update, so the value stays at
    // its default of 25.
    EXPECT_DOUBLE_EQ(level->GetValue(), 25.0) << c.name << ": the host owns the value";
  }

  // Without the host's automation, or for a parameter it does not automate, the value is taken.
  std::unique_ptr<AAX_CParameter<double>> alone(MakeLevel());
  // Without a delegate the request is applied at once: 0.5 becomes 50.
  alone->SetNormalizedValue(0.5);
  EXPECT_DOUBLE_EQ(alone->GetValue(), 50.0);
  AutomationHost automation;
  // A parameter that is not automatable takes the value directly even with a delegate set, and the
  // host hears nothing.
  std::unique_ptr<AAX_CParameter<double>> fixed(MakeLevel(false));
  fixed->SetAutomationDelegate(&automation);
  fixed->SetNormalizedValue(0.75);
  EXPECT_DOUBLE_EQ(fixed->GetValue(), 75.0);
  EXPECT_TRUE(automation.TakeLog().empty());
}

// The host's automation, which answers a touch or a set request once by calling the parameter
// back.
class AnsweringDelegate : public AutomationHost
{
public:
  // Set by the test to change the parameter's delegate from inside the host's call.
  std::function<void()> answerTouch, answerSet;
  AAX_Result TouchParameter(const char* parameterId) override
  {
    // The base logs the call first, so the log shows the call before whatever the answer causes.
    const AAX_Result result = AutomationHost::TouchParameter(parameterId);
    RunOnce(answerTouch);
    return result;
  }
  AAX_Result PostSetRequest(const char* parameterId, double normalizedValue) override
  {
    const AAX_Result result = AutomationHost::PostSetRequest(parameterId, normalizedValue);
    RunOnce(answerSet);
    return result;
  }

private:
  // Swapping first empties the stored function before it runs, so a nested call from inside the
  // answer finds nothing and cannot recurse.
  static void RunOnce(std::function<void()>& answer)
  {
    std::function<void()> once;
    once.swap(answer);
    if (once) once();
  }
};

// A host that answers the touch or the set request of a request by taking the delegate away (as
// uninitialising the instance does) or giving another: the delegate that heard the touch hears
// its release, once, and nothing more; the new delegate hears nothing of it. A touch still open
// (an editor's drag) when the delegate goes is released to it as well.
TEST(AaxLayer, ADelegateThatGoesWhileTouchedHearsTheRelease)
{
  enum When
  {
    kAtTouch,
    kAtSet,
  };
  struct Case
  {
    const char* name;
    When when;
    bool another;     // else the delegate is taken away
    bool openTouch;   // a touch open before the request, released after it
    std::vector<std::string> oldLog;
  } cases[] = {
      {"taken away at the touch", kAtTouch, false, false, {"touch 7", "release 7"}},
      {"another given at the touch", kAtTouch, true, false, {"touch 7", "release 7"}},
      {"taken away at the set request", kAtSet, false, false, {"touch 7", "set 7 0.5000", "release 7"}},
      {"another given at the set request", kAtSet, true, false, {"touch 7", "set 7 0.5000", "release 7"}},
      {"taken away at the set request of a drag", kAtSet, false, true, {"touch 7", "set 7 0.5000", "release 7"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    AnsweringDelegate old;
    AutomationHost next;
    std::unique_ptr<AAX_CParameter<double>> level(MakeLevel());
    level->SetAutomationDelegate(&old);
    // Runs inside the host's call and either takes the delegate away or hands over to the other
    // one in the middle of the request.
    std::function<void()> answer = [&] { level->SetAutomationDelegate(c.another ? &next : nullptr); };
    if (c.openTouch) level->Touch();
    (c.when == kAtTouch ? old.answerTouch : old.answerSet) = answer;
    level->SetNormalizedValue(0.5);
    if (c.openTouch) level->ReleaseTouch();
    // Changed at the touch, the set request reaches neither delegate; the old one hears only the
    // touch and its release.
    EXPECT_EQ(old.TakeLog(), c.oldLog);
    // The depth is back to zero even with an open touch: the later ReleaseTouch must not drive it
    // below zero or send a second release.
    EXPECT_EQ(level->TouchDepth(), 0);
    EXPECT_TRUE(next.TakeLog().empty());
    // The delegate given last hears a later request whole.
    level->SetNormalizedValue(0.25);
    const std::vector<std::string> whole = {"touch 7", "set 7 0.2500", "release 7"};
    // With no delegate left, the later request goes to nobody.
    EXPECT_EQ(next.TakeLog(), c.another ? whole : std::vector<std::string>());
    EXPECT_TRUE(old.TakeLog().empty());
  }
}

// An effect whose EffectInit adds what the test asks for.
struct LayerEffect : AAX_CEffectParameters
{
  bool throwInInit = false;
  AAX_Result initResult = 0;  // answered after the parameters are added
  bool addDuplicate = false;
  // What AddParameter answered for a second parameter with id "7".
  AAX_Result duplicateResult = 0;
  AAX_Result EffectInit() override
  {
    // Added in this order, so index 0 is "7" and index 1 is the master bypass.
    AddParameter(MakeLevel());
    AddParameter(new AAX_CParameter<bool>(kAAXMasterBypassId, "Master Bypass", false,
                                          AAX_CBinaryTaperDelegate<bool>(), AAX_CBinaryDisplayDelegate<bool>("bypass", "on"),
                                          true));
    if (addDuplicate) duplicateResult = AddParameter(MakeLevel());  // deleted by the manager
    if (throwInInit) throw std::runtime_error("no");
    return initResult;
  }
};

TEST(AaxLayer, EffectParametersManageTheirParametersAndCountChanges)
{
  FakeController controller;
  AutomationHost automation;
  // Made with one reference, which the final Release drops.
  LayerEffect* effect = new LayerEffect;
  effect->addDuplicate = true;
  char id[32] = "x";
  // Before Initialize there is no bypass parameter, so the answer is success with an empty id.
  EXPECT_EQ(effect->GetMasterBypassParameter(id, sizeof(id)), 0);
  EXPECT_STREQ(id, "");
  // A null controller is refused even when a delegate is given.
  EXPECT_EQ(effect->Initialize(nullptr, &automation), kAAXResult_NullObject);
  ASSERT_EQ(effect->Initialize(&controller, &automation), 0);
  EXPECT_EQ(effect->Initialize(&controller, &automation), kAAXResult_WrongState);
  // The duplicate id was refused, so two parameters remain.
  EXPECT_EQ(effect->duplicateResult, kAAXResult_InvalidArgument);

  int32_t count = 0;
  ASSERT_EQ(effect->GetNumberOfParameters(&count), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(effect->GetParameterIDFromIndex(1, id, sizeof(id)), 0);
  EXPECT_STREQ(id, kAAXMasterBypassId);
  // A 4-byte field holds "Mas" and the terminator.
  ASSERT_EQ(effect->GetParameterIDFromIndex(1, id, 4), 0);
  EXPECT_STREQ(id, "Mas");
  EXPECT_EQ(effect->GetParameterIDFromIndex(2, id, sizeof(id)), kAAXResult_InvalidArgument);
  EXPECT_EQ(effect->GetParameterIDFromIndex(-1, id, sizeof(id)), kAAXResult_InvalidArgument);
  EXPECT_EQ(effect->GetMasterBypassParameter(id, sizeof(id)), 0);
  EXPECT_STREQ(id, kAAXMasterBypassId);
  // Initialize registers each kept parameter with the delegate, in the order they were added.
  EXPECT_EQ(automation.Registered(), (std::vector<std::string>{"7", kAAXMasterBypassId}));

  struct Update
  {
    const char* id;
    double value;
    AAX_Result result;
    // The running total of changes: only updates that succeed add one.
    int changes;  // counted changes afterwards
  } updates[] = {{"7", 0.5, 0, 1}, {"8", 0.5, kAAXResult_UnknownParameterId, 1}, {nullptr, 0.5, kAAXResult_UnknownParameterId, 1},
                 {"7", kNaN, kAAXResult_InvalidArgument, 1}, {kAAXMasterBypassId, 1.0, 0, 2}};
  for (const Update& u : updates)
  {
    EXPECT_EQ(effect->UpdateParameterNormalizedValue(u.id, u.value), u.result) << (u.id ? u.id : "null");
    int32_t changes = -1;
    ASSERT_EQ(effect->GetNumberOfChanges(&changes), 0);
    EXPECT_EQ(changes, u.changes) << (u.id ? u.id : "null");
  }
  double value = 0.0;
  ASSERT_EQ(effect->GetParameterNormalizedValue("7", &value), 0);
  EXPECT_DOUBLE_EQ(value, 0.5);
  EXPECT_EQ(effect->GetNumberOfChanges(nullptr), kAAXResult_NullObject);

  EXPECT_EQ(effect->TouchParameter("nope"), kAAXResult_UnknownParameterId);
  EXPECT_EQ(effect->SetParameterNormalizedValue("nope", 0.1), kAAXResult_UnknownParameterId);
  EXPECT_EQ(effect->ReleaseParameter("nope"), kAAXResult_UnknownParameterId);
  // With a delegate, the request goes to the host as touch, set and release, and the value is left
  // for the host to send back.
  EXPECT_EQ(effect->SetParameterNormalizedValue("7", 0.9), 0);
  EXPECT_EQ(automation.TakeLog(), (std::vector<std::string>{"touch 7", "set 7 0.9000", "release 7"}));
  // After Uninitialize the host's delegate is no longer called: the value is taken directly.
  EXPECT_EQ(effect->Uninitialize(), 0);
  EXPECT_EQ(effect->Controller(), nullptr);
  EXPECT_EQ(effect->SetParameterNormalizedValue("7", 0.9), 0);
  EXPECT_TRUE(automation.TakeLog().empty());
  ASSERT_EQ(effect->GetParameterNormalizedValue("7", &value), 0);
  // Taken directly after Uninitialize, so it reads 0.9.
  EXPECT_DOUBLE_EQ(value, 0.9);

  unsigned char block[6] = {1, 2, 3, 4, 5, 6};
  // The last argument is the byte count cleared: bytes 0 to 3 become 0, and byte 4 keeps its 5.
  EXPECT_EQ(effect->ResetFieldData(6, block, 4), 0);
  EXPECT_EQ(block[3], 0);
  EXPECT_EQ(block[4], 5);
  EXPECT_EQ(effect->ResetFieldData(6, nullptr, 4), kAAXResult_NullObject);
  // The answer 0 means the last reference is gone and the effect is deleted.
  EXPECT_EQ(effect->Release(), 0u);
}

TEST(AaxLayer, ThePacketDispatcherPostsDirtyPacketsOnceInRegistrationOrder)
{
  AAX_CPacketDispatcher d;
  for (const char* id : {"a", "b", "c"}) d.RegisterPacket(id);
  // Registering an id twice keeps a single entry.
  d.RegisterPacket("a");  // once only
  EXPECT_EQ(d.SetDirty("c", true), 0);
  EXPECT_EQ(d.SetDirty("a", true), 0);
  EXPECT_EQ(d.SetDirty("x", true), kAAXResult_UnknownParameterId);
  EXPECT_EQ(d.SetDirty(nullptr, true), kAAXResult_NullObject);
  EXPECT_TRUE(d.IsDirty("a"));
  EXPECT_FALSE(d.IsDirty("b"));
  EXPECT_FALSE(d.IsDirty("x"));

  // A post may mark packets itself (no lock is held): those wait for the next dispatch.
  std::vector<std::string> posted;
  // Dispatch answers how many packets it posted and clears each one. It posts in registration
  // order, so "a" comes before "c" although "c" was marked first.
  EXPECT_EQ(d.Dispatch([&](const char* id) {
    posted.push_back(id);
    // "b" is marked during the pass and is not posted in it.
    d.SetDirty("b", true);
  }),
            2);
  EXPECT_EQ(posted, (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(d.IsDirty("a"));
  EXPECT_FALSE(d.IsDirty("c"));
  EXPECT_TRUE(d.IsDirty("b"));
  // With no callback, the pass still clears and counts: "b" gives 1, then nothing is left, which
  // gives 0.
  EXPECT_EQ(d.Dispatch(), 1);
  EXPECT_EQ(d.Dispatch(), 0);
  EXPECT_FALSE(d.IsDirty("b"));
}

// An EffectInit that throws or answers a failure fails Initialize, which takes back what it
// added and forgets the host's objects: the effect is as before, and a later Initialize works.
TEST(AaxLayer, AFailedEffectInitLeavesTheEffectUninitialised)
{
  struct Case
  {
    const char* name;
    bool throws;
    AAX_Result answer;
    AAX_Result result;
  } cases[] = {{"throws", true, 0, kAAXResult_InternalFailure},
               {"answers a failure", false, kAAXResult_InvalidArgument, kAAXResult_InvalidArgument}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    FakeController controller;
    AutomationHost automation;
    LayerEffect* effect = new LayerEffect;
    effect->throwInInit = c.throws;
    effect->initResult = c.answer;
    EXPECT_EQ(effect->Initialize(&controller, &automation), c.result);
    int32_t count = -1;
    effect->GetNumberOfParameters(&count);
    // The two parameters added before the failure were taken back.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(effect->FindParameter("7"), nullptr);
    EXPECT_EQ(effect->Controller(), nullptr);
    EXPECT_EQ(effect->AutomationDelegate(), nullptr);
    EXPECT_EQ(effect->UpdateParameterNormalizedValue("7", 0.5), kAAXResult_UnknownParameterId);

    effect->throwInInit = false;
    effect->initResult = 0;
    // Once EffectInit succeeds, the same effect initialises as a fresh one would.
    ASSERT_EQ(effect->Initialize(&controller, &automation), 0);
    effect->GetNumberOfParameters(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(effect->Controller(), &controller);
    EXPECT_EQ(effect->UpdateParameterNormalizedValue("7", 0.5), 0);
    // Each added parameter gets a packet under its id, and a successful update marks it dirty.
    EXPECT_TRUE(effect->PacketDispatcher().IsDirty("7"));
    effect->Release();
  }
}

// A GUI that logs its three hooks.
struct LoggingGui : AAX_CEffectGUI
{
  std::vector<std::string>* log;
  explicit LoggingGui(std::vector<std::string>* l) : log(l) {}
  void CreateViewContents() override { log->push_back("contents"); }
  // Records whether the container was already set when the hook ran.
  void CreateViewContainer() override { log->push_back(GetViewContainer() ? "create" : "create without container"); }
  void DeleteViewContainer() override { log->push_back(GetViewContainer() ? "delete" : "delete without container"); }
};

TEST(AaxLayer, GuiBindsItsEffectAndShowsAndHidesTheView)
{
  std::vector<std::string> log;
  LayerEffect* effect = new LayerEffect;
  LoggingGui* gui = new LoggingGui(&log);
  ViewContainer first, second;
  first.nativeView = &first;

  AAX_Point size{1.0f, 2.0f};
  EXPECT_EQ(gui->GetViewSize(&size), 0);
  EXPECT_EQ(size.vert, 1.0f);
  EXPECT_EQ(gui->GetViewSize(nullptr), kAAXResult_NullObject);
  EXPECT_EQ(gui->Initialize(nullptr), kAAXResult_NullObject);
  // Initialize takes a reference on the effect, raising its count to 2.
  ASSERT_EQ(gui->Initialize(effect), 0);
  EXPECT_EQ(effect->ReferenceCount(), 2u);
  EXPECT_EQ(gui->Initialize(effect), kAAXResult_WrongState);
  EXPECT_EQ(gui->GetViewContainerPtr(), nullptr);

  // Showing the view logs "contents", then "create".
  gui->SetViewContainer(&first);
  EXPECT_EQ(gui->GetViewContainerPtr(), &first);
  gui->SetViewContainer(&second);  // shown again elsewhere: the first view goes first
  // Hiding deletes the view shown.
  gui->SetViewContainer(nullptr);
  gui->SetViewContainer(nullptr);  // nothing shown: nothing to delete
  gui->SetViewContainer(&first);
  gui->Uninitialize();  // the view shown is closed, the reference dropped
  // Each "create" is matched by a "delete" from the next call that hides the view, moves it, or
  // uninitialises.
  EXPECT_EQ(log, (std::vector<std::string>{"contents", "create", "delete", "create", "delete", "create", "delete"}));
  EXPECT_EQ(effect->ReferenceCount(), 1u);

  // A GUI released without Uninitialize still drops its reference: the effect goes with it.
  bool destroyed = false;
  struct CountedEffect : LayerEffect
  {
    bool* gone;
    ~CountedEffect() override { *gone = true; }
  };
  CountedEffect* held = new CountedEffect;
  held->gone = &destroyed;
  LoggingGui* other = new LoggingGui(&log);
  // The GUI's reference keeps the effect alive after the test drops its own reference.
  other->Initialize(held);
  held->Release();
  EXPECT_FALSE(destroyed);
  // Releasing the GUI without Uninitialize still drops its reference, the last one, so the effect
  // is destroyed.
  other->Release();
  EXPECT_TRUE(destroyed);
  gui->Release();
  effect->Release();
}

// A collection that fails in the worst way.
struct ThrowingCollection : RecordingCollection
{
  // Throws from inside registration, so the entry point has to turn the exception into a result.
  AAX_IEffectDescriptor* NewDescriptor() override { throw std::runtime_error("host failure"); }
};

TEST(AaxLayer, EntryPointsAnswerWithResultsAndLetNoExceptionThrough)
{
  ThrowingCollection throwing;
  EXPECT_EQ(ACFRegisterPlugin(&throwing), kAAXResult_InternalFailure);
  EXPECT_EQ(ACFRegisterPlugin(nullptr), kAAXResult_NullObject);
  RecordingCollection collection;
  // Succeeds without writing anything to the collection.
  EXPECT_EQ(ACFRegisterComponent(&collection), 0);
  EXPECT_TRUE(collection.transcript.empty());
  EXPECT_EQ(ACFRegisterComponent(nullptr), kAAXResult_NullObject);
  // Starts non-null so the test can see that the call clears it.
  void* proc = &collection;
  EXPECT_EQ(ACFGetClassFactory(kAAXProcPtr_CreateEffectParameters, &proc), kAAXResult_NotProvided);
  EXPECT_EQ(proc, nullptr);
  EXPECT_EQ(ACFGetClassFactory(0, nullptr), kAAXResult_NullObject);
  uint64_t version = 0;
  EXPECT_EQ(ACFGetSDKVersion(&version), 0);
  // The version reported is kAAXInterfaceVersion.
  EXPECT_EQ(version, kAAXInterfaceVersion);
  EXPECT_EQ(ACFGetSDKVersion(nullptr), kAAXResult_NullObject);
  EXPECT_EQ(ACFStartup(), 0);
  EXPECT_EQ(ACFShutdown(), 0);
}
}  // namespace
