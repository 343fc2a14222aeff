// A full repaint of an editor with Tolvane's layout (600 by 400 background, four 100 by 100
// knobs, two full level histories, the version label) through the editor's own paint pass,
// and the memory one editor object holds beyond the shared image cache.
// Targets: at most 0.4 ms per repaint; at most 2 MiB per editor.
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "effect/ioscilloscopecontrol.h"
#include "effect/tolvaneeditor.h"
#include "tests/graphics/testeditor.h"

namespace
{
std::vector<unsigned char> ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped images when they are there, pictures of the same size otherwise.
void LoadImages(TestEditor* editor)
{
  const std::string dir = TOLVANE_IMG_DIR;
  editor->mResources[100] = ReadFile(dir + "/bkg.png");
  editor->mResources[101] = ReadFile(dir + "/knob.png");
  editor->mResources[102] = ReadFile(dir + "/sync.png");
  if (editor->mResources[100].empty())
    editor->mResources[100] = MakePng(600, 400, [](int x, int y) { return LICE_RGBA(x & 255, y & 255, 90, 255); });
  if (editor->mResources[101].empty())
    editor->mResources[101] = MakePng(100, 10000, [](int x, int y) { return LICE_RGBA(200, y / 100, 40, (x + y) & 255); });
  if (editor->mResources[102].empty())
    editor->mResources[102] = MakePng(100, 600, [](int x, int y) { return LICE_RGBA(200, y / 100, 40, (x + y) & 255); });
}

struct Editor
{
  TestPlug plug;
  TestEditor* editor = new TestEditor(&plug);
  int input = -1, output = -1;

  Editor()
  {
    LoadImages(editor);
    editor->AddBackground(100, "resources/img/bkg.png");
    IFilmStrip knob = editor->LoadFilmStrip(101, "resources/img/knob.png", 100);
    IFilmStrip sync = editor->LoadFilmStrip(102, "resources/img/sync.png", 6);
    const int params[4] = {kTestPercent, kTestShaped, kTestFine, kTestChoice};
    const int xs[4] = {29, 176, 323, 470};
    for (int i = 0; i < 4; ++i)
      editor->AddControl(new IKnobMultiControl(&plug, xs[i], 28, params[i], i == 3 ? sync : knob));
    input = editor->AddControl(new IOscilloscopeControl(&plug, IBounds(0, 170, 600, 330), IArgb(255, 255, 255, 255)));
    output = editor->AddControl(new IOscilloscopeControl(&plug, IBounds(0, 170, 600, 330), IArgb(255, 93, 71, 146)));
    ITextStyle label("Arial", 12, IArgb(255, 255, 255, 255), kEmphasisNone, kJustifyMiddle);
    editor->AddControl(new ITextControl(&plug, IBounds(530, 350, 600, 360), label, "v1.1.0"));
    plug.AttachEditor(editor);
    for (int i = 0; i < 150; ++i)
    {
      SendLevelToHistory(editor, input, ((i * 37) % 160) / 160.0);
      SendLevelToHistory(editor, output, ((i * 53) % 160) / 160.0);
    }
  }
};

size_t HeapInUse()
{
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_FullRepaint(benchmark::State& state)
{
  Editor e;
  IBounds area;
  int frame = 0;
  for (auto _ : state)
  {
    // As in a refresh tick while audio runs: new levels and values, every control marked.
    ++frame;
    SendLevelToHistory(e.editor, e.input, (frame % 160) / 160.0);
    SendLevelToHistory(e.editor, e.output, ((frame * 7) % 160) / 160.0);
    for (int k = 1; k <= 4; ++k) e.editor->GetControl(k)->mCurrentValue.store(((frame + 17 * k) % 100) / 99.0);
    e.editor->MarkAllControlsChanged();
    e.editor->CollectChangedArea(&area);
    e.editor->PaintArea(&area);
    benchmark::DoNotOptimize(e.editor->mCanvas->GetBits()[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// Heap bytes that one more editor (with its plug-in object) holds once the images are cached.
void BM_EditorMemory(benchmark::State& state)
{
  Editor warm;  // decodes the images into the process-wide cache
  size_t held = 0, plugOnly = 0;
  for (auto _ : state)
  {
    size_t before = HeapInUse();
    TestPlug* plug = new TestPlug;
    plugOnly = HeapInUse() - before;
    delete plug;

    before = HeapInUse();
    Editor* second = new Editor;
    IBounds all(0, 0, 600, 400);
    second->editor->PaintArea(&all);  // fonts and everything a paint needs are made by now
    // The PNG bytes belong to the test double's resource table, not to the editor.
    second->editor->mResources.clear();
    malloc_trim(0);
    held = HeapInUse() - before - plugOnly;
    delete second;
  }
  state.counters["editor_bytes"] = double(held);
  state.counters["editor_MiB"] = double(held) / (1024.0 * 1024.0);
  state.counters["plugin_object_bytes"] = double(plugOnly);
}
BENCHMARK(BM_EditorMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
