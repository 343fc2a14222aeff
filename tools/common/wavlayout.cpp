// Size limits and header of a 32-bit float WAV file.
#include "tools/common/wavlayout.h"

#include <cstdio>
#include <cstring>

namespace
{
void Put32(unsigned char* p, uint32_t x)
{
  for (int i = 0; i < 4; ++i)
    p[i] = (unsigned char)(x >> (8 * i));
}
void Put16(unsigned char* p, uint16_t x)
{
  p[0] = (unsigned char)(x & 0xFF);
  p[1] = (unsigned char)(x >> 8);
}
} // namespace

bool CheckFloatWavLayout(int channels, long long sampleRate, uint64_t frames, unsigned headerBytes,
                         std::string& error)
{
  char text[256];
  const uint64_t kMax32 = 0xFFFFFFFFull;
  if (channels < 1 || channels > 0xFFFF / 4)
  {
    std::snprintf(text, sizeof(text), "%d channels cannot be written as 32-bit float WAV (1 to %d)", channels,
                  0xFFFF / 4);
    error = text;
    return false;
  }
  // The byte rate (sampleRate × channels × 4) is a 32-bit field.
  const long long maxRate = (long long)(kMax32 / (4u * (unsigned)channels));
  if (sampleRate < 1 || sampleRate > maxRate)
  {
    std::snprintf(text, sizeof(text),
                  "a sample rate of %lld Hz cannot be written as 32-bit float WAV with %d channel%s (1 to %lld Hz)",
                  sampleRate, channels, channels == 1 ? "" : "s", maxRate);
    error = text;
    return false;
  }
  // The RIFF size counts everything after its own field: the header less 8 bytes, then the data.
  const uint64_t frameBytes = 4u * (uint64_t)channels;
  const uint64_t maxDataBytes = kMax32 - (headerBytes < 8u ? 0u : headerBytes - 8u);
  if (frames > maxDataBytes / frameBytes)
  {
    std::snprintf(text, sizeof(text),
                  "%llu frames of %d channel%s as 32-bit float are %.2f GiB of samples, more than a WAV file holds "
                  "(its size fields are 32 bits: at most %llu frames, 4 GiB)",
                  (unsigned long long)frames, channels, channels == 1 ? "" : "s",
                  (double)frames * (double)frameBytes / (1024.0 * 1024.0 * 1024.0),
                  (unsigned long long)(maxDataBytes / frameBytes));
    error = text;
    return false;
  }
  return true;
}

bool FloatWavHeader(int channels, long long sampleRate, uint64_t frames, unsigned char header[kFloatWavHeaderBytes],
                    std::string& error)
{
  if (!CheckFloatWavLayout(channels, sampleRate, frames, kFloatWavHeaderBytes, error))
    return false;
  const uint32_t dataBytes = (uint32_t)(frames * 4u * (uint64_t)channels);
  unsigned char* p = header;
  std::memcpy(p, "RIFF", 4);
  Put32(p + 4, kFloatWavHeaderBytes - 8 + dataBytes);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  Put32(p + 16, 16);
  Put16(p + 20, 3); // IEEE float
  Put16(p + 22, (uint16_t)channels);
  Put32(p + 24, (uint32_t)sampleRate);
  Put32(p + 28, (uint32_t)(sampleRate * channels * 4));
  Put16(p + 32, (uint16_t)(channels * 4));
  Put16(p + 34, 32);
  std::memcpy(p + 36, "data", 4);
  Put32(p + 40, dataBytes);
  return true;
}
