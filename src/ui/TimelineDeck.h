#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <utility>

#include "ui/TimelineDeckGeometry.h"
#include "ui/TimelineZoomLane.h"

namespace lumaquill {

class StudioButton;
class StudioViewModel;
class TimelineDeckActions;
class TimelineZoomActions;

// The strip along the bottom of the studio: on one time scale (TimelineDeckGeometry), the ruler
// row (play button, "0:14 · 14.5s export", tick labels, quick language chips and "+4"), the clip
// with its waveform and, while auto-cut is on, the bands and badges of the enabled cuts, the lane
// of auto-zoom blocks, and the playhead over them.
//
// A press anywhere on the deck scrubs the playhead to that place, and so does every move while the
// button is held, even past either end (which scrubs to the end or to 0). Presses on the deck's
// buttons scrub too, and the buttons still take their taps.
//
// Editing on the clip lane: the trimmed-off ends are shaded, with a handle at each end of the kept
// part; dragging a handle trims that end (one undo step per drag). A drag elsewhere on the clip
// selects the range it covers (shown, and adjustable by dragging its edges); a click without a
// drag clears the selection, or, once the clip is split, selects the part between the splits (or a
// split and an end of the kept part) that it falls in. Delete or Backspace cuts the selected range
// (a manual cut); the context menu (and Edit ▸ Speed) plays it faster (TimelineDeckActions). The
// user's cuts are drawn as red bands whatever auto-cut says, splits as white lines across the clip,
// sped-up ranges as tinted bands labelled with their speed ("2×").
//
// The zoom lane's blocks are selected, moved, resized, deleted and given a depth there
// (TimelineZoomLane); a right-click on the lane offers the zoom commands (TimelineDeckActions).
// Selecting a range clears the selected zoom block and the other way round.
// Zooming (TimelineDeckView): Ctrl+wheel zooms about the pointer's time, the zoom actions
// (TimelineZoomActions) about the playhead. Zoomed in, the wheel (plain, with Shift, or sideways)
// scrolls the visible part, a scroll bar under the lanes shows it and can be dragged, and the view
// pages along when the playhead leaves it (in playback, or stepping). Presses and drags on the
// lanes then scrub within the visible part. Opening another project or movie fits the whole take
// and clears the selection.
//
// Keys while the deck has focus (it takes focus by tab or click, and draws a focus ring): Left and
// Right step one frame, with Shift one second; Home and End go to the start and end of the kept
// part; J, K and L play backward, pause and play forward (J or L again doubles the speed, up to
// 8x); Z adds a zoom block at the playhead; with a zoom block selected, Delete, Backspace, Up, Down
// and Escape act on it (TimelineZoomLane); Escape clears the selection.
//
// The deck draws its lanes from its own top-left corner, TimelineDeckGeometry::contentHeight
// high, and the scroll bar below them (scrollBarSpace more); besides its selection and its view it
// keeps nothing of its own and redraws on every change of what it shows.
class TimelineDeck : public QWidget {
    Q_OBJECT

public:
    static constexpr std::array<const char*, 5> quickLanguageIDs{"en", "ja", "zh", "de", "fr"};

    explicit TimelineDeck(StudioViewModel& studio, QWidget* parent = nullptr);

    TimelineDeckGeometry deckGeometry() const;
    // How far the deck is zoomed in, and where the visible part starts.
    const TimelineDeckView& view() const { return view_; }
    // Multiplies the zoom by `factor`, keeping the playhead where it is on the lane (in the middle
    // when it was out of view).
    void zoomTimeline(double factor);
    // Shows the whole take again.
    void fitTimeline();
    // Zoom In, Zoom Out and Fit (shared with the View menu).
    TimelineZoomActions& zoomActions() const { return *zoomActions_; }
    StudioButton* playButton() const { return play_; }
    StudioButton* languageChip(std::size_t index) const { return chips_[index]; }
    StudioButton* moreLanguagesChip() const { return more_; }
    // "%@ · %.1fs export" of the playhead and the export length.
    QString statusText() const;
    // The selected range of the clip, in seconds of the recording (start before end), if any.
    const std::optional<std::pair<double, double>>& selection() const { return selection_; }
    void setSelection(std::optional<std::pair<double, double>> range);
    // Cuts the selected range (what Delete does); false when nothing is selected.
    bool cutSelection();
    // The part of the clip that time t falls in: between the splits (or a split and an end of the
    // kept part) around it. None without splits, or outside the kept part.
    std::optional<std::pair<double, double>> partAt(double t) const;
    // The split, speed and zoom commands (shared with the Edit menu).
    TimelineDeckActions& actions() const { return *actions_; }
    TimelineZoomLane& zoomLane() { return zoomLane_; }

    void refresh();

signals:
    // The zoom or the visible part changed.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void scrubAt(double x);
    void paintRuler(QPainter& painter, const TimelineDeckGeometry& g);
    void paintClip(QPainter& painter, const TimelineDeckGeometry& g);
    void paintPlayhead(QPainter& painter, const TimelineDeckGeometry& g);
    void paintEdits(QPainter& painter, const TimelineDeckGeometry& g);
    void paintSpeedsAndSplits(QPainter& painter, const TimelineDeckGeometry& g);
    void paintWaveform(QPainter& painter, const TimelineDeckGeometry& g);
    void paintScrollBar(QPainter& painter, const TimelineDeckGeometry& g);
    // Redraws after the view changed and tells the zoom actions.
    void viewMoved();
    // Fits the whole take and clears the selection (another project or movie was opened).
    void resetView();
    // The end of the kept part in seconds: the trim's end, else the duration.
    double keptEnd() const;
    void dragTo(double x);

    // What a held left button on the clip lane is doing.
    enum class Drag {
        none,
        scrub,
        trimStart,
        trimEnd,
        select,
        selectionStart,
        selectionEnd,
        zoomBlock,
        scroll
    };

    StudioViewModel& studio_;
    StudioButton* play_ = nullptr;
    std::array<StudioButton*, 5> chips_{};
    StudioButton* more_ = nullptr;
    TimelineDeckActions* actions_ = nullptr;
    TimelineZoomLane zoomLane_;
    TimelineZoomActions* zoomActions_ = nullptr;
    TimelineDeckView view_;
    Drag drag_ = Drag::none;
    double anchorX_ = 0;                                  // where a selecting drag began
    double thumbGrab_ = 0;                                // where on the scroll bar's thumb it was held
    std::optional<std::pair<double, double>> selection_;  // seconds
};

}  // namespace lumaquill
