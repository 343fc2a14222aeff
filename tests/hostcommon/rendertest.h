#pragma once
// Pieces of the hosts' render-mode tests: a tone file, a mode called with its arguments, and the
// energy of a file.
#include "wavfile.h"

#include <cmath>
#include <string>
#include <vector>

// `frames` frames at 44100 Hz of a 220 Hz tone at half scale, the same in every channel.
inline WavData ToneWav(int channels, int frames = 44100)
{
  WavData w;
  w.channels = channels;
  w.sampleRate = 44100;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      w.samples.push_back((float)(0.5 * std::sin(2 * 3.14159265358979 * 220.0 * i / 44100.0)));
  return w;
}

// Calls a mode's entry (argc, argv) with these arguments.
inline int CallWithArgs(int (*mode)(int, char**), std::vector<std::string> args)
{
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(&a[0]);
  return mode((int)argv.size(), argv.data());
}

inline double WavEnergy(const WavData& w)
{
  double e = 0;
  for (float x : w.samples)
    e += (double)x * x;
  return e;
}
