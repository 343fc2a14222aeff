// Blits, rectangle fills, lines and pixel access. Every operation clips in 64-bit arithmetic
// to both bitmaps before touching a pixel, and each row is blended by one tight loop chosen
// once per call.
#include "platform/lice/lice_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using lice_detail::OpacityWeight;

namespace
{
typedef long long i64;

enum Op
{
  kCopy,
  kAdd,
  kDodge
};

// Weight 0..256 of one source pixel: its alpha scaled by the opacity weight.
inline int AlphaWeight(LICE_pixel s, int a)
{
  int sa = (int)(s >> 24);
  return ((sa + (sa >> 7)) * a) >> 8;
}

// Linear blend of two pixels, all four channels, weight w in 0..256 (0 keeps d, 256 gives s).
inline LICE_pixel Lerp4(LICE_pixel d, LICE_pixel s, unsigned w)
{
  unsigned iw = 256 - w;
  unsigned rb = (((s & 0xff00ffu) * w + (d & 0xff00ffu) * iw) >> 8) & 0xff00ffu;
  unsigned ag = ((((s >> 8) & 0xff00ffu) * w + ((d >> 8) & 0xff00ffu) * iw)) & 0xff00ff00u;
  return rb | ag;
}

// Alpha of a pixel that received a blend of weight w: moves toward opaque like "over".
inline unsigned OverAlpha(LICE_pixel d, unsigned w)
{
  unsigned da = d >> 24;
  return (da * (256 - w) + 255u * w) >> 8;
}

inline unsigned DodgeChannel(unsigned dc, unsigned sc)
{
  if (dc == 0) return 0;
  if (sc >= 255) return 255;
  unsigned r = dc * 255u / (255u - sc);
  return r > 255 ? 255 : r;
}

// One pixel. a is the opacity weight (1..256); with UseAlpha the source's alpha scales it.
template <int O, bool UseAlpha>
inline LICE_pixel BlendPixel(LICE_pixel d, LICE_pixel s, int a)
{
  unsigned w = UseAlpha ? (unsigned)AlphaWeight(s, a) : (unsigned)a;
  if (w == 0) return d;
  if (O == kCopy)
  {
    if (!UseAlpha) return w >= 256 ? s : Lerp4(d, s, w);
    if (w >= 256) return s;
    return (Lerp4(d, s, w) & 0x00ffffffu) | OverAlpha(d, w) << 24;
  }
  unsigned out[4];
  for (int shift = 0, i = 0; shift < 32; shift += 8, ++i)
  {
    unsigned dc = (d >> shift) & 0xffu;
    unsigned sc = (s >> shift) & 0xffu;
    if (O == kAdd)
    {
      unsigned v = dc + ((sc * w) >> 8);
      out[i] = v > 255 ? 255 : v;
    }
    else
    {
      unsigned r = DodgeChannel(dc, sc);
      out[i] = (dc * (256 - w) + r * w) >> 8;
    }
  }
  if (UseAlpha) out[3] = OverAlpha(d, w);
  return out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
}

// One row: n pixels of d blended with s (ConstSrc: the single pixel *s for every d).
template <int O, bool UseAlpha, bool ConstSrc>
void BlendRow(LICE_pixel* d, const LICE_pixel* s, int n, int a)
{
  if (O == kCopy && UseAlpha && a >= 256)
  {
    // The common case of the editor: opaque source pixels copy, clear ones are skipped.
    for (int i = 0; i < n; ++i)
    {
      LICE_pixel sp = ConstSrc ? *s : s[i];
      unsigned sa = sp >> 24;
      if (sa == 255)
        d[i] = sp;
      else if (sa != 0)
        d[i] = BlendPixel<kCopy, true>(d[i], sp, 256);
    }
    return;
  }
  for (int i = 0; i < n; ++i) d[i] = BlendPixel<O, UseAlpha>(d[i], ConstSrc ? *s : s[i], a);
}

typedef void (*RowFn)(LICE_pixel*, const LICE_pixel*, int, int);

template <bool ConstSrc>
RowFn PickRow(int mode)
{
  bool useAlpha = (mode & LICE_BLIT_USE_ALPHA) != 0;
  switch (mode & LICE_BLIT_MODE_MASK)
  {
  case LICE_BLIT_MODE_ADD:
    return useAlpha ? BlendRow<kAdd, true, ConstSrc> : BlendRow<kAdd, false, ConstSrc>;
  case LICE_BLIT_MODE_DODGE:
    return useAlpha ? BlendRow<kDodge, true, ConstSrc> : BlendRow<kDodge, false, ConstSrc>;
  default:
    return useAlpha ? BlendRow<kCopy, true, ConstSrc> : BlendRow<kCopy, false, ConstSrc>;
  }
}

inline bool Drawable(const LICE_IBitmap* bm)
{
  return bm && bm->GetBits() && bm->GetWidth() > 0 && bm->GetHeight() > 0;
}

// Clips [pos, pos + len) to [0, limit); false when nothing is left.
inline bool ClipSpan(i64* pos, i64* len, i64 limit)
{
  if (*len <= 0) return false;
  if (*pos < 0)
  {
    *len += *pos;
    *pos = 0;
  }
  if (*pos + *len > limit) *len = limit - *pos;
  return *len > 0;
}

void PlotClipped(LICE_IBitmap* dest, i64 x, i64 y, LICE_pixel colour, int a, RowFn row)
{
  if (x < 0 || y < 0 || x >= dest->GetWidth() || y >= dest->GetHeight()) return;
  row(dest->GetBits() + (size_t)y * (size_t)dest->GetRowSpan() + (size_t)x, &colour, 1, a);
}

// floor(n / d) for d > 0.
inline i64 FloorDiv(i64 n, i64 d)
{
  i64 q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}
} // namespace

void LICE_Blit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dstX, int dstY, int srcLeft,
               int srcTop, int srcRight, int srcBottom, float opacity, int mode)
{
  if (!Drawable(dest) || !Drawable(src)) return;
  int a = OpacityWeight(opacity);
  if (a == 0) return;

  // Source rectangle within the source, moving the destination corner along.
  i64 sx = srcLeft, sy = srcTop, w = (i64)srcRight - srcLeft, h = (i64)srcBottom - srcTop;
  i64 dx = dstX, dy = dstY;
  if (w <= 0 || h <= 0) return;
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  w = std::min(w, (i64)src->GetWidth() - sx);
  h = std::min(h, (i64)src->GetHeight() - sy);
  if (w <= 0 || h <= 0) return;
  // Destination rectangle within the destination, moving the source corner along.
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  w = std::min(w, (i64)dest->GetWidth() - dx);
  h = std::min(h, (i64)dest->GetHeight() - dy);
  if (w <= 0 || h <= 0) return;

  const size_t sSpan = (size_t)src->GetRowSpan(), dSpan = (size_t)dest->GetRowSpan();
  const LICE_pixel* s = src->GetBits() + (size_t)sy * sSpan + (size_t)sx;
  LICE_pixel* d = dest->GetBits() + (size_t)dy * dSpan + (size_t)dx;
  const int rows = (int)h, cols = (int)w;

  LICE_pixel* temp = nullptr;
  if (src == dest && dx < sx + w && sx < dx + w && dy < sy + h && sy < dy + h)
  {
    // Overlapping areas of one bitmap: blend from a copy of the source area.
    temp = new (std::nothrow) LICE_pixel[(size_t)rows * (size_t)cols];
    if (!temp) return;
    for (int y = 0; y < rows; ++y)
      std::memcpy(temp + (size_t)y * cols, s + (size_t)y * sSpan, (size_t)cols * sizeof(LICE_pixel));
    s = temp;
  }
  const size_t sStep = temp ? (size_t)cols : sSpan;

  if ((mode & (LICE_BLIT_MODE_MASK | LICE_BLIT_USE_ALPHA)) == LICE_BLIT_MODE_COPY && a >= 256)
  {
    for (int y = 0; y < rows; ++y)
      std::memcpy(d + (size_t)y * dSpan, s + (size_t)y * sStep, (size_t)cols * sizeof(LICE_pixel));
  }
  else
  {
    RowFn row = PickRow<false>(mode);
    for (int y = 0; y < rows; ++y) row(d + (size_t)y * dSpan, s + (size_t)y * sStep, cols, a);
  }
  delete[] temp;
}

void LICE_Blit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dstX, int dstY,
               const LICE_Rect* srcRect, float opacity, int mode)
{
  if (!src) return;
  if (srcRect)
    LICE_Blit(dest, src, dstX, dstY, srcRect->left, srcRect->top, srcRect->right,
              srcRect->bottom, opacity, mode);
  else
    LICE_Blit(dest, src, dstX, dstY, 0, 0, src->GetWidth(), src->GetHeight(), opacity, mode);
}

void LICE_FillRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel colour,
                   float opacity, int mode)
{
  if (!Drawable(dest)) return;
  int a = OpacityWeight(opacity);
  if (a == 0) return;
  i64 px = x, py = y, pw = w, ph = h;
  if (!ClipSpan(&px, &pw, dest->GetWidth()) || !ClipSpan(&py, &ph, dest->GetHeight())) return;

  const size_t span = (size_t)dest->GetRowSpan();
  LICE_pixel* d = dest->GetBits() + (size_t)py * span + (size_t)px;
  const int rows = (int)ph, cols = (int)pw;
  bool exact = (mode & LICE_BLIT_MODE_MASK) == LICE_BLIT_MODE_COPY && a >= 256 &&
               (!(mode & LICE_BLIT_USE_ALPHA) || (colour >> 24) == 255);
  if (exact)
  {
    for (int r = 0; r < rows; ++r) std::fill_n(d + (size_t)r * span, cols, colour);
    return;
  }
  RowFn row = PickRow<true>(mode);
  for (int r = 0; r < rows; ++r) row(d + (size_t)r * span, &colour, cols, a);
}

void LICE_Clear(LICE_IBitmap* dest, LICE_pixel colour)
{
  if (!Drawable(dest)) return;
  LICE_FillRect(dest, 0, 0, dest->GetWidth(), dest->GetHeight(), colour, 1.0f,
                LICE_BLIT_MODE_COPY);
}

void LICE_Line(LICE_IBitmap* dest, int x1, int y1, int x2, int y2, LICE_pixel colour,
               float opacity, int mode, bool antiAlias)
{
  (void)antiAlias;
  if (!Drawable(dest)) return;
  int a = OpacityWeight(opacity);
  if (a == 0) return;
  RowFn row = PickRow<true>(mode);

  // Far-away endpoints are first moved along the line into a box that holds every bitmap
  // with room to spare, so the exact arithmetic below stays small.
  const i64 kFar = 1 << 24;
  if (std::max({std::abs((i64)x1), std::abs((i64)y1), std::abs((i64)x2), std::abs((i64)y2)}) > kFar)
  {
    const double box = (double)(1 << 20);
    double px = x1, py = y1, ddx = (double)x2 - x1, ddy = (double)y2 - y1;
    double t0 = 0.0, t1 = 1.0;
    auto clipEdge = [&](double p, double q) { // keep the part where p t <= q
      if (p == 0.0) return q >= 0.0;
      double t = q / p;
      if (p < 0.0) { if (t > t1) return false; if (t > t0) t0 = t; }
      else { if (t < t0) return false; if (t < t1) t1 = t; }
      return true;
    };
    if (!clipEdge(-ddx, px + box) || !clipEdge(ddx, box - px) || !clipEdge(-ddy, py + box) ||
        !clipEdge(ddy, box - py))
      return;
    auto toBox = [&](double v) { return (int)std::floor(std::min(box, std::max(-box, v)) + 0.5); };
    int nx1 = toBox(px + t0 * ddx), ny1 = toBox(py + t0 * ddy);
    int nx2 = toBox(px + t1 * ddx), ny2 = toBox(py + t1 * ddy);
    x1 = nx1; y1 = ny1; x2 = nx2; y2 = ny2;
  }

  // Walk the major axis only over the steps that land inside the bitmap; the minor
  // coordinate of step k is the nearest pixel to the ideal line:
  //   minor = m1 + sign * floor((2 k |dMinor| + |dMajor|) / (2 |dMajor|)).
  // With endpoints within 2^24 every product below stays far within 64 bits.
  i64 dxl = (i64)x2 - x1, dyl = (i64)y2 - y1;
  bool xMajor = (dxl < 0 ? -dxl : dxl) >= (dyl < 0 ? -dyl : dyl);
  i64 maj1 = xMajor ? x1 : y1, min1 = xMajor ? y1 : x1;
  i64 dMaj = xMajor ? dxl : dyl, dMin = xMajor ? dyl : dxl;
  i64 majLimit = xMajor ? dest->GetWidth() : dest->GetHeight();
  i64 minLimit = xMajor ? dest->GetHeight() : dest->GetWidth();
  i64 aMaj = dMaj < 0 ? -dMaj : dMaj, aMin = dMin < 0 ? -dMin : dMin;
  i64 sMaj = dMaj < 0 ? -1 : 1, sMin = dMin < 0 ? -1 : 1;

  if (aMaj == 0)
  {
    PlotClipped(dest, x1, y1, colour, a, row);
    return;
  }
  // Steps k in [0, aMaj] with maj1 + sMaj * k in [0, majLimit).
  i64 kLo, kHi;
  if (sMaj > 0)
  {
    kLo = -maj1;
    kHi = majLimit - 1 - maj1;
  }
  else
  {
    kLo = maj1 - (majLimit - 1);
    kHi = maj1;
  }
  kLo = std::max<i64>(kLo, 0);
  kHi = std::min<i64>(kHi, aMaj);
  if (kLo > kHi) return;
  // The minor coordinate is monotonic in k: narrow the range to where it is in [0, minLimit).
  auto minorAt = [&](i64 k) -> i64 {
    return min1 + sMin * FloorDiv(2 * k * aMin + aMaj, 2 * aMaj);
  };
  auto inside = [&](i64 k) {
    i64 m = minorAt(k);
    return m >= 0 && m < minLimit;
  };
  // Binary search the first and last inside step around the monotonic minor coordinate.
  // First find any inside step: the minor coordinate moves by at most one per step, so the
  // steps inside form one interval; locate it by searching on the minor value.
  auto firstWithMinorAtLeast = [&](i64 target, bool increasing) {
    // smallest k in [kLo, kHi + 1] with (increasing ? minor >= target : minor <= target)
    i64 lo = kLo, hi = kHi + 1;
    while (lo < hi)
    {
      i64 mid = lo + (hi - lo) / 2;
      i64 m = minorAt(mid);
      bool ok = increasing ? m >= target : m <= target;
      if (ok) hi = mid; else lo = mid + 1;
    }
    return lo;
  };
  i64 first, last;
  if (sMin > 0 || aMin == 0)
  {
    first = firstWithMinorAtLeast(0, true);
    last = firstWithMinorAtLeast(minLimit, true) - 1;
  }
  else
  {
    first = firstWithMinorAtLeast(minLimit - 1, false);
    last = firstWithMinorAtLeast(-1, false) - 1;
  }
  for (i64 k = std::max(first, kLo); k <= std::min(last, kHi); ++k)
  {
    if (!inside(k)) continue;
    i64 maj = maj1 + sMaj * k, m = minorAt(k);
    PlotClipped(dest, xMajor ? maj : m, xMajor ? m : maj, colour, a, row);
  }
}

LICE_pixel LICE_GetPixel(const LICE_IBitmap* bm, int x, int y)
{
  if (!Drawable(bm) || x < 0 || y < 0 || x >= bm->GetWidth() || y >= bm->GetHeight()) return 0;
  return bm->GetBits()[(size_t)y * (size_t)bm->GetRowSpan() + (size_t)x];
}

void LICE_PutPixel(LICE_IBitmap* bm, int x, int y, LICE_pixel colour)
{
  if (!Drawable(bm) || x < 0 || y < 0 || x >= bm->GetWidth() || y >= bm->GetHeight()) return;
  bm->GetBits()[(size_t)y * (size_t)bm->GetRowSpan() + (size_t)x] = colour;
}
