// Speed of the drawing calls of one full editor repaint: the 600 by 400 background, four
// 100 by 100 knob frames blended by alpha, two level histories of 150 bars and the label.
// Target: at most 0.4 ms per repaint.
#include "platform/lice/lice.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Everything is built once in the constructor, so the benchmark loop times only Repaint.
struct Scene
{
  LICE_SysBitmap canvas{600, 400};
  LICE_MemBitmap background{600, 400};
  // The knob's 100 frames of 100 by 100 are stacked vertically: frame f occupies rows f*100 to
  // f*100+99, hence the height of 10000.
  LICE_MemBitmap knob{100, 10000};
  LICE_CachedFont font;
  int levels[150];

  Scene()
  {
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 600; ++x) LICE_PutPixel(&background, x, y, LICE_RGBA(x & 255, y & 255, 90, 255));
    // Knob frames: an opaque disc with a soft edge on a clear square.
    for (int f = 0; f < 100; ++f)
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
          double r = std::hypot(x - 49.5, y - 49.5);
          // Alpha is 255 inside radius 40, falls linearly to 0 between 40 and 44 (at r = 42, (44 -
          // 42) * 63 = 126), and is 0 beyond.
          int a = r < 40 ? 255 : r < 44 ? (int)((44 - r) * 63) : 0;
          LICE_PutPixel(&knob, x, f * 100 + y, LICE_RGBA(200, 200 - f, 40 + f, a));
        }
    // Bar heights stay in 0..159; for example, i = 5 gives 185 % 160 = 25.
    for (int i = 0; i < 150; ++i) levels[i] = (i * 37) % 160;
    LICE_FontDesc desc;
    font.SetFromHFont(LICE_MakeFont(desc), LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
  }

  void Repaint(int frame)
  {
    LICE_Blit(&canvas, &background, 0, 0, 0, 0, 600, 400, 1.0f, LICE_BLIT_MODE_COPY);
    for (int k = 0; k < 4; ++k)
    {
      // Each knob shows a different frame, 17 apart, cycling every 100 repaints. For example,
      // frame 90 with k = 1 gives 107 % 100 = 7, so the source rectangle is rows 700 to 800.
      int top = ((frame + k * 17) % 100) * 100;
      LICE_Blit(&canvas, &knob, 25 + k * 140, 28, 0, top, 100, top + 100, 1.0f,
                LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
    }
    for (int scope = 0; scope < 2; ++scope)
    {
      LICE_pixel colour = scope ? LICE_RGBA(93, 71, 146, 255) : LICE_RGBA(255, 255, 255, 255);
      for (int i = 0; i < 150; ++i)
      {
        int h = levels[(i + scope * 11) % 150];
        // Bars are 3 pixels wide at a pitch of 4, so 150 bars span the 600-pixel width, all
        // standing on y = 330.
        LICE_FillRect(&canvas, 4 * i, 330 - h, 3, h, colour, 1.0f, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
      }
    }
    font.SetTextColour(0xffffffffu);
    LICE_Rect r = {530, 350, 600, 360};
    font.DrawTextIn(&canvas, "v1.1.0", -1, &r, 0x125);
  }
};

void BM_FullRepaint(benchmark::State& state)
{
  Scene scene;
  int frame = 0;
  for (auto _ : state)
  {
    scene.Repaint(frame++);
    // These two calls keep the compiler from discarding the drawing into the canvas as unused.
    benchmark::DoNotOptimize(scene.canvas.GetBits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_AlphaBlit100(benchmark::State& state)
{
  Scene scene;
  const int mode = (int)state.range(0);
  for (auto _ : state)
  {
    // One 100 by 100 blit of knob frame 0 at opacity 0.8, in the mode the benchmark argument
    // gives.
    LICE_Blit(&scene.canvas, &scene.knob, 10, 10, 0, 0, 100, 100, 0.8f, mode);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AlphaBlit100)
  ->Arg(LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA)
  ->Arg(LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA)
  ->Arg(LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA)
  ->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
