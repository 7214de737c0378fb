/*
 * Paints one backdrop style as a clickable tile, in layers: the style's colours as a diagonal
 * gradient, a white glow, an outline showing whether it is current, a dark wash while pressed, and
 * the focus ring. setCurrent only stores the flag and repaints.
 */
#include "ui/BackdropSwatch.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

constexpr double kRadius = 7;
// How far the tile shrinks on each side while focused, to leave room for the ring.
constexpr double kRingInset = 4;

QString nameText(std::string_view raw) {
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

}  // namespace

BackdropSwatch::BackdropSwatch(BackdropStyle style, QWidget* parent) : StudioControl(parent), style_(style) {
    // The style's raw value serves as the text, the tooltip and the accessible name.
    setText(nameText(rawValue(style)));
    setToolTip(nameText(rawValue(style)));
    setAccessibleName(nameText(rawValue(style)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BackdropSwatch::setCurrent(bool current) {
    if (current == current_) return;
    current_ = current;
    update();
}

QSize BackdropSwatch::sizeHint() const { return {52, static_cast<int>(swatchHeight)}; }

// A minimum width of 10 lets the grid's columns shrink well below the preferred 52.
QSize BackdropSwatch::minimumSizeHint() const { return {10, static_cast<int>(swatchHeight)}; }

void BackdropSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Focused, the swatch draws itself inset within the focus ring, so the ring stands apart from
    // the current backdrop's own outline.
    const QRectF bounds = hasFocus()
                              ? QRectF(rect()).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset)
                              : QRectF(rect());
    // The corners shrink by half the inset so they stay concentric: 7 − 4/2 = 5.
    const double radius = hasFocus() ? kRadius - kRingInset / 2 : kRadius;
    const QPainterPath shape = StudioTheme::roundedRect(bounds, radius);

    QLinearGradient diagonal(bounds.topLeft(), bounds.bottomRight());
    const auto colors = swatchColors(style_);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const double stop =
            colors.size() > 1 ? static_cast<double>(i) / static_cast<double>(colors.size() - 1) : 0.0;
        diagonal.setColorAt(
            stop, QColor::fromRgbF(static_cast<float>(colors[i].red), static_cast<float>(colors[i].green),
                                   static_cast<float>(colors[i].blue)));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(diagonal);
    painter.drawPath(shape);

    // The glow: white at 0.28 at radius 2 from the top-trailing corner, clear from radius 36.
    QRadialGradient glow(bounds.topRight(), 36);
    glow.setColorAt(2.0 / 36.0, StudioTheme::withOpacity(Qt::white, 0.28));
    glow.setColorAt(0, StudioTheme::withOpacity(Qt::white, 0.28));
    glow.setColorAt(1, StudioTheme::withOpacity(Qt::white, 0));
    painter.setBrush(glow);
    painter.drawPath(shape);

    painter.setBrush(Qt::NoBrush);
    if (current_) {
        painter.setPen(QPen(StudioTheme::indigoLight(), 2.0));
        // The outline is inset by 1 with a radius 1 smaller, so the 2-pixel pen lies wholly inside
        // the tile.
        painter.drawPath(StudioTheme::roundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1));
    } else {
        painter.setPen(QPen(StudioTheme::withOpacity(Qt::white, 0.1), 1.0));
        // The half-pixel inset centres the 1-pixel line on whole pixels so it stays sharp.
        painter.drawPath(StudioTheme::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        // While pressed, black at alpha 40 darkens everything already drawn within the shape.
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawPath(shape);
    }
    // The ring follows the full widget rectangle with radius 8, outside the inset tile.
    if (hasFocus()) StudioTheme::drawFocusRing(painter, rect(), kRadius + 1);
}

}  // namespace lumaquill
