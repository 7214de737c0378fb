// The support desk's reply decoder on arbitrary bytes as a reply body, and the desk's date reader
// on the same bytes as text. A body decodes to messages or to an error sentence for the user; the
// same body decodes to the same messages whatever the time of the call, except that a message
// without a readable "createdAt" takes that time. A date read is a valid UTC time that reads back
// to itself from its own ISO text.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "support/SupportDate.h"
#include "support/SupportEnvelope.h"

namespace {

using namespace lumaquill;

void checkDate(const QDateTime& date) {
    if (!date.isValid()) fuzz::fail("an invalid date");
    if (date.timeSpec() != Qt::UTC) fuzz::fail("a date that is not in UTC");
    // Our own ISO text reads back, for the years it can be written in (four digits).
    const int year = date.date().year();
    if (year < 1 || year > 9999) return;
    const QString text = date.toString(Qt::ISODateWithMs);
    if (parseSupportDate(text) != date) fuzz::fail("a date does not read back from " + text.toStdString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QDateTime now(QDate(2031, 7, 9), QTime(8, 15, 30, 125), Qt::UTC);
    const QDateTime later = now.addSecs(3600);

    const auto first = decodeSupportEnvelope(body, now);
    const auto second = decodeSupportEnvelope(body, later);
    if (first.index() != second.index()) fuzz::fail("the same body decoded differently");
    if (const auto* error = std::get_if<SupportEnvelopeError>(&first)) {
        if (!error->description.startsWith(QStringLiteral("The reply could not be read")))
            fuzz::fail("an error sentence of another form: " + error->description.toStdString());
        if (*error != std::get<SupportEnvelopeError>(second)) fuzz::fail("the same body failed differently");
    } else {
        const auto& messages = std::get<std::vector<SupportMessage>>(first);
        const auto& again = std::get<std::vector<SupportMessage>>(second);
        if (messages.size() != again.size()) fuzz::fail("the same body gave a different number of messages");
        for (std::size_t i = 0; i < messages.size(); ++i) {
            SupportMessage a = messages[i], b = again[i];
            checkDate(a.createdAt);
            const bool fellBack = a.createdAt == now && b.createdAt == later;
            if (!fellBack && a.createdAt != b.createdAt) fuzz::fail("a date depends on the time of the call");
            a.createdAt = b.createdAt = QDateTime();
            if (a != b) fuzz::fail("the same body gave a different message");
        }
    }

    if (const auto date = parseSupportDate(QString::fromUtf8(body))) checkDate(*date);
    return 0;
}
