// The VST2 adapter on several threads: instances created at once, and a host that sets
// parameters and moves chunks while its audio thread processes.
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

} // namespace
