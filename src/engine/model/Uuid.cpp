#include "engine/model/Uuid.h"

#include <uuid/uuid.h>

namespace lumaquill {

Uuid Uuid::random() {
    Uuid id;
    uuid_generate_random(id.bytes_.data());
    return id;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    // uuid_parse wants exactly 36 characters followed by a terminator.
    if (text.size() != 36) return std::nullopt;
    char buffer[37];
    text.copy(buffer, 36);
    buffer[36] = '\0';
    Uuid id;
    if (uuid_parse(buffer, id.bytes_.data()) != 0) return std::nullopt;
    return id;
}

std::string Uuid::toString() const {
    char buffer[37];
    uuid_unparse_upper(bytes_.data(), buffer);
    return std::string(buffer, 36);
}

}  // namespace lumaquill
