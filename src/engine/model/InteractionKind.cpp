/*
 * Maps each interaction kind to the text used in event files and parses that text back by
 * searching allInteractionKinds.
 */
#include "engine/model/InteractionKind.h"

#include "engine/model/RawValue.h"

namespace lumaquill {

std::string_view rawValue(InteractionKind kind) {
    switch (kind) {
        case InteractionKind::move:
            return "move";
        case InteractionKind::click:
            return "click";
        case InteractionKind::doubleClick:
            return "doubleClick";
        case InteractionKind::scroll:
            return "scroll";
        case InteractionKind::keystroke:
            return "keystroke";
    }
    // Returned only for a value outside the five enumerators.
    return {};
}

std::optional<InteractionKind> interactionKindFromText(std::string_view text) {
    return caseWithRawValue(allInteractionKinds, text);
}

}  // namespace lumaquill
