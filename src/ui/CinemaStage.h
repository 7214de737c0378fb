#pragma once

#include <QImage>
#include <QWidget>

namespace lumaquill {

class EmptyProjectView;
class PreviewView;
class StudioViewModel;

// The workspace's stage: the preview fitted to the output aspect in the middle of the space it is
// given, clipped to a rounded rectangle 14 with a hairline border, and along its bottom edge the
// "Original" / "Studio" chips in A/B split mode or, otherwise, while captions are on, the project's
// caption of the active language at the playhead (caption_band; nothing where it has none). A press or drag
// on the preview in split mode moves the split (0.12..0.88 of the preview's width) without rebuilding the
// timeline.
//
// While a zoom block is selected (and the studio's picture is shown, paused), the preview shows the
// whole window with the block's view framed on it and its focus point; a click or drag there moves
// the focus point (one undo step per drag).
//
// While the project is empty (no movie, no picture) the preview's frame holds the empty state
// instead (EmptyProjectView: "Record" and "Import Video…").
//
// In snapshot mode the preview is the studio's rendered preview frame when there is one (drawn on
// each paint at the pixel size it takes on the target), else the live preview.
class CinemaStage : public QWidget {
    Q_OBJECT

public:
    CinemaStage(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent = nullptr);

    PreviewView* preview() const { return preview_; }
    EmptyProjectView* emptyState() const { return empty_; }
    // The preview's frame in the stage's coordinates.
    QRectF previewRect() const;

    // Hands the studio's current frame inputs to the preview (one frame follows).
    void refreshPreview();
    // Re-reads what the stage shows around the preview (its frame, chips and caption); the frame
    // itself follows the studio's changes on its own.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    void relayout();
    void dragSplit(double x);
    void chooseZoomFocus(QPointF at);

    StudioViewModel& studio_;
    const bool snapshot_;
    PreviewView* preview_ = nullptr;
    Overlay* overlay_ = nullptr;
    EmptyProjectView* empty_ = nullptr;
};

}  // namespace lumaquill
