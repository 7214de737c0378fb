#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/SupportMessage.h"
#include "support/SupportTopic.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QSettings;

namespace lumaquill {

// Keeps this installation's one support thread with the support desk: fetches the thread, posts
// messages with a small diagnostics record, and announces its state to the views.
//
// Requests, below the base URL (supportServiceURL()):
//   GET  v1/feedback/threads/<thread id>?appId=pelliwick      time-out 15 s; 404 is an empty thread
//   POST v1/feedback/messages (JSON)                          time-out 20 s
// Both take a 2xx reply as {"messages": [...]} (decodeSupportEnvelope). The time-outs count time
// without any data moving.
//
// The thread id lives in the preferences under "pelliwick.feedback.threadId" (organisation
// "Lumaquill", application "Lumaquill" or the suite name) and is read on every use, so every client
// of this installation shares it; a missing or empty one is replaced by a new lower-case UUID.
//
// Main thread only. The operations return at once and finish from the event loop; nothing blocks.
// Every failure ends in errorMessage (and a false result for a post); nothing is thrown. Deleting
// the client abandons its requests.
class SupportFeedbackClient : public QObject {
    Q_OBJECT

public:
    static inline const QString threadIDKey = QStringLiteral("pelliwick.feedback.threadId");
    static inline const QString appID = QStringLiteral("pelliwick");
    static constexpr std::chrono::milliseconds fetchTimeout{15'000};
    static constexpr std::chrono::milliseconds postTimeout{20'000};

    static inline const QString offlineText = QStringLiteral("Offline or unable to reach support right now.");

    explicit SupportFeedbackClient(std::optional<QString> suiteName = std::nullopt,
                                   QObject* parent = nullptr);
    ~SupportFeedbackClient() override;

    const std::vector<SupportMessage>& messages() const { return messages_; }
    bool isLoading() const { return isLoading_; }
    bool isSending() const { return isSending_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& suiteName() const { return suiteName_; }

    // The thread id, created and stored on first use.
    QString threadID() const;

    // Fetches the thread and replaces messages(); `done` (optional) runs when it has finished.
    void refreshThread(std::function<void()> done = {});

    // Posts a message. `done` receives whether the desk accepted it; a body that is empty after
    // trimming, or a post while another one runs, is refused at once (done(false), no request,
    // nothing else changes). Accepted replies are merged into messages() by id; an accepted reply
    // without messages is followed by a fetch, and `done` runs after that fetch.
    void sendMessage(SupportTopic topic, const QString& body, const std::optional<QString>& replyEmail,
                     bool isPro, std::function<void(bool)> done = {});

    // The time-outs in force (fetchTimeout and postTimeout unless changed). Only embedders that must
    // fail faster than the defaults change them.
    void setTimeouts(std::chrono::milliseconds fetch, std::chrono::milliseconds post);

signals:
    void messagesChanged();
    void isLoadingChanged();
    void isSendingChanged();
    void errorMessageChanged();

private:
    void setMessages(std::vector<SupportMessage> messages);
    void setIsLoading(bool value);
    void setIsSending(bool value);
    void setErrorMessage(std::optional<QString> value);
    std::unique_ptr<QSettings> openPreferences() const;
    QNetworkReply* start(QNetworkReply* reply);
    void finishPost(QNetworkReply* reply, const std::function<void(bool)>& done);

    std::optional<QString> suiteName_;
    QNetworkAccessManager* network_ = nullptr;
    QSet<QNetworkReply*> pending_;
    std::chrono::milliseconds fetchTimeout_ = fetchTimeout;
    std::chrono::milliseconds postTimeout_ = postTimeout;

    std::vector<SupportMessage> messages_;
    bool isLoading_ = false;
    bool isSending_ = false;
    std::optional<QString> errorMessage_;
};

}  // namespace lumaquill
