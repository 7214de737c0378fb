#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/model/RawValue.h"

namespace lumaquill {

// What the preview shows. The raw value is also the id.
enum class PreviewCompareMode { quilled, split, original };

inline constexpr std::array<PreviewCompareMode, 3> allPreviewCompareModes{
    PreviewCompareMode::quilled, PreviewCompareMode::split, PreviewCompareMode::original};

constexpr std::string_view rawValue(PreviewCompareMode mode) {
    switch (mode) {
        case PreviewCompareMode::quilled:
            return "Studio";
        case PreviewCompareMode::split:
            return "A/B Split";
        case PreviewCompareMode::original:
            return "Original";
    }
    return {};
}

// The compositor's compare mode: 0 processed, 1 A/B split, 2 unprocessed.
constexpr std::int32_t shaderValue(PreviewCompareMode mode) { return static_cast<std::int32_t>(mode); }

constexpr std::optional<PreviewCompareMode> previewCompareModeFromRawValue(std::string_view text) {
    return caseWithRawValue(allPreviewCompareModes, text);
}

}  // namespace lumaquill
