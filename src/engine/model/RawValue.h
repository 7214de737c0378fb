#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace lumaquill {

// The case of `all` whose rawValue() is exactly `text` (case-sensitive), if any.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> caseWithRawValue(const std::array<Enum, N>& all, std::string_view text) {
    for (Enum value : all) {
        if (rawValue(value) == text) return value;
    }
    return std::nullopt;
}

}  // namespace lumaquill
