// Peak tracking for the level histories: a bar every perBar + 1 samples, twice the peak of the
// bar, carried over between calls; and the block helpers it and the processing use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/leveltracker.h"

namespace
{
struct Push
{
  int frame;
  double level;
  bool operator==(const Push& o) const { return frame == o.frame && level == o.level; }
};

// Plain per-frame model of the tracking.
std::vector<Push> Model(const std::vector<double>& left, int perBar, double peak = 0.0, int counter = 0)
{
  std::vector<Push> pushes;
  for (size_t i = 0; i < left.size(); ++i)
  {
    const double x = std::fabs(left[i]);
    if (x > peak)
      peak = x;
    if (counter < perBar)
      ++counter;
    else
    {
      pushes.push_back({static_cast<int>(i), 2 * peak});
      peak = 0;
      counter = 0;
    }
  }
  return pushes;
}

} // namespace

TEST(LevelTracker, BarsOfPerBarPlusOneFrames)
{
  const std::vector<double> left = {0.1, -0.3, 0.2, 0.05, -0.01, 0.02, 0.4, -0.2, 0.0};
  double peak = 0.0;
  int32_t counter = 0;
  std::vector<Push> got;
  int base = 0;
  LevelTracker::Track(left.data(), 9, 3, peak, counter, [&](double l) { got.push_back({base, l}); });
  // Bars end at frames 3 and 7: the push frame's own level counts.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].level, 0.6);
  EXPECT_EQ(got[1].level, 0.8);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(peak, 0.0);
}

// Whatever the split into calls, the pushes and their order are those of the per-frame model;
// perBar 0 or below pushes every frame; NaN levels are passed over.
TEST(LevelTracker, MatchesThePerFrameModelAcrossSplits)
{
  std::vector<double> left(5000);
  for (size_t i = 0; i < left.size(); ++i)
    left[i] = std::sin(0.001 * i * i) * (i % 97 == 0 ? 3.0 : 1.0);
  left[1234] = NAN;

  for (int perBar : {1176, 0, -5, 1, 7, 4999, 5000, 100000})
  {
    const std::vector<Push> expected = Model(left, perBar);
    for (int split : {1, 3, 64, 1177, 5000})
    {
      SCOPED_TRACE(testing::Message() << "perBar " << perBar << " split " << split);
      double peak = 0.0;
      int32_t counter = 0;
      std::vector<Push> got;
      for (int at = 0; at < 5000; at += split)
      {
        const int n = std::min(split, 5000 - at);
        // The frame of a push is known exactly when every call holds one frame.
        LevelTracker::Track(left.data() + at, n, perBar, peak, counter,
                            [&](double l) { got.push_back({split == 1 ? at : -1, l}); });
      }
      ASSERT_EQ(got.size(), expected.size());
      for (size_t k = 0; k < got.size(); ++k)
      {
        ASSERT_EQ(got[k].level, expected[k].level) << k;
        if (split == 1)
        {
          ASSERT_EQ(got[k].frame, expected[k].frame) << k;
        }
      }
    }
  }
}

// A bar length that shrinks below the count already reached ends the bar at the next frame.
TEST(LevelTracker, ShrunkenBarEndsAtOnce)
{
  const std::vector<double> samples = {0.5, 0.25};
  double peak = 0.1;
  int32_t counter = 900;
  int pushes = 0;
  double level = 0.0;
  LevelTracker::Track(samples.data(), 1, 100, peak, counter, [&](double l) { ++pushes; level = l; });
  EXPECT_EQ(pushes, 1);
  EXPECT_EQ(level, 1.0);
  EXPECT_EQ(counter, 0);
}

// Peak of a run: NaN passed over, every length and offset (the vector path and its tail).
TEST(FrameSimd, PeakOfRuns)
{
  std::vector<double> v(103);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = std::sin(1.7 * i) * (1 + 0.01 * i);
  v[40] = NAN;
  v[77] = -5.0;
  for (int start = 0; start < 5; ++start)
    for (int n = 0; start + n <= 103; ++n)
    {
      double expected = 0.25;
      for (int i = start; i < start + n; ++i)
        expected = std::fabs(v[i]) > expected ? std::fabs(v[i]) : expected;
      ASSERT_EQ(FrameSimd::PeakOf(v.data() + start, n, 0.25), expected) << start << " " << n;
    }
}

TEST(FrameSimd, InterleaveAndBack)
{
  for (int n : {0, 1, 2, 3, 8, 17})
  {
    std::vector<double> l(n), r(n), frames(2 * n), l2(n), r2(n);
    for (int i = 0; i < n; ++i)
    {
      l[i] = i + 0.5;
      r[i] = -i - 0.25;
    }
    FrameSimd::Interleave(l.data(), r.data(), frames.data(), n);
    for (int i = 0; i < n; ++i)
    {
      ASSERT_EQ(frames[2 * i], l[i]);
      ASSERT_EQ(frames[2 * i + 1], r[i]);
    }
    FrameSimd::Deinterleave(frames.data(), l2.data(), r2.data(), n);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(r2, r);
  }
}

// The fused passes of the processing: interleaving (or deinterleaving) while tracking the left
// channel gives the frames of the plain helpers and the pushes of the per-sample model.
TEST(LevelTracker, FusedPassesMatchTheModel)
{
  const int n = 3000;
  std::vector<double> left(n), right(n);
  for (int i = 0; i < n; ++i)
  {
    left[i] = std::cos(0.01 * i) * (i % 41 == 0 ? 2.0 : 0.7);
    right[i] = -0.5 * i;
  }
  left[17] = NAN;
  for (int perBar : {0, 3, 700, 5000})
  {
    SCOPED_TRACE(perBar);
    const std::vector<Push> expected = Model(left, perBar);
    for (int split : {1, 5, 3000})
    {
      std::vector<double> frames(2 * n), l2(n), r2(n);
      double peakIn = 0.0, peakOut = 0.0;
      int32_t countIn = 0, countOut = 0;
      std::vector<double> levelsIn, levelsOut;
      for (int at = 0; at < n; at += split)
      {
        const int m = std::min(split, n - at);
        LevelTracker::InterleaveAndTrack(left.data() + at, right.data() + at, frames.data() + 2 * at, m, perBar,
                                         peakIn, countIn, [&](double l) { levelsIn.push_back(l); });
        LevelTracker::DeinterleaveAndTrack(frames.data() + 2 * at, l2.data() + at, r2.data() + at, m, perBar,
                                           peakOut, countOut, [&](double l) { levelsOut.push_back(l); });
      }
      std::vector<double> plain(2 * n);
      FrameSimd::Interleave(left.data(), right.data(), plain.data(), n);
      ASSERT_EQ(std::memcmp(frames.data(), plain.data(), sizeof(double) * 2 * n), 0); // NaN included
      ASSERT_EQ(std::memcmp(l2.data(), left.data(), sizeof(double) * n), 0);
      EXPECT_EQ(r2, right);
      ASSERT_EQ(levelsIn.size(), expected.size());
      for (size_t k = 0; k < expected.size(); ++k)
      {
        ASSERT_EQ(levelsIn[k], expected[k].level);
        ASSERT_EQ(levelsOut[k], expected[k].level);
      }
    }
  }
}
