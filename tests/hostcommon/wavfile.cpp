// WAV reading and writing for the render modes of the test hosts.
#include "wavfile.h"

#include "tools/common/wavlayout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

uint32_t U32(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t U16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

} // namespace

bool ReadWav(const std::string& path, WavData& out, std::string& error)
{
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
  {
    error = "cannot open " + path;
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);

  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
  {
    error = path + ": not a RIFF/WAVE file";
    return false;
  }
  int format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  bool sawFmt = false, shortFmt = false;
  const unsigned char* data = nullptr;
  size_t dataBytes = 0;
  size_t pos = 12;
  while (pos + 8 <= bytes.size())
  {
    const unsigned char* c = bytes.data() + pos;
    uint32_t size = U32(c + 4);
    size_t body = pos + 8;
    size_t avail = bytes.size() - body;
    size_t take = size < avail ? size : avail;
    if (std::memcmp(c, "fmt ", 4) == 0 && take < 16)
      shortFmt = true;
    else if (std::memcmp(c, "fmt ", 4) == 0)
    {
      format = U16(c + 8);
      channels = U16(c + 10);
      rate = U32(c + 12);
      sawFmt = true;
      bits = U16(c + 22);
      if (format == 0xFFFE && take >= 26)
        format = U16(c + 8 + 24); // the sub-format's first two bytes
    }
    else if (std::memcmp(c, "data", 4) == 0)
    {
      data = c + 8;
      dataBytes = take;
    }
    pos = body + take + (take & 1);
  }
  if (!sawFmt && shortFmt)
  {
    error = path + ": the fmt chunk is shorter than 16 bytes";
    return false;
  }
  if (!sawFmt || !data)
  {
    error = path + (!sawFmt && !data ? ": no fmt chunk and no data chunk" : !sawFmt ? ": no fmt chunk" : ": no data chunk");
    return false;
  }
  if (channels <= 0)
  {
    error = path + ": the fmt chunk gives 0 channels";
    return false;
  }
  if (rate == 0 || rate > 0x7FFFFFFF)
  {
    error = path + ": the sample rate of " + std::to_string(rate) + " Hz is out of range (1 to 2147483647 Hz)";
    return false;
  }
  bool pcm = format == 1, flt = format == 3;
  if (!(pcm && (bits == 16 || bits == 24 || bits == 32)) && !(flt && bits == 32))
  {
    error = path + ": unsupported sample format (16/24/32-bit PCM or 32-bit float only)";
    return false;
  }
  size_t bytesPerSample = (size_t)bits / 8;
  size_t count = dataBytes / bytesPerSample;
  count -= count % (size_t)channels;
  out.channels = channels;
  out.sampleRate = (int)rate;
  out.samples.resize(count);
  for (size_t i = 0; i < count; ++i)
  {
    const unsigned char* p = data + i * bytesPerSample;
    float v;
    if (flt)
      std::memcpy(&v, p, 4);
    else if (bits == 16)
      v = (float)((double)(int16_t)U16(p) / 32768.0);
    else if (bits == 24)
    {
      int32_t s = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
      v = (float)((double)s / 8388608.0);
    }
    else
      v = (float)((double)(int32_t)U32(p) / 2147483648.0);
    out.samples[i] = v;
  }
  return true;
}

bool WriteWavFloat(const std::string& path, const WavData& d, std::string& error)
{
  // The sizes are checked before the file is opened: a file too large for WAV's 32-bit size
  // fields is refused, not written with sizes that wrapped.
  unsigned char header[kFloatWavHeaderBytes];
  const uint64_t frames = d.channels > 0 ? (uint64_t)d.samples.size() / (uint64_t)d.channels : 0;
  if (d.channels < 1 || d.samples.size() % (size_t)d.channels != 0)
  {
    error = "cannot write " + path + ": the samples are not whole frames of " + std::to_string(d.channels) +
            " channels";
    return false;
  }
  if (!FloatWavHeader(d.channels, d.sampleRate, frames, header, error))
  {
    error = "cannot write " + path + ": " + error;
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
  {
    error = "cannot write " + path;
    return false;
  }
  const size_t dataBytes = d.samples.size() * 4;
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  if (ok && dataBytes)
    ok = std::fwrite(d.samples.data(), 1, dataBytes, f) == dataBytes;
  ok = std::fclose(f) == 0 && ok;
  if (!ok)
    error = "write failed: " + path;
  return ok;
}
