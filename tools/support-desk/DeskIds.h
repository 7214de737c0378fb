#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumaquill::desk {

// A UUID in the canonical 8-4-4-4-12 hexadecimal form (either case), returned in lower case;
// none for anything else.
std::optional<std::string> canonicalUuid(std::string_view text);

// A new random UUID, lower case.
std::string newMessageId();

// The current time as an ISO 8601 internet date-time in UTC with milliseconds
// ("2024-05-01T12:00:00.123Z").
std::string nowTimestamp();

// Whether the text is empty or only white space (ASCII and the Unicode space separators).
bool isBlank(std::string_view utf8);

}  // namespace lumaquill::desk
