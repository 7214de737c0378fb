#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lumaquill::desk {

// One message of a thread as the desk answers it.
struct DeskMessage {
    std::string id;
    std::string sender;  // "user" for the studio's own messages
    std::string body;
    std::optional<std::string> badge;
    bool escalated = false;
    std::string createdAt;  // ISO 8601, UTC, milliseconds

    bool operator==(const DeskMessage&) const = default;
};

// {"id", "sender", "body", "badge" (null when none), "escalated", "createdAt"}.
nlohmann::json toJson(const DeskMessage& message);

}  // namespace lumaquill::desk
