#pragma once
// Base of the gain stage: sample rate, oversampling factor, wet/dry mix, the two low-pass
// filters of the oversampled path, and the block entry that runs the subclass's per-frame
// processing on an interleaved stereo block.

#include <cstdint>

#include "effect/alignedframes.h"
#include "platform/dsp/chebyshev.h"

class AudioProcessor
{
public:
  typedef Dsp::ChebyIILowPass<6, 2> LowPass;

  AudioProcessor();
  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;

  // A factor below 1 becomes 1. Redesigns both filters for the new factor.
  virtual void SetOversampling(int factor);
  virtual void SetWetMix(double mix);
  // Clears both filters and designs them for the current factor.
  virtual void ResetFilters();
  virtual void SetProcessRate(int rate);
  // Processes nFrames interleaved frames in place (at the oversampled rate when oversampling).
  virtual void ProcessFrames(double* frames, int nFrames) = 0;
  virtual void OversamplingChanged() = 0;

  // Processes one interleaved stereo block in place: the subclass's frames, mixed with the dry
  // signal by mWetMix, through the oversampled path when the factor is 2 or more. Allocates
  // nothing: blocks longer than the prepared size are worked through in pieces, which gives
  // the same result as one piece.
  void ProcessBlock(double* frames, int nFrames);

  // Sizes the scratch blocks for pieces of up to maxFrames frames at the current factor.
  // Called outside the audio path; SetOversampling keeps the size in input frames.
  bool PrepareBlocks(int maxFrames);
  int PreparedFrames() const { return mPreparedFrames; }

  int32_t mProcessRate = 44100;
  int32_t mOversampling = 1;
  double mWetMix = 1.0;
  LowPass mUpsampleFilter;
  LowPass mDownsampleFilter;

protected:
  ~AudioProcessor() = default;

private:
  void DesignFilters();
  void MixWithDry(double* wet, const double* dry, int64_t nSamples) const;
  void ProcessPlain(double* frames, int nFrames);
  void ProcessOversampled(double* frames, int nFrames);

  int mRequestedFrames = 0;   // piece size asked for by PrepareBlocks
  int mPreparedFrames = 0;    // input frames per piece that the scratch blocks hold
  AlignedFrames mDryFrames;   // the dry copy (oversampled when oversampling)
  AlignedFrames mOverFrames;  // the oversampled block
};
