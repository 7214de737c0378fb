/*
 * Lays out timed dub lines in order: placeDubLines passes each line's end to the next placeDubLine
 * call, so no line starts before the one before it has finished.
 */
#include "DubTimeline.h"

#include <algorithm>

namespace lumaquill::engine {

DubPlacement placeDubLine(double startTime, double speechSeconds, double previousEnd, double slotEnd,
                          double fastest) {
    DubPlacement placement;
    placement.startTime = std::max(startTime, previousEnd);
    const double room = slotEnd - placement.startTime;
    // Tempo rises only when speech overflows the room left: 6 s of speech in 4 s of room gives
    // 1.5, capped at fastest; no room at all (the previous line ran past slotEnd) takes fastest
    // outright.
    if (speechSeconds > room) placement.tempo = room > 0 ? std::min(fastest, speechSeconds / room) : fastest;
    placement.seconds = speechSeconds / placement.tempo;
    return placement;
}

std::vector<DubPlacement> placeDubLines(const std::vector<double>& startTimes,
                                        const std::vector<double>& speechSeconds, double trackEnd,
                                        double fastest) {
    std::vector<DubPlacement> placements;
    // Any extra entries in the longer of the two vectors are ignored.
    const std::size_t count = std::min(startTimes.size(), speechSeconds.size());
    double previousEnd = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double slotEnd = i + 1 < count ? startTimes[i + 1] : trackEnd;
        placements.push_back(placeDubLine(startTimes[i], speechSeconds[i], previousEnd, slotEnd, fastest));
        previousEnd = placements.back().startTime + placements.back().seconds;
    }
    return placements;
}

}  // namespace lumaquill::engine
