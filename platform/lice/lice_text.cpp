// Text layout shared by the font back ends.
#include "platform/lice/lice_internal.h"

#include <atomic>

namespace
{
// Process-wide switch read at the start of each back end's LICE_MakeFont; atomic so it can be set
// from any thread without a lock.
std::atomic<bool> gFontCreationBlocked{false};
}

void LICE_SetFontCreationBlocked(bool blocked)
{
  gFontCreationBlocked.store(blocked);
}

namespace lice_detail
{
bool FontCreationBlocked()
{
  return gFontCreationBlocked.load();
}

// Works in 64 bits so that rectangle edges near the int limits cannot overflow. The area starts as
// the whole bitmap and is then narrowed to rect unless LICE_DT_NOCLIP is set. Example: a 100x50
// bitmap and rect (10,-5,200,40) give 10,0,100,40. The result can be empty (left >= right);
// callers check that.
void TextClip(const LICE_IBitmap& dest, const LICE_Rect& rect, unsigned flags, long long* left, long long* top,
              long long* right, long long* bottom)
{
  *left = 0;
  *top = 0;
  *right = dest.GetWidth();
  *bottom = dest.GetHeight();
  if (flags & LICE_DT_NOCLIP) return;
  if (rect.left > *left) *left = rect.left;
  if (rect.top > *top) *top = rect.top;
  if (rect.right < *right) *right = rect.right;
  if (rect.bottom < *bottom) *bottom = rect.bottom;
}

// Horizontal choice is centre, else right, else left. Example: rect 0..100, textW 30,
// LICE_DT_CENTER gives px = 0 + 70/2 = 35.
void PlaceText(const LICE_Rect& rect, unsigned flags, int textW, int textH, int* x, int* y)
{
  typedef long long i64;
  i64 px = rect.left, py = rect.top;
  if (flags & LICE_DT_CENTER)
    px = rect.left + ((i64)rect.right - rect.left - textW) / 2;
  else if (flags & LICE_DT_RIGHT)
    px = (i64)rect.right - textW;
  // Vertical placement applies to single-line text only.
  if (flags & LICE_DT_SINGLELINE)
  {
    if (flags & LICE_DT_VCENTER)
      py = rect.top + ((i64)rect.bottom - rect.top - textH) / 2;
    else if (flags & LICE_DT_BOTTOM)
      py = (i64)rect.bottom - textH;
  }
  // Clamps to plus or minus 0x40000000 so that later sums such as x + textW stay within int.
  auto toInt = [](i64 v) { return (int)(v < -0x40000000LL ? -0x40000000LL : v > 0x40000000LL ? 0x40000000LL : v); };
  *x = toInt(px);
  *y = toInt(py);
}
} // namespace lice_detail

// ---------------------------------------------------------------------------------------------
// The font cache's handle, the same for both font back ends (each has its own destructor and
// drawing).

LICE_CachedFont::LICE_CachedFont() {}

void LICE_CachedFont::SetFromHFont(LICE_HFONT font, int flags)
{
  // The old handle is deleted only when a different handle replaces it and the old flags say the
  // cache owns it. Passing the same handle again keeps it alive, while the new flags still replace
  // the old ones.
  if (mFont && mFont != font && (mFlags & LICE_FONT_FLAG_OWNS_HFONT)) LICE_DeleteFont(mFont);
  mFont = font;
  mFlags = flags;
}
