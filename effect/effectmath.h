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
  if (!(v > -2147483649.0 && v < 2147483648.0))
    return SaturateToInt32(v); // far outside the range, or NaN
  // Within this range v - t is exact, so the comparison with one half decides the rounding.
  const int64_t t = static_cast<int64_t>(v);
  const double rest = v - static_cast<double>(t);
  int64_t r = t;
  if (rest >= 0.5)
    ++r;
  else if (rest <= -0.5)
    --r;
  if (r > INT32_MAX)
    return INT32_MAX;
  if (r < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(r);
}

} // namespace EffectMath
