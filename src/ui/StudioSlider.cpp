/*
 * Maps a real range onto QSlider's integer positions, with position p standing for minimum + p ×
 * step, capped at maximum. The valueChanged handler turns user moves into valueMoved.
 * setCurrentValue goes the other way with showing_ set, so its own change is not echoed back. Key
 * bursts are tracked in gestureKey_ so that keyboard moves, like drags, are bracketed by
 * gestureStarted and gestureFinished; losing focus or being hidden closes an open burst.
 */
#include "ui/StudioSlider.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

// With the style sheet's margin of -6px 0, this 16-pixel handle is centred on the 4-pixel groove.
constexpr int kThumbSize = 16;
// Room at both ends of the track for the focus ring around the thumb.
constexpr int kRingRoom = 2;

// The first arg fills %1 to %4 with colours; then %5 takes kRingRoom and both uses of %6 take
// kThumbSize.
QString sliderStyle() {
    const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    return QStringLiteral(
               "QSlider { background: transparent; min-height: 20px; max-height: 20px; }"
               "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; margin: 0 "
               "%5px; }"
               "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
               "QSlider::add-page:horizontal { height: 4px; border-radius: 2px; background: %1; }"
               "QSlider::handle:horizontal { width: %6px; height: %6px; margin: -6px 0; border-radius: 8px;"
               " background: white; border: 1px solid %3; }"
               "QSlider::handle:horizontal:disabled { background: %4; }")
        .arg(css(StudioTheme::controlBg()), css(StudioTheme::indigo()),
             css(StudioTheme::withOpacity(Qt::black, 0.25)), css(StudioTheme::inkMuted()))
        .arg(kRingRoom)
        .arg(kThumbSize);
}

// The keys a focused slider moves with, without modifiers.
bool isSliderKey(const QKeyEvent& event) {
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (event.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A high below low collapses the range to one point, and a step of zero or less becomes 1.
StudioSlider::StudioSlider(double low, double high, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      minimum_(low),
      maximum_(std::max(high, low)),
      step_(step > 0 ? step : 1),
      current_(low) {
    // Positions count whole steps, rounded. For example, 0..1 in steps of 0.01 gives positions
    // 0..100, a single step of 2 and a page of 10. With 0..1 in steps of 0.4, 2.5 rounds to 3, and
    // the cap in the handler turns position 3's 1.2 into 1.
    setRange(0, static_cast<int>(std::lround((maximum_ - minimum_) / step_)));
    // A key press moves a fiftieth of the range, a page key a tenth, in whole steps.
    setSingleStep(std::max(QSlider::maximum() / 50, 1));
    setPageStep(std::max(QSlider::maximum() / 10, 1));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(sliderStyle());
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (showing_) return;
        current_ = std::min(minimum_ + position * step_, maximum_);
        emit valueMoved(current_);
    });
    connect(this, &QSlider::sliderPressed, this, &StudioSlider::gestureStarted);
    connect(this, &QSlider::sliderReleased, this, &StudioSlider::gestureFinished);
}

// NaN shows as the minimum. current_ keeps the exact clamped value while the thumb rounds to the
// nearest step, so 0.37 with a step of 0.1 reads back as 0.37.
void StudioSlider::setCurrentValue(double value) {
    current_ = std::isnan(value) ? minimum_ : std::clamp(value, minimum_, maximum_);
    showing_ = true;
    setValue(static_cast<int>(std::lround((current_ - minimum_) / step_)));
    showing_ = false;
}

QRect StudioSlider::thumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

bool StudioSlider::event(QEvent* event) {
    // A focused slider keeps its keys from the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isSliderKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QSlider::event(event);
}

void StudioSlider::keyPressEvent(QKeyEvent* event) {
    if (!isSliderKey(*event)) {
        QSlider::keyPressEvent(event);
        return;
    }
    // A new press (not a repeat of the held key) starts a new gesture.
    if (gestureKey_ != event->key() || !event->isAutoRepeat()) {
        finishKeyGesture();
        gestureKey_ = event->key();
        emit gestureStarted();
    }
    QSlider::keyPressEvent(event);
}

void StudioSlider::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases arrive between repeated presses and must not end the burst.
    if (!event->isAutoRepeat() && event->key() == gestureKey_) finishKeyGesture();
    QSlider::keyReleaseEvent(event);
}

void StudioSlider::focusOutEvent(QFocusEvent* event) {
    finishKeyGesture();
    QSlider::focusOutEvent(event);
}

void StudioSlider::hideEvent(QHideEvent* event) {
    finishKeyGesture();
    QSlider::hideEvent(event);
}

void StudioSlider::finishKeyGesture() {
    if (gestureKey_ == 0) return;
    gestureKey_ = 0;
    emit gestureFinished();
}

void StudioSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    // The ring extends kRingRoom past the thumb, into the room the groove margin leaves at the
    // track's ends.
    const QRectF ring = QRectF(thumbRect()).adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom);
    StudioTheme::drawFocusRing(painter, ring, ring.height() / 2);
}

}  // namespace lumaquill
