/*
 * Draws each StudioSymbol by hand with QPainter. symbolSize gives the box for a symbol at a text
 * size. drawSymbol lays out each shape as fractions of that box's width w and height h, measured
 * from its top-left origin, using a round-capped stroke whose width grows with the weight. Outline
 * symbols use the stroke pen, while the filled ones switch to a brush, and pause and the sparkles
 * drop the pen. Painter state is saved and restored around the drawing, so pen, brush and
 * antialiasing changes stay inside this call.
 */
#include "ui/StudioSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace lumaquill {

namespace {

// Stroke width is a fraction of the size, never below 1 pixel. At size 16, regular gives 1.36 and
// bold 2.32; at size 8, regular's 0.68 is raised to 1. The 0.09 default applies only to a weight
// outside the four enumerators.
double strokeWidth(double size, StudioTheme::Weight weight) {
    double factor = 0.09;
    switch (weight) {
        case StudioTheme::Weight::regular:
            factor = 0.085;
            break;
        case StudioTheme::Weight::medium:
            factor = 0.10;
            break;
        case StudioTheme::Weight::semibold:
            factor = 0.125;
            break;
        case StudioTheme::Weight::bold:
            factor = 0.145;
            break;
    }
    return std::max(size * factor, 1.0);
}

}  // namespace

// Height equals the text size for every symbol except the export symbol, which is taller; width
// varies by symbol, so size 20 gives a 16 × 20 box for play. The last return covers values outside
// the enumerators.
QSizeF symbolSize(StudioSymbol symbol, double size) {
    switch (symbol) {
        case StudioSymbol::chevronDown:
            return {size * 0.82, size};
        case StudioSymbol::squareAndArrowUp:
            return {size * 0.86, size * 1.08};
        case StudioSymbol::playFill:
            return {size * 0.8, size};
        case StudioSymbol::pauseFill:
            return {size * 0.8, size};
        case StudioSymbol::xmark:
            return {size * 0.8, size};
        case StudioSymbol::wandAndStars:
            return {size * 1.05, size};
        case StudioSymbol::arrowClockwise:
            return {size * 0.9, size};
    }
    return {size, size};
}

void drawSymbol(QPainter& painter, StudioSymbol symbol, QPointF origin, double size,
                StudioTheme::Weight weight, const QColor& color) {
    const QSizeF box = symbolSize(symbol, size);
    const double w = box.width(), h = box.height();
    const double x = origin.x(), y = origin.y();
    const double stroke = strokeWidth(size, weight);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (symbol) {
        case StudioSymbol::chevronDown: {
            // A wide, shallow V in the middle of the box.
            const double cx = x + w / 2, cy = y + h * 0.56;
            // Each arm reaches 40% of the width from the centre, so the V spans 80% of the box.
            // Its ends sit 0.22 h above cy and its point 0.22 h below.
            const double half = w * 0.40, depth = h * 0.22;
            QPainterPath path;
            path.moveTo(cx - half, cy - depth);
            path.lineTo(cx, cy + depth);
            path.lineTo(cx + half, cy - depth);
            painter.drawPath(path);
            break;
        }
        case StudioSymbol::squareAndArrowUp: {
            // An open tray with an arrow rising out of it.
            const double left = x + w * 0.10, right = x + w * 0.90;
            const double trayTop = y + h * 0.42, bottom = y + h * 0.92;
            const double gap = w * 0.17, r = w * 0.12;
            const double cx = x + w / 2;
            QPainterPath tray;
            // The path starts at the left end of a gap of 0.17 w either side of the centre and
            // runs round the left, bottom and right sides with corners of radius r. It ends at the
            // gap's right end, leaving the top open for the arrow.
            tray.moveTo(cx - gap, trayTop);
            tray.lineTo(left + r, trayTop);
            tray.quadTo(left, trayTop, left, trayTop + r);
            tray.lineTo(left, bottom - r);
            tray.quadTo(left, bottom, left + r, bottom);
            tray.lineTo(right - r, bottom);
            tray.quadTo(right, bottom, right, bottom - r);
            tray.lineTo(right, trayTop + r);
            tray.quadTo(right, trayTop, right - r, trayTop);
            tray.lineTo(cx + gap, trayTop);
            painter.drawPath(tray);
            const double tip = y + h * 0.08, shaftEnd = y + h * 0.66;
            painter.drawLine(QPointF(cx, tip + stroke * 0.3), QPointF(cx, shaftEnd));
            QPainterPath head;
            head.moveTo(cx - w * 0.22, tip + h * 0.20);
            head.lineTo(cx, tip);
            head.lineTo(cx + w * 0.22, tip + h * 0.20);
            painter.drawPath(head);
            break;
        }
        case StudioSymbol::playFill: {
            // A triangle with softly rounded corners, nudged right so it looks centred.
            const double top = y + h * 0.14, bottom = y + h * 0.86;
            const double left = x + w * 0.18, right = x + w * 0.92;
            QPainterPath path;
            path.moveTo(left, top);
            path.lineTo(right, (top + bottom) / 2);
            path.lineTo(left, bottom);
            path.closeSubpath();
            // The fill is also stroked with a thinner round-joined pen, which rounds the
            // triangle's corners and enlarges it by half that pen's width.
            painter.setPen(QPen(color, stroke * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(color);
            painter.drawPath(path);
            break;
        }
        case StudioSymbol::pauseFill: {
            const double top = y + h * 0.14, height = h * 0.72;
            const double bar = w * 0.28, r = bar * 0.3;
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRoundedRect(QRectF(x + w * 0.14, top, bar, height), r, r);
            painter.drawRoundedRect(QRectF(x + w * 0.58, top, bar, height), r, r);
            break;
        }
        case StudioSymbol::xmark: {
            // The X fills a square of side w − 2·inset (60% of w), centred vertically. At size 20,
            // w is 16, the square is 9.6 across and its top sits 5.2 below y.
            const double inset = w * 0.2;
            const double top = y + (h - (w - 2 * inset)) / 2;
            const double side = w - 2 * inset;
            painter.drawLine(QPointF(x + inset, top), QPointF(x + inset + side, top + side));
            painter.drawLine(QPointF(x + inset + side, top), QPointF(x + inset, top + side));
            break;
        }
        case StudioSymbol::wandAndStars: {
            // A wand rising to the upper right with a bright tip, and three four-pointed sparkles.
            const QPointF handle(x + w * 0.12, y + h * 0.90);
            const QPointF tip(x + w * 0.62, y + h * 0.40);
            painter.drawLine(handle, tip);
            painter.setPen(QPen(color, stroke * 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(tip, tip + (tip - handle) * 0.12);
            // Each sparkle is four quadratic curves through the points at radius from the centre,
            // each pulled towards a control point 0.084 radius from the centre, which gives
            // concave sides. The lambda leaves a brush with no pen in effect.
            const auto sparkle = [&](QPointF centre, double radius) {
                const double waist = radius * 0.28;
                QPainterPath star;
                star.moveTo(centre.x(), centre.y() - radius);
                star.quadTo(centre.x() + waist * 0.3, centre.y() - waist * 0.3, centre.x() + radius,
                            centre.y());
                star.quadTo(centre.x() + waist * 0.3, centre.y() + waist * 0.3, centre.x(),
                            centre.y() + radius);
                star.quadTo(centre.x() - waist * 0.3, centre.y() + waist * 0.3, centre.x() - radius,
                            centre.y());
                star.quadTo(centre.x() - waist * 0.3, centre.y() - waist * 0.3, centre.x(),
                            centre.y() - radius);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawPath(star);
            };
            sparkle(QPointF(x + w * 0.78, y + h * 0.20), h * 0.20);
            sparkle(QPointF(x + w * 0.36, y + h * 0.16), h * 0.12);
            sparkle(QPointF(x + w * 0.86, y + h * 0.62), h * 0.11);
            break;
        }
        case StudioSymbol::arrowClockwise: {
            // An open circle running clockwise from the top, with an arrowhead at its open end.
            const double radius = std::min(w, h) * 0.36;
            const QPointF centre(x + w / 2, y + h * 0.54);
            const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            QPainterPath arc;
            // Qt's positive sweep runs counter-clockwise from 3 o'clock, so this path covers 60°
            // round to 360° and leaves the gap between 0° and 60°. Read clockwise, the circle ends
            // at 60°, where the tip below is placed (cos 60° = 0.5, sin 60° ≈ 0.866, with y
            // pointing down).
            arc.arcMoveTo(circle, 60);
            arc.arcTo(circle, 60, 300);
            painter.drawPath(arc);
            const QPointF tip(centre.x() + radius * 0.5, centre.y() - radius * 0.866);
            // The head length is 62% of the radius; the wing offsets below are that length times
            // unit direction vectors.
            const double head = radius * 0.62;
            QPainterPath arrow;
            // Two wings 40 degrees either side of the way back along the circle.
            arrow.moveTo(tip.x() - head * 0.35, tip.y() - head * 0.94);
            arrow.lineTo(tip);
            arrow.lineTo(tip.x() - head * 0.99, tip.y() + head * 0.17);
            painter.drawPath(arrow);
            break;
        }
    }
    // Restores the pen, brush and render hint set above, including those changed inside a case.
    painter.restore();
}

}  // namespace lumaquill
