#pragma once
// Plays interleaved WAV samples through a block callback with planar host buffers of exactly
// the block length, as a host's audio thread does.
#include "wavfile.h"

#include <vector>

// process(start, n, inputs, outputs) handles frames start .. start + n - 1; inputs and outputs
// hold in.channels channel pointers of T. Answers the output with the input's format.
template <class T, class Process> WavData RenderInBlocks(const WavData& in, int block, Process&& process)
{
  const int ch = in.channels, frames = in.Frames();
  WavData out;
  out.channels = ch;
  out.sampleRate = in.sampleRate;
  out.samples.assign(in.samples.size(), 0.0f);
  std::vector<std::vector<T>> inBuf((size_t)ch, std::vector<T>((size_t)block));
  std::vector<std::vector<T>> outBuf((size_t)ch, std::vector<T>((size_t)block));
  std::vector<T*> inPtrs((size_t)ch), outPtrs((size_t)ch);
  for (int c = 0; c < ch; ++c)
  {
    inPtrs[(size_t)c] = inBuf[(size_t)c].data();
    outPtrs[(size_t)c] = outBuf[(size_t)c].data();
  }
  for (int done = 0; done < frames; done += block)
  {
    const int n = frames - done < block ? frames - done : block;
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i)
        inBuf[(size_t)c][(size_t)i] = (T)in.samples[(size_t)(done + i) * (size_t)ch + (size_t)c];
    process(done, n, inPtrs.data(), outPtrs.data());
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i)
        out.samples[(size_t)(done + i) * (size_t)ch + (size_t)c] = (float)outBuf[(size_t)c][(size_t)i];
  }
  return out;
}
