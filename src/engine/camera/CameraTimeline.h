#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/camera/CameraFrameState.h"

namespace lumaquill {

// A baked camera: one state per output frame, frame i at time i / fps seconds.
struct CameraTimeline {
    // The rate the studio bakes, previews and exports at.
    static constexpr int studioFps = 60;

    int fps = studioFps;
    std::vector<CameraFrameState> frames;

    bool empty() const { return frames.empty(); }
    std::size_t size() const { return frames.size(); }
    // Length in seconds: the frame count over the rate.
    double length() const { return fps > 0 ? static_cast<double>(frames.size()) / fps : 0.0; }

    // The frame shown at time t: t * fps rounded half away from zero, clamped to the timeline (NaN
    // gives the first frame). The timeline must not be empty.
    std::size_t indexAt(double t) const {
        const double scaled = std::round(t * fps);
        const double last = static_cast<double>(frames.size() - 1);
        return static_cast<std::size_t>(std::isnan(scaled) ? 0.0 : std::clamp(scaled, 0.0, last));
    }

    // The same camera at another rate: as many frames as fill the same length (rounded to the
    // nearest frame, at least one), frame j being the state shown at j / newFps (indexAt). The
    // timeline must not be empty; newFps must be positive.
    CameraTimeline resampled(int newFps) const {
        if (newFps == fps) return *this;
        CameraTimeline result;
        result.fps = newFps;
        const auto count = static_cast<std::size_t>(std::max(1.0, std::round(length() * newFps)));
        result.frames.reserve(count);
        for (std::size_t j = 0; j < count; ++j)
            result.frames.push_back(frames[indexAt(static_cast<double>(j) / newFps)]);
        return result;
    }

    friend bool operator==(const CameraTimeline&, const CameraTimeline&) = default;
};

}  // namespace lumaquill
