/*
 * Turns the JSON body of a support desk reply into SupportMessage values, or into one
 * SupportEnvelopeError sentence naming the first problem found. Checks run from the top: valid
 * JSON, an object, a "messages" array, then each element in order. The first bad message or member
 * decides the error, and no partial list is returned. memberError words the per-member sentences.
 */
#include "support/SupportEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "support/SupportDate.h"

namespace lumaquill {

namespace {

SupportEnvelopeError memberError(qsizetype index, const QString& key, const QString& problem) {
    // Message numbers count from 1. The two-argument arg fills %2 with the problem and %3 with the
    // key, so index 0, "id" and "has no" read: message 1 has no "id".
    return {QStringLiteral("The reply could not be read: message %1 %2 \"%3\".")
                .arg(index + 1)
                .arg(problem, key)};
}

}  // namespace

std::variant<std::vector<SupportMessage>, SupportEnvelopeError> decodeSupportEnvelope(const QByteArray& body,
                                                                                      const QDateTime& now) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return SupportEnvelopeError{
            QStringLiteral("The reply could not be read: it is not valid JSON (%1 at byte %2).")
                .arg(parseError.errorString())
                .arg(parseError.offset)};
    }
    if (!document.isObject()) {
        return SupportEnvelopeError{QStringLiteral("The reply could not be read: it is not a JSON object.")};
    }
    const QJsonValue list = document.object().value(QStringLiteral("messages"));
    // A null "messages" is reported as not a list; only an absent one is reported as missing.
    if (!list.isArray()) {
        return SupportEnvelopeError{
            list.isUndefined() ? QStringLiteral("The reply could not be read: it has no \"messages\".")
                               : QStringLiteral("The reply could not be read: \"messages\" is not a list.")};
    }

    const QJsonArray array = list.toArray();
    std::vector<SupportMessage> messages;
    // On success every element becomes exactly one message, so the full count is reserved.
    messages.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            return SupportEnvelopeError{
                QStringLiteral("The reply could not be read: message %1 is not a JSON object.").arg(i + 1)};
        }
        const QJsonObject object = array.at(i).toObject();
        SupportMessage message;
        // Each key is paired with the member it fills, and the order id, sender, body decides
        // which bad member is reported first.
        for (const auto& [key, field] : {std::pair{QStringLiteral("id"), &message.id},
                                         std::pair{QStringLiteral("sender"), &message.sender},
                                         std::pair{QStringLiteral("body"), &message.body}}) {
            const QJsonValue value = object.value(key);
            if (value.isUndefined()) return memberError(i, key, QStringLiteral("has no"));
            if (!value.isString()) return memberError(i, key, QStringLiteral("has a non-text"));
            *field = value.toString();
        }

        const QJsonValue badge = object.value(QStringLiteral("badge"));
        if (badge.isString()) {
            message.badge = badge.toString();
        } else if (!badge.isUndefined() && !badge.isNull()) {
            return memberError(i, QStringLiteral("badge"), QStringLiteral("has a non-text"));
        }

        const QJsonValue escalated = object.value(QStringLiteral("escalated"));
        if (escalated.isBool()) {
            message.escalated = escalated.toBool();
        } else if (!escalated.isUndefined() && !escalated.isNull()) {
            // The same rule as badge applies: absent or null keeps the default, and a number or
            // text here is an error.
            return memberError(i, QStringLiteral("escalated"), QStringLiteral("has a non-boolean"));
        }

        const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
        std::optional<QDateTime> date;
        if (createdAt.isString()) date = parseSupportDate(createdAt.toString());
        // A bad or absent date never fails the reply; the message is stamped with `now` instead.
        message.createdAt = date.value_or(now);

        messages.push_back(std::move(message));
    }
    // Messages keep the order of the array.
    return messages;
}

}  // namespace lumaquill
