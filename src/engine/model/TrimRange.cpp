/*
 * Converts a TrimRange to and from JSON, writing an open end as null.
 */
#include "engine/model/TrimRange.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const TrimRange& trim) {
    out = Json::object();
    out["startTime"] = trim.startTime;
    // An empty endTime, meaning keep to the end of the take, becomes JSON null.
    out["endTime"] = trim.endTime ? Json(*trim.endTime) : Json(nullptr);
}

void from_json(const Json& in, TrimRange& trim) {
    jf::requireObject(in, "the trim range");
    TrimRange read;
    read.startTime = jf::number(in, "startTime");
    const Json* end = jf::optionalMember(in, "endTime");
    // If endTime is missing or null, it stays empty; any other value must be a number.
    if (end && !end->is_null()) read.endTime = jf::number(in, "endTime");
    trim = read;
}

}  // namespace lumaquill
