#pragma once

#include <limits>
#include <string>
#include <vector>

namespace lumaquill::engine {

// One line of a timed dub script: its text and where it belongs, in seconds of the recording.
struct DubLine {
    double startTime = 0;
    double endTime = 0;
    std::string text;

    friend bool operator==(const DubLine&, const DubLine&) = default;
};

// Where a line's speech goes on the dub track: from `startTime` (seconds), played at `tempo`
// (1 = its own pace), lasting `seconds` there.
struct DubPlacement {
    double startTime = 0;
    double tempo = 1;
    double seconds = 0;

    friend bool operator==(const DubPlacement&, const DubPlacement&) = default;
};

// The fastest a line is played to fit its slot.
inline constexpr double kFastestDubTempo = 1.5;

// Lays out spoken lines, one placement per line in the given order: `startTimes` ascending, and
// `speechSeconds[i]` the length of line i spoken at its own pace. A line starts at its start time,
// or when the line before it has ended if that is later. Its slot runs to the next line's start
// (the last one's to `trackEnd`); speech longer than the room left in the slot is played faster to
// fit, up to `fastest`, and beyond that runs on, so the next line waits: lines never overlap.
std::vector<DubPlacement> placeDubLines(const std::vector<double>& startTimes,
                                        const std::vector<double>& speechSeconds,
                                        double trackEnd = std::numeric_limits<double>::infinity(),
                                        double fastest = kFastestDubTempo);

// One line's placement, the line before it having ended at `previousEnd` and its slot ending at
// `slotEnd`.
DubPlacement placeDubLine(double startTime, double speechSeconds, double previousEnd, double slotEnd,
                          double fastest = kFastestDubTempo);

}  // namespace lumaquill::engine
