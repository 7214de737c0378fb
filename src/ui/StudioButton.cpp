/*
 * Draws a button entirely from its Face value: a flat or gradient rounded or capsule background,
 * pressed and hover tints, then a centred row of dot, leading symbol, text and trailing symbol, an
 * optional progress bar and a focus ring. contentWidth measures that row the same way paintEvent
 * lays it out. It drives sizeHint, the relayout decision in setFace and the centring while
 * painting, so the three stay consistent.
 */
#include "ui/StudioButton.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>

namespace lumaquill {

namespace {

// Sums the widths of the items present plus one spacing between each pair; e.g. a 7-wide dot and
// 40-wide text with spacing 6 give 53, and no items give 0.
double contentWidth(const StudioButton::Face& face) {
    double width = 0;
    int items = 0;
    if (face.dot) {
        width += face.dotSize;
        ++items;
    }
    if (face.leading) {
        width += symbolSize(face.leading->symbol, face.leading->size).width();
        ++items;
    }
    if (!face.text.isEmpty()) {
        width += QFontMetricsF(StudioTheme::font(face.textSize, face.textWeight, face.monospaced))
                     .horizontalAdvance(face.text);
        ++items;
    }
    if (face.trailing) {
        width += symbolSize(face.trailing->symbol, face.trailing->size).width();
        ++items;
    }
    return width + face.spacing * std::max(items - 1, 0);
}

}  // namespace

StudioButton::StudioButton(QWidget* parent) : StudioControl(parent) {}

void StudioButton::setFace(Face face) {
    // Relayout happens only when the size hint can change, with widths compared under a small
    // tolerance so rounding noise in text measurement does not trigger it; a repaint is always
    // requested.
    const bool resized = std::abs(contentWidth(face) - contentWidth(face_)) > 0.01 ||
                         face.height != face_.height || face.paddingH != face_.paddingH;
    face_ = std::move(face);
    setText(face_.text);
    if (resized) updateGeometry();
    update();
}

QSize StudioButton::sizeHint() const {
    // Rounded up so the content is not clipped; e.g. content 53 with a padding of 12 gives a width
    // of 77.
    return {static_cast<int>(std::ceil(contentWidth(face_) + 2 * face_.paddingH)),
            static_cast<int>(std::ceil(face_.height))};
}

void StudioButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF bounds = rect();

    QBrush fill(face_.fillTop);
    // The gradient is used only when the two colours differ, and it runs from the top edge to the
    // bottom edge.
    if (face_.fillTop != face_.fillBottom) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        gradient.setColorAt(0, face_.fillTop);
        gradient.setColorAt(1, face_.fillBottom);
        fill = QBrush(gradient);
    }
    QPainterPath shape;
    if (face_.capsule) {
        const double r = std::min(bounds.width(), bounds.height()) / 2;
        shape.addRoundedRect(bounds, r, r);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(shape);
        if (face_.border.alpha() > 0) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(face_.border, 1.0));
            // The 1-pixel stroke is inset half a pixel so it stays inside the bounds, and the
            // radius shrinks by the same amount to stay concentric.
            painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
        }
    } else {
        // shape is kept in both branches for the pressed and hover overlays below.
        shape = StudioTheme::roundedRect(bounds, face_.radius);
        StudioTheme::drawCard(painter, bounds, face_.radius, fill, face_.border);
    }
    // Pressed takes precedence over hover, and a disabled button shows no hover tint.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawPath(shape);
    } else if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 10));
        painter.drawPath(shape);
    }

    const QColor ink =
        isEnabled() ? face_.ink : StudioTheme::withOpacity(face_.ink, face_.ink.alphaF() * 0.45);
    // The content row is centred in the face.
    double x = bounds.center().x() - contentWidth(face_) / 2;
    const double cy = bounds.center().y();
    // Each item advances x by its width plus the spacing, in the same order and by the same
    // amounts that contentWidth adds.
    const auto drawSymbolAt = [&](const Symbol& s) {
        const QSizeF size = symbolSize(s.symbol, s.size);
        drawSymbol(painter, s.symbol, QPointF(x, cy - size.height() / 2), s.size, s.weight, ink);
        x += size.width() + face_.spacing;
    };
    if (face_.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*face_.dot);
        painter.drawEllipse(QRectF(x, cy - face_.dotSize / 2, face_.dotSize, face_.dotSize));
        x += face_.dotSize + face_.spacing;
    }
    if (face_.leading) drawSymbolAt(*face_.leading);
    if (!face_.text.isEmpty()) {
        const QFont font = StudioTheme::font(face_.textSize, face_.textWeight, face_.monospaced);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(ink);
        // Centre the cap height on the face's middle, which is what the eye reads as centred.
        const double baseline = cy + metrics.capHeight() / 2;
        painter.drawText(QPointF(x, baseline), face_.text);
        x += metrics.horizontalAdvance(face_.text) + face_.spacing;
    }
    if (face_.trailing) drawSymbolAt(*face_.trailing);

    if (face_.progress) {
        // The track is inset from both sides by at least 4 (e.g. radius 7 gives 5.6), is 2 high
        // and leaves 2 below it.
        const double inset = std::max(face_.radius * 0.8, 4.0);
        const QRectF track(bounds.left() + inset, bounds.bottom() - 4, bounds.width() - 2 * inset, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 56));
        painter.drawRoundedRect(track, 1, 1);
        QRectF done = track;
        // Clamping keeps a progress outside 0..1 from running past the track.
        done.setWidth(track.width() * std::clamp(*face_.progress, 0.0, 1.0));
        painter.setBrush(QColor(255, 255, 255, 235));
        painter.drawRoundedRect(done, 1, 1);
    }
    if (hasFocus()) {
        // The ring uses the same corner radius as the face.
        StudioTheme::drawFocusRing(
            painter, bounds, face_.capsule ? std::min(bounds.width(), bounds.height()) / 2 : face_.radius);
    }
}

}  // namespace lumaquill
