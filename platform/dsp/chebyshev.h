#pragma once
// Chebyshev type II low-pass filters: design and in-place processing of interleaved frames.
//
// The design is the classic analog prototype (equiripple stop band, monotonic pass band)
// moved to the digital domain with the bilinear transform. The cutoff frequency is the edge
// of the stop band: at the cutoff the response is down by the stop-band attenuation, and it
// stays at least that far down from there up to half the sample rate. Below the cutoff the
// response falls monotonically from 1.0 at 0 Hz.
//
// The filter is a cascade of second-order sections (one first-order section for an odd order),
// each run in transposed direct form II, with its state held inline: nothing here allocates.

#include <cmath>
#include <cstring>

namespace Dsp
{

// What a design needs. The frequencies share one unit: a sample rate of 1.0 gives a cutoff as
// a fraction of the processing rate.
struct ChebyIIParams
{
  int order = 0;                // 1 ... the filter's maximum order
  double sampleRate = 0.0;      // > 0
  double cutoffFrequency = 0.0; // stop-band edge, > 0; at or above sampleRate / 2 the filter passes everything
  double stopBandDb = 0.0;      // attenuation of the stop band in dB, > 0
};

// One second-order section: y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2].
struct BiquadCoefs
{
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Designs the sections of a Chebyshev type II low-pass. Writes (order + 1) / 2 sections into
// sections, each normalised to a gain of 1.0 at 0 Hz; a cutoff at or above half the sample rate
// gives a single pass-through section. Returns the number of sections written, or 0 when the
// parameters are unusable (order outside 1 ... maxSections × 2, a rate, cutoff or attenuation
// that is not a positive finite number), in which case sections is left as it was.
int DesignChebyIILowPass(const ChebyIIParams& params, BiquadCoefs* sections, int maxSections);

// Magnitude of the response of a cascade at a frequency given as a fraction of the sample rate.
double CascadeMagnitude(const BiquadCoefs* sections, int nSections, double normalizedFrequency);

template <int MaxOrder, int Channels>
class ChebyIILowPass
{
  static_assert(MaxOrder >= 1 && Channels >= 1, "a filter needs an order and a channel");

public:
  static constexpr int kMaxSections = (MaxOrder + 1) / 2;

  ChebyIILowPass() { Reset(); }

  // Designs the filter. The state is kept, so a design may change while audio flows.
  // Returns false and keeps the previous design when the parameters are unusable.
  bool Design(const ChebyIIParams& params)
  {
    BiquadCoefs designed[kMaxSections];
    int n = DesignChebyIILowPass(params, designed, kMaxSections);
    if (n <= 0)
      return false;
    for (int s = 0; s < n; ++s)
      mSections[s] = designed[s];
    mSectionCount = n;
    return true;
  }

  // Clears the state of every section and channel.
  void Reset() { std::memset(mState, 0, sizeof(mState)); }

  // Filters nFrames interleaved frames (Channels samples each) in place.
  void Process(int nFrames, double* frames)
  {
    if (nFrames <= 0 || !frames)
      return;
    for (int i = 0; i < nFrames; ++i)
    {
      double* frame = frames + static_cast<long>(i) * Channels;
      for (int c = 0; c < Channels; ++c)
      {
        double x = frame[c];
        for (int s = 0; s < mSectionCount; ++s)
        {
          const BiquadCoefs& k = mSections[s];
          double* z = mState[s][c];
          double y = k.b0 * x + z[0];
          z[0] = k.b1 * x - k.a1 * y + z[1];
          z[1] = k.b2 * x - k.a2 * y;
          x = y;
        }
        frame[c] = x;
      }
    }
  }

  // Magnitude of the current design's response at a frequency relative to the design's rate.
  double Magnitude(double normalizedFrequency) const
  {
    return CascadeMagnitude(mSections, mSectionCount, normalizedFrequency);
  }

  int SectionCount() const { return mSectionCount; }
  const BiquadCoefs& SectionAt(int index) const { return mSections[index]; }

private:
  BiquadCoefs mSections[kMaxSections];
  int mSectionCount = 1; // a new filter passes everything
  double mState[kMaxSections][Channels][2];
};

} // namespace Dsp
