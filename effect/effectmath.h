#pragma once
// Conversions from double to 32-bit integers that are defined for every input: values beyond
// the int32 range saturate, NaN gives 0.

#include <cmath>
#include <cstdint>

namespace EffectMath
{

inline int32_t SaturateToInt32(double v)
{
  if (!(v == v))
    return 0;
  if (v >= 2147483647.0)
    return INT32_MAX;
  if (v <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Truncation toward zero.
inline int32_t TruncToInt32(double v)
{
  return SaturateToInt32(v);
}

// Nearest integer, halves away from zero.
inline int32_t RoundToInt32(double v)
{
  return SaturateToInt32(std::round(v));
}

} // namespace EffectMath
