#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace lumaquill {

// Reads an ISO 8601 internet date-time as the support desk writes it: "YYYY-MM-DDThh:mm:ss",
// optionally with a fraction of a second of any number of digits, and a zone designator ("Z" or
// an offset "+hh:mm", "+hhmm", "+hh"; the designator is required). Returns none for anything else,
// including out-of-range fields. The result is in UTC.
std::optional<QDateTime> parseSupportDate(const QString& text);

}  // namespace lumaquill
