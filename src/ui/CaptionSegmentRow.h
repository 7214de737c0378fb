#pragma once

#include <QWidget>
#include <optional>

#include "engine/model/CaptionSegment.h"

class QLineEdit;
class QTextEdit;

namespace lumaquill {

// One caption segment in the captions list: a card (rounded rectangle 8, elevatedBg; an indigo
// outline while the playhead is inside the segment) holding its start and end time as two small
// fields ("0:01.20", monospaced) and, under them, its text wrapped to the row's width.
//
// A press anywhere on the row reports `pressed` (the list moves the playhead to the segment's
// start); a press on the text also opens it for editing in place: Return or leaving the editor
// reports the new text (when it changed), Shift+Return starts a new line, Escape cancels. A time
// field reports both times when it is left with a time it can read; anything else puts the time
// back.
//
// The row is reached with Tab (a click never focuses it) and then its two time fields; while
// focused it draws the focus ring, and Space, Enter or Return press it as a click on its text
// does.
class CaptionSegmentRow : public QWidget {
    Q_OBJECT

public:
    explicit CaptionSegmentRow(QWidget* parent = nullptr);

    const CaptionSegment& segment() const { return segment_; }
    // A new segment to show; an edit in progress is closed without reporting.
    void setSegment(CaptionSegment segment);
    bool isActive() const { return active_; }
    void setActive(bool active);

    QLineEdit* startField() const { return start_; }
    QLineEdit* endField() const { return end_; }
    // The text editor while the text is being edited, else none.
    QTextEdit* textEditor() const { return editor_; }
    void beginTextEdit();
    // Reports the editor's text when it changed and closes the editor.
    void commitTextEdit();
    void cancelTextEdit();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pressed();
    void textEdited(const QString& text);
    void timesEdited(double startTime, double endTime);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF textRect(double width) const;
    void relayout();
    void commitTimes();
    void closeEditor();

    CaptionSegment segment_;
    bool active_ = false;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    QTextEdit* editor_ = nullptr;
};

// "m:ss.cc": a time in minutes, seconds and hundredths ("0:01.20", "12:03.45").
QString captionTimeText(double seconds);
// Reads "m:ss.cc", "h:mm:ss.cc" or plain seconds ("3.5"); none for anything else or a negative time.
std::optional<double> captionTimeFromText(const QString& text);

}  // namespace lumaquill
