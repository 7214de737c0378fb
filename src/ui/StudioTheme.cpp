/*
 * Defines the studio's fixed colours as sRGB fractions, along with the font, shape and palette
 * helpers built on them. Each colour function returns a QColor by value. roundedRect supplies the
 * smoothed-corner path that drawCard and drawFocusRing both draw with. darkPalette and
 * menuStyleSheet map the same colours onto Qt's palette roles and a menu style sheet, so standard
 * widgets match the custom-painted ones.
 */
#include "ui/StudioTheme.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <algorithm>

namespace lumaquill::StudioTheme {

namespace {

// Components are fractions from 0 to 1, not bytes from 0 to 255; alpha defaults to opaque.
QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(r, g, b, a); }

}  // namespace

QColor stageBg() { return rgb(0.02, 0.02, 0.031); }
QColor canvasBg() { return rgb(0.039, 0.039, 0.055); }
QColor surfaceBg() { return rgb(0.063, 0.063, 0.086); }
QColor elevatedBg() { return rgb(0.086, 0.086, 0.118); }
QColor controlBg() { return rgb(0.118, 0.118, 0.161); }
QColor hairline() { return rgb(1, 1, 1, 0.08); }
QColor hairlineStrong() { return rgb(1, 1, 1, 0.15); }
QColor inkPrimary() { return rgb(0.961, 0.965, 0.98); }
QColor inkSecondary() { return rgb(0.706, 0.718, 0.776); }
QColor inkMuted() { return rgb(0.545, 0.557, 0.624); }
QColor indigo() { return rgb(0.357, 0.294, 1.0); }
QColor indigoLight() { return rgb(0.486, 0.431, 1.0); }
QColor indigoSoft() { return withOpacity(indigo(), 0.22); }
QColor clipGoldTop() { return rgb(0.788, 0.545, 0.145); }
QColor clipGoldBot() { return rgb(0.588, 0.388, 0.086); }
QColor clipGoldBorder() { return rgb(0.922, 0.678, 0.243); }
QColor cutBadgeBg() { return rgb(0.965, 0.824, 0.498); }
QColor cutBadgeInk() { return rgb(0.145, 0.094, 0.024); }
QColor crimson() { return rgb(0.945, 0.314, 0.345); }
QColor emerald() { return rgb(0.22, 0.804, 0.529); }

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor previewClear() { return rgb(0.039, 0.043, 0.051); }

QFont font(double size, Weight weight, bool monospaced) {
    QFont f;
    if (monospaced) {
        f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC")});
        f.setStyleHint(QFont::Monospace);
    } else {
        f.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"),
                       QStringLiteral("Noto Sans CJK JP")});
        f.setStyleHint(QFont::SansSerif);
    }
    // Qt's logical DPI is 96 on every platform plugin the studio runs on, so a logical pixel is
    // 0.75 points; point sizes keep the fractional sizes (11.5, 12.5) exact.
    f.setPointSizeF(size * 0.75);
    // A weight outside the four enumerators leaves QFont's default weight.
    switch (weight) {
        case Weight::regular:
            f.setWeight(QFont::Normal);
            break;
        case Weight::medium:
            f.setWeight(QFont::Medium);
            break;
        case Weight::semibold:
            f.setWeight(QFont::DemiBold);
            break;
        case Weight::bold:
            f.setWeight(QFont::Bold);
            break;
    }
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    // Where the corner curve meets the straight edge, and its control handle, as parts of the
    // radius; together they give the same depth at the corner's middle as a circular arc.
    constexpr double kExtent = 1.28;
    constexpr double kHandle = 0.277;
    // e is how far the corner curve reaches along each edge, capped at half the shorter side so
    // opposite corners cannot overlap. For example, radius 10 on a 40 × 16 rect gives min(12.8,
    // 20, 8) = 8.
    const double e = std::min({radius * kExtent, rect.width() / 2.0, rect.height() / 2.0});
    if (e <= 0) {
        path.addRect(rect);
        return path;
    }
    // The control points sit c in from the corner along each edge, so the curve leaves each
    // straight edge tangent to it. At e = 12.8, c ≈ 3.55.
    const double c = e * kHandle;
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + e, t);
    path.lineTo(r - e, t);
    path.cubicTo(r - c, t, r, t + c, r, t + e);
    path.lineTo(r, b - e);
    path.cubicTo(r, b - c, r - c, b, r - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + c, b, l, b - c, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + c, l + c, t, l + e, t);
    path.closeSubpath();
    return path;
}

void drawCard(QPainter& painter, const QRectF& rect, double radius, const QBrush& fill,
              const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(roundedRect(rect, radius));
    // A fully transparent border skips the stroke. Otherwise the outline is inset by half a pixel
    // and the radius cut by the same amount, so the 1-pixel line's outer edge lies on the fill's
    // edge.
    if (border.alpha() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1.0));
        painter.drawPath(roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(radius - 0.5, 0.0)));
    }
    painter.restore();
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    // The dark line sits 2.5 pixels in from every side, so a rect narrower than 6 pixels gets no
    // ring.
    if (rect.width() < 6 || rect.height() < 6) return;
    const double half = std::min(rect.width(), rect.height()) / 2;
    // The outline moved `inset` inwards; a capsule stays a capsule (circular ends).
    const auto outline = [&](double inset) {
        const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
        // The radius shrinks with the inset so both lines stay parallel to the outline: radius 8
        // gives 5.5 for the dark line and 7 for the indigo one.
        const double r = std::max(std::min(radius, half) - inset, 0.0);
        // Below half the shorter side, the ring follows the smoothed corners. At or above it, Qt's
        // circular rounded rect is used with r equal to half the inner rect's shorter side, so
        // capsule ends stay semicircles.
        if (radius < half) return roundedRect(inner, r);
        QPainterPath path;
        path.addRoundedRect(inner, r, r);
        return path;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // The 1-pixel dark line centred at 2.5 covers 2 to 3 pixels in, and the 2-pixel indigo line
    // centred at 1.0 covers 0 to 2, so the two touch without overlapping.
    painter.setPen(QPen(withOpacity(Qt::black, 0.6), 1.0));
    painter.drawPath(outline(2.5));
    painter.setPen(QPen(indigoLight(), 2.0));
    painter.drawPath(outline(1.0));
    painter.restore();
}

QPalette darkPalette() {
    QPalette p;
    const QColor disabledInk = withOpacity(inkMuted(), 0.6);
    p.setColor(QPalette::Window, canvasBg());
    p.setColor(QPalette::WindowText, inkPrimary());
    p.setColor(QPalette::Base, surfaceBg());
    p.setColor(QPalette::AlternateBase, elevatedBg());
    p.setColor(QPalette::ToolTipBase, controlBg());
    p.setColor(QPalette::ToolTipText, inkPrimary());
    p.setColor(QPalette::PlaceholderText, inkMuted());
    p.setColor(QPalette::Text, inkPrimary());
    p.setColor(QPalette::Button, controlBg());
    p.setColor(QPalette::ButtonText, inkPrimary());
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, elevatedBg().lighter(140));
    p.setColor(QPalette::Midlight, controlBg());
    p.setColor(QPalette::Mid, elevatedBg());
    p.setColor(QPalette::Dark, stageBg());
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, indigo());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, indigoLight());
    p.setColor(QPalette::LinkVisited, indigoLight());
    // The earlier setColor calls set every colour group. Only these three text roles get a
    // separate disabled colour: muted ink at 0.6 opacity.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledInk);
    }
    return p;
}

// %1 is the bar background, %2 the text, %3 the hairline for the bar border and separators, %4 a
// selected bar item, %5 the menu background, %6 the menu border, %7 the highlighted item and %8 a
// disabled item.
QString menuStyleSheet() {
    const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    return QStringLiteral(
               "QMenuBar { background: %1; color: %2; padding: 2px 6px; border-bottom: 1px solid %3; }"
               "QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 5px; }"
               "QMenuBar::item:selected, QMenuBar::item:pressed { background: %4; }"
               "QMenu { background: %5; color: %2; border: 1px solid %6; border-radius: 8px; padding: 5px; }"
               "QMenu::item { padding: 6px 28px 6px 14px; border-radius: 5px; }"
               "QMenu::item:selected { background: %7; color: white; }"
               "QMenu::item:disabled { color: %8; }"
               "QMenu::separator { height: 1px; background: %3; margin: 5px 8px; }")
        .arg(css(canvasBg()), css(inkPrimary()), css(hairline()), css(controlBg()), css(elevatedBg()),
             css(hairlineStrong()), css(indigo()), css(withOpacity(inkMuted(), 0.7)));
}

}  // namespace lumaquill::StudioTheme
