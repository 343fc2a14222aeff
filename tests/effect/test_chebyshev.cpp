// The Chebyshev type II low-pass of the filter kit: response, stability, processing, bad designs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dsp/chebyshev.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

Dsp::ChebyIIParams Params(int order, double cutoff, double stopDb = 9.0, double rate = 1.0)
{
  Dsp::ChebyIIParams p;
  p.order = order;
  p.sampleRate = rate;
  p.cutoffFrequency = cutoff;
  p.stopBandDb = stopDb;
  return p;
}

double Db(double magnitude)
{
  return 20.0 * std::log10(magnitude);
}

// Steady-state gain of a processed sine on both channels, measured after the transient by
// correlating with the sine and cosine of the test frequency.
void MeasureSineGain(Dsp::ChebyIILowPass<6, 2>& filter, double f, double* left, double* right)
{
  const int n = 40000, settle = 20000;
  std::vector<double> frames(2 * n);
  for (int i = 0; i < n; ++i)
  {
    frames[2 * i] = std::sin(2 * kPi * f * i);
    frames[2 * i + 1] = 0.5 * std::sin(2 * kPi * f * i);
  }
  filter.Reset();
  filter.Process(n, frames.data());
  double sl = 0, cl = 0, sr = 0, cr = 0;
  for (int i = settle; i < n; ++i)
  {
    const double s = std::sin(2 * kPi * f * i), c = std::cos(2 * kPi * f * i);
    sl += frames[2 * i] * s;
    cl += frames[2 * i] * c;
    sr += frames[2 * i + 1] * s;
    cr += frames[2 * i + 1] * c;
  }
  const double m = n - settle;
  *left = 2.0 / m * std::hypot(sl, cl);
  *right = 2.0 / m * std::hypot(sr, cr) / 0.5;
}
} // namespace

// For a range of cutoffs: unity at 0 Hz, the stop-band attenuation reached exactly at the
// cutoff and held up to half the rate, a pass band that falls monotonically.
TEST(ChebyIILowPass, ResponseShape)
{
  for (double cutoff : {0.01, 0.05, 0.125, 0.25, 0.3, 0.45})
  {
    SCOPED_TRACE(cutoff);
    Dsp::ChebyIILowPass<6, 2> f;
    ASSERT_TRUE(f.Design(Params(6, cutoff)));
    EXPECT_EQ(f.SectionCount(), 3);
    EXPECT_NEAR(f.Magnitude(0.0), 1.0, 1e-12);
    EXPECT_NEAR(Db(f.Magnitude(cutoff)), -9.0, 1e-6);

    double worstStop = -1000.0;
    for (int k = 0; k <= 2000; ++k)
    {
      const double fr = cutoff + (0.5 - cutoff) * k / 2000.0;
      worstStop = std::max(worstStop, Db(f.Magnitude(fr)));
    }
    EXPECT_LE(worstStop, -9.0 + 1e-6);

    double previous = f.Magnitude(0.0);
    for (int k = 1; k <= 1000; ++k)
    {
      const double m = f.Magnitude(cutoff * k / 1000.0);
      EXPECT_LE(m, previous + 1e-12) << "pass band rises at " << cutoff * k / 1000.0;
      previous = m;
    }
    // Well inside the pass band the signal is barely touched.
    EXPECT_GT(f.Magnitude(cutoff * 0.1), 0.99);
  }
}

// The stop band is equiripple: its peaks touch the attenuation several times between the
// cutoff and half the rate (order 6 gives three zeros of transmission there).
TEST(ChebyIILowPass, StopBandHasTransmissionZeros)
{
  Dsp::ChebyIILowPass<6, 2> f;
  ASSERT_TRUE(f.Design(Params(6, 0.1)));
  int nulls = 0;
  double a = f.Magnitude(0.1), b = f.Magnitude(0.1001);
  for (int k = 2; k <= 4000; ++k)
  {
    const double c = f.Magnitude(0.1 + 0.4 * k / 4000.0);
    if (b < a && b < c && b < 1e-2)
      ++nulls;
    a = b;
    b = c;
  }
  EXPECT_EQ(nulls, 3);
}

// Every section's poles lie inside the unit circle, and an impulse dies away.
TEST(ChebyIILowPass, StableForEveryOrderAndCutoff)
{
  for (int order = 1; order <= 6; ++order)
    for (double cutoff : {0.001, 0.02, 0.1, 0.25, 0.4, 0.499})
    {
      SCOPED_TRACE(testing::Message() << "order " << order << " cutoff " << cutoff);
      Dsp::ChebyIILowPass<6, 2> f;
      ASSERT_TRUE(f.Design(Params(order, cutoff)));
      EXPECT_EQ(f.SectionCount(), (order + 1) / 2);
      for (int s = 0; s < f.SectionCount(); ++s)
      {
        const Dsp::BiquadCoefs& q = f.SectionAt(s);
        EXPECT_LT(std::fabs(q.a2), 1.0);
        EXPECT_LT(std::fabs(q.a1), 1.0 + q.a2);
      }
      std::vector<double> frames(2 * 400000, 0.0);
      frames[0] = 1.0;
      frames[1] = -1.0;
      f.Process(400000, frames.data());
      double tail = 0.0;
      for (int i = 390000; i < 400000; ++i)
        tail = std::max(tail, std::fabs(frames[2 * i]) + std::fabs(frames[2 * i + 1]));
      EXPECT_LT(tail, 1e-9);
      for (double v : frames)
        ASSERT_TRUE(std::isfinite(v));
    }
}

// What the processing does to a sine matches the designed response, on both channels, and the
// two channels do not leak into each other.
TEST(ChebyIILowPass, ProcessingFollowsTheDesign)
{
  Dsp::ChebyIILowPass<6, 2> f;
  ASSERT_TRUE(f.Design(Params(6, 0.25)));
  for (double fr : {0.01, 0.1, 0.2, 0.3, 0.4})
  {
    double l, r;
    MeasureSineGain(f, fr, &l, &r);
    EXPECT_NEAR(l, f.Magnitude(fr), 2e-3) << fr;
    EXPECT_NEAR(r, f.Magnitude(fr), 2e-3) << fr;
  }

  std::vector<double> frames(2 * 1000, 0.0);
  for (int i = 0; i < 1000; ++i)
    frames[2 * i] = std::sin(0.1 * i);
  f.Reset();
  f.Process(1000, frames.data());
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(frames[2 * i + 1], 0.0);
}

// Processing a block in pieces gives what one piece gives; Reset forgets the past.
TEST(ChebyIILowPass, StateCarriesOverAndResets)
{
  std::vector<double> input(2 * 777);
  for (size_t i = 0; i < input.size(); ++i)
    input[i] = std::sin(0.37 * i) + 0.25 * std::cos(1.3 * i);

  Dsp::ChebyIILowPass<6, 2> whole, pieces;
  whole.Design(Params(6, 0.2));
  pieces.Design(Params(6, 0.2));
  std::vector<double> a = input, b = input;
  whole.Process(777, a.data());
  pieces.Process(100, b.data());
  pieces.Process(677, b.data() + 200);
  EXPECT_EQ(a, b);

  std::vector<double> c = input;
  pieces.Reset();
  pieces.Process(777, c.data());
  EXPECT_EQ(a, c);
}

// Designs that cannot be made are refused and leave the filter as it was; a cutoff at or above
// half the rate passes everything; the rate scales the cutoff.
TEST(ChebyIILowPass, DesignLimits)
{
  Dsp::ChebyIILowPass<6, 2> f;
  ASSERT_TRUE(f.Design(Params(6, 0.1)));
  const double before = f.Magnitude(0.05);
  const Dsp::ChebyIIParams bad[] = {
    Params(0, 0.1), Params(7, 0.1), Params(-2, 0.1), Params(6, 0.0), Params(6, -0.1),
    Params(6, NAN), Params(6, 0.1, 0.0), Params(6, 0.1, NAN), Params(6, 0.1, 9.0, 0.0),
    Params(6, 0.1, 9.0, INFINITY),
  };
  for (const Dsp::ChebyIIParams& p : bad)
  {
    EXPECT_FALSE(f.Design(p));
    EXPECT_EQ(f.Magnitude(0.05), before);
  }

  Dsp::ChebyIILowPass<6, 2> open;
  ASSERT_TRUE(open.Design(Params(6, 0.5)));
  std::vector<double> frames = {0.5, -0.25, 1.0, 2.0, -3.0, 0.125};
  std::vector<double> copy = frames;
  open.Process(3, frames.data());
  EXPECT_EQ(frames, copy);
  ASSERT_TRUE(open.Design(Params(6, 30000.0, 9.0, 44100.0)));
  open.Process(3, frames.data());
  EXPECT_EQ(frames, copy);

  Dsp::ChebyIILowPass<6, 2> hz;
  ASSERT_TRUE(hz.Design(Params(6, 4410.0, 9.0, 44100.0)));
  EXPECT_NEAR(Db(hz.Magnitude(0.1)), -9.0, 1e-6);

  // A new filter passes everything until it is designed.
  Dsp::ChebyIILowPass<6, 2> fresh;
  fresh.Process(3, frames.data());
  EXPECT_EQ(frames, copy);
}
