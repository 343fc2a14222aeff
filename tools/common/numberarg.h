#pragma once
// Numeric command-line arguments, read strictly: the whole text is one decimal number in range.
#include <string>

// True, with the value, when `text` is a finite number from lo to hi (a whole number when
// `whole`) and nothing else: "abc", "", " 5", "12x", "nan", "inf", "1.5" for a whole number or a
// number out of range are false, and value is left as it was. A number below the smallest
// normal double ("1e-320") is the tiny number it is (or 0 below the smallest of all).
bool ParseNumberArg(const char* text, double lo, double hi, bool whole, double& value);

// The message for a refused value: `what: "text" is not a number from lo to hi` ("a whole
// number" when whole).
std::string NumberArgError(const std::string& what, const char* text, double lo, double hi, bool whole);
