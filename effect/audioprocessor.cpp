#include "effect/audioprocessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double kStopBandDb = 9.0;
}

AudioProcessor::AudioProcessor()
{
}

void AudioProcessor::DesignFilters()
{
  // Half the rate before oversampling, relative to the oversampled rate. The product is
  // formed in 64 bits so that a large factor cannot overflow it.
  const int64_t overRate = static_cast<int64_t>(mProcessRate) * static_cast<int64_t>(mOversampling);
  Dsp::ChebyIIParams params;
  params.order = 6;
  params.sampleRate = 1.0;
  params.cutoffFrequency = (mProcessRate * 0.5) / static_cast<double>(overRate);
  params.stopBandDb = kStopBandDb;
  mUpsampleFilter.Design(params);
  mDownsampleFilter.Design(params);
}

void AudioProcessor::SetOversampling(int factor)
{
  if (factor < 1)
    factor = 1;
  mOversampling = factor;
  DesignFilters();
  if (mRequestedFrames > 0)
    PrepareBlocks(mRequestedFrames);
  OversamplingChanged();
}

void AudioProcessor::SetWetMix(double mix)
{
  mWetMix = mix;
}

void AudioProcessor::ResetFilters()
{
  mUpsampleFilter.Reset();
  mDownsampleFilter.Reset();
  DesignFilters();
}

void AudioProcessor::SetProcessRate(int rate)
{
  mProcessRate = rate;
}

bool AudioProcessor::PrepareBlocks(int maxFrames)
{
  if (maxFrames < 1)
    maxFrames = 1;
  mRequestedFrames = maxFrames;
  const int64_t factor = mOversampling > 1 ? mOversampling : 1;
  // An oversampled piece is handed to ProcessFrames as an int count of frames.
  const int64_t kMaxOverFrames = INT32_MAX / 2;
  if (factor > kMaxOverFrames)
  {
    mDryFrames.Resize(0);
    mOverFrames.Resize(0);
    mPreparedFrames = 0;
    return false;
  }
  if (maxFrames * factor > kMaxOverFrames)
    maxFrames = static_cast<int>(kMaxOverFrames / factor);
  const int64_t over = static_cast<int64_t>(maxFrames) * factor;
  bool ok = mDryFrames.Resize(over);
  if (ok && factor > 1)
    ok = mOverFrames.Resize(over);
  else if (ok)
    ok = mOverFrames.Resize(0);
  mPreparedFrames = ok ? maxFrames : 0;
  return ok;
}

void AudioProcessor::MixWithDry(double* wet, const double* dry, int64_t nSamples) const
{
  const double wetShare = mWetMix;
  const double dryShare = 1.0 - mWetMix;
  for (int64_t i = 0; i < nSamples; ++i)
    wet[i] = wet[i] * wetShare + dry[i] * dryShare;
}

void AudioProcessor::ProcessPlain(double* frames, int nFrames)
{
  double* dry = mDryFrames.Data();
  std::memcpy(dry, frames, sizeof(double) * 2 * static_cast<size_t>(nFrames));
  ProcessFrames(frames, nFrames);
  MixWithDry(frames, dry, 2L * nFrames);
}

void AudioProcessor::ProcessOversampled(double* frames, int nFrames)
{
  const int64_t n = mOversampling;
  const int64_t overFrames = n * nFrames;
  double* over = mOverFrames.Data();
  double* dry = mDryFrames.Data();

  // Zero-order hold: every input frame n times in a row.
  for (int64_t k = 0; k < nFrames; ++k)
    for (int64_t j = 0; j < n; ++j)
    {
      over[2 * (k * n + j)] = frames[2 * k];
      over[2 * (k * n + j) + 1] = frames[2 * k + 1];
    }
  mUpsampleFilter.Process(static_cast<int>(overFrames), over);
  std::memcpy(dry, over, sizeof(double) * 2 * static_cast<size_t>(overFrames));
  ProcessFrames(over, static_cast<int>(overFrames));
  MixWithDry(over, dry, 2 * overFrames);
  mDownsampleFilter.Process(static_cast<int>(overFrames), over);
  for (int64_t k = 0; k < nFrames; ++k)
  {
    frames[2 * k] = over[2 * k * n];
    frames[2 * k + 1] = over[2 * k * n + 1];
  }
}

void AudioProcessor::ProcessBlock(double* frames, int nFrames)
{
  if (!frames || nFrames < 1)
    return;

  if (mOversampling <= 1)
  {
    if (mWetMix == 1.0)
    {
      // The dry share is zero: for finite samples the mix would give back exactly the
      // processed frames, so it is skipped (and an infinite input stays infinite).
      ProcessFrames(frames, nFrames);
      return;
    }
    if (mPreparedFrames < 1 || mDryFrames.Frames() < mPreparedFrames)
      return; // no scratch: the block passes unchanged
    for (int done = 0; done < nFrames;)
    {
      const int piece = std::min(nFrames - done, mPreparedFrames);
      ProcessPlain(frames + 2L * done, piece);
      done += piece;
    }
    return;
  }

  const int64_t factor = mOversampling;
  if (mPreparedFrames < 1 || mOverFrames.Frames() < mPreparedFrames * factor ||
      mDryFrames.Frames() < mPreparedFrames * factor)
    return;
  for (int done = 0; done < nFrames;)
  {
    const int piece = std::min(nFrames - done, mPreparedFrames);
    ProcessOversampled(frames + 2L * done, piece);
    done += piece;
  }
}
