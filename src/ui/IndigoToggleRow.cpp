/*
 * Draws a toggle row with a title at the left and a capsule switch at the right, and animates the
 * knob between its two ends. The knob position knob_ runs from 0 (off) to 1 (on). A
 * QVariantAnimation with a spring easing curve drives knob_, and each animated value triggers a
 * repaint. That one value sets both the knob's x and how far the capsule's fill blends towards
 * indigo. A click only emits flipped with the opposite of on_. The state changes only when the
 * owner calls setOn, which animates while the row is visible and jumps otherwise.
 */
#include "ui/IndigoToggleRow.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

constexpr double kTitleSize = 12.5;
constexpr int kSpringMilliseconds = 450;

// A damped spring released from 0 towards 1, response 0.22 s and damping fraction 0.84, over the
// animation's span; it overshoots a little and has settled to within 1e-4 at the end.
qreal springCurve(qreal progress) {
    constexpr double response = 0.22, damping = 0.84;
    constexpr double span = kSpringMilliseconds / 1000.0;
    // omega = 2π / 0.22 ≈ 28.56 rad/s, and decay = 0.84 × omega ≈ 23.99 per second. omegaD = omega
    // × √(1 − 0.7056) ≈ 15.50 is the damped frequency of the oscillation.
    const double omega = 2 * M_PI / response;
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    const double t = progress * span;
    // The end returns exactly 1, so the animation finishes on its end value and not a hair short
    // of it.
    if (progress >= 1) return 1;
    // This is the closed form of an underdamped spring starting at rest from 0. At progress 0 it
    // gives 1 − 1 × (1 + 0) = 0. At 0.45 s the envelope exp(−23.99 × 0.45) is about 2e-5.
    return 1 - std::exp(-decay * t) * (std::cos(omegaD * t) + decay / omegaD * std::sin(omegaD * t));
}

QColor mix(const QColor& a, const QColor& b, double f) {
    // f is clamped because the spring overshoots. knob_ briefly goes past 1 (or below 0), and the
    // fill must not blend beyond either colour.
    f = std::clamp(f, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

}  // namespace

IndigoToggleRow::IndigoToggleRow(const QString& title, QWidget* parent) : StudioControl(parent) {
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The animation is parented to the row, so Qt deletes it along with the row.
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kSpringMilliseconds);
    QEasingCurve curve;
    curve.setCustomType(springCurve);
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toDouble();
        update();
    });
    // A click leaves on_ unchanged. The owner has to call setOn with the announced value for the
    // switch to move.
    connect(this, &QAbstractButton::clicked, this, [this] { emit flipped(!on_); });
}

IndigoToggleRow::~IndigoToggleRow() = default;

void IndigoToggleRow::setOn(bool on) {
    // Writing back an unchanged value does nothing, so it starts no animation.
    if (on == on_) return;
    on_ = on;
    const double target = on ? 1.0 : 0.0;
    // Stopping first and starting from the current knob_ lets a reversal in mid-flight carry on
    // from where the knob is drawn, instead of jumping to an end.
    animation_->stop();
    if (isVisible()) {
        animation_->setStartValue(knob_);
        animation_->setEndValue(target);
        animation_->start();
    } else {
        // While hidden, the knob is placed at its end at once, so the row shows the right state
        // when it appears.
        knob_ = target;
        update();
    }
}

QRectF IndigoToggleRow::switchRect() const {
    // The capsule is flush with the row's right edge and centred vertically.
    return QRectF(width() - switchWidth, (height() - switchHeight) / 2.0, switchWidth, switchHeight);
}

QSize IndigoToggleRow::sizeHint() const {
    const QFontMetricsF metrics(StudioTheme::font(kTitleSize, Weight::medium));
    const double height = std::max(switchHeight, std::ceil(metrics.height()));
    // Width = the title's advance + a 12-pixel gap + the 36-pixel switch. Height is the larger of
    // the switch and the font's line height, rounded up.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 12 + switchWidth)),
            static_cast<int>(height)};
}

QSize IndigoToggleRow::minimumSizeHint() const {
    return {static_cast<int>(switchWidth), sizeHint().height()};
}

void IndigoToggleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    const QRectF capsule = switchRect();
    const QFont font = StudioTheme::font(kTitleSize, Weight::medium);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(StudioTheme::inkSecondary());
    // The title may run up to 8 pixels short of the capsule. On narrow rows it is elided, down to
    // nothing if no room is left.
    const double titleWidth = std::max(capsule.left() - 8, 0.0);
    // The baseline sits half the cap height below the middle, so capital letters look vertically
    // centred.
    painter.drawText(QPointF(0, height() / 2.0 + metrics.capHeight() / 2),
                     metrics.elidedText(text(), Qt::ElideRight, titleWidth));

    const double radius = switchHeight / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(StudioTheme::controlBg(), StudioTheme::indigo(), knob_));
    painter.drawRoundedRect(capsule, radius, radius);

    // travel = 36 − 15 − 5 = 16. At knob_ 0 the knob sits at the capsule's left + 2.5, and at 1 at
    // left + 18.5. During overshoot it moves slightly past those ends.
    const double travel = switchWidth - knobSize - 2 * knobInset;
    const QRectF knob(capsule.left() + knobInset + travel * knob_, capsule.top() + knobInset, knobSize,
                      knobSize);
    // The shadow is drawn before the knob so it lies beneath it.
    shadow_.draw(painter, knob, knobSize / 2, StudioTheme::withOpacity(Qt::black, 0.25), 2, QPointF(0, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
    if (hasFocus()) StudioTheme::drawFocusRing(painter, capsule, radius);
}

}  // namespace lumaquill
