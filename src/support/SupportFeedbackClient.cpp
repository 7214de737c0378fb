/*
 * Talks to the support feedback service over HTTP: refreshThread() fetches the messages of this
 * installation's thread, and sendMessage() posts a new one. Both update the messages, loading,
 * sending and error state that the change signals announce. The thread id lives in QSettings and
 * is made on first use, so both calls address the same thread. Each reply sits in pending_ from
 * start() until its finished handler runs, which lets the destructor abort what is left.
 * finishPost() merges the returned messages by id or, when none come back, refreshes the thread
 * before reporting success.
 */
#include "support/SupportFeedbackClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUuid>
#include <variant>

#include "support/SupportEnvelope.h"
#include "support/SupportPlatform.h"
#include "support/SupportServiceURL.h"

namespace lumaquill {

namespace {

const QString kOrganization = QStringLiteral("Lumaquill");
const QString kApplication = QStringLiteral("Lumaquill");

// A suite name is a file name beside the standard store; one that could reach elsewhere cannot
// name a store.
bool isUsableSuiteName(const QString& name) {
    // Rejects the empty name, "." and "..", any slash or backslash, and NUL, so "../x" or "a/b"
    // fall back to the standard store.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// `base` with `segments` appended to its path, each percent-encoded as one segment; no query.
QUrl appendingSegments(const QUrl& base, std::initializer_list<QString> segments) {
    QString path = base.path(QUrl::FullyEncoded);
    // A base path /api with segments v1 and feedback gives /api/v1/feedback, and an empty or "/"
    // base path gives /v1/feedback. Encoding each segment keeps a '/' inside a thread id from
    // splitting it.
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    bool first = true;
    for (const QString& segment : segments) {
        if (!first) path += QLatin1Char('/');
        path += QString::fromLatin1(QUrl::toPercentEncoding(segment));
        first = false;
    }
    QUrl url = base;
    // The path is already percent-encoded, so tolerant mode keeps it as written. The query is
    // cleared here, and refreshThread sets its own afterwards.
    url.setPath(path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// A failure before any HTTP status arrived (refused, unreachable, timed out, TLS), in words.
QString transportFailureText(const QNetworkReply* reply) {
    switch (reply->error()) {
        // The client never cancels a request it still waits for: a cancel is the transfer time-out.
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError:
            return QStringLiteral("The request timed out.");
        default:
            return reply->errorString();
    }
}

std::optional<int> httpStatus(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means no HTTP response arrived, and the callers treat that as a
    // transport failure.
    if (!status.isValid()) return std::nullopt;
    return status.toInt();
}

QString trimmed(const QString& text) { return text.trimmed(); }

}  // namespace

SupportFeedbackClient::SupportFeedbackClient(std::optional<QString> suiteName, QObject* parent)
    : QObject(parent), suiteName_(std::move(suiteName)), network_(new QNetworkAccessManager(this)) {}

SupportFeedbackClient::~SupportFeedbackClient() {
    // Abandon what still runs without hearing back from it.
    for (QNetworkReply* reply : std::as_const(pending_)) {
        // abort() can emit finished. Disconnecting first stops the handlers from running here,
        // where they would edit pending_ while it is iterated and touch this object's state.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

std::unique_ptr<QSettings> SupportFeedbackClient::openPreferences() const {
    // Each call opens a new QSettings. Without a usable suite name, the standard store is used.
    if (suiteName_ && isUsableSuiteName(*suiteName_))
        return std::make_unique<QSettings>(kOrganization, *suiteName_);
    return std::make_unique<QSettings>(kOrganization, kApplication);
}

QString SupportFeedbackClient::threadID() const {
    const auto preferences = openPreferences();
    const QString stored = preferences->value(threadIDKey).toString();
    // An empty stored value counts as none, so a fresh id replaces it. The new id is synced at
    // once so later calls and later runs reuse the same thread.
    if (!stored.isEmpty()) return stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    preferences->setValue(threadIDKey, created);
    preferences->sync();
    return created;
}

void SupportFeedbackClient::setTimeouts(std::chrono::milliseconds fetch, std::chrono::milliseconds post) {
    // Timeouts are read when a request is built, so only requests started afterwards use the new
    // values.
    fetchTimeout_ = fetch;
    postTimeout_ = post;
}

QNetworkReply* SupportFeedbackClient::start(QNetworkReply* reply) {
    // Every request passes through here so the destructor can abort it.
    pending_.insert(reply);
    return reply;
}

void SupportFeedbackClient::refreshThread(std::function<void()> done) {
    setIsLoading(true);
    setErrorMessage(std::nullopt);

    const QUrl base = supportServiceURL();
    QUrl url = appendingSegments(
        base, {QStringLiteral("v1"), QStringLiteral("feedback"), QStringLiteral("threads"), threadID()});
    url.setQuery(QStringLiteral("appId=") + QString::fromLatin1(QUrl::toPercentEncoding(appID)));
    // An invalid URL ends the refresh with no request and no error message, and done still runs.
    if (!url.isValid()) {
        setIsLoading(false);
        if (done) done();
        return;
    }

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(static_cast<int>(fetchTimeout_.count()));
    QNetworkReply* reply = start(network_->get(request));
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        pending_.remove(reply);
        // Deletion waits for the event loop, so the reply can still be read below.
        reply->deleteLater();
        const std::optional<int> status = httpStatus(reply);
        if (!status) {
            setErrorMessage(offlineText);
        } else if (*status == 404) {
            setMessages({});
        } else if (*status < 200 || *status > 299) {
            setErrorMessage(QStringLiteral("Could not load replies (HTTP %1).").arg(*status));
        } else {
            auto decoded = decodeSupportEnvelope(reply->readAll(), QDateTime::currentDateTimeUtc());
            if (auto* list = std::get_if<std::vector<SupportMessage>>(&decoded)) {
                setMessages(std::move(*list));
            } else {
                // An unreadable body shows the same text as having no connection.
                setErrorMessage(offlineText);
            }
        }
        // Loading is cleared before done runs, so the caller sees the final state.
        setIsLoading(false);
        if (done) done();
    });
}

void SupportFeedbackClient::sendMessage(SupportTopic topic, const QString& body,
                                        const std::optional<QString>& replyEmail, bool isPro,
                                        std::function<void(bool)> done) {
    const QString text = trimmed(body);
    // Blank text, or a send already under way, returns false at once and leaves the error message
    // as it is.
    if (text.isEmpty() || isSending_) {
        if (done) done(false);
        return;
    }
    setIsSending(true);
    setErrorMessage(std::nullopt);

    const QString version = SupportPlatform::applicationVersion();
    const QString osVersion = SupportPlatform::operatingSystemVersion();
    std::optional<QString> email;
    // A blank reply address counts as none, and the key is then left out of the payload.
    if (replyEmail && !trimmed(*replyEmail).isEmpty()) email = trimmed(*replyEmail);

    QJsonObject diagnostics{
        {QStringLiteral("appVersion"), version},
        {QStringLiteral("buildNumber"), SupportPlatform::buildNumber()},
        {QStringLiteral("osVersion"), osVersion},
        {QStringLiteral("deviceModel"), SupportPlatform::hardwareModel()},
        {QStringLiteral("locale"), SupportPlatform::localeIdentifier()},
        {QStringLiteral("isPro"), isPro},
    };
    QJsonObject payload{
        {QStringLiteral("threadId"), threadID()},
        {QStringLiteral("appId"), appID},
        {QStringLiteral("topic"),
         QString::fromLatin1(rawValue(topic).data(), static_cast<qsizetype>(rawValue(topic).size()))},
        {QStringLiteral("body"), text},
        {QStringLiteral("appVersion"), version},
        {QStringLiteral("osVersion"), osVersion},
        {QStringLiteral("isPro"), isPro},
        {QStringLiteral("diagnostics"), diagnostics},
    };
    if (email) payload.insert(QStringLiteral("replyEmail"), *email);

    QNetworkRequest request(appendingSegments(
        supportServiceURL(), {QStringLiteral("v1"), QStringLiteral("feedback"), QStringLiteral("messages")}));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(static_cast<int>(postTimeout_.count()));
    QNetworkReply* reply =
        start(network_->post(request, QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, done = std::move(done)] { finishPost(reply, done); });
}

void SupportFeedbackClient::finishPost(QNetworkReply* reply, const std::function<void(bool)>& done) {
    pending_.remove(reply);
    reply->deleteLater();
    // Sets the error, clears sending, then reports false; every failure below returns through
    // this.
    const auto fail = [this, &done](QString text) {
        setErrorMessage(std::move(text));
        setIsSending(false);
        if (done) done(false);
    };

    const std::optional<int> status = httpStatus(reply);
    // A transport failure gets the reply's own wording, or the time-out text. HTTP and decode
    // failures get their own sentences.
    if (!status) return fail(QStringLiteral("Unable to send message: ") + transportFailureText(reply));
    if (*status < 200 || *status > 299) {
        return fail(QStringLiteral("Send failed (HTTP %1). Try again in a moment.").arg(*status));
    }
    auto decoded = decodeSupportEnvelope(reply->readAll(), QDateTime::currentDateTimeUtc());
    if (const auto* error = std::get_if<SupportEnvelopeError>(&decoded)) {
        return fail(QStringLiteral("Unable to send message: ") + error->description);
    }

    auto& received = std::get<std::vector<SupportMessage>>(decoded);
    if (received.empty()) {
        // The desk took the message but sent nothing back: the thread shows what it holds now.
        refreshThread([this, done] {
            setIsSending(false);
            if (done) done(true);
        });
        return;
    }
    // Holding a, b and receiving b, c gives a, b, c. A known id keeps the copy already held, and
    // an id repeated within the reply is added once.
    std::vector<SupportMessage> merged = messages_;
    for (SupportMessage& message : received) {
        const bool known = std::any_of(merged.begin(), merged.end(),
                                       [&](const SupportMessage& m) { return m.id == message.id; });
        if (!known) merged.push_back(std::move(message));
    }
    setMessages(std::move(merged));
    setIsSending(false);
    if (done) done(true);
}

void SupportFeedbackClient::setMessages(std::vector<SupportMessage> messages) {
    // Emits on every call, even when the list is unchanged, unlike the setters below, which emit
    // only on a change.
    messages_ = std::move(messages);
    emit messagesChanged();
}

void SupportFeedbackClient::setIsLoading(bool value) {
    if (isLoading_ == value) return;
    isLoading_ = value;
    emit isLoadingChanged();
}

void SupportFeedbackClient::setIsSending(bool value) {
    if (isSending_ == value) return;
    isSending_ = value;
    emit isSendingChanged();
}

void SupportFeedbackClient::setErrorMessage(std::optional<QString> value) {
    if (errorMessage_ == value) return;
    errorMessage_ = std::move(value);
    emit errorMessageChanged();
}

}  // namespace lumaquill
