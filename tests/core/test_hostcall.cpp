// The pieces of the host-call rule: holding a caller alive, taking a host pointer out before its
// release, and noticing that the world moved during a call.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/common/hostcall.h"
#include "tests/core/testplug.h"

namespace
{
// A host object whose release may call back into whoever held it.
struct CountedHostObject
{
  int mRefs = 1;
  int mReleases = 0;
  bool mGone = false;
  void (*mOnRelease)(CountedHostObject*) = nullptr;
  void* mContext = nullptr;
  void addRef() { ++mRefs; }
  void release()
  {
    EXPECT_FALSE(mGone) << "released after its last reference";
    ++mReleases;
    if (--mRefs == 0) mGone = true;
    if (mOnRelease) mOnRelease(this);
  }
};

struct UpperCaseObject
{
  int mRefs = 1;
  void AddRef() { ++mRefs; }
  void Release() { --mRefs; }
};

TEST(HostCall, AHoldKeepsTheObjectAcrossTheCallAndGivesItsReferenceBack)
{
  CountedHostObject object;
  {
    HostCallHold<CountedHostObject> hold(&object);
    EXPECT_EQ(2, object.mRefs);
    object.release();  // the host lets its own reference go from inside the call
    EXPECT_FALSE(object.mGone);
  }
  EXPECT_TRUE(object.mGone);

  UpperCaseObject other;
  {
    HostCallHold<UpperCaseObject> hold(&other);
    EXPECT_EQ(2, other.mRefs);
  }
  EXPECT_EQ(1, other.mRefs);
  HostCallHold<UpperCaseObject> none(nullptr);  // holds nothing
  EXPECT_EQ(nullptr, none.Get());
}

CountedHostObject* gSlot = nullptr;
std::atomic<CountedHostObject*> gAtomicSlot{nullptr};

TEST(HostCall, AReleaseThatCallsBackFindsTheSlotEmptyOrHoldingItsSuccessor)
{
  // Each release looks at the slot it was stored in: it must never see itself there, and a
  // successor it stores from inside its release survives.
  struct Case
  {
    bool atomicSlot;
    bool storeSuccessor;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
  {
    static CountedHostObject successor;
    successor = CountedHostObject();
    CountedHostObject old;
    old.mContext = c.storeSuccessor ? &successor : nullptr;
    old.mOnRelease = c.atomicSlot ? [](CountedHostObject* self) {
      EXPECT_NE(self, gAtomicSlot.load());
      if (self->mContext) gAtomicSlot.store(static_cast<CountedHostObject*>(self->mContext));
    }
                                  : [](CountedHostObject* self) {
                                      EXPECT_NE(self, gSlot);
                                      if (self->mContext) gSlot = static_cast<CountedHostObject*>(self->mContext);
                                    };
    gSlot = &old;
    gAtomicSlot.store(&old);
    if (c.atomicSlot)
      ReleaseHostObject(gAtomicSlot);
    else
      ReleaseHostObject(gSlot);
    EXPECT_EQ(1, old.mReleases);
    EXPECT_TRUE(old.mGone);
    CountedHostObject* left = c.atomicSlot ? gAtomicSlot.load() : gSlot;
    EXPECT_EQ(c.storeSuccessor ? &successor : nullptr, left);
    EXPECT_EQ(0, successor.mReleases);
  }
  gSlot = nullptr;
  gAtomicSlot.store(nullptr);
}

TEST(HostCall, TakeHostObjectHandsOverTheOldReference)
{
  CountedHostObject a, b;
  CountedHostObject* slot = &a;
  CountedHostObject* old = TakeHostObject(slot, &b);
  EXPECT_EQ(&a, old);
  EXPECT_EQ(&b, slot);
  EXPECT_EQ(0, a.mReleases);  // taking out releases nothing
}

TEST(HostCall, AGenerationTellsWhetherAnythingChangedSinceAStamp)
{
  ReentryGeneration generation;
  const ReentryGeneration::Stamp before = generation.Now();
  EXPECT_FALSE(generation.Moved(before));
  const ReentryGeneration::Stamp after = generation.Advance();
  EXPECT_TRUE(generation.Moved(before));
  EXPECT_FALSE(generation.Moved(after));
  EXPECT_NE(before, after);
}

// An instance that says when it goes, and counts the references its host call scopes hold.
struct WatchedInstance : RecordingPlug
{
  bool* mGone;
  int mHeld = 0;
  int mMostHeld = 0;
  explicit WatchedInstance(bool* gone, bool counted) : mGone(gone)
  {
    if (counted)
      SetHostReferenceHook([](IPlugBase* plug, bool hold) {
        auto* self = static_cast<WatchedInstance*>(plug);
        self->mHeld += hold ? 1 : -1;
        if (self->mHeld > self->mMostHeld) self->mMostHeld = self->mHeld;
      });
  }
  ~WatchedInstance() override { *mGone = true; }
};

TEST(HostCall, AnInstanceLetGoInsideACallOutGoesWhenTheOutermostScopeEnds)
{
  // depth: how many scopes are under way when the host lets the instance go.
  for (int depth : {0, 1, 3})
  {
    SCOPED_TRACE(depth);
    bool gone = false;
    auto* plug = new WatchedInstance(&gone, true);
    std::function<void(int)> call = [&](int level) {
      if (level == depth)
      {
        IPlugBase::DeleteWhenCallsReturn(plug);
        EXPECT_EQ(depth == 0, gone);
        return;
      }
      HostCallScope scope(plug);
      EXPECT_TRUE(plug->HostCallsUnderWay());
      EXPECT_EQ(level + 1, plug->mHeld) << "each scope holds a reference";
      call(level + 1);
      EXPECT_FALSE(gone) << "whole while a scope is under way";
    };
    call(0);
    EXPECT_TRUE(gone);
  }

  // Without a request, the scopes end and the instance stays, every reference given back.
  bool gone = false;
  auto* plug = new WatchedInstance(&gone, true);
  {
    HostCallScope outer(plug);
    HostCallScope inner(plug);
    EXPECT_EQ(2, plug->mHeld);
  }
  EXPECT_FALSE(gone);
  EXPECT_EQ(0, plug->mHeld);
  EXPECT_FALSE(plug->HostCallsUnderWay());
  delete plug;
  EXPECT_TRUE(gone);
  HostCallScope none(nullptr);  // no instance: nothing to hold
}

// An instance whose destructor calls out to the host (a gesture it ends), inside scopes of its
// own, and whose host may even ask again, from inside that call, for it to go.
struct InstanceCallingOutAsItGoes : RecordingPlug
{
  int* mDestructions;
  bool mAskAgain;
  InstanceCallingOutAsItGoes(int* destructions, bool askAgain) : mDestructions(destructions), mAskAgain(askAgain) {}
  ~InstanceCallingOutAsItGoes() override
  {
    ++*mDestructions;
    HostCallScope outer(this);
    {
      HostCallScope inner(this);
      if (mAskAgain) IPlugBase::DeleteWhenCallsReturn(this);
    }
    EXPECT_TRUE(HostCallsUnderWay());
  }
};

TEST(HostCall, TheScopesOfTheDestructorsOwnCallsOutDeleteNothingAgain)
{
  for (bool askAgain : {false, true})
  {
    for (int depth : {0, 2})
    {
      SCOPED_TRACE(std::string(askAgain ? "asked again" : "not asked again") + ", depth " + std::to_string(depth));
      int destructions = 0;
      auto* plug = new InstanceCallingOutAsItGoes(&destructions, askAgain);
      std::function<void(int)> call = [&](int level) {
        if (level == depth)
        {
          IPlugBase::DeleteWhenCallsReturn(plug);
          return;
        }
        HostCallScope scope(plug);
        call(level + 1);
        EXPECT_EQ(0, destructions) << "deleted while a scope is under way";
      };
      call(0);
      EXPECT_EQ(1, destructions);
    }
  }
}
}  // namespace
