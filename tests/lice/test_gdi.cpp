// The Windows side: the system bitmap as a DIB section that GDI can copy, and text drawn
// through GDI (checked on real pixels under wine).
#include "platform/lice/lice.h"
#include "tests/lice/lice_test_util.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace lice_test;

namespace
{
LICE_HFONT MakeArial(int height, int quality)
{
  LICE_FontDesc desc;
  desc.height = height;
  desc.quality = quality;
  desc.face = "Arial";
  return LICE_MakeFont(desc);
}

// Text size as GDI itself measures it on a fresh device context.
SIZE GdiMeasure(HFONT font, const char* text)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}
} // namespace

TEST(LiceGdi, SysBitmapIsATopDownDibTheWindowCanCopy)
{
  LICE_SysBitmap canvas(64, 32);
  ASSERT_NE(nullptr, canvas.GetDeviceContext());
  ASSERT_NE(nullptr, canvas.GetBitmapHandle());
  ASSERT_NE(nullptr, canvas.GetBits());
  EXPECT_EQ((HGDIOBJ)canvas.GetBitmapHandle(), GetCurrentObject(canvas.GetDeviceContext(), OBJ_BITMAP));

  DIBSECTION dib;
  ASSERT_EQ((int)sizeof dib, GetObject(canvas.GetBitmapHandle(), sizeof dib, &dib));
  EXPECT_EQ(32, dib.dsBm.bmBitsPixel);
  EXPECT_EQ(64, dib.dsBm.bmWidth);
  EXPECT_EQ(32, dib.dsBm.bmHeight);
  EXPECT_EQ((void*)canvas.GetBits(), dib.dsBm.bmBits);

  // Our pixel A << 24 | R << 16 | G << 8 | B is what GDI sees at the same coordinates (rows
  // top to bottom).
  LICE_Clear(&canvas, 0xff000000u);
  LICE_PutPixel(&canvas, 0, 0, LICE_RGBA(255, 0, 0, 255));
  LICE_PutPixel(&canvas, 63, 31, LICE_RGBA(10, 20, 30, 255));
  LICE_FillRect(&canvas, 5, 6, 3, 2, LICE_RGBA(0, 0, 255, 255), 1.0f, LICE_BLIT_MODE_COPY);
  GdiFlush();
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(canvas.GetDeviceContext(), 0, 0));
  EXPECT_EQ(RGB(10, 20, 30), GetPixel(canvas.GetDeviceContext(), 63, 31));
  EXPECT_EQ(RGB(0, 0, 255), GetPixel(canvas.GetDeviceContext(), 6, 7));

  // BitBlt from its device context (as the editor window does) carries the pixels over.
  LICE_SysBitmap screen(64, 32);
  ASSERT_TRUE(BitBlt(screen.GetDeviceContext(), 2, 3, 60, 28, canvas.GetDeviceContext(), 2, 3, SRCCOPY));
  GdiFlush();
  for (int y = 3; y < 31; ++y)
    for (int x = 2; x < 62; ++x)
      ASSERT_EQ(LICE_GetPixel(&canvas, x, y) & 0xffffffu, LICE_GetPixel(&screen, x, y) & 0xffffffu) << x << "," << y;

  // Resizing keeps a device context with the new bitmap selected.
  ASSERT_TRUE(canvas.Resize(10, 5));
  EXPECT_EQ((HGDIOBJ)canvas.GetBitmapHandle(), GetCurrentObject(canvas.GetDeviceContext(), OBJ_BITMAP));
  LICE_PutPixel(&canvas, 9, 4, LICE_RGBA(1, 2, 3, 255));
  EXPECT_EQ(RGB(1, 2, 3), GetPixel(canvas.GetDeviceContext(), 9, 4));
  ASSERT_TRUE(canvas.Resize(0, 0));
  EXPECT_EQ(nullptr, canvas.GetBits());
  EXPECT_EQ(nullptr, canvas.GetBitmapHandle());
  EXPECT_FALSE(canvas.Resize(LICE_MAX_DIMENSION + 1, 1));

  std::unique_ptr<LICE_IBitmap> base(new LICE_SysBitmap(8, 8));
  EXPECT_NE(nullptr, base->GetDeviceContext());
  LICE_MemBitmap mem(4, 4);
  EXPECT_EQ(nullptr, mem.GetDeviceContext());
}

TEST(LiceGdi, MeasuresLikeGdi)
{
  LICE_CachedFont font;
  LICE_HFONT handle = MakeArial(12, DEFAULT_QUALITY);
  ASSERT_NE(nullptr, handle);
  font.SetFromHFont(handle, LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
  for (const char* text : {"v1.1.0", "W", "Tolvane 8th dot"})
  {
    SIZE want = GdiMeasure(handle, text);
    ASSERT_GT(want.cx, 0);
    LICE_Rect r = {0, 0, 0, 0};
    int h = font.DrawTextIn(nullptr, text, -1, &r, kEditorFlags | LICE_DT_CENTER | LICE_DT_CALCRECT);
    EXPECT_EQ(want.cx, r.right) << text;
    EXPECT_EQ(want.cy, r.bottom) << text;
    EXPECT_EQ(want.cy, h) << text;
    EXPECT_GE(r.bottom, 8);
    EXPECT_LE(r.bottom, 24);
  }
}

TEST(LiceGdi, DrawsTextInItsColourWhereTheLayoutPutsIt)
{
  const LICE_pixel colour = LICE_RGBA(93, 71, 146, 255);
  LICE_HFONT handle = MakeArial(12, NONANTIALIASED_QUALITY);
  ASSERT_NE(nullptr, handle);
  LICE_CachedFont font;
  font.SetFromHFont(handle, LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
  const SIZE size = GdiMeasure(handle, "v1.1.0");

  // The version label's layout: a rectangle lower than the text, centred, not clipped. Into
  // the system bitmap and into a memory bitmap alike.
  LICE_SysBitmap sys(100, 40);
  LICE_MemBitmap mem(100, 40);
  for (LICE_IBitmap* bm : {(LICE_IBitmap*)&sys, (LICE_IBitmap*)&mem})
  {
    LICE_Clear(bm, 0xff000000u);
    font.SetTextColour(colour);
    LICE_Rect r = {30, 20, 100, 24};
    font.DrawTextIn(bm, "v1.1.0", -1, &r, kEditorFlags | LICE_DT_CENTER);
    EXPECT_EQ(100, r.right);
    LICE_Rect ink;
    ASSERT_TRUE(Ink(*bm, 0xff000000u, &ink));
    const int x = 30 + (70 - (int)size.cx) / 2, y = 20 + (4 - (int)size.cy) / 2;
    EXPECT_GE(ink.left, x);
    EXPECT_LE(ink.right, x + size.cx);
    EXPECT_GE(ink.top, y);
    EXPECT_LE(ink.bottom, y + size.cy);
    EXPECT_GT(ink.bottom, 24) << "DT_NOCLIP lets the text overhang its rectangle";
    // Without anti-aliasing every inked pixel has the text colour exactly, alpha included.
    for (int py = 0; py < 40; ++py)
      for (int px = 0; px < 100; ++px)
      {
        LICE_pixel p = LICE_GetPixel(bm, px, py);
        if (p != 0xff000000u) { ASSERT_EQ(Hex(colour), Hex(p)) << px << "," << py; }
      }
  }
  EXPECT_EQ(Pixels(sys), Pixels(mem));
}

TEST(LiceGdi, AlphaFlagBlendsAndClippingHolds)
{
  LICE_HFONT handle = MakeArial(16, NONANTIALIASED_QUALITY);
  ASSERT_NE(nullptr, handle);
  LICE_CachedFont font;
  font.SetFromHFont(handle, LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
  font.SetTextColour(LICE_RGBA(255, 255, 255, 128));

  auto brightest = [](const LICE_IBitmap& bm) {
    int m = 0;
    for (LICE_pixel p : Pixels(bm)) m = std::max(m, LICE_GETG(p));
    return m;
  };
  LICE_SysBitmap bm(60, 30);
  LICE_Clear(&bm, 0xff000000u);
  LICE_Rect r = {0, 0, 60, 30};
  font.DrawTextIn(&bm, "HX", -1, &r, kEditorFlags | LICE_DT_USEFGALPHA);
  EXPECT_NEAR(128, brightest(bm), 2);
  LICE_Clear(&bm, 0xff000000u);
  font.DrawTextIn(&bm, "HX", -1, &r, kEditorFlags); // no flag: drawn opaque
  EXPECT_EQ(255, brightest(bm));

  // Without DT_NOCLIP nothing lands outside the rectangle.
  LICE_Clear(&bm, 0xff000000u);
  LICE_Rect small = {10, 10, 16, 14};
  font.DrawTextIn(&bm, "HXHX", -1, &small, LICE_DT_SINGLELINE | LICE_DT_VCENTER);
  LICE_Rect ink;
  if (Ink(bm, 0xff000000u, &ink))
  {
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 16);
    EXPECT_LE(ink.bottom, 14);
  }

  // Text hanging over every edge of the bitmap, and absurd rectangles: no overrun.
  for (LICE_Rect e : {LICE_Rect{-20, -10, 10, 5}, LICE_Rect{50, 25, 90, 45}, LICE_Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                      LICE_Rect{INT_MAX - 1, 0, INT_MAX, 10}, LICE_Rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN}})
  {
    font.DrawTextIn(&bm, "HXHX", -1, &e, kEditorFlags | LICE_DT_CENTER);
    font.DrawTextIn(&bm, "HXHX", -1, &e, kEditorFlags | LICE_DT_RIGHT);
  }

  // Measuring draws nothing.
  LICE_Clear(&bm, 0xff000000u);
  LICE_Rect m = {0, 0, 0, 0};
  font.DrawTextIn(&bm, "HX", -1, &m, kEditorFlags | LICE_DT_CALCRECT);
  EXPECT_FALSE(Ink(bm, 0xff000000u, &ink));
}

TEST(LiceGdi, FontsAndBitmapsReleaseTheirGdiObjects)
{
  LICE_SetFontCreationBlocked(true);
  EXPECT_EQ(nullptr, MakeArial(12, 0));
  LICE_SetFontCreationBlocked(false);

  LICE_CachedFont none;
  LICE_SysBitmap bm(20, 20);
  LICE_Rect r = {0, 0, 20, 20};
  EXPECT_EQ(0, none.DrawTextIn(&bm, "x", -1, &r, kEditorFlags));

  // Owned font handles die with the font (also when replaced), borrowed ones live on; the
  // system bitmap deletes its DIB section and device context.
  HFONT owned = MakeArial(12, 0), replaced = MakeArial(13, 0), borrowed = MakeArial(14, 0);
  ASSERT_TRUE(owned && replaced && borrowed);
  HBITMAP dib = nullptr, oldDib = nullptr;
  HDC dc = nullptr;
  {
    std::unique_ptr<LICE_IFont> font(new LICE_CachedFont);
    auto* cached = static_cast<LICE_CachedFont*>(font.get());
    cached->SetFromHFont(replaced, LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
    cached->SetFromHFont(owned, LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);
    EXPECT_EQ(0u, GetObjectType(replaced));
    std::unique_ptr<LICE_IBitmap> canvas(new LICE_SysBitmap(30, 20));
    oldDib = static_cast<LICE_SysBitmap*>(canvas.get())->GetBitmapHandle();
    ASSERT_TRUE(canvas->Resize(40, 40));
    EXPECT_EQ(0u, GetObjectType(oldDib));
    dib = static_cast<LICE_SysBitmap*>(canvas.get())->GetBitmapHandle();
    dc = canvas->GetDeviceContext();
    LICE_Rect t = {0, 0, 40, 40};
    font->DrawTextIn(canvas.get(), "abc", -1, &t, kEditorFlags);
    LICE_CachedFont other;
    other.SetFromHFont(borrowed, LICE_FONT_FLAG_FORCE_NATIVE);
    other.DrawTextIn(canvas.get(), "abc", -1, &t, kEditorFlags);
  }
  EXPECT_EQ(0u, GetObjectType(owned));
  EXPECT_EQ((DWORD)OBJ_FONT, GetObjectType(borrowed));
  EXPECT_EQ(0u, GetObjectType(dib));
  EXPECT_EQ(0u, GetObjectType(dc));
  LICE_DeleteFont(borrowed);
  EXPECT_EQ(0u, GetObjectType(borrowed));
}
