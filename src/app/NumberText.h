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

// A number as a user types it on the command line: an optional sign, then decimal digits with an
// optional fraction and exponent ("19.1", "-2.5", ".5", "1e3"), or "inf", "infinity" or "nan" in any
// letter case; read as parseCLocaleDouble reads it. Hexadecimal ("0x10") and anything else give no
// value.
std::optional<double> parseDecimalNumber(std::string_view text);

// Whether a decimal text holds more significant digits than a double keeps (17), so that the
// number read from it is a rounded one.
bool hasMoreDigitsThanADouble(std::string_view text);

// The shortest text that reads back to the same double: "0.0", "0.05", "-2.5", "100.0", "inf",
// "-inf", "nan". Plain decimal notation with at least one fractional digit, except for magnitudes
// below 1e-4 or above 2^54, which use exponent notation ("1e-05", "2.5e+20").
std::string shortestNumberText(double value);

}  // namespace lumaquill
