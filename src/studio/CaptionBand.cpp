/*
 * Finds the caption active at a recording time and draws it as a band. activeCaption
 * binary-searches the sorted segments. scaleFor turns a frame size into the factor that multiplies
 * every length, and boxFor measures the wrapped text with the scaled font to size and place the
 * box. paint fills and outlines that box and draws the text inside it. boxFor and paint must get
 * the same text and scale, because paint insets the text by the same padding that boxFor added
 * around its measured size.
 */
#include "studio/CaptionBand.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace lumaquill {

namespace {

constexpr double kTextSize = 19;
constexpr double kPaddingH = 18;
constexpr double kPaddingV = 8;
constexpr double kRadius = 10;
constexpr double kBottom = 10;
constexpr double kSideMargin = 24;
// A frame whose shorter side equals this draws the band at scale 1.
constexpr double kReferenceSide = 540;

// Shared by the measuring in boxFor and the drawing in paint, so both wrap the text at the same
// places.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

}  // namespace

const CaptionSegment* activeCaption(const std::vector<CaptionSegment>& segments, double t) {
    // The last segment starting at or before t.
    const auto after =
        std::upper_bound(segments.begin(), segments.end(), t,
                         [](double time, const CaptionSegment& s) { return time < s.startTime; });
    // upper_bound with a predicate on the time yields the first segment starting after t; if that
    // is the first one, t precedes every start. The segment before it may already have ended:
    // segments [0,2) and [5,6) at t=3 give the first, and 3 < 2 fails, so nothing is shown.
    if (after == segments.begin()) return nullptr;
    const CaptionSegment& segment = *(after - 1);
    return t < segment.endTime && !segment.text.empty() ? &segment : nullptr;
}

namespace caption_band {

// The max keeps a zero or negative side from giving scale 0; a 1920x1080 frame gives 1080/540 = 2.
double scaleFor(int width, int height) { return std::max(1, std::min(width, height)) / kReferenceSide; }

QFont font(double scale) {
    QFont f;
    f.setFamilies(
        {QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP")});
    f.setStyleHint(QFont::SansSerif);
    // At scale 2 the 19-pixel text becomes 38 pixels; at very small scales the size is held at 1
    // pixel.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(kTextSize * scale))));
    f.setWeight(QFont::DemiBold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QRectF boxFor(const QRectF& frame, const QString& text, double scale) {
    const QFontMetricsF metrics(font(scale));
    const double paddingH = kPaddingH * scale, paddingV = kPaddingV * scale;
    // Wrap width is the frame width less both side margins and both paddings, never under 40
    // scaled pixels; at scale 1 in a 960-wide frame that is 960 - 48 - 36 = 876.
    const double widest = std::max(frame.width() - 2 * kSideMargin * scale - 2 * paddingH, 40.0 * scale);
    // The 1e6 height lets the text wrap onto as many lines as it needs.
    const QRectF textBox = metrics.boundingRect(QRectF(0, 0, widest, 1e6), kTextFlags, text);
    const QSizeF size(std::ceil(textBox.width()) + 2 * paddingH, std::ceil(textBox.height()) + 2 * paddingV);
    // Centred across, with the bottom edge 10 scaled pixels above the frame's bottom.
    return {frame.center().x() - size.width() / 2, frame.bottom() - kBottom * scale - size.height(),
            size.width(), size.height()};
}

void paint(QPainter& painter, const QRectF& box, const QString& text, double scale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius * scale, kRadius * scale);
    // 0.84 * 255 rounds to an alpha of 214.
    painter.fillPath(shape, QColor(0, 0, 0, static_cast<int>(std::lround(0.84 * 255))));
    painter.setPen(
        QPen(QColor(255, 255, 255, static_cast<int>(std::lround(0.08 * 255))), std::max(1.0, scale)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setFont(font(scale));
    painter.setPen(Qt::white);
    painter.drawText(
        box.adjusted(kPaddingH * scale, kPaddingV * scale, -kPaddingH * scale, -kPaddingV * scale),
        kTextFlags, text);
    painter.restore();
}

}  // namespace caption_band

}  // namespace lumaquill
