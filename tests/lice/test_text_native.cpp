// The native font back end: deterministic metrics, layout flags, clipping and ownership.
#include "platform/lice/lice.h"
#include "tests/lice/lice_test_util.h"

#include <gtest/gtest.h>

#include <climits>

using namespace lice_test;

namespace
{
LICE_HFONT MakeFont(int height, int weight = 400, const char* face = "Arial")
{
  LICE_FontDesc desc;
  desc.height = height;
  desc.weight = weight;
  desc.face = face;
  return LICE_MakeFont(desc);
}
} // namespace

TEST(LiceTextNative, MeasuresWithDeterministicMetrics)
{
  struct Case
  {
    int height, weight;
    const char* text;
    int length;
    int w, h;
  } cases[] = {
    {12, 400, "v1.1.0", -1, 6 * 6, 12},
    {-12, 400, "v1.1.0", -1, 6 * 6, 12},
    {0, 400, "ab", -1, 2 * 6, 12},     // default height
    {12, 700, "ab", -1, 2 * 7, 12},    // bold is one pixel wider per character
    {7, 400, "abc", -1, 3 * 4, 7},
    {1, 400, "abc", -1, 3 * 1, 1},
    {12, 400, "abcdef", 2, 2 * 6, 12}, // explicit length
    {12, 400, "ab", 50, 2 * 6, 12},    // a length past the terminating zero stops there
    {12, 400, "", -1, 0, 12},
  };
  for (const Case& c : cases)
  {
    LICE_CachedFont font;
    font.SetFromHFont(MakeFont(c.height, c.weight), LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
    LICE_Rect r = {0, 0, 0, 0};
    EXPECT_EQ(c.h, font.DrawTextIn(nullptr, c.text, c.length, &r, kEditorFlags | LICE_DT_CALCRECT));
    EXPECT_EQ((LICE_Rect{0, 0, c.w, c.h}.right), r.right) << c.text << " h " << c.height;
    EXPECT_EQ(c.h, r.bottom) << c.text;
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
  }
  // Measuring from another corner moves right and bottom along.
  LICE_CachedFont font;
  font.SetFromHFont(MakeFont(12), LICE_FONT_FLAG_OWNS_HFONT);
  LICE_Rect r = {10, 20, 0, 0};
  font.DrawTextIn(nullptr, "abc", -1, &r, LICE_DT_CALCRECT);
  EXPECT_EQ(10 + 18, r.right);
  EXPECT_EQ(20 + 12, r.bottom);
}

TEST(LiceTextNative, MeasuringDrawsNothing)
{
  LICE_MemBitmap bm(40, 20);
  LICE_CachedFont font;
  font.SetFromHFont(MakeFont(12), LICE_FONT_FLAG_OWNS_HFONT);
  font.SetTextColour(0xffffffffu);
  LICE_Rect r = {0, 0, 0, 0};
  font.DrawTextIn(&bm, "abc", -1, &r, kEditorFlags | LICE_DT_CALCRECT);
  LICE_Rect box;
  EXPECT_FALSE(Ink(bm, 0, &box));
}

TEST(LiceTextNative, PlacesTextByTheLayoutFlags)
{
  // "abc" at height 10: 15 by 10 pixels, glyph boxes 4 wide with 1-pixel gaps.
  struct Case
  {
    LICE_Rect rect;
    unsigned flags;
    LICE_Rect ink;
  } cases[] = {
    {{10, 5, 50, 35}, LICE_DT_SINGLELINE, {10, 5, 24, 15}},
    {{10, 5, 50, 35}, LICE_DT_SINGLELINE | LICE_DT_CENTER, {22, 5, 36, 15}},     // 10 + (40 - 15) / 2
    {{10, 5, 50, 35}, LICE_DT_SINGLELINE | LICE_DT_RIGHT, {35, 5, 49, 15}},
    {{10, 5, 50, 35}, LICE_DT_SINGLELINE | LICE_DT_VCENTER, {10, 15, 24, 25}},   // 5 + (30 - 10) / 2
    {{10, 5, 50, 35}, LICE_DT_SINGLELINE | LICE_DT_BOTTOM, {10, 25, 24, 35}},
    {{10, 5, 50, 35}, LICE_DT_VCENTER, {10, 5, 24, 15}}, // vertical flags need DT_SINGLELINE
    // The editor's label: a rectangle lower than the text, centred, not clipped.
    {{30, 20, 60, 26}, kEditorFlags | LICE_DT_CENTER, {37, 18, 51, 28}},
    // The same without DT_NOCLIP stays inside the rectangle.
    {{30, 20, 60, 26}, LICE_DT_SINGLELINE | LICE_DT_VCENTER | LICE_DT_CENTER, {37, 20, 51, 26}},
    // Overhanging the bitmap's edges: clipped to the bitmap.
    {{-7, -4, 8, 6}, kEditorFlags, {0, 0, 7, 6}},
    {{60, 30, 80, 50}, kEditorFlags, {60, 35, 64, 40}},
  };
  for (const Case& c : cases)
  {
    LICE_MemBitmap bm(64, 40);
    LICE_Clear(&bm, 0xff000000u);
    LICE_CachedFont font;
    font.SetFromHFont(MakeFont(10), LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
    font.SetTextColour(0xff20c0f0u);
    LICE_Rect r = c.rect;
    EXPECT_EQ(10, font.DrawTextIn(&bm, "abc", -1, &r, c.flags));
    EXPECT_EQ(c.rect.right, r.right); // drawing leaves the rectangle alone
    LICE_Rect box;
    ASSERT_TRUE(Ink(bm, 0xff000000u, &box)) << "flags " << c.flags;
    EXPECT_EQ(c.ink.left, box.left) << "flags " << c.flags << " rect " << c.rect.left;
    EXPECT_EQ(c.ink.top, box.top) << "flags " << c.flags << " rect " << c.rect.left;
    EXPECT_EQ(c.ink.right, box.right) << "flags " << c.flags << " rect " << c.rect.left;
    EXPECT_EQ(c.ink.bottom, box.bottom) << "flags " << c.flags << " rect " << c.rect.left;
  }
}

TEST(LiceTextNative, ColourAndAlphaFlag)
{
  LICE_CachedFont font;
  font.SetFromHFont(MakeFont(10), LICE_FONT_FLAG_OWNS_HFONT);
  LICE_Rect r = {0, 0, 20, 10};
  // Opaque colour: glyph pixels take it exactly, spaces and gaps stay.
  {
    LICE_MemBitmap bm(20, 10);
    LICE_Clear(&bm, 0xff0000ffu);
    font.SetTextColour(0xffff8000u);
    EXPECT_EQ(0xffff8000u, font.GetTextColour());
    font.DrawTextIn(&bm, "a b", -1, &r, kEditorFlags);
    EXPECT_EQ(0xffff8000u, LICE_GetPixel(&bm, 0, 0));
    EXPECT_EQ(0xff0000ffu, LICE_GetPixel(&bm, 4, 0));  // gap
    EXPECT_EQ(0xff0000ffu, LICE_GetPixel(&bm, 6, 5));  // the space
    EXPECT_EQ(0xffff8000u, LICE_GetPixel(&bm, 10, 9));
  }
  // A translucent colour with the alpha flag blends; without it the text is opaque.
  {
    LICE_MemBitmap bm(20, 10);
    LICE_Clear(&bm, 0xff0000ffu);
    font.SetTextColour(0x80ff0000u);
    font.DrawTextIn(&bm, "a", -1, &r, kEditorFlags | LICE_DT_USEFGALPHA);
    LICE_pixel want = ModelBlend(0xff0000ffu, 0x80ff0000u, 1.0, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
    EXPECT_LE(ChannelDistance(want, LICE_GetPixel(&bm, 1, 1)), 2) << Hex(LICE_GetPixel(&bm, 1, 1));
    font.DrawTextIn(&bm, "  a", -1, &r, kEditorFlags);
    EXPECT_EQ(0xffff0000u, LICE_GetPixel(&bm, 12, 1));
  }
}

TEST(LiceTextNative, FontlessAndBadArgumentsDrawNothing)
{
  LICE_MemBitmap bm(10, 10);
  LICE_Rect r = {0, 0, 10, 10};
  LICE_CachedFont none;
  EXPECT_EQ(0, none.DrawTextIn(&bm, "abc", -1, &r, kEditorFlags));
  LICE_Rect box;
  EXPECT_FALSE(Ink(bm, 0, &box));

  LICE_CachedFont font;
  font.SetFromHFont(MakeFont(10), LICE_FONT_FLAG_OWNS_HFONT);
  font.SetTextColour(0xffffffffu);
  EXPECT_EQ(0, font.DrawTextIn(&bm, nullptr, -1, &r, kEditorFlags));
  EXPECT_EQ(0, font.DrawTextIn(&bm, "abc", -1, nullptr, kEditorFlags));
  font.DrawTextIn(nullptr, "abc", -1, &r, kEditorFlags);
  LICE_MemBitmap empty;
  font.DrawTextIn(&empty, "abc", -1, &r, kEditorFlags);
  // Extreme rectangles: nothing outside the bitmap is touched, nothing overflows.
  for (LICE_Rect extreme : {LICE_Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, LICE_Rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN},
                            LICE_Rect{INT_MAX - 2, 0, INT_MAX, 10}, LICE_Rect{INT_MIN, 0, INT_MIN + 3, 10}})
  {
    LICE_Rect e = extreme;
    font.DrawTextIn(&bm, "abc", -1, &e, kEditorFlags | LICE_DT_CENTER);
    e = extreme;
    font.DrawTextIn(&bm, "abc", -1, &e, kEditorFlags | LICE_DT_RIGHT | LICE_DT_CALCRECT);
    EXPECT_GE(e.right, extreme.left > 0 ? extreme.left : INT_MIN);
  }
  EXPECT_FALSE(Ink(bm, 0, &box) && box.left < 0);
}

TEST(LiceTextNative, FontCreationAndOwnership)
{
  EXPECT_EQ(nullptr, MakeFont(12, 400, ""));
  EXPECT_EQ(nullptr, MakeFont(12, 400, nullptr));
  LICE_SetFontCreationBlocked(true);
  EXPECT_EQ(nullptr, MakeFont(12));
  LICE_SetFontCreationBlocked(false);
  LICE_HFONT f = MakeFont(INT_MIN); // absurd heights are limited, not overflowed
  ASSERT_NE(nullptr, f);
  LICE_DeleteFont(f);

  // Without the owning flag the caller keeps the handle; with it the font frees it, also when
  // replaced (the leak sanitizer checks both).
  LICE_HFONT kept = MakeFont(12);
  {
    LICE_CachedFont font;
    font.SetFromHFont(kept, LICE_FONT_FLAG_FORCE_NATIVE);
    EXPECT_EQ(kept, font.GetHFont());
  }
  {
    LICE_CachedFont font;
    font.SetFromHFont(kept, 0);
    font.SetFromHFont(MakeFont(10), LICE_FONT_FLAG_OWNS_HFONT);
    font.SetFromHFont(MakeFont(11), LICE_FONT_FLAG_OWNS_HFONT);
  }
  LICE_DeleteFont(kept);
  std::unique_ptr<LICE_IFont> base(new LICE_CachedFont);
  static_cast<LICE_CachedFont*>(base.get())->SetFromHFont(MakeFont(9), LICE_FONT_FLAG_OWNS_HFONT);
}
