#pragma once

#include <algorithm>
#include <cmath>

#include "engine/model/SpringZoomSettings.h"

namespace lumaquill {

// The range and default of a number the user edits. The edit commands, the controls that show
// the number, the preferences loader and the project reader all take it from here.
struct EditLimit {
    double low;
    double high;
    double defaultValue;

    // The value brought into range; a value that is not a number takes the lower bound.
    constexpr double clamp(double value) const {
        if (std::isnan(value)) return low;
        return std::clamp(value, low, high);
    }
};

namespace edit_limits {

inline constexpr SpringZoomSettings kDefaults{};

// Zoom Depth: the largest zoom of an automatic zoom (SpringZoomSettings::maxZoom).
inline constexpr EditLimit zoomDepth{1.3, 2.5, kDefaults.maxZoom};
// A zoom block's own depth (SpringZoomSegment::targetZoom of a block the user made or edited).
inline constexpr EditLimit zoomBlockDepth{1.1, 4.0, kDefaults.maxZoom};
// Padding around the window, as a share of the frame (SpringZoomSettings::windowPadding).
inline constexpr EditLimit windowPadding{0.0, 0.15, kDefaults.windowPadding};
// The A/B split line, as a share of the frame's width from the left.
inline constexpr EditLimit splitPosition{0.12, 0.88, kDefaults.splitPosition};

// The shortest part of the take a trim keeps, and the shortest cut made by hand, in seconds.
inline constexpr double kMinimumKeptSeconds = 0.1;
inline constexpr double kMinimumCutSeconds = 1.0 / 60.0;

}  // namespace edit_limits

}  // namespace lumaquill
