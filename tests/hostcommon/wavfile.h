#pragma once
// A small WAV reader and writer: reads what every render program reads, by the same code
// (tools/common/wavsamples.h: 8/16/24/32-bit PCM and 32/64-bit float, plain or extensible
// format chunks, each sample as a 32-bit float), writes 32-bit float.
// The reader takes a file by the chunk rule of every render program (tools/common/wavlayout.h):
// it reads the header and the chunk headers first, then no more samples than the data chunk
// declares. The writer writes beside the output and renames the finished file over it
// (tools/common/replacefile.h).
#include <string>
#include <vector>

struct WavData
{
  int channels = 0;
  int sampleRate = 0;
  // Interleaved samples, frames × channels.
  std::vector<float> samples;
  int Frames() const { return channels > 0 ? (int)(samples.size() / (size_t)channels) : 0; }
};

// False with a message in error ("PATH: what is wrong") when the file cannot be read, is
// damaged or its format is not supported; out is then left as it was.
bool ReadWav(const std::string& path, WavData& out, std::string& error);
// False with a message when the file cannot be written; the path then holds what it held before.
bool WriteWavFloat(const std::string& path, const WavData& data, std::string& error);
