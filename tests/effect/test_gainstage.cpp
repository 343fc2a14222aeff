// The pulse generator and the gain stage: cycle indices, pulse levels, the envelope, the block
// entry with its mix, and the oversampled path.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "effect/vennick.h"

namespace
{
std::vector<double> Noise(int nFrames, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(2 * static_cast<size_t>(nFrames));
  for (double& x : v)
    x = dist(rng);
  return v;
}

std::vector<double> Ones(int nFrames)
{
  return std::vector<double>(2 * static_cast<size_t>(nFrames), 1.0);
}

// A gain stage whose envelope follows the pulse at once (both coefficients 0): each frame's
// gain is 1 - pulse level, which shows the pulse frame by frame.
void MakeInstant(Vennick& v, int period, double duty, int position)
{
  v.SetProcessRate(44100);
  v.mAttackCoef = 0.0;
  v.mReleaseCoef = 0.0;
  v.mDepth = 1.0;
  v.mPulse.mCyclePeriod = period;
  v.mPulse.mDutyCycle = duty;
  v.mPulse.mCyclePosition = position;
}
} // namespace

// From position 0 the indices run 0, 2, 3, ..., period, then 0 twice: a cycle takes
// period + 1 frames and index 1 never occurs. With period 0 the position alternates 1, 0.
TEST(PwmGenerator, CycleIndices)
{
  struct Case
  {
    int period, start;
    std::vector<int> indices, positions;
  };
  const Case cases[] = {
    {5, 0, {0, 2, 3, 4, 5, 0, 0, 2, 3, 4, 5, 0, 0}, {1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1}},
    {0, 0, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 1}},
    {3, 2, {3, 0, 0, 2}, {3, 0, 1, 2}},
    // A position beyond the period (the period shrank) wraps at once.
    {3, 9, {0, 0, 2}, {0, 1, 2}},
    // At the top of the int range nothing overflows.
    {INT_MAX, INT_MAX - 1, {INT_MAX, 0, 0, 2}, {INT_MAX, 0, 1, 2}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "period " << c.period << " from " << c.start);
    int32_t position = c.start;
    for (size_t i = 0; i < c.indices.size(); ++i)
    {
      EXPECT_EQ(Oscillator::Advance(position, c.period), c.indices[i]) << "frame " << i;
      EXPECT_EQ(position, c.positions[i]) << "frame " << i;
    }
  }
}

// The pulse is high for the indices below period × duty rounded to the nearest integer
// (halves away from zero).
TEST(PwmGenerator, LevelThreshold)
{
  struct Case
  {
    int period;
    double duty;
    int highFrames;
  };
  const Case cases[] = {
    {22050, 0.5, 11025}, {22050, 0.108, 2381}, {22050, 0.9, 19845}, {100, 0.004, 0},
    {100, 0.005, 1}, {10, 1.5, 15}, {0, 0.9, 0}, {1000, NAN, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.period << " × " << c.duty);
    PwmGenerator g;
    g.mCyclePeriod = c.period;
    g.mDutyCycle = c.duty;
    EXPECT_EQ(g.HighFrames(), c.highFrames);
    if (c.highFrames > 0)
    {
      EXPECT_EQ(g.LevelAt(c.highFrames - 1), 1.0);
    }
    EXPECT_EQ(g.LevelAt(c.highFrames), 0.0);
    EXPECT_EQ(g.LevelAt(0), c.highFrames > 0 ? 1.0 : 0.0);
  }
  // A threshold above the period keeps every index of the cycle high.
  PwmGenerator g;
  g.mCyclePeriod = 10;
  g.mDutyCycle = 1.5;
  for (int i = 0; i <= 10; ++i)
    EXPECT_EQ(g.LevelAt(i), 1.0);
}

// Through the gain stage: the pulse shape repeats every period + 1 frames; a pulse that rounds
// to no high frames, or a period of 0, never dips.
TEST(Vennick, PulseShapeThroughTheGain)
{
  Vennick v;
  MakeInstant(v, 5, 0.4, 0); // high for indices 0 and 1; index 1 never comes
  std::vector<double> frames = Ones(13);
  v.ProcessFrames(frames.data(), 13);
  const double expected[] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0};
  for (int i = 0; i < 13; ++i)
  {
    EXPECT_EQ(frames[2 * i], expected[i]) << i;
    EXPECT_EQ(frames[2 * i + 1], expected[i]) << i;
  }

  for (auto setup : {std::pair<int, double>(100, 0.004), std::pair<int, double>(0, 0.9)})
  {
    Vennick quiet;
    MakeInstant(quiet, setup.first, setup.second, 0);
    std::vector<double> f = Ones(500);
    quiet.ProcessFrames(f.data(), 500);
    for (double x : f)
      ASSERT_EQ(x, 1.0);
  }
}

// Depth 0: the envelope only decays by the release coefficient and the gain approaches 1.
// Depth 1: it rises with the 1 ms attack toward 1 (silence), then falls with the release.
TEST(Vennick, EnvelopeAttackAndRelease)
{
  Vennick v;
  v.SetProcessRate(44100);
  EXPECT_DOUBLE_EQ(v.mAttackCoef, std::exp(-1.0 / 44.1));
  EXPECT_NEAR(v.mAttackCoef, 0.97758, 1e-5);
  EXPECT_EQ(v.mEnvelope, 0.0);
  EXPECT_EQ(v.mEnvelopeRate, 44100);
  EXPECT_EQ(v.mPulse.mGeneratorRate, 44100);
  EXPECT_EQ(v.mProcessRate, 44100);

  const double r = std::exp(-1.0 / (44100 * 0.1));
  v.mReleaseCoef = r;
  v.mDepth = 0.0;
  v.mPulse.mCyclePeriod = 1000;
  v.mPulse.mDutyCycle = 0.5;
  v.mEnvelope = 0.8;
  std::vector<double> f = Ones(200);
  v.ProcessFrames(f.data(), 200);
  double env = 0.8;
  for (int i = 0; i < 200; ++i)
  {
    env = env * r;
    ASSERT_EQ(f[2 * i], 1.0 - env) << i;
  }

  // Depth 1, pulse high for the first 500 indices of a 1000-frame cycle.
  v.SetProcessRate(44100);
  v.mReleaseCoef = r;
  v.mDepth = 1.0;
  v.mPulse.mCyclePosition = 0;
  const double a = v.mAttackCoef;
  std::vector<double> g = Ones(1001);
  v.ProcessFrames(g.data(), 1001);
  env = 0.0;
  int32_t position = 0;
  for (int i = 0; i < 1001; ++i)
  {
    const int index = Oscillator::Advance(position, 1000);
    const double x = index < 500 ? 1.0 : 0.0;
    const double c = x > env ? a : r;
    env = (1 - c) * x + env * c;
    ASSERT_EQ(g[2 * i], 1.0 - env) << i;
  }
  EXPECT_LT(g[2 * 498], 2e-5); // near silence at the end of the dip (index 499)
  EXPECT_GT(g[2 * 1000], 0.1); // recovering with the 100 ms release after it
}

// The attack coefficient is taken only when the target is strictly above the envelope: at
// equality the release applies. (With these numbers the two give different results.)
TEST(Vennick, EqualTargetTakesTheRelease)
{
  Vennick v;
  MakeInstant(v, 1000, 0.5, 0);
  v.mAttackCoef = 0.3;
  v.mReleaseCoef = 0.7;
  v.mDepth = 0.1;
  v.mEnvelope = 0.1;
  ASSERT_NE((1 - 0.3) * 0.1 + 0.1 * 0.3, (1 - 0.7) * 0.1 + 0.1 * 0.7);
  std::vector<double> f = Ones(1);
  v.ProcessFrames(f.data(), 1);
  EXPECT_EQ(v.mEnvelope, (1 - 0.7) * 0.1 + 0.1 * 0.7);
}

// With the mix at 1.0 the block entry gives exactly the per-frame processing; with another mix
// it blends wet and dry as wet × mix + dry × (1 - mix), also over blocks longer than the
// prepared size.
TEST(Vennick, BlockEntryAndMix)
{
  const int n = 3000;
  const std::vector<double> input = Noise(n, 7);
  auto setup = [](Vennick& v) {
    v.SetProcessRate(48000);
    v.ResetFilters();
    v.mReleaseCoef = std::exp(-1.0 / (48000 * 0.05));
    v.mDepth = 0.8;
    v.mPulse.mCyclePeriod = 700;
    v.mPulse.mDutyCycle = 0.3;
    v.mPulse.mCyclePosition = 123;
    v.PrepareBlocks(1024);
  };

  Vennick frames, block;
  setup(frames);
  setup(block);
  std::vector<double> wet = input, out = input;
  frames.ProcessFrames(wet.data(), n);
  block.ProcessBlock(out.data(), n);
  EXPECT_EQ(out, wet);

  for (double mix : {0.5, 0.0, 0.25})
  {
    SCOPED_TRACE(mix);
    Vennick mixed;
    setup(mixed);
    mixed.SetWetMix(mix);
    std::vector<double> m = input;
    mixed.ProcessBlock(m.data(), n);
    for (size_t i = 0; i < m.size(); ++i)
      ASSERT_EQ(m[i], wet[i] * mix + input[i] * (1.0 - mix)) << i;
  }

  // Nothing to do for empty blocks or a null block.
  Vennick idle;
  setup(idle);
  idle.ProcessBlock(nullptr, 10);
  std::vector<double> one = input;
  idle.ProcessBlock(one.data(), 0);
  EXPECT_EQ(one, input);
  EXPECT_EQ(idle.mPulse.mCyclePosition, 123);
}

TEST(Vennick, OversamplingFactorIsAtLeastOne)
{
  for (auto c : {std::pair<int, int>(0, 1), std::pair<int, int>(-3, 1), std::pair<int, int>(1, 1),
                 std::pair<int, int>(4, 4)})
  {
    Vennick v;
    v.SetOversampling(c.first);
    EXPECT_EQ(v.mOversampling, c.second) << c.first;
  }
}

// The oversampled path: each frame held n times, low-passed at half the original rate,
// processed, low-passed again and decimated. Checked against the same steps done here with the
// filter kit, with a gain stage that leaves the signal alone (depth 0, envelope at rest).
TEST(Vennick, OversampledPath)
{
  const int n = 2500, factor = 2;
  std::vector<double> input(2 * n);
  for (int i = 0; i < n; ++i)
  {
    input[2 * i] = std::sin(0.01 * i);
    input[2 * i + 1] = 0.5 * std::sin(0.013 * i + 1.0);
  }

  Vennick v;
  v.SetProcessRate(44100);
  v.ResetFilters();
  v.mReleaseCoef = 0.99;
  v.mDepth = 0.0;
  v.mPulse.mCyclePeriod = 100;
  v.mPulse.mDutyCycle = 0.5;
  v.PrepareBlocks(512);
  v.SetOversampling(factor);
  std::vector<double> out = input;
  v.ProcessBlock(out.data(), n);

  Dsp::ChebyIIParams p;
  p.order = 6;
  p.sampleRate = 1.0;
  p.cutoffFrequency = 0.25;
  p.stopBandDb = 9.0;
  Dsp::ChebyIILowPass<6, 2> up, down;
  up.Design(p);
  down.Design(p);
  std::vector<double> over(2 * n * factor);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < factor; ++j)
    {
      over[2 * (k * factor + j)] = input[2 * k];
      over[2 * (k * factor + j) + 1] = input[2 * k + 1];
    }
  up.Process(n * factor, over.data());
  down.Process(n * factor, over.data());
  for (int k = 0; k < n; ++k)
  {
    ASSERT_NEAR(out[2 * k], over[2 * k * factor], 1e-12) << k;
    ASSERT_NEAR(out[2 * k + 1], over[2 * k * factor + 1], 1e-12) << k;
  }
  // A slow sine comes through at its level once the filters have settled.
  double peak = 0.0;
  for (int k = 1000; k < n; ++k)
    peak = std::max(peak, std::fabs(out[2 * k]));
  EXPECT_NEAR(peak, 1.0, 0.02);
}

// An absurd factor neither overflows the filter design nor the scratch sizes: the block passes
// unchanged.
TEST(Vennick, HugeOversamplingFactorIsHarmless)
{
  Vennick v;
  v.SetProcessRate(44100);
  v.ResetFilters();
  v.mDepth = 1.0;
  v.mPulse.mCyclePeriod = 100;
  v.mPulse.mDutyCycle = 0.5;
  v.PrepareBlocks(256);
  v.SetOversampling(INT_MAX);
  EXPECT_EQ(v.mOversampling, INT_MAX);
  std::vector<double> f = Noise(100, 3), copy = f;
  v.ProcessBlock(f.data(), 100);
  EXPECT_EQ(f, copy);
}

// Conversions to int32: truncation and rounding halves away from zero, saturating at the range
// ends, NaN giving 0.
TEST(EffectMath, Conversions)
{
  const struct
  {
    double v;
    int32_t truncated, rounded;
  } cases[] = {
    {0.0, 0, 0}, {2.5, 2, 3}, {-2.5, -2, -3}, {2.4999999999999996, 2, 2}, {5512.5, 5512, 5513},
    {-0.49999999999999994, 0, 0}, {0.49999999999999994, 0, 0}, {1e300, INT32_MAX, INT32_MAX},
    {-1e300, INT32_MIN, INT32_MIN}, {2147483647.4, INT32_MAX, INT32_MAX},
    {2147483647.5, INT32_MAX, INT32_MAX}, {-2147483648.5, INT32_MIN, INT32_MIN},
    {INFINITY, INT32_MAX, INT32_MAX}, {-INFINITY, INT32_MIN, INT32_MIN}, {NAN, 0, 0},
    {4503599627370497.0, INT32_MAX, INT32_MAX},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(EffectMath::TruncToInt32(c.v), c.truncated) << c.v;
    EXPECT_EQ(EffectMath::RoundToInt32(c.v), c.rounded) << c.v;
  }
  // Rounding agrees with std::round over a sweep of values inside the range.
  for (double v = -3000.0; v <= 3000.0; v += 0.125)
    ASSERT_EQ(EffectMath::RoundToInt32(v), static_cast<int32_t>(std::round(v))) << v;
}
