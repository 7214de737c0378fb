/*
 * Converts a ManualCut to and from its JSON object, writing the id as UUID text; reading requires
 * all four members.
 */
#include "engine/model/ManualCut.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const ManualCut& cut) {
    out = Json::object();
    out["id"] = cut.id.toString();
    out["startTime"] = cut.startTime;
    out["endTime"] = cut.endTime;
    out["enabled"] = cut.enabled;
}

void from_json(const Json& in, ManualCut& cut) {
    jf::requireObject(in, "a manual cut");
    // Members are read into a fresh record and assigned only at the end, so a decoding throw
    // leaves `cut` as it was.
    ManualCut read;
    read.id = jf::uuid(in, "id");
    read.startTime = jf::number(in, "startTime");
    read.endTime = jf::number(in, "endTime");
    read.enabled = jf::boolean(in, "enabled");
    cut = read;
}

}  // namespace lumaquill
