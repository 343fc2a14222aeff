// The create procedure of the effect parameters, linked here with a CreatePlugInstance of the
// test's own whose construction throws, gives nothing or gives an instance, as the test asks.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

#include "tests/aax/aaxtestplug.h"

using namespace aaxfakes;

namespace
{
enum class Construction
{
  kSucceeds,
  kGivesNothing,
  kThrowsBadAlloc,
  kThrowsRuntimeError,
  kThrowsSomethingElse,
};
std::atomic<Construction> gConstruction{Construction::kSucceeds};

// Throws from its own constructor, after the adapter and the core are built: they are torn
// down again on the way out.
struct ThrowingPlug : TestAaxPlug
{
  explicit ThrowingPlug(Construction how) : TestAaxPlug("1-1 2-2", false)
  {
    if (how == Construction::kThrowsBadAlloc) throw std::bad_alloc();
    if (how == Construction::kThrowsRuntimeError) throw std::runtime_error("no instance");
    throw 7;
  }
};

IPlugAAX* Make()
{
  const Construction how = gConstruction.load();
  switch (how)
  {
    case Construction::kSucceeds:
      return new TestAaxPlug("1-1 2-2", false);
    case Construction::kGivesNothing:
      return nullptr;
    default:
      return new ThrowingPlug(how);
  }
}
}  // namespace

IPlugAAX* CreatePlugInstance()
{
  return CreateUnderCreationLock(&Make);
}

namespace
{
TEST(AaxCreate, AConstructionThatFailsOrThrowsGivesTheHostNull)
{
  const int32_t before = CACFUnknown::LiveObjectCount();
  for (Construction how : {Construction::kGivesNothing, Construction::kThrowsBadAlloc,
                           Construction::kThrowsRuntimeError, Construction::kThrowsSomethingElse})
  {
    SCOPED_TRACE(int(how));
    gConstruction = how;
    AAX_IEffectParameters* effect = reinterpret_cast<AAX_IEffectParameters*>(1);
    EXPECT_NO_THROW(effect = CreateEffectParametersProc());
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(CACFUnknown::LiveObjectCount(), before) << "nothing of the failed instance is left";

    // The creation lock is free again: another thread gets an instance.
    gConstruction = Construction::kSucceeds;
    AAX_IEffectParameters* next = nullptr;
    std::thread t([&] { next = CreateEffectParametersProc(); });
    t.join();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(dynamic_cast<TestAaxPlug*>(next), nullptr);
    EXPECT_EQ(next->Release(), 0u);
  }
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), before);
}
}  // namespace
