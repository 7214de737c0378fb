// The --events file decoder on arbitrary text. Either a list of events or a DecodingError; a
// decoded list encodes and decodes to itself.

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/model/DecodingError.h"
#include "engine/model/InteractionEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    std::vector<InteractionEvent> events;
    try {
        events = decodeInteractionEventsText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DecodingError&) {
        return 0;
    }
    // NaN never compares equal; JSON holds no NaN, so a decoded event never carries one.
    const std::string text = encodeInteractionEvents(events).dump();
    if (decodeInteractionEventsText(text) != events) fuzz::fail("events do not survive encoding: " + text);
    return 0;
}
