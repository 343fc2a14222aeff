// Size limits and header of a 32-bit float WAV file.
#include "tools/common/wavlayout.h"

#include <cstdio>
#include <cstring>

namespace
{
// Little-endian, as WAV fields are: 0x12345678 is stored as 78 56 34 12.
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
  // The block align (channels × 4) is a 16-bit field, so at most 0xFFFF / 4 = 16383 channels fit.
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
  // A header shorter than 8 bytes counts as 0, so the subtraction cannot wrap. With a 44-byte
  // header: 0xFFFFFFFF − 36 = 4294967259 data bytes, which is 1073741814 mono frames.
  const uint64_t maxDataBytes = kMax32 - (headerBytes < 8u ? 0u : headerBytes - 8u);
  // The frame count is compared with a quotient, not multiplied, so a huge count cannot overflow
  // the test.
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
  // Fits 32 bits: the check above bounds frames × frameBytes by maxDataBytes.
  const uint32_t dataBytes = (uint32_t)(frames * 4u * (uint64_t)channels);
  unsigned char* p = header;
  std::memcpy(p, "RIFF", 4);
  Put32(p + 4, kFloatWavHeaderBytes - 8 + dataBytes);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  Put32(p + 16, 16);
  Put16(p + 20, 3); // IEEE float
  Put16(p + 22, (uint16_t)channels);
  Put32(p + 24, (uint32_t)sampleRate);
  // Fits 32 bits, since the sample rate was checked against maxRate.
  Put32(p + 28, (uint32_t)(sampleRate * channels * 4));
  Put16(p + 32, (uint16_t)(channels * 4));
  Put16(p + 34, 32);
  std::memcpy(p + 36, "data", 4);
  Put32(p + 40, dataBytes);
  return true;
}

namespace
{
uint32_t Get32(const unsigned char* p)
{
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t Get16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

bool SeekTo(FILE* f, uint64_t pos)
{
  // The offset types are signed 64-bit, so a larger position is refused rather than wrapped.
  if (pos > (uint64_t)INT64_MAX)
    return false;
#ifdef _WIN32
  return _fseeki64(f, (__int64)pos, SEEK_SET) == 0;
#else
  return fseeko(f, (off_t)pos, SEEK_SET) == 0;
#endif
}

// The size of the file, or false when it cannot be told by seeking (a pipe).
bool FileSize(FILE* f, uint64_t& size)
{
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0)
    return false;
  const long long end = _ftelli64(f);
#else
  if (fseeko(f, 0, SEEK_END) != 0)
    return false;
  const long long end = (long long)ftello(f);
#endif
  if (end < 0)
    return false;
  size = (uint64_t)end;
  return true;
}

bool ReadAt(FILE* f, uint64_t pos, unsigned char* into, size_t bytes)
{
  return SeekTo(f, pos) && std::fread(into, 1, bytes, f) == bytes;
}
} // namespace

WavLayoutRead ReadWavFileLayout(FILE* f, const std::string& path, WavFileLayout& layout, std::string& error)
{
  unsigned char head[12];
  // A file without "RIFF" and "WAVE" is NotWave; every later failure is Damaged. The RIFF size
  // field is not used: the chunks are walked up to the real file size.
  if (!f || std::fread(head, 1, sizeof(head), f) != sizeof(head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
  {
    error = path + ": not a RIFF/WAVE file";
    return WavLayoutRead::NotWave;
  }
  auto damaged = [&](const std::string& what) {
    error = path + ": " + what;
    return WavLayoutRead::Damaged;
  };
  uint64_t fileBytes = 0;
  // FileSize leaves the stream at its end; that does no harm, because every later read seeks to
  // its own position through ReadAt.
  if (!FileSize(f, fileBytes))
    return damaged("cannot seek in it (not a regular file): its chunks cannot be checked before they are read");

  WavFileLayout l;
  bool sawFmt = false, sawData = false, dataFirst = false;
  // The chunks in order: an 8-byte header (id, size) and as many bytes, then a pad byte when
  // the size is odd. Bytes after the last whole chunk header are not a chunk.
  for (uint64_t pos = 12; pos + 8 <= fileBytes;)
  {
    unsigned char c[8];
    if (!ReadAt(f, pos, c, sizeof(c)))
      return damaged("reading its chunk headers failed");
    const uint64_t size = Get32(c + 4), body = pos + 8;
    const bool isFmt = std::memcmp(c, "fmt ", 4) == 0, isData = std::memcmp(c, "data", 4) == 0;
    // Only fmt and data are checked against the file's end; another chunk that claims too much
    // moves pos past fileBytes, which ends the walk.
    if ((isFmt || isData) && size > fileBytes - body)
    {
      char text[160];
      std::snprintf(text, sizeof(text), "its %s chunk claims %llu bytes, the file holds %llu (a truncated file)",
                    isFmt ? "fmt" : "data", (unsigned long long)size, (unsigned long long)(fileBytes - body));
      return damaged(text);
    }
    if (isFmt)
    {
      if (sawFmt)
        return damaged("two fmt chunks");
      if (size < 16)
        return damaged("the fmt chunk is shorter than 16 bytes");
      unsigned char fmt[26];
      // At most 26 bytes are read: the 16 basic ones, plus those of an extensible fmt up to the
      // first two bytes of its sub-format (offset 24).
      const size_t take = size < sizeof(fmt) ? (size_t)size : sizeof(fmt);
      if (!ReadAt(f, body, fmt, take))
        return damaged("reading its fmt chunk failed");
      l.format = Get16(fmt);
      l.channels = Get16(fmt + 2);
      l.sampleRate = Get32(fmt + 4);
      l.bitsPerSample = Get16(fmt + 14);
      // With the extensible tag but fewer than 26 bytes, the format stays 0xFFFE.
      if (l.format == 0xFFFE && take >= 26)
        l.format = Get16(fmt + 24); // the sub-format's first two bytes
      sawFmt = true;
    }
    else if (isData)
    {
      if (sawData)
        return damaged("two data chunks");
      // Remembered rather than refused here, so a missing chunk is reported before a wrong order.
      dataFirst = !sawFmt;
      l.dataOffset = body;
      l.dataBytes = size;
      sawData = true;
    }
    // An odd size is followed by a pad byte: a 5-byte chunk at 12 puts the next one at 12 + 8 + 5
    // + 1 = 26.
    pos = body + size + (size & 1);
  }
  if (!sawFmt || !sawData)
    return damaged(!sawFmt && !sawData ? "no fmt chunk and no data chunk" : !sawFmt ? "no fmt chunk" : "no data chunk");
  if (dataFirst)
    return damaged("the data chunk comes before the fmt chunk");
  if (l.channels <= 0)
    return damaged("the fmt chunk gives 0 channels");
  // The rate must fit a signed 32-bit value, which readers of the layout can then take as
  // positive.
  if (l.sampleRate == 0 || l.sampleRate > 0x7FFFFFFFu)
    return damaged("the sample rate of " + std::to_string(l.sampleRate) + " Hz is out of range (1 to 2147483647 Hz)");
  // The caller's layout is written only on Ok; on any failure it keeps what it held.
  layout = l;
  return WavLayoutRead::Ok;
}
