/*
 * Turns a DeskMessage into the JSON object the desk answers with; a missing badge is written as
 * null, never left out.
 */
#include "support-desk/DeskMessage.h"

namespace lumaquill::desk {

nlohmann::json toJson(const DeskMessage& message) {
    return nlohmann::json{
        {"id", message.id},
        {"sender", message.sender},
        {"body", message.body},
        {"badge", message.badge ? nlohmann::json(*message.badge) : nlohmann::json(nullptr)},
        {"escalated", message.escalated},
        {"createdAt", message.createdAt},
    };
}

}  // namespace lumaquill::desk
