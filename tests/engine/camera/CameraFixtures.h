/*
 * Provides event(), which builds an InteractionEvent with a fresh random id for the camera tests;
 * by default it is a click on an "AXButton" with no title or bounds, in the app "Test".
 */
#pragma once

#include <optional>
#include <string>

#include "engine/model/InteractionEvent.h"

namespace lumaquill::testing {

inline InteractionEvent event(double t, double x, double y, InteractionKind kind = InteractionKind::click,
                              std::optional<NormalizedRect> bounds = std::nullopt,
                              std::string role = "AXButton", std::string title = "") {
    InteractionEvent e;
    e.id = Uuid::random();
    e.t = t;
    e.x = x;
    e.y = y;
    e.kind = kind;
    e.axRole = std::move(role);
    e.axTitle = std::move(title);
    e.axBounds = bounds;
    e.appName = "Test";
    return e;
}

}  // namespace lumaquill::testing
