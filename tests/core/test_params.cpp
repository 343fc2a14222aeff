// Parameter configuration, normalised mapping, quantisation and display texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/iplugparam.h"

namespace
{
// The buffer is pre-filled with 'x' and only size is handed to FormatDisplayText. The returned
// string therefore shows exactly what was written up to its terminator, and size can be set below
// the 64 bytes to test cutting.
std::string Display(const IPlugParameter& p, double value, bool isNormalized, bool useTexts, int size = 32)
{
  char text[64];
  memset(text, 'x', sizeof(text));
  p.FormatDisplayText(value, isNormalized, text, useTexts, size);
  return text;
}

// Builds a choice parameter with default 2 and a label for each value 0..5. The caller owns it and
// must delete it.
IPlugParameter* MakeSync()
{
  IPlugParameter* p = new IPlugParameter;
  p->ConfigureChoice("Sync.", 2, 6);
  const char* texts[] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};
  for (int i = 0; i < 6; ++i) p->AddDisplayText(i, texts[i]);
  return p;
}

TEST(IPlugParameter, StartsUnconfigured)
{
  IPlugParameter p;
  EXPECT_EQ(p.mKind, kKindNone);
  EXPECT_EQ(p.mRangeMin, 0.0);
  EXPECT_EQ(p.mRangeMax, 1.0);
  EXPECT_EQ(p.mStepSize, 1.0);
  EXPECT_EQ(p.mCurveExponent, 1.0);
  EXPECT_TRUE(p.mAutomatable);
  EXPECT_STREQ(p.GetParamName(), "");
}

TEST(IPlugParameter, DecimalsFollowTheStep)
{
  const struct
  {
    double step;
    int decimals;
  } cases[] = {{0.1, 1}, {0.01, 2}, {0.25, 2}, {1.0, 0}, {0.0000001, 6}, {5.0, 0}};
  for (const auto& c : cases)
  {
    IPlugParameter p;
    p.ConfigureContinuous("x", 0, 0, 10, c.step);
    EXPECT_EQ(p.mDecimals, c.decimals) << c.step;
  }
}

TEST(IPlugParameter, ConfigureKeepsRangeAtLeastOneStepAndKindOnce)
{
  IPlugParameter p;
  // A range of 0..0 is widened to one step, so the maximum becomes 1.
  p.ConfigureContinuous("x", 0, 0, 0, 1);
  EXPECT_EQ(p.mRangeMax, 1.0);
  EXPECT_EQ(p.mKind, kKindContinuous);

  IPlugParameter q;
  q.ConfigureContinuous("x", 7, 0, 5, 1, "", "", 3.0);
  // A default of 7 outside 0..5 is stored unclamped.
  EXPECT_EQ(q.mPlainValue, 7.0);  // the default is kept as given
  EXPECT_EQ(q.mCurveExponent, 3.0);
  // The kind stays continuous, and only the exponent is the point here.
  q.ConfigureContinuous("y", 1, 0, 5, 1, "", "", 0.0);  // shape 0 keeps the exponent
  EXPECT_EQ(q.mCurveExponent, 3.0);

  IPlugParameter* sync = MakeSync();
  EXPECT_EQ(sync->mKind, kKindChoice);
  EXPECT_EQ(sync->mRangeMin, 0.0);
  EXPECT_EQ(sync->mRangeMax, 5.0);
  EXPECT_EQ(sync->mStepSize, 0.1);
  EXPECT_EQ(sync->mDecimals, 1);
  EXPECT_EQ(sync->mPlainValue, 2.0);
  // The kind is set only once, so reconfiguring as continuous leaves it Choice.
  sync->ConfigureContinuous("again", 0, 0, 1, 1);
  EXPECT_EQ(sync->mKind, kKindChoice);
  delete sync;
}

TEST(IPlugParameter, LongTextsAreCut)
{
  IPlugParameter p;
  const std::string longText(100, 'n');
  p.ConfigureContinuous(longText.c_str(), 0, 0, 1, 1, longText.c_str(), longText.c_str());
  p.AddDisplayText(0, longText.c_str());
  // Name, group, unit and display texts are each cut to 31 characters, leaving room for a
  // terminator.
  EXPECT_EQ(std::string(p.GetParamName()), std::string(31, 'n'));
  EXPECT_EQ(std::string(p.GetGroupName()), std::string(31, 'n'));
  EXPECT_EQ(std::string(p.mUnitLabel), std::string(31, 'n'));
  EXPECT_EQ(std::string(p.DisplayTextForValue(0)), std::string(31, 'n'));
  // Null texts give empty strings.
  p.ConfigureContinuous(nullptr, 0, 0, 1, 1, nullptr, nullptr);
  EXPECT_STREQ(p.GetParamName(), "");
}

// The normalised input is held to 0..1, mapped as min + (max - min) * n^exponent, then rounded to
// the step. For sync, 0.46 * 5 = 2.3 at step 0.1. For squared, 0.5² * 100 = 25. For whole, 0.42 *
// 10 = 4.2 gives 4.
TEST(IPlugParameter, SetFromNormalizedMapsAndQuantises)
{
  IPlugParameter* sync = MakeSync();
  IPlugParameter squared, whole, linear;
  squared.ConfigureContinuous("sq", 0, 0, 100, 0.01, "", "", 2.0);
  whole.ConfigureContinuous("w", 0, 0, 10, 1);
  linear.ConfigureContinuous("l", 1, 1, 100, 1);

  const struct
  {
    IPlugParameter* param;
    double normalized;
    double expected;
  } cases[] = {
      {sync, 0.46, 2.3},  // tenths, not whole choices
      {sync, 1.0, 5.0},
      {&squared, 0.5, 25.0},
      {&squared, 1.0, 100.0},
      {&whole, 0.25, 3.0},  // 2.5 rounds away from zero
      {&whole, 0.42, 4.0},
      {&linear, 0.0, 1.0},
      {&linear, 1.0, 100.0},
      // Out-of-range input is held to 0..1
      {&linear, -0.5, 1.0},
      {&linear, 7.0, 100.0},
      {&whole, -std::numeric_limits<double>::infinity(), 0.0},
      {&squared, std::numeric_limits<double>::infinity(), 100.0},
  };
  for (const auto& c : cases)
  {
    c.param->SetFromNormalized(c.normalized);
    EXPECT_NEAR(c.param->mPlainValue, c.expected, 1e-9) << c.param->GetParamName() << " " << c.normalized;
  }
  delete sync;
}

TEST(IPlugParameter, NaNNeverReachesTheValue)
{
  IPlugParameter p;
  p.ConfigureContinuous("x", 40, 0, 100, 1);
  // NaN leaves the previous value of 40 in place.
  p.SetFromNormalized(std::nan(""));
  EXPECT_EQ(p.mPlainValue, 40.0);

  // A root shape with a negative input would give NaN without the clamp.
  IPlugParameter root;
  // The exponent is 0.5. Clamping -0.25 to 0 gives 2 + 8 * 0 = 2.
  root.ConfigureContinuous("r", 3, 2, 10, 0.5, "", "", 0.5);
  root.SetFromNormalized(-0.25);
  EXPECT_EQ(root.mPlainValue, 2.0);
}

TEST(IPlugParameter, QuantisedValueStaysInsideTheRange)
{
  IPlugParameter p;
  // The kind is set before configuring, and configuring keeps a kind already set, so the integer
  // path is the one tested.
  p.mKind = kKindInteger;
  p.ConfigureContinuous("x", 0.04, 0.04, 1, 0.1);
  p.SetFromNormalized(0.0);  // 0.04 would round down to 0.0
  EXPECT_GE(p.mPlainValue, 0.04);
  EXPECT_LE(p.mPlainValue, 1.0);
}

// The inverse mapping is ((plain - min) / (max - min))^(1/exponent), held to 0..1. For 15, (5 /
// 10)^(1/2) = √0.5. Plain values outside 10..20, and NaN, clamp to the ends or to 0.
TEST(IPlugParameter, NormalizedValueIsClampedToTheRange)
{
  IPlugParameter p;
  p.ConfigureContinuous("x", 0, 10, 20, 1, "", "", 2.0);
  const struct
  {
    double plain, expected;
  } cases[] = {{25, 1.0}, {5, 0.0}, {15, std::sqrt(0.5)}, {20, 1.0}, {10, 0.0}, {std::nan(""), 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(p.NormalizeValue(c.plain), c.expected, 1e-12) << c.plain;
  p.mPlainValue = 30;
  // GetValueNormalized reads mPlainValue, so the out-of-range 30 also clamps to 1.
  EXPECT_EQ(p.GetValueNormalized(), 1.0);
}

TEST(IPlugParameter, DisplayTexts)
{
  IPlugParameter* sync = MakeSync();
  sync->SetFromNormalized(0.46);
  // The texts are looked up with 2.3 and find the row for 2. Without texts the number is printed
  // with the step's one decimal.
  EXPECT_EQ(Display(*sync, sync->mPlainValue, false, true), "4th");
  EXPECT_EQ(Display(*sync, sync->mPlainValue, false, false), "2.3");
  // Normalised 1.0 maps to plain 5, the "1 bar" row.
  EXPECT_EQ(Display(*sync, 1.0, true, true), "1 bar");
  EXPECT_EQ(Display(*sync, 7.0, false, true), "7.0");  // no row: the number
  EXPECT_STREQ(sync->GetUnitLabel(), "");
  EXPECT_STREQ(sync->DisplayTextForValue(7), "");
  EXPECT_STREQ(sync->DisplayTextForValue(3), "4th dot");
  EXPECT_EQ(sync->DisplayTextCount(), 6);

  int value = -1;
  // Lookup is exact and case-sensitive. A failed lookup leaves the output untouched.
  EXPECT_FALSE(sync->ValueForDisplayText("1 BAR", &value));
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(sync->ValueForDisplayText(nullptr, &value));
  EXPECT_TRUE(sync->ValueForDisplayText("1 bar", &value));
  EXPECT_EQ(value, 5);

  // An empty text falls back to the number; the first row of a value wins.
  sync->AddDisplayText(9, "");
  sync->AddDisplayText(3, "second");
  // Value 9 has an empty text, so FormatDisplayText prints the number "9.0".
  EXPECT_EQ(Display(*sync, 9.0, false, true), "9.0");
  EXPECT_STREQ(sync->DisplayTextForValue(3), "4th dot");

  // Negated display flips the number but not a text.
  sync->mNegatedDisplay = true;
  EXPECT_EQ(Display(*sync, 3.0, false, false), "-3.0");
  EXPECT_EQ(Display(*sync, 3.0, false, true), "4th dot");
  delete sync;

  IPlugParameter percent;
  percent.ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
  EXPECT_STREQ(percent.GetUnitLabel(), "%");
  // Decimals is 0, so 42.9 is cut to 42 rather than rounded.
  EXPECT_EQ(Display(percent, 42.9, false, true), "42");  // truncated toward zero
  EXPECT_EQ(Display(percent, 0.5, true, true), "50");    // 1 + 0.5 * 99 = 50.5
}

TEST(IPlugParameter, DisplayTextIsBoundedAndSafe)
{
  IPlugParameter p;
  p.ConfigureContinuous("x", 0, -1e300, 1e300, 1);
  // Size 4 leaves three characters and the terminator.
  EXPECT_EQ(Display(p, 123456, false, false, 4), "123");
  std::string huge = Display(p, 1e300, false, false);
  // 1e300 printed with no decimals would run to hundreds of digits. It is cut to 31 characters at
  // the default size of 32.
  EXPECT_EQ(huge.size(), 31u);  // cut at the field size, not an overflow
  EXPECT_EQ(huge.substr(0, 4), "1000");
  // Normalised NaN and -3 both display like normalised 0.
  EXPECT_EQ(Display(p, std::nan(""), true, false), Display(p, 0.0, true, false));
  EXPECT_EQ(Display(p, -3.0, true, false), Display(p, 0.0, true, false));

  IPlugParameter withTexts;
  withTexts.ConfigureContinuous("t", 0, 0, 10, 0.1);
  withTexts.AddDisplayText(0, "a rather long display text ok");
  // Size 7 leaves six characters of the row text.
  EXPECT_EQ(Display(withTexts, 0.0, false, true, 7), "a rath");
  // Infinity matches no row and prints as "inf".
  EXPECT_EQ(Display(withTexts, std::numeric_limits<double>::infinity(), false, true), "inf");
  withTexts.FormatDisplayText(1.0, false, nullptr, true);  // no buffer: nothing
}
}  // namespace
