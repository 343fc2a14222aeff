// Memory bitmaps, and the system bitmap of the native build (plain memory there).
#include "platform/lice/lice_internal.h"

#include <cstdlib>
#include <cstring>
#include <new>

using lice_detail::NormalizeSize;

namespace
{
// A zeroed pixel block of w by h, or null (also for an empty size).
LICE_pixel* AllocatePixels(int w, int h)
{
  if (w <= 0 || h <= 0) return nullptr;
  size_t count = (size_t)w * (size_t)h;
  LICE_pixel* bits = new (std::nothrow) LICE_pixel[count];
  if (bits) std::memset(bits, 0, count * sizeof(LICE_pixel));
  return bits;
}
} // namespace

bool LICE_IBitmap::ResizeOwnPixels(int w, int h)
{
  if (!NormalizeSize(w, h)) return false;
  if (w == mWidth && h == mHeight) return true;
  LICE_pixel* bits = nullptr;
  if (w > 0)
  {
    bits = AllocatePixels(w, h);
    if (!bits) return false;
  }
  delete[] mBits;
  mBits = bits;
  mWidth = w;
  mHeight = h;
  mRowSpan = w;
  return true;
}

LICE_MemBitmap::LICE_MemBitmap(int w, int h)
{
  Resize(w, h);
}

LICE_MemBitmap::~LICE_MemBitmap()
{
  delete[] mBits;
}

bool LICE_MemBitmap::Resize(int w, int h)
{
  return ResizeOwnPixels(w, h);
}

#ifndef _WIN32
// The system bitmap's pixels come from the system, zeroed, as a Windows DIB section's do: pages
// taken with calloc, which a large block gets fresh and zero without being written, so making a
// canvas costs nothing until it is drawn into.
LICE_SysBitmap::LICE_SysBitmap(int w, int h)
{
  Resize(w, h);
}

LICE_SysBitmap::~LICE_SysBitmap()
{
  std::free(mBits);
}

bool LICE_SysBitmap::Resize(int w, int h)
{
  if (!NormalizeSize(w, h)) return false;
  if (w == mWidth && h == mHeight) return true;
  LICE_pixel* bits = nullptr;
  if (w > 0)
  {
    bits = static_cast<LICE_pixel*>(std::calloc((size_t)w * (size_t)h, sizeof(LICE_pixel)));
    if (!bits) return false;
  }
  std::free(mBits);
  mBits = bits;
  mWidth = w;
  mHeight = h;
  mRowSpan = w;
  return true;
}
#endif
