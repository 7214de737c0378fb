/*
 * Checks a founder reply body against the shape of DeskFounderReply and returns either the reply
 * or a 400 error naming the first problem found. Members are checked in the order body, sender,
 * badge, escalated. Members other than these four are ignored.
 */
#include "support-desk/DeskFounderReply.h"

#include <nlohmann/json.hpp>

#include "support-desk/DeskIds.h"

namespace lumaquill::desk {

std::variant<DeskFounderReply, DeskRequestError> parseDeskFounderReply(std::string_view body) {
    using Json = nlohmann::json;
    const auto bad = [](std::string message) { return DeskRequestError{400, std::move(message)}; };
    // Parsing without exceptions: malformed JSON gives a discarded value instead of throwing.
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded()) return bad("the body is not valid JSON");
    if (!json.is_object()) return bad("the body must be a JSON object");

    DeskFounderReply reply;
    const auto text = json.find("body");
    if (text == json.end()) return bad("\"body\" is missing");
    if (!text->is_string()) return bad("\"body\" must be a string");
    reply.body = text->get<std::string>();
    // Text that isBlank rejects is refused along with empty text.
    if (isBlank(reply.body)) return bad("\"body\" is empty");

    // A missing sender keeps the default. A null sender fails the string check, unlike a null
    // badge or escalated, which count as absent.
    if (const auto it = json.find("sender"); it != json.end()) {
        if (!it->is_string()) return bad("\"sender\" must be a string");
        reply.sender = it->get<std::string>();
        if (reply.sender.empty() || reply.sender == "user")
            return bad("\"sender\" must name a person of the desk");
    }
    // An absent or null badge leaves the optional empty.
    if (const auto it = json.find("badge"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) return bad("\"badge\" must be a string or null");
        reply.badge = it->get<std::string>();
    }
    if (const auto it = json.find("escalated"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean()) return bad("\"escalated\" must be a boolean");
        reply.escalated = it->get<bool>();
    }
    return reply;
}

}  // namespace lumaquill::desk
