#pragma once

#include <QList>
#include <QWidget>
#include <array>

#include "support/SupportTopic.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace lumaquill {

class StudioButton;
class SupportFeedbackClient;
class SupportMessageBubble;

// The support sheet: the user's thread with the support desk and a composer, 480 wide, its height
// following the content. Top to bottom: a header (title, subtitle, "Check for replies" and "Done"),
// the thread (180 to 260 high, scrolling), a rule, and the composer (topic chips, optional reply
// e-mail, message editor, the last error, the thread id and the send button).
//
// The sheet owns its feedback client (standard preferences) and fetches the thread each time it is
// shown. Sending clears the draft only when the desk accepted it; the topic and the e-mail stay.
// A send still running when the sheet goes away is finished, unseen.
class SupportSheetView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;

    explicit SupportSheetView(QWidget* parent = nullptr);
    ~SupportSheetView() override;

    SupportFeedbackClient& client() const { return *client_; }
    SupportTopic topic() const { return topic_; }

    StudioButton* refreshButton() const { return refresh_; }
    StudioButton* doneButton() const { return done_; }
    StudioButton* topicChip(SupportTopic topic) const;
    QLineEdit* replyEmailField() const { return replyEmail_; }
    QPlainTextEdit* editor() const { return editor_; }
    StudioButton* sendButton() const { return send_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* threadLabel() const { return threadId_; }
    QLabel* introLabel() const { return intro_; }
    QScrollArea* threadArea() const { return scroll_; }
    QList<SupportMessageBubble*> bubbles() const;

signals:
    // "Done" was tapped: whoever presents the sheet closes it.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildComposer();
    void rebuildThread();
    void refreshComposer();
    void refreshThreadLabel();
    void fitThreadHeight();
    void fitHeight();
    void sendDraft();
    void fetchThread();

    SupportFeedbackClient* client_ = nullptr;
    SupportTopic topic_ = SupportTopic::question;
    bool fetchedOnShow_ = false;

    StudioButton* refresh_ = nullptr;
    StudioButton* done_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* threadContent_ = nullptr;
    QVBoxLayout* threadLayout_ = nullptr;
    QLabel* intro_ = nullptr;
    std::array<StudioButton*, 4> chips_{};
    QLineEdit* replyEmail_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* threadId_ = nullptr;
    StudioButton* send_ = nullptr;
};

}  // namespace lumaquill
