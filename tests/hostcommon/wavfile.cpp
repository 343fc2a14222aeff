// WAV reading and writing for the render modes of the test hosts.
#include "wavfile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

uint32_t U32(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t U16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

void Put32(std::vector<unsigned char>& v, uint32_t x)
{
  for (int i = 0; i < 4; ++i)
    v.push_back((unsigned char)(x >> (8 * i)));
}
void Put16(std::vector<unsigned char>& v, uint16_t x)
{
  v.push_back((unsigned char)(x & 0xFF));
  v.push_back((unsigned char)(x >> 8));
}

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
    error = "not a RIFF/WAVE file";
    return false;
  }
  int format = 0, channels = 0, rate = 0, bits = 0;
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
    if (std::memcmp(c, "fmt ", 4) == 0 && take >= 16)
    {
      format = U16(c + 8);
      channels = U16(c + 10);
      rate = (int)U32(c + 12);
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
  if (!data || channels <= 0 || rate <= 0)
  {
    error = "missing fmt or data chunk";
    return false;
  }
  bool pcm = format == 1, flt = format == 3;
  if (!(pcm && (bits == 16 || bits == 24 || bits == 32)) && !(flt && bits == 32))
  {
    error = "unsupported sample format (16/24/32-bit PCM or 32-bit float only)";
    return false;
  }
  size_t bytesPerSample = (size_t)bits / 8;
  size_t count = dataBytes / bytesPerSample;
  count -= count % (size_t)channels;
  out.channels = channels;
  out.sampleRate = rate;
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
  std::vector<unsigned char> v;
  uint32_t dataBytes = (uint32_t)(d.samples.size() * 4);
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  Put32(v, 4 + 8 + 16 + 8 + dataBytes);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(v, 16);
  Put16(v, 3);
  Put16(v, (uint16_t)d.channels);
  Put32(v, (uint32_t)d.sampleRate);
  Put32(v, (uint32_t)(d.sampleRate * d.channels * 4));
  Put16(v, (uint16_t)(d.channels * 4));
  Put16(v, 32);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  Put32(v, dataBytes);
  size_t head = v.size();
  v.resize(head + dataBytes);
  if (dataBytes)
    std::memcpy(v.data() + head, d.samples.data(), dataBytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
  {
    error = "cannot write " + path;
    return false;
  }
  bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok)
    error = "write failed: " + path;
  return ok;
}
