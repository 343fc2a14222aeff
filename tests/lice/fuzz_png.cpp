// Fuzz target: PNG decoding from memory, then drawing with whatever decoded.
#include "platform/lice/lice.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::unique_ptr<LICE_MemBitmap> bm(LICE_LoadPNGFromMemory(data, size));
  if (!bm) return 0;
  if (bm->GetWidth() <= 0 || bm->GetHeight() <= 0 || bm->GetWidth() > LICE_MAX_DIMENSION ||
      bm->GetHeight() > LICE_MAX_DIMENSION || !bm->GetBits())
    __builtin_trap();
  // Touch every decoded pixel through the blit paths.
  LICE_MemBitmap canvas(64, 64);
  LICE_Blit(&canvas, bm.get(), -3, -3, nullptr, 1.0f, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
  LICE_Blit(&canvas, bm.get(), 10, 10, nullptr, 0.5f, LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA);
  volatile LICE_pixel sink = 0;
  const LICE_pixel* bits = bm->GetBits();
  for (int y = 0; y < bm->GetHeight(); ++y) sink = sink ^ bits[(size_t)y * bm->GetRowSpan() + bm->GetWidth() - 1];
  return 0;
}
