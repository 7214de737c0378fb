#pragma once

#include "engine/model/BackdropStyle.h"
#include "engine/model/Json.h"

namespace lumaquill {

// Auto-zoom and look settings. A default-constructed record holds the studio's defaults.
struct SpringZoomSettings {
    bool enabled = true;
    double maxZoom = 1.85;
    double stiffness = 145.0;
    double damping = 22.0;
    double anticipationSeconds = 0.14;
    double holdSeconds = 1.65;
    double cursorMotionBlur = 1.0;
    double windowPadding = 0.095;
    double cornerRadius = 20.0;
    BackdropStyle backdrop = BackdropStyle::indigoSilk;
    bool showCursorReticle = true;
    double splitPosition = 0.48;

    friend bool operator==(const SpringZoomSettings&, const SpringZoomSettings&) = default;
};

// One member per field, keyed by field name; all twelve required when reading, extras ignored.
void to_json(Json& out, const SpringZoomSettings& settings);
void from_json(const Json& in, SpringZoomSettings& settings);

}  // namespace lumaquill
