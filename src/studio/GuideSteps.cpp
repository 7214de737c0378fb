/*
 * Turns recorded click events into numbered guide steps, each titled by the clicked element's
 * title or, when it has none, its role with every "AX" removed.
 */
#include "studio/GuideSteps.h"

#include <algorithm>
#include <string_view>

namespace lumaquill {

namespace {

std::string withoutAX(std::string role) {
    constexpr std::string_view ax = "AX";
    // Searching resumes at the erase point, so e.g. "AXButton" becomes "Button".
    for (std::size_t at = role.find(ax); at != std::string::npos; at = role.find(ax, at))
        role.erase(at, ax.size());
    return role;
}

}  // namespace

SOPStep guideStepFromClick(const InteractionEvent& event, std::int64_t k) {
    SOPStep step;
    step.id = Uuid::random();
    // k is zero-based; step numbers start at 1.
    step.stepNumber = k + 1;
    step.timestamp = event.t;
    const char* verb = event.kind == InteractionKind::doubleClick ? "Double-click " : "Click ";
    step.actionTitle = verb + (event.axTitle.empty() ? withoutAX(event.axRole) : event.axTitle);
    step.axRole = event.axRole;
    // An event without an app name gets the generic "Linux window" detail.
    step.detail = event.appName.empty() ? std::string("Linux window") : event.appName;
    return step;
}

std::vector<SOPStep> guideStepsFromClicks(const std::vector<InteractionEvent>& events) {
    std::vector<SOPStep> steps;
    for (const auto& event : events) {
        // Only clicks become steps, and numbering counts the steps kept, so skipped events leave
        // no gaps.
        if (isClick(event.kind))
            steps.push_back(guideStepFromClick(event, static_cast<std::int64_t>(steps.size())));
    }
    return steps;
}

}  // namespace lumaquill
