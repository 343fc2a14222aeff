/*
 * Implements IPlugParameter. The normalised scale maps to plain values as plain = min + x^exp *
 * (max - min), with exp = mCurveExponent, and NormalizeValue inverts that mapping. Display texts
 * are packed 36-byte rows in mDisplayTextTable, appended by AddDisplayText and searched linearly.
 * FormatDisplayText prefers a row's label to the number, and GetUnitLabel drops the unit when the
 * current value has a labelled row.
 */
#include "framework/iplugparam.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace
{
// Whether a value truncated toward zero fits an int.
bool FitsInt(double value)
{
  // The bounds lie one beyond INT_MIN and INT_MAX because a cast truncates toward zero:
  // -2147483648.9 still becomes INT_MIN.
  return std::isfinite(value) && value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0;
}
}  // namespace

IPlugParameter::IPlugParameter() = default;

void IPlugParameter::ConfigureContinuous(const char* name, double defaultValue, double min, double max,
                                         double step, const char* unitLabel, const char* group, double shape)
{
  if (mKind == kKindNone) mKind = kKindContinuous;
  CopyText(mParamName, kParamTextSize, name);
  CopyText(mUnitLabel, kParamTextSize, unitLabel);
  CopyText(mGroupName, kParamTextSize, group);

  mRangeMin = min;
  mPlainValue = defaultValue;
  mStepSize = step;
  mInitialValue = defaultValue;
  mDecimals = 0;
  // Raising the maximum to at least min + step keeps the range from being empty: min 0, max 0 and
  // step 1 give a maximum of 1.
  mRangeMax = std::fmax(max, min + step);

  // As many decimals as the step needs to show as a whole number, at most 6.
  double d = step;
  // A step of 0.25 passes through 0.25 and 2.5 before 25 is whole, which gives two decimals.
  while (std::floor(d) != d)
  {
    ++mDecimals;
    d *= 10.0;
    if (mDecimals >= 6) break;
  }

  if (shape != 0.0) mCurveExponent = shape;
}

void IPlugParameter::ConfigureChoice(const char* name, int defaultIndex, int count, const char* unitLabel,
                                     const char* group)
{
  // Setting the kind first stops the ConfigureContinuous call below from marking the parameter
  // continuous.
  if (mKind == kKindNone) mKind = kKindChoice;
  // Choices are stepped in tenths: hosts and saved projects rely on that mapping.
  ConfigureContinuous(name, defaultIndex, 0.0, double(count) - 1.0, 0.1, unitLabel, group, 1.0);
}

void IPlugParameter::AddDisplayText(int value, const char* text)
{
  const int used = mDisplayTextTable.GetSize();
  const int rowBytes = static_cast<int>(sizeof(IDisplayTextEntry));
  // Guards the byte count against overflow and catches a SetSize that did not grow the buffer; in
  // either case the row is dropped.
  if (used > INT_MAX - rowBytes) return;
  mDisplayTextTable.SetSize(used + rowBytes, false);
  if (mDisplayTextTable.GetSize() != used + rowBytes) return;
  IDisplayTextEntry* row =
      reinterpret_cast<IDisplayTextEntry*>(static_cast<unsigned char*>(mDisplayTextTable.GetData()) + used);
  row->mForValue = value;
  memset(row->mLabelText, 0, sizeof(row->mLabelText));
  CopyText(row->mLabelText, kParamTextSize, text);
}

void IPlugParameter::SetFromNormalized(double normalized)
{
  if (std::isnan(normalized)) return;
  double x = Clamp01(normalized);
  double v = mRangeMin + std::pow(x, mCurveExponent) * (mRangeMax - mRangeMin);
  // Stepped kinds snap to the nearest multiple of the step. A four-choice parameter (0..3, step
  // 0.1) at 0.41 gives 1.23, which snaps to about 1.2. Continuous kinds snap only when the step is
  // exactly 1.
  if (mKind != kKindContinuous)
  {
    if (mStepSize > 0.0) v = std::floor(v / mStepSize + 0.5) * mStepSize;
  }
  else if (mStepSize == 1.0)
    v = std::round(v);
  // Snapping can land past an end of the range, which is why the value is clamped a second time.
  if (v > mRangeMax) v = mRangeMax;
  if (v < mRangeMin) v = mRangeMin;
  if (std::isnan(v)) return;
  mPlainValue = v;
}

double IPlugParameter::GetValueNormalized() const
{
  return NormalizeValue(mPlainValue);
}

double IPlugParameter::NormalizeValue(double plain) const
{
  if (std::isnan(plain)) return 0.0;
  const double range = mRangeMax - mRangeMin;
  if (!(range > 0.0)) return 0.0;
  double p = plain < mRangeMin ? mRangeMin : (plain > mRangeMax ? mRangeMax : plain);
  // With exponent 2 over 0..1, a plain value of 0.25 gives 0.5, which undoes the square taken in
  // SetFromNormalized.
  double n = std::pow((p - mRangeMin) / range, 1.0 / mCurveExponent);
  if (!(n >= 0.0)) return 0.0;  // also NaN
  return n > 1.0 ? 1.0 : n;
}

const IDisplayTextEntry* IPlugParameter::FindRow(int value) const
{
  const IDisplayTextEntry* rows = mDisplayTextTable.DataAs<IDisplayTextEntry>();
  const int count = DisplayTextCount();
  for (int i = 0; i < count; ++i)
    if (rows[i].mForValue == value) return &rows[i];
  return nullptr;
}

void IPlugParameter::FormatDisplayText(double value, bool isNormalized, char* text, bool useDisplayTexts,
                                       int textSize) const
{
  if (!text || textSize < 1) return;
  if (isNormalized)
  {
    value = Clamp01(value);  // NaN counts as 0
    value = mRangeMin + std::pow(value, mCurveExponent) * (mRangeMax - mRangeMin);
  }
  // Labels apply only to values that fit an int, and the value is truncated first, so 2.7 looks up
  // the row for 2.
  if (useDisplayTexts && DisplayTextCount() > 0 && FitsInt(value))
  {
    const IDisplayTextEntry* row = FindRow(static_cast<int>(value));
    if (row && row->mLabelText[0])
    {
      CopyText(text, textSize, row->mLabelText);
      return;
    }
  }
  // Negation comes after the label lookup, so it changes only the printed number.
  if (mNegatedDisplay) value = -value;
  const size_t size = static_cast<size_t>(textSize);
  if (mDecimals == 0)
  {
    if (FitsInt(value))
      snprintf(text, size, "%d", static_cast<int>(value));
    else
      snprintf(text, size, "%.0f", std::trunc(value));
  }
  else
    snprintf(text, size, "%.*f", static_cast<int>(mDecimals), value);
}

const char* IPlugParameter::GetUnitLabel() const
{
  if (FitsInt(mPlainValue))
  {
    const IDisplayTextEntry* row = FindRow(static_cast<int>(mPlainValue));
    // A value shown by its label gets no unit after it.
    if (row && row->mLabelText[0]) return "";
  }
  return mUnitLabel;
}

int IPlugParameter::DisplayTextCount() const
{
  return mDisplayTextTable.GetSize() / static_cast<int>(sizeof(IDisplayTextEntry));
}

const char* IPlugParameter::DisplayTextForValue(int value) const
{
  const IDisplayTextEntry* row = FindRow(value);
  return row ? row->mLabelText : "";
}

bool IPlugParameter::ValueForDisplayText(const char* text, int* value) const
{
  if (!text) return false;
  const IDisplayTextEntry* rows = mDisplayTextTable.DataAs<IDisplayTextEntry>();
  const int count = DisplayTextCount();
  for (int i = 0; i < count; ++i)
  {
    if (strcmp(rows[i].mLabelText, text) == 0)
    {
      if (value) *value = rows[i].mForValue;
      return true;
    }
  }
  return false;
}
