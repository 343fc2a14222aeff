#pragma once
// Helpers shared by the imaging layer's sources.
#include "platform/lice/lice.h"

#include <cstring>

namespace lice_detail
{
// True when w by h is a size a bitmap may take (both within 0..LICE_MAX_DIMENSION).
inline bool SizeAllowed(int w, int h)
{
  return w >= 0 && h >= 0 && w <= LICE_MAX_DIMENSION && h <= LICE_MAX_DIMENSION;
}

// Brings a requested bitmap size to the one the bitmap takes: negative sides count as 0, and
// an empty side empties both. False when the size exceeds LICE_MAX_DIMENSION.
inline bool NormalizeSize(int& w, int& h)
{
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (!SizeAllowed(w, h)) return false;
  if (w == 0 || h == 0) w = h = 0;
  return true;
}

// Opacity as a weight 0..256; NaN and values below 0 give 0, values above 1 give 256.
inline int OpacityWeight(float opacity)
{
  if (!(opacity > 0.0f)) return 0; // also NaN
  if (opacity >= 1.0f) return 256;
  return (int)(opacity * 256.0f + 0.5f);
}

// Number of characters to lay out: length, or up to the terminating zero when negative;
// never past a terminating zero.
inline size_t TextLength(const char* text, int length)
{
  if (length < 0) return std::strlen(text);
  const void* end = std::memchr(text, 0, (size_t)length);
  return end ? (size_t)((const char*)end - text) : (size_t)length;
}

// True while LICE_SetFontCreationBlocked(true) holds.
bool FontCreationBlocked();

// The area text may paint on dest: the whole bitmap, and within rect too unless
// LICE_DT_NOCLIP is among the flags (right and bottom exclusive).
void TextClip(const LICE_IBitmap& dest, const LICE_Rect& rect, unsigned flags, long long* left, long long* top,
              long long* right, long long* bottom);

// Where a text of size textW by textH lands in rect for the single-line layout flags.
void PlaceText(const LICE_Rect& rect, unsigned flags, int textW, int textH, int* x, int* y);
} // namespace lice_detail
