#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <variant>
#include <vector>

#include "support/SupportMessage.h"

namespace lumaquill {

// Why a reply body could not be read; `description` is a sentence for the user.
struct SupportEnvelopeError {
    QString description;
    bool operator==(const SupportEnvelopeError&) const = default;
};

// Reads the body of a desk reply: a JSON object whose "messages" member is an array of message
// objects. Each message needs the text members "id", "sender" and "body"; "badge" may be text or
// null, "escalated" a boolean or null; "createdAt" is read with parseSupportDate and falls back to
// `now` when absent, not text or unreadable. A missing required member or any member of the wrong
// type makes the whole reply unreadable. Members nobody knows are ignored.
std::variant<std::vector<SupportMessage>, SupportEnvelopeError> decodeSupportEnvelope(const QByteArray& body,
                                                                                      const QDateTime& now);

}  // namespace lumaquill
