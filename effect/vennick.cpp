#include "effect/vennick.h"

#include <cmath>

void Vennick::SetProcessRate(int rate)
{
  mEnvelope = 0.0;
  mEnvelopeRate = rate;
  mAttackCoef = std::exp(-1.0 / (rate * 0.001));
  mPulse.mGeneratorRate = rate;
  mProcessRate = rate;
}

void Vennick::ProcessFrames(double* frames, int nFrames)
{
  if (!frames || nFrames < 1)
    return;

  // The pulse has two levels, so the envelope's target and its two input terms take two
  // values each; they are worked out once for the block.
  const int32_t period = mPulse.mCyclePeriod;
  const int32_t highFrames = mPulse.HighFrames();
  const double attack = mAttackCoef;
  const double release = mReleaseCoef;
  const double xHigh = std::fabs(1.0 * mDepth);
  const double xLow = std::fabs(0.0 * mDepth);
  const double attackInHigh = (1.0 - attack) * xHigh;
  const double releaseInHigh = (1.0 - release) * xHigh;
  const double attackInLow = (1.0 - attack) * xLow;
  const double releaseInLow = (1.0 - release) * xLow;

  int32_t position = mPulse.mCyclePosition;
  double envelope = mEnvelope;
  for (int i = 0; i < nFrames; ++i)
  {
    const int32_t index = Oscillator::Advance(position, period);
    const bool high = PwmGenerator::LevelFor(index, highFrames) != 0.0;
    const double x = high ? xHigh : xLow;
    envelope = NextEnvelope(envelope, x, high ? attackInHigh : attackInLow,
                            high ? releaseInHigh : releaseInLow, attack, release);
    const double gain = 1.0 - envelope;
    frames[2 * i] *= gain;
    frames[2 * i + 1] *= gain;
  }
  mPulse.mCyclePosition = position;
  mEnvelope = envelope;
}
