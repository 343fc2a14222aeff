// The Windows side of the imaging layer: the system bitmap as a top-down DIB section, and
// fonts drawn with GDI's DrawTextA.
#include "platform/lice/lice_internal.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

// Font handles go straight to SelectObject and DeleteObject, so LICE_HFONT has to be GDI's HFONT
// type.
static_assert(std::is_same<LICE_HFONT, HFONT>::value, "font handle type");
static_assert(sizeof(LICE_Rect) == sizeof(RECT), "rectangle layout");

namespace
{
typedef long long i64;

// A top-down 32-bpp DIB section of w by h; its pixels in *bits.
HBITMAP MakeDib(HDC dc, int w, int h, LICE_pixel** bits)
{
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so row 0 is the top and pixel (x,y) sits at bits[y*w
  // + x].
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  // On failure a partly made bitmap is released and *bits is left untouched.
  if (!bmp || !p)
  {
    if (bmp) DeleteObject(bmp);
    return nullptr;
  }
  *bits = (LICE_pixel*)p;
  return bmp;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// LICE_SysBitmap

LICE_SysBitmap::LICE_SysBitmap(int w, int h)
{
  // A memory DC compatible with the screen. If it cannot be made, Resize only accepts a width of
  // 0.
  mDC = CreateCompatibleDC(nullptr);
  Resize(w, h);
}

LICE_SysBitmap::~LICE_SysBitmap()
{
  if (mDC)
  {
    // The original bitmap has to be selected back before DeleteDC, and only then can the DIB be
    // deleted.
    if (mOldBitmap) SelectObject(mDC, (HGDIOBJ)mOldBitmap);
    DeleteDC(mDC);
  }
  if (mBitmap) DeleteObject(mBitmap);
}

bool LICE_SysBitmap::Resize(int w, int h)
{
  // A size that NormalizeSize rejects fails without touching the current bitmap.
  if (!lice_detail::NormalizeSize(w, h)) return false;
  if (w == mWidth && h == mHeight) return true;
  if (!mDC) return w == 0;

  HBITMAP bmp = nullptr;
  LICE_pixel* bits = nullptr;
  // A width of 0 leaves no DIB at all: mBits is null and the size is 0.
  if (w > 0)
  {
    // The new DIB is made before the old one is freed, so a failure keeps the old bitmap and size
    // intact.
    bmp = MakeDib(mDC, w, h, &bits);
    if (!bmp) return false;
  }
  // Completes pending GDI drawing into the old DIB before it is unselected and deleted.
  GdiFlush();
  if (mBitmap)
  {
    SelectObject(mDC, (HGDIOBJ)mOldBitmap);
    DeleteObject(mBitmap);
    mOldBitmap = nullptr;
  }
  mBitmap = bmp;
  if (bmp) mOldBitmap = SelectObject(mDC, bmp);
  mBits = bits;
  mWidth = w;
  mHeight = h;
  // Rows of a 32-bpp DIB have no padding, so the row span in pixels equals the width.
  mRowSpan = w;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Fonts

LICE_HFONT LICE_MakeFont(const LICE_FontDesc& desc)
{
  // Blocked creation returns null; a null face goes to GDI as an empty name.
  if (lice_detail::FontCreationBlocked()) return nullptr;
  return CreateFontA(desc.height, desc.width, desc.escapement, desc.orientation, desc.weight,
                     desc.italic ? TRUE : FALSE, desc.underline ? TRUE : FALSE,
                     desc.strikeOut ? TRUE : FALSE, (DWORD)desc.charSet,
                     (DWORD)desc.outPrecision, (DWORD)desc.clipPrecision, (DWORD)desc.quality,
                     (DWORD)desc.pitchAndFamily, desc.face ? desc.face : "");
}

void LICE_DeleteFont(LICE_HFONT font)
{
  if (font) DeleteObject(font);
}

LICE_CachedFont::~LICE_CachedFont()
{
  // Restores the DC's original bitmap before deleting the DC, then deletes the scratch DIB, and
  // the font last.
  if (mScratchDC)
  {
    SelectObject(mScratchDC, (HGDIOBJ)mScratchOld);
    DeleteDC(mScratchDC);
  }
  if (mScratchBitmap) DeleteObject(mScratchBitmap);
  if (mFont && (mFlags & LICE_FONT_FLAG_OWNS_HFONT)) DeleteObject(mFont);
}

// Text is rendered by GDI as white on black into a scratch DIB; the result is the coverage
// of each colour channel (ClearType included), with which the text colour is blended into
// the destination. That works for every kind of bitmap, honours the colour's alpha when
// asked, and leaves the destination's alpha channel well defined (moved toward opaque where
// the text covers it).
int LICE_CachedFont::DrawTextIn(LICE_IBitmap* dest, const char* text, int length,
                                LICE_Rect* rect, unsigned flags)
{
  if (!mFont || !text || !rect) return 0;
  if (!mScratchDC)
  {
    mScratchDC = CreateCompatibleDC(nullptr);
    if (!mScratchDC) return 0;
  }
  size_t n = lice_detail::TextLength(text, length);
  // DrawTextA takes an int length.
  if (n > 0x7fffffff) n = 0x7fffffff;
  // LICE_DT_USEFGALPHA is handled here rather than by GDI, so it is cleared; the remaining bits go
  // to DrawTextA as they are.
  const UINT gdiFlags = (UINT)(flags & ~(unsigned)LICE_DT_USEFGALPHA);

  // The font stays selected for measuring and drawing; each return path below selects oldFont back
  // first.
  HGDIOBJ oldFont = SelectObject(mScratchDC, mFont);
  // Size of the text (for multi-line text within the rectangle's width).
  RECT measure = {0, 0, std::max(0, (int)std::min<i64>((i64)rect->right - rect->left, 0x3fffffff)), 0};
  // Measures against the rectangle's width (clamped to 0..0x3fffffff) so that word-wrapped text
  // breaks where it will be drawn. Alignment flags are dropped because only the size is wanted,
  // and the height is then taken from the measured rectangle.
  int textH = DrawTextA(mScratchDC, text, (int)n, &measure,
                        (gdiFlags & ~(UINT)(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
  const int textW = std::max(0, (int)(measure.right - measure.left));
  textH = std::max(0, (int)(measure.bottom - measure.top));

  if (flags & LICE_DT_CALCRECT)
  {
    SelectObject(mScratchDC, oldFont);
    rect->right = (int)std::min<i64>((i64)rect->left + textW, 0x7fffffff);
    rect->bottom = (int)std::min<i64>((i64)rect->top + textH, 0x7fffffff);
    return textH;
  }
  // Nothing to draw, but the measured height is still the result.
  if (!dest || !dest->GetBits() || n == 0 || textW == 0 || textH == 0)
  {
    SelectObject(mScratchDC, oldFont);
    return textH;
  }

  int x = 0, y = 0;
  lice_detail::PlaceText(*rect, flags, textW, textH, &x, &y);
  i64 clipL, clipT, clipR, clipB;
  lice_detail::TextClip(*dest, *rect, flags, &clipL, &clipT, &clipR, &clipB);
  const i64 visL = std::max<i64>(clipL, x), visT = std::max<i64>(clipT, y);
  const i64 visR = std::min<i64>(clipR, (i64)x + textW), visB = std::min<i64>(clipB, (i64)y + textH);
  // Skips text that falls wholly outside the clip area and blocks larger than LICE_MAX_DIMENSION,
  // which bounds the scratch DIB.
  if (visL >= visR || visT >= visB || textW > LICE_MAX_DIMENSION || textH > LICE_MAX_DIMENSION)
  {
    SelectObject(mScratchDC, oldFont);
    return textH;
  }

  // Scratch DIB large enough for the whole text block.
  if (textW > mScratchWidth || textH > mScratchHeight)
  {
    // The scratch DIB only grows, each side to the larger of old and needed. Example: scratch
    // 200x20 and text 150x40 give 200x40.
    int sw = std::max(textW, mScratchWidth), sh = std::max(textH, mScratchHeight);
    LICE_pixel* bits = nullptr;
    HBITMAP bmp = MakeDib(mScratchDC, sw, sh, &bits);
    // If allocation fails, the previous scratch DIB stays usable.
    if (!bmp)
    {
      SelectObject(mScratchDC, oldFont);
      return textH;
    }
    if (mScratchBitmap)
    {
      SelectObject(mScratchDC, (HGDIOBJ)mScratchOld);
      DeleteObject(mScratchBitmap);
    }
    mScratchBitmap = bmp;
    mScratchOld = SelectObject(mScratchDC, bmp);
    mScratchBits = bits;
    mScratchWidth = sw;
    mScratchHeight = sh;
  }
  // GDI work must be finished before the CPU writes the scratch pixels.
  GdiFlush();
  // Clears only the textW x textH top-left block, which is what DrawTextA draws into and the blend
  // reads.
  for (int r = 0; r < textH; ++r)
    std::memset(mScratchBits + (size_t)r * mScratchWidth, 0, (size_t)textW * sizeof(LICE_pixel));
  RECT block = {0, 0, textW, textH};
  SetBkMode(mScratchDC, TRANSPARENT);
  SetTextColor(mScratchDC, RGB(255, 255, 255));
  // The block is exactly the text size at the origin, so vertical alignment and CALCRECT are
  // dropped. Horizontal alignment still places the lines of multi-line text within the block.
  // White text on black makes each channel's value its coverage.
  DrawTextA(mScratchDC, text, (int)n, &block,
            (gdiFlags & ~(UINT)(DT_VCENTER | DT_BOTTOM | DT_CALCRECT)) | DT_NOCLIP);
  // Makes GDI's output visible in memory before it is read back.
  GdiFlush();
  SelectObject(mScratchDC, oldFont);

  // Blend the colour by coverage.
  const LICE_pixel colour = mColour;
  // A weight of 256 means full strength. With USEFGALPHA, alpha 0..254 maps via ca + (ca>>7); for
  // example 200 becomes 201.
  unsigned alphaW = 256;
  if ((flags & LICE_DT_USEFGALPHA) && LICE_GETA(colour) < 255)
  {
    unsigned ca = (unsigned)LICE_GETA(colour);
    alphaW = ca + (ca >> 7);
  }
  const unsigned cr = (unsigned)LICE_GETR(colour), cg = (unsigned)LICE_GETG(colour),
                 cb = (unsigned)LICE_GETB(colour);
  const size_t span = (size_t)dest->GetRowSpan();
  for (i64 py = visT; py < visB; ++py)
  {
    // Scratch rows are relative to the block's top-left (x,y); visL >= x and visR <= x+textW keep
    // cov[px - x] inside the row.
    const LICE_pixel* cov = mScratchBits + (size_t)(py - y) * mScratchWidth;
    LICE_pixel* d = dest->GetBits() + (size_t)py * span;
    for (i64 px = visL; px < visR; ++px)
    {
      LICE_pixel c = cov[px - x];
      // Uncovered pixels are skipped, so the destination keeps its colour and alpha there.
      if ((c & 0xffffffu) == 0) continue;
      // Coverage 0..255 is widened to 0..256 the same way and scaled by alphaW. Example: full
      // coverage 255 with alphaW 256 gives 256, so the blend yields exactly the text colour.
      unsigned wr = ((LICE_GETR(c) + (LICE_GETR(c) >> 7)) * alphaW) >> 8;
      unsigned wg = ((LICE_GETG(c) + (LICE_GETG(c) >> 7)) * alphaW) >> 8;
      unsigned wb = ((LICE_GETB(c) + (LICE_GETB(c) >> 7)) * alphaW) >> 8;
      // Alpha moves toward opaque by the strongest channel's coverage.
      unsigned wa = std::max(wr, std::max(wg, wb));
      LICE_pixel dp = d[px];
      // Example: destination red 40, text red 200, wr 128 gives (40*128 + 200*128) >> 8 = 120. The
      // two weights sum to 256, so each channel stays within 0..255.
      unsigned r = ((unsigned)LICE_GETR(dp) * (256 - wr) + cr * wr) >> 8;
      unsigned g = ((unsigned)LICE_GETG(dp) * (256 - wg) + cg * wg) >> 8;
      unsigned b = ((unsigned)LICE_GETB(dp) * (256 - wb) + cb * wb) >> 8;
      unsigned a = ((unsigned)LICE_GETA(dp) * (256 - wa) + 255u * wa) >> 8;
      d[px] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return textH;
}
