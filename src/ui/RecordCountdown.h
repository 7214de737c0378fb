#pragma once

#include <QRect>
#include <QWidget>

class QTimer;

namespace lumaquill {

// The 3-2-1 before a recording starts: a frameless, always-on-top layer over the area to be
// recorded (darkened a little), with the number in a round badge at its centre. Clicks pass
// through it. start() shows it and counts one number a second; at the end it hides and emits
// finished(). cancel() hides it and emits cancelled() instead. Main thread only.
class RecordCountdown : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFrom = 3;
    static constexpr int kStepMs = 1000;

    explicit RecordCountdown(QWidget* parent = nullptr);

    // Shows the count over `area` (global coordinates of the screen).
    void start(const QRect& area);
    void cancel();
    // The number showing now; 0 when not counting.
    int remaining() const { return remaining_; }

signals:
    void finished();
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    QTimer* timer_ = nullptr;
    int remaining_ = 0;
};

}  // namespace lumaquill
