#pragma once

#include <QString>
#include <array>

namespace lumaquill {

// "%d:%02d" of a time rounded to the nearest whole second, halves away from zero: 59.5 -> "1:00",
// 125 -> "2:05". A time that is negative or not finite reads "0:00".
QString formatShortTime(double seconds);

// Where the timeline deck puts things along its shared time scale, in logical pixels from the
// lanes' left edge. Every lane is as wide as the deck, but at least 320; the scale runs over the
// source duration, but at least 0.1 s.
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

    double laneWidth = minimumLaneWidth;          // W
    double scaleDuration = minimumScaleDuration;  // D
    double duration = 0;                          // the source's duration, unfloored

    static TimelineDeckGeometry make(double offeredWidth, double duration);

    // W * t / D.
    double position(double t) const;
    // Whether the label of tick time t is drawn: before duration - 0.3 and clear of the transport
    // (beyond 160) and of the language chips (before W - 210).
    bool tickVisible(double t) const;
    // A cut band from x0: its scaled length, at least 14, at most W - x0 (never negative).
    double cutBandWidth(double x0, double cutDuration) const;
    // A cut badge's left edge: x0 kept within 8 .. W - 50.
    double cutBadgeLeft(double x0) const;
    // A zoom block from x0: its scaled span, at least 84, at most W - x0 (never negative).
    double zoomBlockWidth(double x0, double span) const;
    // The playhead's left edge: its position kept within 4 .. W - 6, less 4.
    double playheadLeft(double currentTime) const;
    // The time a press or drag at x asks for: x / W kept within 0..1 (0 when not a number), times
    // the duration.
    double scrubTime(double x) const;
};

}  // namespace lumaquill
