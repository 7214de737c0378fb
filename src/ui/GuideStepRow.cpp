/*
 * Draws one guide step as a rounded row whose height depends on its width: the step number in a
 * filled circle at the left, then a one-line title and up to two lines of detail to its right.
 * setStep stores the step, sets the button text and accessible name from it, and asks for new
 * geometry and a repaint. detailLines wraps the detail at the text column's width. heightForWidth
 * and paintEvent both call it with the row's width, so the measured height and the drawn lines
 * agree. The text block and the circle are both centred on the row's middle.
 */
#include "ui/GuideStepRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

constexpr double kPaddingH = 9;
constexpr double kPaddingV = 7;
constexpr double kRadius = 8;
constexpr double kCircle = 18;
constexpr double kSpacing = 8;
constexpr double kLineSpacing = 2;

QFont titleFont() { return StudioTheme::font(11.5, Weight::semibold); }
QFont detailFont() { return StudioTheme::font(10.5, Weight::regular); }

// The text column is what remains after both side paddings, the circle and the gap after it; a
// 240-wide row gives 240 - 18 - 18 - 8 = 196. The floor of 1 keeps the line width positive on very
// narrow rows.
double textWidth(double rowWidth) { return std::max(rowWidth - 2 * kPaddingH - kCircle - kSpacing, 1.0); }

}  // namespace

GuideStepRow::GuideStepRow(QWidget* parent) : StudioControl(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With height-for-width on, a layout asks heightForWidth once it knows the width, so a detail
    // that wraps into two lines makes the row taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The step is taken by value and moved in. updateGeometry is needed because the new detail may
// wrap into a different number of lines and so change the height.
void GuideStepRow::setStep(SOPStep step) {
    step_ = std::move(step);
    setText(QString::fromStdString(step_.actionTitle));
    setAccessibleName(QString::number(step_.stepNumber) + QStringLiteral(". ") + text());
    updateGeometry();
    update();
}

QStringList GuideStepRow::detailLines(double rowWidth) const {
    const QString detail = QString::fromStdString(step_.detail);
    QStringList lines;
    // An empty detail gives no lines, and callers then also drop the gap below the title.
    if (detail.isEmpty()) return lines;
    const double width = textWidth(rowWidth);
    QTextLayout layout(detail, detailFont());
    layout.beginLayout();
    // Lines are created one at a time, and each gets the column width before the next is asked
    // for, because QTextLayout places text in a line only once the line has a width.
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes the rest, elided at the end.
            const QString rest = detail.mid(line.textStart()).trimmed();
            // Breaking here leaves the rest of the layout unplaced. Only the text from this line's
            // start onward matters, and squeezing it into one elided line caps the list at two
            // entries.
            lines << QFontMetricsF(detailFont()).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimming removes whitespace at the break, so each drawn line starts flush with the
        // title.
        lines << detail.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Height = 2 × 7 padding + the larger of the 18 circle and the text block, rounded up. With no
// detail the block is just the title's height; with two detail lines it is title height + 2 + 2 ×
// the detail line spacing.
int GuideStepRow::heightForWidth(int width) const {
    const QFontMetricsF title(titleFont()), detail(detailFont());
    const auto lines = detailLines(width);
    double textHeight = title.height();
    if (!lines.isEmpty()) textHeight += kLineSpacing + lines.size() * detail.lineSpacing();
    return static_cast<int>(std::ceil(2 * kPaddingV + std::max(kCircle, textHeight)));
}

// The preferred size is measured at a nominal 240-pixel width.
QSize GuideStepRow::sizeHint() const { return {240, heightForWidth(240)}; }

// The minimum is measured at 80 wide, where the detail wraps soonest.
QSize GuideStepRow::minimumSizeHint() const { return {80, heightForWidth(80)}; }

void GuideStepRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF bounds = rect();
    StudioTheme::drawCard(painter, bounds, kRadius, StudioTheme::elevatedBg(), Qt::transparent);
    // While the row is pressed, a translucent black fill over the same rounded shape darkens the
    // card.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawPath(StudioTheme::roundedRect(bounds, kRadius));
    }

    const QFontMetricsF title(titleFont()), detail(detailFont());
    // Repeats heightForWidth's measurement at the current width, so the text block matches the
    // height the layout gave the row.
    const QStringList lines = detailLines(bounds.width());
    double textHeight = title.height();
    if (!lines.isEmpty()) textHeight += kLineSpacing + lines.size() * detail.lineSpacing();
    const double cy = bounds.center().y();

    // The number in its circle, centred on the row's middle.
    const QRectF circle(kPaddingH, cy - kCircle / 2, kCircle, kCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(StudioTheme::indigoSoft());
    painter.drawEllipse(circle);
    painter.setFont(StudioTheme::font(10.5, Weight::bold));
    painter.setPen(StudioTheme::indigoLight());
    painter.drawText(circle, Qt::AlignCenter, QString::number(step_.stepNumber));

    const double left = circle.right() + kSpacing;
    const double width = textWidth(bounds.width());
    // The text block starts half its height above the middle, so it is centred the same way as the
    // circle.
    double y = cy - textHeight / 2;
    painter.setFont(titleFont());
    painter.setPen(StudioTheme::inkPrimary());
    // Text is drawn from its baseline, hence the added ascent. The title is elided to a single
    // line of the column's width.
    painter.drawText(QPointF(left, y + title.ascent()), title.elidedText(text(), Qt::ElideRight, width));
    y += title.height() + kLineSpacing;
    painter.setFont(detailFont());
    painter.setPen(StudioTheme::inkMuted());
    for (const QString& line : lines) {
        painter.drawText(QPointF(left, y + detail.ascent()), line);
        y += detail.lineSpacing();
    }
    // The focus ring is drawn last, so it sits over the card and the pressed shade.
    if (hasFocus()) StudioTheme::drawFocusRing(painter, bounds, kRadius);
}

}  // namespace lumaquill
