#include "ui/StudioSlider.h"

#include <algorithm>
#include <cmath>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

QString sliderStyle() {
    const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    return QStringLiteral(
               "QSlider { background: transparent; min-height: 20px; max-height: 20px; }"
               "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
               "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
               "QSlider::add-page:horizontal { height: 4px; border-radius: 2px; background: %1; }"
               "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;"
               " background: white; border: 1px solid %3; }"
               "QSlider::handle:horizontal:disabled { background: %4; }")
        .arg(css(StudioTheme::controlBg()), css(StudioTheme::indigo()),
             css(StudioTheme::withOpacity(Qt::black, 0.25)), css(StudioTheme::inkMuted()));
}

}  // namespace

StudioSlider::StudioSlider(double low, double high, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      minimum_(low),
      maximum_(std::max(high, low)),
      step_(step > 0 ? step : 1),
      current_(low) {
    setRange(0, static_cast<int>(std::lround((maximum_ - minimum_) / step_)));
    setSingleStep(1);
    setPageStep(std::max(QSlider::maximum() / 10, 1));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(sliderStyle());
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (showing_) return;
        current_ = std::min(minimum_ + position * step_, maximum_);
        emit valueMoved(current_);
    });
}

void StudioSlider::setCurrentValue(double value) {
    current_ = std::isnan(value) ? minimum_ : std::clamp(value, minimum_, maximum_);
    showing_ = true;
    setValue(static_cast<int>(std::lround((current_ - minimum_) / step_)));
    showing_ = false;
}

}  // namespace lumaquill
