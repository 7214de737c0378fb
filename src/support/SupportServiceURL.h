#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace lumaquill {

// The support desk's base URL: the built-in https URL, or the one named by LUMAQUILL_SUPPORT_URL.
QUrl supportServiceURL();

// The base URL for a built-in URL and an optional override. The override is used when it is an
// absolute https URL with a host, or an http URL whose host is a loopback address ("localhost",
// 127.0.0.0/8, ::1), so support messages and their diagnostics never cross a network unencrypted.
// Anything else (another scheme, plain http to another host, unparsable text) leaves the built-in
// URL in force.
QUrl supportServiceURL(const QUrl& builtIn, const std::optional<QString>& override);

}  // namespace lumaquill
