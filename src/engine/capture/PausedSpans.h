#pragma once

#include <optional>
#include <vector>

namespace lumaquill {

// The spans of a recording during which it was paused, on one clock (seconds), so that times taken
// on that clock can be moved onto the recording's own timeline with the paused time taken out.
//
// A plain value: not thread-safe, its owner guards it. pause() while paused and resume() while not
// paused do nothing; a resume at a time before its pause counts as an empty span.
class PausedSpans {
public:
    void pause(double time);
    void resume(double time);
    bool isPaused() const { return pausedAt_.has_value(); }
    void clear();

    // `time` less every paused second before it; none when `time` falls within a pause (the open
    // one included: from its start on).
    std::optional<double> withoutPauses(double time) const;
    // The paused seconds up to `time`, the open pause counted up to `time`.
    double pausedBefore(double time) const;

private:
    struct Span {
        double start = 0;
        double end = 0;
    };
    std::vector<Span> spans_;  // closed, in order
    std::optional<double> pausedAt_;
};

}  // namespace lumaquill
