/*
 * Shows one caption segment as a card and edits it in place. The two time fields are laid out by
 * relayout and send their text through captionTimeFromText when editing finishes. The text is
 * painted directly, or covered by a QTextEdit created on demand. textRect is the one source of the
 * text area's geometry, and painting, hit testing, the editor's placement and heightForWidth all
 * use it. Layout therefore follows the editor's content as it grows. closeEditor is the only path
 * that removes the editor. It clears editor_ before anything else, so focus-out and key events
 * that arrive while the editor closes find no editor.
 */
#include "ui/CaptionSegmentRow.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

#include "ui/StudioControl.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

// Layout constants in pixels; the text area starts at 7 + 20 + 4 = 31 from the top.
constexpr double kPaddingH = 10;
constexpr double kPaddingV = 7;
constexpr double kFieldHeight = 20;
constexpr double kFieldWidth = 64;
constexpr double kLineGap = 4;
constexpr double kRadius = 8;

QFont timeFont() { return StudioTheme::font(11, Weight::medium, true); }
QFont textFont() { return StudioTheme::font(12, Weight::regular); }

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The %1 to %5 placeholders are filled in order from the arguments below, and %3 serves as both
// the selection and the focus border colour.
QString fieldStyle() {
    return QStringLiteral(
               "QLineEdit { background: transparent; color: %1; border: 1px solid transparent; "
               "border-radius: 4px;"
               " padding: 0 3px; selection-background-color: %3; }"
               "QLineEdit:hover { border-color: %2; }"
               "QLineEdit:focus { background: %4; border-color: %3; color: %5; }")
        .arg(StudioTheme::inkSecondary().name(QColor::HexArgb),
             StudioTheme::hairlineStrong().name(QColor::HexArgb),
             StudioTheme::indigoLight().name(QColor::HexArgb), StudioTheme::controlBg().name(QColor::HexArgb),
             StudioTheme::inkPrimary().name(QColor::HexArgb));
}

QString editorStyle() {
    return QStringLiteral(
               "QTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
               " selection-background-color: %3; }")
        .arg(StudioTheme::controlBg().name(QColor::HexArgb), StudioTheme::inkPrimary().name(QColor::HexArgb),
             StudioTheme::indigoLight().name(QColor::HexArgb));
}

}  // namespace

// Rounds to whole hundredths first so that every field comes from one integer. For example, 61.2 s
// becomes 6120, which gives minutes 1, seconds 01 and hundredths 20, so "1:01.20". Minutes are not
// wrapped into hours, so 3723.5 s shows as "62:03.50". A negative time shows as "0:00.00".
QString captionTimeText(double seconds) {
    const long long hundredths = std::llround(std::max(0.0, seconds) * 100);
    return QStringLiteral("%1:%2.%3")
        .arg(hundredths / 6000)
        .arg(hundredths / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

// The pattern has no minus sign, so a negative time never matches. An hours group only matches
// when a minutes group follows it. For example, "1:02:03.5" reads as 3600 + 120 + 3.5 = 3723.5.
std::optional<double> captionTimeFromText(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(?:(\d{1,3}):)?(\d{1,3}):)?(\d{1,5}(?:\.\d{1,3})?)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const double hours = match.captured(1).isEmpty() ? 0 : match.captured(1).toDouble();
    const double minutes = match.captured(2).isEmpty() ? 0 : match.captured(2).toDouble();
    // Plain seconds may exceed 59 ("75" reads as 75). With a minutes field present, "1:75" is
    // refused.
    const double seconds = match.captured(3).toDouble();
    // Below an hour or minute mark the next field holds less than 60.
    if (!match.captured(2).isEmpty() && seconds >= 60) return std::nullopt;
    if (!match.captured(1).isEmpty() && minutes >= 60) return std::nullopt;
    return hours * 3600 + minutes * 60 + seconds;
}

CaptionSegmentRow::CaptionSegmentRow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setCursor(Qt::PointingHandCursor);
    // Tab-only focus means a click never focuses the row itself, while its fields take focus by
    // click or Tab.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QLineEdit** field : {&start_, &end_}) {
        *field = new QLineEdit(this);
        (*field)->setFont(timeFont());
        (*field)->setStyleSheet(fieldStyle());
        (*field)->setAlignment(Qt::AlignCenter);
        (*field)->setCursor(Qt::IBeamCursor);
        (*field)->setFocusPolicy(Qt::StrongFocus);
        (*field)->installEventFilter(this);
        // Each field commits both times when it loses focus or takes Return.
        connect(*field, &QLineEdit::editingFinished, this, &CaptionSegmentRow::commitTimes);
    }
    start_->setAccessibleName(QStringLiteral("Caption start"));
    end_->setAccessibleName(QStringLiteral("Caption end"));
}

void CaptionSegmentRow::setSegment(CaptionSegment segment) {
    // Any open editor is dropped without reporting, since its text belonged to the old segment.
    closeEditor();
    segment_ = std::move(segment);
    start_->setText(captionTimeText(segment_.startTime));
    end_->setText(captionTimeText(segment_.endTime));
    setAccessibleName(QString::fromStdString(segment_.text));
    // The text's wrapped height may change, and with it the row's height for its width.
    updateGeometry();
    update();
}

void CaptionSegmentRow::setActive(bool active) {
    // Skips a repaint when nothing changes, since the list calls this for every row on each
    // playhead move.
    if (active_ == active) return;
    active_ = active;
    update();
}

QRectF CaptionSegmentRow::textRect(double width) const {
    const double top = kPaddingV + kFieldHeight + kLineGap;
    // The text area is clamped to at least 20 wide, so very narrow rows still measure a sensible
    // height.
    const double textWidth = std::max(width - 2 * kPaddingH, 20.0);
    const QString text = QString::fromStdString(segment_.text);
    const QFontMetricsF metrics(textFont());
    double height = metrics
                        .boundingRect(QRectF(0, 0, textWidth, 1e6), kTextFlags,
                                      text.isEmpty() ? QStringLiteral(" ") : text)
                        .height();
    // While editing, the row grows with the editor's document. The 8 removes the document margin
    // of 4 set on each side in beginTextEdit.
    if (editor_) height = std::max(height, editor_->document()->size().height() - 8);
    return {kPaddingH, top, textWidth, std::ceil(height)};
}

int CaptionSegmentRow::heightForWidth(int width) const {
    // The text rect's bottom plus the bottom padding. One line of text at width 240 thus sets the
    // whole row height.
    return static_cast<int>(std::ceil(textRect(width).bottom() + kPaddingV));
}

QSize CaptionSegmentRow::sizeHint() const { return {240, heightForWidth(240)}; }

QSize CaptionSegmentRow::minimumSizeHint() const { return {120, heightForWidth(120)}; }

void CaptionSegmentRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CaptionSegmentRow::relayout() {
    const int y = static_cast<int>(kPaddingV);
    // The start field sits 4 left of the padding. The end field starts at 10 + 64 + 14 = 88, right
    // after the arrow drawn between 70 and 88.
    start_->setGeometry(static_cast<int>(kPaddingH) - 4, y, static_cast<int>(kFieldWidth),
                        static_cast<int>(kFieldHeight));
    end_->setGeometry(static_cast<int>(kPaddingH + kFieldWidth + 14), y, static_cast<int>(kFieldWidth),
                      static_cast<int>(kFieldHeight));
    // The editor's frame reaches 5 beyond the text area on the sides and 4 above and below.
    if (editor_) editor_->setGeometry(textRect(width()).adjusted(-5, -4, 5, 4).toAlignedRect());
}

void CaptionSegmentRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Insetting by half a pixel keeps the card's 1-pixel outline on whole pixels.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    StudioTheme::drawCard(painter, bounds, kRadius,
                          active_ ? StudioTheme::indigoSoft() : StudioTheme::elevatedBg(),
                          active_ ? StudioTheme::indigoLight() : Qt::transparent);

    // The arrow between the two times.
    painter.setFont(timeFont());
    painter.setPen(StudioTheme::inkMuted());
    painter.drawText(QRectF(kPaddingH + kFieldWidth - 4, kPaddingV, 18, kFieldHeight), Qt::AlignCenter,
                     QStringLiteral("→"));
    // The length, at the right.
    const QString length =
        QString::number(std::max(0.0, segment_.endTime - segment_.startTime), 'f', 1) + "s";
    painter.drawText(QRectF(0, kPaddingV, width() - kPaddingH, kFieldHeight),
                     Qt::AlignRight | Qt::AlignVCenter, length);

    if (hasFocus()) StudioTheme::drawFocusRing(painter, rect(), kRadius);
    // The header and focus ring are still drawn while editing, but the text is skipped because the
    // editor covers it.
    if (editor_) return;
    const QString text = QString::fromStdString(segment_.text);
    painter.setFont(textFont());
    painter.setPen(text.isEmpty() ? StudioTheme::inkMuted() : StudioTheme::inkPrimary());
    painter.drawText(textRect(width()), kTextFlags,
                     text.isEmpty() ? QStringLiteral("Type the words…") : text);
}

bool CaptionSegmentRow::event(QEvent* event) {
    // The focused row keeps Space, Enter and Return from the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        StudioControl::isPressKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        // Accepting the override makes the key arrive here as a KeyPress instead of firing a
        // window shortcut.
        return true;
    }
    return QWidget::event(event);
}

void CaptionSegmentRow::keyPressEvent(QKeyEvent* event) {
    // Pressed from the keyboard as by a click on its text: the playhead goes to the segment and
    // the text opens for editing.
    if (StudioControl::isPressKey(*event)) {
        // Holding the key does not keep reopening or re-reporting, yet repeats are still accepted
        // so they go nowhere else.
        if (!event->isAutoRepeat()) {
            emit pressed();
            beginTextEdit();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptionSegmentRow::mousePressEvent(QMouseEvent* event) {
    emit pressed();
    // The hit area widens the text rect by the side padding, the gap above it and the bottom
    // padding. It covers the card's whole width from just under the time fields to its bottom
    // edge.
    if (textRect(width()).adjusted(-kPaddingH, -kLineGap, kPaddingH, kPaddingV).contains(event->position()))
        beginTextEdit();
    QWidget::mousePressEvent(event);
}

void CaptionSegmentRow::beginTextEdit() {
    if (editor_) return;
    editor_ = new QTextEdit(this);
    // Pasted rich text is taken as plain text, matching the plain string the segment stores.
    editor_->setAcceptRichText(false);
    editor_->setFont(textFont());
    editor_->setStyleSheet(editorStyle());
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->document()->setDocumentMargin(4);
    editor_->setPlainText(QString::fromStdString(segment_.text));
    editor_->setAccessibleName(QStringLiteral("Caption text"));
    editor_->installEventFilter(this);
    // Each keystroke can change the wrapped height, so the row asks its layout for a new height
    // and resizes the editor.
    connect(editor_, &QTextEdit::textChanged, this, [this] {
        updateGeometry();
        relayout();
    });
    relayout();
    editor_->show();
    editor_->setFocus(Qt::MouseFocusReason);
    editor_->moveCursor(QTextCursor::End);
    updateGeometry();
    update();
}

void CaptionSegmentRow::commitTextEdit() {
    if (!editor_) return;
    // The text is read before closeEditor, which clears editor_ and schedules the editor's
    // deletion.
    const QString text = editor_->toPlainText();
    closeEditor();
    if (text.toStdString() != segment_.text) emit textEdited(text);
}

void CaptionSegmentRow::cancelTextEdit() { closeEditor(); }

void CaptionSegmentRow::closeEditor() {
    if (!editor_) return;
    QTextEdit* editor = editor_;
    // editor_ is cleared first so that the FocusOut caused below reaches eventFilter with no
    // editor to commit. Commits therefore never run twice.
    editor_ = nullptr;
    editor->removeEventFilter(this);
    // Typing goes on from the row rather than from whatever follows it.
    if (editor->hasFocus()) setFocus(Qt::OtherFocusReason);
    editor->hide();
    // Deletion is deferred because this can run inside the editor's own key or focus event.
    editor->deleteLater();
    updateGeometry();
    update();
}

void CaptionSegmentRow::commitTimes() {
    const std::optional<double> start = captionTimeFromText(start_->text());
    const std::optional<double> end = captionTimeFromText(end_->text());
    // Times are compared as shown, to the hundredth. For example, typing "1.234" over a start of
    // 1.23 gives "0:01.23" both ways and reports nothing. If either field fails to read, nothing
    // is reported.
    const bool changed = start && end &&
                         (captionTimeText(*start) != captionTimeText(segment_.startTime) ||
                          captionTimeText(*end) != captionTimeText(segment_.endTime));
    // What is shown follows the segment; a change comes back with the list's refresh.
    start_->setText(captionTimeText(segment_.startTime));
    end_->setText(captionTimeText(segment_.endTime));
    // Both times are sent even when only one changed. The second field's later editingFinished
    // then finds its reset text unchanged.
    if (changed) emit timesEdited(*start, *end);
}

bool CaptionSegmentRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                // Return or Enter without Shift commits. Shift+Return falls through to the editor,
                // which inserts a line break.
                commitTextEdit();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                cancelTextEdit();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the editor commits. The event still reaches the editor afterwards.
            commitTextEdit();
        }
    } else if ((watched == start_ || watched == end_) && event->type() == QEvent::FocusIn) {
        // Tabbing or clicking into a time field moves the playhead just as a press on the row
        // does.
        emit pressed();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace lumaquill
