/*
 * Keeps closed pause spans plus one open pause start, and maps clock times onto the recording's
 * timeline by subtracting every closed span that ends at or before the time.
 */
#include "engine/capture/PausedSpans.h"

#include <algorithm>

namespace lumaquill {

void PausedSpans::pause(double time) {
    if (!pausedAt_) pausedAt_ = time;
}

void PausedSpans::resume(double time) {
    if (!pausedAt_) return;
    spans_.push_back(Span{*pausedAt_, std::max(time, *pausedAt_)});
    pausedAt_.reset();
}

void PausedSpans::clear() {
    spans_.clear();
    pausedAt_.reset();
}

std::optional<double> PausedSpans::withoutPauses(double time) const {
    if (pausedAt_ && time >= *pausedAt_) return std::nullopt;
    double removed = 0;
    for (const Span& span : spans_) {
        if (time >= span.end) {
            removed += span.end - span.start;
        } else if (time >= span.start) {
            return std::nullopt;
        }
    }
    return time - removed;
}

double PausedSpans::pausedBefore(double time) const {
    double paused = 0;
    // Each span adds only its part before `time`: with spans [2,5] and [8,10], time 9 gives 3 + 1
    // = 4.
    for (const Span& span : spans_) paused += std::clamp(time, span.start, span.end) - span.start;
    if (pausedAt_ && time > *pausedAt_) paused += time - *pausedAt_;
    return paused;
}

}  // namespace lumaquill
