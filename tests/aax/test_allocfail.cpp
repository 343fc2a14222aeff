// Allocations that fail inside the host's calls on an instance. Every allocation of this
// program is counted in one sequence (operator new in all its forms, replaced by tests/heap,
// and the core's GrowBuffer), so a test can make the k-th allocation of a call fail, and does
// so for every k the call reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "effect/tolvane.h"
#include "framework/iplugutil.h"
#include "tests/aax/aaxtestplug.h"
#include "tests/heap/replacedheap.h"

using namespace aaxfakes;

namespace
{
// ---- The k-th allocation fails ----

std::atomic<long> gFailAt{-1};  // counted from the arming; -1: none fails
std::atomic<bool> gFailAfter{false};  // every allocation after it fails as well
std::atomic<long> gSeen{0};
std::atomic<bool> gRefused{false};

bool Refuse()
{
  const long at = gFailAt.load();
  if (at < 0) return false;
  const long seen = gSeen.fetch_add(1);
  if (seen < at || (seen > at && !gFailAfter.load())) return false;
  gRefused = true;
  return true;
}

bool HeapAllows(std::size_t)
{
  return !Refuse();
}

// A GrowBuffer asks for storage with a resize and, when that gives none, once more with an
// allocation: the two are one allocation here, refused together.
std::atomic<bool> gGrowRefused{false};
void* GrowResize(void* block, size_t bytes)
{
  gGrowRefused = Refuse();
  return gGrowRefused ? nullptr : std::realloc(block, bytes);
}
void* GrowAllocate(size_t bytes)
{
  return gGrowRefused.exchange(false) ? nullptr : std::malloc(bytes);
}
void GrowFree(void* block)
{
  std::free(block);
}
constexpr GrowBufferAllocator kGrowAllocator = {&GrowResize, &GrowAllocate, &GrowFree};

// How allocations fail: only the k-th, or the heap runs out at the k-th and stays out.
enum class Shortage
{
  kOne,
  kFromThenOn,
};

// While it lives, the k-th allocation from its start fails (and with kFromThenOn every one
// after it).
class FailAllocation
{
public:
  FailAllocation(long k, Shortage shortage)
  {
    mPreviousHeap = SetHeapAllocationHook(&HeapAllows);
    mPreviousGrow = SetGrowBufferAllocator(&kGrowAllocator);
    gSeen = 0;
    gRefused = false;
    gFailAfter = shortage == Shortage::kFromThenOn;
    gFailAt = k;
  }
  ~FailAllocation()
  {
    gFailAt = -1;
    SetGrowBufferAllocator(mPreviousGrow);
    SetHeapAllocationHook(mPreviousHeap);
  }
  FailAllocation(const FailAllocation&) = delete;
  FailAllocation& operator=(const FailAllocation&) = delete;
  bool Refused() const { return gRefused.load(); }

private:
  HeapAllocationHook mPreviousHeap = nullptr;
  const GrowBufferAllocator* mPreviousGrow = nullptr;
};

// Calls attempt(k, shortage) for both shortages and k = 0, 1, 2, ...: attempt makes its call
// under FailAllocation(k, shortage) and answers whether an allocation was refused. Each
// shortage ends after the first attempt in which none was (the call makes fewer than k + 1).
void ForEachAllocationOfTheCall(const std::function<bool(long, Shortage)>& attempt)
{
  for (Shortage shortage : {Shortage::kOne, Shortage::kFromThenOn})
  {
    SCOPED_TRACE(shortage == Shortage::kOne ? "one allocation fails" : "the heap runs out");
    long k = 0;
    while (k < 100000 && attempt(k, shortage)) ++k;
    EXPECT_GT(k, 0) << "the call allocates";
  }
}

// ---- The instance as the host sees it ----

std::vector<std::string> HostParameterIds(AAX_IEffectParameters* face)
{
  int32_t count = 0;
  face->GetNumberOfParameters(&count);
  std::vector<std::string> ids;
  for (int32_t i = 0; i < count; ++i)
  {
    char id[32] = "";
    face->GetParameterIDFromIndex(i, id, sizeof(id));
    ids.push_back(id);
  }
  return ids;
}

// As before any Initialize: no host parameter, no identifier text, no host objects, the core's
// own rate.
void ExpectNeverInitialised(IPlugAAX* plug)
{
  AAX_IEffectParameters* face = plug;
  EXPECT_TRUE(HostParameterIds(face).empty());
  char bypass[32] = "?";
  face->GetMasterBypassParameter(bypass, sizeof(bypass));
  EXPECT_STREQ(bypass, "");
  EXPECT_EQ(plug->mMasterBypassParam, nullptr);
  EXPECT_EQ(plug->mParamIdStrings.GetSize(), 0);
  EXPECT_EQ(plug->Controller(), nullptr);
  EXPECT_EQ(plug->AutomationDelegate(), nullptr);
  EXPECT_EQ(plug->mSampleRateHz, 44100.0);
  EXPECT_EQ(face->UpdateParameterNormalizedValue("1", 0.5), kAAXResult_UnknownParameterId);
}

// What a whole Initialize builds: the bypass, then the host parameter of every parameter of a
// kind the host sees under the decimal text of its index + 1, which every index keeps; the
// host's objects and rate.
void ExpectInitialised(IPlugAAX* plug, FakeController* controller, AutomationHost* automation)
{
  AAX_IEffectParameters* face = plug;
  std::vector<std::string> expected{kAAXMasterBypassId};
  ASSERT_EQ(plug->mParamIdStrings.GetSize(), plug->ParameterCount());
  for (int i = 0; i < plug->ParameterCount(); ++i)
  {
    const std::string id = std::to_string(i + 1);
    EXPECT_EQ(plug->mParamIdStrings.ItemAt(i)->GetText(), id);
    if (plug->ParameterAt(i)->mKind == kKindNone) continue;
    expected.push_back(id);
    AAX_IParameter* host = face->GetParameter(id.c_str());
    ASSERT_NE(host, nullptr) << id;
    EXPECT_STREQ(host->Name(), plug->ParameterAt(i)->GetParamName());
  }
  EXPECT_EQ(HostParameterIds(face), expected);
  EXPECT_NE(plug->mMasterBypassParam, nullptr);
  EXPECT_EQ(plug->mMasterBypassParam, face->GetParameter(kAAXMasterBypassId));
  EXPECT_EQ(plug->Controller(), controller);
  EXPECT_EQ(plug->AutomationDelegate(), automation);
  EXPECT_EQ(plug->mSampleRateHz, double(controller->sampleRate));
}

// Renders one stereo block of 64 frames into outputs marked beforehand; answers whether the
// instance wrote them. A block it renders prints its attach line once; one it leaves alone
// prints nothing.
bool WritesABlock(IPlugAAX* plug)
{
  DiagCapture diag;
  Block b(2, 2, 64);
  EXPECT_EQ(b.Bind(plug), 0);
  b.Render();
  bool untouched = true;
  for (const auto& o : b.out) untouched = untouched && o == std::vector<float>(64, Block::kUntouched);
  EXPECT_EQ(diag.Count("attach input buffers: 0 - 2"), untouched ? 0 : 1);
  return !untouched;
}

// ---- Initialize ----

struct PlugKind
{
  const char* name;
  IPlugAAX* (*make)();
};
const PlugKind kPlugKinds[] = {
    {"Tolvane", [] { return static_cast<IPlugAAX*>(new Tolvane(IPlugCreateArgs())); }},
    {"a parameter the host does not see", [] { return static_cast<IPlugAAX*>(new TestAaxPlug); }},
};

// Whichever allocation of Initialize fails, the call answers a failure and the instance is as
// if it had never been initialised: no parameter of the host's is left (the bypass the render
// call reads among them), no identifier, no controller, so a render writes nothing into the
// host's outputs. A second Initialize then gives the whole instance, which renders.
TEST(AaxAllocationFailure, AFailedInitializeLeavesTheInstanceUninitialisedAndASecondOneWorks)
{
  for (const PlugKind& kind : kPlugKinds)
  {
    SCOPED_TRACE(kind.name);
    ForEachAllocationOfTheCall([&](long k, Shortage shortage) {
      SCOPED_TRACE(k);
      Hosted<IPlugAAX> h(kind.make(), false);
      AAX_Result result = 0;
      bool refused = false;
      {
        FailAllocation fail(k, shortage);
        result = h.face->Initialize(&h.controller, &h.automation);
        refused = fail.Refused();
      }
      if (result != 0)
      {
        EXPECT_TRUE(refused) << "only the refused allocation fails the call";
        ExpectNeverInitialised(h.plug);
        EXPECT_FALSE(WritesABlock(h.plug)) << "the host's outputs keep what the host put there";
        EXPECT_EQ(h.face->Initialize(&h.controller, &h.automation), 0);
      }
      ExpectInitialised(h.plug, &h.controller, &h.automation);
      EXPECT_TRUE(WritesABlock(h.plug));
      return refused;
    });
  }
}

// ---- GenerateCoefficients ----

std::vector<std::string> DirtyPackets(IPlugAAX* plug)
{
  std::vector<std::string> dirty;
  for (const char* id : {kAAXMasterBypassId, "1", "2", "3", "4"})
    if (plug->PacketDispatcher().IsDirty(id)) dirty.push_back(id);
  return dirty;
}

// An allocation that fails while the dirty packets are posted gives the host a result, never
// the exception, and leaves every packet dirty for the next call, which posts them.
TEST(AaxAllocationFailure, GenerateCoefficientsAnswersAFailureAndKeepsThePacketsDirty)
{
  const std::vector<std::string> updated{kAAXMasterBypassId, "2", "4"};
  ForEachAllocationOfTheCall([&](long k, Shortage shortage) {
    SCOPED_TRACE(k);
    Hosted<TestAaxPlug> h(new TestAaxPlug);
    for (const std::string& id : updated) EXPECT_EQ(h.face->UpdateParameterNormalizedValue(id.c_str(), 0.25), 0);
    AAX_Result result = -1;
    bool refused = false;
    {
      FailAllocation fail(k, shortage);
      EXPECT_NO_THROW(result = h.face->GenerateCoefficients());
      refused = fail.Refused();
    }
    if (refused)
    {
      EXPECT_EQ(result, kAAXResult_InternalFailure);
      EXPECT_EQ(DirtyPackets(h.plug), updated);
      EXPECT_EQ(h.face->GenerateCoefficients(), 0);
    }
    else
      EXPECT_EQ(result, 0);
    EXPECT_TRUE(DirtyPackets(h.plug).empty());
    return refused;
  });
}
}  // namespace
