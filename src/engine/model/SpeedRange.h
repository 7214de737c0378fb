#pragma once

#include <array>

#include "engine/model/Json.h"

namespace lumaquill {

// A stretch of the take that plays faster, in seconds of the recording: the export shows it in
// 1 / speed of its recorded length. No checks on construction: a reversed or empty range speeds up
// nothing.
//
// JSON: {"startTime": seconds, "endTime": seconds, "speed": factor}.
struct SpeedRange {
    // The speeds the user can choose, slowest first.
    static constexpr std::array<double, 4> choices{1.5, 2, 4, 8};

    double startTime = 0;
    double endTime = 0;
    double speed = 1;

    // Whether time t of the recording lies in the range.
    bool contains(double t) const { return startTime <= t && t < endTime; }

    friend bool operator==(const SpeedRange&, const SpeedRange&) = default;
};

void to_json(Json& out, const SpeedRange& range);
// Throws DecodingError naming the member that is missing or of the wrong type, or a speed that is
// not a positive number.
void from_json(const Json& in, SpeedRange& range);

}  // namespace lumaquill
