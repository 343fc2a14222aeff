// The VST2 adapter on several threads: instances created at once, a host that sets parameters
// and moves chunks while its audio thread processes, and one that closes the instance while a
// block is under way.
#include "vst2fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vst2test;

namespace {

TEST(Vst2Threads, InstancesCreatedAtOnce)
{
  std::vector<AEffect*> made(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < made.size(); ++t)
    threads.emplace_back([&made, t] { made[t] = CreateTolvaneEffect(nullptr); });
  for (std::thread& t : threads)
    t.join();
  for (size_t i = 0; i < made.size(); ++i)
  {
    AEffect* e = made[i];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numPrograms, 1);
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(made[j]->object, e->object);
  }
  for (AEffect* e : made)
    e->dispatcher(e, effClose, 0, 0, nullptr, 0);
}

TEST(Vst2Threads, HostCallsDuringProcessing)
{
  // The shipped effect, no host callback: the audio thread and the host's other thread meet
  // only in the plug-in object.
  AEffect* e = CreateTolvaneEffect(nullptr);
  ASSERT_NE(e, nullptr);
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
  e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0);
  std::atomic<bool> done{false};
  std::thread audio([e, &done] {
    std::vector<float> in(512, 0.25f), out[2] = {std::vector<float>(512), std::vector<float>(512)};
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    for (int block = 0; block < 200; ++block)
      e->processReplacing(e, ins, outs, block % 2 ? 512 : 128); // every other block longer than announced
    done = true;
  });
  int rounds = 0;
  while (!done || rounds < 20)
  {
    e->setParameter(e, rounds % 4, float(rounds % 7) / 6.0f);
    const float v = e->getParameter(e, rounds % 4);
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    void* data = nullptr;
    const VstIntPtr size = e->dispatcher(e, effGetChunk, rounds % 2, 0, &data, 0);
    ASSERT_GT(size, 0);
    EXPECT_EQ(e->dispatcher(e, effSetChunk, rounds % 2, size, data, 0), 1);
    ++rounds;
  }
  audio.join();
  e->dispatcher(e, effClose, 0, 0, nullptr, 0);
}

// A host whose audio thread tells its other thread when a block has begun: the first call the
// plug-in makes to it during the block.
std::atomic<bool> gBlockUnderWay{false};

VstIntPtr VSTCALLBACK BlockWatchingHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
  gBlockUnderWay.store(true);
  return 0;
}

// The end of the block's outermost scope on the audio thread, once armed: it tells the host's
// other thread and waits there until the host's effClose has returned.
std::atomic<bool> gEndArmed{false}, gEndReached{false}, gClosed{false};
std::atomic<std::thread::id> gAudioThread;

void WaitForCloseAtBlockEnd(IPlugBase* plug)
{
  // The instance is whole here: the host's other thread waits for this point before it closes.
  if (std::this_thread::get_id() != gAudioThread || plug->HostCallsUnderWay() || !gEndArmed.exchange(false))
    return;
  gEndReached = true;
  while (!gClosed.load())
    std::this_thread::yield();
}

TEST(Vst2Threads, CloseWhileABlockIsUnderWay)
{
  // The host closes the instance from its other thread while its audio thread is inside
  // processReplacing: once when the block has given back its hold on the instance and not yet
  // returned (the forced round), then after a wait that doubles from round to round, from
  // nothing to well past the block's end. The instance goes once, and nothing touches it after.
  for (int round = -1; round < 66; ++round)
  {
    const bool forced = round < 0;
    AEffect* e = CreateTolvaneEffect(&BlockWatchingHost);
    ASSERT_NE(e, nullptr);
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, 64, nullptr, 0);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
    gBlockUnderWay = false;
    gEndReached = false;
    gClosed = false;
    if (forced)
      HostCallScope::SetEndHookForTesting(&WaitForCloseAtBlockEnd);
    std::thread audio([e, forced] {
      if (forced)
      {
        gAudioThread = std::this_thread::get_id();
        gEndArmed = true;
      }
      std::vector<float> in(64, 0.25f), out[2] = {std::vector<float>(64), std::vector<float>(64)};
      float* ins[2] = {in.data(), in.data()};
      float* outs[2] = {out[0].data(), out[1].data()};
      e->processReplacing(e, ins, outs, 64);  // the host's last block: it sends no other
    });
    if (forced)
    {
      while (!gEndReached.load())
        std::this_thread::yield();
    }
    else
    {
      while (!gBlockUnderWay.load())
        std::this_thread::yield();
      const int wait = round < 3 ? 0 : 1 << (round % 22);
      for (volatile int spin = 0; spin < wait; spin = spin + 1)
      {
      }
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0);
    gClosed = true;
    audio.join();
    HostCallScope::SetEndHookForTesting(nullptr);
    gEndArmed = false;
  }
}

} // namespace
