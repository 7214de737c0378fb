#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/InteractionKind.h"
#include "engine/model/Json.h"
#include "engine/model/NormalizedRect.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

// One captured interaction: what happened, where the pointer was (normalised), when, and what the
// accessibility layer said about the element under it.
struct InteractionEvent {
    Uuid id;
    double t = 0;
    double x = 0;
    double y = 0;
    InteractionKind kind = InteractionKind::move;
    std::string axRole;
    std::string axTitle;
    std::optional<NormalizedRect> axBounds;
    std::string appName;
    std::string windowTitle;

    friend bool operator==(const InteractionEvent&, const InteractionEvent&) = default;
};

// JSON: members in field order, axBounds left out when absent; on reading a missing or null
// axBounds means absent and unknown members are ignored. Decoding failures raise DecodingError.
void to_json(Json& out, const InteractionEvent& event);
void from_json(const Json& in, InteractionEvent& event);

// An events file: a JSON array of events, kept in its order. Errors name the element index.
std::vector<InteractionEvent> decodeInteractionEvents(const Json& array);
// The same from JSON text; malformed JSON is a DecodingError too.
std::vector<InteractionEvent> decodeInteractionEventsText(std::string_view text);
Json encodeInteractionEvents(const std::vector<InteractionEvent>& events);

// The number of click and double-click events (what the studio and the recorder report as clicks).
inline std::int64_t clickCount(const std::vector<InteractionEvent>& events) {
    std::int64_t clicks = 0;
    for (const InteractionEvent& event : events) clicks += isClick(event.kind) ? 1 : 0;
    return clicks;
}

}  // namespace lumaquill
