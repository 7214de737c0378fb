/*
 * Builds one chat bubble for a support message: a sender label over a selectable plain-text body,
 * painted as a rounded card whose colours depend on whether the sender is the user. The bubble is
 * sized to its widest text line, up to a cap. makeSupportMessageRow wraps a bubble in a row with a
 * flexible spacer, and isOwn decides which side the spacer goes on, which pushes the user's
 * bubbles to the right.
 */
#include "ui/SupportMessageBubble.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& ink, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    label->setPalette(palette);
    return label;
}

}  // namespace

QString supportSenderLabel(const SupportMessage& message) {
    // The user check comes first, so a badge on the user's own message is never shown.
    if (message.sender == QStringLiteral("user")) return QStringLiteral("You");
    if (message.badge) return *message.badge;
    if (message.sender == QStringLiteral("tesk")) return QStringLiteral("Tesk · Founder");
    return QStringLiteral("Pelliwick Support");
}

SupportMessageBubble::SupportMessageBubble(const SupportMessage& message, int maxWidth, QWidget* parent)
    : QWidget(parent), own_(message.sender == QStringLiteral("user")) {
    using StudioTheme::Weight;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(4);
    sender_ = makeLabel(supportSenderLabel(message), StudioTheme::font(10.5, Weight::semibold),
                        own_ ? StudioTheme::withOpacity(Qt::white, 0.75) : StudioTheme::indigoLight(), this);
    body_ = makeLabel(message.body, StudioTheme::font(12.5),
                      own_ ? QColor(Qt::white) : StudioTheme::inkPrimary(), this);
    // Plain text, so message bodies are never read as rich-text markup.
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    // Selectable but not editable, so text can be copied out of the thread.
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette palette = body_->palette();
    palette.setColor(QPalette::Highlight, own_ ? StudioTheme::indigoLight() : StudioTheme::indigo());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    body_->setPalette(palette);
    sender_->setTextFormat(Qt::PlainText);
    layout->addWidget(sender_);
    layout->addWidget(body_);

    // As wide as the longest line of the text (or the label), within `maxWidth`.
    const QFontMetricsF bodyMetrics(body_->font());
    // The width starts from the sender label, so a short body never makes the bubble narrower than
    // its label.
    double textWidth = QFontMetricsF(sender_->font()).horizontalAdvance(sender_->text());
    // Each explicit line is measured on its own; a line wider than maxWidth wraps once the width
    // is capped.
    for (const QString& line : message.body.split(QLatin1Char('\n'))) {
        textWidth = std::max(textWidth, bodyMetrics.horizontalAdvance(line));
    }
    const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    // Text width rounded up, plus 24 of margins, plus 1, then capped; a 100.3-wide line gives 101
    // + 24 + 1 = 126.
    setFixedWidth(std::min(static_cast<int>(std::ceil(textWidth)) + margins + 1, maxWidth));
}

QString SupportMessageBubble::senderText() const { return sender_->text(); }
QString SupportMessageBubble::bodyText() const { return body_->text(); }

void SupportMessageBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (own_) {
        // The user's bubble uses the indigo fill with a half-transparent light-indigo border;
        // other bubbles use the elevated grey with a hairline.
        StudioTheme::drawCard(painter, rect(), 10, StudioTheme::indigo(),
                              StudioTheme::withOpacity(StudioTheme::indigoLight(), 0.5));
    } else {
        StudioTheme::drawCard(painter, rect(), 10, StudioTheme::elevatedBg(), StudioTheme::hairline());
    }
}

QWidget* makeSupportMessageRow(const SupportMessage& message, int maxBubbleWidth, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bubble = new SupportMessageBubble(message, maxBubbleWidth, row);
    // The spacer takes at least 48 and grows, so the bubble keeps its fixed width and stays at one
    // edge.
    auto* space = new QSpacerItem(48, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    if (bubble->isOwn()) {
        layout->addSpacerItem(space);
        layout->addWidget(bubble);
    } else {
        layout->addWidget(bubble);
        layout->addSpacerItem(space);
    }
    return row;
}

}  // namespace lumaquill
