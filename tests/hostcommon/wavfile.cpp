// WAV reading and writing for the render modes of the test hosts.
#include "wavfile.h"

#include "tools/common/replacefile.h"
#include "tools/common/wavlayout.h"
#include "tools/common/wavsamples.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

bool ReadWav(const std::string& path, WavData& out, std::string& error)
{
  // The one reading of every render program (tools/common/wavsamples.h): the chunk layout
  // first, then the samples the data chunk declares and no more.
  WavSampleReader reader;
  if (reader.Open(path, error) != WavOpen::Ok)
    return false;
  const size_t channels = (size_t)reader.Channels();
  const uint64_t count = reader.Frames() * channels;
  std::vector<float> samples;
  try
  {
    if (count > (uint64_t)samples.max_size())
      throw std::length_error("too many samples");
    samples.resize((size_t)count);
  }
  catch (const std::exception&)
  {
    error = path + ": its " + std::to_string(count) + " samples do not fit in memory";
    return false;
  }
  size_t got = 0;
  if (count && (!reader.Read(samples.data(), (size_t)reader.Frames(), got, error) || got != reader.Frames()))
  {
    if (got != reader.Frames() && error.empty())
      error = path + ": reading its samples failed";
    return false;
  }
  out.channels = reader.Channels();
  out.sampleRate = (int)reader.SampleRate();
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
