#include "effect/vennick.h"

#include "effect/framesimd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void Vennick::SetProcessRate(int rate)
{
  mEnvelope = 0.0;
  mEnvelopeRate = rate;
  mAttackCoef = std::exp(-1.0 / (rate * 0.001));
  mPulse.mGeneratorRate = rate;
  mProcessRate = rate;
}

namespace
{
// Runs the envelope over count frames with a constant target and scales both channels of each
// frame by the gain in one paired multiplication.
inline double RunEnvelope(double* frames, int count, double envelope, double x, double attackIn, double releaseIn,
                          double attack, double release)
{
  for (int k = 0; k < count; ++k)
  {
    envelope = Vennick::NextEnvelope(envelope, x, attackIn, releaseIn, attack, release);
    const double gain = 1.0 - envelope;
#if defined(TOLVANE_FRAMES_SSE2)
    double* frame = frames + 2 * k;
    _mm_storeu_pd(frame, _mm_mul_pd(_mm_loadu_pd(frame), _mm_set1_pd(gain)));
#else
    frames[2 * k] *= gain;
    frames[2 * k + 1] *= gain;
#endif
  }
  return envelope;
}
} // namespace

// The frames taken in runs over which the pulse level stays the same: run(at, count, envelope,
// x, attackIn, releaseIn) works through count frames from frame at with a constant target and
// returns the envelope after them.
template <class Run>
void Vennick::ForEachRun(int nFrames, Run&& run)
{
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
  int i = 0;
  while (i < nFrames)
  {
    // The cycle indices follow Oscillator::Advance, which from a position strictly between 0
    // and the period counts up by one per frame to the period.
    int count;
    int32_t firstIndex;
    if (position == 0 || position >= period)
    {
      firstIndex = Oscillator::Advance(position, period); // a single frame of index 0
      count = 1;
    }
    else
    {
      firstIndex = position + 1;
      int64_t last = period; // the run's last index
      if (firstIndex < highFrames && highFrames - 1 < last)
        last = highFrames - 1; // stop where the pulse falls
      count = static_cast<int>(std::min<int64_t>(last - firstIndex + 1, nFrames - i));
      position += count;
    }
    const bool high = PwmGenerator::LevelFor(firstIndex, highFrames) != 0.0;
    envelope = run(i, count, envelope, high ? xHigh : xLow, high ? attackInHigh : attackInLow,
                   high ? releaseInHigh : releaseInLow);
    i += count;
  }
  mPulse.mCyclePosition = position;
  mEnvelope = envelope;
}

void Vennick::ProcessFrames(double* frames, int nFrames)
{
  if (!frames || nFrames < 1)
    return;
  const double attack = mAttackCoef;
  const double release = mReleaseCoef;
  ForEachRun(nFrames, [=](int at, int count, double envelope, double x, double attackIn, double releaseIn) {
    return RunEnvelope(frames + 2 * static_cast<int64_t>(at), count, envelope, x, attackIn, releaseIn, attack,
                       release);
  });
}

void Vennick::ProcessChannels(const double* inL, const double* inR, double* outL, double* outR, int nFrames,
                              double& inPeak, double& outPeak)
{
  if (!inL || !inR || !outL || !outR || nFrames < 1)
    return;
  const double attack = mAttackCoef;
  const double release = mReleaseCoef;
  double peakIn = inPeak;
  double peakOut = outPeak;
  ForEachRun(nFrames, [&](int at, int count, double envelope, double x, double attackIn, double releaseIn) {
    const double* l = inL + at;
    const double* r = inR + at;
    double* ol = outL + at;
    double* orr = outR + at;
    double pi = peakIn, po = peakOut;
    for (int k = 0; k < count; ++k)
    {
      // Both samples are read before either output is written: in-place blocks work.
      const double left = l[k], right = r[k];
      pi = FrameSimd::PeakStep(pi, left);
      envelope = NextEnvelope(envelope, x, attackIn, releaseIn, attack, release);
      const double gain = 1.0 - envelope;
      const double scaled = left * gain;
      ol[k] = scaled;
      orr[k] = right * gain;
      po = FrameSimd::PeakStep(po, scaled);
    }
    peakIn = pi;
    peakOut = po;
    return envelope;
  });
  inPeak = peakIn;
  outPeak = peakOut;
}
