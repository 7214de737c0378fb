/*
 * Maps each cut reason to its text form, parses that text back, and reads and writes it as a plain
 * JSON string.
 */
#include "engine/model/CutReason.h"

#include <nlohmann/json.hpp>

#include "engine/model/DecodingError.h"
#include "engine/model/JsonFields.h"
#include "engine/model/RawValue.h"

namespace lumaquill {

std::string_view rawValue(CutReason reason) {
    switch (reason) {
        case CutReason::filler:
            return "filler";
        case CutReason::silence:
            return "silence";
        case CutReason::falseTake:
            return "falseTake";
    }
    // Returned only for a value outside the three enumerators.
    return {};
}

std::optional<CutReason> cutReasonFromRawValue(std::string_view text) {
    return caseWithRawValue(allCutReasons, text);
}

void to_json(Json& out, CutReason reason) { out = std::string(rawValue(reason)); }

// A non-string or unknown text throws DecodingError labelled "cut reason".
void from_json(const Json& in, CutReason& reason) {
    reason = jsonfields::rawValueFromJson(in, cutReasonFromRawValue, "cut reason");
}

}  // namespace lumaquill
