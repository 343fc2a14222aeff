// Strict reading of numeric command-line arguments.
#include "tools/common/numberarg.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool ParseNumberArg(const char* text, double lo, double hi, bool whole, double& value)
{
  // strtod would skip leading white space and read hexadecimal numbers, "inf" and "nan":
  // only a plain decimal number is taken.
  if (!text || !*text || !(std::isdigit((unsigned char)text[0]) || text[0] == '-' || text[0] == '+' || text[0] == '.'))
    return false;
  for (const char* p = text; *p; ++p)
    if (*p == 'x' || *p == 'X')
      return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // ERANGE also comes with a number too small for a normal double (1e-320): that is the tiny
  // (or zero) number strtod gives, taken like any other. A number too large is infinite.
  if (end == text || *end != '\0' || !std::isfinite(v) || (errno == ERANGE && std::fabs(v) >= 1.0))
    return false;
  if (v < lo || v > hi || (whole && v != std::floor(v)))
    return false;
  value = v;
  return true;
}

std::string NumberArgError(const std::string& what, const char* text, double lo, double hi, bool whole)
{
  char range[96];
  std::snprintf(range, sizeof(range), "%s from %.10g to %.10g", whole ? "a whole number" : "a number", lo, hi);
  return what + ": \"" + (text ? text : "") + "\" is not " + range;
}
