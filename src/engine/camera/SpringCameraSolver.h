#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/camera/CameraFrameState.h"
#include "engine/camera/SpringZoomSegment.h"
#include "engine/model/InteractionEvent.h"
#include "engine/model/SpringZoomSettings.h"

namespace lumaquill {

// Refused input to bakeTimeline.
class CameraTimelineError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
    std::string description() const { return what(); }
};

// Turns interaction events into zoom segments and bakes one camera state per output frame.
// Stateless: both operations are pure functions of their arguments.
class SpringCameraSolver {
public:
    // Largest timeline bakeTimeline accepts: 24 hours at 240 frames per second.
    static constexpr std::int64_t maxFrameCount = 24LL * 60 * 60 * 240;

    // One segment per click or double-click (nearby clicks merge), ordered by start time, each with
    // an id named after its first click (the same events give the same ids). Empty when
    // settings.enabled is false. Never fails.
    std::vector<SpringZoomSegment> buildZoomSegments(const std::vector<InteractionEvent>& events,
                                                     double duration,
                                                     const SpringZoomSettings& settings) const;

    // One state per frame, N = ceil(duration * fps) and at least 1 (so a zero or negative duration
    // yields the single frame at t = 0). Input that cannot describe a timeline is refused with
    // CameraTimelineError instead of being simulated: fps of 0 or less, a duration that is NaN or
    // infinite, or more than maxFrameCount frames. Allocates only the result and a sorted copy of
    // the events.
    std::vector<CameraFrameState> bakeTimeline(const std::vector<InteractionEvent>& events,
                                               const std::vector<SpringZoomSegment>& segments,
                                               double duration, int fps,
                                               const SpringZoomSettings& settings) const;

    // The raw pointer path: smoothstep between the two events around t (events sorted by t),
    // the first/last position outside them, (0.5, 0.5) without events.
    static std::pair<double, double> interpolateRawCursor(double t,
                                                          const std::vector<InteractionEvent>& sorted);
};

}  // namespace lumaquill
