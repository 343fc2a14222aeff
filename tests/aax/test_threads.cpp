// The real plug-in class on the AAX adapter with the host's threads at once: the audio thread
// renders blocks through the process procedure, a host thread moves parameters, loads and
// compares chunks and applies the set requests the editor sends, and the user-interface thread
// paints the editor (without a window) and drags a knob. Run under ThreadSanitizer, this shows
// the hand-offs free of data races; in every build, that nothing is lost or counted twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "adapters/aax/iplugaax.h"
#include "effect/ioscilloscopecontrol.h"
#include "effect/tolvane.h"
#include "tests/aax/aaxfakes.h"
#include "tests/graphics/testeditor.h"

using namespace aaxfakes;

namespace
{
void Quiet(const char*, void*) {}

// Tolvane's layout on an editor without a window (the knob images come from the test).
struct EditorLayout
{
  TestEditor* editor;
  explicit EditorLayout(Tolvane* plug) : editor(new TestEditor(plug))
  {
    int bkg = FreshResourceId(), strip = FreshResourceId();
    editor->mResources[bkg] = MakePng(600, 400, [](int x, int y) { return LICE_RGBA(x & 0xff, y & 0xff, 30, 255); });
    editor->mResources[strip] = MakePng(100, 10000, [](int, int y) { return IndexColour(y / 100 + 1); });
    editor->AddBackground(bkg, "bkg.png");
    IFilmStrip knobs = editor->LoadFilmStrip(strip, "knob.png", 100);
    const int xs[3] = {29, 176, 323};
    for (int i = 0; i < 3; ++i) editor->AddControl(new IKnobMultiControl(plug, xs[i], 28, kParamLength + i, knobs));
    plug->mInputScopeIndex = editor->AddControl(new IOscilloscopeControl(plug, IBounds(0, 170, 600, 330), kOpaqueWhite));
    plug->mOutputScopeIndex =
        editor->AddControl(new IOscilloscopeControl(plug, IBounds(0, 170, 600, 330), IArgb(255, 93, 71, 146)));
    plug->AttachEditor(editor);
  }
};

TEST(AaxThreads, RenderingHostCallsAndTheEditorRunAtOnce)
{
  SetTolvaneDiagSink(Quiet, nullptr);
  FakeController controller;
  controller.sampleRate = 48000.0f;  // the audio thread's tick positions are at 48 kHz
  AutomationHost automation;
  AAX_IEffectParameters* face = CreateEffectParametersProc();
  ASSERT_NE(face, nullptr);
  Tolvane* plug = dynamic_cast<Tolvane*>(face);
  ASSERT_NE(plug, nullptr);
  EditorLayout layout(plug);
  ASSERT_EQ(face->Initialize(&controller, &automation), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<long> counted{0};  // changes the host thread caused
  std::thread audio([&] {
    Block b(2, 2, 256);
    b.Bind(face);
    b.transport.tempo = 128.0;
    for (int n = 0; !stop.load() || n < 50; ++n)
    {
      b.transport.ticks = int64_t(n) * 256 * 128 * kAAXTicksPerQuarter / (60 * 48000);
      b.frames = n % 7 == 6 ? 128 : 256;  // now and then a shorter block
      b.Render();
      for (int i = 0; i < b.frames; ++i) ASSERT_TRUE(std::isfinite(b.out[0][size_t(i)]));
      blocks.fetch_add(1);
      if (n > 20000) break;
    }
  });

  std::thread host([&] {
    const char* ids[] = {"1", "2", "3", "4", "MasterBypassID"};
    for (int round = 0; !stop.load() || round < 50; ++round)
    {
      for (int k = 0; k < 5; ++k)
      {
        double x = ((round + k) % 11) / 10.0;
        if (k == 4) x = 0.0;
        if (face->UpdateParameterNormalizedValue(ids[k], x) == 0) counted.fetch_add(1);
      }
      uint32_t size = 0;
      face->GetChunkSize(AAX_FourCC("Tlvn"), &size);
      std::vector<unsigned char> record(size_t(kAAXChunkHeaderSize) + size);
      auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
      chunk->fChunkID = AAX_FourCC("Tlvn");
      if (face->GetChunk(AAX_FourCC("Tlvn"), chunk) == 0 && face->SetChunk(AAX_FourCC("Tlvn"), chunk) == 0)
        counted.fetch_add(1);
      bool equal = false;
      face->CompareActiveChunk(chunk, &equal);
      counted.fetch_add(automation.Deliver(face));
      if (round > 20000) break;
    }
  });

  // The user-interface thread: paint passes and a knob dragged up and down.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  IMouseState left;
  left.mLeftButton = true;
  int y = 78, paints = 0;
  layout.editor->RouteMousePress(79, 78, &left);
  while (std::chrono::steady_clock::now() < deadline || paints < 30 || blocks.load() < 50)
  {
    IBounds area;
    if (layout.editor->CollectChangedArea(&area))
    {
      layout.editor->PaintArea(&area);
      ++paints;
    }
    y = y > 120 ? 40 : y + 3;
    layout.editor->RouteMouseDrag(79, y, &left);
    std::this_thread::yield();
  }
  layout.editor->RouteMouseRelease(79, y, &left);
  stop = true;
  audio.join();
  host.join();
  counted.fetch_add(automation.Deliver(face));

  // Every change the host caused was counted once.
  int32_t changes = 0;
  face->GetNumberOfChanges(&changes);
  EXPECT_EQ(changes, counted.load());
  // The drag was one gesture.
  int touches = 0, releases = 0;
  for (const std::string& line : automation.TakeLog())
  {
    touches += line.compare(0, 6, "touch ") == 0;
    releases += line.compare(0, 8, "release ") == 0;
  }
  EXPECT_GE(touches, 1);
  EXPECT_EQ(touches, releases);
  auto* history = dynamic_cast<IOscilloscopeControl*>(layout.editor->GetControl(plug->mInputScopeIndex));
  ASSERT_NE(history, nullptr);
  EXPECT_GT(history->BarCount(), 0);

  face->Uninitialize();
  face->Release();
  SetTolvaneDiagSink(nullptr, nullptr);
}

// The change count is one counter for every host thread: none of their changes is lost.
TEST(AaxThreads, ChangesFromSeveralThreadsAreAllCounted)
{
  FakeController controller;
  AAX_IEffectParameters* face = CreateEffectParametersProc();
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->Initialize(&controller, nullptr), 0);
  IPlugBase* plug = dynamic_cast<IPlugBase*>(face);
  const int kEach = 20000;
  std::thread a([&] {
    for (int i = 0; i < kEach; ++i) face->UpdateParameterNormalizedValue("MasterBypassID", (i & 1) ? 1.0 : 0.0);
  });
  std::thread b([&] {
    for (int i = 0; i < kEach; ++i) plug->MarkStateChanged();
  });
  a.join();
  b.join();
  int32_t changes = 0;
  face->GetNumberOfChanges(&changes);
  EXPECT_EQ(changes, 2 * kEach);
  face->Uninitialize();
  face->Release();
}
}  // namespace
