/*
 * Reads and writes interaction events as JSON objects and whole event files as JSON arrays. Member
 * readers come from jsonfields, and each layer that catches a DecodingError rethrows it with its
 * own location in front, so an error deep in a file reads like index 3: member "axBounds":
 * required member "width" is missing. Text input is first parsed by nlohmann::json, whose parse
 * and range errors are turned into DecodingError too, so callers need catch only that one type.
 */
#include "engine/model/InteractionEvent.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const InteractionEvent& event) {
    out = Json::object();
    out["id"] = event.id.toString();
    out["t"] = event.t;
    out["x"] = event.x;
    out["y"] = event.y;
    // The kind is written as its text form, e.g. "doubleClick".
    out["kind"] = std::string(rawValue(event.kind));
    out["axRole"] = event.axRole;
    out["axTitle"] = event.axTitle;
    // Absent bounds leave the member out instead of writing null; the reader accepts either.
    if (event.axBounds) {
        const NormalizedRect& r = *event.axBounds;
        Json bounds = Json::object();
        bounds["x"] = r.x;
        bounds["y"] = r.y;
        bounds["width"] = r.width;
        bounds["height"] = r.height;
        out["axBounds"] = std::move(bounds);
    }
    out["appName"] = event.appName;
    out["windowTitle"] = event.windowTitle;
}

namespace {

NormalizedRect decodeBounds(const Json& value) {
    // Called only for a present, non-null value, so any other type is an error here.
    if (!value.is_object()) {
        throw DecodingError(std::string("member \"axBounds\" must be an object or null, found ") +
                            jf::typeName(value));
    }
    try {
        return NormalizedRect{jf::number(value, "x"), jf::number(value, "y"), jf::number(value, "width"),
                              jf::number(value, "height")};
    } catch (const DecodingError& error) {
        throw error.within("member \"axBounds\"");
    }
}

}  // namespace

void from_json(const Json& in, InteractionEvent& event) {
    jf::requireObject(in, "an interaction event");
    // Built in a local and moved in at the end, so a throw leaves the target unchanged.
    InteractionEvent decoded;
    decoded.id = jf::uuid(in, "id");
    decoded.t = jf::number(in, "t");
    decoded.x = jf::number(in, "x");
    decoded.y = jf::number(in, "y");
    decoded.kind =
        jf::enumeration(in, "kind", interactionKindFromText, "move, click, doubleClick, scroll, keystroke");
    decoded.axRole = jf::string(in, "axRole");
    decoded.axTitle = jf::string(in, "axTitle");
    if (const Json* bounds = jf::optionalMember(in, "axBounds"); bounds && !bounds->is_null()) {
        decoded.axBounds = decodeBounds(*bounds);
    }
    decoded.appName = jf::string(in, "appName");
    decoded.windowTitle = jf::string(in, "windowTitle");
    event = std::move(decoded);
}

std::vector<InteractionEvent> decodeInteractionEvents(const Json& array) {
    if (!array.is_array()) {
        throw DecodingError(std::string("the top level must be a JSON array of events, found ") +
                            jf::typeName(array));
    }
    std::vector<InteractionEvent> events;
    // Reserving up front avoids reallocations while one event is appended per element.
    events.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            // get<InteractionEvent>() reaches the from_json above through nlohmann's
            // argument-dependent lookup.
            events.push_back(array[i].get<InteractionEvent>());
        } catch (const DecodingError& error) {
            // The first bad element stops decoding and no partial list is returned.
            throw error.within("index " + std::to_string(i));
        }
    }
    return events;
}

std::vector<InteractionEvent> decodeInteractionEventsText(std::string_view text) {
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::parse_error& error) {
        // parse_error covers syntax errors, and its message carries the position nlohmann reports.
        throw DecodingError(std::string("the file is not valid JSON (") + error.what() + ")");
    } catch (const Json::exception& error) {
        // Valid JSON the parser still refuses, e.g. a number beyond the range of a double (1e400).
        throw DecodingError(std::string("the file holds a value that cannot be read (") + error.what() + ")");
    }
    return decodeInteractionEvents(parsed);
}

Json encodeInteractionEvents(const std::vector<InteractionEvent>& events) {
    Json array = Json::array();
    // Each push_back converts the event with the to_json above, keeping the vector's order.
    for (const auto& event : events) array.push_back(event);
    return array;
}

}  // namespace lumaquill
