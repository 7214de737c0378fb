#pragma once

#include <QSlider>

namespace lumaquill {

// A horizontal slider over a range of real numbers in fixed steps, in the studio look: a thin
// track filled indigo up to a white round thumb.
//
// setCurrentValue shows a value without announcing it; every change the user makes (drag, click on
// the track, keys, wheel) is announced once with valueMoved. A shown value between two steps is
// kept exactly until the user moves the slider.
class StudioSlider : public QSlider {
    Q_OBJECT

public:
    StudioSlider(double low, double high, double step, QWidget* parent = nullptr);

    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }
    double currentValue() const { return current_; }
    void setCurrentValue(double value);

signals:
    void valueMoved(double value);

private:
    double minimum_;
    double maximum_;
    double step_;
    double current_;
    bool showing_ = false;
};

}  // namespace lumaquill
