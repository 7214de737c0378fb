/*
 * Counts down over a screen area in a frameless top-level overlay. start() resets remaining_ to
 * kFrom, places and shows the window and starts a repeating timer. Each step() lowers the count
 * and repaints; the step that reaches zero stops the timer, hides the overlay and emits finished.
 * cancel() stops, hides and emits cancelled, and does nothing when no count is running.
 */
#include "ui/RecordCountdown.h"

#include <QPainter>
#include <QTimer>

#include "ui/StudioTheme.h"

namespace lumaquill {

RecordCountdown::RecordCountdown(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Recording Countdown"));
    timer_ = new QTimer(this);
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, &RecordCountdown::step);
}

void RecordCountdown::start(const QRect& area) {
    remaining_ = kFrom;
    setGeometry(area);
    show();
    raise();
    update();
    timer_->start();
}

void RecordCountdown::cancel() {
    if (remaining_ == 0) return;
    timer_->stop();
    remaining_ = 0;
    hide();
    emit cancelled();
}

void RecordCountdown::step() {
    // With kFrom 3, the first two ticks show 2 and 1, and the third reaches 0 and emits finished
    // three seconds after start.
    if (--remaining_ > 0) {
        update();
        return;
    }
    timer_->stop();
    hide();
    emit finished();
}

void RecordCountdown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 70));
    // The badge leaves an 8 px margin on each side and is never larger than 220. A window 16 px or
    // smaller draws only the tint.
    const int diameter = std::min({220, width() - 16, height() - 16});
    if (diameter <= 0 || remaining_ <= 0) return;
    const QRectF badge(width() / 2.0 - diameter / 2.0, height() / 2.0 - diameter / 2.0, diameter, diameter);
    painter.setPen(QPen(StudioTheme::withOpacity(Qt::white, 0.25), 2));
    painter.setBrush(StudioTheme::withOpacity(StudioTheme::stageBg(), 0.88));
    painter.drawEllipse(badge);
    // The ring empties as the second runs down; drawn whole at each number.
    painter.setPen(QPen(StudioTheme::crimson(), 6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, starting at 12 o'clock, with negative spans
    // running clockwise. At 2 of 3, the span is -5760 * 2 / 3 = -3840, which is 240 degrees.
    painter.drawArc(badge.adjusted(10, 10, -10, -10), 90 * 16, -360 * 16 * remaining_ / kFrom);
    painter.setPen(Qt::white);
    painter.setFont(StudioTheme::font(diameter * 0.42, StudioTheme::Weight::bold));
    painter.drawText(badge, Qt::AlignCenter, QString::number(remaining_));
}

}  // namespace lumaquill
