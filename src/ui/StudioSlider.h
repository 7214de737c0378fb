#pragma once

#include <QSlider>

namespace lumaquill {

// A horizontal slider over a range of real numbers in fixed steps, in the studio look: a thin
// track filled indigo up to a white round thumb.
//
// setCurrentValue shows a value without announcing it; every change the user makes (drag, click on
// the track, keys, wheel) is announced once with valueMoved. A shown value between two steps is
// kept exactly until the user moves the slider.
//
// Reached with Tab only (a click never takes the keyboard focus); while focused it draws a ring
// around its thumb; Left/Down and Right/Up move it a fiftieth of the range (at least one step),
// PageDown/PageUp a tenth, Home/End to its ends. A drag, and a burst of keys (a press with its auto-repeats,
// until the key is released), are each one gesture between gestureStarted and gestureFinished.
class StudioSlider : public QSlider {
    Q_OBJECT

public:
    StudioSlider(double low, double high, double step, QWidget* parent = nullptr);

    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }
    double currentValue() const { return current_; }
    void setCurrentValue(double value);
    // The thumb's rectangle in the slider's coordinates.
    QRect thumbRect() const;

signals:
    void valueMoved(double value);
    void gestureStarted();
    void gestureFinished();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finishKeyGesture();

    double minimum_;
    double maximum_;
    double step_;
    double current_;
    bool showing_ = false;
    int gestureKey_ = 0;  // the key whose burst is the open gesture; 0 when none
};

}  // namespace lumaquill
