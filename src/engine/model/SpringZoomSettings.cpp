/*
 * Writes every zoom and look setting as a JSON member under its field name, and reads them back.
 * All twelve members are required; an error in any of them throws before `s` is touched.
 */
#include "engine/model/SpringZoomSettings.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const SpringZoomSettings& s) {
    out = Json::object();
    out["enabled"] = s.enabled;
    out["maxZoom"] = s.maxZoom;
    out["stiffness"] = s.stiffness;
    out["damping"] = s.damping;
    out["anticipationSeconds"] = s.anticipationSeconds;
    out["holdSeconds"] = s.holdSeconds;
    out["cursorMotionBlur"] = s.cursorMotionBlur;
    out["windowPadding"] = s.windowPadding;
    out["cornerRadius"] = s.cornerRadius;
    out["backdrop"] = s.backdrop;
    out["showCursorReticle"] = s.showCursorReticle;
    out["splitPosition"] = s.splitPosition;
}

void from_json(const Json& in, SpringZoomSettings& s) {
    jf::requireObject(in, "zoom settings");
    // Decoding goes into a local record and is copied out only after every member has been read,
    // so a failure leaves the caller's settings unchanged.
    SpringZoomSettings d;
    d.enabled = jf::boolean(in, "enabled");
    d.maxZoom = jf::number(in, "maxZoom");
    d.stiffness = jf::number(in, "stiffness");
    d.damping = jf::number(in, "damping");
    d.anticipationSeconds = jf::number(in, "anticipationSeconds");
    d.holdSeconds = jf::number(in, "holdSeconds");
    d.cursorMotionBlur = jf::number(in, "cursorMotionBlur");
    d.windowPadding = jf::number(in, "windowPadding");
    d.cornerRadius = jf::number(in, "cornerRadius");
    // The backdrop is stored by its display name and turned back into a style by
    // backdropStyleFromText; the last argument describes the accepted values for the error
    // message.
    d.backdrop = jf::enumeration(in, "backdrop", backdropStyleFromText, "the twelve backdrop display names");
    d.showCursorReticle = jf::boolean(in, "showCursorReticle");
    d.splitPosition = jf::number(in, "splitPosition");
    s = d;
}

}  // namespace lumaquill
