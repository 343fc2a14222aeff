#pragma once
// Helpers for the imaging tests: patterned bitmaps, an independent floating-point model of
// the blend modes, and a per-pixel reference for clipped blits and fills.
#include "platform/lice/lice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lice_test
{
// Deterministic pixel noise (alpha included), so that every pixel of a bitmap differs.
inline LICE_pixel Noise(uint32_t seed, int x, int y)
{
  uint32_t v = seed * 0x9E3779B1u ^ (uint32_t)x * 0x85EBCA77u ^ (uint32_t)y * 0xC2B2AE3Du;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  v *= 0x297A2D39u;
  v ^= v >> 15;
  return v;
}

inline void FillNoise(LICE_IBitmap* bm, uint32_t seed)
{
  for (int y = 0; y < bm->GetHeight(); ++y)
    for (int x = 0; x < bm->GetWidth(); ++x) LICE_PutPixel(bm, x, y, Noise(seed, x, y));
}

inline std::vector<LICE_pixel> Pixels(const LICE_IBitmap& bm)
{
  std::vector<LICE_pixel> v;
  for (int y = 0; y < bm.GetHeight(); ++y)
    for (int x = 0; x < bm.GetWidth(); ++x) v.push_back(LICE_GetPixel(&bm, x, y));
  return v;
}

// The blend of one source pixel over one destination pixel, in floating point.
inline LICE_pixel ModelBlend(LICE_pixel d, LICE_pixel s, double opacity, int mode)
{
  if (!(opacity > 0)) return d;
  opacity = std::min(opacity, 1.0);
  bool useAlpha = (mode & LICE_BLIT_USE_ALPHA) != 0;
  int op = mode & LICE_BLIT_MODE_MASK;
  double w = useAlpha ? opacity * LICE_GETA(s) / 255.0 : opacity;
  double out[4];
  for (int i = 0; i < 4; ++i)
  {
    double dc = (d >> (8 * i)) & 0xff, sc = (s >> (8 * i)) & 0xff;
    if (op == LICE_BLIT_MODE_ADD)
      out[i] = std::min(255.0, dc + sc * w);
    else if (op == LICE_BLIT_MODE_DODGE)
    {
      double r = dc == 0 ? 0 : sc >= 255 ? 255 : std::min(255.0, dc * 255.0 / (255.0 - sc));
      out[i] = dc + (r - dc) * w;
    }
    else
      out[i] = dc + (sc - dc) * w;
  }
  if (useAlpha)
  {
    double da = d >> 24;
    out[3] = da + (255.0 - da) * w;
  }
  LICE_pixel p = 0;
  for (int i = 0; i < 4; ++i)
    p |= (LICE_pixel)std::lround(std::max(0.0, std::min(255.0, out[i]))) << (8 * i);
  return p;
}

// Largest per-channel difference of two pixels.
inline int ChannelDistance(LICE_pixel a, LICE_pixel b)
{
  int m = 0;
  for (int i = 0; i < 4; ++i)
    m = std::max(m, std::abs((int)((a >> (8 * i)) & 0xff) - (int)((b >> (8 * i)) & 0xff)));
  return m;
}

inline std::string Hex(LICE_pixel p)
{
  char buf[16];
  snprintf(buf, sizeof buf, "%08X", (unsigned)p);
  return buf;
}
// The layout flags the editor draws its texts with.
const unsigned kEditorFlags = LICE_DT_NOCLIP | LICE_DT_SINGLELINE | LICE_DT_VCENTER; // 0x124

// Bounding box of the pixels that differ from the background colour; false when none do.
inline bool Ink(const LICE_IBitmap& bm, LICE_pixel background, LICE_Rect* box)
{
  bool any = false;
  *box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < bm.GetHeight(); ++y)
    for (int x = 0; x < bm.GetWidth(); ++x)
      if (LICE_GetPixel(&bm, x, y) != background)
      {
        any = true;
        box->left = std::min(box->left, x);
        box->top = std::min(box->top, y);
        box->right = std::max(box->right, x + 1);
        box->bottom = std::max(box->bottom, y + 1);
      }
  return any;
}
} // namespace lice_test
