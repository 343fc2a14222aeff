// Peak tracking for the level histories: a bar every perBar + 1 frames, twice the peak of the
// bar, carried over between calls.
#include <gtest/gtest.h>

#include <cmath>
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

std::vector<double> Interleave(const std::vector<double>& left)
{
  std::vector<double> f(2 * left.size());
  for (size_t i = 0; i < left.size(); ++i)
  {
    f[2 * i] = left[i];
    f[2 * i + 1] = 100.0; // the right channel is never looked at
  }
  return f;
}
} // namespace

TEST(LevelTracker, BarsOfPerBarPlusOneFrames)
{
  const std::vector<double> left = {0.1, -0.3, 0.2, 0.05, -0.01, 0.02, 0.4, -0.2, 0.0};
  const std::vector<double> frames = Interleave(left);
  double peak = 0.0;
  int32_t counter = 0;
  std::vector<Push> got;
  int base = 0;
  LevelTracker::Track(frames.data(), 9, 3, peak, counter, [&](double l) { got.push_back({base, l}); });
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
  const std::vector<double> frames = Interleave(left);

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
        LevelTracker::Track(frames.data() + 2 * at, n, perBar, peak, counter,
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
  const std::vector<double> frames = Interleave({0.5, 0.25});
  double peak = 0.1;
  int32_t counter = 900;
  int pushes = 0;
  double level = 0.0;
  LevelTracker::Track(frames.data(), 1, 100, peak, counter, [&](double l) { ++pushes; level = l; });
  EXPECT_EQ(pushes, 1);
  EXPECT_EQ(level, 1.0);
  EXPECT_EQ(counter, 0);
}
