#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "engine/common/DecimalText.h"

namespace lumaquill {
namespace {

TEST(DecimalText, WritesPrintfsFixedFormInTheCLocale) {
    // A locale with a decimal comma, where the machine has one, must not change the text.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.34, 1, "12.3"},
        {0.05, 1, "0.1"},
        {-2.25, 1, "-2.2"},
        {2.0, 1, "2.0"},
        {1e20, 1, "100000000000000000000.0"},
        {7.0, 0, "7"},
        {0.125, 2, "0.12"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
        {-std::numeric_limits<double>::infinity(), 1, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixedDecimalText(c.value, c.decimals), c.text) << c.value;
    // The largest double still fits.
    EXPECT_EQ(fixedDecimalText(std::numeric_limits<double>::max(), 1).size(), 311u);
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace lumaquill
