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
#include <functional>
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

// A host's context object that counts the references the plug-in takes on it and gives back.
// The host keeps its own reference throughout, so a release that takes the count below 1 is one
// release too many. From inside a release it can answer once, calling the plug-in back.
struct CountingContext : FUnknown
{
  std::atomic<int32> refs{1};
  std::atomic<int32> taken{0}, given{0}, tooMany{0};
  std::function<void()> answer; // run once, from the next release

  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override
  {
    taken.fetch_add(1);
    return (uint32)(refs.fetch_add(1) + 1);
  }
  uint32 PLUGIN_API release() override
  {
    given.fetch_add(1);
    int32 left = refs.fetch_sub(1) - 1;
    if (left < 1)
      tooMany.fetch_add(1);
    if (answer)
    {
      std::function<void()> once = std::move(answer);
      answer = nullptr;
      once();
    }
    return (uint32)left;
  }
  // Every reference taken has been given back, once.
  void ExpectAllGivenBack(const char* name) const
  {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, tooMany.load());
    EXPECT_EQ(taken.load(), given.load());
    EXPECT_EQ(1, refs.load());
  }
};

// The shared factory's IPluginFactory3 face, with one reference for the caller.
IPluginFactory3* Factory3()
{
  IPluginFactory* factory = GetPluginFactory();
  if (!factory)
    return nullptr;
  void* face = nullptr;
  tresult r = factory->queryInterface(IPluginFactory3::iid.toTUID(), &face);
  factory->release();
  return r == kResultOk ? static_cast<IPluginFactory3*>(face) : nullptr;
}

// Scanning hosts give the shared factory their context from several threads at once, replace
// it with another and drop it, each taking and letting go of the factory around the call. The
// host's objects get exactly one release per reference the factory took, and none after their
// last (the counts show a release too many; AddressSanitizer and ThreadSanitizer the call
// through a context already replaced or a null one). The factory's last release lets go of
// the context it kept.
TEST(Vst3Threads, HostContextsGivenFromManyThreadsAreReleasedOncePerReference)
{
  const int kThreads = 8, kRounds = 5000, kContexts = 3;
  CountingContext contexts[kContexts];
  IPluginFactory3* held = Factory3(); // shared by every thread for the whole run
  ASSERT_TRUE(held);
  std::atomic<int> waiting{kThreads};
  std::atomic<int> missing{0};
  auto host = [&](int t) {
    waiting.fetch_sub(1);
    while (waiting.load() > 0)
      std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round)
    {
      IPluginFactory3* factory = Factory3();
      if (!factory)
      {
        missing.fetch_add(1);
        continue;
      }
      int pick = (t + round) % (kContexts + 1); // the last pick drops the context
      if (factory->setHostContext(pick < kContexts ? &contexts[pick] : nullptr) != kResultOk)
        missing.fetch_add(1);
      factory->release();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(host, t);
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(0, missing.load());
  EXPECT_EQ(0u, held->release());
  const char* names[kContexts] = {"context 0", "context 1", "context 2"};
  for (int k = 0; k < kContexts; ++k)
    contexts[k].ExpectAllGivenBack(names[k]);
}

// A host may answer the release of the context the factory lets go of by calling the factory
// back: giving no context, another one or the same one again. Whatever it answers, the context
// given last is the one kept, every reference taken is given back once, and the factory's last
// release lets go of the one it kept.
TEST(Vst3Threads, AHostCallingBackFromReleaseLeavesTheContextItGaveLast)
{
  enum Answer { kNothing, kNone, kThird, kSameAgain };
  struct Case
  {
    const char* name;
    Answer answer;
    int kept; // index of the context kept at the end (-1: none)
  } cases[] = {{"answers nothing", kNothing, 1},
               {"gives no context", kNone, -1},
               {"gives a third one", kThird, 2},
               {"gives the released one again", kSameAgain, 0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    CountingContext contexts[3];
    IPluginFactory3* factory = Factory3();
    ASSERT_TRUE(factory);
    ASSERT_EQ(kResultOk, factory->setHostContext(&contexts[0]));
    FUnknown* given = c.answer == kNone ? nullptr : c.answer == kThird ? &contexts[2] : &contexts[0];
    if (c.answer != kNothing)
      contexts[0].answer = [factory, given] { factory->setHostContext(given); };
    ASSERT_EQ(kResultOk, factory->setHostContext(&contexts[1]));
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(k == c.kept ? 2 : 1, contexts[k].refs.load()) << "context " << k;
    EXPECT_EQ(0u, factory->release());
    const char* names[3] = {"first", "second", "third"};
    for (int k = 0; k < 3; ++k)
      contexts[k].ExpectAllGivenBack(names[k]);
  }
}

} // namespace
