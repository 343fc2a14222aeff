// WAV reading and writing for the render modes of the test hosts.
#include "wavfile.h"

#include "tools/common/replacefile.h"
#include "tools/common/wavlayout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

uint32_t U32(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t U16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

bool SeekToData(FILE* f, uint64_t offset)
{
#ifdef _WIN32
  return _fseeki64(f, (__int64)offset, SEEK_SET) == 0;
#else
  return fseeko(f, (off_t)offset, SEEK_SET) == 0;
#endif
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
  // The chunk layout first (tools/common/wavlayout.h: the rule of every render program), then
  // the samples the data chunk declares and no more.
  WavFileLayout l;
  if (ReadWavFileLayout(f, path, l, error) != WavLayoutRead::Ok)
  {
    std::fclose(f);
    return false;
  }
  const int bits = l.bitsPerSample;
  const bool pcm = l.format == 1, flt = l.format == 3;
  if (!(pcm && (bits == 16 || bits == 24 || bits == 32)) && !(flt && bits == 32))
  {
    std::fclose(f);
    error = path + ": unsupported sample format (16/24/32-bit PCM or 32-bit float only)";
    return false;
  }
  const size_t bytesPerSample = (size_t)bits / 8;
  size_t count = (size_t)(l.dataBytes / bytesPerSample);
  count -= count % (size_t)l.channels;
  std::vector<float> samples;
  try
  {
    samples.reserve(count);
  }
  catch (const std::exception&)
  {
    std::fclose(f);
    error = path + ": its " + std::to_string(count) + " samples do not fit in memory";
    return false;
  }
  bool ok = SeekToData(f, l.dataOffset);
  unsigned char buf[65536];
  const size_t perRead = sizeof(buf) / 12 * 12; // whole samples of every size
  while (ok && samples.size() < count)
  {
    const size_t want = (count - samples.size()) * bytesPerSample;
    const size_t n = want < perRead ? want : perRead;
    if (std::fread(buf, 1, n, f) != n)
    {
      ok = false;
      break;
    }
    for (size_t at = 0; at < n; at += bytesPerSample)
    {
      const unsigned char* p = buf + at;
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
      samples.push_back(v);
    }
  }
  std::fclose(f);
  if (!ok)
  {
    error = path + ": reading its samples failed (the file changed while it was read?)";
    return false;
  }
  out.channels = l.channels;
  out.sampleRate = (int)l.sampleRate;
  out.samples.swap(samples);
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
  // Written beside the output and renamed over it when complete: a failed write leaves
  // neither a file that looks complete nor a damaged earlier output.
  ReplacementFile file(path);
  if (!file.Create(error))
    return false;
  FILE* f = std::fopen(file.TempPath().c_str(), "wb");
  if (!f)
  {
    error = "cannot write " + file.TempPath();
    return false;
  }
  const size_t dataBytes = d.samples.size() * 4;
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  if (ok && dataBytes)
    ok = std::fwrite(d.samples.data(), 1, dataBytes, f) == dataBytes;
  ok = std::fclose(f) == 0 && ok;
  if (!ok)
  {
    error = "write failed: " + path + " (left as it was)";
    return false;
  }
  return file.Commit(error);
}
