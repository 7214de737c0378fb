/*
 * Converts a SpeedRange to and from its JSON object, and rejects a decoded speed that cannot scale
 * time.
 */
#include "engine/model/SpeedRange.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/model/DecodingError.h"
#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const SpeedRange& range) {
    out = Json::object();
    out["startTime"] = range.startTime;
    out["endTime"] = range.endTime;
    out["speed"] = range.speed;
}

void from_json(const Json& in, SpeedRange& range) {
    jf::requireObject(in, "a speed range");
    SpeedRange read;
    read.startTime = jf::number(in, "startTime");
    read.endTime = jf::number(in, "endTime");
    read.speed = jf::number(in, "speed");
    // `!(speed > 0)` is also true for NaN, because every comparison with NaN is false, and
    // isfinite rejects infinity; so 0, -1, NaN and infinity all throw.
    if (!(read.speed > 0) || !std::isfinite(read.speed))
        throw DecodingError("member \"speed\" must be a positive number");
    range = read;
}

}  // namespace lumaquill
