#include "engine/common/DecimalText.h"

#include <charconv>

namespace lumaquill {

std::string fixedDecimalText(double value, int decimals) {
    // Room for the largest double (309 digits), a sign, the point and the decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      decimals < 0 ? 0 : (decimals > 60 ? 60 : decimals));
    return std::string(buffer, result.ptr);
}

}  // namespace lumaquill
