/*
 * Converts zoom segments to and from JSON objects keyed by field name, with the id written as its
 * UUID string.
 */
#include "engine/camera/SpringZoomSegment.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const SpringZoomSegment& s) {
    out = Json::object();
    out["id"] = s.id.toString();
    out["startTime"] = s.startTime;
    out["endTime"] = s.endTime;
    out["targetX"] = s.targetX;
    out["targetY"] = s.targetY;
    out["targetZoom"] = s.targetZoom;
    out["label"] = s.label;
    out["axRole"] = s.axRole;
}

// Fills a local copy and assigns it only after every field has been read, so a missing or mistyped
// field throws and leaves s unchanged.
void from_json(const Json& in, SpringZoomSegment& s) {
    jf::requireObject(in, "a zoom segment");
    SpringZoomSegment d;
    d.id = jf::uuid(in, "id");
    d.startTime = jf::number(in, "startTime");
    d.endTime = jf::number(in, "endTime");
    d.targetX = jf::number(in, "targetX");
    d.targetY = jf::number(in, "targetY");
    d.targetZoom = jf::number(in, "targetZoom");
    d.label = jf::string(in, "label");
    d.axRole = jf::string(in, "axRole");
    s = std::move(d);
}

}  // namespace lumaquill
