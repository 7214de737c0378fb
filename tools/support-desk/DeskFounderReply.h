#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support-desk/DeskSubmission.h"

namespace lumaquill::desk {

// A founder's answer to a thread (POST v1/feedback/threads/<id>/replies):
//   {"body": text, "sender": text (default "tesk"), "badge": text or null, "escalated": boolean}
struct DeskFounderReply {
    std::string body;
    std::string sender = "tesk";
    std::optional<std::string> badge;
    bool escalated = false;
};

// Reads a reply body: 400 for malformed JSON, a missing or blank "body", a member of the wrong type,
// or the sender "user" (which names the studio's own messages).
std::variant<DeskFounderReply, DeskRequestError> parseDeskFounderReply(std::string_view body);

}  // namespace lumaquill::desk
