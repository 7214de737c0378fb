#pragma once

#include <optional>

#include "engine/model/Json.h"

namespace lumaquill {

// The part of the take that is kept, in seconds of the recording: from startTime up to endTime
// (to the end of the take when endTime is empty). The default keeps everything.
//
// JSON: {"startTime": seconds, "endTime": seconds or null}.
struct TrimRange {
    double startTime = 0;
    std::optional<double> endTime;

    // Whether a frame at time t of the recording is kept.
    bool keeps(double t) const { return t >= startTime && (!endTime || t < *endTime); }
    bool trimsNothing() const { return startTime <= 0 && !endTime; }

    friend bool operator==(const TrimRange&, const TrimRange&) = default;
};

void to_json(Json& out, const TrimRange& trim);
// Throws DecodingError naming the member that is missing or of the wrong type.
void from_json(const Json& in, TrimRange& trim);

}  // namespace lumaquill
