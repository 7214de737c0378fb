#pragma once

#include <QWidget>
#include <array>

#include "ui/TimelineDeckGeometry.h"

namespace lumaquill {

class StudioButton;
class StudioViewModel;

// The strip along the bottom of the studio: on one time scale (TimelineDeckGeometry), the ruler
// row (play button, "0:14 · 14.5s export", tick labels, quick language chips and "+4"), the clip
// with its waveform and, while auto-cut is on, the bands and badges of the enabled cuts, the lane
// of auto-zoom blocks, and the playhead over them.
//
// A press anywhere on the deck scrubs the playhead to that place, and so does every move while the
// button is held, even past either end (which scrubs to the end or to 0). Presses on the deck's
// buttons scrub too, and the buttons still take their taps.
//
// The deck draws its lanes from its own top-left corner, TimelineDeckGeometry::contentHeight
// high; it keeps nothing of its own and redraws on every change of what it shows.
class TimelineDeck : public QWidget {
    Q_OBJECT

public:
    static constexpr std::array<const char*, 5> quickLanguageIDs{"en", "ja", "zh", "de", "fr"};

    explicit TimelineDeck(StudioViewModel& studio, QWidget* parent = nullptr);

    TimelineDeckGeometry deckGeometry() const;
    StudioButton* playButton() const { return play_; }
    StudioButton* languageChip(std::size_t index) const { return chips_[index]; }
    StudioButton* moreLanguagesChip() const { return more_; }
    // "%@ · %.1fs export" of the playhead and the export length.
    QString statusText() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void scrubAt(double x);
    void paintRuler(QPainter& painter, const TimelineDeckGeometry& g);
    void paintClip(QPainter& painter, const TimelineDeckGeometry& g);
    void paintZoomLane(QPainter& painter, const TimelineDeckGeometry& g);
    void paintPlayhead(QPainter& painter, const TimelineDeckGeometry& g);

    StudioViewModel& studio_;
    StudioButton* play_ = nullptr;
    std::array<StudioButton*, 5> chips_{};
    StudioButton* more_ = nullptr;
};

}  // namespace lumaquill
