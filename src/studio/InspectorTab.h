/*
 * Names the three inspector pages and maps each to its display text and back. The text also serves
 * as the id, so changing a string changes which text inspectorTabFromRawValue accepts.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/model/RawValue.h"

namespace lumaquill {

// The open inspector page. The raw value is also the id.
enum class InspectorTab { background, audio, dubs };

inline constexpr std::array<InspectorTab, 3> allInspectorTabs{InspectorTab::background, InspectorTab::audio,
                                                              InspectorTab::dubs};

constexpr std::string_view rawValue(InspectorTab tab) {
    switch (tab) {
        case InspectorTab::background:
            return "Background";
        case InspectorTab::audio:
            return "Audio";
        case InspectorTab::dubs:
            return "Dubs";
    }
    // Reached only for a value outside the three enumerators, which maps to empty text.
    return {};
}

constexpr std::optional<InspectorTab> inspectorTabFromRawValue(std::string_view text) {
    return caseWithRawValue(allInspectorTabs, text);
}

}  // namespace lumaquill
