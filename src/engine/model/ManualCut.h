#pragma once

#include "engine/model/Json.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

// A stretch of the take the user cut by hand, in seconds of the recording. Kept apart from the
// clean-up's proposed cuts: a new clean-up replaces its proposals, never these. No checks on
// construction: a region may be reversed or empty (it then removes nothing).
//
// JSON: {"id": UUID text, "startTime": seconds, "endTime": seconds, "enabled": boolean}.
struct ManualCut {
    Uuid id;
    double startTime = 0;
    double endTime = 0;
    bool enabled = true;

    // endTime - startTime, or 0 when that is negative or not a number.
    double duration() const {
        const double difference = endTime - startTime;
        return difference >= 0 ? difference : 0.0;
    }

    friend bool operator==(const ManualCut&, const ManualCut&) = default;
};

void to_json(Json& out, const ManualCut& cut);
// Throws DecodingError naming the member that is missing or of the wrong type.
void from_json(const Json& in, ManualCut& cut);

}  // namespace lumaquill
