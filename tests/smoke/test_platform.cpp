// The 32-bit Windows build must compute and print numbers exactly as the 64-bit and the native
// builds do: display texts, saved state and the effect's gain curve depend on it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::uint64_t Bits(double v)
{
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::string Format(const char* fmt, double v)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

TEST(PlatformMaths, DoublesAreEvaluatedInTheirOwnPrecision)
{
  // x87 code keeps intermediates in 80-bit registers; SSE2 code rounds every step to double.
  EXPECT_EQ(FLT_EVAL_METHOD, 0);

  // 1e308 * 10 overflows a double but not an x87 register: SSE2 gives infinity.
  volatile double big = 1e308;
  volatile double ten = 10.0;
  double r = big * ten / ten;
  EXPECT_TRUE(std::isinf(r));

  // A sum whose last bit depends on rounding each step to double.
  volatile double tenth = 0.1;
  double sum = 0.0;
  for (int i = 0; i < 10; ++i) sum += tenth;
  EXPECT_EQ(Bits(sum), 0x3FEFFFFFFFFFFFFFull);
}

TEST(PlatformMaths, LibraryFunctionsMatchTheNativeResults)
{
  // Functions the effect's curves rest on (pow for the knob shapes, exp and log for the
  // recovery). The arguments are volatile so the compiler cannot fold the calls.
  volatile double half = 0.5, two = 2.0, one = 1.0, ten = 10.0;
  struct Case { double got; std::uint64_t want; const char* what; };
  const Case cases[] = {
    {std::pow(half, two), 0x3FD0000000000000ull, "pow(0.5, 2)"},
    {std::sqrt(two), 0x3FF6A09E667F3BCDull, "sqrt(2)"},
    {std::exp(one), 0x4005BF0A8B145769ull, "exp(1)"},
    {std::log(ten), 0x40026BB1BBB55516ull, "log(10)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bits(c.got), c.want) << c.what;
}

TEST(NumberFormatting, FixedAndShortestFormsAreTheSameEverywhere)
{
  struct Case { const char* fmt; double v; const char* want; };
  const Case cases[] = {
    {"%.1f", 0.25, "0.2"},      // exact tie: round half to even (C99), not away from zero
    {"%.1f", 0.35, "0.3"},      // 0.35 is stored just below the tie
    {"%.2f", 2.675, "2.67"},
    {"%.0f", 2.5, "2"},
    {"%.3f", -0.0, "-0.000"},
    {"%.17g", 0.1, "0.10000000000000001"},
    {"%.17g", 1.0 / 3.0, "0.33333333333333331"},
    {"%g", 1e-5, "1e-05"},      // two exponent digits, as C99 says (msvcrt prints three)
    {"%.6f", 120.0, "120.000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, c.v), c.want) << c.fmt << " of " << c.v;
}

TEST(NumberFormatting, PrintedDoublesReadBackBitForBit)
{
  const double values[] = {0.1, 1.0 / 3.0, 123456.789, 1e-300, 5e-324, 1.7976931348623157e308,
                           -2.5, 0.0, 0.54321};
  for (double v : values) {
    const std::string text = Format("%.17g", v);
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(Bits(back), Bits(v)) << text;
  }
}

TEST(BuildKind, PointerSizeMatchesTheTarget)
{
#if defined(_WIN64) || (!defined(_WIN32) && defined(__x86_64__))
  EXPECT_EQ(sizeof(void*), 8u);
#else
  EXPECT_EQ(sizeof(void*), 4u);
#endif
  EXPECT_EQ(sizeof(int), 4u);
  EXPECT_EQ(sizeof(long long), 8u);
  EXPECT_EQ(sizeof(double), 8u);
}
