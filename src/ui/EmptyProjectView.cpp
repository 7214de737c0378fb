/*
 * Draws the empty project state: a rounded card holding a heading, a help line and a row with
 * "Record" and "Import Video…", all centred as one block. textRect places the text block so that
 * the text, the gap and the button row sit together in the middle vertically. relayout puts the
 * buttons under that block, and paintEvent draws the card and text into the same rectangle, so
 * both always agree. Record runs the studio's recording action, while Import is handed on to
 * whoever listens to importRequested.
 */
#include "ui/EmptyProjectView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "studio/StudioViewModel.h"
#include "ui/StudioActions.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

const QString kHeading = QStringLiteral("Start with a take");
const QString kHelp =
    QStringLiteral("Record your screen with its clicks, or import a movie you already have.");

QFont headingFont() { return StudioTheme::font(20, Weight::semibold); }
QFont helpFont() { return StudioTheme::font(12.5, Weight::regular); }

// Vertical gaps in points: heading to help line, text to buttons; the last one is the space
// between the two buttons.
constexpr double kHeadingToHelp = 8;
constexpr double kTextToButtons = 22;
constexpr double kButtonSpacing = 10;

}  // namespace

EmptyProjectView::EmptyProjectView(StudioViewModel& studio, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    using Face = StudioButton::Face;

    record_ = new StudioButton(this);
    Face record;
    record.dot = StudioTheme::crimson();
    record.text = QStringLiteral("Record");
    record.ink = StudioTheme::inkPrimary();
    record.fillTop = record.fillBottom = StudioTheme::surfaceBg();
    record.border = StudioTheme::hairlineStrong();
    record.paddingH = 16;
    record.height = 34;
    record_->setFace(record);
    record_->setAccessibleName(record.text);
    record_->setToolTip(QStringLiteral("Record the screen"));
    // Record's click runs the shared toggle recording action instead of being handled here.
    StudioActions::bind(record_, StudioActions::of(studio).action(StudioAction::toggleRecording));

    import_ = new StudioButton(this);
    Face import;
    import.leading = StudioButton::Symbol{StudioSymbol::squareAndArrowUp, 11.5, Weight::semibold};
    import.text = QStringLiteral("Import Video…");
    import.textWeight = Weight::semibold;
    import.ink = Qt::white;
    import.fillTop = StudioTheme::indigoLight();
    import.fillBottom = StudioTheme::indigo();
    import.border = StudioTheme::withOpacity(Qt::white, 0.18);
    import.paddingH = 16;
    import.height = 34;
    import_->setFace(import);
    import_->setAccessibleName(import.text);
    // This view does no importing itself; the click is only passed on as importRequested.
    connect(import_, &StudioButton::clicked, this, &EmptyProjectView::importRequested);

    relayout();
}

void EmptyProjectView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

QRectF EmptyProjectView::textRect() const {
    const double height =
        QFontMetricsF(headingFont()).height() + kHeadingToHelp + QFontMetricsF(helpFont()).height();
    const double buttons = std::max(record_->sizeHint().height(), import_->sizeHint().height());
    // Centres text plus gap plus buttons: in a view 400 high, with 50 of text and 34-high buttons,
    // the block is 106 tall and starts at 147.
    const double top = (this->height() - (height + kTextToButtons + buttons)) / 2;
    // A margin of 24 on each side; the help line is elided to this width.
    return QRectF(24, top, width() - 48, height);
}

void EmptyProjectView::relayout() {
    const QRectF text = textRect();
    const QSize recordSize = record_->sizeHint();
    const QSize importSize = import_->sizeHint();
    // Both buttons keep their size hints; the row is their widths plus the gap, for example 90 +
    // 10 + 130 = 230, which in a view 600 wide starts at 185.
    const double row = recordSize.width() + kButtonSpacing + importSize.width();
    const double left = (width() - row) / 2;
    const double top = text.bottom() + kTextToButtons;
    // Positions are rounded to whole pixels because widget geometry is integral.
    record_->setGeometry(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                         recordSize.width(), recordSize.height());
    import_->setGeometry(static_cast<int>(std::lround(left + recordSize.width() + kButtonSpacing)),
                         static_cast<int>(std::lround(top)), importSize.width(), importSize.height());
}

void EmptyProjectView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A half-pixel inset puts the 1-pixel hairline border on whole pixels instead of blurring it
    // across two.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    StudioTheme::drawCard(painter, bounds, cornerRadius - 0.5, StudioTheme::previewClear(),
                          StudioTheme::hairline());

    const QRectF text = textRect();
    const QFontMetricsF heading(headingFont());
    painter.setFont(headingFont());
    painter.setPen(StudioTheme::inkPrimary());
    painter.drawText(QRectF(text.left(), text.top(), text.width(), heading.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, kHeading);
    painter.setFont(helpFont());
    painter.setPen(StudioTheme::inkMuted());
    const QFontMetricsF help(helpFont());
    // The help text stays on one line and is cut with an ellipsis when the view is narrower than
    // the text.
    const QString line = help.elidedText(kHelp, Qt::ElideRight, text.width());
    painter.drawText(
        QRectF(text.left(), text.top() + heading.height() + kHeadingToHelp, text.width(), help.height()),
        Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
}

}  // namespace lumaquill
