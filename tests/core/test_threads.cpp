// The core's hand-offs between threads: an instance let go on one thread while a call scope
// ends on another, and a latency change while the audio thread runs bypassed blocks. Also run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/core/testplug.h"

namespace
{
// An instance that counts how often it is deleted.
struct CountedInstance : RecordingPlug
{
  std::atomic<int>* mDeletes;
  explicit CountedInstance(std::atomic<int>* deletes) : RecordingPlug(0, "1-1 2-2"), mDeletes(deletes) {}
  ~CountedInstance() override { mDeletes->fetch_add(1); }
};

// One thread tells another that it reached a point, and waits for the other to be done.
struct Handshake
{
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false, done = false;

  void ReachAndWait()
  {
    std::unique_lock<std::mutex> lock(mutex);
    reached = true;
    changed.notify_all();
    changed.wait(lock, [this] { return done; });
  }
  void AwaitReached()
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return reached; });
  }
  void Done()
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_all();
  }
};

Handshake* gEndHandshake = nullptr;
std::atomic<bool> gEndArmed{false};

// Where a scope has given back its part: the first time, wait there until the other thread has
// let the instance go.
void WaitAtScopeEnd(IPlugBase*)
{
  if (gEndArmed.exchange(false)) gEndHandshake->ReachAndWait();
}

TEST(CoreThreads, AnInstanceLetGoWhileAScopeEndsOnAnotherThreadIsDeletedOnceAndNotTouchedAfter)
{
  // Where the other thread's DeleteWhenCallsReturn lands in the call scope's life.
  enum Moment
  {
    kInsideTheScope,    // the scope is still under way: its end deletes
    kAfterItsPartWent,  // the scope gave back its part and has not finished yet: the request deletes
  };
  for (Moment moment : {kInsideTheScope, kAfterItsPartWent})
  {
    SCOPED_TRACE(moment);
    std::atomic<int> deletes{0};
    auto* plug = new CountedInstance(&deletes);
    Handshake handshake;
    gEndHandshake = &handshake;
    HostCallScope::SetEndHookForTesting(&WaitAtScopeEnd);
    gEndArmed = moment == kAfterItsPartWent;

    std::thread caller([&] {
      HostCallScope scope(plug);  // a block, or a call out, under way
      if (moment == kInsideTheScope) handshake.ReachAndWait();
    });
    handshake.AwaitReached();
    // The host closes the instance from its other thread.
    IPlugBase::DeleteWhenCallsReturn(plug);
    if (moment == kAfterItsPartWent)
    {
      EXPECT_EQ(1, deletes.load()) << "no scope left under way: deleted at once";
    }
    else
    {
      EXPECT_EQ(0, deletes.load()) << "whole while the scope is under way";
    }
    handshake.Done();
    caller.join();
    HostCallScope::SetEndHookForTesting(nullptr);
    gEndArmed = false;
    EXPECT_EQ(1, deletes.load());
  }
}

TEST(CoreThreads, ScopesEndingOnSeveralThreadsAsTheInstanceIsLetGoDeleteItOnce)
{
  for (int round = 0; round < 50; ++round)
  {
    std::atomic<int> deletes{0};
    auto* plug = new CountedInstance(&deletes);
    std::atomic<int> started{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
      callers.emplace_back([&] {
        HostCallScope scope(plug);
        started.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
      });
    while (started.load() < 3) std::this_thread::yield();
    go = true;  // the scopes end while the host lets the instance go
    IPlugBase::DeleteWhenCallsReturn(plug);
    for (std::thread& t : callers) t.join();
    ASSERT_EQ(1, deletes.load());
  }
}

TEST(CoreThreads, ALatencyChangeWhileBypassedBlocksRunKeepsTheirDelayLineWhole)
{
  const int kFrames = 2048;
  RecordingPlug plug(0, "2-2");
  plug.SetupProcessing(44100, kFrames);
  ASSERT_TRUE(plug.CreateLatencyDelay());
  plug.ChangeLatency(1500);
  plug.mBypassActive = true;

  std::atomic<bool> changing{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<double> l(kFrames, 0.5), r(kFrames, -0.5), outL(kFrames), outR(kFrames);
    double* ins[] = {l.data(), r.data()};
    double* outs[] = {outL.data(), outR.data()};
    while (changing.load() || blocks.load() < 4)
    {
      plug.ProcessBlock(ins, 2, outs, 2, kFrames);
      blocks.fetch_add(1);
    }
  });
  // The first block is under way or done before the first change.
  while (blocks.load() < 1) std::this_thread::yield();
  for (int i = 0; i < 300; ++i) plug.ChangeLatency(i % 2 ? 1500 : 7);  // a long line, a short one
  changing = false;
  audio.join();

  // The last change holds, and the delay line follows it.
  plug.ChangeLatency(3);
  EXPECT_EQ(3, plug.mReportedLatency);
  std::vector<double> l = {1, 2, 3, 4, 5, 6}, r = {-1, -2, -3, -4, -5, -6}, outL(6, 99.0), outR(6, 99.0);
  double* ins[] = {l.data(), r.data()};
  double* outs[] = {outL.data(), outR.data()};
  plug.ProcessBlock(ins, 2, outs, 2, 6);
  EXPECT_EQ((std::vector<double>{0, 0, 0, 1, 2, 3}), outL);
  EXPECT_EQ((std::vector<double>{0, 0, 0, -1, -2, -3}), outR);
}
}  // namespace
