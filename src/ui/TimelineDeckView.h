#pragma once

namespace lumaquill {

// How far the timeline deck is zoomed into the take and which part of it shows. Zoom 1 shows the
// whole take (the scale duration, see TimelineDeckGeometry) across the lane; zoom z shows
// scaleDuration / z seconds, from `start`, down to closestSpan seconds at the deepest zoom.
// A view state only: it is not part of the project and never an undo step.
//
// Every operation keeps the zoom within 1 .. maximumZoom and the visible part within the take
// (start within 0 .. scaleDuration - span); times and spans are in seconds, x in logical pixels
// from the lane's left edge.
class TimelineDeckView {
public:
    static constexpr double closestSpan = 0.5;  // seconds across the lane at the deepest zoom
    static constexpr double zoomStep = 1.5;     // one press of Zoom In or Zoom Out
    static constexpr double wheelPage = 0.1;    // a wheel notch scrolls this part of the span

    // The deepest zoom for a scale duration: until closestSpan fills the lane, and never below 1.
    static double maximumZoom(double scaleDuration);
    static double clampedZoom(double zoom, double scaleDuration);
    static double clampedStart(double start, double zoom, double scaleDuration);

    double zoom() const { return zoom_; }
    double start() const { return start_; }
    bool zoomed() const { return zoom_ > 1; }
    double span(double scaleDuration) const { return scaleDuration / zoom_; }

    // Multiplies the zoom by `factor` (clamped) so that anchorTime stays at anchorX on a lane
    // laneWidth wide. Returns whether the zoom or the start changed.
    bool zoomBy(double factor, double anchorTime, double anchorX, double laneWidth, double scaleDuration);
    // Back to the whole take.
    bool fit();
    // Moves the visible part by `seconds` (later when positive). Returns whether it moved.
    bool scrollBy(double seconds, double scaleDuration);
    // Moves the visible part to start at `start` (clamped). Returns whether it moved.
    bool scrollTo(double start, double scaleDuration);
    // Pages so that t shows: a t past the visible part starts the next page at t, a t before it
    // ends the page at t. Returns whether it moved.
    bool reveal(double t, double scaleDuration);
    // Clamps the state to a (new) scale duration.
    void settle(double scaleDuration);

private:
    double zoom_ = 1;
    double start_ = 0;
};

}  // namespace lumaquill
