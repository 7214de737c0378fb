#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace lumaquill::desk {

// A request the desk refuses: the HTTP status and a sentence saying why.
struct DeskRequestError {
    int status = 400;
    std::string message;
};

// A message posted by the studio (POST v1/feedback/messages).
struct DeskSubmission {
    std::string threadId;  // canonical lower-case UUID
    std::string appId;
    std::string topic;
    std::string body;
    std::optional<std::string> replyEmail;
    std::string appVersion;
    std::string osVersion;
    bool isPro = false;
    std::string diagnostics;  // the "diagnostics" object as compact JSON
};

// Reads a posted body. Every member the studio sends is required with its JSON type ("replyEmail"
// may be left out): 400 for malformed JSON (including invalid UTF-8), a missing member, a wrong
// type, a topic other than question/idea/bug/billing, a thread id that is not a UUID, or a body
// that is only white space; 400 also for an appId not in `knownApps`. Texts are kept exactly.
std::variant<DeskSubmission, DeskRequestError> parseDeskSubmission(std::string_view body,
                                                                   const std::set<std::string>& knownApps);

}  // namespace lumaquill::desk
