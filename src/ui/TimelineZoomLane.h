#pragma once

#include <QRectF>
#include <optional>

#include "engine/camera/SpringZoomSegment.h"
#include "ui/TimelineDeckGeometry.h"

class QPainter;

namespace lumaquill {

class StudioViewModel;

// The timeline deck's lane of zoom blocks: draws them (the automatic ones indigo, "1.8× Auto
// Zoom"; the user's own violet, "2.0× Zoom"; the selected one outlined, with a handle at each end)
// and edits them with the mouse and the keys.
//
// A press on a block selects it (StudioViewModel::selectedZoomBlock); dragging it moves it, and
// dragging within a few pixels of either end resizes it from that end, each drag one undo step
// (the first edit of an automatic block makes it the user's). Blocks stay inside the take and at
// least zoom_blocks::kMinimumSeconds long. A press on the lane outside the blocks clears the
// selection. With a block selected, Delete or Backspace deletes it, Up and Down change its depth by
// a tenth, Escape clears the selection.
//
// It keeps only the drag in progress; everything it shows comes from the studio. Main thread only.
class TimelineZoomLane {
public:
    // Depth choices of the deck's menus.
    static constexpr double depthChoices[] = {1.25, 1.5, 2.0, 2.5, 3.0, 4.0};
    static constexpr double depthStep = 0.1;

    explicit TimelineZoomLane(StudioViewModel& studio) : studio_(studio) {}

    void paint(QPainter& painter, const TimelineDeckGeometry& g) const;
    // Where the block is drawn on the deck (at least minimumZoomBlockWidth wide).
    static QRectF blockRect(const TimelineDeckGeometry& g, const SpringZoomSegment& block);
    // The block drawn under x, the later one where two overlap; none between blocks.
    std::optional<SpringZoomSegment> blockAt(const TimelineDeckGeometry& g, double x) const;

    // A left-button press at x on the lane: true when it took hold of a block (the deck then leaves
    // the drag to it and does not scrub while it lasts).
    bool press(const TimelineDeckGeometry& g, double x);
    void dragTo(const TimelineDeckGeometry& g, double x);
    void release();
    bool dragging() const { return drag_.has_value(); }

    // A key for the selected block; false when it did nothing with it.
    bool key(int key);
    // The selected block at `depth` (one undo step); false without a selected block.
    bool setSelectedDepth(double depth);
    // Deletes the selected block; false without one.
    bool deleteSelected();

private:
    enum class Grip { body, start, end };
    struct Drag {
        SpringZoomSegment original;
        Grip grip;
        double pressX;
        bool moved = false;
    };

    StudioViewModel& studio_;
    std::optional<Drag> drag_;
};

}  // namespace lumaquill
