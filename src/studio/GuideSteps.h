#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/InteractionEvent.h"
#include "engine/model/SOPStep.h"

namespace lumaquill {

// The guide step made from the k-th click (0-based, counting clicks and double-clicks only) of a
// recording: a new id, step number k + 1, the event's time and role, the title "Click " or
// "Double-click " followed by the element's title (else its role without "AX"), and the detail
// the application's name (else "Linux window").
SOPStep guideStepFromClick(const InteractionEvent& event, std::int64_t k);

// One step per click and double-click, in list order; other events are skipped.
std::vector<SOPStep> guideStepsFromClicks(const std::vector<InteractionEvent>& events);

}  // namespace lumaquill
