// The hand-off between threads: the audio thread feeds level histories, pushes parameter values
// and marks every control; a host thread sets parameters between blocks; the user-interface
// thread paints and drags a knob. Run under ThreadSanitizer, this proves the hand-off free of
// data races; in every build it checks that nothing is lost once the writers stop.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "effect/ioscilloscopecontrol.h"
#include "effect/tolvaneeditor.h"
#include "testeditor.h"

namespace
{
struct Layout
{
  TestPlug plug;
  TestEditor* editor = new TestEditor(&plug);
  int knobs[4] = {};
  int input = -1, output = -1;

  Layout()
  {
    int bkg = FreshResourceId(), knob = FreshResourceId(), sync = FreshResourceId();
    editor->mResources[bkg] = MakePng(600, 400, [](int x, int y) { return LICE_RGBA(x & 0xff, y & 0xff, 30, 255); });
    editor->mResources[knob] = MakePng(100, 10000, [](int, int y) { return IndexColour(y / 100 + 1); });
    editor->mResources[sync] = MakePng(100, 600, [](int, int y) { return IndexColour(y / 100 + 1); });
    editor->AddBackground(bkg, "bkg.png");
    IFilmStrip knobStrip = editor->LoadFilmStrip(knob, "knob.png", 100);
    IFilmStrip syncStrip = editor->LoadFilmStrip(sync, "sync.png", 6);
    const int params[4] = {kTestPercent, kTestShaped, kTestFine, kTestChoice};
    const int xs[4] = {29, 176, 323, 470};
    for (int i = 0; i < 4; ++i)
      knobs[i] = editor->AddControl(new IKnobMultiControl(&plug, xs[i], 28, params[i], i == 3 ? syncStrip : knobStrip));
    input = editor->AddControl(new IOscilloscopeControl(&plug, IBounds(0, 170, 600, 330), kOpaqueWhite));
    output = editor->AddControl(new IOscilloscopeControl(&plug, IBounds(0, 170, 600, 330), IArgb(255, 93, 71, 146)));
    ITextStyle label("Arial", 12, kOpaqueWhite, kEmphasisNone, kJustifyMiddle);
    editor->AddControl(new ITextControl(&plug, IBounds(530, 350, 600, 360), label, "v1.1.0"));
    plug.AttachEditor(editor);
  }
};
}  // namespace

TEST(EditorThreads, ProcessingPaintingAndParameterChangesRunAtOnce)
{
  Layout l;
  TestEditor* editor = l.editor;
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0}, paints{0}, hostChanges{0};

  // The audio thread: one block at a time under the instance lock, as the adapters run it.
  std::thread audio([&] {
    double level = 0.0;
    while (!stop.load())
    {
      PlugMutexLock lock(&l.plug.mPlugMutex);
      for (int bar = 0; bar < 4; ++bar)
      {
        level = level > 1.2 ? 0.0 : level + 0.013;
        SendLevelToHistory(editor, l.input, level);
        SendLevelToHistory(editor, l.output, 1.2 - level);
      }
      // A parameter change that arrives with the block.
      editor->PushParamToControls(kTestShaped, level > 1.0 ? 1.0 : level, true);
      MarkEditorControlsChanged(editor);
      blocks.fetch_add(1);
    }
  });

  // A host thread setting parameters between blocks.
  std::thread host([&] {
    double v = 0.0;
    while (!stop.load())
    {
      v = v >= 1.0 ? 0.0 : v + 0.01;
      PlugMutexLock lock(&l.plug.mPlugMutex);
      l.plug.ParameterAt(kTestFine)->SetFromNormalized(v);
      editor->PushParamToControls(kTestFine, l.plug.ParameterAt(kTestFine)->mPlainValue, false);
      editor->PushParamToControls(kTestChoice, v, true);
      hostChanges.fetch_add(1);
    }
  });

  // The user-interface thread: refresh ticks and a knob dragged up and down.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  IMouseState left;
  left.mLeftButton = true;
  int y = 78;
  editor->RouteMousePress(79, 78, &left);
  while (std::chrono::steady_clock::now() < deadline || paints.load() < 50 || blocks.load() < 50 ||
         hostChanges.load() < 50)
  {
    IBounds area;
    if (editor->CollectChangedArea(&area))
    {
      editor->PaintArea(&area);
      paints.fetch_add(1);
    }
    y = y > 120 ? 40 : y + 3;
    editor->RouteMouseDrag(79, y, &left);
    std::this_thread::yield();
  }
  editor->RouteMouseRelease(79, y, &left);
  stop.store(true);
  audio.join();
  host.join();

  // Once the writers have stopped, the next passes show exactly what the controls hold.
  IBounds area;
  int passes = 0;
  while (editor->CollectChangedArea(&area) && passes < 10)
  {
    editor->PaintArea(&area);
    ++passes;
  }
  EXPECT_LE(passes, 2);
  const int xs[4] = {29, 176, 323, 470};
  for (int i = 0; i < 4; ++i)
  {
    IControl* knob = editor->GetControl(l.knobs[i]);
    int frames = i == 3 ? 6 : 100;
    EXPECT_EQ(editor->Pixel(xs[i] + 50, 78), IndexColour(FrameForValue(knob->GetValue(), frames))) << "knob " << i;
  }
  auto* history = dynamic_cast<IOscilloscopeControl*>(editor->GetControl(l.input));
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->BarCount(), 150);

  // The drag reached the plug-in as one gesture.
  int begins = 0, ends = 0;
  for (auto& c : l.plug.TakeHostCalls())
  {
    begins += c.mKind == IPlugTest::HostCall::kBeginChange;
    ends += c.mKind == IPlugTest::HostCall::kEndChange;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

TEST(EditorThreads, HistoryCopiesAreConsistentWhileTheWriterRuns)
{
  TestPlug plug;
  IOscilloscopeControl history(&plug, IBounds(0, 0, 600, 100), kOpaqueWhite);
  std::atomic<bool> stop{false};
  // The writer pushes 1, 2, 3, ... as fast as it can, far faster than an audio thread does, so
  // that writes overlap nearly every copy (and, whenever the copying thread is held up, a great
  // many of them). In any consistent copy each bar right of the first holds a level one below
  // its left neighbour (while filling: one above), except where the scrolled-in part meets the
  // part kept from filling (at most one such place); once the history is full, every copy holds
  // all of it.
  std::thread writer([&] {
    for (int i = 1; !stop.load(); ++i) history.ReceivePluginValue(i);
  });
  double levels[IOscilloscopeControl::kMaxBars];
  int torn = 0, shortCopies = 0, copies = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < deadline || copies < 100)
  {
    const bool full = history.BarCount() == 150;
    int n = history.CopyLevels(levels, IOscilloscopeControl::kMaxBars);
    int breaks = 0;
    for (int i = 1; i < n; ++i) breaks += levels[i] != levels[i - 1] - 1 && levels[i] != levels[i - 1] + 1;
    torn += breaks > 1;
    shortCopies += full && n != 150;
    ++copies;
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << copies << " copies";
  EXPECT_EQ(shortCopies, 0) << "of " << copies << " copies";
}
