#pragma once

#include <QString>
#include <array>
#include <utility>
#include <vector>

#include "ui/TimelineDeckView.h"

namespace lumaquill {

// "%d:%02d" of a time rounded to the nearest whole second, halves away from zero: 59.5 -> "1:00",
// 125 -> "2:05". A time that is negative or not finite reads "0:00".
QString formatShortTime(double seconds);
// A ruler label for a tick `step` seconds apart: formatShortTime for whole-second steps, else with
// as many decimals as the step needs ("0:03.5" for 0.5, "0:03.25" for 0.25).
QString formatTickTime(double seconds, double step);

// Where the timeline deck puts things along its shared time scale, in logical pixels from the
// lanes' left edge. Every lane is as wide as the deck, but at least 320; the scale runs over the
// source duration, but at least 0.1 s. Zoomed in (TimelineDeckView), the lane shows the visible
// span of scaleDuration / zoom seconds from viewStart; zoom 1 shows the whole scale. Times outside
// the visible span map to positions outside 0 .. W, for the painter to clip.
struct TimelineDeckGeometry {
    static constexpr double minimumLaneWidth = 320;
    static constexpr double minimumScaleDuration = 0.1;
    static constexpr std::array<double, 5> tickTimes{3, 6, 9, 12, 15};
    static constexpr double minimumCutBandWidth = 14;
    static constexpr double minimumZoomBlockWidth = 84;

    // Lane heights and their spacing, top to bottom.
    static constexpr double rulerHeight = 24;
    static constexpr double clipHeight = 42;
    static constexpr double zoomLaneHeight = 34;
    static constexpr double laneSpacing = 7;
    static constexpr double contentHeight = rulerHeight + clipHeight + zoomLaneHeight + 2 * laneSpacing;
    static constexpr double clipTop = rulerHeight + laneSpacing;
    static constexpr double zoomLaneTop = clipTop + clipHeight + laneSpacing;
    static constexpr double playheadTop = 24;
    static constexpr double playheadKnob = 8;
    static constexpr double playheadBarWidth = 1.5;
    static constexpr double playheadBarHeight = 78;
    // The scroll bar under the lanes, drawn while zoomed in.
    static constexpr double scrollBarTop = contentHeight + 3;
    static constexpr double scrollBarHeight = 5;
    static constexpr double scrollBarSpace = scrollBarTop + scrollBarHeight + 1 - contentHeight;
    static constexpr double minimumThumbWidth = 24;

    // Zoomed in, ruler labels are a tick step apart, the least of tickSteps that leaves
    // minimumTickSpacing between them, with minor marks between (minorTicks marks per step).
    struct TickStep {
        double seconds;
        int minorTicks;
    };
    static constexpr TickStep tickSteps[] = {{0.05, 5}, {0.1, 5}, {0.25, 5}, {0.5, 5},  {1, 5},   {2, 4},
                                             {5, 5},    {10, 5},  {15, 3},   {30, 6},   {60, 6},  {120, 4},
                                             {300, 5},  {600, 5}, {1800, 6}, {3600, 6}, {7200, 4}};
    static constexpr double minimumTickSpacing = 72;
    static constexpr double tickLabelHalfWidth = 24;

    double laneWidth = minimumLaneWidth;          // W
    double scaleDuration = minimumScaleDuration;  // D
    double duration = 0;                          // the source's duration, unfloored
    double zoom = 1;                              // z, 1 .. TimelineDeckView::maximumZoom(D)
    double viewStart = 0;                         // S, the time at the lane's left edge

    static TimelineDeckGeometry make(double offeredWidth, double duration, const TimelineDeckView& view = {});

    // The seconds across the lane: D / z.
    double visibleSpan() const { return scaleDuration / zoom; }
    double visibleEnd() const { return viewStart + visibleSpan(); }
    // Whether time t lies in the visible span (always at zoom 1, where ends are kept on the lane).
    bool inView(double t) const;
    // Whether the range from t0 to t1 shows at least in part.
    bool overlapsView(double t0, double t1) const;

    // W * (t - S) / (D / z); W * t / D at zoom 1.
    double position(double t) const;
    // Whether the label of tick time t is drawn. At zoom 1: before duration - 0.3 and clear of the
    // transport (beyond 160) and of the language chips (before W - 210). Zoomed: within the take,
    // and a label centred there (tickLabelHalfWidth each side) clear of both.
    bool tickVisible(double t) const;
    // Zoomed, the ruler's tick step (see tickSteps); at zoom 1 the fixed tickTimes are used.
    TickStep tickStep() const;
    // Zoomed, the labelled ticks' times across the visible span (whether drawn: tickVisible); at
    // zoom 1, tickTimes.
    std::vector<double> labelTicks() const;
    // Zoomed, the minor marks' times across the visible span; none at zoom 1.
    std::vector<double> minorTicks() const;
    // A cut band from x0: its scaled length, at least 14, at most W - x0 (never negative).
    double cutBandWidth(double x0, double cutDuration) const;
    // A cut badge's left edge: x0 kept within 8 .. W - 50.
    double cutBadgeLeft(double x0) const;
    // A zoom block from x0: its scaled span, at least 84, at most W - x0 (never negative).
    double zoomBlockWidth(double x0, double span) const;
    // The playhead's left edge: its position kept within 4 .. W - 6, less 4.
    double playheadLeft(double currentTime) const;
    // The time a press or drag at x asks for: the scale's fraction at x, S / D + x / (W * z) with x
    // kept within 0 .. W (0 when not a number), kept within 0..1, times the duration. At zoom 1:
    // x / W kept within 0..1, times the duration.
    double scrubTime(double x) const;
    // The scroll bar's thumb: its left edge and width (W / z, at least minimumThumbWidth), placed
    // along the lane as the visible span lies along the take.
    std::pair<double, double> scrollThumb() const;
    // The view start that puts the thumb's left edge at `left` (not clamped).
    double startForThumb(double left) const;
};

}  // namespace lumaquill
