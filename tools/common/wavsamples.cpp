// The one reading of a WAV file's samples.
#include "tools/common/wavsamples.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>

// Used in Open's refusal message; it names exactly the pairs that WavSampleFormatOf maps to
// something other than Unsupported.
const char* const kWavSampleFormatsRead = "8/16/24/32-bit PCM and 32/64-bit float";

// Only format tag 1 with 8, 16, 24 or 32 bits and tag 3 with 32 or 64 bits give a format. Every
// other pair is Unsupported, which Open refuses.
WavSampleFormat WavSampleFormatOf(const WavFileLayout& l)
{
  if (l.format == 1)
    switch (l.bitsPerSample)
    {
    case 8:
      return WavSampleFormat::Int8;
    case 16:
      return WavSampleFormat::Int16;
    case 24:
      return WavSampleFormat::Int24;
    case 32:
      return WavSampleFormat::Int32;
    default:
      return WavSampleFormat::Unsupported;
    }
  if (l.format == 3)
    return l.bitsPerSample == 32 ? WavSampleFormat::Float32
           : l.bitsPerSample == 64 ? WavSampleFormat::Float64
                                   : WavSampleFormat::Unsupported;
  return WavSampleFormat::Unsupported;
}

unsigned WavSampleBytes(WavSampleFormat format)
{
  switch (format)
  {
  case WavSampleFormat::Int8:
    return 1;
  case WavSampleFormat::Int16:
    return 2;
  case WavSampleFormat::Int24:
    return 3;
  case WavSampleFormat::Int32:
  case WavSampleFormat::Float32:
    return 4;
  case WavSampleFormat::Float64:
    return 8;
  case WavSampleFormat::Unsupported:
    break;
  }
  return 0;
}

void ConvertWavSamples(WavSampleFormat format, const unsigned char* p, size_t count, float* out)
{
  // Each integer is divided exactly in double (a power of two) and rounded once to float.
  switch (format)
  {
  case WavSampleFormat::Int8:
    for (size_t i = 0; i < count; ++i)
      out[i] = (float)(((int)p[i] - 128) / 128.0);
    break;
  case WavSampleFormat::Int16:
    for (size_t i = 0; i < count; ++i, p += 2)
      out[i] = (float)((int16_t)(uint16_t)(p[0] | p[1] << 8) / 32768.0);
    break;
  case WavSampleFormat::Int24:
    for (size_t i = 0; i < count; ++i, p += 3)
    {
      // The three bytes go to the top of a 32-bit word and the shift right by 8 carries the sign
      // down. Bytes FF FF FF give 0xFFFFFF00 >> 8 = -1, so -1/8388608.
      const int32_t s = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
      out[i] = (float)(s / 8388608.0);
    }
    break;
  case WavSampleFormat::Int32:
    for (size_t i = 0; i < count; ++i, p += 4)
    {
      const int32_t s = (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
      // A double holds every int32 exactly, so the one rounding is the cast to float.
      out[i] = (float)(s / 2147483648.0);
    }
    break;
  case WavSampleFormat::Float32:
    for (size_t i = 0; i < count; ++i, p += 4)
    {
      const uint32_t bits = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
      // memcpy takes the assembled bits as a float unchanged, infinities and NaNs included,
      // whatever the host's byte order.
      std::memcpy(&out[i], &bits, 4);
    }
    break;
  case WavSampleFormat::Float64:
    for (size_t i = 0; i < count; ++i, p += 8)
    {
      uint64_t bits = 0;
      // Walking from the last byte to the first leaves the first byte in the low bits
      // (little-endian).
      for (int b = 7; b >= 0; --b)
        bits = bits << 8 | p[b];
      double d;
      std::memcpy(&d, &bits, 8);
      out[i] = (float)d;
    }
    break;
  case WavSampleFormat::Unsupported:
    break;
  }
}

namespace
{
// A 64-bit seek, so a data offset beyond 2 GiB is reached on both platforms.
bool SeekTo(FILE* f, uint64_t offset)
{
#ifdef _WIN32
  return _fseeki64(f, (__int64)offset, SEEK_SET) == 0;
#else
  return fseeko(f, (off_t)offset, SEEK_SET) == 0;
#endif
}

// "it is a folder" or "it is empty" (a regular file of no byte) when the path is one of these,
// else nullptr. Asked of the open file `f`, else, when it could not be opened, of the path: a
// folder is opened by fopen on Linux (reading it then fails) and refused on Windows.
const char* NothingToRead(FILE* f, const std::string& path)
{
#ifdef _WIN32
  struct _stat64 st;
  // When stat fails there is no reason to give: the caller then falls back to strerror, or goes on
  // to read the layout.
  if (f ? _fstat64(_fileno(f), &st) != 0 : _stat64(path.c_str(), &st) != 0)
    return nullptr;
  const unsigned type = st.st_mode & _S_IFMT;
  const bool folder = type == _S_IFDIR, regular = type == _S_IFREG;
#else
  struct stat st;
  if (f ? fstat(fileno(f), &st) != 0 : stat(path.c_str(), &st) != 0)
    return nullptr;
  const bool folder = S_ISDIR(st.st_mode), regular = S_ISREG(st.st_mode);
#endif
  if (folder)
    return "it is a folder";
  // Caught here, so an empty file is Refused with this message rather than reported NotWave by the
  // layout reader.
  if (regular && st.st_size == 0)
    return "it is empty";
  return nullptr;
}
} // namespace

WavSampleReader::~WavSampleReader()
{
  if (f_)
    std::fclose(f_);
}

// A second Open closes the earlier file and resets the counts. On any failure f_ stays null, so
// Read answers "not open".
WavOpen WavSampleReader::Open(const std::string& path, std::string& error)
{
  if (f_)
    std::fclose(f_);
  f_ = nullptr;
  frames_ = framesRead_ = 0;
  path_ = path;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
  {
    // Saved before NothingToRead, whose stat calls may change errno.
    const int openError = errno;
    const char* why = NothingToRead(nullptr, path);
    error = "cannot read " + path + ": " + (why ? why : std::strerror(openError));
    return WavOpen::Refused;
  }
  if (const char* why = NothingToRead(f, path))
  {
    std::fclose(f);
    error = "cannot read " + path + ": " + why;
    return WavOpen::Refused;
  }
  WavFileLayout l;
  switch (ReadWavFileLayout(f, path, l, error))
  {
  case WavLayoutRead::Ok:
    break;
  case WavLayoutRead::NotWave:
    std::fclose(f);
    return WavOpen::NotWave;
  case WavLayoutRead::Damaged:
    std::fclose(f);
    return WavOpen::Refused;
  }
  const WavSampleFormat format = WavSampleFormatOf(l);
  if (format == WavSampleFormat::Unsupported)
  {
    std::fclose(f);
    error = path + ": unsupported sample format (format tag " + std::to_string(l.format) + ", " +
            std::to_string(l.bitsPerSample) + " bits; " + kWavSampleFormatsRead + " are read)";
    return WavOpen::Refused;
  }
  if (!SeekTo(f, l.dataOffset))
  {
    std::fclose(f);
    error = path + ": cannot seek to its samples";
    return WavOpen::Refused;
  }
  f_ = f;
  layout_ = l;
  format_ = format;
  // Neither divisor is 0: the format is supported and the layout reader refuses 0 channels. A
  // trailing partial frame is dropped: 1003 bytes of 16-bit stereo give 1003/2/2 = 250 frames.
  frames_ = l.dataBytes / WavSampleBytes(format) / (uint64_t)l.channels;
  return WavOpen::Ok;
}

bool WavSampleReader::Read(float* out, size_t maxFrames, size_t& got, std::string& error)
{
  got = 0;
  if (!f_)
  {
    error = path_ + ": not open";
    return false;
  }
  const size_t channels = (size_t)layout_.channels, frameBytes = WavSampleBytes(format_) * channels;
  // At least one whole frame per read (up to 65535 channels of 8 bytes).
  std::vector<unsigned char> buf(frameBytes > 65536 ? frameBytes : 65536);
  // For example, 24-bit stereo has 6-byte frames, so one fread takes 65536/6 = 10922 frames.
  const size_t framesPerRead = buf.size() / frameBytes;
  while (got < maxFrames && framesRead_ < frames_)
  {
    size_t n = maxFrames - got < framesPerRead ? maxFrames - got : framesPerRead;
    // Stops at the declared end, so chunks after the data chunk are never read as samples.
    if ((uint64_t)n > frames_ - framesRead_)
      n = (size_t)(frames_ - framesRead_);
    // On a short read, `got` still counts the frames already converted in this call.
    if (std::fread(buf.data(), 1, n * frameBytes, f_) != n * frameBytes)
    {
      error = path_ + ": reading its samples failed (the file changed while it was read?)";
      return false;
    }
    // Frames stay interleaved; the output pointer advances by got × channels floats.
    ConvertWavSamples(format_, buf.data(), n * channels, out + got * channels);
    got += n;
    framesRead_ += n;
  }
  return true;
}
