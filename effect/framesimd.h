#pragma once
// Whole-block helpers of the effect's processing: interleaving two channels into stereo frames
// and back, and the largest magnitude in a run of samples. SSE2 where the target has it.

#include <cmath>

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define TOLVANE_FRAMES_SSE2 1
#endif

namespace FrameSimd
{

// The peak after one more sample x: |x| replaces it when greater (so NaN is passed over).
inline double PeakStep(double peak, double x)
{
  const double a = std::fabs(x);
  return a > peak ? a : peak;
}

#if defined(TOLVANE_FRAMES_SSE2)
// All bits of each lane but the sign: and-ed with samples it gives their magnitudes.
inline __m128d MagnitudeMask()
{
  return _mm_castsi128_pd(_mm_set_epi32(0x7fffffff, -1, 0x7fffffff, -1));
}

// The greater of the two lanes of a vector of running peaks.
inline double LargerLane(__m128d m)
{
  const double a = _mm_cvtsd_f64(m), b = _mm_cvtsd_f64(_mm_unpackhi_pd(m, m));
  return a > b ? a : b;
}
#endif

// frames[2i] = left[i], frames[2i + 1] = right[i].
inline void Interleave(const double* left, const double* right, double* frames, int n)
{
  int i = 0;
#if defined(TOLVANE_FRAMES_SSE2)
  for (; i + 2 <= n; i += 2)
  {
    const __m128d l = _mm_loadu_pd(left + i);
    const __m128d r = _mm_loadu_pd(right + i);
    _mm_storeu_pd(frames + 2 * i, _mm_unpacklo_pd(l, r));
    _mm_storeu_pd(frames + 2 * i + 2, _mm_unpackhi_pd(l, r));
  }
#endif
  for (; i < n; ++i)
  {
    frames[2 * i] = left[i];
    frames[2 * i + 1] = right[i];
  }
}

// left[i] = frames[2i], right[i] = frames[2i + 1].
inline void Deinterleave(const double* frames, double* left, double* right, int n)
{
  int i = 0;
#if defined(TOLVANE_FRAMES_SSE2)
  for (; i + 2 <= n; i += 2)
  {
    const __m128d a = _mm_loadu_pd(frames + 2 * i);
    const __m128d b = _mm_loadu_pd(frames + 2 * i + 2);
    _mm_storeu_pd(left + i, _mm_unpacklo_pd(a, b));
    _mm_storeu_pd(right + i, _mm_unpackhi_pd(a, b));
  }
#endif
  for (; i < n; ++i)
  {
    left[i] = frames[2 * i];
    right[i] = frames[2 * i + 1];
  }
}

// The running peak after n samples: for each sample x in turn, |x| replaces the peak when it
// is greater (so NaN samples are passed over). peak must not be negative; the result does not
// depend on the order in which the samples are looked at.
inline double PeakOf(const double* samples, int n, double peak)
{
  int i = 0;
#if defined(TOLVANE_FRAMES_SSE2)
  if (n >= 8)
  {
    const __m128d magnitude = MagnitudeMask();
    __m128d m0 = _mm_set1_pd(peak), m1 = m0, m2 = m0, m3 = m0;
    for (; i + 8 <= n; i += 8)
    {
      // max(x, m) keeps m when x is NaN, like "x > m ? x : m".
      m0 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(samples + i), magnitude), m0);
      m1 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(samples + i + 2), magnitude), m1);
      m2 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(samples + i + 4), magnitude), m2);
      m3 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(samples + i + 6), magnitude), m3);
    }
    peak = LargerLane(_mm_max_pd(_mm_max_pd(m0, m1), _mm_max_pd(m2, m3)));
  }
#endif
  for (; i < n; ++i)
    peak = PeakStep(peak, samples[i]);
  return peak;
}

// Interleave and PeakOf (of the left channel) in one pass.
inline double InterleaveWithPeak(const double* left, const double* right, double* frames, int n, double peak)
{
  int i = 0;
#if defined(TOLVANE_FRAMES_SSE2)
  if (n >= 4)
  {
    const __m128d magnitude = MagnitudeMask();
    __m128d m0 = _mm_set1_pd(peak), m1 = m0;
    for (; i + 4 <= n; i += 4)
    {
      const __m128d l0 = _mm_loadu_pd(left + i), r0 = _mm_loadu_pd(right + i);
      const __m128d l1 = _mm_loadu_pd(left + i + 2), r1 = _mm_loadu_pd(right + i + 2);
      _mm_storeu_pd(frames + 2 * i, _mm_unpacklo_pd(l0, r0));
      _mm_storeu_pd(frames + 2 * i + 2, _mm_unpackhi_pd(l0, r0));
      _mm_storeu_pd(frames + 2 * i + 4, _mm_unpacklo_pd(l1, r1));
      _mm_storeu_pd(frames + 2 * i + 6, _mm_unpackhi_pd(l1, r1));
      m0 = _mm_max_pd(_mm_and_pd(l0, magnitude), m0);
      m1 = _mm_max_pd(_mm_and_pd(l1, magnitude), m1);
    }
    peak = LargerLane(_mm_max_pd(m0, m1));
  }
#endif
  for (; i < n; ++i)
  {
    frames[2 * i] = left[i];
    frames[2 * i + 1] = right[i];
    peak = PeakStep(peak, left[i]);
  }
  return peak;
}

// Deinterleave and PeakOf (of the left channel) in one pass.
inline double DeinterleaveWithPeak(const double* frames, double* left, double* right, int n, double peak)
{
  int i = 0;
#if defined(TOLVANE_FRAMES_SSE2)
  if (n >= 4)
  {
    const __m128d magnitude = MagnitudeMask();
    __m128d m0 = _mm_set1_pd(peak), m1 = m0;
    for (; i + 4 <= n; i += 4)
    {
      const __m128d a0 = _mm_loadu_pd(frames + 2 * i), b0 = _mm_loadu_pd(frames + 2 * i + 2);
      const __m128d a1 = _mm_loadu_pd(frames + 2 * i + 4), b1 = _mm_loadu_pd(frames + 2 * i + 6);
      const __m128d l0 = _mm_unpacklo_pd(a0, b0), l1 = _mm_unpacklo_pd(a1, b1);
      _mm_storeu_pd(left + i, l0);
      _mm_storeu_pd(right + i, _mm_unpackhi_pd(a0, b0));
      _mm_storeu_pd(left + i + 2, l1);
      _mm_storeu_pd(right + i + 2, _mm_unpackhi_pd(a1, b1));
      m0 = _mm_max_pd(_mm_and_pd(l0, magnitude), m0);
      m1 = _mm_max_pd(_mm_and_pd(l1, magnitude), m1);
    }
    peak = LargerLane(_mm_max_pd(m0, m1));
  }
#endif
  for (; i < n; ++i)
  {
    left[i] = frames[2 * i];
    right[i] = frames[2 * i + 1];
    peak = PeakStep(peak, left[i]);
  }
  return peak;
}

} // namespace FrameSimd
