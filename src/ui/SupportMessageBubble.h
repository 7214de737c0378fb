#pragma once

#include <QWidget>

#include "support/SupportMessage.h"

class QLabel;

namespace lumaquill {

// The label over a message in the support thread: "You" for the user's own messages (sender
// "user"), else the message's badge, else "Tesk · Founder" for sender "tesk", else
// "Pelliwick Support".
QString supportSenderLabel(const SupportMessage& message);

// One message of the support thread as a chat bubble: the sender label over the selectable body
// on a rounded rectangle 10 (padding 12 x 9). The user's bubbles are indigo with white text,
// everyone else's elevated grey with primary ink.
class SupportMessageBubble : public QWidget {
    Q_OBJECT

public:
    // `maxWidth`: the widest the bubble may be; it is as wide as its text up to that.
    SupportMessageBubble(const SupportMessage& message, int maxWidth, QWidget* parent = nullptr);

    bool isOwn() const { return own_; }
    QString senderText() const;
    QString bodyText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool own_;
    QLabel* sender_ = nullptr;
    QLabel* body_ = nullptr;
};

// A row of the thread: the bubble and a flexible space of at least 48, the space first for the
// user's own messages so they stand at the right.
QWidget* makeSupportMessageRow(const SupportMessage& message, int maxBubbleWidth, QWidget* parent);

}  // namespace lumaquill
