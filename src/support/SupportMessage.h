#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace lumaquill {

// One message of the support thread, as the desk sent it. `id` is the desk's and unique within a
// thread; `sender` is "user" for this installation's own messages.
struct SupportMessage {
    QString id;
    QString sender;
    QString body;
    std::optional<QString> badge;
    bool escalated = false;
    QDateTime createdAt;

    bool operator==(const SupportMessage&) const = default;
};

}  // namespace lumaquill
