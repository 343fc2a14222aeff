#pragma once
// The peak tracking that feeds a level history: the running peak of the left channel of
// interleaved stereo frames, handed on once per bar. A frame first raises the peak; then, when
// the counter is below the bar length it is counted, otherwise the bar is complete: push
// receives twice the peak (a peak of 0.5 fills the bar) and peak and counter start again. A bar
// thus spans perBar + 1 frames; peak and counter carry over from one call to the next.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace LevelTracker
{

template <class Push>
void Track(const double* frames, int nFrames, int32_t perBar, double& peak, int32_t& counter, Push&& push)
{
  double p = peak;
  int32_t c = counter;
  int i = 0;
  while (i < nFrames)
  {
    if (c < perBar)
    {
      // A run of frames that are only counted. The largest of their levels does not depend on
      // the order in which it is found, so four running maxima are kept.
      const int run = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(perBar) - c, nFrames - i));
      const double* f = frames + 2 * static_cast<int64_t>(i);
      double m0 = p, m1 = 0.0, m2 = 0.0, m3 = 0.0;
      int k = 0;
      for (; k + 4 <= run; k += 4)
      {
        const double x0 = std::fabs(f[2 * k]), x1 = std::fabs(f[2 * k + 2]);
        const double x2 = std::fabs(f[2 * k + 4]), x3 = std::fabs(f[2 * k + 6]);
        m0 = x0 > m0 ? x0 : m0;
        m1 = x1 > m1 ? x1 : m1;
        m2 = x2 > m2 ? x2 : m2;
        m3 = x3 > m3 ? x3 : m3;
      }
      for (; k < run; ++k)
      {
        const double x = std::fabs(f[2 * k]);
        m0 = x > m0 ? x : m0;
      }
      m0 = m1 > m0 ? m1 : m0;
      m2 = m3 > m2 ? m3 : m2;
      p = m2 > m0 ? m2 : m0;
      c += run;
      i += run;
      continue;
    }
    const double x = std::fabs(frames[2 * static_cast<int64_t>(i)]);
    if (x > p)
      p = x;
    push(2.0 * p);
    p = 0.0;
    c = 0;
    ++i;
  }
  peak = p;
  counter = c;
}

} // namespace LevelTracker
