/*
 * Draws one filler-cut row as a pressable control. setCut stores the region and derives the label
 * and accessible name from it. paintEvent lays a badge box at the left and the right-aligned
 * length over a rounded card, darkening it while pressed and ringing it while focused.
 */
#include "ui/FillerCutRow.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

constexpr double kPaddingH = 10;
constexpr double kRadius = 7;

}  // namespace

// One decimal with a minus sign: 1.44 seconds gives "-1.4s".
QString cutLengthText(double seconds) { return QStringLiteral("-") + QString::number(seconds, 'f', 1) + "s"; }

FillerCutRow::FillerCutRow(QWidget* parent) : StudioControl(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FillerCutRow::setCut(FillerCutRegion cut) {
    cut_ = std::move(cut);
    const QString badge = QString::fromStdString(cut_.shortBadge());
    // The badge becomes the control's text, which paintEvent reads back with text().
    setText(badge);
    // Screen readers hear the badge followed by the length, for example the badge and "-1.4s".
    setAccessibleName(badge + QLatin1Char(' ') + cutLengthText(cut_.duration()));
    update();
}

QSize FillerCutRow::sizeHint() const { return {200, static_cast<int>(rowHeight)}; }

QSize FillerCutRow::minimumSizeHint() const { return {60, static_cast<int>(rowHeight)}; }

void FillerCutRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF bounds = rect();
    StudioTheme::drawCard(painter, bounds, kRadius, StudioTheme::elevatedBg(), Qt::transparent);
    // While pressed, a black overlay at alpha 40 darkens the whole card.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawPath(StudioTheme::roundedRect(bounds, kRadius));
    }

    const double cy = bounds.center().y();
    const QFont badgeFont = StudioTheme::font(11, Weight::semibold);
    const QFontMetricsF badgeMetrics(badgeFont);
    const QString badge = text();
    // The box is 4 pixels taller than the font. It is 14 wider than the badge text, which starts 7
    // in, leaving 7 on each side, and it is centred on the row's midline.
    const QRectF badgeBox(kPaddingH, cy - (badgeMetrics.height() + 4) / 2,
                          badgeMetrics.horizontalAdvance(badge) + 14, badgeMetrics.height() + 4);
    StudioTheme::drawCard(painter, badgeBox, 4,
                          cut_.enabled ? StudioTheme::cutBadgeBg() : StudioTheme::controlBg(),
                          Qt::transparent);
    painter.setFont(badgeFont);
    painter.setPen(cut_.enabled ? StudioTheme::cutBadgeInk() : StudioTheme::inkMuted());
    // The baseline sits half a cap height below the centre, so the capitals are centred
    // vertically.
    painter.drawText(QPointF(badgeBox.left() + 7, cy + badgeMetrics.capHeight() / 2), badge);

    const QFont lengthFont = StudioTheme::font(11.5, Weight::medium, true);
    const QFontMetricsF lengthMetrics(lengthFont);
    const QString length = cutLengthText(cut_.duration());
    painter.setFont(lengthFont);
    painter.setPen(StudioTheme::inkSecondary());
    // The length is right-aligned kPaddingH from the right edge, mirroring the badge's left
    // padding.
    painter.drawText(QPointF(bounds.right() - kPaddingH - lengthMetrics.horizontalAdvance(length),
                             cy + lengthMetrics.capHeight() / 2),
                     length);
    if (hasFocus()) StudioTheme::drawFocusRing(painter, bounds, kRadius);
}

}  // namespace lumaquill
