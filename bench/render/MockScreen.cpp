/*
 * Paints a fixed imitation app window into a premultiplied ARGB image: a title bar with three
 * round controls, a six-item sidebar, a header with a button, three stat cards, and a line chart
 * with a gradient fill and month labels. Every coordinate, size and font is given in units of a
 * 1600-pixel-tall design and multiplied by u. Horizontal offsets scale with height as well, while
 * the bar, sidebar and chart widths also use the image width directly.
 */
#include "MockScreen.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lumaquill::bench {

QImage mockScreen(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(246, 247, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // At 1600 px tall u is 1. At 1080 px u is 0.675, so the 76-unit title bar is 51.3 px high.
    const double u = height / 1600.0;
    auto font = [&](double size, int weight) {
        QFont f("Inter");
        // The pixel size is truncated, e.g. 26 × 0.675 = 17.55 becomes 17 px.
        f.setPixelSize(static_cast<int>(size * u));
        f.setWeight(static_cast<QFont::Weight>(weight));
        return f;
    };
    // Title bar with window controls.
    p.fillRect(QRectF(0, 0, width, 76 * u), QColor(236, 237, 241));
    const QColor lights[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        p.setPen(Qt::NoPen);
        // Circle centres are at 36, 76 and 116 units, each with radius 12.
        p.drawEllipse(QPointF((36 + 40 * i) * u, 38 * u), 12 * u, 12 * u);
    }
    p.setPen(QColor(60, 62, 70));
    p.setFont(font(26, 600));
    p.drawText(QRectF(0, 0, width, 76 * u), Qt::AlignCenter, "Lumaquill Analytics — Q3 Review");
    // Sidebar.
    p.fillRect(QRectF(0, 76 * u, 480 * u, height), QColor(232, 234, 240));
    p.setFont(font(28, 500));
    const char* items[] = {"Overview", "Revenue", "Customers", "Pipeline", "Reports", "Settings"};
    for (int i = 0; i < 6; ++i) {
        QRectF row(24 * u, (130 + 84 * i) * u, 432 * u, 64 * u);
        // Only the second row gets the filled blue pill and white text, matching the "Revenue"
        // header.
        if (i == 1) {
            p.setBrush(QColor(64, 112, 244));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(row, 14 * u, 14 * u);
            p.setPen(Qt::white);
        } else {
            p.setPen(QColor(70, 74, 88));
        }
        p.drawText(row.adjusted(28 * u, 0, 0, 0), Qt::AlignVCenter, items[i]);
    }
    // Header.
    p.setPen(QColor(24, 26, 32));
    p.setFont(font(64, 700));
    p.drawText(QPointF(560 * u, 200 * u), "Revenue");
    p.setFont(font(28, 400));
    p.setPen(QColor(110, 114, 128));
    p.drawText(QPointF(560 * u, 252 * u), "All regions · Updated 4 minutes ago");
    QRectF button(width - 380 * u, 140 * u, 300 * u, 76 * u);
    p.setBrush(QColor(64, 112, 244));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(button, 18 * u, 18 * u);
    p.setPen(Qt::white);
    p.setFont(font(28, 600));
    p.drawText(button, Qt::AlignCenter, "Export report");
    // Cards.
    const char* labels[] = {"Monthly revenue", "New customers", "Churn"};
    const char* values[] = {"$482,910", "1,284", "1.9%"};
    // The space right of the 560-unit content start, minus an 80-unit right margin and two 40-unit
    // gaps, is split three ways: 2560 × 1600 gives (2560 − 560 − 80 − 80) / 3 ≈ 613.3 px per card.
    const double cardWidth = (width - 560 * u - 80 * u - 2 * 40 * u) / 3;
    for (int i = 0; i < 3; ++i) {
        QRectF card(560 * u + i * (cardWidth + 40 * u), 320 * u, cardWidth, 220 * u);
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(226, 228, 234), 2 * u));
        p.drawRoundedRect(card, 24 * u, 24 * u);
        p.setPen(QColor(110, 114, 128));
        p.setFont(font(28, 500));
        p.drawText(card.adjusted(36 * u, 40 * u, 0, 0), Qt::AlignLeft | Qt::AlignTop, labels[i]);
        p.setPen(QColor(24, 26, 32));
        p.setFont(font(60, 700));
        p.drawText(card.adjusted(36 * u, 100 * u, 0, 0), Qt::AlignLeft | Qt::AlignTop, values[i]);
    }
    // Chart.
    QRectF chart(560 * u, 600 * u, width - 640 * u, height - 680 * u);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(226, 228, 234), 2 * u));
    p.drawRoundedRect(chart, 24 * u, 24 * u);
    p.setPen(QPen(QColor(236, 238, 242), 2 * u));
    for (int i = 1; i < 6; ++i) {
        double y = chart.top() + chart.height() * i / 6.0;
        p.drawLine(QPointF(chart.left() + 40 * u, y), QPointF(chart.right() - 40 * u, y));
    }
    QPainterPath line;
    QPainterPath area;
    const int points = 24;
    // Samples 25 points (i from 0 through 24) across the chart, inset 60 units on each side. The
    // height factor rises from 0.25 at t = 0 to about 0.8 + 0.12·sin 14 ≈ 0.92 at t = 1, with a
    // sine wobble in between.
    for (int i = 0; i <= points; ++i) {
        double x = chart.left() + 60 * u + (chart.width() - 120 * u) * i / points;
        double t = i / double(points);
        double y = chart.bottom() - 80 * u -
                   (chart.height() - 200 * u) * (0.25 + 0.55 * t + 0.12 * std::sin(t * 14.0));
        // The area path starts on the baseline 40 units above the chart bottom, so its first
        // lineTo draws the left edge up to the curve.
        if (i == 0) {
            line.moveTo(x, y);
            area.moveTo(x, chart.bottom() - 40 * u);
        }
        line.lineTo(x, y);
        area.lineTo(x, y);
    }
    // The area runs back down to the baseline at the right end, and drawPath closes the fill back
    // to the start.
    area.lineTo(chart.right() - 60 * u, chart.bottom() - 40 * u);
    QLinearGradient fill(0, chart.top(), 0, chart.bottom());
    fill.setColorAt(0, QColor(64, 112, 244, 90));
    fill.setColorAt(1, QColor(64, 112, 244, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(area);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(64, 112, 244), 6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    p.setPen(QColor(110, 114, 128));
    p.setFont(font(24, 400));
    for (int i = 0; i < 12; ++i) {
        const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // Twelve labels span eleven intervals over the same inset as the curve, so Jan sits under
        // its first point and Dec under its last.
        double x = chart.left() + 60 * u + (chart.width() - 120 * u) * i / 11.0;
        p.drawText(QRectF(x - 50 * u, chart.bottom() - 40 * u, 100 * u, 36 * u), Qt::AlignCenter, months[i]);
    }
    // Ends painting before the image is returned.
    p.end();
    return image;
}

}  // namespace lumaquill::bench
