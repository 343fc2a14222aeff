#pragma once
// The seeds a random host driver runs, and the line that ends its run.
//
//   TOLVANE_RANDOMHOST_FIRST   the first seed (then one after another)
//   TOLVANE_RANDOMHOST_SEEDS   how many seeds (8 when only the first is set)
//   TOLVANE_RANDOMHOST_STEPS   the host's steps per seed
//
// Without the first two a driver runs the fixed set below, the same everywhere. Each seed is a test case
// of its own (its name carries the seed), and the run ends with one line:
//   seeds FIRST..LAST x STEPS steps: N failed
// A setting that is not a whole number in range stops the program at once, naming it: a run that
// meant other seeds never passes on the defaults.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace randomhost
{

// The fixed set, when no seed is set: seeds 1, 2, 3, 5, 8, 13, 21 and 34.
constexpr uint64_t kSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34};
constexpr int kDefaultSteps = 400;

// A whole number from the environment in [lowest, highest], or `otherwise` when it is not set.
inline uint64_t SettingOr(const char* name, uint64_t otherwise, uint64_t lowest, uint64_t highest)
{
  const char* text = std::getenv(name);
  if (!text || !*text) return otherwise;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*text == '-' || *end != '\0' || errno != 0 || value < lowest || value > highest)
  {
    std::fprintf(stderr, "%s=%s: not a whole number from %llu to %llu\n", name, text,
                 (unsigned long long)lowest, (unsigned long long)highest);
    std::fflush(stderr);
    std::exit(2);
  }
  return value;
}

inline int Steps()
{
  static const int steps = int(SettingOr("TOLVANE_RANDOMHOST_STEPS", kDefaultSteps, 1, 10000000));
  return steps;
}

inline std::vector<uint64_t> Seeds()
{
  const uint64_t count = SettingOr("TOLVANE_RANDOMHOST_SEEDS", 0, 1, 100000000);
  const bool firstSet = std::getenv("TOLVANE_RANDOMHOST_FIRST") != nullptr;
  if (count == 0 && !firstSet) return std::vector<uint64_t>(std::begin(kSeeds), std::end(kSeeds));
  const uint64_t first = SettingOr("TOLVANE_RANDOMHOST_FIRST", 1, 0, UINT64_MAX - 100000000);
  std::vector<uint64_t> seeds;
  for (uint64_t i = 0; i < (count ? count : std::size(kSeeds)); ++i) seeds.push_back(first + i);
  return seeds;
}

// The tally of the seeds that ran, printed when the program's cases are done.
class SeedTally : public ::testing::Environment
{
public:
  static SeedTally& Get()
  {
    static SeedTally* tally = static_cast<SeedTally*>(::testing::AddGlobalTestEnvironment(new SeedTally));
    return *tally;
  }
  void Ran(uint64_t seed, bool failed)
  {
    if (mRan == 0 || seed < mLowest) mLowest = seed;
    if (mRan == 0 || seed > mHighest) mHighest = seed;
    ++mRan;
    if (failed) ++mFailed;
  }
  void TearDown() override
  {
    if (mRan == 0) return;
    std::printf("seeds %llu..%llu x %d steps: %llu failed\n", (unsigned long long)mLowest,
                (unsigned long long)mHighest, Steps(), (unsigned long long)mFailed);
    std::fflush(stdout);
  }

private:
  uint64_t mRan = 0, mFailed = 0, mLowest = 0, mHighest = 0;
};

// Registers the tally before the cases run (a namespace-scope use in each driver's file).
inline bool RegisterSeedTally()
{
  SeedTally::Get();
  return true;
}

}  // namespace randomhost

// A driver's test: one case per seed, a DriverType made with the seed running its host for
// Steps() steps, its record read afterwards.
#define TOLVANE_RANDOM_HOST_SEEDS(Suite, DriverType)                                                \
  class Suite : public ::testing::TestWithParam<uint64_t>                                          \
  {                                                                                                \
  };                                                                                               \
  TEST_P(Suite, EveryOrderOfHostCallsAndAnswersKeepsTheRules)                                      \
  {                                                                                                \
    DriverType driver(GetParam());                                                                 \
    driver.Run(::randomhost::Steps());                                                             \
    const bool failed = driver.host.record.Failed();                                               \
    ::randomhost::SeedTally::Get().Ran(GetParam(), failed);                                        \
    EXPECT_FALSE(failed) << "seed " << GetParam() << " (" << ::randomhost::Steps() << " steps)\n"  \
                         << driver.host.record.Report();                                           \
  }                                                                                                \
  const bool Suite##TallyRegistered = ::randomhost::RegisterSeedTally();                           \
  INSTANTIATE_TEST_SUITE_P(Seeds, Suite, ::testing::ValuesIn(::randomhost::Seeds()),               \
                           [](const ::testing::TestParamInfo<uint64_t>& info) {                    \
                             return "seed" + std::to_string(info.param);                           \
                           })
