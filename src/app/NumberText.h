#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumaquill {

// A decimal (or hexadecimal) floating-point text as C's strtod reads it in the C locale, whatever
// the process locale is: "inf", "infinity" and "nan" in any letter case are accepted, out-of-range
// values become ±inf or 0. The whole text must be consumed; empty text, leading white space,
// trailing characters and embedded NULs give no value.
std::optional<double> parseCLocaleDouble(std::string_view text);

// The shortest text that reads back to the same double: "0.0", "0.05", "-2.5", "100.0", "inf",
// "-inf", "nan". Plain decimal notation with at least one fractional digit, except for magnitudes
// below 1e-4 or above 2^54, which use exponent notation ("1e-05", "2.5e+20").
std::string shortestNumberText(double value);

}  // namespace lumaquill
