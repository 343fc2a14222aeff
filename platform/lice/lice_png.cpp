// PNG decoding and encoding through libpng's simplified interface (no setjmp in our code:
// libpng reports every error as a failed call).
#include "platform/lice/lice_internal.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
// True when every chunk the data announces fits in the data. libpng sizes some of its buffers
// from a chunk's length field before it reads the chunk, so a few bytes claiming a chunk of
// gigabytes would otherwise make it take (and clear) that much memory before failing. All the
// data is here, so a length running past its end can only be a broken file.
bool ChunksFitInData(const unsigned char* data, size_t length)
{
  size_t pos = 8; // after the signature
  while (length - pos >= 8)
  {
    const unsigned char* p = data + pos;
    const uint32_t chunkLength = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    // Length, type, data and CRC.
    if ((uint64_t)chunkLength + 12 > (uint64_t)(length - pos)) return false;
    if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
    pos += (size_t)chunkLength + 12;
  }
  // A chunk header cut short: libpng reports that as the end of the data.
  return true;
}
} // namespace

LICE_MemBitmap* LICE_LoadPNGFromMemory(const void* data, size_t length)
{
  if (!data || length < 8) return nullptr;
  if (png_sig_cmp((png_const_bytep)data, 0, 8) != 0) return nullptr;
  if (!ChunksFitInData((const unsigned char*)data, length)) return nullptr;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, length)) return nullptr;

  // The header's size is outside input: check it before allocating anything for it.
  const png_uint_32 w = image.width, h = image.height;
  if (w == 0 || h == 0 || w > (png_uint_32)LICE_MAX_DIMENSION ||
      h > (png_uint_32)LICE_MAX_DIMENSION || (long long)w * (long long)h > LICE_MAX_PNG_PIXELS)
  {
    png_image_free(&image);
    return nullptr;
  }

  std::unique_ptr<LICE_MemBitmap> bm(new (std::nothrow) LICE_MemBitmap());
  if (!bm || !bm->Resize((int)w, (int)h) || !bm->GetBits())
  {
    png_image_free(&image);
    return nullptr;
  }
  // B, G, R, A bytes in memory are the pixel value A << 24 | R << 16 | G << 8 | B on every
  // little-endian target.
  image.format = PNG_FORMAT_BGRA;
  const png_int_32 stride = (png_int_32)bm->GetRowSpan() * 4; // bytes per row
  if (!png_image_finish_read(&image, nullptr, bm->GetBits(), stride, nullptr))
  {
    png_image_free(&image);
    return nullptr;
  }
  png_image_free(&image);
  return bm.release();
}

bool LICE_EncodePNG(const LICE_IBitmap* bm, std::vector<unsigned char>* out)
{
  if (!out) return false;
  out->clear();
  if (!bm || !bm->GetBits() || bm->GetWidth() <= 0 || bm->GetHeight() <= 0) return false;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)bm->GetWidth();
  image.height = (png_uint_32)bm->GetHeight();
  image.format = PNG_FORMAT_BGRA;
  const png_int_32 stride = (png_int_32)bm->GetRowSpan() * 4;

  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, bm->GetBits(), stride, nullptr))
  {
    png_image_free(&image);
    return false;
  }
  try
  {
    out->resize(size);
  }
  catch (...)
  {
    png_image_free(&image);
    out->clear();
    return false;
  }
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, bm->GetBits(), stride, nullptr))
  {
    png_image_free(&image);
    out->clear();
    return false;
  }
  out->resize(size);
  png_image_free(&image);
  return true;
}
