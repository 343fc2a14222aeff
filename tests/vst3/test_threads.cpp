// The audio thread processes blocks of the real plug-in class through IAudioProcessor::process
// while the host's other thread reads and writes parameters and state through the controller:
// no data race (run under ThreadSanitizer), no deadlock, and every answer stays well formed.
#include "adapters/vst3/vst3factory.h"
#include "effect/tolvane.h"
#include "tests/vst3/vst3fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

void Quiet(const char*, void*) {}

TEST(Vst3Threads, ProcessingAndControllerCallsRunSideBySide)
{
  SetTolvaneDiagSink(Quiet, nullptr);
  Tolvane* plug = new Tolvane(IPlugCreateArgs());
  ASSERT_EQ(kResultOk, plug->initialize(nullptr));
  ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
  ASSERT_EQ(kResultOk, plug->setupProcessing(setup));
  ASSERT_EQ(kResultOk, plug->setActive(1));

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> l(256, 0.25f), r(256, 0.25f), ol(256), orr(256);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    AudioBusBuffers in{2, 0, {ins}}, out{2, 0, {outs}};
    ProcessContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.state = ProcessContext::kPlaying;
    ctx.tempo = 120;
    fakes::Changes changes;
    changes.Add(2, {0.5});
    ProcessData d;
    std::memset(&d, 0, sizeof(d));
    d.numSamples = 256;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &in;
    d.outputs = &out;
    d.processContext = &ctx;
    d.inputParameterChanges = &changes;
    for (int b = 0; !stop.load() || b < 50; ++b)
    {
      ctx.projectTimeMusic = b * 256 * 120.0 / (60.0 * 44100.0);
      changes.queues[0].points[0] = (b % 10) / 9.0;
      plug->process(d);
      for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(std::isfinite(ol[(size_t)i]));
      blocks.fetch_add(1);
      if (b > 5000)
        break;
    }
  });

  IEditController* controller = static_cast<IEditController*>(plug);
  for (int round = 0; round < 300; ++round)
  {
    controller->setParamNormalized(1, (round % 7) / 6.0);
    double v = controller->getParamNormalized(3);
    EXPECT_TRUE(v >= 0.0 && v <= 1.0);
    String128 text;
    EXPECT_EQ(kResultOk, controller->getParamStringByValue(0, (round % 6) / 5.0, text));
    fakes::Stream s;
    ASSERT_EQ(kResultOk, controller->getState(&s));
    ASSERT_EQ(36u, s.data.size());
    s.pos = 0;
    EXPECT_EQ(kResultOk, plug->setState(&s));
  }
  stop = true;
  audio.join();
  EXPECT_GE(blocks.load(), 50);

  plug->setActive(0);
  plug->terminate();
  plug->release();
  SetTolvaneDiagSink(nullptr, nullptr);
}

// Hosts that scan and load on several threads take the factory, use it and let it go, so last
// releases and hand-outs keep meeting. Every caller must get a live factory, never one on its
// way out (ThreadSanitizer reports the race, AddressSanitizer the use of freed memory), and
// when all have let go the next caller gets a new factory holding only its own reference.
TEST(Vst3Threads, FactoryHandOutAndLastReleaseExcludeEachOther)
{
  const int kThreads = 4, kRounds = 5000;
  std::atomic<int> waiting{kThreads};
  std::atomic<int> wrong{0};
  auto scan = [&] {
    waiting.fetch_sub(1);
    while (waiting.load() > 0)
      std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round)
    {
      IPluginFactory* factory = GetPluginFactory();
      if (!factory)
      {
        wrong.fetch_add(1);
        continue;
      }
      PClassInfo info;
      if (factory->countClasses() != 1 || factory->getClassInfo(0, &info) != kResultOk ||
          std::strcmp(info.name, "Tolvane") != 0)
        wrong.fetch_add(1);
      factory->release();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(scan);
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(0, wrong.load());

  IPluginFactory* factory = GetPluginFactory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(1, factory->countClasses());
  EXPECT_EQ(2u, factory->addRef());
  EXPECT_EQ(1u, factory->release());
  EXPECT_EQ(0u, factory->release());
}

} // namespace
