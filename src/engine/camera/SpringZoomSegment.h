#pragma once

#include <string>

#include "engine/model/Json.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

// A moment where the camera zooms in: a time window, a normalised target and a zoom factor.
struct SpringZoomSegment {
    Uuid id;
    double startTime = 0;
    double endTime = 0;  // inclusive
    double targetX = 0.5;
    double targetY = 0.5;
    double targetZoom = 1;
    std::string label;
    std::string axRole;

    friend bool operator==(const SpringZoomSegment&, const SpringZoomSegment&) = default;
};

void to_json(Json& out, const SpringZoomSegment& segment);
void from_json(const Json& in, SpringZoomSegment& segment);

}  // namespace lumaquill
