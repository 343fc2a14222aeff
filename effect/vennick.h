#pragma once
// The gain stage: follows the pulse, scaled by the depth, with a one-pole envelope (fixed 1 ms
// attack, settable release) and multiplies both channels of every frame by 1 - envelope.

#include <cstdint>

#include "effect/audioprocessor.h"
#include "effect/pwmgenerator.h"

class Vennick : public AudioProcessor
{
public:
  Vennick() = default;

  void SetProcessRate(int rate) override;
  void ProcessFrames(double* frames, int nFrames) override;
  void OversamplingChanged() override {}

  // What ProcessFrames does to interleaved frames, on a block held as two channels: reads the
  // input channels and writes the scaled frames to the output channels (an output may be the
  // very same array as an input). Also raises inPeak and outPeak to the largest magnitude of the
  // left input and the left output (NaN samples passed over), so that the block is read and
  // written only once. Only the plain path: no oversampling, no dry share.
  void ProcessChannels(const double* inL, const double* inR, double* outL, double* outR, int nFrames,
                       double& inPeak, double& outPeak);

  // One step of the envelope toward x. attackIn and releaseIn are (1 - attack) × x and
  // (1 - release) × x, worked out ahead because x takes only a few values; the coefficient
  // is the attack only while x is strictly above the envelope.
  static inline double NextEnvelope(double envelope, double x, double attackIn, double releaseIn,
                                    double attackCoef, double releaseCoef)
  {
    return x > envelope ? attackIn + envelope * attackCoef : releaseIn + envelope * releaseCoef;
  }

  double mEnvelope = 0.0;
  int32_t mEnvelopeRate = 0;
  double mAttackCoef = 0.0;
  double mReleaseCoef = 0.0;
  PwmGenerator mPulse;
  double mDepth = 0.0;

private:
  template <class Run>
  void ForEachRun(int nFrames, Run&& run);
};
