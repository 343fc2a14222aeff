#pragma once
// A small WAV reader and writer: reads 16/24/32-bit PCM and 32-bit float (plain or extensible
// format chunks), writes 32-bit float.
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

// False with a message in error when the file cannot be read or its format is not supported.
bool ReadWav(const std::string& path, WavData& out, std::string& error);
bool WriteWavFloat(const std::string& path, const WavData& data, std::string& error);
