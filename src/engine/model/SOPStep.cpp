/*
 * Converts a guide step to and from its JSON object, writing the id as UUID text; reading requires
 * all six members.
 */
#include "engine/model/SOPStep.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const SOPStep& s) {
    out = Json::object();
    out["id"] = s.id.toString();
    out["stepNumber"] = s.stepNumber;
    out["timestamp"] = s.timestamp;
    out["actionTitle"] = s.actionTitle;
    out["axRole"] = s.axRole;
    out["detail"] = s.detail;
}

void from_json(const Json& in, SOPStep& s) {
    jf::requireObject(in, "a guide step");
    // A fresh record is filled and then moved into `s`, so a throw partway through leaves the
    // caller's step unchanged.
    SOPStep d;
    d.id = jf::uuid(in, "id");
    // Read as a whole number, so the 1-based step number is never taken from a fractional value.
    d.stepNumber = jf::integer(in, "stepNumber");
    d.timestamp = jf::number(in, "timestamp");
    d.actionTitle = jf::string(in, "actionTitle");
    d.axRole = jf::string(in, "axRole");
    d.detail = jf::string(in, "detail");
    s = std::move(d);
}

}  // namespace lumaquill
