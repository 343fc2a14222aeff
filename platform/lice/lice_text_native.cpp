// The native font back end: deterministic metrics and solid glyph boxes, so that text layout
// can be tested without a system font renderer.
#include "platform/lice/lice_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

// What a LICE_HFONT points to in this back end, as LICE_MakeFont returns it.
struct LICE_NativeFont
{
  int height;  // text height in pixels
  int advance; // width of every character
};

namespace
{
typedef long long i64;
const int kMaxNativeHeight = 4096;

// Saturates a 64-bit value into the int range, for rectangle edges computed as left + width.
int ClampToInt(i64 v)
{
  return (int)std::max<i64>(-0x7fffffffLL, std::min<i64>(0x7fffffffLL, v));
}
} // namespace

LICE_HFONT LICE_MakeFont(const LICE_FontDesc& desc)
{
  if (lice_detail::FontCreationBlocked() || !desc.face || !desc.face[0]) return nullptr;
  // The sign of the height is ignored, zero becomes 12, and the result is capped at
  // kMaxNativeHeight. Example: height -20 gives 20, so the advance is max(1, 21/2) = 10, or 11
  // with weight >= 700.
  i64 h = desc.height < 0 ? -(i64)desc.height : (i64)desc.height;
  if (h == 0) h = 12;
  h = std::min<i64>(h, kMaxNativeHeight);
  LICE_NativeFont* font = new (std::nothrow) LICE_NativeFont;
  if (!font) return nullptr;
  font->height = (int)h;
  font->advance = std::max(1, (int)(h + 1) / 2) + (desc.weight >= 700 ? 1 : 0);
  return font;
}

void LICE_DeleteFont(LICE_HFONT font)
{
  delete font;
}

LICE_CachedFont::~LICE_CachedFont()
{
  if (mFont && (mFlags & LICE_FONT_FLAG_OWNS_HFONT)) LICE_DeleteFont(mFont);
}

int LICE_CachedFont::DrawTextIn(LICE_IBitmap* dest, const char* text, int length,
                                LICE_Rect* rect, unsigned flags)
{
  if (!mFont || !text || !rect) return 0;
  const size_t n = lice_detail::TextLength(text, length);
  const int h = mFont->height, adv = mFont->advance;
  // Capped at 0x3fffffff so that the (int) cast passed to PlaceText and the 64-bit sums below stay
  // in range.
  const i64 textW = std::min<i64>((i64)n * adv, 0x3fffffffLL);

  // Measuring only: the rectangle grows from its top-left to the text size, and nothing is drawn.
  if (flags & LICE_DT_CALCRECT)
  {
    rect->right = ClampToInt((i64)rect->left + textW);
    rect->bottom = ClampToInt((i64)rect->top + h);
    return h;
  }
  // The height is still returned when nothing can be drawn, so callers see the same result as for
  // a drawn line.
  if (!dest || !dest->GetBits() || n == 0) return h;

  int x = 0, y = 0;
  lice_detail::PlaceText(*rect, flags, (int)textW, h, &x, &y);

  // Visible area: the bitmap, and the rectangle unless DT_NOCLIP.
  i64 clipL, clipT, clipR, clipB;
  lice_detail::TextClip(*dest, *rect, flags, &clipL, &clipT, &clipR, &clipB);
  const i64 top = std::max<i64>(y, clipT), bottom = std::min<i64>((i64)y + h, clipB);
  if (top >= bottom || clipL >= clipR) return h;

  LICE_pixel colour = mColour;
  int mode = LICE_BLIT_MODE_COPY;
  // Blends only when asked and the colour is not opaque; otherwise the alpha byte is forced to 255
  // for a plain copy.
  if ((flags & LICE_DT_USEFGALPHA) && LICE_GETA(colour) < 255)
    mode |= LICE_BLIT_USE_ALPHA;
  else
    colour |= 0xff000000u;

  // Only the characters whose boxes can reach the visible columns.
  i64 firstChar = std::max<i64>(0, (clipL - x) / adv - 1);
  // Division truncates toward zero, so one extra character on each side covers the rounding.
  // Example: x=10, adv=6, clipL=0 gives (−10)/6 − 1 = −2, raised to 0; clipR=100 gives 90/6 + 1 =
  // 16, then limited to n−1.
  i64 lastChar = std::min<i64>((i64)n - 1, (clipR - x) / adv + 1);
  for (i64 i = firstChar; i <= lastChar; ++i)
  {
    // Spaces leave their box empty.
    if (text[i] == ' ') continue;
    i64 left = std::max<i64>((i64)x + i * adv, clipL);
    // Each box is adv−1 wide (at least 1), which leaves a one-pixel gap between neighbouring
    // characters.
    i64 right = std::min<i64>((i64)x + i * adv + std::max(1, adv - 1), clipR);
    if (left >= right) continue;
    LICE_FillRect(dest, (int)left, (int)top, (int)(right - left), (int)(bottom - top), colour, 1.0f,
                  mode);
  }
  return h;
}
