#pragma once
// The peak tracking that feeds a level history: the running peak of a channel, handed on once
// per bar. A sample first raises the peak; then, when the counter is below the bar length it is
// counted, otherwise the bar is complete: push receives twice the peak (a peak of 0.5 fills
// the bar) and peak and counter start again. A bar thus spans perBar + 1 samples; peak and
// counter carry over from one call to the next.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effect/framesimd.h"

namespace LevelTracker
{

// The tracking over n samples. runPeak (int at, int count, double peak) returns the running
// peak after samples at ... at + count - 1 (and may do other work over the same samples).
template <class RunPeak, class Push>
void TrackRuns(int n, int32_t perBar, double& peak, int32_t& counter, RunPeak&& runPeak, Push&& push)
{
  double p = peak;
  int32_t c = counter;
  int i = 0;
  while (i < n)
  {
    if (c < perBar)
    {
      // A run of samples that are only counted: their peak does not depend on the order.
      const int run = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(perBar) - c, n - i));
      p = runPeak(i, run, p);
      c += run;
      i += run;
      continue;
    }
    // This sample completes the bar.
    p = runPeak(i, 1, p);
    push(2.0 * p);
    p = 0.0;
    c = 0;
    ++i;
  }
  peak = p;
  counter = c;
}

// Two trackers over the same n samples, say the input and the output of a block, fed by one
// pass: runPeaks(int at, int count, double& peakA, double& peakB) raises both running peaks over
// samples at ... at + count - 1 (and may do other work over the same samples). Each tracker
// pushes exactly where TrackRuns would.
template <class RunPeaks, class PushA, class PushB>
void TrackRunsPaired(int n, int32_t perBar, double& peakA, int32_t& counterA, double& peakB, int32_t& counterB,
                     RunPeaks&& runPeaks, PushA&& pushA, PushB&& pushB)
{
  double pa = peakA, pb = peakB;
  int32_t ca = counterA, cb = counterB;
  int i = 0;
  while (i < n)
  {
    // Samples each tracker only counts from here on; 0 when this sample completes its bar.
    const int64_t countA = ca < perBar ? static_cast<int64_t>(perBar) - ca : 0;
    const int64_t countB = cb < perBar ? static_cast<int64_t>(perBar) - cb : 0;
    const int run = (countA == 0 || countB == 0) ? 1 : static_cast<int>(std::min<int64_t>(std::min(countA, countB), n - i));
    runPeaks(i, run, pa, pb);
    if (countA == 0)
    {
      pushA(2.0 * pa);
      pa = 0.0;
      ca = 0;
    }
    else
      ca += run;
    if (countB == 0)
    {
      pushB(2.0 * pb);
      pb = 0.0;
      cb = 0;
    }
    else
      cb += run;
    i += run;
  }
  peakA = pa;
  peakB = pb;
  counterA = ca;
  counterB = cb;
}

template <class Push>
void Track(const double* samples, int n, int32_t perBar, double& peak, int32_t& counter, Push&& push)
{
  TrackRuns(
      n, perBar, peak, counter, [samples](int at, int count, double p) { return FrameSimd::PeakOf(samples + at, count, p); }, push);
}

// Interleaves left and right into frames while tracking the left channel.
template <class Push>
void InterleaveAndTrack(const double* left, const double* right, double* frames, int n, int32_t perBar,
                        double& peak, int32_t& counter, Push&& push)
{
  TrackRuns(
      n, perBar, peak, counter,
      [=](int at, int count, double p) {
        return FrameSimd::InterleaveWithPeak(left + at, right + at, frames + 2 * static_cast<int64_t>(at), count, p);
      }, push);
}

// Deinterleaves frames into left and right while tracking the left channel.
template <class Push>
void DeinterleaveAndTrack(const double* frames, double* left, double* right, int n, int32_t perBar, double& peak,
                          int32_t& counter, Push&& push)
{
  TrackRuns(
      n, perBar, peak, counter,
      [=](int at, int count, double p) {
        return FrameSimd::DeinterleaveWithPeak(frames + 2 * static_cast<int64_t>(at), left + at, right + at, count, p);
      }, push);
}

} // namespace LevelTracker
