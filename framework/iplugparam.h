#pragma once
// One parameter of the plug-in: kind, current value in its own units, range, step, shape, names
// and a table of display texts. Hosts and the editor speak normalised values (0..1); the
// parameter maps them through a power-law shape and quantises to its step.

#include <cstdint>

#include "framework/iplugutil.h"

enum ParamKind : int32_t
{
  kKindNone = 0,        // not configured yet
  kKindBool = 1,        // on/off
  kKindInteger = 2,     // whole numbers
  kKindChoice = 3,      // a list of named choices (ConfigureChoice)
  kKindContinuous = 4,  // a continuous range (ConfigureContinuous)
};

// Size of the name, label, group and display-text fields (31 characters and a terminator).
constexpr int kParamTextSize = 32;

// One row of a parameter's display-text table: 36 bytes, rows packed one after another.
struct IDisplayTextEntry
{
  int32_t mForValue;
  char mLabelText[kParamTextSize];
};
static_assert(sizeof(IDisplayTextEntry) == 36, "display-text rows are 36 bytes");

class IPlugParameter
{
public:
  IPlugParameter();
  IPlugParameter(const IPlugParameter&) = delete;
  IPlugParameter& operator=(const IPlugParameter&) = delete;

  // Configures a continuous range (kind kKindContinuous unless a kind was set before). Texts
  // longer than 31 characters are cut. A shape of 0 keeps the current exponent.
  void ConfigureContinuous(const char* name, double defaultValue, double min, double max, double step,
                           const char* unitLabel = "", const char* group = "", double shape = 1.0);
  // A list of count choices: range 0..count-1 with a step of 0.1 (values are kept to tenths).
  void ConfigureChoice(const char* name, int defaultIndex, int count, const char* unitLabel = "",
                       const char* group = "");
  // Appends the row {value, text}; the text is cut to 31 characters.
  void AddDisplayText(int value, const char* text);

  // Sets the value from a normalised one. The input is limited to 0..1; NaN is ignored.
  void SetFromNormalized(double normalized);
  double GetValueNormalized() const;
  double NormalizeValue(double plain) const;

  // Writes the display text of a value into text, which holds textSize bytes (cut and always
  // terminated). A normalised value is limited to 0..1 first.
  void FormatDisplayText(double value, bool isNormalized, char* text, bool useDisplayTexts,
                         int textSize = kParamTextSize) const;

  const char* GetParamName() const { return mParamName; }
  const char* GetUnitLabel() const;
  const char* GetGroupName() const { return mGroupName; }
  int DisplayTextCount() const;
  const char* DisplayTextForValue(int value) const;
  bool ValueForDisplayText(const char* text, int* value) const;

  ParamKind mKind = kKindNone;
  double mPlainValue = 0.0;
  double mRangeMin = 0.0;
  double mRangeMax = 1.0;
  double mStepSize = 1.0;
  double mCurveExponent = 1.0;
  double mInitialValue = 0.0;
  int32_t mDecimals = 0;
  char mParamName[kParamTextSize] = {};
  char mUnitLabel[kParamTextSize] = {};
  char mGroupName[kParamTextSize] = {};
  bool mNegatedDisplay = false;
  bool mAutomatable = true;
  GrowBuffer mDisplayTextTable{4096};

private:
  // The row for a whole-number value, or null.
  const IDisplayTextEntry* FindRow(int value) const;
};
