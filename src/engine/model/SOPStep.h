#pragma once

#include <cstdint>
#include <string>

#include "engine/model/Json.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

// One step of the generated step-by-step guide.
struct SOPStep {
    Uuid id;
    std::int64_t stepNumber = 0;  // 1-based
    double timestamp = 0;         // seconds on the source timeline; picks the screenshot frame
    std::string actionTitle;
    std::string axRole;
    std::string detail;

    friend bool operator==(const SOPStep&, const SOPStep&) = default;
};

void to_json(Json& out, const SOPStep& step);
void from_json(const Json& in, SOPStep& step);

}  // namespace lumaquill
