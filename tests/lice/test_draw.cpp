// Bitmaps, blits, fills and lines on real bitmaps.
#include "platform/lice/lice.h"
#include "tests/lice/lice_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

using namespace lice_test;

namespace
{
// The three operations, each with and without alpha weighting.
const int kAllModes[] = {
  LICE_BLIT_MODE_COPY,
  LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA,
  LICE_BLIT_MODE_ADD,
  LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA,
  LICE_BLIT_MODE_DODGE,
  LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA,
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Bitmaps

TEST(LiceBitmap, SizesAndResize)
{
  LICE_MemBitmap empty;
  EXPECT_EQ(0, empty.GetWidth());
  EXPECT_EQ(0, empty.GetHeight());
  EXPECT_EQ(nullptr, empty.GetBits());

  // A sized bitmap must have storage and a row span no smaller than its width, and it starts with
  // every pixel 0.
  LICE_MemBitmap mem(7, 3);
  ASSERT_NE(nullptr, mem.GetBits());
  EXPECT_EQ(7, mem.GetWidth());
  EXPECT_EQ(3, mem.GetHeight());
  EXPECT_GE(mem.GetRowSpan(), 7);
  for (LICE_pixel p : Pixels(mem)) EXPECT_EQ(0u, p);

  // Too large: refused, the bitmap stays as it was.
  EXPECT_FALSE(mem.Resize(LICE_MAX_DIMENSION + 1, 1));
  // Each dimension is checked on its own; after both refusals the bitmap keeps its 7 by 3 size and
  // its storage.
  EXPECT_FALSE(mem.Resize(1, INT_MAX));
  EXPECT_EQ(7, mem.GetWidth());
  EXPECT_EQ(3, mem.GetHeight());
  ASSERT_NE(nullptr, mem.GetBits());

  // Zero or negative sizes give an empty bitmap.
  for (auto wh : {std::make_pair(0, 5), std::make_pair(5, 0), std::make_pair(-3, 4), std::make_pair(INT_MIN, INT_MIN)})
  {
    // Each case starts from a 4 by 4 bitmap, so Resize must release existing storage; an empty
    // size is a success, not a refusal.
    LICE_MemBitmap b(4, 4);
    EXPECT_TRUE(b.Resize(wh.first, wh.second));
    EXPECT_EQ(0, b.GetWidth());
    EXPECT_EQ(0, b.GetHeight());
    EXPECT_EQ(nullptr, b.GetBits());
  }

  LICE_SysBitmap sys(600, 400);
  ASSERT_NE(nullptr, sys.GetBits());
  EXPECT_EQ(600, sys.GetWidth());
  EXPECT_EQ(400, sys.GetHeight());
  // The system bitmap also starts zeroed, checked here at its last pixel.
  EXPECT_EQ(0u, LICE_GetPixel(&sys, 599, 399));
  EXPECT_TRUE(sys.Resize(20, 10));
  EXPECT_EQ(20, sys.GetWidth());
  LICE_PutPixel(&sys, 19, 9, 0x12345678u);
  EXPECT_EQ(0x12345678u, LICE_GetPixel(&sys, 19, 9));
  // A constructor given an oversize dimension yields an empty bitmap.
  LICE_SysBitmap tooBig(LICE_MAX_DIMENSION + 1, 2);
  EXPECT_EQ(0, tooBig.GetWidth());
  EXPECT_EQ(nullptr, tooBig.GetBits());

  // Deleting through the base class frees everything (checked by the leak sanitizer).
  std::unique_ptr<LICE_IBitmap> a(new LICE_SysBitmap(3, 3));
  std::unique_ptr<LICE_IBitmap> b(new LICE_MemBitmap(3, 3));
}

TEST(LiceBitmap, PixelAccessOutsideIsHarmless)
{
  LICE_MemBitmap bm(2, 2);
  // Every write lies outside the 2 by 2 bitmap, including the extreme coordinates and the null
  // bitmap, so none may change any pixel.
  LICE_PutPixel(&bm, -1, 0, 1);
  LICE_PutPixel(&bm, 2, 0, 1);
  LICE_PutPixel(&bm, 0, 2, 1);
  LICE_PutPixel(&bm, INT_MIN, INT_MAX, 1);
  LICE_PutPixel(nullptr, 0, 0, 1);
  for (LICE_pixel p : Pixels(bm)) EXPECT_EQ(0u, p);
  EXPECT_EQ(0u, LICE_GetPixel(&bm, 5, 5));
  EXPECT_EQ(0u, LICE_GetPixel(nullptr, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Blend arithmetic

TEST(LiceBlend, EndpointsAreExact)
{
  LICE_MemBitmap src(16, 16), dst(16, 16);
  FillNoise(&src, 1);
  FillNoise(&dst, 2);
  const std::vector<LICE_pixel> before = Pixels(dst);

  // Source alpha 0: the destination is left bit for bit, whatever the operation and opacity.
  LICE_MemBitmap clear(16, 16);
  // Noise with the alpha byte cleared: the colour channels are nonzero but every pixel's alpha is
  // 0.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) LICE_PutPixel(&clear, x, y, Noise(3, x, y) & 0x00ffffffu);
  for (int op : {LICE_BLIT_MODE_COPY, LICE_BLIT_MODE_ADD, LICE_BLIT_MODE_DODGE})
    for (float opacity : {1.0f, 0.5f, 0.01f})
    {
      // dst is never reset inside these loops, so every blit is compared against the one original
      // snapshot, and any change would accumulate.
      LICE_Blit(&dst, &clear, 0, 0, nullptr, opacity, op | LICE_BLIT_USE_ALPHA);
      ASSERT_EQ(before, Pixels(dst)) << "op " << op << " opacity " << opacity;
    }
  // Opacity 0 (and anything that is not a positive number): nothing changes in any mode.
  for (int mode : kAllModes)
    for (float opacity : {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity()})
    {
      // Blit, fill and line all run on the same dst with each rejected opacity: 0, -0, negative,
      // NaN and -infinity.
      LICE_Blit(&dst, &src, 0, 0, nullptr, opacity, mode);
      LICE_FillRect(&dst, 0, 0, 16, 16, 0xff808080u, opacity, mode);
      LICE_Line(&dst, 0, 0, 15, 15, 0xff808080u, opacity, mode, false);
      ASSERT_EQ(before, Pixels(dst)) << "mode " << mode << " opacity " << opacity;
    }

  // Copy at full opacity is exact, alpha included; opacities above 1 act as 1.
  for (float opacity : {1.0f, 1.5f, std::numeric_limits<float>::infinity()})
  {
    LICE_MemBitmap d2(16, 16);
    FillNoise(&d2, 2);
    // ModelBlend clamps opacity with min(opacity, 1) in the same way, so 1.5 and infinity must
    // give the plain copy.
    LICE_Blit(&d2, &src, 0, 0, nullptr, opacity, LICE_BLIT_MODE_COPY);
    EXPECT_EQ(Pixels(src), Pixels(d2));
  }

  // Alpha-weighted copy of opaque pixels at opacity 1 copies exactly.
  LICE_MemBitmap opaque(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) LICE_PutPixel(&opaque, x, y, Noise(4, x, y) | 0xff000000u);
  // With alpha 255 and opacity 1 the weight w is 1, so every colour channel becomes the source
  // value and alpha becomes da + (255 - da) * 1 = 255.
  LICE_Blit(&dst, &opaque, 0, 0, nullptr, 1.0f, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
  EXPECT_EQ(Pixels(opaque), Pixels(dst));
}

struct BlendCase
{
  int mode;
  float opacity;
};

class LiceBlendModes : public ::testing::TestWithParam<BlendCase>
{
};

// Every mode and opacity against the floating-point model, over noise that covers all
// channel values (including 0 and 255 through the saturating cases).
TEST_P(LiceBlendModes, MatchesModelForBlitAndFill)
{
  const BlendCase c = GetParam();
  const int n = 64;
  LICE_MemBitmap src(n, n), dst(n, n), fillDst(n, n);
  FillNoise(&src, 10);
  FillNoise(&dst, 11);
  // Some saturated channels and alphas.
  for (int i = 0; i < n; ++i)
  {
    LICE_PutPixel(&src, i, 0, 0xffffffffu);
    // Row 1 is opaque with a blue ramp of i*4, from 0 to 252.
    LICE_PutPixel(&src, i, 1, 0xff000000u | (LICE_pixel)i * 4);
    // Rows 2 and 3 of the destination are all 0 and all 255, which hits the dodge branch for dc ==
    // 0 and the saturating ends of add.
    LICE_PutPixel(&dst, i, 2, 0x00000000u);
    LICE_PutPixel(&dst, i, 3, 0xffffffffu);
  }
  const std::vector<LICE_pixel> d0 = Pixels(dst);
  // A null source rectangle blits the whole 64 by 64 source at (0, 0), so every destination pixel
  // has a model value.
  LICE_Blit(&dst, &src, 0, 0, nullptr, c.opacity, c.mode);
  int worst = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
    {
      LICE_pixel want = ModelBlend(d0[(size_t)y * n + x], LICE_GetPixel(&src, x, y), c.opacity, c.mode);
      int dist = ChannelDistance(want, LICE_GetPixel(&dst, x, y));
      worst = std::max(worst, dist);
      // A tolerance of 2 per channel allows for the integer rounding of the library against the
      // model's lround.
      ASSERT_LE(dist, 2) << "at " << x << "," << y << " want " << Hex(want) << " got "
                         << Hex(LICE_GetPixel(&dst, x, y));
    }

  // A fill is a blit of a constant source.
  for (LICE_pixel colour : {0xff3080c0u, 0x80ff0010u, 0x00ffffffu, 0xffffffffu, 0x01020304u})
  {
    FillNoise(&fillDst, 12);
    const std::vector<LICE_pixel> f0 = Pixels(fillDst);
    // For the colour with alpha 0 and an alpha mode, the model's weight is 0 and it keeps the
    // destination, alpha included; without alpha, the full-opacity copy replaces it.
    LICE_FillRect(&fillDst, 0, 0, n, n, colour, c.opacity, c.mode);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
      {
        LICE_pixel want = ModelBlend(f0[(size_t)y * n + x], colour, c.opacity, c.mode);
        ASSERT_LE(ChannelDistance(want, LICE_GetPixel(&fillDst, x, y)), 2)
          << "fill " << Hex(colour) << " at " << x << "," << y;
      }
  }
}

// ModelBlend applies the copy formula to any operation other than add and dodge, so operation 7
// needs no separate model.
INSTANTIATE_TEST_SUITE_P(
  AllModes, LiceBlendModes,
  ::testing::Values(BlendCase{LICE_BLIT_MODE_COPY, 1.0f}, BlendCase{LICE_BLIT_MODE_COPY, 0.25f},
                    BlendCase{LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA, 1.0f},
                    BlendCase{LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA, 0.25f},
                    BlendCase{LICE_BLIT_MODE_ADD, 1.0f}, BlendCase{LICE_BLIT_MODE_ADD, 0.6f},
                    BlendCase{LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA, 1.0f},
                    BlendCase{LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA, 0.3f},
                    BlendCase{LICE_BLIT_MODE_DODGE, 1.0f}, BlendCase{LICE_BLIT_MODE_DODGE, 0.5f},
                    BlendCase{LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA, 1.0f},
                    BlendCase{LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA, 0.75f},
                    // An unknown operation acts as copy.
                    BlendCase{7 | LICE_BLIT_USE_ALPHA, 1.0f}));

TEST(LiceBlend, SaturationAndKnownValues)
{
  struct Case
  {
    LICE_pixel dst, src;
    int mode;
    LICE_pixel want;
  } cases[] = {
    // Add saturates each channel at 255.
    {0xff80c0f0u, 0xff808080u, LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA, 0xffffffffu},
    {0xff102030u, 0xff010203u, LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA, 0xff112233u},
    // Dodge: white source saturates, black destination stays black, black source keeps dest.
    {0xff406080u, 0xffffffffu, LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA, 0xffffffffu},
    {0xff000000u, 0xffffffffu, LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA, 0xff000000u},
    {0xff406080u, 0xff000000u, LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA, 0xff406080u},
    // 0x40 / (1 - 0x80/255) = 128.5 -> 128
    {0xff404040u, 0xff808080u, LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA, 0xff808080u},
    // Copy ignoring alpha takes the source's alpha too.
    {0xff112233u, 0x00445566u, LICE_BLIT_MODE_COPY, 0x00445566u},
  };
  // Each case runs at opacity 1 on single pixels. For example, the second add gives 0x10+0x01,
  // 0x20+0x02, 0x30+0x03 = 0x112233, with no channel reaching 255.
  for (const Case& c : cases)
  {
    LICE_MemBitmap d(1, 1), s(1, 1);
    LICE_PutPixel(&d, 0, 0, c.dst);
    LICE_PutPixel(&s, 0, 0, c.src);
    LICE_Blit(&d, &s, 0, 0, nullptr, 1.0f, c.mode);
    EXPECT_EQ(Hex(c.want), Hex(LICE_GetPixel(&d, 0, 0)))
      << Hex(c.src) << " onto " << Hex(c.dst) << " mode " << c.mode;
  }
}

// ---------------------------------------------------------------------------------------------
// Clipping: every result is compared with a per-destination-pixel reference written in 64-bit
// arithmetic; with the sanitizers any read or write outside either bitmap fails the run.

namespace
{
struct BlitCase
{
  int dx, dy;
  int l, t, r, b;
};

// The source is made fully opaque, so the alpha-weighted copy at opacity 1 equals the plain copy
// and a single reference serves both modes.
void ExpectBlitMatchesReference(const BlitCase& c, int mode)
{
  const int sw = 5, sh = 4, dw = 7, dh = 6;
  LICE_MemBitmap src(sw, sh), dst(dw, dh);
  FillNoise(&src, 20);
  FillNoise(&dst, 21);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) LICE_PutPixel(&src, x, y, LICE_GetPixel(&src, x, y) | 0xff000000u);
  const std::vector<LICE_pixel> before = Pixels(dst);
  LICE_Blit(&dst, &src, c.dx, c.dy, c.l, c.t, c.r, c.b, 1.0f, mode);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x)
    {
      // 64-bit arithmetic keeps the INT_MIN and INT_MAX cases from overflowing. For example, case
      // {-4, -3, ...} at destination (0, 0) gives i = 4, j = 3, so it maps to source pixel (4, 3),
      // the bottom-right one.
      long long i = (long long)x - c.dx, j = (long long)y - c.dy; // offset in the rectangle
      long long sx = (long long)c.l + i, sy = (long long)c.t + j;
      // An empty or inverted rectangle makes r - l or b - t zero or negative, so no pixel is
      // inside it.
      bool inRect = i >= 0 && j >= 0 && i < (long long)c.r - c.l && j < (long long)c.b - c.t;
      bool inSrc = sx >= 0 && sy >= 0 && sx < sw && sy < sh;
      // A destination pixel may change only when it maps into both the rectangle and the source
      // bitmap; every other pixel must keep its value exactly.
      LICE_pixel want = (inRect && inSrc) ? LICE_GetPixel(&src, (int)sx, (int)sy) : before[(size_t)y * dw + x];
      ASSERT_EQ(Hex(want), Hex(LICE_GetPixel(&dst, x, y)))
        << "at " << x << "," << y << " blit to (" << c.dx << "," << c.dy << ") from (" << c.l << ","
        << c.t << "," << c.r << "," << c.b << ")";
    }
}
} // namespace

TEST(LiceClip, BlitClipsToBothBitmapsAtEveryEdge)
{
  // Each case is destination x and y, then source rectangle left, top, right and bottom.
  const BlitCase cases[] = {
    {0, 0, 0, 0, 5, 4},       // whole source, inside
    {-2, 0, 0, 0, 5, 4},      // off the destination's left edge
    {0, -3, 0, 0, 5, 4},      // off the top
    {4, 0, 0, 0, 5, 4},       // off the right
    {0, 4, 0, 0, 5, 4},       // off the bottom
    {-4, -3, 0, 0, 5, 4},     // only the source's bottom-right pixel lands
    {6, 5, 0, 0, 5, 4},       // only the top-left pixel lands
    {7, 0, 0, 0, 5, 4},       // just past the right edge: nothing
    {0, 6, 0, 0, 5, 4},       // just past the bottom: nothing
    {-5, 0, 0, 0, 5, 4},      // just past the left: nothing
    {1, 1, -2, -1, 3, 2},     // source rectangle starts outside the source
    {1, 1, 3, 2, 9, 8},       // source rectangle ends outside the source
    {0, 0, -10, -10, 20, 20}, // source rectangle around the whole source
    {-1, -1, -3, -3, 9, 9},   // both at once
    {2, 2, 3, 3, 3, 3},       // empty rectangle
    {2, 2, 4, 3, 1, 1},       // inverted rectangle
    {2, 2, 5, 0, 6, 4},       // rectangle entirely right of the source
    {INT_MAX, INT_MAX, 0, 0, 5, 4},
    {INT_MIN, INT_MIN, 0, 0, 5, 4},
    {0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX}, // width and height overflow 32 bits
    {INT_MIN, 0, INT_MIN, 0, INT_MAX, 4},
    {INT_MAX - 1, 0, INT_MIN + 1, 0, INT_MAX, 4},
    {-2, -2, INT_MAX - 3, 0, INT_MAX, 4},
    {0, 0, 2, 1, INT_MIN, INT_MIN},
  };
  // Each case is checked with the plain copy and with the alpha-weighted copy.
  for (const BlitCase& c : cases)
    for (int mode : {LICE_BLIT_MODE_COPY, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA})
      ExpectBlitMatchesReference(c, mode);
}

TEST(LiceClip, FillClipsToTheBitmap)
{
  struct Case
  {
    int x, y, w, h;
  } cases[] = {
    {0, 0, 6, 5},   {-3, -2, 5, 4},  {4, 3, 10, 10}, {-100, 2, 1000, 1},
    {6, 0, 1, 1},   {0, 5, 1, 1},    {-1, 0, 1, 5},  {2, 2, 0, 3},
    {2, 2, 3, -1},  {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    {-2, -2, INT_MAX, INT_MAX}, {INT_MIN, 1, -1, 2}, {3, 1, INT_MIN, 2},
  };
  for (const Case& c : cases)
  {
    LICE_MemBitmap bm(6, 5);
    FillNoise(&bm, 30);
    const std::vector<LICE_pixel> before = Pixels(bm);
    LICE_FillRect(&bm, c.x, c.y, c.w, c.h, 0xff00ff00u, 1.0f, LICE_BLIT_MODE_COPY);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
      {
        // The sums are in 64 bits, so x + w cannot overflow; a zero or negative width or height
        // gives an empty range. For example, {-3, -2, 5, 4} covers columns 0 to 1 and rows 0 to 1.
        bool in = x >= (long long)c.x && x < (long long)c.x + c.w && y >= (long long)c.y &&
                  y < (long long)c.y + c.h;
        EXPECT_EQ(Hex(in ? 0xff00ff00u : before[(size_t)y * 6 + x]), Hex(LICE_GetPixel(&bm, x, y)))
          << "fill (" << c.x << "," << c.y << "," << c.w << "," << c.h << ") at " << x << "," << y;
      }
  }
}

TEST(LiceClip, NullAndEmptyBitmapsAreNoOps)
{
  LICE_MemBitmap empty, bm(3, 3);
  FillNoise(&bm, 31);
  const std::vector<LICE_pixel> before = Pixels(bm);
  LICE_Blit(&bm, &empty, 0, 0, nullptr, 1.0f, 0);
  LICE_Blit(&empty, &bm, 0, 0, nullptr, 1.0f, 0);
  LICE_Blit(&bm, nullptr, 0, 0, nullptr, 1.0f, 0);
  // The null destination is also passed through the overload that takes an explicit source
  // rectangle.
  LICE_Blit(nullptr, &bm, 0, 0, 0, 0, 3, 3, 1.0f, 0);
  LICE_FillRect(&empty, 0, 0, 5, 5, 0xffffffffu, 1.0f, 0);
  LICE_FillRect(nullptr, 0, 0, 5, 5, 0xffffffffu, 1.0f, 0);
  LICE_Line(&empty, 0, 0, 5, 5, 0xffffffffu, 1.0f, 0, false);
  LICE_Line(nullptr, 0, 0, 5, 5, 0xffffffffu, 1.0f, 0, false);
  LICE_Clear(&empty, 0xffffffffu);
  LICE_Clear(nullptr, 0xffffffffu);
  // Only bm holds pixels to compare; every call above must have left it untouched.
  EXPECT_EQ(before, Pixels(bm));
}

TEST(LiceClip, OverlappingBlitWithinOneBitmapReadsTheOriginalPixels)
{
  for (int mode : {LICE_BLIT_MODE_COPY, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA})
    for (auto shift : {std::make_pair(1, 1), std::make_pair(-1, 0), std::make_pair(0, -2), std::make_pair(2, -1)})
    {
      LICE_MemBitmap bm(8, 8), orig(8, 8);
      FillNoise(&bm, 40);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) LICE_PutPixel(&bm, x, y, LICE_GetPixel(&bm, x, y) | 0xff000000u);
      // orig is a full copy taken before the in-place blit, so it keeps the pre-blit pixels.
      LICE_Blit(&orig, &bm, 0, 0, nullptr, 1.0f, LICE_BLIT_MODE_COPY);
      // The 4 by 4 block at (2, 2) moves by the shift within the same bitmap. The result must
      // equal copying from orig, as if every source pixel were read before any write, whatever the
      // direction of the overlap.
      LICE_Blit(&bm, &bm, 2 + shift.first, 2 + shift.second, 2, 2, 6, 6, 1.0f, mode);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
          // The destination at 2 + shift takes source 2, so each destination pixel reads from x -
          // shift.
          int sx = x - shift.first, sy = y - shift.second;
          bool in = x >= 2 + shift.first && x < 6 + shift.first && y >= 2 + shift.second &&
                    y < 6 + shift.second;
          LICE_pixel want = in ? LICE_GetPixel(&orig, sx, sy) : LICE_GetPixel(&orig, x, y);
          ASSERT_EQ(Hex(want), Hex(LICE_GetPixel(&bm, x, y))) << x << "," << y;
        }
    }
}

TEST(LiceClip, BlitBetweenRowSpansAndPartialAlphaAtTheEdges)
{
  // A blend (not a plain copy) across the right and bottom edges, from a source with
  // translucent pixels: the inner part follows the model, the rest is untouched.
  LICE_MemBitmap src(10, 10), dst(6, 6);
  FillNoise(&src, 50);
  FillNoise(&dst, 51);
  const std::vector<LICE_pixel> before = Pixels(dst);
  // The 8 by 8 source rectangle starting at (1, 1) lands at (3, 4), and only 3 by 2 of it fits in
  // the 6 by 6 destination. Destination (5, 5), for example, takes source (3, 2).
  LICE_Blit(&dst, &src, 3, 4, 1, 1, 9, 9, 0.5f, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
    {
      LICE_pixel d0 = before[(size_t)y * 6 + x];
      LICE_pixel want = (x >= 3 && y >= 4)
                          ? ModelBlend(d0, LICE_GetPixel(&src, x - 3 + 1, y - 4 + 1), 0.5,
                                       LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA)
                          : d0;
      EXPECT_LE(ChannelDistance(want, LICE_GetPixel(&dst, x, y)), 2) << x << "," << y;
      // Outside the blit, equality must be exact, not within the tolerance.
      if (x < 3 || y < 4) { EXPECT_EQ(d0, LICE_GetPixel(&dst, x, y)); }
    }
}

// ---------------------------------------------------------------------------------------------
// Lines

namespace
{
// Coordinates of every nonzero pixel, in row-major order.
std::vector<std::pair<int, int>> LitPixels(const LICE_IBitmap& bm)
{
  std::vector<std::pair<int, int>> v;
  for (int y = 0; y < bm.GetHeight(); ++y)
    for (int x = 0; x < bm.GetWidth(); ++x)
      if (LICE_GetPixel(&bm, x, y)) v.emplace_back(x, y);
  return v;
}
} // namespace

TEST(LiceLine, OnePixelLinesWithBothEndsIncluded)
{
  struct Case
  {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> lit;
  } cases[] = {
    {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    {2, 0, 2, 2, {{2, 0}, {2, 1}, {2, 2}}},
    {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}}},
    {2, 2, 2, 2, {{2, 2}}},
    {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
  };
  // The lines run in both directions and include a single point; in the 0,0 to 4,2 case, x = 1 and
  // x = 3 fall on half-pixel y values (0.5 and 1.5), which are expected to round up.
  for (const Case& c : cases)
  {
    LICE_MemBitmap bm(6, 6);
    LICE_Line(&bm, c.x1, c.y1, c.x2, c.y2, 0xff00ff00u, 1.0f, LICE_BLIT_MODE_COPY, false);
    auto lit = LitPixels(bm);
    // Both lists are sorted by row, then by column, so the expected pixels can be listed in any
    // order.
    std::sort(lit.begin(), lit.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    auto want = c.lit;
    std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    EXPECT_EQ(want, lit) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    // Each lit pixel must hold the exact line colour.
    for (auto p : lit) EXPECT_EQ(0xff00ff00u, LICE_GetPixel(&bm, p.first, p.second));
  }
}

TEST(LiceLine, ClippedLinesMatchTheUnclippedOnes)
{
  // A line drawn into a small bitmap equals the matching window of the same line drawn into
  // a large one, for lines that cross every edge.
  const int big = 96, ox = 40, oy = 30, small = 16;
  // There are 300 seeded lines with endpoints in 0..95. The 16 by 16 window at (40, 30) is small
  // enough that most of these lines cross its edges.
  for (uint32_t seed = 0; seed < 300; ++seed)
  {
    int x1 = (int)(Noise(seed, 1, 0) % big), y1 = (int)(Noise(seed, 2, 0) % big);
    int x2 = (int)(Noise(seed, 3, 0) % big), y2 = (int)(Noise(seed, 4, 0) % big);
    LICE_MemBitmap large(big, big), part(small, small);
    LICE_Line(&large, x1, y1, x2, y2, 0xffffffffu, 1.0f, 0, false);
    // The same line shifted by (-40, -30) often has both ends outside the small bitmap, so its
    // clipped pixels must still match the large drawing pixel for pixel.
    LICE_Line(&part, x1 - ox, y1 - oy, x2 - ox, y2 - oy, 0xffffffffu, 1.0f, 0, false);
    for (int y = 0; y < small; ++y)
      for (int x = 0; x < small; ++x)
        ASSERT_EQ(LICE_GetPixel(&large, x + ox, y + oy), LICE_GetPixel(&part, x, y))
          << "line " << x1 << "," << y1 << " - " << x2 << "," << y2 << " at " << x << "," << y;
  }
}

TEST(LiceLine, HugeCoordinatesStayOnTheLine)
{
  LICE_MemBitmap bm(20, 20);
  // The endpoints lie far outside on both sides, yet exactly the 20 pixels of row 5 must be lit
  // and nothing else.
  LICE_Line(&bm, -1000000000, 5, 1000000000, 5, 0xffffffffu, 1.0f, 0, false);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(0xffffffffu, LICE_GetPixel(&bm, x, 5)) << x;
  EXPECT_EQ(20u, LitPixels(bm).size());

  LICE_MemBitmap diag(20, 20);
  // The x and y spans of this diagonal do not fit in 32 bits. At least 19 pixels must be lit, each
  // within one pixel of the main diagonal.
  LICE_Line(&diag, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xffffffffu, 1.0f, 0, false);
  auto lit = LitPixels(diag);
  EXPECT_GE(lit.size(), 19u);
  for (auto p : lit) EXPECT_LE(std::abs(p.first - p.second), 1) << p.first << "," << p.second;

  LICE_MemBitmap none(20, 20);
  // A row at y = INT_MAX, a column at x = INT_MIN, and a short line ending at (-1, -1) just
  // outside the corner: none of them may light any pixel.
  LICE_Line(&none, INT_MIN, INT_MAX, INT_MAX, INT_MAX, 0xffffffffu, 1.0f, 0, false);
  LICE_Line(&none, INT_MIN, INT_MIN, INT_MIN, INT_MAX, 0xffffffffu, 1.0f, 0, false);
  LICE_Line(&none, -5, -5, -1, -1, 0xffffffffu, 1.0f, 0, false);
  EXPECT_TRUE(LitPixels(none).empty());
}
