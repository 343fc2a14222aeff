#pragma once
// The samples of a WAV file as every render program reads them (tolvane-render and the test
// hosts' render modes): one reader, one conversion per sample format, so a file gives the same
// numbers to each program, bit for bit.
//   formats: PCM of 8 (unsigned), 16, 24 or 32 bits; IEEE float of 32 or 64 bits (plain or
//            extensible fmt chunks; another format is refused, naming it)
//   value:   each sample becomes a 32-bit float: an integer sample s of b bits is s / 2^(b-1)
//            (8-bit: (s - 128) / 128), rounded once to the nearest float; a 32-bit float is
//            taken as it is, a 64-bit float rounded to the nearest float. (Every value of 8,
//            16 and 24 bits is a float exactly; 32-bit integers and 64-bit floats are rounded.)
// The chunk layout is read first by the rule of tools/common/wavlayout.h, and then no more
// samples than the data chunk declares (whole frames).
#include "tools/common/wavlayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class WavSampleFormat
{
  Unsupported,
  Int8,
  Int16,
  Int24,
  Int32,
  Float32,
  Float64
};

// The formats read, for messages and help texts.
extern const char* const kWavSampleFormatsRead; // "8/16/24/32-bit PCM and 32/64-bit float"

WavSampleFormat WavSampleFormatOf(const WavFileLayout& layout);
// The bytes of one sample (0 for Unsupported).
unsigned WavSampleBytes(WavSampleFormat format);
// `count` little-endian samples of `format` at `bytes` as floats, by the rule above.
void ConvertWavSamples(WavSampleFormat format, const unsigned char* bytes, size_t count, float* out);

enum class WavOpen
{
  Ok,
  NotWave, // the file is there but starts with no RIFF/WAVE header (an empty file is Refused)
  Refused  // it cannot be read (a folder, an empty file...), its chunks are damaged or its
           // sample format is not read
};

// Reads a WAV file's samples in order, a block at a time.
class WavSampleReader
{
public:
  WavSampleReader() = default;
  ~WavSampleReader();
  WavSampleReader(const WavSampleReader&) = delete;
  WavSampleReader& operator=(const WavSampleReader&) = delete;

  // Opens `path` and reads its layout. Refused and NotWave come with a message "PATH: ..." (or
  // "cannot read PATH: ...": "cannot read PATH: it is a folder", "cannot read PATH: it is empty"
  // for a folder and for an empty file).
  WavOpen Open(const std::string& path, std::string& error);
  int Channels() const { return layout_.channels; }
  uint32_t SampleRate() const { return layout_.sampleRate; }
  WavSampleFormat Format() const { return format_; }
  // The whole frames the data chunk holds.
  uint64_t Frames() const { return frames_; }
  // The open file (after Open answered Ok; else null): for telling which file it is.
  FILE* File() const { return f_; }
  // Reads the next frames, at most `maxFrames`, interleaved into `out` (room for maxFrames ×
  // Channels()); `got` is how many (0 at the end). False with a message when the file cannot
  // be read as far as its data chunk declares.
  bool Read(float* out, size_t maxFrames, size_t& got, std::string& error);

private:
  FILE* f_ = nullptr;
  std::string path_;
  WavFileLayout layout_;
  WavSampleFormat format_ = WavSampleFormat::Unsupported;
  uint64_t frames_ = 0, framesRead_ = 0;
};
