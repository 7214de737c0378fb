#pragma once

#include <string>

#include "engine/model/CutReason.h"
#include "engine/model/Json.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

// A stretch of the recording the audio clean-up proposes to cut. No checks on construction:
// a region may be reversed or empty.
struct FillerCutRegion {
    Uuid id;
    double startTime = 0;
    double endTime = 0;
    std::string token;
    CutReason reason = CutReason::filler;
    bool enabled = true;

    // endTime - startTime, or 0 when that is negative or not a number.
    double duration() const;
    // "pause" for silences, "retake" for false takes; for fillers the token without double quotes
    // and commas, lower-cased with the Unicode case mapping, or "um" when nothing is left.
    std::string shortBadge() const;

    friend bool operator==(const FillerCutRegion&, const FillerCutRegion&) = default;
};

void to_json(Json& out, const FillerCutRegion& region);
void from_json(const Json& in, FillerCutRegion& region);

}  // namespace lumaquill
