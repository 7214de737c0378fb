/*
 * Checks that shortestNumberText prints the shortest text that strtod reads back to the same
 * double, including its sign. Also checks that parseCLocaleDouble followed by printing gives back
 * the text as it was typed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "app/NumberText.h"

namespace lumaquill {
namespace {

// Whole numbers keep a trailing ".0", exponents have at least two digits ("1e-05"), 2^53 and 2^54
// are written out in full, and both signs of NaN print as "nan".
TEST(NumberText, ShortestFormThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.05, "0.05"},
        {-2.5, "-2.5"},
        {1.0, "1.0"},
        {-100000000.0, "-100000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-1.5e-7, "-1.5e-07"},
        {5e-324, "5e-324"},
        {0x1.0p53, "9007199254740992.0"},
        {0x1.0p53 - 1, "9007199254740991.0"},
        {0x1.0p54, "18014398509481984.0"},
        {2.5e20, "2.5e+20"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        const std::string text = shortestNumberText(c.value);
        EXPECT_EQ(text, c.text);
        // The read-back check is limited to finite values, because "inf" and "nan" do not
        // round-trip through an equality test.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
            EXPECT_EQ(std::signbit(std::strtod(text.c_str(), nullptr)), std::signbit(c.value)) << text;
        }
    }
}

TEST(NumberText, ParsedDurationsPrintBackAsTyped) {
    for (const char* text : {"0.05", "-2.5", "0.0", "inf", "nan", "0.049999999999999996", "1e-05"}) {
        const auto value = parseCLocaleDouble(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(shortestNumberText(*value), text);
    }
    // The string is three bytes long with a NUL in the middle. It must be refused, because parsing
    // has to consume the whole string and not stop at the NUL.
    EXPECT_FALSE(
        parseCLocaleDouble(std::string("1\0"
                                       "5",
                                       3)));
}

}  // namespace
}  // namespace lumaquill
