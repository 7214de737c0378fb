/*
 * Picks the support base URL. It takes the LUMAQUILL_SUPPORT_URL override only when that passes
 * the scheme and host checks, and otherwise falls back to the built-in URL.
 */
#include "support/SupportServiceURL.h"

#include <QHostAddress>

namespace lumaquill {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    // A host that is not an IP literal, such as "example.test", parses to a null address and
    // counts as not loopback.
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QUrl supportServiceURL() {
    const QUrl builtIn(QStringLiteral(LUMAQUILL_SUPPORT_BASE_URL));
    std::optional<QString> override;
    if (qEnvironmentVariableIsSet("LUMAQUILL_SUPPORT_URL"))
        override = qEnvironmentVariable("LUMAQUILL_SUPPORT_URL");
    return supportServiceURL(builtIn, override);
}

QUrl supportServiceURL(const QUrl& builtIn, const std::optional<QString>& override) {
    if (!override) return builtIn;
    const QUrl url(override->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return builtIn;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return url;
    if (scheme == QStringLiteral("http") && isLoopbackHost(url.host())) return url;
    return builtIn;
}

}  // namespace lumaquill
