/*
 * Builds zoom segments from clicks and bakes them, together with the pointer path, into one camera
 * state per output frame. buildZoomSegments turns each click into a candidate segment and folds it
 * into the previous segment when the two are close in time and place. bakeTimeline then steps
 * forward frame by frame. At each frame it takes the segment covering that time as the target for
 * a zoom-and-centre spring, and it drives a separate cursor spring toward the interpolated
 * pointer. Both interpolateRawCursor and the click-pulse scan need the events sorted by time.
 */
#include "engine/camera/SpringCameraSolver.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace lumaquill {

namespace {

// Segment builder constants.
constexpr double kMinUsableBoundsSide = 0.005;
// Bounds sides are scaled by these factors, floored at kMinScaledSide and inverted to give a zoom
// that fits the element; see candidateSegment.
constexpr double kWidthToFrame = 2.15;
constexpr double kHeightToFrame = 2.6;
constexpr double kMinScaledSide = 0.28;
constexpr double kZoomFloorWithBounds = 1.65;
constexpr double kMaxZoomFactorWithoutBounds = 0.92;
constexpr double kZoomFloorWithoutBounds = 1.45;
// A click merges into the previous segment only when it starts within kMergeGapSeconds of that
// segment's end and its target lies closer than kMergeDistance.
constexpr double kMergeGapSeconds = 0.15;
constexpr double kMergeDistance = 0.14;

// Cursor spring: k = 260, c = 2 * 0.94 * sqrt(260).
constexpr double kCursorStiffness = 260.0;
constexpr double kCursorDamping = 30.314089133602543;
// The click pulse fades from 1 to 0 over this many seconds after a click.
constexpr double kClickPulseSeconds = 0.38;

// Works on a copy; the stable sort keeps events with equal times in their given order.
std::vector<InteractionEvent> sortedByTime(const std::vector<InteractionEvent>& events) {
    std::vector<InteractionEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const InteractionEvent& a, const InteractionEvent& b) { return a.t < b.t; });
    return sorted;
}

std::string withoutAX(std::string role) {
    for (auto at = role.find("AX"); at != std::string::npos; at = role.find("AX", at)) role.erase(at, 2);
    return role;
}

// Example with bounds 0.2 by 0.1: the width gives 1/0.43 ≈ 2.33 and the height gives 1/max(0.26,
// 0.28) ≈ 3.57. The smaller value, 2.33, is above the 1.65 floor, and the result is then capped at
// settings.maxZoom.
SpringZoomSegment candidateSegment(const InteractionEvent& event, double duration,
                                   const SpringZoomSettings& settings) {
    SpringZoomSegment segment;
    // The segment opens anticipationSeconds before the click and closes holdSeconds after it,
    // clamped to 0 at the start and to duration at the end.
    const double start = event.t - settings.anticipationSeconds;
    segment.startTime = start < 0 ? 0 : start;
    const double end = event.t + settings.holdSeconds;
    segment.endTime = end < duration ? end : duration;

    double candidateZoom;
    const auto& bounds = event.axBounds;
    if (bounds && bounds->width > kMinUsableBoundsSide && bounds->height > kMinUsableBoundsSide) {
        const double fitZoom = std::min(1.0 / std::max(bounds->width * kWidthToFrame, kMinScaledSide),
                                        1.0 / std::max(bounds->height * kHeightToFrame, kMinScaledSide));
        candidateZoom = std::max(fitZoom, kZoomFloorWithBounds);
        segment.targetX = std::clamp(bounds->midX(), 0.08, 0.92);
        segment.targetY = std::clamp(bounds->midY(), 0.08, 0.92);
    } else {
        // Without usable bounds, maxZoom 2 gives max(1.84, 1.45) = 1.84. With maxZoom 1.4 the
        // floor wins at 1.45, and the cap below then brings the zoom back down to 1.4.
        candidateZoom = std::max(settings.maxZoom * kMaxZoomFactorWithoutBounds, kZoomFloorWithoutBounds);
        segment.targetX = std::clamp(event.x, 0.1, 0.9);
        segment.targetY = std::clamp(event.y, 0.1, 0.9);
    }
    segment.targetZoom = std::min(candidateZoom, settings.maxZoom);
    // Falls back to the role with every "AX" removed, so a role of "AXButton" gives the label
    // "Button".
    segment.label = event.axTitle.empty() ? withoutAX(event.axRole) : event.axTitle;
    segment.axRole = event.axRole;
    return segment;
}

// Hashes the raw bytes of the three doubles into a name-based UUID, so equal time and position
// always give an equal id.
Uuid clickId(const InteractionEvent& click) {
    const double fields[3] = {click.t, click.x, click.y};
    return Uuid::named(std::string_view(reinterpret_cast<const char*>(fields), sizeof fields));
}

}  // namespace

std::vector<SpringZoomSegment> SpringCameraSolver::buildZoomSegments(
    const std::vector<InteractionEvent>& events, double duration, const SpringZoomSettings& settings) const {
    std::vector<SpringZoomSegment> result;
    if (!settings.enabled) return result;

    // Pointers into events, valid only for this call; double-clicks count here as well if isClick
    // accepts them.
    std::vector<const InteractionEvent*> clicks;
    for (const auto& event : events) {
        if (isClick(event.kind)) clicks.push_back(&event);
    }
    std::stable_sort(clicks.begin(), clicks.end(),
                     [](const InteractionEvent* a, const InteractionEvent* b) { return a->t < b->t; });

    for (const InteractionEvent* click : clicks) {
        SpringZoomSegment candidate = candidateSegment(*click, duration, settings);
        if (!result.empty()) {
            SpringZoomSegment& last = result.back();
            const double distance =
                std::hypot(candidate.targetX - last.targetX, candidate.targetY - last.targetY);
            // Merging averages the two targets, so later clicks weigh more: x values 0.2, 0.3 and
            // 0.4 give 0.25 after the second click and 0.325 after the third.
            if (candidate.startTime <= last.endTime + kMergeGapSeconds && distance < kMergeDistance) {
                last.endTime = std::max(last.endTime, candidate.endTime);
                last.targetX = (last.targetX + candidate.targetX) / 2;
                last.targetY = (last.targetY + candidate.targetY) / 2;
                // A merged segment keeps the id and label of its first click.
                last.targetZoom = std::max(last.targetZoom, candidate.targetZoom);
                continue;
            }
        }
        // Named after its first click, so the same take gives its blocks the same ids every time
        // they are built (a block the user edited is known again after a rebuild).
        candidate.id = clickId(*click);
        result.push_back(std::move(candidate));
    }
    return result;
}

std::pair<double, double> SpringCameraSolver::interpolateRawCursor(
    double t, const std::vector<InteractionEvent>& sorted) {
    if (sorted.empty()) return {0.5, 0.5};
    const InteractionEvent& first = sorted.front();
    const InteractionEvent& last = sorted.back();
    if (t <= first.t) return {first.x, first.y};
    if (t >= last.t) return {last.x, last.y};

    std::size_t lo = 0;
    std::size_t hi = sorted.size() - 1;
    // Loop invariant: sorted[lo].t <= t < sorted[hi].t. This holds from the start because t lies
    // strictly inside the first and last times.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (t >= sorted[mid].t)
            lo = mid;
        else
            hi = mid;
    }
    const InteractionEvent& a = sorted[lo];
    const InteractionEvent& b = sorted[hi];
    // The lower bound on the gap keeps the division away from zero. Example: u = 0.25 eases to
    // 0.15625, and u = 0.5 stays at 0.5.
    const double u = std::clamp((t - a.t) / std::max(b.t - a.t, 0.000001), 0.0, 1.0);
    const double eased = u * u * (3 - 2 * u);
    return {a.x + (b.x - a.x) * eased, a.y + (b.y - a.y) * eased};
}

std::vector<CameraFrameState> SpringCameraSolver::bakeTimeline(const std::vector<InteractionEvent>& events,
                                                               const std::vector<SpringZoomSegment>& segments,
                                                               double duration, int fps,
                                                               const SpringZoomSettings& settings) const {
    if (fps <= 0) throw CameraTimelineError("frame rate must be positive, got " + std::to_string(fps));
    if (!std::isfinite(duration)) throw CameraTimelineError("duration must be a finite number of seconds");
    // The frame count is compared as a double before any conversion, so a huge duration is refused
    // instead of overflowing int64. Example: 2.01 s at 60 fps gives ceil(120.6) = 121 frames.
    const double exactFrames = std::ceil(duration * fps);
    if (exactFrames > static_cast<double>(maxFrameCount)) {
        throw CameraTimelineError("timeline of " + std::to_string(duration) + " s at " + std::to_string(fps) +
                                  " fps exceeds " + std::to_string(maxFrameCount) + " frames");
    }
    const std::int64_t frameCount = std::max<std::int64_t>(1, static_cast<std::int64_t>(exactFrames));

    const double dt = 1.0 / fps;
    // Each frame is simulated as two half-steps of dt/2, which keeps the springs steadier than one
    // full step.
    const double h = dt / 2;
    const std::vector<InteractionEvent> sorted = sortedByTime(events);

    const double k = settings.stiffness;
    const double c = settings.damping;

    double zoom = 1, zoomVelocity = 0;
    double centerX = 0.5, centerY = 0.5, centerVelX = 0, centerVelY = 0;
    // The cursor spring starts at the pointer's position at t = 0, so the first frames show no
    // jump from the centre.
    auto [cursorX, cursorY] = interpolateRawCursor(0, sorted);
    double cursorVelX = 0, cursorVelY = 0;

    std::vector<CameraFrameState> states;
    states.reserve(static_cast<std::size_t>(frameCount));

    std::size_t nextEvent = 0;
    const InteractionEvent* latestClick = nullptr;

    for (std::int64_t i = 0; i < frameCount; ++i) {
        const double t = dt * static_cast<double>(i);

        double targetZoom = 1, targetX = 0.5, targetY = 0.5;
        if (settings.enabled) {
            // Segments are scanned from the back, so where segments overlap the last-listed one
            // wins. Its target is clamped so that a window 1/targetZoom wide stays inside the
            // frame.
            for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
                if (it->startTime <= t && t <= it->endTime) {
                    targetZoom = it->targetZoom;
                    const double m = 0.5 / targetZoom;
                    targetX = std::clamp(it->targetX, m, 1 - m);
                    targetY = std::clamp(it->targetY, m, 1 - m);
                    break;
                }
            }
        }

        const auto [rawX, rawY] = interpolateRawCursor(t, sorted);

        // Semi-implicit Euler: each velocity is updated first, and the position then moves with
        // the new velocity.
        for (int step = 0; step < 2; ++step) {
            zoomVelocity += h * (k * (targetZoom - zoom) - c * zoomVelocity);
            // Zoom never drops below 1, so the view is never wider than the source.
            zoom = std::max(zoom + h * zoomVelocity, 1.0);

            // The margin follows the current zoom rather than the target. At zoom 2, m = 0.25 and
            // the centre stays within [0.25, 0.75]; at zoom 1 the centre is pinned to 0.5.
            const double m = 0.5 / zoom;
            const double M = 1 - m;
            const double clampedTargetX = std::clamp(targetX, m, M);
            const double clampedTargetY = std::clamp(targetY, m, M);
            centerVelX += h * (k * (clampedTargetX - centerX) - c * centerVelX);
            centerVelY += h * (k * (clampedTargetY - centerY) - c * centerVelY);
            centerX = std::clamp(centerX + h * centerVelX, m, M);
            centerY = std::clamp(centerY + h * centerVelY, m, M);

            // The cursor spring uses fixed constants that settings cannot change, and it is
            // clamped to the frame.
            cursorVelX += h * (kCursorStiffness * (rawX - cursorX) - kCursorDamping * cursorVelX);
            cursorVelY += h * (kCursorStiffness * (rawY - cursorY) - kCursorDamping * cursorVelY);
            cursorX = std::clamp(cursorX + h * cursorVelX, 0.0, 1.0);
            cursorY = std::clamp(cursorY + h * cursorVelY, 0.0, 1.0);
        }

        // The strongest pulse comes from the latest click at or before t (the strength falls with
        // the time since the click), and t only grows, so one forward scan serves every frame.
        while (nextEvent < sorted.size() && sorted[nextEvent].t <= t) {
            if (isClick(sorted[nextEvent].kind)) latestClick = &sorted[nextEvent];
            ++nextEvent;
        }
        double pulse = 0;
        // The pulse is the square of the linear fade: 0.19 s after a click the strength is 0.5 and
        // the pulse is 0.25. Beyond 0.38 s the pulse is 0.
        if (latestClick) {
            const double since = t - latestClick->t;
            if (since >= 0 && since <= kClickPulseSeconds) {
                const double strength = 1 - since / kClickPulseSeconds;
                pulse = strength * strength;
            }
        }

        // Both time and sourceTime are the frame time t. The simulated doubles are narrowed to
        // float only here, so the state carried between frames keeps full precision.
        states.push_back(CameraFrameState{t, t, static_cast<float>(zoom), static_cast<float>(centerX),
                                          static_cast<float>(centerY), static_cast<float>(cursorX),
                                          static_cast<float>(cursorY), static_cast<float>(cursorVelX),
                                          static_cast<float>(cursorVelY), static_cast<float>(pulse)});
    }
    return states;
}

}  // namespace lumaquill
