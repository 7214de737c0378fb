/*
 * Holds the deck's zoom and scroll as two numbers, zoom_ and start_, and takes the scale duration
 * as an argument on each call instead of storing it. The static clamps carry all the limits. Every
 * mutator passes its new values through them, and settle applies them again when the scale
 * duration changes. Mutators return whether anything changed, so the caller can skip a repaint
 * when nothing moved.
 */
#include "ui/TimelineDeckView.h"

#include <algorithm>
#include <cmath>

namespace lumaquill {

double TimelineDeckView::maximumZoom(double scaleDuration) {
    // A duration that is infinite or NaN allows no zoom at all. For example, 30 s gives 30 / 0.5 =
    // 60, and 0.2 s gives 0.4, which is raised to 1.
    if (!std::isfinite(scaleDuration)) return 1;
    return std::max(scaleDuration / closestSpan, 1.0);
}

double TimelineDeckView::clampedZoom(double zoom, double scaleDuration) {
    if (std::isnan(zoom)) return 1;
    return std::clamp(zoom, 1.0, maximumZoom(scaleDuration));
}

double TimelineDeckView::clampedStart(double start, double zoom, double scaleDuration) {
    if (std::isnan(start) || !std::isfinite(scaleDuration)) return 0;
    // This is the latest start that keeps the visible span inside the take. For example, 30 s at
    // zoom 3 shows 10 s, so the start may range from 0 to 20.
    const double last = std::max(scaleDuration - scaleDuration / clampedZoom(zoom, scaleDuration), 0.0);
    return std::clamp(start, 0.0, last);
}

bool TimelineDeckView::zoomBy(double factor, double anchorTime, double anchorX, double laneWidth,
                              double scaleDuration) {
    const double zoom = clampedZoom(zoom_ * factor, scaleDuration);
    double start = 0;
    if (zoom > 1 && laneWidth > 0) {
        const double anchor = std::isfinite(anchorTime) ? anchorTime : start_;
        // Solves for the start that puts the anchor under anchorX. For example, a 10 s span on an
        // 800-pixel lane with anchor 12 s at x 400 gives 12 − 400·10/800 = 7. At zoom 1, or on a
        // lane of zero width, the start stays 0.
        start = clampedStart(anchor - anchorX * (scaleDuration / zoom) / laneWidth, zoom, scaleDuration);
    }
    // The comparison is made before the fields are overwritten, so it reports a change in either
    // zoom or start.
    const bool changed = zoom != zoom_ || start != start_;
    zoom_ = zoom;
    start_ = start;
    return changed;
}

bool TimelineDeckView::fit() {
    const bool changed = zoom_ != 1 || start_ != 0;
    zoom_ = 1;
    start_ = 0;
    return changed;
}

bool TimelineDeckView::scrollBy(double seconds, double scaleDuration) {
    return scrollTo(start_ + seconds, scaleDuration);
}

bool TimelineDeckView::scrollTo(double start, double scaleDuration) {
    const double clamped = clampedStart(start, zoom_, scaleDuration);
    if (clamped == start_) return false;
    start_ = clamped;
    return true;
}

bool TimelineDeckView::reveal(double t, double scaleDuration) {
    if (!zoomed() || !std::isfinite(t)) return false;
    const double span = this->span(scaleDuration);
    if (t > start_ + span) return scrollTo(t, scaleDuration);
    // A t before the view ends the page at t, so the start becomes t − span, which clampedStart
    // limits to 0 near the take's beginning.
    if (t < start_) return scrollTo(t - span, scaleDuration);
    return false;
}

void TimelineDeckView::settle(double scaleDuration) {
    zoom_ = clampedZoom(zoom_, scaleDuration);
    start_ = zoom_ > 1 ? clampedStart(start_, zoom_, scaleDuration) : 0;
}

}  // namespace lumaquill
